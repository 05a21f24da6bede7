/*
 * Checks that an error number, together with a word, a line number and a file name, becomes the
 * right message text. The results land in shared global data: the message itself in one field and
 * a quoted instruction line in another. A global current file name stands in when the call names
 * no file, so the fixture clears this state before and after a test. One case also checks the
 * effect of a failed write on the run record.
 */
#include "numbered_messages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

class NumberedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    kald_data_reset();
    flenme().clear();
  }
  void TearDown() override {
    kald_data_reset();
    flenme().clear();
  }
  static std::string message() { return kalddata.errmsg.str(); }
  static std::string extra() { return kalddata.errmsg_add.str(); }
  // Passes the shared line buffer as the last argument, so that the tests spell out just the items
  // that vary.
  static void stperr(int jerr, int kind, std::string_view word, int line, std::string_view file) {
    stperr_(jerr, kind, word, line, file, kalddata.cline.span());
  }
};

TEST_F(NumberedMessages, FillsItemsByKind) {
  flenme() = "case.kld";
  // With neither a word nor a file given, the name comes from flenme().
  stperr(3, 1, "", 0, "");
  EXPECT_EQ(message(), "Unexpected end to file case.kld: data missing.");
  stperr(2, 2, "", 17, "x.tpl");
  EXPECT_EQ(message(), "Error reading line 17 of file x.tpl: incorrect data type or data missing.");
  stperr(11, 3, "logx", 15, "case.kld");
  EXPECT_EQ(
      message(),
      "Unrecognized parameter transformation/tied/fixed information (`logx`): line 15 of file "
      "case.kld.");
  stperr(13, 3, "p1", 4, "");
  EXPECT_EQ(message(), "Unrecognized parameter name (`p1`): line 4 of file case.kld.");
  // Kind 0 inserts nothing: the word, the line number and the file given here do not appear in the
  // text.
  stperr(4, 0, "ignored", 3, "ignored");
  EXPECT_EQ(message(),
            "Cannot take log of zero or negative parameter value. Check dataset using TIRSOK.");
  // For this kind the file argument carries the parameter name, and the file in the message comes
  // from flenme(). The two blanks after "expected" belong to the expected text.
  stperr(155, 7, "o1", 0, "p2");
  EXPECT_EQ(
      message(),
      "Derivative for observation `o1` with respect to parameter `p2` expected  in derivatives "
      "file case.kld.");
  // For kind 1 the word is the file name and wins over flenme(). The 3 in the text does not come
  // from the line argument, which is 0.
  stperr(140, 1, "c.kld", 0, "");
  EXPECT_EQ(
      message(),
      "KALDMODE must be `estimation`, `prediction` or `regularisation`  on line 3 of file c.kld");
}

TEST_F(NumberedMessages, KeepsInstructionLineInDoubleQuotes) {
  // The word is the instruction line here. It goes to the second field, while the message ends by
  // announcing it.
  stperr(66, 6, "l1 [o1]1:5", 0, "m.out");
  EXPECT_EQ(message(), "Unexpected end to model output file m.out. Instruction line follows -");
  EXPECT_EQ(extra(), "\"l1 [o1]1:5\"");
  flenme() = "m.out";
  stperr(69, 4, "w !o2!", 8, "");
  EXPECT_EQ(
      message(),
      "Unable to find requested whitespace or whitespace precedes end of line: line 8 of model "
      "output file m.out. Instruction line follows -");
  EXPECT_EQ(extra(), "\"w !o2!\"");
  stperr(1, 1, "", 0, "");
  EXPECT_EQ(message(), "Cannot open file m.out.");
  // A message without an instruction line leaves the second field as it was, so the text of the
  // previous error is still there.
  EXPECT_EQ(extra(), "\"w !o2!\"");
}

TEST_F(NumberedMessages, ReportsNumbersOutsideTheTable) {
  // A number without a text of its own gives a fallback message that includes the number.
  stperr(999, 0, "", 0, "");
  EXPECT_EQ(message(),
            "Pertinent error message not in error message list; please contact programmer. Error "
            "number = 999");
  int known = 0;
  for (int jerr = 0; jerr <= 200; ++jerr) {
    stperr(jerr, 0, "", 0, "");
    if (message().find("Pertinent error message") == std::string::npos) ++known;
  }
  // Of the 201 numbers tried, 157 have their own text. Adding or removing a message in this range
  // changes the count.
  EXPECT_EQ(known, 157);
}

TEST_F(NumberedMessages, FailedWriteMovesRunRecordBackTenLines) {
  const auto folder = std::filesystem::temp_directory_path() / "kald_msg_record";
  std::filesystem::create_directories(folder);
  const std::string record = (folder / "case.rec").string();
  UnitTable& units = kald_units();
  ASSERT_EQ(units.open(kalddata.irec, record, FileAction::write), 0);
  // Each line holds its own number, so the final content shows how far the record was moved back.
  for (int i = 1; i <= 12; ++i) ASSERT_EQ(units.write_line(kalddata.irec, std::to_string(i)), 0);
  stperr(10, 1, "case.rec", 0, "");
  EXPECT_EQ(message(), "Error writing to file case.rec.");
  ASSERT_EQ(units.write_line(kalddata.irec, "replaced"), 0);
  // The file must be closed before it is read through a separate stream, or buffered text could be
  // missing.
  ASSERT_EQ(units.close(kalddata.irec), 0);
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "replaced"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kald::testing

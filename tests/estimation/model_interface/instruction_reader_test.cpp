/*
 * Reads numbers out of small model outputs as instruction files direct, and checks the
 * observations or the error message that result. The read helper runs the whole chain: ioctl_
 * checks and measures the instruction files, load_instruction_set stores them in set_, and outrd_
 * extracts the values into obs_. The read_again helper repeats only the last step on the set
 * already loaded. Both depend on the shared counter modcal[2]: at 1 the item tables are filled, at
 * 2 they are reused, so a test sets it to 2 before a repeated read.
 */
#include "instruction_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "interface_check.h"
#include "model_interface_fixture.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::write_lines;

// Starts each test with three observations and one instruction and output pair. A test that needs
// others must replace them before read, which sizes obs_ from kalddata.nobs.
class InstructionReaderTest : public ModelInterfaceTest {
 protected:
  void SetUp() override {
    ModelInterfaceTest::SetUp();
    set_observations({"o1", "o2", "o3"});
    set_instructions({{"m.ins", "m.out"}});
    modcal[2] = 1;  // the process's first run fills the item tables
  }

  // Checks and loads the instruction files, then reads the outputs once.
  int read(int dertol = 0) {
    // A failure while checking or loading becomes -1, which keeps it apart from the codes 1 and 2
    // that the tests expect from outrd_.
    int ifail = 0;
    ioctl_(ifail, 1, tables_, set_);
    if (ifail != 0) return -1;
    load_instruction_set(ifail, kalddata.ninsfle, kalddata.insfle, kalddata.outfle, set_);
    if (ifail != 0) return -1;
    return read_again(dertol);
  }
  int read_again(int dertol = 0) {
    // Allocating anew drops the values of an earlier read and follows a changed number of
    // observations. Indices start at 1.
    obs_.deallocate();
    obs_.allocate(1, kalddata.nobs);
    int ifail = 0;
    outrd_(ifail, kalddata.nobs, set_, obs_, kalddata.aobs, dertol);
    return ifail;
  }

  template_tables tables_;
  instruction_set set_;
  KaldArray<double> obs_;
};

TEST_F(InstructionReaderTest, ReadsNonFixedAndSemiFixedItemsAndReusesTheTables) {
  // For o1, w moves to the blank after "a" and the number ends at the comma, giving 1.234. The
  // columns 5:6 of o2 fall inside a number that fills columns 4 to 12, and a semi-fixed item
  // widens to the whole of it, giving 123456789.
  write_lines("m.out", {"RESULTS", "a 1.234,5.6", "   123456789", "  12  34"});
  write_lines("m.ins", {"kif @", "@RESULTS@", "l1 w !o1!", "l1 (o2)5:6", "l1 (o3)7:8"});
  ASSERT_EQ(read(), 0) << message();
  EXPECT_EQ(obs_(1), 1.234);
  EXPECT_EQ(obs_(2), 123456789.0);
  EXPECT_EQ(obs_(3), 34.0);

  // The second output has numbers of other lengths, so reused tables must not freeze the positions
  // found in the first run: 987 now fills columns 4 to 6 and is still read whole through 5:6.
  modcal[2] = 2;
  write_lines("m.out", {"RESULTS", "a 2.5", "   987", "  12  56"});
  ASSERT_EQ(read_again(), 0) << message();
  EXPECT_EQ(obs_(1), 2.5);
  EXPECT_EQ(obs_(2), 987.0);
  EXPECT_EQ(obs_(3), 56.0);
}

TEST_F(InstructionReaderTest, PrimaryMarkerResumesWhenItsSecondaryMarkerIsMissing) {
  set_observations({"o1"});
  write_lines("m.out", {"x 1", "y 2", "x 3 z 4"});
  write_lines("m.ins", {"kif @", "@x@ @z@ !o1!"});
  ASSERT_EQ(read(), 0) << message();
  EXPECT_EQ(obs_(1), 4.0);
}

TEST_F(InstructionReaderTest, PrimaryMarkerNeverMatchesTheCurrentLine) {
  set_observations({"o1", "o2"});
  write_lines("m.out", {"v 1", "v 2"});
  write_lines("m.ins", {"kif @", "@v@ !o1!", "@v@ !o2!"});
  ASSERT_EQ(read(), 0) << message();
  EXPECT_EQ(obs_(1), 1.0);
  EXPECT_EQ(obs_(2), 2.0);
}

TEST_F(InstructionReaderTest, ReadsEachItemKind) {
  set_observations({"o1"});
  struct row {
    std::vector<std::string> output;
    std::string instruction;
    double value;
  };
  // Square brackets take exactly the given columns, while round brackets only need to touch the
  // number: (o1)4:4 on "  123" gives 123. A tab shows the rule for positions: in "ab 42", t3
  // stands on the blank and yields 42, but t4 stands on the 4 and leaves only the 2. Names match
  // in either case, as !O1! does.
  const std::vector<row> rows = {
      {{"a", "b", "c 7"}, "l3 w !o1!", 7.0},
      {{"5"}, "l0 !o1!", 5.0},
      {{"ab  12.5e1 x"}, "l1 [o1]5:10", 125.0},
      {{"ab  12"}, "l1 [o1]5:10", 12.0},        // overlaps the end of the line
      {{"1.234% done"}, "l1 !o1! @%@", 1.234},  // number glued to a marker's text
      {{"9 8 7"}, "l1 !dum! !dum! !o1!", 7.0},
      {{"key=  3.5"}, "l1 @key=@ !O1!", 3.5},
      // The line buffer's blanks beyond the end of a line count for a primary marker.
      {{"TOTALS 5", "TOTAL", "9"}, "@TOTAL @\nl1 !o1!", 9.0},
      {{"abcdefgh 42"}, "l1 t9 !o1!", 42.0},
      {{"\t42"}, "l1 [o1]9:10", 42.0},  // tabs expand to 8-column stops
      {{"ab\t\t42"}, "l1 [o1]17:18", 42.0},
      {{"1", "2"}, "l1 !o1!", 1.0},
      {{"1", "2"}, "l1\n& l1 !o1!", 2.0},
      {{"a 1"}, "l1 w\n& !o1!", 1.0},  // a continuation keeps the line and the position
      {{"1", "2", "3"}, "l2 !o1!", 2.0},
      // A tab stands on its column and the next number is sought after it.
      {{"ab 42"}, "l1 t3 !o1!", 42.0},
      {{"ab 42"}, "l1 t4 !o1!", 2.0},
      {{"a   7"}, "l1 w t4 !o1!", 7.0},  // whitespace ends on the last blank
      {{"x=1 y=2"}, "l1 @y=@ !o1!", 2.0},
      {{"  12"}, "l1 (o1)3:9", 12.0},
      {{"12   3"}, "l1 (o1)1:4", 12.0},
      {{"  123"}, "l1 (o1)4:4", 123.0},
      // Items that begin in the last non-blank column.
      {{"ab 4"}, "l1 [o1]4:6", 4.0},
      {{"ab 4"}, "l1 (o1)4:6", 4.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.instruction);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before read opens it.
    std::ofstream(std::string("m.out")) << [&] {
      std::string text;
      for (const std::string& line : r.output) text += line + "\n";
      return text;
    }();
    // An instruction may hold line breaks of its own, which lets one row stand for several
    // instruction lines.
    std::string ins = "kif @\n" + r.instruction + "\n";
    std::ofstream("m.ins") << ins;
    ASSERT_EQ(read(), 0) << message();
    EXPECT_EQ(obs_(1), r.value);
  }
}

TEST_F(InstructionReaderTest, GivesTheMessageOfEachFault) {
  set_observations({"o1"});
  struct row {
    std::string output;
    std::string instruction;
    int ifail;
    std::string message;
    std::string extra;  // empty: the message carries no instruction line
  };
  // Code 2 goes with an instruction that cannot be used, a backwards tab included; code 1 goes
  // with an output that does not supply what was asked for. Two messages are easily confused: text
  // where a number should be, such as "x", is an error reading the observation, while blank
  // columns or nothing left on the line mean it cannot be found. So "1   5" with [o1]2:4 is not
  // found, because fixed columns do not widen to reach the 5.
  const std::vector<row> rows = {
      {"1", "l1 !o9!", 2,
       "Observation name `o9` from instruction set not cited in KALD control file. Instruction "
       "line follows -",
       "\"l1 !o9!\""},
      {"1", "l1 q", 2,
       "Cannot interpret instruction for reading model output file. Instruction line follows -",
       "\"l1 q\""},
      {"1", "l1 @abc", 2, "Missing marker delimiter. Instruction line follows -", "\"l1 @abc\""},
      {"1\n2", "l1 !o1!\n& l1", 0, "", ""},
      {"1", "& l1 !o1!", 2,
       "First instruction line in file cannot start with continuation character. Instruction line "
       "follows -",
       "\"& l1 !o1!\""},
      {"1", "l1 & !o1!", 2,
       "Continuation character must be first instruction on line. Instruction line follows -",
       "\"l1 & !o1!\""},
      {"1", "lx !o1!", 2, "Cannot read line advance item. Instruction line follows -",
       "\"lx !o1!\""},
      {"1", "l1 tq !o1!", 2, "Cannot read tab position. Instruction line follows -",
       "\"l1 tq !o1!\""},
      {"abc 1", "l1 t3 t2 !o1!", 2,
       "Backwards move to tab position: line 1 of model output file m.out. Instruction line "
       "follows -",
       "\"l1 t3 t2 !o1!\""},
      {"1", "l1 t5 !o1!", 1,
       "Tab moves beyond end of line:  line 1 of model output file m.out. Instruction line follows "
       "-",
       "\"l1 t5 !o1!\""},
      {"1", "l2 !o1!", 1, "Unexpected end to model output file m.out. Instruction line follows -",
       "\"l2 !o1!\""},
      {"1", "@zz@ !o1!", 1, "Unexpected end to model output file m.out. Instruction line follows -",
       "\"@zz@ !o1!\""},
      {"a 1", "l1 w @q@ !o1!", 1,
       "Unable to find secondary marker: line 1 of model output file m.out. Instruction line "
       "follows -",
       "\"l1 w @q@ !o1!\""},
      {"1", "l1 w !o1!", 1,
       "Unable to find requested whitespace or whitespace precedes end of line: line 1 of model "
       "output file m.out. Instruction line follows -",
       "\"l1 w !o1!\""},
      {"x", "l1 !o1!", 1, "Error reading observation `o1`: line 1 of model output file m.out.", ""},
      {"1", "l1 w !dum!", 1,
       "Unable to find requested whitespace or whitespace precedes end of line: line 1 of model "
       "output file m.out. Instruction line follows -",
       "\"l1 w !dum!\""},
      {"1", "l1 !dum! !o1!", 1, "Cannot find observation `o1`: line 1 of model output file m.out.",
       ""},
      {"x", "l1 !dum!", 1, "Error reading observation `dum`: line 1 of model output file m.out.",
       ""},
      {"12", "l1 [o1]4:6", 1, "Cannot find observation `o1`: line 1 of model output file m.out.",
       ""},
      {"1    ", "l1 [o1]2:4", 1, "Cannot find observation `o1`: line 1 of model output file m.out.",
       ""},
      {"1   5", "l1 [o1]2:4", 1, "Cannot find observation `o1`: line 1 of model output file m.out.",
       ""},
      {"ab 42", "l1 t5 !o1!", 1, "Cannot find observation `o1`: line 1 of model output file m.out.",
       ""},
      {"a   7", "l1 w t3 !o1!", 2,
       "Backwards move to tab position: line 1 of model output file m.out. Instruction line "
       "follows -",
       "\"l1 w t3 !o1!\""},
      // A marker at the end of a line leaves nothing after it to read.
      {"abc 5 END", "l1 @END@ !o1!", 1,
       "Cannot find observation `o1`: line 1 of model output file m.out.", ""},
      {"a\nb\nkey", "@key@ w !o1!", 1,
       "Unable to find requested whitespace or whitespace precedes end of line: line 3 of model "
       "output file m.out. Instruction line follows -",
       "\"@key@ w !o1!\""},
      {"1", "l1 [o1]0:4", 2,
       "Cannot interpret instruction for reading model output file. Instruction line follows -",
       "\"l1 [o1]0:4\""},
      {"1", "l1 (o1)1", 2,
       "Cannot interpret instruction for reading model output file. Instruction line follows -",
       "\"l1 (o1)1\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.instruction);
    // Some messages set no instruction line, and their rows expect this text to be empty; a line
    // left by an earlier row would make them fail.
    kalddata.errmsg_add.clear();
    std::ofstream("m.out") << r.output << "\n";
    std::ofstream("m.ins") << "kif @\n" << r.instruction << "\n";
    EXPECT_EQ(read(), r.ifail);
    // After a success the message may still be that of an earlier row, so it is not compared.
    if (r.ifail == 0) continue;
    EXPECT_EQ(message(), r.message);
    EXPECT_EQ(errmsg_add(), r.extra);
  }
}

TEST_F(InstructionReaderTest, MissingOutputFileFailsUnlessTolerated) {
  set_observations({"o1", "o2"});
  set_instructions({{"m.ins", "m.out"}, {"n.ins", "n.out"}});
  write_lines("m.ins", {"kif @", "l1 !o1!"});
  write_lines("n.ins", {"kif ~", "~v~ !o2!"});
  write_lines("n.out", {"v 6"});
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(message(), "Cannot open model output file m.out.");

  ::testing::internal::CaptureStdout();
  // With dertol set, the missing file is only announced on standard output and reading goes on
  // with the next pair, so o2 still gets its value.
  EXPECT_EQ(read(1), 0) << message();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " *** File m.out not written by model ***\n");
  // This value marks an observation that was not read; a caller that tolerates missing files has
  // to test for it before using the number.
  EXPECT_EQ(obs_(1), -1.1e300);
  EXPECT_EQ(obs_(2), 6.0);

  // Tables left incomplete by the tolerated run are filled by the next full one.
  modcal[2] = 2;
  write_lines("m.out", {"3"});
  ASSERT_EQ(read_again(), 0) << message();
  EXPECT_EQ(obs_(1), 3.0);
  EXPECT_EQ(obs_(2), 6.0);
}

TEST_F(InstructionReaderTest, MissingFileAfterCompleteTablesKeepsLaterItemsOnTheirObservations) {
  set_observations({"o1", "o2"});
  set_instructions({{"m.ins", "m.out"}, {"n.ins", "n.out"}});
  // The !dum! item gives this file two items but one observation, so the two cannot be counted
  // alike when the file is skipped. Afterwards o2 must still receive the 6 from column 3 of n.out.
  write_lines("m.ins", {"kif @", "l1 !dum! !o1!"});
  write_lines("n.ins", {"kif ~", "~v~ [o2]3:3"});
  write_lines("m.out", {"9 3"});
  write_lines("n.out", {"v 6"});
  ASSERT_EQ(read(), 0) << message();

  // The tables were completed by the read above, so this run goes through the reuse path with
  // m.out gone.
  modcal[2] = 2;
  std::filesystem::remove("m.out");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_again(1), 0) << message();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(obs_(1), -1.1e300);
  EXPECT_EQ(obs_(2), 6.0);
}

TEST_F(InstructionReaderTest, SlaveFirstRunReportsAnObservationThatNoItemReads) {
  write_lines("m.out", {"RESULTS", "a 1.234,5.6", "   123456789", "  12  34"});
  write_lines("m.ins", {"kif @", "@RESULTS@", "l1 w !o1!", "l1 (o2)5:6"});
  // With this flag set, an observation that no item reads is an error on the first run. With it
  // cleared, further down, the same gap is accepted and o3 keeps -1.1e300.
  mcall_not_df_flag = 1;
  EXPECT_EQ(read(), 2);
  EXPECT_EQ(message(), "Observation `o3` not referenced in any instruction file.");
  // Here the gap is at the first observation and not the last, so checking only the end of the
  // list would miss it.
  write_lines("m.ins", {"kif @", "@RESULTS@", "l1", "l1 (o2)5:6", "l1 (o3)7:8"});
  EXPECT_EQ(read(), 2);
  EXPECT_EQ(message(), "Observation `o1` not referenced in any instruction file.");
  write_lines("m.ins", {"kif @", "@RESULTS@", "l1 w !o1!", "l1 (o2)5:6"});
  mcall_not_df_flag = 0;
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(obs_(3), -1.1e300);
}

TEST_F(InstructionReaderTest, TablesHoldEveryItemActuallyMet) {
  set_observations({"o1"});
  write_lines("m.out", {"1 2"});
  write_lines("m.ins", {"kif @", "l1 !o1! !o1!"});
  ASSERT_EQ(read(), 0) << message();
  EXPECT_EQ(obs_(1), 2.0);  // the later item wins

  write_lines("m.out", {"a", "5"});
  write_lines("m.ins", {"kif @", "l1 l1 !o1!"});
  ASSERT_EQ(read(), 0) << message();
  EXPECT_EQ(obs_(1), 5.0);
  modcal[2] = 2;
  ASSERT_EQ(read_again(), 0) << message();
  EXPECT_EQ(obs_(1), 5.0);
}

TEST(InstructionText, ExpandsTabsToEightColumnStops) {
  std::string line = "a\tb\t\tc";
  // The stops put b in column 9 and c in column 25: the second tab ends at column 16 and the third
  // adds a full eight blanks.
  tabrep_(line);
  EXPECT_EQ(line, std::string("a       b               c"));
  std::string full(10, 'x');
  full += '\t';
  full += "y";
  // The limit of 16 cuts the result: the tab after ten characters fills columns 11 to 16, which
  // leaves no room for y.
  tabrep_(full, 16);
  EXPECT_EQ(full, std::string(10, 'x') + std::string(6, ' '));

  std::string compressed = "  l1   w  !o1!  ";
  // Runs of blanks shrink to one, including the leading run, but the string keeps its length of 16
  // by padding at the end.
  cmprss_(compressed);
  EXPECT_EQ(compressed, std::string(" l1 w !o1!") + std::string(6, ' '));
}

}  // namespace
}  // namespace kald

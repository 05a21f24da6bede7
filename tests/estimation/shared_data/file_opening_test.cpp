/*
 * Checks how files are opened on numbered units and deleted, in a scratch folder. `ffopen_` takes
 * the failure flag, the unit, the action, the file name, a number that selects the failure
 * message, and the line buffer. Outcomes are read back from `ifail_`, the message, the shared
 * flags in `pperr()` and the files themselves. A counting clock shows whether the code waited.
 */
#include "file_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dates_and_waiting.h"
#include "estimation_files_fixture.h"

namespace kald {
namespace {

using testing::read_file;
using testing::write_lines;

// Sleeps return at once and are only recorded, so a test can demand that no wait, or exactly one,
// took place.
class CountingClock : public kald_clock {
 public:
  void sleep_seconds(int seconds) override { sleeps.push_back(seconds); }
  std::vector<int> sleeps;
};

class FileOpening : public testing::EstimationFilesTest {
 protected:
  CountingClock clock_;
  // Declared after `clock_`, so it is set up later and removed first; the installed clock exists
  // as long as it is in use.
  scoped_kald_clock use_clock_{clock_};
  int ifail_ = -1;
};

TEST_F(FileOpening, ReadOfMissingFileReportsMessageAndFails) {
  // Message number 1 gives the plain text, while the openings for output below pass 6 and get `for
  // output` added.
  ffopen_(ifail_, 35, "r", "x.dat", 1, kalddata.cline);
  EXPECT_EQ(ifail_, 1);
  EXPECT_EQ(message(), "Cannot open file x.dat.");
  EXPECT_EQ(pperr().failed, 0);
}

TEST_F(FileOpening, AppendCreatesMissingFileOrAddsToExistingOne) {
  ffopen_(ifail_, 35, "a", "new.txt", 6, kalddata.cline);
  EXPECT_EQ(ifail_, 0);
  ASSERT_EQ(kald_units().write_line(35, "first"), 0);
  // The unit must be closed before the file is opened on it again, and closing also brings the
  // text to the file.
  kald_units().close(35);
  ffopen_(ifail_, 35, "append", "new.txt", 6, kalddata.cline);
  ASSERT_EQ(kald_units().write_line(35, "second"), 0);
  kald_units().close(35);
  EXPECT_EQ(read_file("new.txt"), "first\nsecond\n");
}

TEST_F(FileOpening, AppendNeverReplacesExistingFileItCannotOpen) {
  // A folder of that name cannot be opened as a file, which makes the append fail on something
  // that already exists.
  std::filesystem::create_directory("record");
  ffopen_(ifail_, 35, "a", "record", 6, kalddata.cline);
  EXPECT_EQ(ifail_, 1);
  EXPECT_EQ(message(), "Cannot open file record for output.");
  EXPECT_TRUE(std::filesystem::is_directory("record"));
}

TEST_F(FileOpening, ToleratedFailureSetsFirstSharedFlagInstead) {
  pperr().tolerate = 1;
  ffopen_(ifail_, 35, "a", "missing.txt", 6, kalddata.cline);
  // With `tolerate` set, a failed opening still returns 0, so a caller must look at `failed`.
  // Appending also no longer creates the missing file.
  EXPECT_EQ(ifail_, 0);
  EXPECT_EQ(pperr().failed, 1);
  EXPECT_EQ(message(), "Cannot open file missing.txt for output.");
  EXPECT_FALSE(exists("missing.txt"));
  ffopen_(ifail_, 35, "r", "missing.txt", 1, kalddata.cline);
  EXPECT_EQ(pperr().failed, 1);
  write_lines("there.txt", {"x"});
  ffopen_(ifail_, 35, "r", "there.txt", 1, kalddata.cline);
  EXPECT_EQ(pperr().failed, 0);  // cleared on entry
}

TEST_F(FileOpening, WriteReplacesExistingFileAndOnlyLowerCaseLettersCount) {
  write_lines("old.txt", {"old content"});
  ffopen_(ifail_, 35, "w", "old.txt", 6, kalddata.cline);
  EXPECT_EQ(ifail_, 0);
  EXPECT_EQ(read_file("old.txt"), "");
  ASSERT_EQ(kald_units().write_line(35, "new"), 0);
  kald_units().close(35);
  EXPECT_EQ(read_file("old.txt"), "new\n");
  ffopen_(ifail_, 35, "W", "old.txt", 6, kalddata.cline);  // means read
  EXPECT_EQ(ifail_, 0);
  kald_units().close(35);
  EXPECT_EQ(read_file("old.txt"), "new\n");
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(FileOpening, BlankNameOpensTheFileNamedInFlenme) {
  write_lines("named.txt", {"line"});
  // A blank name stands for the name already stored in `flenme()`, so that must be set before the
  // call.
  flenme() = "named.txt";
  ffopen_(ifail_, 35, "r", "      ", 1, kalddata.cline);
  EXPECT_EQ(ifail_, 0);
  std::string line;
  EXPECT_EQ(kald_units().read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "line");
}

TEST_F(FileOpening, NegativeUnitOpensByteStream) {
  // The minus sign asks for a byte stream; the file is then used as unit 50. Bytes go out
  // unchanged, with no line end added.
  ffopen_(ifail_, -50, "w", "data.bin", 6, kalddata.cline);
  ASSERT_EQ(ifail_, 0);
  EXPECT_EQ(kald_units().form(50), FileForm::stream);
  ASSERT_EQ(kald_units().write_bytes(50, "ab\ncd", 5), 0);
  kald_units().close(50);
  EXPECT_EQ(read_file("data.bin"), "ab\ncd");
}

TEST_F(FileOpening, DeletingMissingOrDeletableFileDoesNotWait) {
  delfile1_(ifail_, "nothing.txt", kalddata.cline);
  EXPECT_EQ(ifail_, 0);
  write_lines("gone.txt", {"x"});
  // Trailing blanks are padding and not part of the name, so this deletes `gone.txt`.
  delfile1_(ifail_, "gone.txt        ", kalddata.cline);
  EXPECT_EQ(ifail_, 0);
  EXPECT_FALSE(exists("gone.txt"));
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(FileOpening, UndeletableFileReportsMessage125AfterWaitingOnce) {
  std::filesystem::create_directory("stuck");
  // A folder that is not empty cannot be removed, so the deletion fails however often it is tried.
  write_lines("stuck/inside", {"x"});
  delfile1_(ifail_, "stuck", kalddata.cline);
  EXPECT_EQ(ifail_, 1);
  EXPECT_EQ(message(), "Cannot delete file stuck.");
  EXPECT_EQ(flenme().str(), "stuck");
  EXPECT_EQ(clock_.sleeps, std::vector<int>{1});
}

}  // namespace
}  // namespace kald

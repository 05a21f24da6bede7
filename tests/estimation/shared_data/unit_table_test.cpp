/*
 * Drives a UnitTable through real files and checks both the status codes and the exact bytes left
 * on disk. The fixture gives each test its own folder and a fresh table. A test opens a numbered
 * unit, writes, reads or moves on it, and then reads the file back without the table. The position
 * within the file is the state that matters: a line written after moving back or reading cuts off
 * what followed.
 */
#include "unit_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kald {
namespace {

namespace fs = std::filesystem;

class UnitTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep folders apart when several test processes run at once.
    // The current test info is non-null only while a test runs, which includes SetUp.
    dir_ =
        fs::temp_directory_path() / ("unit_table_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover folder with the same name would bring old files into the open and append checks,
    // so it goes first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Binary mode keeps the bytes as they are on disk. A file that can't be opened also gives "", so
  // an empty result alone doesn't show that the file exists.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  UnitTable units;
};

TEST_F(UnitTableTest, WritesLinesAndOpenLinesThenCloses) {
  const std::string p = path("rec.txt");
  // The blanks after the name are dropped: name() returns the path without them.
  ASSERT_EQ(units.open(90, p + "   ", FileAction::write), 0);
  EXPECT_TRUE(units.is_open(90));
  EXPECT_EQ(units.name(90), p);
  ASSERT_EQ(units.write_line(90, "first"), 0);
  ASSERT_EQ(units.write_open(90, " Enter value: "), 0);
  // Continues the open line: I3 turns 42 into " 42", the slash ends that line, and T5 puts "x" in
  // column 5 of the next one. That line stays open too, so the last layout adds " tail" to it,
  // giving "    x tail".
  ASSERT_EQ(units.write_layout(90, "(I3,/,T5,A)", {42, "x"}, LineEnd::open), 0);
  ASSERT_EQ(units.write_layout(90, "(1X,'tail')"), 0);
  EXPECT_EQ(units.close(90), 0);
  EXPECT_FALSE(units.is_open(90));
  EXPECT_EQ(contents(p), "first\n Enter value:  42\n    x tail\n");
  EXPECT_EQ(units.close(90), 0);  // already closed
  EXPECT_EQ(units.write_line(90, "lost"), 1);
}

TEST_F(UnitTableTest, MovingBackTenLinesMakesNextWriteReplaceThem) {
  const std::string p = path("rec.txt");
  ASSERT_EQ(units.open(90, p, FileAction::write), 0);
  for (int k = 1; k <= 12; ++k) ASSERT_EQ(units.write_line(90, "line " + std::to_string(k)), 0);
  for (int k = 0; k < 10; ++k) ASSERT_EQ(units.backspace(90), 0);
  ASSERT_EQ(units.write_line(90, "replacement"), 0);
  ASSERT_EQ(units.close(90), 0);
  EXPECT_EQ(contents(p), "line 1\nline 2\nreplacement\n");
}

TEST_F(UnitTableTest, MovingBackStopsAtStartAndEndsAnOpenLine) {
  const std::string p = path("rec.txt");
  ASSERT_EQ(units.open(90, p, FileAction::write), 0);
  ASSERT_EQ(units.write_line(90, "a"), 0);
  ASSERT_EQ(units.write_open(90, "partial"), 0);
  // Moving back first ends "partial" as a full line, then steps over it. The second step passes
  // "a", and the third has nothing left to pass, so it reports 1. Writing "b" from the start then
  // drops both lines.
  EXPECT_EQ(units.backspace(90), 0);  // back over the ended partial line
  EXPECT_EQ(units.backspace(90), 0);
  EXPECT_EQ(units.backspace(90), 1);  // at the start
  EXPECT_EQ(units.backspace(91), 1);  // not open
  ASSERT_EQ(units.write_line(90, "b"), 0);
  ASSERT_EQ(units.close(90), 0);
  EXPECT_EQ(contents(p), "b\n");
}

TEST_F(UnitTableTest, ReadsLinesAndMovesBackToRereadThem) {
  const std::string p = path("in.txt");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // unit opens it.
  std::ofstream(p) << "one\n\nthree long line\nlast without newline";
  ASSERT_EQ(units.open(35, p, FileAction::read), 0);
  std::string line;
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "one");
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "");
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  ASSERT_EQ(units.backspace(35), 0);
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "three long line");
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "last without newline");
  EXPECT_EQ(units.read_line(35, line), ReadStatus::end);
  // Reading past the last line counts as a position of its own. The first step back only leaves
  // the end, and the second passes the last line, so that line is read again.
  ASSERT_EQ(units.backspace(35), 0);
  ASSERT_EQ(units.backspace(35), 0);
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "last without newline");
  ASSERT_EQ(units.rewind(35), 0);
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "one");
  // A write after reading ends the file there.
  ASSERT_EQ(units.write_line(35, "two"), 0);
  ASSERT_EQ(units.close(35), 0);
  EXPECT_EQ(contents(p), "one\ntwo\n");
}

TEST_F(UnitTableTest, NulByteStaysInsideItsLine) {
  const std::string p = path("nul.txt");
  // The length 9 is given because a plain C string would stop at the zero byte after "ab".
  std::ofstream(p, std::ios::binary) << std::string("ab\0cd\nef\n", 9);
  ASSERT_EQ(units.open(35, p, FileAction::read), 0);
  std::string line;
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, std::string("ab\0cd", 5));
  ASSERT_EQ(units.read_line(35, line), ReadStatus::ok);
  EXPECT_EQ(line, "ef");
  EXPECT_EQ(units.read_line(35, line), ReadStatus::end);
}

TEST_F(UnitTableTest, BacksUpOverLinesLongerThanOneBlock) {
  const std::string p = path("long.txt");
  // Finding the start of such a line means looking back over 10000 characters. Two steps must land
  // just after "head", not somewhere inside the x's.
  const std::string long_line(10000, 'x');
  ASSERT_EQ(units.open(90, p, FileAction::write), 0);
  ASSERT_EQ(units.write_line(90, "head"), 0);
  ASSERT_EQ(units.write_line(90, long_line), 0);
  ASSERT_EQ(units.write_line(90, long_line), 0);
  ASSERT_EQ(units.backspace(90), 0);
  ASSERT_EQ(units.backspace(90), 0);
  ASSERT_EQ(units.write_line(90, "new"), 0);
  ASSERT_EQ(units.close(90), 0);
  EXPECT_EQ(contents(p), "head\nnew\n");
}

TEST_F(UnitTableTest, OpenFailuresAndModes) {
  EXPECT_EQ(units.open(51, path("missing.txt"), FileAction::read), 1);
  EXPECT_FALSE(units.is_open(51));
  // Append needs an existing file, and does not create one. A folder and an all-blank name are
  // refused too.
  EXPECT_EQ(units.open(51, path("missing.txt"), FileAction::append), 1);
  EXPECT_EQ(units.open(51, dir_.string(), FileAction::read), 1);
  EXPECT_EQ(units.open(51, "   ", FileAction::write), 1);

  const std::string p = path("log.txt");
  std::ofstream(p) << "old\n";
  ASSERT_EQ(units.open(51, p, FileAction::append), 0);
  ASSERT_EQ(units.write_line(51, "new"), 0);
  // Opening another file on the unit closes the first.
  ASSERT_EQ(units.open(51, path("other.txt"), FileAction::write), 0);
  EXPECT_EQ(contents(p), "old\nnew\n");
  // Opening for write empties an existing file even when nothing is written to it.
  ASSERT_EQ(units.open(52, p, FileAction::write), 0);
  ASSERT_EQ(units.close(52), 0);
  EXPECT_EQ(contents(p), "");
  ASSERT_EQ(units.open(52, p, FileAction::read), 0);
  // The second argument asks for the file to be deleted on close.
  ASSERT_EQ(units.close(52, true), 0);
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(UnitTableTest, FreeUnitSkipsOpenOnes) {
  ASSERT_EQ(units.open(10, path("a"), FileAction::write), 0);
  ASSERT_EQ(units.open(11, path("b"), FileAction::write), 0);
  // The lowest unit that isn't open is returned, here 12 as 10 and 11 are taken. When the range
  // has none left the result is -1.
  EXPECT_EQ(units.free_unit(10, 100), 12);
  EXPECT_EQ(units.free_unit(10, 11), -1);
  units.close_all();
  EXPECT_EQ(units.free_unit(10, 100), 10);
}

TEST_F(UnitTableTest, StreamUnitsCarryBytes) {
  const std::string p = path("case.jco");
  ASSERT_EQ(units.open(54, p, FileAction::write, FileForm::stream), 0);
  const std::int32_t n = -7;
  const double v = 1.25;
  ASSERT_EQ(units.write_bytes(54, &n, sizeof n), 0);
  ASSERT_EQ(units.write_bytes(54, &v, sizeof v), 0);
  // A stream unit refuses line output and writes nothing for it: the final size is just 4 bytes
  // for the integer and 8 for the double, with no record marks.
  EXPECT_EQ(units.write_line(54, "text"), 1);
  ASSERT_EQ(units.rewind(54), 0);
  std::int32_t n2 = 0;
  double v2 = 0;
  ASSERT_EQ(units.read_bytes(54, &n2, sizeof n2), ReadStatus::ok);
  ASSERT_EQ(units.read_bytes(54, &v2, sizeof v2), ReadStatus::ok);
  EXPECT_EQ(n2, -7);
  EXPECT_EQ(v2, 1.25);
  EXPECT_EQ(units.read_bytes(54, &n2, sizeof n2), ReadStatus::end);
  ASSERT_EQ(units.close(54), 0);
  EXPECT_EQ(fs::file_size(p), 12u);
}

TEST_F(UnitTableTest, ClosesFilesWhenTableIsReplaced) {
  const std::string p = path("rec.txt");
  ASSERT_EQ(units.open(90, p, FileAction::write), 0);
  ASSERT_EQ(units.write_open(90, "open line"), 0);
  // Replacing the table must close the files the old one held, and closing ends the open line with
  // a newline.
  units = UnitTable();
  EXPECT_FALSE(units.is_open(90));
  EXPECT_EQ(contents(p), "open line\n");
}

}  // namespace
}  // namespace kald

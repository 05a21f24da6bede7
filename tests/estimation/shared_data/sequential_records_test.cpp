/*
 * Checks binary records that are framed by their byte length, stored as a 4-byte integer both
 * before and after the data. One test writes records, compares the raw bytes and reads them back
 * in the same order. The other builds files by hand to see how the reader treats records that are
 * too long, too short, damaged or cut off. All tests share one unit, which has to be closed before
 * the file is rewritten or opened for another action.
 */
#include "sequential_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "estimation_fixture.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::read_file;
using testing::WorkingFolderTest;

constexpr int unit = 44;

class SequentialRecordsTest : public WorkingFolderTest {
 protected:
  void TearDown() override {
    // Closes the unit even when a failed assertion has left the test early, so the next test can
    // open it again.
    kald_units().close(unit);
    WorkingFolderTest::TearDown();
  }
  static void open(FileAction action) {
    ASSERT_EQ(kald_units().open(unit, "records.bin", action, FileForm::stream), 0);
  }
  static void write_bytes(const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a unit opens it.
    std::ofstream("records.bin", std::ios::binary) << bytes;
  }
  // Gives the four bytes of n in the machine's own order. It serves for length markers and for
  // integer data alike.
  static std::string marker(std::int32_t n) {
    return std::string(reinterpret_cast<const char*>(&n), 4);
  }
};

TEST_F(SequentialRecordsTest, FramesEachRecordByItsLengthAndReadsItBack) {
  open(FileAction::write);
  const std::int32_t ints[] = {7, -2};
  const double reals[] = {0.5};
  ASSERT_EQ(write_record(kald_units(), unit, ints), 0);
  ASSERT_EQ(write_record(kald_units(), unit, reals), 0);
  ASSERT_EQ(write_record(kald_units(), unit, std::span<const double>()), 0);
  kald_units().close(unit);
  const double half = 0.5;
  // Two 4-byte integers and one 8-byte real both give a length of 8. The empty record still has
  // its two markers, both zero.
  EXPECT_EQ(read_file("records.bin"), marker(8) + marker(7) + marker(-2) + marker(8) + marker(8) +
                                          std::string(reinterpret_cast<const char*>(&half), 8) +
                                          marker(8) + marker(0) + marker(0));

  open(FileAction::read);
  std::int32_t back[2] = {0, 0};
  double value[1] = {0.0};
  ASSERT_EQ(read_record(kald_units(), unit, back), ReadStatus::ok);
  EXPECT_EQ(back[1], -2);
  ASSERT_EQ(read_record(kald_units(), unit, value), ReadStatus::ok);
  EXPECT_EQ(value[0], 0.5);
  EXPECT_EQ(read_record(kald_units(), unit, std::span<double>()), ReadStatus::ok);
  // No bytes remain after the third record, which is reported as the end and not as an error.
  EXPECT_EQ(read_record(kald_units(), unit, value), ReadStatus::end);
}

TEST_F(SequentialRecordsTest, LongerRecordIsSkippedShorterOrBrokenOneIsAnError) {
  // The first record holds the two integers 1 and 2, the second holds just 3.
  write_bytes(marker(8) + marker(1) + marker(2) + marker(8) + marker(4) + marker(3) + marker(4) +
              marker(4) + marker(5) + marker(9) + marker(4) + marker(6));
  open(FileAction::read);
  std::int32_t one[1] = {0};
  // Four of the eight bytes are wanted. The rest and the closing marker must be skipped, or the
  // next read would start in the middle of this record.
  ASSERT_EQ(read_record(kald_units(), unit, one), ReadStatus::ok);
  EXPECT_EQ(one[0], 1);
  std::int32_t two[2] = {0, 0};
  // Eight bytes are wanted but the second record has four.
  EXPECT_EQ(read_record(kald_units(), unit, two), ReadStatus::error);
  kald_units().close(unit);

  // The closing marker 9 disagrees with the opening 4, so the read fails although the data itself
  // is complete.
  write_bytes(marker(4) + marker(5) + marker(9));
  open(FileAction::read);
  EXPECT_EQ(read_record(kald_units(), unit, one), ReadStatus::error);
  kald_units().close(unit);

  // The file stops before the closing marker, and this counts as the end of the file, not as a
  // broken record.
  write_bytes(marker(4) + marker(5));
  open(FileAction::read);
  EXPECT_EQ(read_record(kald_units(), unit, one), ReadStatus::end);
}

}  // namespace
}  // namespace kald

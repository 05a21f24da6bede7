// The packed number of a grid cell given by row and column.

#include "cell_numbering.h"

#include <gtest/gtest.h>

#include "allocators.h"

namespace {

// Gives each test a fresh mask and three places to look up: an active cell, an inactive one and
// one outside the grid. Counted along the rows, the four active cells have the numbers 1 to 4.
class CellNumberingTest : public ::testing::Test {
 protected:
  long** mask_ = nullptr;
  long rows_[4] = {0, 2, 1, 3};
  // Entry 1 is the active cell (2,4), entry 2 the inactive (1,1), and entry 3 is (3,5), one column
  // past the grid.
  long cols_[4] = {0, 4, 1, 5};
  long numbers_[4] = {0, -1, -1, -1};

  // The small watershed: 3 rows by 4 columns, cells at (1,2), (2,1), (2,4) and (3,3).
  void SetUp() override {
    // Just the active cells are set below, so the expected numbers rely on l2_alloc leaving the
    // others at 0.
    l2_alloc(3, 4, &mask_, "mask");
    mask_[1][2] = 1;
    mask_[2][1] = 1;
    // A value other than 1 shows that any non-zero mask entry counts as active.
    mask_[2][4] = 7;
    mask_[3][3] = 1;
  }
  void TearDown() override { l2_free(&mask_); }
};

TEST_F(CellNumberingTest, ThirdActiveCellInRowOrderIsNumberThreeAndIsPrinted) {
  testing::internal::CaptureStdout();
  // The last argument picks the entry of the three lists; the cell's number is stored under that
  // same index.
  gnum_locater(mask_, 3, 4, 3, rows_, cols_, numbers_, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2  4   3 \n");
  EXPECT_EQ(numbers_[1], 3);
}

TEST_F(CellNumberingTest, CellInTheLastRowAndFirstColumnAreFound) {
  const long rows[2] = {3, 2};
  const long cols[2] = {3, 1};
  long numbers[2] = {-1, -1};
  testing::internal::CaptureStdout();
  gnum_locater(mask_, 3, 4, 2, rows, cols, numbers, 0);
  gnum_locater(mask_, 3, 4, 2, rows, cols, numbers, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3  3   4 \n2  1   2 \n");
  EXPECT_EQ(numbers[0], 4);
  EXPECT_EQ(numbers[1], 2);
}

TEST_F(CellNumberingTest, InactiveOrOutsideCellLeavesTheNumberAndPrintsNothing) {
  testing::internal::CaptureStdout();
  // The -1 from the fixture must survive, which tells a cell that was not found from one that was
  // numbered.
  gnum_locater(mask_, 3, 4, 3, rows_, cols_, numbers_, 2);
  gnum_locater(mask_, 3, 4, 3, rows_, cols_, numbers_, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(numbers_[2], -1);
  EXPECT_EQ(numbers_[3], -1);
}

}  // namespace

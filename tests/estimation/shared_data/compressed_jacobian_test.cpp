/*
 * Checks a sparse matrix kept as two parallel arrays in the shared `kalddata`: values in `xc` and,
 * in ascending order, the keys row + (col - 1) * nxrow in `ixc`. Each test calls `prepare` first,
 * then stores and fetches elements by row and column. `istart_c` tells a search where to begin and
 * `ifound_c` reports where it ended, so the tests set the one and read the other.
 */
#include "compressed_jacobian.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "kalddata.h"

namespace kald {
namespace {

class CompressedJacobianTest : public ::testing::Test {
 protected:
  void SetUp() override { kald_data_reset(); }
  void TearDown() override { kald_data_reset(); }

  // Call once per test: `kald_allocate` refuses an array that is already allocated, and the reset
  // in `SetUp` is what releases the arrays of the test before.
  static void prepare(int nxrow, int capacity, double derzerolim = 0.0) {
    kalddata.nxrow = nxrow;
    kalddata.maxcompdim = capacity;
    kalddata.ixc_dim = capacity;
    kalddata.derzerolim = derzerolim;
    kalddata.ncompdim = 0;
    kalddata.istart_c = 0;
    ASSERT_TRUE(kald_allocate(kalddata.xc, 1, capacity, 0.0));
    ASSERT_TRUE(kald_allocate(kalddata.ixc, 1, capacity, 0));
  }

  static int store(double value, int row, int col) {
    std::int32_t ifail = -1;
    store_value_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, value, row, col);
    return ifail;
  }
  static double fetch(int row, int col) {
    // The odd start value shows that the 0.0 expected for an absent element was really written by
    // the call.
    double value = -99.0;
    get_value_(kalddata.ncompdim, kalddata.xc, kalddata.ixc, value, row, col);
    return value;
  }
};

TEST_F(CompressedJacobianTest, AgreesWithAFullMatrixUnderRandomStores) {
  const int rows = 7;
  const int cols = 5;
  // One slot stays unused, so a full 7 by 5 matrix needs a capacity of 36.
  prepare(rows, rows * cols + 1);
  std::map<std::pair<int, int>, double> full;
  std::mt19937 random(7);
  for (int n = 0; n < 200; ++n) {
    const int row = 1 + static_cast<int>(random() % rows);
    const int col = 1 + static_cast<int>(random() % cols);
    const double value = 1.0 + static_cast<double>(random() % 100);
    // The start position is only a hint: any value from 1 to two past the last element must lead
    // to the same result.
    kalddata.istart_c = 1 + static_cast<int>(random() % (kalddata.ncompdim + 2));
    ASSERT_EQ(store(value, row, col), 0);
    EXPECT_EQ(kalddata.ixc(kalddata.ifound_c), row + (col - 1) * rows);
    full[{row, col}] = value;
  }
  for (int p = 2; p <= kalddata.ncompdim; ++p) EXPECT_LT(kalddata.ixc(p - 1), kalddata.ixc(p));
  EXPECT_EQ(kalddata.ncompdim, static_cast<int>(full.size()));
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      kalddata.istart_c = (row * col) % (kalddata.ncompdim + 1);
      const auto it = full.find({row, col});
      EXPECT_EQ(fetch(row, col), it == full.end() ? 0.0 : it->second) << row << "," << col;
    }
  }
}

TEST_F(CompressedJacobianTest, ReportsWhereAnAbsentElementWouldGo) {
  prepare(4, 10);
  ASSERT_EQ(store(1.0, 2, 1), 0);  // key 2
  ASSERT_EQ(store(1.0, 3, 2), 0);  // key 7
  EXPECT_EQ(fetch(1, 1), 0.0);
  // For an absent element `ifound_c` counts the stored keys below it: key 1 gives 0, key 5 lies
  // between 2 and 7 and gives 1.
  EXPECT_EQ(kalddata.ifound_c, 0);
  EXPECT_EQ(fetch(1, 2), 0.0);  // key 5
  EXPECT_EQ(kalddata.ifound_c, 1);
  EXPECT_EQ(fetch(4, 3), 0.0);  // key 12
  EXPECT_EQ(kalddata.ifound_c, 2);
  EXPECT_EQ(fetch(3, 2), 1.0);
  EXPECT_EQ(kalddata.ifound_c, 2);
}

TEST_F(CompressedJacobianTest, HoldsAtMostOneElementLessThanItsCapacity) {
  prepare(4, 3);
  EXPECT_EQ(store(1.0, 1, 1), 0);
  EXPECT_EQ(store(2.0, 2, 1), 0);
  EXPECT_EQ(store(3.0, 3, 1), 1);
  EXPECT_EQ(kalddata.ncompdim, 2);
  EXPECT_EQ(fetch(3, 1), 0.0);
  EXPECT_EQ(store(5.0, 2, 1), 0) << "replacing a present element needs no room";
  EXPECT_EQ(fetch(2, 1), 5.0);
}

TEST_F(CompressedJacobianTest, StoresTheFirstElementWithRoomForOne) {
  prepare(4, 2);
  EXPECT_EQ(store(2.0, 4, 1), 0);
  EXPECT_EQ(kalddata.ixc(1), 4);
  EXPECT_EQ(store(1.0, 4, 2), 1);
}

TEST_F(CompressedJacobianTest, PassesOverSmallNewElementsButReplacesWithZero) {
  prepare(3, 10, 1e-6);
  // The limit is 1e-6 here, so 5e-7 is small. A new small element is dropped without an error, and
  // size is judged by magnitude, so -2e-6 is kept.
  EXPECT_EQ(store(5e-7, 1, 1), 0);
  EXPECT_EQ(kalddata.ncompdim, 1) << "the first element is kept whatever its size";
  EXPECT_EQ(store(5e-7, 2, 1), 0);
  EXPECT_EQ(kalddata.ncompdim, 1);
  EXPECT_EQ(store(-2e-6, 2, 1), 0);
  EXPECT_EQ(kalddata.ncompdim, 2);
  // A zero overwrites the value but leaves the element in its slot, so the count stays at 2.
  EXPECT_EQ(store(0.0, 2, 1), 0);
  EXPECT_EQ(kalddata.ncompdim, 2);
  EXPECT_EQ(fetch(2, 1), 0.0);
}

TEST_F(CompressedJacobianTest, RefusesStorageOfCapacityOne) {
  prepare(3, 1);
  EXPECT_EQ(store(1.0, 1, 1), 1);
  EXPECT_EQ(kalddata.ncompdim, 0);
}

}  // namespace
}  // namespace kald

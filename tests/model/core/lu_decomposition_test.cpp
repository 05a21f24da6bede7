#include "lu_decomposition.h"

#include <gtest/gtest.h>

namespace {

// A 3 x 3 system that needs row interchanges: a zero first pivot and a later row of larger
// scaled magnitude. x = (1, -2, 3).
TEST(LuDecomposition, SolvesAPivotingSystemAndCountsTheInterchanges) {
  double rows[4][4] = {{0, 0, 0, 0}, {0, 0.0, 2.0, 1.0}, {0, 1.0, 1.0, 1.0}, {0, 4.0, -1.0, 2.0}};
  double* a[4] = {rows[0], rows[1], rows[2], rows[3]};
  int64_t indx[4] = {};
  double d = 0.0;
  ASSERT_EQ(lu_decompose(a, 3, indx, d), 0);
  // Rows 2 and 3 tie at scaled magnitude 1 (1 / 1 and 4 / 4): the later row takes pivot 1.
  EXPECT_EQ(indx[1], 3);
  double b[4] = {0, -1.0, 2.0, 12.0};
  lu_back_substitute(a, 3, indx, b);
  EXPECT_NEAR(b[1], 1.0, 1e-14);
  EXPECT_NEAR(b[2], -2.0, 1e-14);
  EXPECT_NEAR(b[3], 3.0, 1e-14);
  // d times the product of the pivots is the determinant, -1 by cofactors along row 1.
  EXPECT_NEAR(d * a[1][1] * a[2][2] * a[3][3], -1.0, 1e-13);
}

TEST(LuDecomposition, ReportsTheFirstZeroRowBeforeEliminating) {
  double rows[4][4] = {{0, 0, 0, 0}, {0, 1.0, 2.0, 0.0}, {0, 0.0, 0.0, 0.0}, {0, 0.0, 0.0, 0.0}};
  double* a[4] = {rows[0], rows[1], rows[2], rows[3]};
  int64_t indx[4] = {};
  double d = 0.0;
  EXPECT_EQ(lu_decompose(a, 3, indx, d), 2);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(a[1][2], 2.0);  // nothing eliminated
}

}  // namespace

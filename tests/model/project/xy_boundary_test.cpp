#include "xy_boundary.h"

#include <gtest/gtest.h>

#include "err_struct.h"

namespace {

TEST(XyInput, GroundwaterBoundaryOfCode8EndsTheRunUntilNestedBoundariesExist) {
  xy_input input;
  err_struct err;
  const double x[4] = {0, 5, 15, 25};
  const double y[4] = {0, 5, 5, 5};
  const int64_t plain[4] = {0, 1, 2, 6};
  input.InitGwInterpBdy(plain, 3, x, y, err);
  EXPECT_EQ(err.message.str(), "");

  const int64_t nested[4] = {0, 1, 8, 8};
  EXPECT_THROW(input.InitGwInterpBdy(nested, 3, x, y, err), int);
  EXPECT_EQ(err.message.str(),
            "Error: groundwater boundary cell 2 has code 8, but nested-model boundaries are not "
            "available yet.\n");
}

}  // namespace

#include "overland_roughness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(OverlandRoughness, FallsOffExponentiallyWithDepth) {
  const std::vector<double> base{0, 0.05, 0.05};
  const std::vector<double> k{0, 2.0, 0.0};
  const std::vector<double> h{0, 0.5, 0.5};
  std::vector<double> n(3, -1.0);
  compute_overland_roughness(1, 2, base.data(), k.data(), h.data(), n.data());
  EXPECT_NEAR(n[1], 0.0183940, 5e-8);  // 0.05 e^-1
  EXPECT_EQ(n[2], base[2]);            // no decay: the base value exactly
  EXPECT_EQ(n[0], -1.0);
}

TEST(OverlandRoughness, SingleCellCallTouchesOnlyThatCell) {
  const std::vector<double> base(5, 0.05);
  const std::vector<double> k(5, 1.0);
  const std::vector<double> h(5, 0.1);
  std::vector<double> n(5, 7.0);
  compute_overland_roughness(3, 3, base.data(), k.data(), h.data(), n.data());
  EXPECT_EQ(n, (std::vector<double>{7.0, 7.0, 7.0, 0.05 * std::exp(-0.1), 7.0}));
}

TEST(FloodMaxima, KeepLargestValueAndIgnoreEqualOrNaNDepths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> depth{9, 0.2, 0.3, nan, -1.0};
  std::vector<double> maximum{0, 0.5, 0.3, 0.4, 0.0};
  FindMaxGridDepth(depth.data(), maximum.data(), 4);
  EXPECT_EQ(maximum, (std::vector<double>{0, 0.5, 0.3, 0.4, 0.0}));
  const std::vector<double> deeper{9, 0.6, 0.31, 1.0, 2.0};
  FindMaxGridDepth(deeper.data(), maximum.data(), 3);
  EXPECT_EQ(maximum, (std::vector<double>{0, 0.6, 0.31, 1.0, 0.0}));
  // An equal value leaves the stored one, down to its sign.
  const std::vector<double> minus_zero{0, -0.0};
  std::vector<double> zero{0, 0.0};
  FindMaxGridDepth(minus_zero.data(), zero.data(), 1);
  EXPECT_FALSE(std::signbit(zero[1]));
}

TEST(FloodMaxima, StreamMaximaFollowEachLinksNodeCount) {
  // Three links, [node][link]: link 1 has one node, link 2 none, link 3 two; the first and the
  // last node counted rise, node 1 of link 3 and the nodes beyond each count stay.
  double yp_rows[3][4] = {{0, 0, 0, 0}, {0, 3.0, 5, 99.0}, {0, 5, 5, 101.0}};
  double max_rows[3][4] = {{0, 0, 0, 0}, {0, 1.0, 1, 100.0}, {0, 1, 1, 100.7}};
  const double* yp[3] = {yp_rows[0], yp_rows[1], yp_rows[2]};
  double* maximum[3] = {max_rows[0], max_rows[1], max_rows[2]};
  const long nodes[4] = {0, 1, 0, 2};
  FindMaxStreamDepth(yp, maximum, nodes, 3);
  EXPECT_EQ(max_rows[1][1], 3.0);
  EXPECT_EQ(max_rows[2][1], 1.0);
  EXPECT_EQ(max_rows[1][2], 1.0);
  EXPECT_EQ(max_rows[2][2], 1.0);
  EXPECT_EQ(max_rows[1][3], 100.0);
  EXPECT_EQ(max_rows[2][3], 101.0);

  // An equal value leaves the stored one, down to its sign.
  double zero_rows[2][2] = {{0, 0}, {0, 0.0}};
  const double minus_rows[2][2] = {{0, 0}, {0, -0.0}};
  const double* minus[2] = {minus_rows[0], minus_rows[1]};
  double* zero[2] = {zero_rows[0], zero_rows[1]};
  const long one[2] = {0, 1};
  FindMaxStreamDepth(minus, zero, one, 1);
  EXPECT_FALSE(std::signbit(zero_rows[1][1]));
}

}  // namespace

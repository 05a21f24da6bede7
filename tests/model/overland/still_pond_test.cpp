// A closed pond of level water on flat ground, W 10 m, n 0.05, 0.1 m deep; the channel takes
// the outlet, so no water leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ade_routing.h"
#include "overland_plane.h"

namespace {

constexpr double kDepth = 0.1;
constexpr double kCell = 10.0;
constexpr double kRough = 0.05;

overland_plane pond(int64_t rows, int64_t cols) {
  return overland_plane(rows, cols, kCell, 0.0, kDepth, kRough);
}

class StillPond : public ::testing::TestWithParam<int64_t> {};

// Level water beside a higher dry cell (a knoll in the corner) must not move at all.
TEST_P(StillPond, LevelPondBesideADryKnollStaysExactlyStill) {
  overland_plane plane = pond(3, 3);
  plane.elev[9] = 101.0;
  plane.h[9] = 0.0;
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 60, control, err);
  for (int64_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(plane.h[i], kDepth) << i;
  }
  EXPECT_EQ(plane.h[9], 0.0);
  for (int64_t i = 1; i <= plane.n; ++i) {
    EXPECT_EQ(plane.qx[i], 0.0) << i;
    EXPECT_EQ(plane.qy[i], 0.0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AdeAndAdePc, StillPond, ::testing::Values(2, 3));

// Two cells differing by D exchange q = W h^(5/3) sqrt(D / W) / n in a sub-step dt, which
// changes D by c sqrt(D) with c = 2 dt h^(5/3) / (n W^1.5). Below c^2 / 4 a sweep overshoots
// (the discharge's slope derivative is unbounded at level water), above it D shrinks, so every
// bump settles into a swing of +-c^2 / 4, h being the upwind depth mean + D / 2.
double swing_floor(double dt, double mean = kDepth) {
  double d = 0.0;
  for (int k = 0; k < 50; ++k) {
    const double c =
        2.0 * dt * std::pow(mean + d / 2.0, 5.0 / 3.0) / (kRough * std::pow(kCell, 1.5));
    d = c * c / 4.0;
  }
  return d;
}

TEST(StillPondAde, BumpOfAnySizeSettlesIntoTheSwingOfTheManningLaw) {
  // A 2 s step lies below the gravity-wave limit (2.02 s), and the pre-check cannot grow it by
  // 1.4 beyond the step, so every call is one sub-step of 2 s.
  for (double bump : {1e-9, 1e-2}) {
    overland_plane pair = pond(1, 2);
    pair.h[2] += bump;
    const double volume = pair.volume();
    const double floor = swing_floor(2.0, kDepth + bump / 2.0);
    ade_step_control control;
    err_struct err;
    pair.route_calls(2, 2.0, 40, control, err);
    EXPECT_EQ(control.substep_count, 1);
    EXPECT_NEAR(std::fabs(pair.h[1] - pair.h[2]), floor, floor * 1e-6) << bump;
    EXPECT_NEAR(pair.volume(), volume, volume * 1e-14) << bump;
  }
}

// A 1e-9 m bump in the middle of a 3 x 3 pond: its swing keeps the water and the pond's two
// mirror symmetries, and stays within a few times the two-cell floor.
TEST(StillPondAde, CentreBumpKeepsWaterAndMirrorSymmetry) {
  overland_plane plane = pond(3, 3);
  plane.h[5] += 1e-9;
  const double volume = plane.volume();
  ade_step_control control;
  err_struct err;
  double widest = 0.0;
  int64_t order = 1;
  for (int64_t call = 0; call < 60; ++call) {
    plane.route(2, 10.0, call, order, control, err);
    order = order == 1 ? 2 : 1;
    const auto [low, high] = std::minmax_element(plane.h.begin() + 1, plane.h.end());
    widest = std::max(widest, *high - *low);
    // Cells 1 2 3 / 4 5 6 / 7 8 9: left-right and top-bottom mirrors.
    for (auto [a, b] : {std::pair{1, 3}, std::pair{7, 9}, std::pair{4, 6}, std::pair{1, 7},
                        std::pair{2, 8}, std::pair{3, 9}}) {
      ASSERT_EQ(plane.h[a], plane.h[b]) << "call " << call << " cells " << a << ", " << b;
    }
  }
  EXPECT_NEAR(plane.volume(), volume, volume * 1e-14);
  EXPECT_LT(widest, 4.0 * swing_floor(control.dtt_last));
}

}  // namespace

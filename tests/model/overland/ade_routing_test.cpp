#include "ade_routing.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "overland_plane.h"
#include "parallel_work.h"

namespace {

// The closed 4 x 4 plane: W 10, tilt 0.001, n 0.05, 0.02 m everywhere; the channel takes the
// outlet, so no water leaves.
overland_plane closed_plane() { return overland_plane(4, 4, 10.0, 0.001, 0.02, 0.05); }

class AdeSchemes : public ::testing::TestWithParam<int64_t> {};

TEST_P(AdeSchemes, ClosedGridKeepsItsVolume) {
  overland_plane plane = closed_plane();
  ade_step_control control;
  err_struct err;
  EXPECT_DOUBLE_EQ(plane.volume(), 32.0);
  const double out = plane.route_calls(GetParam(), 10.0, 10, control, err);
  EXPECT_EQ(out, 0.0);
  EXPECT_NEAR(plane.volume(), 32.0, 32.0 * 1e-12);
  // Water has moved downhill towards the outlet corner.
  EXPECT_GT(plane.h[16], plane.h[1]);
  EXPECT_EQ(err.message.str(), "");
}

TEST_P(AdeSchemes, DepthsAreBitwiseEqualOnOneAndFourThreads) {
  thread_count_guard guard;
  // The closed plane, and a larger one with an uneven sheet of water whose passes run on the
  // thread pool.
  overland_plane large(64, 48, 10.0, 0.001, 0.0, 0.05);
  for (int64_t i = 1; i <= large.n; ++i) large.h[i] = 0.02 + 0.01 * std::sin(0.37 * i);
  for (const overland_plane& start : {closed_plane(), large}) {
    overland_plane serial = start;
    overland_plane parallel = start;
    for (overland_plane* plane : {&serial, &parallel}) {
      plane->chan_outlet = 0;
      plane->mask.clear();
      for (auto& row : plane->mask_rows) plane->mask.push_back(row.data());
    }
    ade_step_control serial_control;
    ade_step_control parallel_control;
    err_struct err;
    omp_set_num_threads(1);
    const double serial_out = serial.route_calls(GetParam(), 10.0, 10, serial_control, err);
    omp_set_num_threads(4);
    const double parallel_out = parallel.route_calls(GetParam(), 10.0, 10, parallel_control, err);
    EXPECT_GT(serial_out, 0.0);
    EXPECT_EQ(std::memcmp(&serial_out, &parallel_out, sizeof(double)), 0) << start.n;
    const size_t bytes = serial.h.size() * sizeof(double);
    EXPECT_EQ(std::memcmp(serial.h.data(), parallel.h.data(), bytes), 0) << start.n;
    EXPECT_EQ(std::memcmp(serial.qx.data(), parallel.qx.data(), bytes), 0) << start.n;
    EXPECT_EQ(std::memcmp(serial.voly.data(), parallel.voly.data(), bytes), 0) << start.n;
  }
}

TEST_P(AdeSchemes, OutletDeeperThanItsDropIsEmptiedExactly) {
  overland_plane plane(1, 1, 10.0, 0.0, 0.01, 0.05);
  plane.chan_outlet = 0;
  plane.outlet_slope = 100.0;
  ade_step_control control;
  err_struct err;
  const double out = plane.route(GetParam(), 10.0, 0, 1, control, err);
  EXPECT_EQ(out, 100.0 * 0.01);
  EXPECT_EQ(plane.h[1], 0.0);
}

TEST_P(AdeSchemes, HeadBoundaryCellKeepsItsDepthAndBooksTheExchange) {
  overland_plane plane = closed_plane();
  plane.boundary_flag = 1;
  plane.boundary[12] = 2;  // row 3, column 4, downhill of its neighbours
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 10, control, err);
  EXPECT_EQ(plane.h[12], 0.02);
  EXPECT_GT(plane.head_loss, 0.0);
  EXPECT_NEAR(plane.volume() + plane.head_loss - plane.head_gain, 32.0, 32.0 * 1e-12);
}

TEST_P(AdeSchemes, ChannelLakeTakesWhatLeavesTheLand) {
  overland_plane plane = closed_plane();
  plane.clake_flag = 1;
  plane.lake_mask[16] = 1;  // the low corner
  plane.h[16] = 0.0;
  for (auto* v : {&plane.lake_elev, &plane.lake_volume, &plane.lake_in, &plane.lake_out}) {
    v->assign(2, 0.0);
  }
  plane.lake_elev[1] = plane.elev[16];
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 10, control, err);
  EXPECT_GT(plane.lake_volume[1], 0.0);
  EXPECT_EQ(plane.h[16], 0.0);
  EXPECT_NEAR(plane.volume() + plane.lake_volume[1], 30.0, 30.0 * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(AdeAndAdePc, AdeSchemes, ::testing::Values(2, 3));

TEST(AdeStart, SmallNegativeDepthBecomesZeroSilently) {
  overland_plane plane(4, 4, 10.0, 0.001, 0.0, 0.05);
  plane.h[5] = -5e-6;
  ade_step_control control;
  err_struct err;
  plane.route(2, 10.0, 0, 1, control, err);
  EXPECT_EQ(plane.h[5], 0.0);
  EXPECT_EQ(err.message.str(), "");
}

TEST(AdeStart, NegativeOrNaNDepthStopsNamingTheCell) {
  struct stop_case {
    int64_t cell;
    double depth;
    const char* text;
  };
  const stop_case cases[] = {
      {7, -2e-5,
       "Negative depth encountered at the beginning of the overland routing time step in cell "
       "7 \n"},
      {3, std::numeric_limits<double>::quiet_NaN(),
       "Overland depth is NaN at beginning of overland routing time step in cell 3 \n"},
  };
  for (const stop_case& c : cases) {
    for (int64_t scheme : {2, 3}) {
      overland_plane plane = closed_plane();
      plane.h[c.cell] = c.depth;
      plane.h[9] = -2e-5;  // a later cell: the first in order is named
      ade_step_control control;
      err_struct err;
      try {
        plane.route(scheme, 10.0, 0, 1, control, err);
        ADD_FAILURE() << "no stop for cell " << c.cell;
      } catch (int code) {
        EXPECT_EQ(code, 400);
      }
      EXPECT_EQ(err.message.str(), c.text);
    }
  }
}

// A roughness that underflows to 0 with depth makes every sweep fail, so "ade" keeps halving
// its sub-step until it stops; with the strict-step option it must stop too, not hang.
TEST(AdeSubsteps, SweepThatKeepsFailingStopsAtTheSmallestStep) {
  for (int64_t strict : {0, 1}) {
    overland_plane plane(4, 4, 1.0, 0.001, 0.02, 0.05);
    for (double& k : plane.rough_exp) k = 1e6;
    plane.strict_dt = strict;
    ade_step_control control;
    err_struct err;
    EXPECT_THROW(plane.route(2, 10.0, 0, 1, control, err), int);
    const std::string text = err.message.str();
    EXPECT_EQ(text.rfind("The ADE overland routing time step is getting really small\n"
                         "Your time step is ",
                         0),
              0u)
        << text;
    const std::string tail =
        " seconds \nMinimum time step allowed for your problem is 1e-05 seconds \n"
        "The biggest instability problem was encountered at cell 0 \n"
        "Reduce the model time step by a factor of 2 and try again.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "strict " << strict;
  }
}

TEST(AdeSubsteps, GravityWaveLimitSplitsTheStep) {
  // 0.2 W / sqrt(9.81 h) = 4.52 s at 0.02 m: a sub-step of 4.52 s, then the remaining 5.48 s,
  // as a remainder below half a sub-step joins the last one.
  overland_plane plane = closed_plane();
  ade_step_control control;
  err_struct err;
  plane.route(2, 10.0, 0, 1, control, err);
  EXPECT_EQ(control.substep_count, 2);
  EXPECT_NEAR(control.dtt_last, 0.2 * 10.0 / std::sqrt(9.81 * 0.02), 1e-12);
}

TEST(AdeStepControl, QuietCallsDoubleALoweredStabilityFactor) {
  overland_plane plane(4, 4, 10.0, 0.001, 0.0, 0.05);
  ade_step_control control;
  control.stab_factor = 0.25;
  control.stab_factor_count = 100;
  control.dtt_last = 10.0;
  control.dtt_last_set = true;
  err_struct err;
  plane.route(2, 10.0, 2, 1, control, err);
  EXPECT_EQ(control.stab_factor, 0.5);
  EXPECT_EQ(control.stab_factor_count, 0);
  // The first call of a run starts afresh.
  control.stab_factor = 0.25;
  plane.route(2, 10.0, 0, 1, control, err);
  EXPECT_EQ(control.stab_factor, 1.0);
  EXPECT_EQ(control.stab_factor_count, 0);
}

TEST(AdeStepControl, RunsWithTheirOwnControlRepeatExactly) {
  auto run = [](ade_step_control& control) {
    overland_plane plane = closed_plane();
    plane.chan_outlet = 0;
    err_struct err;
    plane.route_calls(2, 10.0, 10, control, err);
    return plane.h;
  };
  ade_step_control first;
  ade_step_control second;
  const std::vector<double> h1 = run(first);
  // A run after another starts from its own first step, not from the last sub-step before.
  EXPECT_EQ(run(second), h1);
}

// ---- Depth-dependent roughness --------------------------------------------------------------

// Level water on level ground does not move, so every refresh of the roughness sees the starting
// depth: base * exp(-k h) where a cell has a decay coefficient k, the base itself where k is 0
// (also where the whole grid has none, whatever the array held before).
TEST_P(AdeSchemes, RoughnessDecaysWithDepthOnlyWhereACoefficientIsGiven) {
  const std::vector<double> coefficients{0.0, 1.5, 4.0, 0.0, 0.0, 2.5, 0.0, 0.7};
  for (const bool any : {true, false}) {
    overland_plane pond(6, 5, 10.0, 0.0, 0.3, 0.04);
    for (int64_t i = 1; i <= pond.n; ++i) {
      pond.rough_exp[i] = any ? coefficients[static_cast<size_t>(i) % coefficients.size()] : 0.0;
      pond.mann[i] = 7.0;
    }
    ade_step_control control;
    err_struct err;
    pond.route_calls(GetParam(), 10.0, 2, control, err);
    for (int64_t i = 1; i <= pond.n; ++i) {
      EXPECT_EQ(pond.h[i], 0.3) << i;
      const double k = pond.rough_exp[i];
      if (k == 0.0) {
        EXPECT_EQ(pond.mann[i], 0.04) << i;
      } else {
        EXPECT_DOUBLE_EQ(pond.mann[i], 0.04 * std::exp(-k * 0.3)) << i;
        EXPECT_LT(pond.mann[i], 0.04) << i;
      }
    }
  }
}

// A grid whose passes run on the team, with a decaying roughness on every fourth cell and
// without one: the same bits on one and four threads, and the coefficients make a difference.
TEST_P(AdeSchemes, DecayingRoughnessRoutesBitwiseEqualOnOneAndFourThreads) {
  thread_count_guard guard;
  std::vector<double> depths[2];
  for (const double k : {3.0, 0.0}) {
    std::vector<double> first;
    for (const int threads : {1, 4}) {
      const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(kParallelWork))) + 1;
      overland_plane plane(side, side, 10.0, 0.001, 0.0, 0.05);
      ASSERT_TRUE(team_pays(plane.n));
      plane.chan_outlet = 0;
      for (int64_t i = 1; i <= plane.n; ++i) {
        plane.h[i] = 0.02 + 0.01 * std::sin(0.37 * static_cast<double>(i));
        plane.rough_exp[i] = i % 4 == 0 ? k : 0.0;
      }
      ade_step_control control;
      err_struct err;
      omp_set_num_threads(threads);
      const double out = plane.route_calls(GetParam(), 10.0, 6, control, err);
      EXPECT_GT(out, 0.0);
      std::vector<double> state = plane.h;
      for (const std::vector<double>* v :
           {&plane.qx, &plane.qy, &plane.volx, &plane.voly, &plane.mann}) {
        state.insert(state.end(), v->begin(), v->end());
      }
      state.push_back(out);
      if (threads == 1) {
        first = state;
        depths[k == 0.0 ? 1 : 0] = plane.h;
      } else {
        ASSERT_EQ(state.size(), first.size());
        EXPECT_EQ(std::memcmp(state.data(), first.data(), state.size() * sizeof(double)), 0)
            << "k " << k;
      }
    }
  }
  EXPECT_NE(depths[0], depths[1]);
}

}  // namespace

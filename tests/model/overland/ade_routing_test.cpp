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
      {16, -2e-5,  // the last cell of the grid
       "Negative depth encountered at the beginning of the overland routing time step in cell "
       "16 \n"},
      {16, std::numeric_limits<double>::quiet_NaN(),
       "Overland depth is NaN at beginning of overland routing time step in cell 16 \n"},
  };
  for (const stop_case& c : cases) {
    for (int64_t scheme : {2, 3}) {
      overland_plane plane = closed_plane();
      plane.h[c.cell] = c.depth;
      if (c.cell < 9) plane.h[9] = -2e-5;  // a later cell: the first in order is named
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

// After a pre-check the small-step stop names the cell of the largest ratio, of the x sweep's
// check whenever that found one, even a smaller one than the y sweep's, else of the y sweep's:
// cell 2 sends 1e-4 m3/s down, cell 7 1e-5 m3/s right.
TEST(AdeSubsteps, SmallStepStopNamesTheCellOfTheLatestPreCheck) {
  struct check_case {
    double qy2, qx7;
    const char* cell;
  };
  for (const check_case& c : {check_case{1e-4, 1e-5, "7"}, check_case{1e-4, 0.0, "2"}}) {
    overland_plane plane(4, 4, 1.0, 0.001, 0.02, 0.05);
    for (double& k : plane.rough_exp) k = 1e6;
    plane.qy[2] = c.qy2;
    plane.qx[7] = c.qx7;
    ade_step_control control;
    err_struct err;
    EXPECT_THROW(plane.route(2, 10.0, 2, 1, control, err), int);
    const std::string text = err.message.str();
    EXPECT_NE(text.find(std::string("The biggest instability problem was encountered at cell ") +
                        c.cell + " \n"),
              std::string::npos)
        << text;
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

namespace {

// ---- Cases the other tests do not reach ---------------------------------------------------

// The overland lake's step volume change is what the land around it gave: in "ade" through the
// lake faces of every sweep of every sub-step, in "ade-pc" through its four faces per step. The
// lake lies at the low corner, or at the high corner with its level that of the low one.
TEST_P(AdeSchemes, OverlandLakeTakesWhatLeavesTheLand) {
  for (const int64_t cell : {16, 1}) {
    overland_plane plane = closed_plane();
    plane.olake_flag = 1;
    plane.olakes.resize(2);
    plane.oland_lake_new[cell] = 1;
    plane.h[cell] = 0.0;
    plane.olakes[1].lake_wse = plane.elev[16];
    ade_step_control control;
    err_struct err;
    plane.route_calls(GetParam(), 10.0, 10, control, err);
    EXPECT_GT(plane.olakes[1].lake_dv, 0.0) << cell;
    EXPECT_EQ(plane.h[cell], 0.0) << cell;
    EXPECT_NEAR(plane.volume() + plane.olakes[1].lake_dv, 30.0, 30.0 * 1e-12) << cell;
  }
}

// In "ade" a channel lake's in and out volumes are those of the current step: what the lake
// gained in each call.
TEST(AdeSubsteps, ChannelLakeBooksTheExchangesOfEachStep) {
  overland_plane plane = closed_plane();
  plane.clake_flag = 1;
  plane.lake_mask[16] = 1;
  plane.h[16] = 0.0;
  for (auto* v : {&plane.lake_elev, &plane.lake_volume, &plane.lake_in, &plane.lake_out}) {
    v->assign(2, 0.0);
  }
  plane.lake_elev[1] = plane.elev[16];
  ade_step_control control;
  err_struct err;
  for (int64_t call = 0; call < 4; ++call) {
    const double before = plane.lake_volume[1];
    plane.route(2, 10.0, call, call % 2 + 1, control, err);
    EXPECT_GT(plane.lake_in[1], 0.0) << call;
    EXPECT_NEAR(plane.lake_in[1] - plane.lake_out[1], plane.lake_volume[1] - before, 1e-12) << call;
  }
}

// Flow blocks: a depth change spreads over the open part of a cell, so a closed grid keeps the
// water over its open area, sum of h (1 - blocked share) W^2.
TEST_P(AdeSchemes, BlockedCellsKeepTheVolumeOverTheirOpenArea) {
  overland_plane plane(3, 5, 10.0, 0.001, 0.02, 0.05);
  plane.block_flag = 1;
  plane.area_frac[7] = 0.5;
  plane.area_frac[8] = 0.25;
  plane.face_rows[7][2] = 0.3;  // part of the face between cells 7 and 8
  auto open_volume = [&plane] {
    double sum = 0.0;
    for (int64_t i = 1; i <= plane.n; ++i) sum += plane.h[i] * (1.0 - plane.area_frac[i]) * 100.0;
    return sum;
  };
  const double start = open_volume();
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 10, control, err);
  EXPECT_NEAR(open_volume(), start, start * 1e-12);
  EXPECT_GT(plane.h[15], 0.02);
}

// A cell blocked in full, area and faces (a building), keeps its depth exactly and leaves every
// depth finite: no change is spread over an open area of 0. The other cells keep their water.
TEST_P(AdeSchemes, FullyBlockedCellStaysFiniteAndKeepsItsDepth) {
  overland_plane plane(3, 5, 10.0, 0.001, 0.02, 0.05);
  plane.block_flag = 1;
  plane.area_frac[7] = 1.0;
  for (int f = 1; f <= 4; ++f) plane.face_rows[7][f] = 1.0;
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 10, control, err);
  double open = 0.0;
  for (int64_t i = 1; i <= plane.n; ++i) {
    EXPECT_TRUE(std::isfinite(plane.h[i])) << i;
    if (i != 7) open += plane.h[i] * 100.0;
  }
  EXPECT_EQ(plane.h[7], 0.02);
  EXPECT_NEAR(open, 14 * 0.02 * 100.0, 1e-12);
  EXPECT_EQ(err.message.str(), "");
}

// Level water on level ground keeps its depth, so the roughness is base * exp(-k h) on every
// cell with a decay coefficient k (1, 0, 2, 1, 0, 2, ...), also on the first cell with a
// coefficient of exactly 1 and on the last cell of the grid.
TEST_P(AdeSchemes, RoughnessDecaysOnEveryCellWithACoefficient) {
  overland_plane pond(3, 5, 10.0, 0.0, 0.3, 0.04);
  const double coefficients[] = {2.0, 1.0, 0.0};
  for (int64_t i = 1; i <= pond.n; ++i) pond.rough_exp[i] = coefficients[i % 3];
  ade_step_control control;
  err_struct err;
  pond.route_calls(GetParam(), 10.0, 2, control, err);
  for (int64_t i = 1; i <= pond.n; ++i) {
    EXPECT_NEAR(pond.mann[i], 0.04 * std::exp(-pond.rough_exp[i] * 0.3), 1e-15) << i;
  }
}

// The local-inertial option keeps the discharges of the step start; the closed plane still keeps
// its water and it still runs downhill.
TEST_P(AdeSchemes, ClosedGridWithMomentumKeepsItsVolume) {
  overland_plane plane = closed_plane();
  plane.momentum = 1;
  ade_step_control control;
  err_struct err;
  plane.route_calls(GetParam(), 10.0, 10, control, err);
  EXPECT_NEAR(plane.volume(), 32.0, 32.0 * 1e-12);
  EXPECT_GT(plane.h[16], plane.h[1]);
  EXPECT_EQ(err.message.str(), "");
}

// Water in the top-left cell of 2 x 3 cells whose lower-left cell stands above it: a y sweep
// can move water only out of a cell that the x sweep wetted first. In one sub-step (4 s, below
// the gravity-wave limit of 4.5 s) the lower middle cell is reached only when x goes first.
TEST_P(AdeSchemes, SweepOrderOneRunsTheXSweepFirst) {
  for (const int64_t order : {1, 2}) {
    overland_plane plane(2, 3, 10.0, 0.0, 0.0, 0.05);
    const double ground[] = {0.0, 100.0, 99.9, 99.8, 101.0, 99.8, 99.7};
    for (int64_t i = 1; i <= 6; ++i) plane.elev[i] = ground[i];
    plane.h[1] = 0.02;
    ade_step_control control;
    err_struct err;
    plane.route(GetParam(), 4.0, 0, order, control, err);
    EXPECT_GT(plane.h[2], 0.0) << order;
    EXPECT_EQ(plane.h[4], 0.0) << order;
    if (order == 1) {
      EXPECT_GT(plane.h[5], 0.0);
    } else {
      EXPECT_EQ(plane.h[5], 0.0);
    }
    EXPECT_NEAR(plane.volume(), 2.0, 2.0 * 1e-12) << order;
  }
}

// An outlet that keeps water: each "ade" sub-step releases Q = sqrt(S0) h^(5/3) / n W for the
// sub-step; "ade-pc" releases half a step at the depth before each of its two sweeps.
TEST_P(AdeSchemes, OutletReleasesTheManningDischargeOfItsDepth) {
  overland_plane plane(1, 1, 10.0, 0.0, 0.01, 0.05);
  plane.chan_outlet = 0;
  auto q_out = [](double h) { return std::sqrt(0.001) * std::pow(h, 5.0 / 3.0) / 0.05 * 10.0; };
  const double dt = 5.0;  // one sub-step: the gravity-wave limit is 6.4 s
  double expected = q_out(0.01) * dt;
  double depth = 0.01 - expected / 100.0;
  if (GetParam() == 3) {
    const double h1 = 0.01 - q_out(0.01) * 0.5 * dt / 100.0;
    expected = 0.5 * dt * (q_out(0.01) + q_out(h1));
    depth = h1 - q_out(h1) * 0.5 * dt / 100.0;
  }
  ade_step_control control;
  err_struct err;
  const double out = plane.route(GetParam(), dt, 0, 1, control, err);
  EXPECT_NEAR(out, expected, expected * 1e-12);
  EXPECT_NEAR(plane.h[1], depth, 1e-15);
  EXPECT_NEAR(plane.volume() + out, 1.0, 1e-12);
}

// "ade-pc" empties an outlet whose drop exceeds its depth: W^2 h leaves, times the open share of
// a partly blocked cell when the y sweep empties it (sweep order 2), in full in the x sweep.
TEST(AdeSubsteps, AdePcEmptiedBlockedOutletReleasesByItsSweep) {
  for (const int64_t order : {1, 2}) {
    overland_plane plane(1, 1, 10.0, 0.0, 0.01, 0.05);
    plane.chan_outlet = 0;
    plane.outlet_slope = 100.0;
    plane.block_flag = 1;
    plane.area_frac[1] = 0.5;
    ade_step_control control;
    err_struct err;
    const double out = plane.route(3, 10.0, 0, order, control, err);
    EXPECT_NEAR(out, order == 2 ? 100.0 * 0.01 * 0.5 : 100.0 * 0.01, 1e-15) << order;
    EXPECT_EQ(plane.h[1], 0.0) << order;
  }
}

// volx and voly hold what crossed each face over all sub-steps of the step, so that the depth
// change of every land cell is their balance; also with an overland or a channel lake at the
// low corner, whose cell books nothing.
TEST(AdeSubsteps, StepVolumesBalanceTheDepthChangeOfEveryCell) {
  for (const int lake : {0, 1, 2}) {
    overland_plane plane(3, 5, 10.0, 0.001, 0.0, 0.05);
    for (int64_t i = 1; i <= plane.n; ++i) plane.h[i] = 0.01 + 0.002 * static_cast<double>(i % 4);
    if (lake == 1) {
      plane.olake_flag = 1;
      plane.olakes.resize(2);
      plane.oland_lake_new[15] = 1;
      plane.olakes[1].lake_wse = plane.elev[15];
    } else if (lake == 2) {
      plane.clake_flag = 1;
      plane.lake_mask[15] = 1;
      for (auto* v : {&plane.lake_elev, &plane.lake_volume, &plane.lake_in, &plane.lake_out}) {
        v->assign(2, 0.0);
      }
      plane.lake_elev[1] = plane.elev[15];
    }
    const std::vector<double> start = plane.h;
    ade_step_control control;
    err_struct err;
    plane.route(2, 10.0, 0, 1, control, err);
    ASSERT_GT(control.substep_count, 1);
    for (int64_t i = 1; i <= (lake != 0 ? 14 : plane.n); ++i) {
      const double in = plane.volx[plane.left[i]] + plane.voly[plane.above[i]];
      const double out = plane.volx[i] + plane.voly[i];
      EXPECT_NEAR(plane.h[i] - start[i], (in - out) / 100.0, 1e-15) << i << " " << lake;
    }
  }
}

// A sub-step with a mild problem (the shallow cell 2 of a level 1 x 2 row gains more than half
// its 0.011 m) makes the next one 0.6 times as long: the last sub-step is the first, the
// gravity-wave limit at 0.1 m, times a power of 0.6.
TEST(AdeSubsteps, MildProblemShortensTheNextSubStep) {
  overland_plane plane(1, 2, 10.0, 0.0, 0.1, 0.05);
  plane.h[2] = 0.011;
  ade_step_control control;
  err_struct err;
  plane.route(2, 10.0, 0, 1, control, err);
  const double first = 0.2 * 10.0 / std::sqrt(9.81 * 0.1);
  const double ratio = control.dtt_last / first;
  const double power = std::round(std::log(ratio) / std::log(0.6));
  EXPECT_GE(power, 1.0);
  EXPECT_NEAR(ratio, std::pow(0.6, power), 1e-12);
  EXPECT_EQ(control.stab_factor, 1.0);  // no sweep failed
  EXPECT_NEAR(plane.volume(), 11.1, 1e-12);
}

// Depth 0.101 m in cell 8 of a level 3 x 5 pond of 0.1 m: the smallest strict limit,
// W^2 n 2 sqrt(S) / (4 h^1.66666667) with S = 0.001 / W, is that cell's, below the gravity-wave
// limit of 2.0 s; without the option the gravity-wave limit sets the sub-step. With its right
// neighbour at 0.099 m the slope towards it, 0.002 / W, is the steeper one, and the cell takes
// the one towards the cell below, 0.001 / W, again.
TEST(AdeSubsteps, StrictStepTakesTheSmallestCellLimit) {
  struct strict_case {
    int64_t strict;
    double right_depth;
  };
  for (const strict_case& c : {strict_case{1, 0.1}, strict_case{1, 0.099}, strict_case{0, 0.1}}) {
    const int64_t strict = c.strict;
    overland_plane plane(3, 5, 10.0, 0.0, 0.1, 0.05);
    plane.h[8] = 0.101;
    plane.h[9] = c.right_depth;
    plane.strict_dt = strict;
    ade_step_control control;
    err_struct err;
    plane.route(2, 10.0, 0, 1, control, err);
    const double gravity = 0.2 * 10.0 / std::sqrt(9.81 * 0.101);
    const double limit =
        100.0 * 0.05 * 2.0 * std::sqrt(0.001 / 10.0) / (4.0 * std::pow(0.101, 1.66666667));
    ASSERT_LT(limit, gravity);
    EXPECT_NEAR(control.dtt_last, strict != 0 ? limit : gravity, 1e-12) << strict;
  }
}

// A steep, smooth plane drains a cell in less than the gravity-wave sub-step: sweeps fail, and
// each failure halves the sub-step and the stability factor and restarts its quiet count. The
// abandoned attempts leave nothing in the boundary sums: the head boundary at the low corner
// books exactly what the land lost.
TEST(AdeSubsteps, FailedSweepsHalveTheStabilityFactor) {
  overland_plane plane(3, 4, 10.0, 0.1, 0.02, 0.001);
  plane.boundary_flag = 1;
  plane.boundary[12] = 2;
  ade_step_control control;
  control.stab_factor = 1.0;
  control.stab_factor_count = 7;
  control.dtt_last = 4.0;
  control.dtt_last_set = true;
  err_struct err;
  plane.route(2, 4.0, 1, 1, control, err);
  int exponent = 0;
  EXPECT_EQ(std::frexp(control.stab_factor, &exponent), 0.5);
  EXPECT_LT(control.stab_factor, 1.0);
  EXPECT_EQ(control.stab_factor_count, 0);
  EXPECT_GT(plane.head_loss, 0.0);
  EXPECT_NEAR(plane.volume() + plane.head_loss - plane.head_gain, 0.02 * 1200.0, 1e-12);
}

// The pre-check on a chain of cells 1 -> 2 -> ... -> 7 (W 10, dt 2 s): dh = dt / W^2 (q_up - q)
// over the open part of the cell, 0 for a fully blocked one; a cell of 0.01 m or less, an
// overland-lake cell and boundary cells of types 4 and 5 are not checked; the first of two equal
// ratios |dh| / (0.25 h) is named.
TEST(AdeStepControl, PreCheckRatiosOverTheOpenArea) {
  double h[] = {0.0, 0.5, 0.5, 0.005, 0.5, 0.5, 0.5, 0.5};
  const double q[] = {0.0, 1.0, 0.5, 0.5, 0.0, 9.0, 0.0, 9.0};
  const long up[] = {0, 0, 1, 2, 3, 4, 5, 6};
  const double frac[] = {0.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0, 0.0};
  long types[] = {0, 0, 0, 0, 0, 0, 4, 5};
  long lakes[] = {0, 0, 0, 0, 0, 1, 0, 0};
  long none[] = {0, 0, 0, 0, 0, 0, 0, 0};
  double dh[] = {0.0, 0.0, 0.0, 7.0, 7.0, 7.0, 7.0, 7.0};
  const overland_grid grid{.n = 7, .W = 10.0};
  const overland_depths depths{.h = h, .dh = dh};
  const overland_lakes lake_cells{.olake_flag = 1, .oland_lake_new = lakes, .lake_mask = none};
  const overland_boundaries boundaries{.boundary_flag = 1, .boundary_type = types};
  const overland_flow_blocks blocks{.block_flag = 1, .ovr_flow_block_area_frac = frac};
  ade_sweep sweep{.q = q, .upstream = up, .dt = 2.0, .stab_factor = 1.0};
  ade_check check{.largest_ratio = -1.0, .largest_cell = -1};
  const bool unstable = check_h(grid, depths, sweep, lake_cells, boundaries, blocks, check);
  EXPECT_FALSE(unstable);
  EXPECT_DOUBLE_EQ(dh[1], -0.02);
  EXPECT_DOUBLE_EQ(dh[2], 0.02);
  EXPECT_EQ(dh[3], 7.0);
  EXPECT_EQ(dh[4], 0.0);
  for (int i = 5; i <= 7; ++i) EXPECT_EQ(dh[i], 7.0) << i;
  EXPECT_DOUBLE_EQ(check.largest_ratio, 0.02 / (0.5 * 0.25));
  EXPECT_EQ(check.largest_cell, 1);
  // With a quarter of the stability factor the same changes exceed 0.25 * 0.25 of the depth.
  sweep.stab_factor = 0.125;
  EXPECT_TRUE(check_h(grid, depths, sweep, lake_cells, boundaries, blocks, check));

  // Without any change no cell is named: the one named before stays.
  const double still[8] = {};
  ade_check quiet{.largest_ratio = -1.0, .largest_cell = 5};
  sweep.q = still;
  EXPECT_FALSE(check_h(grid, depths, sweep, lake_cells, boundaries, blocks, quiet));
  EXPECT_EQ(quiet.largest_ratio, 0.0);
  EXPECT_EQ(quiet.largest_cell, 5);
}

// Equal ratios over a grid whose pre-check runs on the thread pool: the first cell is named on
// any number of threads.
TEST(AdeStepControl, PreCheckNamesTheFirstOfEqualRatiosOnFourThreads) {
  thread_count_guard guard;
  omp_set_num_threads(4);
  const int64_t n = 40000;
  std::vector<double> h(n + 1, 0.5), dh(n + 1, 0.0), q(n + 1, 0.0), frac(n + 1, 0.0);
  std::vector<long> up(n + 1, 0), none(n + 1, 0);
  for (int64_t i = 1; i <= n; ++i) q[i] = -1.0;  // every cell gains 0.02 m from nothing upstream
  for (int repeat = 0; repeat < 20; ++repeat) {
    ade_check check{.largest_cell = -1};
    check_h(overland_grid{.n = n, .W = 10.0}, overland_depths{.h = h.data(), .dh = dh.data()},
            ade_sweep{.q = q.data(), .upstream = up.data(), .dt = 2.0, .stab_factor = 1.0},
            overland_lakes{.oland_lake_new = none.data(), .lake_mask = none.data()},
            overland_boundaries{.boundary_type = none.data()},
            overland_flow_blocks{.ovr_flow_block_area_frac = frac.data()}, check);
    EXPECT_DOUBLE_EQ(check.largest_ratio, 0.16);
    ASSERT_EQ(check.largest_cell, 1) << repeat;
  }
}

// The depth update on a chain 1 -> 2 -> 3 (W 10): cell 1 gives 10 m3/s to cell 2, half of whose
// area is blocked, so cell 2 rises by 10 dt / W^2 / 0.5. Above half the 0.04 m it held, that is
// a mild problem, but only for sub-steps longer than 0.1 s.
TEST(AdeSubsteps, DepthUpdateRaisesTheOpenAreaAndFlagsLargeChanges) {
  struct update_case {
    double dt;
    int64_t status;
  };
  for (const update_case& c : {update_case{0.15, 1}, update_case{0.1, 0}}) {
    double h[] = {0.0, 0.04, 0.04, 0.04};
    double hold[] = {0.0, 0.04, 0.04, 0.04};
    double dh[4] = {};
    const double q[] = {0.0, 10.0, 0.0, 0.0};
    const long up[] = {0, 0, 1, 2};
    const double frac[] = {0.0, 0.0, 0.5, 0.0};
    long none[] = {0, 0, 0, 0};
    ade_update_volumes moved{.boundary_in = -1.0, .boundary_out = -1.0, .outlet_out = -1.0};
    const int64_t status = update_h(
        overland_grid{.n = 3, .W = 10.0}, overland_depths{.h = h, .dh = dh},
        ade_sweep{.q = q, .upstream = up, .dt = c.dt, .stab_factor = 1.0, .hold_i = hold},
        overland_lakes{.oland_lake_new = none, .lake_mask = none},
        overland_boundaries{.boundary_type = none}, overland_outlet{.outlet = 3, .chan_outlet = 1},
        overland_flow_blocks{.block_flag = 1, .ovr_flow_block_area_frac = frac}, moved);
    EXPECT_EQ(status, c.status) << c.dt;
    EXPECT_NEAR(dh[1], -10.0 * c.dt / 100.0, 1e-15) << c.dt;
    EXPECT_NEAR(dh[2], 10.0 * c.dt / 100.0 / 0.5, 1e-15) << c.dt;
    EXPECT_NEAR(h[2], 0.04 + 10.0 * c.dt / 100.0 / 0.5, 1e-15) << c.dt;
    EXPECT_EQ(h[3], 0.04) << c.dt;
    EXPECT_EQ(hold[2], h[2]) << c.dt;
    EXPECT_EQ(moved.boundary_in + moved.boundary_out + moved.outlet_out, 0.0) << c.dt;
  }
}

// A dike low spot (crest 100.2 m on the face between the two cells of a level row) overtops
// into a head-boundary cell that keeps its depth: both the face flow of the sweeps (small, with
// n = 1000) and the low-spot flow join the boundary outflow, so the land loses exactly what the
// boundary books.
TEST_P(AdeSchemes, LowSpotFlowJoinsTheBoundaryOutflow) {
  overland_plane plane(1, 2, 10.0, 0.0, 0.0, 1000.0);
  plane.h[1] = 0.3;
  plane.boundary_flag = 1;
  plane.boundary[2] = 2;
  plane.lowspot_flag = 1;
  plane.lowspots.push_back(ls{1, 1, 2, 1.0, 100.2, 0.0});
  ade_step_control control;
  err_struct err;
  plane.route(GetParam(), 10.0, 0, 1, control, err);
  EXPECT_GT(plane.lowspots[1].last_flow, 0.0);
  EXPECT_EQ(plane.h[2], 0.0);
  EXPECT_EQ(plane.head_gain, 0.0);
  EXPECT_NEAR(plane.volume() + plane.head_loss, 30.0, 1e-12);

  // Mirrored, the boundary feeds the dry cell and the crest stands too high to overtop: the
  // boundary inflow the sweeps booked is kept beside the low spots' nothing.
  overland_plane fed(1, 2, 10.0, 0.0, 0.0, 1000.0);
  fed.h[1] = 0.3;
  fed.boundary_flag = 1;
  fed.boundary[1] = 2;
  fed.lowspot_flag = 1;
  fed.lowspots.push_back(ls{1, 1, 2, 1.0, 101.0, 0.0});
  ade_step_control fed_control;
  fed.route(GetParam(), 10.0, 0, 1, fed_control, err);
  EXPECT_EQ(fed.lowspots[1].last_flow, 0.0);
  EXPECT_EQ(fed.h[1], 0.3);
  EXPECT_GT(fed.head_gain, 0.0);
  EXPECT_EQ(fed.head_loss, 0.0);
  EXPECT_NEAR(fed.volume() - fed.head_gain, 30.0, 1e-12);
}

// A sweep failure in one cell ends the update of the cells after it (a later small negative
// depth does not turn it into a mild problem), and the failed update books no boundary volume.
TEST(AdeSubsteps, DepthUpdateFailureStopsTheSweep) {
  double h[] = {0.0, 0.01, 0.01, 0.01, 0.01};
  double hold[] = {0.0, 0.01, 0.01, 0.01, 0.01};
  double dh[5] = {};
  // Over 1000 s (W 10): the head-boundary cell 1 would take in 10 m, cell 2 loses 0.0102 m of its
  // 0.01 m (a failure), cell 3 0.010001 m (a small negative depth).
  const double q[] = {0.0, -1.0, 0.00102, 0.0010001, 0.0};
  const long up[] = {0, 0, 0, 0, 3};
  long types[] = {0, 2, 0, 0, 0};
  long none[] = {0, 0, 0, 0, 0};
  const double frac[] = {0.0, 0.0, 0.0, 0.0, 0.0};
  ade_update_volumes moved{.boundary_in = -1.0, .boundary_out = -1.0, .outlet_out = -1.0};
  const int64_t status =
      update_h(overland_grid{.n = 4, .W = 10.0}, overland_depths{.h = h, .dh = dh},
               ade_sweep{.q = q, .upstream = up, .dt = 1000.0, .stab_factor = 1.0, .hold_i = hold},
               overland_lakes{.oland_lake_new = none, .lake_mask = none},
               overland_boundaries{.boundary_flag = 1, .boundary_type = types},
               overland_outlet{.outlet = 4, .chan_outlet = 1},
               overland_flow_blocks{.ovr_flow_block_area_frac = frac}, moved);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(h[1], 0.01);
  EXPECT_EQ(h[3], 0.01);
  EXPECT_EQ(moved.boundary_in, 0.0);
  EXPECT_EQ(moved.boundary_out, 0.0);
  EXPECT_EQ(moved.outlet_out, 0.0);
}

// The depth update tests an outlet's change against its depth after the previous update, before
// the outlet released its outflow: a 1 x 2 level row of 1 m cells draining through a steep
// outlet (cell 2), which loses a third or more of its depth to the outflow in each sub-step.
// Tested against the lowered depth, or the call's first, the inflows would flag other sub-steps
// as mild problems. The sub-steps and depths are those of the same steps made with a held-depth
// array copied from the depths after every update.
TEST(AdeSubsteps, OutletChangeIsTestedAgainstItsDepthBeforeItsRelease) {
  struct reference {
    double outlet_depth;
    double outlet_slope;
    int64_t substeps;
    double last_substep;  // s
    double outlet_depth_after;
  };
  for (const reference& r : {reference{0.03, 0.1, 5, 0.13272030326623943, 0.0074031501287996409},
                             reference{0.03, 0.5, 5, 0.13272030326623943, 0.0035466417645597876},
                             reference{0.03, 0.01, 4, 0.2212005054437324, 0.016286326912104413}}) {
    overland_plane plane(1, 2, 1.0, 0.0, 0.0, 0.01);
    plane.h[1] = 0.02;
    plane.h[2] = r.outlet_depth;
    plane.chan_outlet = 0;
    plane.outlet_slope = r.outlet_slope;
    ade_step_control control;
    err_struct err;
    plane.route(2, 1.0, 0, 1, control, err);
    EXPECT_EQ(control.substep_count, r.substeps) << r.outlet_slope;
    EXPECT_EQ(control.dtt_last, r.last_substep) << r.outlet_slope;
    EXPECT_EQ(plane.h[2], r.outlet_depth_after) << r.outlet_slope;
  }
}

// An outlet that is also a head-boundary cell keeps its depth: what flows into it is outlet
// outflow, not boundary volume. A level 1 x 2 row with 0.02 m in cell 1 and the outlet cell 2
// dry: the face carries Q(h) = W h^(5/3) sqrt(h / W) / n, at 0.02 m
// 10 * 1.47361e-3 * 0.0447214 / 0.05 = 0.0131802 m3/s. "ade" moves it over one sub-step of
// 4 s (below the gravity-wave limit of 4.5 s): 0.0527208 m3. "ade-pc" moves the mean of Q at
// 0.02 m and at the predicted 0.02 - 4 Q / W^2 = 0.0194728 m, Q = 0.0131802 * 0.973640^(13/6) =
// 0.0124390: 4 * 0.0128096 = 0.0512384 m3.
TEST_P(AdeSchemes, HeadBoundaryOutletReleasesWhatFlowsIntoIt) {
  overland_plane plane(1, 2, 10.0, 0.0, 0.0, 0.05);
  plane.h[1] = 0.02;
  plane.chan_outlet = 0;
  plane.boundary_flag = 1;
  plane.boundary[2] = 2;
  auto face_q = [](double h) { return 10.0 * std::pow(h, 5.0 / 3.0) * std::sqrt(h / 10.0) / 0.05; };
  const double dt = 4.0;
  double expected = face_q(0.02) * dt;
  double by_hand = 0.0527208;
  if (GetParam() == 3) {
    expected = 0.5 * (face_q(0.02) + face_q(0.02 - face_q(0.02) * dt / 100.0)) * dt;
    by_hand = 0.0512384;
  }
  ade_step_control control;
  err_struct err;
  const double out = plane.route(GetParam(), dt, 0, 1, control, err);
  EXPECT_NEAR(out, by_hand, 1e-6);
  EXPECT_NEAR(out, expected, expected * 1e-12);
  EXPECT_EQ(plane.h[2], 0.0);
  EXPECT_NEAR(plane.h[1], 0.02 - expected / 100.0, 1e-15);
  EXPECT_EQ(plane.head_gain, 0.0);
  EXPECT_EQ(plane.head_loss, 0.0);
}

// The pre-check flags a ratio above 1 only for sub-steps longer than 0.1 s: the last cell of a
// chain 1 -> 2 (W 10, 0.5 m) gives 200 m3/s and takes nothing, dh = -200 dt / 100 = -2 dt, and
// |dh| / (0.25 * 0.5) is 0.3 / 0.125 = 2.4 at 0.15 s (flagged) and 0.2 / 0.125 = 1.6 at 0.1 s
// (not flagged).
TEST(AdeStepControl, PreCheckFlagsLargeChangesOnlyOverATenthOfASecond) {
  struct check_case {
    double dt;
    double ratio;
    bool unstable;
  };
  for (const check_case& c : {check_case{0.15, 2.4, true}, check_case{0.1, 1.6, false}}) {
    double h[] = {0.0, 0.5, 0.5};
    double dh[3] = {};
    const double q[] = {0.0, 0.0, 200.0};
    const long up[] = {0, 0, 1};
    long none[] = {0, 0, 0};
    const double frac[] = {0.0, 0.0, 0.0};
    ade_check check;
    const bool unstable =
        check_h(overland_grid{.n = 2, .W = 10.0}, overland_depths{.h = h, .dh = dh},
                ade_sweep{.q = q, .upstream = up, .dt = c.dt, .stab_factor = 1.0},
                overland_lakes{.oland_lake_new = none, .lake_mask = none},
                overland_boundaries{.boundary_type = none},
                overland_flow_blocks{.ovr_flow_block_area_frac = frac}, check);
    EXPECT_EQ(unstable, c.unstable) << c.dt;
    EXPECT_EQ(dh[1], 0.0) << c.dt;
    EXPECT_DOUBLE_EQ(dh[2], -2.0 * c.dt) << c.dt;
    EXPECT_DOUBLE_EQ(check.largest_ratio, c.ratio) << c.dt;
    EXPECT_EQ(check.largest_cell, 2) << c.dt;
  }
}

// A quiet call (a dry plane: nothing to check) adds one to the quiet count first; a lowered
// stability factor then doubles once the count exceeds 100, and a factor of 1 is never raised.
TEST(AdeStepControl, StabilityFactorDoublesOnlyWhenLoweredAfterMoreThanAHundredQuietCalls) {
  struct factor_case {
    double factor;
    int64_t count;
    double factor_after;
    int64_t count_after;
  };
  for (const factor_case& c : {factor_case{0.25, 99, 0.25, 100}, factor_case{0.5, 100, 1.0, 0},
                               factor_case{1.0, 100, 1.0, 101}}) {
    overland_plane plane(4, 4, 10.0, 0.001, 0.0, 0.05);
    ade_step_control control;
    control.stab_factor = c.factor;
    control.stab_factor_count = c.count;
    control.dtt_last = 10.0;
    control.dtt_last_set = true;
    err_struct err;
    plane.route(2, 10.0, 2, 1, control, err);
    EXPECT_EQ(control.stab_factor, c.factor_after) << c.factor << " " << c.count;
    EXPECT_EQ(control.stab_factor_count, c.count_after) << c.factor << " " << c.count;
  }
}

// After a quiet pre-check the sub-step grows to 1.4 times the last one while that stays within
// the step: from 5 s to 7 s in a 10 s step (the 3 s left, less than half of it, join it: one
// sub-step), but not from 8 s (11.2 s > 10 s). A dry plane has no gravity-wave limit.
TEST(AdeStepControl, QuietCallLengthensTheSubStepWithinTheStep) {
  struct growth_case {
    double last;
    double first_substep;
  };
  for (const growth_case& c : {growth_case{5.0, 7.0}, growth_case{8.0, 8.0}}) {
    overland_plane plane(4, 4, 10.0, 0.001, 0.0, 0.05);
    ade_step_control control;
    control.dtt_last = c.last;
    control.dtt_last_set = true;
    err_struct err;
    plane.route(2, 10.0, 2, 1, control, err);
    EXPECT_EQ(control.substep_count, 1) << c.last;
    EXPECT_DOUBLE_EQ(control.dtt_last, c.first_substep) << c.last;
  }
}

}  // namespace

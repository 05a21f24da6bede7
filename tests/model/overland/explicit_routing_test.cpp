#include "explicit_routing.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>

#include "overland_plane.h"
#include "parallel_work.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The plane of overland_plane.h with what the explicit scheme reads besides: ground slopes to
// the east and south neighbours, dikes, overland lakes and the channel switch set (no outlet).
struct explicit_plane : overland_plane {
  explicit_plane(int64_t rows, int64_t cols, double tilt, double depth)
      : overland_plane(rows, cols, 10.0, tilt, depth, 0.05) {
    for (auto* v : {&sox, &soy}) v->assign(static_cast<size_t>(n + 1), 0.0);
    dike.assign(static_cast<size_t>(n + 1), 0);
    olake_new.assign(static_cast<size_t>(n + 1), 0);
    for (int64_t i = 1; i <= n; ++i) {
      if (right[i] != 0) sox[i] = (elev[i] - elev[right[i]]) / W;
      if (below[i] != 0) soy[i] = (elev[i] - elev[below[i]]) / W;
    }
  }

  double call(double dt, ade_step_control& control) {
    overland_scheme views = scheme();
    views.dikes.dike_flag = dike_flag;
    views.dikes.dike_mask = dike.data();
    views.lakes.olake_flag = olake_flag;
    views.lakes.oland_lake_new = olake_new.data();
    views.lakes.olakes = olakes.data();
    views.boundaries.head_gain = &head_in;
    views.boundaries.head_loss = &head_out;
    if (wetland_flag != 0) {
      views.wetlands = {
          .wetland_flag = 1, .wetland_mask = wetland.data(), .wetlands = wetland_laws.data()};
    }
    const explicit_inputs in{.sox = sox.data(), .soy = soy.data(), .quiet = quiet};
    return route_overland_adtv_wetlands(dt, views, in, control);
  }

  double lake_water() const {
    double sum = 0.0;
    for (size_t k = 1; k < lake_volume.size(); ++k) sum += lake_volume[k];
    for (size_t k = 1; k < olakes.size(); ++k) sum += olakes[k].lake_dv;
    return sum;
  }

  std::vector<double> sox, soy;
  std::vector<long> dike, olake_new;
  std::vector<lk> olakes{lk{}};
  int64_t dike_flag = 0;
  int64_t olake_flag = 0;
  int64_t quiet = 0;
  double head_in = 0.0, head_out = 0.0;
  // Wetland numbers per cell and their records from 1.
  int64_t wetland_flag = 0;
  std::vector<long> wetland = std::vector<long>(static_cast<size_t>(n + 1), 0);
  std::vector<wland> wetland_laws{wland{}, wland{}};
};

TEST(ExplicitRouting, ClosedGridKeepsItsWaterAndReturnsFaceDischarges) {
  explicit_plane plane(4, 4, 0.001, 0.02);
  ade_step_control control;
  const double start = plane.volume();
  for (int call = 0; call < 10; ++call) EXPECT_EQ(plane.call(10.0, control), 0.0);
  EXPECT_NEAR(plane.volume(), start, start * 1e-12);
  EXPECT_GT(plane.h[16], plane.h[1]);
  for (int64_t i = 1; i <= plane.n; ++i) EXPECT_EQ(plane.dh[i], 0.0);

  // One stable sub-step between two cells: the face carries Manning's discharge times the width.
  explicit_plane pair(1, 2, 0.01, 0.1);
  pair.call(1.0, control);
  const double q = std::sqrt(0.01) / 0.05 * std::pow(0.1, 5.0 / 3.0);
  EXPECT_NEAR(pair.qx[1], q * 10.0, 1e-12);
  EXPECT_NEAR(pair.h[1], 0.1 - q * 1.0 / 10.0, 1e-15);

  // A cell whose water lies below its retention depth takes no part: its face carries nothing.
  explicit_plane held(1, 2, 0.01, 0.1);
  held.retent[1] = 0.2;
  held.call(1.0, control);
  EXPECT_EQ(held.qx[1], 0.0);
  EXPECT_EQ(held.h[1], 0.1);
  EXPECT_EQ(held.h[2], 0.1);
}

// The face of a wetland cell 1 towards cell 2 (ground 100 and 99.9, sox 0.01, W 10) over one
// stable second, lower layer d_w with K_w 1e-3 /s, upper layer n_w 0.2 blended below D_w 0.1
// with A_w 0.5; roughness 0.1 on cell 1 and 0.05 on cell 2. S = 0.01 - (h_2 - h_1) / 10, and
// per unit width:
// - at exactly d_w = 0.0625 (e = 0) towards a plain cell, the lower layer alone: S h_1 K_w;
//   retention on the wetland cell (1 m, above its water) holds nothing back;
// - back from a plain cell (h_1 0.05, h_2 0.3, S = -0.015), e = h_2 - its retention 0.1 = 0.2,
//   Manning with the roughness of the wetland cell it flows onto; nothing when retention holds
//   h_2;
// - wetland to wetland (d_w 0.05), lower layer S d_w K_w plus Manning on e = h - d_w with n_w,
//   blended with A_w S e below D_w: e = 0.15 above it, e = 0.05 below.
TEST(ExplicitRouting, WetlandFaceTakesItsLayersLaws) {
  const double M15 = std::sqrt(0.01) / 0.2 * std::pow(0.15, 5.0 / 3.0);
  const double M05 = std::sqrt(0.01) / 0.2 * std::pow(0.05, 5.0 / 3.0);
  struct wetland_case {
    const char* name;
    double h1, h2, d_w, retent1, retent2;
    bool both;
    double q;
  };
  const wetland_case cases[] = {
      {"at the lower layer depth", 0.0625, 0.0625, 0.0625, 0.0, 0.0, false, 0.01 * 0.0625 * 1e-3},
      {"retention on the wetland", 0.0625, 0.0625, 0.0625, 1.0, 0.0, false, 0.01 * 0.0625 * 1e-3},
      {"back from a plain cell", 0.05, 0.3, 0.0625, 0.0, 0.1, false,
       -std::sqrt(0.015) / 0.1 * std::pow(0.2, 5.0 / 3.0)},
      {"plain cell held by retention", 0.05, 0.3, 0.0625, 0.0, 0.3, false, 0.0},
      {"wetland to wetland above D_w", 0.2, 0.2, 0.05, 0.0, 0.0, true, 0.01 * 0.05 * 1e-3 + M15},
      {"wetland to wetland below D_w", 0.1, 0.1, 0.05, 0.0, 0.0, true,
       0.01 * 0.05 * 1e-3 + 0.5 * 0.01 * 0.05 * 0.5 + 0.5 * M05},
  };
  for (const wetland_case& c : cases) {
    explicit_plane pair(1, 2, 0.01, 0.0);
    pair.h[1] = c.h1;
    pair.h[2] = c.h2;
    pair.retent[1] = c.retent1;
    pair.retent[2] = c.retent2;
    pair.rough[1] = 0.1;
    pair.wetland_flag = 1;
    pair.wetland[1] = 1;
    if (c.both) pair.wetland[2] = 1;
    pair.wetland_laws[1] = wland{
        .wl_prop2 = c.d_w, .wl_prop3 = 1e-3, .wl_prop4 = 0.1, .wl_prop5 = 0.5, .wl_prop7 = 0.2};
    ade_step_control control;
    CaptureStdout();
    pair.call(1.0, control);
    EXPECT_EQ(GetCapturedStdout(), "") << c.name;
    EXPECT_NEAR(pair.qx[1], c.q * 10.0, 1e-12) << c.name;
    EXPECT_NEAR(pair.h[1] + pair.h[2], c.h1 + c.h2, 1e-15) << c.name;
  }
}

TEST(ExplicitRouting, DividesTheSubStepAndKeepsItForFourCalls) {
  explicit_plane pair(1, 2, 0.01, 0.05);
  ade_step_control control;
  auto call = [&] {
    pair.h[1] = pair.h[2] = 0.05;
    CaptureStdout();
    pair.call(60.0, control);
    return GetCapturedStdout();
  };
  const std::string first = call();
  EXPECT_EQ(first.rfind("need to split...(", 0), 0u) << first;
  EXPECT_NE(first.find(" *Changing overland time step to 20.00 seconds...\n"), std::string::npos);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(call(), "") << k;
  const std::string fifth = call();
  EXPECT_EQ(fifth.rfind("Resetting time step to 60.00 for overland flow...\n", 0), 0u) << fifth;

  // A column that no sub-step makes stable: five divisions, then the call goes on.
  explicit_plane deep(1, 2, 0.01, 10.0);
  ade_step_control fresh;
  const double start = deep.volume();
  CaptureStdout();
  deep.call(60.0, fresh);
  const std::string out = GetCapturedStdout();
  std::string divisions;
  for (size_t at = out.find(" *Changing"); at != std::string::npos;
       at = out.find(" *Changing", at + 1)) {
    const size_t from = at + std::string(" *Changing overland time step to ").size();
    divisions += out.substr(from, out.find(" seconds", from) - from) + ";";
  }
  EXPECT_EQ(divisions, "20.00;6.67;2.22;0.74;0.25;");
  // Printed once: every later unstable pass of the call goes on at the last sub-step.
  const std::string too_small =
      " *Time step to small to divide, continuing with current time step\n";
  const size_t at = out.find(too_small);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(out.find(too_small, at + 1), std::string::npos);
  EXPECT_NEAR(deep.volume(), start, start * 1e-12);
}

TEST(ExplicitRouting, OutletGivesAtMostItsWater) {
  explicit_plane cell(1, 1, 0.0, 1.0);
  cell.chan_outlet = 0;
  cell.outlet = 1;
  cell.outlet_slope = 0.01;
  ade_step_control control;
  // Manning's law would take 20 m3/s for 60 s from 100 m3.
  EXPECT_NEAR(cell.call(60.0, control), 100.0 / 60.0, 1e-12);
  EXPECT_EQ(cell.h[1], 0.0);
  EXPECT_EQ(cell.call(60.0, control), 0.0);

  // A shallow outlet on a gentle slope gives Manning's discharge and keeps the rest.
  explicit_plane slow(1, 1, 0.0, 0.1);
  slow.chan_outlet = 0;
  slow.outlet = 1;
  slow.outlet_slope = 1e-4;
  const double Q = std::pow(0.1, 5.0 / 3.0) * std::sqrt(1e-4) * 10.0 / 0.05;
  EXPECT_NEAR(slow.call(1.0, control), Q, 1e-6 * Q);
  EXPECT_NEAR(slow.h[1], 0.1 - Q * 1.0 / 100.0, 1e-8);
}

TEST(ExplicitRouting, DepthsAreBitwiseEqualOnOneAndFourThreads) {
  thread_count_guard guard;
  auto run = [](int threads) {
    omp_set_num_threads(threads);
    // Large enough for the team.
    const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(kParallelWork))) + 1;
    explicit_plane plane(side, side, 0.001, 0.01);
    EXPECT_TRUE(team_pays(plane.n));
    for (int64_t i = 1; i <= plane.n; ++i) plane.h[i] += 0.001 * static_cast<double>(i % 7);
    ade_step_control control;
    for (int call = 0; call < 3; ++call) plane.call(10.0, control);
    return plane;
  };
  const explicit_plane one = run(1);
  const explicit_plane four = run(4);
  const size_t bytes = one.h.size() * sizeof(double);
  EXPECT_EQ(std::memcmp(one.h.data(), four.h.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.qx.data(), four.qx.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.qy.data(), four.qy.data(), bytes), 0);
}

// A closed 3 x 3 grid around a channel lake in its centre that stands above the land.
explicit_plane channel_lake_grid() {
  explicit_plane grid(3, 3, 0.0, 0.02);
  grid.clake_flag = 1;
  grid.quiet = 1;
  grid.lake_mask[5] = 1;
  grid.h[5] = 0.0;
  grid.lake_elev = {0.0, 100.1};
  grid.lake_volume = {0.0, 50.0};
  grid.lake_in = {0.0, 0.0};
  grid.lake_out = {0.0, 0.0};
  return grid;
}

TEST(ExplicitRouting, ChannelLakeAndGridKeepTheirWaterTogether) {
  for (const long dike : {0L, 4L}) {
    SCOPED_TRACE(dike);
    explicit_plane grid = channel_lake_grid();
    // The west cell's dike closes only its south face; its east face onto the lake stays open.
    grid.dike_flag = 1;
    grid.dike[4] = dike;
    ade_step_control control;
    const double start = grid.volume() + grid.lake_water();
    for (int call = 0; call < 5; ++call) grid.call(10.0, control);
    EXPECT_NEAR(grid.volume() + grid.lake_water(), start, start * 1e-12);
    EXPECT_GT(grid.h[4], 0.02);  // the lake stood higher and fed its shore
    EXPECT_GT(grid.lake_out[1], 0.0);
    EXPECT_EQ(grid.h[5], 0.0);
  }

  // A face between two cells of the lake carries nothing.
  explicit_plane grid = channel_lake_grid();
  grid.lake_mask[6] = 1;
  grid.h[6] = 0.0;
  ade_step_control control;
  grid.call(10.0, control);
  EXPECT_EQ(grid.qx[5], 0.0);
}

// A flat row: the second of two channel lakes in cell 1, then cells of 0.1, 0.1, 0 and 0.3 m,
// the dry cell 4 with a retention depth of 0.01 m. The face from cell 3 is unstable over the
// whole interval and the sub-step is cut to 10 s; in the first sub-step cell 2 drains into the
// lake while cell 4, below its retention depth, closes its face to cell 5; then cell 4 holds
// water, the face from cell 5 is unstable and the interval starts again. Each restart puts both
// lakes back as they were at the start of the call, so the grid and the lakes keep their water
// and the lake holds just what it booked.
TEST(ExplicitRouting, DivisionRestoresEveryChannelLake) {
  explicit_plane row(1, 5, 0.0, 0.0);
  row.quiet = 1;
  row.h[2] = row.h[3] = 0.1;
  row.h[5] = 0.3;
  row.retent[4] = 0.01;
  row.clake_flag = 1;
  row.lake_mask[1] = 2;
  row.lake_elev = {0.0, 200.0, 99.9};
  row.lake_volume = {0.0, 10.0, 50.0};
  row.lake_in = {0.0, 0.0, 0.0};
  row.lake_out = {0.0, 0.0, 0.0};
  ade_step_control control;
  const double start = row.volume() + row.lake_water();
  row.call(30.0, control);
  EXPECT_LT(control.last_dt, 10.0);
  EXPECT_NEAR(row.volume() + row.lake_water(), start, start * 1e-12);
  EXPECT_GT(row.lake_in[2], 0.0);
  EXPECT_NEAR(row.lake_volume[2], 50.0 + row.lake_in[2], 1e-12);
  EXPECT_EQ(row.lake_out[2], 0.0);
  EXPECT_EQ(row.lake_volume[1], 10.0);

  // A land cell standing exactly at the lake's level books nothing into the lake.
  explicit_plane level(1, 2, 0.0, 0.5);
  level.quiet = 1;
  level.clake_flag = 1;
  level.lake_mask[2] = 1;
  level.h[2] = 0.0;
  level.lake_elev = {0.0, 100.5};
  level.lake_volume = {0.0, 50.0};
  level.lake_in = {0.0, 0.0};
  level.lake_out = {0.0, 0.0};
  ade_step_control fresh;
  level.call(1.0, fresh);
  EXPECT_EQ(level.lake_in[1], 0.0);
  EXPECT_EQ(level.lake_out[1], 0.0);
  EXPECT_EQ(level.lake_volume[1], 50.0);
}

// Two land cells west of a channel lake whose shore face is diked shut: the land pair routes as
// it would with no lake, and an unstable face names its first cause.
TEST(ExplicitRouting, LandBesideAChannelLakeRoutesAsPlainLand) {
  const auto pair_and_lake = [](double depth) {
    explicit_plane grid(1, 3, 0.01, depth);
    grid.clake_flag = 1;
    grid.lake_mask[3] = 1;
    grid.h[3] = 0.0;
    grid.dike_flag = 1;
    grid.dike[2] = 2;  // closes the east face of cell 2, onto the lake
    grid.lake_elev = {0.0, 100.0};
    grid.lake_volume = {0.0, 50.0};
    grid.lake_in = {0.0, 0.0};
    grid.lake_out = {0.0, 0.0};
    return grid;
  };
  // Courant number sqrt(0.01) / 0.05 0.1^(5/3) 20 s / 10 m = 0.0862: above 0.06, so the face is
  // unstable by its celerity, though its depth change stays below 0.1 m.
  explicit_plane grid = pair_and_lake(0.1);
  ade_step_control control;
  CaptureStdout();
  grid.call(20.0, control);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out.rfind("  ]x:_U_0.0862 H0.0862 Q:0.04 dt:20.00 j:1\n"
                      "    -> Cell Exceded Celerity Check\n",
                      0),
            0u)
      << out;

  // A deep pair needs four divisions, to a sub-step below a second, and still routes the whole
  // interval: the depths match those of the same pair without the lake.
  explicit_plane lake = pair_and_lake(1.0);
  lake.quiet = 1;
  explicit_plane plain(1, 2, 0.01, 1.0);
  plain.quiet = 1;
  ade_step_control lake_control, plain_control;
  lake.call(20.0, lake_control);
  plain.call(20.0, plain_control);
  EXPECT_LT(plain_control.last_dt, 1.0);
  EXPECT_EQ(lake_control.last_dt, plain_control.last_dt);
  EXPECT_NEAR(lake.h[1], plain.h[1], 1e-9);
  EXPECT_NEAR(lake.h[2], plain.h[2], 1e-9);
  EXPECT_LT(plain.h[1], 0.99);  // water did move
}

// A wetland cell east of a channel lake standing 0.2 m above the ground (ground 100 m, W 10,
// one second), the water running from the lake: S = (100.2 - (100 + h)) / 10. At exactly its
// lower layer d_w = 0.0625 m the lower layer alone carries S h K_w; above it (h 0.1) the upper
// layer takes its depth from the lake, e = 100.2 - 100 - d_w = 0.1375, above D_w 0.1: Manning
// with n_w 0.2, S d_w K_w + sqrt(S) / n_w e^(5/3). Per unit width; times W on return.
TEST(ExplicitRouting, WetlandShoreOfAChannelLakeTakesTheLakesDepth) {
  for (const double h : {0.0625, 0.1}) {
    explicit_plane pair(1, 2, 0.0, h);
    pair.clake_flag = 1;
    pair.quiet = 1;
    pair.lake_mask[1] = 1;
    pair.h[1] = 0.0;
    pair.lake_elev = {0.0, 100.2};
    pair.lake_volume = {0.0, 50.0};
    pair.lake_in = {0.0, 0.0};
    pair.lake_out = {0.0, 0.0};
    pair.wetland_flag = 1;
    pair.wetland[2] = 1;
    pair.wetland_laws[1] = wland{
        .wl_prop2 = 0.0625, .wl_prop3 = 1e-3, .wl_prop4 = 0.1, .wl_prop5 = 0.5, .wl_prop7 = 0.2};
    ade_step_control control;
    pair.call(1.0, control);
    const double S = (100.2 - (100.0 + h)) / 10.0;
    const double e = 100.2 - 100.0 - 0.0625;
    const double q = h == 0.0625 ? S * h * 1e-3
                                 : S * 0.0625 * 1e-3 + std::sqrt(S) / 0.2 * std::pow(e, 5.0 / 3.0);
    EXPECT_NEAR(pair.qx[1], q * 10.0, 1e-12) << h;
  }
}

TEST(ExplicitRouting, OverlandLakeBooksWhatItsShoreGivesAndTakes) {
  explicit_plane grid(3, 3, 0.01, 0.02);
  grid.olake_flag = 1;
  grid.olake_new[5] = 1;
  grid.h[5] = 0.0;
  grid.olakes.push_back(lk{});
  grid.olakes[1].lake_wse = 99.5;  // below every shore cell: all of them drain into it
  ade_step_control control;
  const double start = grid.volume();
  grid.call(10.0, control);
  EXPECT_NEAR(grid.volume() + grid.lake_water(), start, start * 1e-12);
  EXPECT_GT(grid.olakes[1].lake_dv, 0.0);
  EXPECT_EQ(grid.h[5], 0.0);
  // The east faces beside the lake carry Manning's discharge, times the width, down the slope
  // between the land's water surface and the lake level: into the lake from either side.
  const double manning = std::pow(0.02, 5.0 / 3.0) / 0.05 * 10.0;
  EXPECT_NEAR(grid.qx[4], std::sqrt((grid.elev[4] + 0.02 - 99.5) / 10.0) * manning, 1e-12);
  EXPECT_NEAR(grid.qx[5], -std::sqrt((grid.elev[6] + 0.02 - 99.5) / 10.0) * manning, 1e-12);
  for (int64_t i = 1; i <= grid.n; ++i) EXPECT_EQ(grid.dh[i], 0.0);
}

// Beside overland lakes every face that takes no part carries nothing on return, whatever an
// earlier call left in it: the face inside a lake that has grown over it, the faces at the
// grid's edge and a diked face.
TEST(ExplicitRouting, OverlandLakeClosedFacesCarryNothing) {
  explicit_plane grid(3, 3, 0.01, 0.02);
  grid.olake_flag = 1;
  grid.olake_new[5] = grid.olake_new[6] = 1;
  grid.h[5] = grid.h[6] = 0.0;
  grid.olakes.push_back(lk{});
  grid.olakes[1].lake_wse = 99.5;
  grid.dike_flag = 1;
  grid.dike[1] = 2;
  for (int64_t i = 1; i <= grid.n; ++i) grid.qx[i] = grid.qy[i] = 0.3;
  ade_step_control control;
  grid.call(10.0, control);
  for (const int64_t i : {1, 3, 5, 6, 9}) EXPECT_EQ(grid.qx[i], 0.0) << "east face of " << i;
  for (const int64_t i : {7, 8, 9}) EXPECT_EQ(grid.qy[i], 0.0) << "south face of " << i;
  EXPECT_GT(grid.qx[4], 0.0);  // a shore face still carries its water into the lake
}

}  // namespace

// Water that is still running at the end of the interval: beside a diked channel lake, a sub-step
// cut below a second still routes the whole interval, as the plain scheme does.
TEST(ExplicitRouting, ChannelLakeSchemeRoutesTheWholeIntervalAtShortSubSteps) {
  const auto row = [](bool lake) {
    explicit_plane grid(1, lake ? 7 : 6, 0.01, 0.0);
    grid.quiet = 1;
    grid.h[1] = 1.0;
    if (lake) {
      grid.clake_flag = 1;
      grid.lake_mask[7] = 1;
      grid.dike_flag = 1;
      grid.dike[6] = 2;  // closes the east face of cell 6, onto the lake
      grid.lake_elev = {0.0, 100.0};
      grid.lake_volume = {0.0, 50.0};
      grid.lake_in = {0.0, 0.0};
      grid.lake_out = {0.0, 0.0};
    }
    return grid;
  };
  explicit_plane lake = row(true);
  explicit_plane plain = row(false);
  ade_step_control lake_control, plain_control;
  CaptureStdout();
  lake.call(20.0, lake_control);
  plain.call(20.0, plain_control);
  GetCapturedStdout();
  EXPECT_LT(plain_control.last_dt, 1.0);
  EXPECT_EQ(lake_control.last_dt, plain_control.last_dt);
  for (int64_t i = 1; i <= 6; ++i) EXPECT_NEAR(lake.h[i], plain.h[i], 1e-9) << i;
  EXPECT_GT(plain.h[3], 0.0);  // still on its way down the row
}

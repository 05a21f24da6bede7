// The boundary conditions, the dike low spots and the overland lake extent: worked examples on
// cells of 10 m and steps of 10 s.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "boundary_conditions.h"
#include "dates.h"
#include "lake_extent.h"
#include "low_spots.h"
#include "overland_plane.h"
#include "scratch_folder.h"
#include "time_series.h"
#include "xy_boundary.h"

namespace {

// A 2 x 2 grid: every cell has two open sides. Cell values come from the test.
struct boundary_grid : overland_plane {
  boundary_grid() : overland_plane(2, 2, 10.0, 0.0, 0.0, 0.05) {
    temp.assign(5, 0.0);
    type.assign(5, 0);
    structures.assign(5, ov_hydr_element{});
  }
  void apply(int64_t clake = 0, const overland_xy_input& xy = {}) {
    overland_scheme views = scheme();
    views.lakes.clake_flag = clake;
    const overland_boundary_cells cells{.boundary_type = type.data(),
                                        .boundary_temp = temp.data(),
                                        .structures = structures.data(),
                                        .face_dir = face_dir,
                                        .face_head = face_head};
    const overland_boundary_totals sums{.slope_loss = &totals[0],
                                        .head_gain = &totals[1],
                                        .head_loss = &totals[2],
                                        .q_gain = &totals[3],
                                        .q_loss = &totals[4],
                                        .q_unmet = &totals[5]};
    DoOverlandBoundaryConditions(
        xy, views.grid, views.depths, 10.0, cells, sums, views.lakes,
        overland_depth_roughness{.roughness_exp = rough_exp.data(), .ov_mann_exp = mann.data()},
        [](double head, const elv_struct*) { return 2.0 * head; });
  }
  std::vector<double> temp;
  std::vector<long> type;
  std::vector<ov_hydr_element> structures;
  long face_dir[5] = {};
  double face_head[5] = {};
  // slope loss, head gain, head loss, discharge gain, discharge loss, unmet
  double totals[6] = {};
};

TEST(OverlandBoundaries, EachTypeMovesAndBooksItsWater) {
  struct boundary_case {
    const char* name;
    long type;
    double value;
    double depth;
    double depth_after;
    int total;  // the total that moves, -1 for none
    double booked;
    double unmet = 0.0;
  };
  // q = h^1.666667 sqrt(S) W / n over 10 s and 100 m2.
  const double slope_drop = std::pow(0.05, 1.666667) * std::sqrt(0.01) * 10.0 / 0.05 * 0.1;
  const boundary_case cases[] = {
      {"slope outflow", 1, 0.01, 0.05, 0.05 - slope_drop, 0, slope_drop * 100.0},
      {"slope outflow empties", 1, 0.01, 0.2, 0.0, 0, 20.0},
      {"head below ground", 2, 99.0, 0.03, 0.0, 2, 3.0},
      {"head above ground", 2, 100.05, 0.0, 0.05, 1, 5.0},
      {"one cubic foot", 4, 1.0, 0.0, 0.00283168466, 3, 0.283168466},
      {"withdrawal beyond the water", 5, -2.0, 0.01, 0.0, 4, 1.0, 19.0},
      // Raising a negative depth to 0 brings 1 m3 into the cell: the loss books -1 m3.
      {"withdrawal from a negative depth", 5, -2.0, -0.01, 0.0, 4, -1.0, 21.0},
  };
  for (const boundary_case& c : cases) {
    SCOPED_TRACE(c.name);
    boundary_grid g;
    g.type[1] = c.type;
    g.temp[1] = c.value;
    g.h[1] = c.depth;
    g.apply();
    EXPECT_NEAR(g.h[1], c.depth_after, 1e-12);
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(g.totals[k], k == c.total ? c.booked : 0.0, 1e-9) << k;
    }
    EXPECT_NEAR(g.totals[5], c.unmet, 1e-9);
  }
  EXPECT_NEAR(slope_drop, 0.01357207, 1e-8);
}

TEST(OverlandBoundaries, SlopeOutflowOfAChannelLakeTakesAtMostTheLake) {
  boundary_grid g;
  g.type[1] = 1;
  g.temp[1] = 0.01;
  g.lake_mask[1] = 1;
  g.lake_elev = {0.0, 101.0};
  g.lake_volume = {0.0, 0.5};
  g.lake_in = {0.0, 0.0};
  g.lake_out = {0.0, 0.0};
  g.apply(1);
  EXPECT_NEAR(g.totals[0], 0.5, 1e-12);
  EXPECT_EQ(g.lake_volume[1], 0.0);
  EXPECT_NEAR(g.lake_out[1], 0.5, 1e-12);
}

TEST(OverlandBoundaries, StructureReceivesFromTheHigherAndGivesToTheLowerNeighbour) {
  boundary_grid g;
  // Cell 1 between a higher receiver on its right and a lower one below it.
  g.type = {0, 6, 99, 99, 0};
  g.h = {0.0, 0.10, 0.30, 0.0, 0.0};
  g.apply();
  const double in = std::min(2.0 * 0.2 * 10.0 / 100.0, 0.2);
  // Both heads are taken before any water moves.
  const double out = std::min(2.0 * 0.10 * 10.0 / 100.0, 0.10);
  EXPECT_NEAR(g.h[2], 0.30 - in, 1e-12);
  EXPECT_NEAR(g.h[3], out, 1e-12);
  EXPECT_NEAR(g.h[1] + g.h[2] + g.h[3], 0.40, 1e-12);

  // One-way outflow: into both receivers from the depth left by the first, nothing when dry.
  for (const double depth : {0.10, 1e-17}) {
    SCOPED_TRACE(depth);
    boundary_grid one_way;
    one_way.type = {0, 7, 99, 99, 0};
    one_way.h = {0.0, depth, 0.0, 0.0, 0.0};
    one_way.apply();
    const double first = depth > 1e-16 ? 2.0 * depth * 0.1 : 0.0;
    const double second = depth > 1e-16 ? 2.0 * (depth - first) * 0.1 : 0.0;
    EXPECT_NEAR(one_way.h[2], first, 1e-15);
    EXPECT_NEAR(one_way.h[3], second, 1e-15);
    EXPECT_NEAR(one_way.h[1] + one_way.h[2] + one_way.h[3], depth, 1e-15);
  }
}

// The rating gives 2 head m3/s, a depth of 0.2 head per step. Cell 4 of the 2 x 2 grid takes
// from a higher receiver above it and gives to a lower one on its left; a structure gives no
// more than its cell holds, and heads just beyond 1e-8 m still move water.
TEST(OverlandBoundaries, StructureFacesAboveAndLeftAndItsLimits) {
  boundary_grid g;
  g.type = {0, 0, 99, 99, 6};
  g.h = {0.0, 0.0, 0.30, 0.0, 0.10};
  g.apply();
  EXPECT_NEAR(g.h[2], 0.30 - 0.2 * 0.2, 1e-12);
  EXPECT_NEAR(g.h[3], 0.2 * 0.10, 1e-12);
  EXPECT_NEAR(g.h[4], 0.10 + 0.2 * 0.2 - 0.2 * 0.10, 1e-12);

  // A receiver 10 m lower: the head asks for 2.01 m, the cell holds 0.05 m.
  boundary_grid drop;
  drop.type = {0, 6, 99, 0, 0};
  drop.h = {0.0, 0.05, 0.0, 0.0, 0.0};
  drop.elev[2] = 90.0;
  drop.apply();
  EXPECT_EQ(drop.h[1], 0.0);
  EXPECT_NEAR(drop.h[2], 0.05, 1e-15);

  // A receiver 1.5e-8 m higher, on ground 0: the cell takes 0.2 of that head.
  boundary_grid tiny;
  tiny.type = {0, 6, 99, 0, 0};
  tiny.elev[1] = tiny.elev[2] = 0.0;
  tiny.h = {0.0, 0.0, 1.5e-8, 0.0, 0.0};
  tiny.apply();
  EXPECT_NEAR(tiny.h[1], 3e-9, 1e-22);
  EXPECT_NEAR(tiny.h[2], 1.2e-8, 1e-22);
}

// Withdrawals of 1 m3/s over 10 s: from a channel lake that holds more, the lake gives the whole
// 10 m3; from two cells that hold 0.01 m each, each gives its 1 m3 and the 9 m3 short of each
// join the unmet total.
TEST(OverlandBoundaries, WithdrawalsTakeFromTheLakeAndBookEveryCell) {
  boundary_grid lake;
  lake.type[1] = 5;
  lake.temp[1] = -1.0;
  lake.lake_mask[1] = 1;
  lake.lake_elev = {0.0, 101.0};
  lake.lake_volume = {0.0, 50.0};
  lake.lake_in = {0.0, 0.0};
  lake.lake_out = {0.0, 0.0};
  lake.apply(1);
  EXPECT_NEAR(lake.lake_volume[1], 40.0, 1e-12);
  EXPECT_NEAR(lake.lake_out[1], 10.0, 1e-12);
  EXPECT_NEAR(lake.totals[4], 10.0, 1e-12);

  boundary_grid two;
  two.type = {0, 5, 5, 0, 0};
  two.temp = {0.0, -1.0, -1.0, 0.0, 0.0};
  two.h = {0.0, 0.01, 0.01, 0.0, 0.0};
  two.apply();
  EXPECT_NEAR(two.totals[4], 2.0, 1e-12);
  EXPECT_NEAR(two.totals[5], 18.0, 1e-12);
  EXPECT_EQ(two.h[1], 0.0);
  EXPECT_EQ(two.h[2], 0.0);
}

// An outer model's series for cells 1 and 2 of the grid, one value each on 1 June 2005.
struct nested_input {
  explicit nested_input(const std::string& values) {
    const std::string file = folder.file("ov.xy");
    std::ofstream(file) << "XY_OV_DEPTH\n2\nDATE TIME 1 2\n2005 06 01 00 00\t" << values
                        << "\nEND_TS\n";
    testing::internal::CaptureStdout();
    input.readovts(file.c_str(), nullptr, &store);
    testing::internal::GetCapturedStdout();
    long types[5] = {};
    const double centres[5] = {};
    input.set_ov_point_types(types, 4, err);
    input.InitOvInterpBdy(types, 4, centres, centres, err);
  }
  overland_xy_input record(int64_t flag, int64_t stage) {
    return {.xybdy_ov_input = flag,
            .input = &input,
            .clock = greg_2_jul(2005, 6, 1, 0, 0, 0.0),
            .xybdy_ov_stage = stage,
            .series = &store};
  }
  scratch_folder folder;
  timeseries store;
  xy_input input;
  err_struct err;
};

TEST(OverlandBoundaries, NestedDepthsOrStagesAreImposedAndJoinTheHeadTotals) {
  struct nested_case {
    const char* name;
    int64_t flag;
    int64_t stage;
    const char* values;
    double h1, h2;      // after the step
    double gain, loss;  // head totals, m3
  };
  // Cells 1 and 2 start at 0.1 and 0.2 m on ground at 100 m; cell 3 is a head boundary at
  // 100.05 m that gains 5 m3 besides. The outer model gives 0.3 and 0.05 m: 20 m3 gained on
  // cell 1 and 15 m3 lost on cell 2 over 100 m2 cells.
  const nested_case cases[] = {
      {"depths", 1, 0, "0.3 0.05", 0.3, 0.05, 25.0, 15.0},
      {"stages", 1, 1, "100.3 100.05", 0.3, 0.05, 25.0, 15.0},
      {"no nested input", 0, 0, "0.3 0.05", 0.1, 0.2, 5.0, 0.0},
  };
  for (const nested_case& c : cases) {
    SCOPED_TRACE(c.name);
    nested_input nested(c.values);
    boundary_grid g;
    g.h = {0.0, 0.1, 0.2, 0.0, 0.0};
    g.type = {0, 9, 9, 2, 0};
    g.temp[3] = 100.05;
    g.apply(0, nested.record(c.flag, c.stage));
    EXPECT_NEAR(g.h[1], c.h1, 1e-12);
    EXPECT_NEAR(g.h[2], c.h2, 1e-12);
    EXPECT_NEAR(g.h[3], 0.05, 1e-12);
    EXPECT_NEAR(g.totals[1], c.gain, 1e-9);
    EXPECT_NEAR(g.totals[2], c.loss, 1e-9);
    for (const int k : {0, 3, 4, 5}) EXPECT_EQ(g.totals[k], 0.0) << k;
  }
}

TEST(OverlandBoundaries, NestedVolumesReachTheTotalsBeforeTheStepsOwnHeadVolumes) {
  // Two volumes of 4e-11 m3, each below half the spacing of doubles at 1e6 (5.8e-11) and
  // together above it: added one after the other they leave the total unchanged, added as one
  // sum they would raise it.
  nested_input nested("0.0000000000004 0");
  boundary_grid g;
  g.type = {0, 9, 9, 2, 0};
  g.temp[3] = 100.0000000000004;
  g.totals[1] = 1e6;
  g.apply(0, nested.record(1, 0));
  const double own = g.h[3] * 100.0;
  const double imposed = g.h[1] * 100.0;
  EXPECT_NEAR(own, 4e-11, 2e-12);
  EXPECT_NEAR(imposed, 4e-11, 1e-15);
  ASSERT_NE(1e6 + (imposed + own), 1e6);
  EXPECT_EQ(g.totals[1], 1e6);
}

TEST(OverlandBoundaries, UnknownSeriesIsRaisedAfterTheLoop) {
  timeseries store;
  const double val[] = {0.0, 5.0, 7.0, 0.0};
  const long type[] = {0, 2, 3, 1};
  double temp[] = {9.0, 9.0, 9.0, 9.0};
  try {
    SetOverlandBoundaryValues(3, val, type, temp, 2450000.0, &store);
    FAIL() << "no error";
  } catch (const err_struct& e) {
    EXPECT_NE(e.message.str().find("The specified time series index is 7"), std::string::npos)
        << e.message.str();
  }
  // The cells after the failing one still got their values.
  EXPECT_EQ(temp[1], 5.0);
  EXPECT_EQ(temp[3], 0.0);
}

// Two cells side by side, a dike between them with one low spot of full crest length.
struct low_spot_pair : overland_plane {
  explicit low_spot_pair(double crest) : overland_plane(1, 2, 10.0, 0.0, 0.0, 0.05) {
    spots[1] = ls{1, 1, 2, 1.0, crest, 0.0};
    flagged.assign(3, 0);
    new_lakes.assign(3, 0);
  }
  void run() {
    const overland_dikes dikes{
        .lowspot_count = 1, .lowspots = spots, .low_spot_flow_cell = flagged.data()};
    overland_lakes lakes = scheme().lakes;
    lakes.oland_lake_new = new_lakes.data();
    const overland_boundaries boundaries{.boundary_flag = boundary_flag,
                                         .boundary_type = boundary.data()};
    lowspot_q(10.0, scheme().grid, h.data(), dikes, lakes, boundaries, moved);
  }
  ls spots[2];
  std::vector<long> flagged, new_lakes;
  int64_t boundary_flag = 0;
  lowspot_volumes moved;
};

TEST(LowSpots, WeirLawWithItsSubmergence) {
  struct spot_case {
    double up, down, flow;
  };
  // Crest at 100.2: Hu 0.1 over it; the lower side below the crest, then at Hd/Hu 0.9.
  for (const spot_case& c :
       {spot_case{100.3, 100.0, 0.468017}, spot_case{100.3, 100.29, 0.410134}}) {
    SCOPED_TRACE(c.down);
    low_spot_pair pair(100.2);
    pair.h = {0.0, c.up - 100.0, c.down - 100.0};
    const double before = pair.volume();
    pair.run();
    EXPECT_NEAR(pair.spots[1].last_flow, c.flow, 5e-7);
    EXPECT_NEAR(pair.volume(), before, 1e-12);
    // The upstream cell is never drawn below the crest.
    EXPECT_GE(pair.h[1] + 100.0, 100.2 - 1e-12);
    EXPECT_EQ(pair.flagged[1] + pair.flagged[2], 2);
  }

  low_spot_pair level(100.2);
  level.h = {0.0, 0.3, 0.2995};
  level.spots[1].last_flow = 7.0;
  level.run();
  EXPECT_EQ(level.spots[1].last_flow, 7.0);
  EXPECT_EQ(level.h[1], 0.3);
  EXPECT_EQ(level.flagged[1], 0);

  // A fixed-level receiver keeps its depth; the volume leaves the grid through it.
  low_spot_pair edge(100.2);
  edge.h = {0.0, 0.3, 0.0};
  edge.boundary_flag = 1;
  edge.boundary[2] = 2;
  edge.run();
  EXPECT_EQ(edge.h[2], 0.0);
  EXPECT_NEAR(edge.moved.to_boundary, (0.3 - edge.h[1]) * 100.0, 1e-12);
  EXPECT_EQ(edge.moved.from_boundary, 0.0);
}

TEST(LowSpots, EachSideGivesAndTakesAsItsWaterBody) {
  // Crest at 100.2 between two cells at 100 m, 10 s over a crest of the cell's width: heads of
  // 0.1, 0.3 and 0.5 m pass 4.68017094, 24.31888155 and 52.32590181 m3.
  {
    SCOPED_TRACE("overland lake upstream gives without limit");
    low_spot_pair pair(100.2);
    pair.olake_flag = 1;
    pair.olakes.push_back(lk{});
    pair.olakes[1].lake_wse = 100.5;
    pair.new_lakes[1] = 1;
    pair.run();
    EXPECT_NEAR(pair.olakes[1].lake_dv, -24.31888155, 1e-7);
    EXPECT_NEAR(pair.h[2], 0.2431888155, 1e-9);
    EXPECT_EQ(pair.h[1], 0.0);
    // Both sides in the same lake: one level, no flow.
    pair.new_lakes[2] = 1;
    pair.olakes[1].lake_dv = 0.0;
    pair.flagged.assign(3, 0);
    pair.run();
    EXPECT_EQ(pair.olakes[1].lake_dv, 0.0);
    EXPECT_EQ(pair.flagged[1], 0);
  }
  const auto channel_lake = [](low_spot_pair& pair, long cell, double level, double volume) {
    pair.clake_flag = 1;
    pair.lake_elev.push_back(level);
    pair.lake_volume.push_back(volume);
    pair.lake_in.push_back(0.0);
    pair.lake_out.push_back(0.0);
    pair.lake_mask[static_cast<size_t>(cell)] = 1;
  };
  {
    SCOPED_TRACE("channel lake receives");
    low_spot_pair pair(100.2);
    channel_lake(pair, 2, 99.0, 50.0);
    pair.h[1] = 0.3;
    pair.run();
    EXPECT_NEAR(pair.lake_volume[1], 54.68017094, 1e-7);
    EXPECT_NEAR(pair.lake_in[1], 4.68017094, 1e-7);
    EXPECT_EQ(pair.lake_out[1], 0.0);
    EXPECT_NEAR(pair.h[1], 0.3 - 0.0468017094, 1e-9);
    EXPECT_EQ(pair.h[2], 0.0);
  }
  {
    SCOPED_TRACE("channel lake gives at most its volume");
    low_spot_pair pair(100.2);
    channel_lake(pair, 1, 100.5, 5.0);
    pair.run();
    EXPECT_EQ(pair.lake_volume[1], 0.0);
    EXPECT_EQ(pair.lake_out[1], 5.0);
    EXPECT_NEAR(pair.h[2], 0.05, 1e-12);
  }
  {
    SCOPED_TRACE("plain cell stops at the crest");
    low_spot_pair pair(100.2);
    pair.h[1] = 0.7;
    pair.run();
    EXPECT_NEAR(pair.spots[1].last_flow, 5.232590181, 1e-8);
    EXPECT_NEAR(pair.h[1], 0.2, 1e-12);
    EXPECT_NEAR(pair.h[2], 0.5, 1e-12);
  }
  {
    SCOPED_TRACE("fixed-level cell upstream gives the whole flow and keeps its depth");
    low_spot_pair pair(100.2);
    pair.boundary_flag = 1;
    pair.boundary[1] = 3;
    pair.h[1] = 0.7;
    pair.run();
    EXPECT_EQ(pair.h[1], 0.7);
    EXPECT_NEAR(pair.h[2], 0.5232590181, 1e-9);
    EXPECT_NEAR(pair.moved.from_boundary, 52.32590181, 1e-7);
    EXPECT_EQ(pair.moved.to_boundary, 0.0);
  }
}

// A row of cells: a lake in cell 1 and dry land beside it.
struct lake_row : overland_plane {
  explicit lake_row(int64_t cols) : overland_plane(1, cols, 10.0, 0.0, 0.0, 0.05) {
    map.assign(static_cast<size_t>(n + 1), 0);
    map[1] = 1;
    extent = map;
    lakes[1].lake_wse = lakes[1].init_wse = 99.05;
    lakes[1].num_cells = 1;
    lakes[1].volume = 5.0;
    for (int64_t i = 1; i <= n; ++i) elev[i] = 99.0 + 0.1 * static_cast<double>(i - 1);
  }
  void run() {
    const overland_lakes views{.olake_count = 1,
                               .oland_lake_mask = map.data(),
                               .oland_lake_new = extent.data(),
                               .olakes = lakes};
    olake_extent(scheme().grid, h.data(), views, overland_dikes{},
                 olake_totals{.total_in = &in, .total_out = &out}, &err);
  }
  std::vector<long> map, extent;
  lk lakes[2];
  double in = 0.0, out = 0.0;
  err_struct err;
};

TEST(OverlandLakeExtent, OneCandidateJoinsWithItsWater) {
  lake_row row(3);
  row.h[2] = 0.01;
  row.lakes[1].lake_dv = 20.0;
  row.run();
  EXPECT_NEAR(row.lakes[1].lake_wse, 99.18, 1e-12);
  EXPECT_NEAR(row.lakes[1].volume, 26.0, 1e-12);
  EXPECT_NEAR(row.in, 21.0, 1e-12);
  EXPECT_EQ(row.h[2], 0.0);
  EXPECT_EQ(row.extent[2], 1);
  EXPECT_EQ(row.lakes[1].num_cells, 2);
}

TEST(OverlandLakeExtent, SmallGridGrowsAndFallsBackWithoutStopping) {
  // Nine cells give the old work lists no room at all.
  overland_plane bowl(3, 3, 10.0, 0.0, 0.0, 0.05);
  std::vector<long> map(10, 0), extent;
  for (int64_t i = 1; i <= 9; ++i)
    bowl.elev[i] = i == 5 ? 99.0 : 99.1 + 0.01 * static_cast<double>(i);
  map[5] = 1;
  extent = map;
  lk lakes[2];
  lakes[1].lake_wse = lakes[1].init_wse = 99.05;
  lakes[1].num_cells = 1;
  lakes[1].volume = 5.0;
  lakes[1].lake_dv = 40.0;
  double in = 0.0, out = 0.0;
  err_struct err;
  auto run = [&] {
    const overland_lakes views{.olake_count = 1,
                               .oland_lake_mask = map.data(),
                               .oland_lake_new = extent.data(),
                               .olakes = lakes};
    olake_extent(bowl.scheme().grid, bowl.h.data(), views, overland_dikes{},
                 olake_totals{.total_in = &in, .total_out = &out}, &err);
  };
  ASSERT_NO_THROW(run()) << err.message.str();
  EXPECT_GT(lakes[1].num_cells, 1);
  EXPECT_NEAR(lakes[1].volume, 45.0, 1e-12);
  // Giving most of it back drains the added cells, highest first, and the level falls.
  lakes[1].lake_dv = -35.0;
  ASSERT_NO_THROW(run()) << err.message.str();
  EXPECT_NEAR(lakes[1].volume, 10.0, 1e-12);
  EXPECT_NEAR(out, 35.0, 1e-12);
  EXPECT_LT(lakes[1].lake_wse, 99.2);

  // A lake above its first level with no added cells simply falls (mended: no stop).
  lake_row row(2);
  row.lakes[1].lake_wse = 99.2;
  row.lakes[1].volume = 20.0;
  row.lakes[1].lake_dv = -5.0;
  ASSERT_NO_THROW(row.run()) << row.err.message.str();
  EXPECT_NEAR(row.lakes[1].lake_wse, 99.15, 1e-12);
  EXPECT_NEAR(row.lakes[1].volume, 15.0, 1e-12);
}

// A 3 x 3 grid (cells 1 2 3 / 4 5 6 / 7 8 9) at 100 m with overland lakes in chosen cells.
struct lake_bowl : overland_plane {
  lake_bowl() : overland_plane(3, 3, 10.0, 0.0, 0.0, 0.05) {
    map.assign(10, 0);
    extent.assign(10, 0);
    dike_mask.assign(10, 0);
    for (int64_t i = 1; i <= 9; ++i) elev[i] = 100.0;
  }
  void lake(long id, std::initializer_list<long> cells, double level, double init) {
    for (long c : cells) map[c] = extent[c] = id;
    lakes[id].lake_wse = level;
    lakes[id].init_wse = init;
    lakes[id].num_cells = static_cast<int64_t>(cells.size());
  }
  void run(int64_t dike_flag = 0) {
    const overland_lakes views{.olake_count = 2,
                               .oland_lake_mask = map.data(),
                               .oland_lake_new = extent.data(),
                               .olakes = lakes};
    const overland_dikes dikes{.dike_flag = dike_flag, .dike_mask = dike_mask.data()};
    olake_extent(scheme().grid, h.data(), views, dikes,
                 olake_totals{.total_in = &in, .total_out = &out}, &err);
  }
  std::vector<long> map, extent, dike_mask;
  lk lakes[3];
  double in = 0.0, out = 0.0;
  err_struct err;
};

TEST(OverlandLakeExtent, RisingLakeFillsItsCandidateGroupsInTurn) {
  // Lake 1 in the centre at 99.05 gains 40 m3 (L1 = 99.45). Candidates: cell 2 at 99.10 and
  // cell 6 at 99.10005 form one group, cell 8 with 5 mm of water stands at 99.205. Filling to
  // 99.10 takes 5 m3, on to 99.205 another 3 x 0.105 x 100 = 31.5, so the last 3.5 m3 spread
  // over 4 cells: 99.205 + 3.5 / 400 = 99.21375. Cell 4 (99.0) lies behind a dike or in lake 2.
  for (const bool dike : {true, false}) {
    SCOPED_TRACE(dike ? "dike" : "other lake");
    lake_bowl b;
    b.lake(1, {5}, 99.05, 99.05);
    b.elev[5] = b.elev[4] = 99.0;
    b.elev[2] = 99.10;
    b.elev[6] = 99.10005;
    b.elev[8] = 99.20;
    b.h[8] = 0.005;
    b.lakes[1].volume = 5.0;
    b.lakes[1].lake_dv = 40.0;
    if (dike) {
      b.dike_mask[5] = 8;
    } else {
      b.lake(2, {4}, 99.5, 99.5);
    }
    b.run(dike ? 1 : 0);
    EXPECT_NEAR(b.lakes[1].lake_wse, 99.21375, 1e-9);
    EXPECT_EQ(b.lakes[1].num_cells, 4);
    EXPECT_EQ((std::vector<long>{b.extent[2], b.extent[4], b.extent[6], b.extent[8]}),
              (std::vector<long>{1, dike ? 0 : 2, 1, 1}));
    EXPECT_EQ(b.h[8], 0.0);
    EXPECT_NEAR(b.lakes[1].volume, 45.5, 1e-12);
    EXPECT_NEAR(b.in, 40.5, 1e-12);
    EXPECT_EQ(b.out, 0.0);
    EXPECT_EQ(b.lakes[2].lake_wse, dike ? 0.0 : 99.5);
  }
}

TEST(OverlandLakeExtent, CandidateReachedFromTwoLakeCellsCountsOnce) {
  // Lake cells 2 and 4 both touch cells 1 and 5. Levels 99.10 (5), 99.20 (7), 99.30 (1) and
  // 99.40 (3); 100 m3 fill to 99.10 (10), 99.20 (+30), 99.30 (+40), then 20 m3 over 5 cells.
  lake_bowl b;
  b.lake(1, {2, 4}, 99.05, 99.05);
  b.elev[2] = b.elev[4] = 99.0;
  b.elev[5] = 99.10;
  b.elev[7] = 99.20;
  b.elev[1] = 99.30;
  b.elev[3] = 99.40;
  b.lakes[1].volume = 10.0;
  b.lakes[1].lake_dv = 100.0;
  b.run();
  EXPECT_NEAR(b.lakes[1].lake_wse, 99.34, 1e-9);
  EXPECT_EQ(b.lakes[1].num_cells, 5);
  EXPECT_EQ((std::vector<long>{b.extent[1], b.extent[3], b.extent[5], b.extent[7]}),
            (std::vector<long>{1, 0, 1, 1}));
  EXPECT_NEAR(b.lakes[1].volume, 110.0, 1e-12);
}

TEST(OverlandLakeExtent, FallingLakeGivesBackItsHighestAddedCellsFirst) {
  // Lake 1's map holds cell 5 (99.0); it has taken cells 2 (99.10), 6 (99.10005) and 8 (99.20)
  // and stands at 99.30 over 4 cells, its first level 99.05. Lowering it to 99.20 releases
  // 40 m3, on to 99.10005 another 3 x 0.09995 x 100 = 29.985.
  struct fall_case {
    const char* what;
    double dv;
    double level;
    int64_t cells;
    double volume_change, out;
  };
  const fall_case cases[] = {
      {"every cell stays under the new level", -30.0, 99.225, 4, -30.0, 30.0},
      {"cell 8 comes out", -60.0, 99.20 - 20.0 / 300.0, 3, -60.0, 60.0},
      {"all added cells come out", -75.0, 99.10005 - 5.015 / 100.0, 1, -75.0, 75.0},
      {"not below the first level", -200.0, 99.05, 4, 0.0, 0.0},
      {"a change too small to move the level", 1e-9, 99.30, 4, 0.0, 0.0},
  };
  for (const fall_case& c : cases) {
    SCOPED_TRACE(c.what);
    lake_bowl b;
    b.lake(1, {5}, 99.30, 99.05);
    b.elev[5] = 99.0;
    b.elev[2] = 99.10;
    b.elev[6] = 99.10005;
    b.elev[8] = 99.20;
    b.h[8] = 0.01;
    for (long c2 : {2, 6, 8}) b.extent[c2] = 1;
    b.lakes[1].num_cells = 4;
    b.lakes[1].volume = 100.0;
    b.lakes[1].lake_dv = c.dv;
    b.run();
    EXPECT_NEAR(b.lakes[1].lake_wse, c.level, 1e-9);
    EXPECT_EQ(b.lakes[1].num_cells, c.cells);
    EXPECT_EQ(b.lakes[1].volume, 100.0 + c.volume_change);
    EXPECT_EQ(b.out, c.out);
    EXPECT_EQ(b.in, 0.0);
    EXPECT_EQ(b.extent[5], 1);  // the map extent stays
    EXPECT_EQ(b.extent[8], c.cells < 4 ? 0 : 1);
    EXPECT_EQ(b.h[8], 0.01);
  }
}

TEST(OverlandLakeExtent, ADikedSideKeepsItsNeighbourOut) {
  // Lake 1 in the centre at 99.05 gains 20 m3; its four neighbours at 99.10 hold 1 mm each, so
  // they stand at 99.101. With one side closed three of them join: filling to 99.101 takes
  // 5.1 m3, the other 14.9 m3 spread over 4 cells: 99.101 + 14.9 / 400 = 99.13825.
  struct side_case {
    long bit, closed;
  };
  for (const side_case& c : {side_case{1, 2}, side_case{2, 6}, side_case{4, 8}, side_case{8, 4}}) {
    SCOPED_TRACE(c.bit);
    lake_bowl b;
    b.lake(1, {5}, 99.05, 99.05);
    b.elev[5] = 99.0;
    for (long nb : {2, 4, 6, 8}) {
      b.elev[nb] = 99.10;
      b.h[nb] = 0.001;
    }
    b.dike_mask[5] = c.bit;
    b.lakes[1].volume = 5.0;
    b.lakes[1].lake_dv = 20.0;
    b.run(1);
    EXPECT_NEAR(b.lakes[1].lake_wse, 99.13825, 1e-9);
    EXPECT_EQ(b.lakes[1].num_cells, 4);
    for (long nb : {2, 4, 6, 8}) {
      EXPECT_EQ(b.extent[nb], nb == c.closed ? 0 : 1) << nb;
      EXPECT_EQ(b.h[nb], nb == c.closed ? 0.001 : 0.0) << nb;
    }
    EXPECT_NEAR(b.lakes[1].volume, 25.3, 1e-12);  // with the 3 x 0.1 m3 the cells held
    EXPECT_NEAR(b.in, 20.3, 1e-12);
  }

  // Every neighbour above the new level: only the level rises.
  lake_bowl b;
  b.lake(1, {5}, 99.05, 99.05);
  b.elev[5] = 99.0;
  b.lakes[1].volume = 5.0;
  b.lakes[1].lake_dv = 20.0;
  b.run();
  EXPECT_NEAR(b.lakes[1].lake_wse, 99.25, 1e-12);
  EXPECT_EQ(b.lakes[1].num_cells, 1);
  EXPECT_NEAR(b.lakes[1].volume, 25.0, 1e-12);
  EXPECT_NEAR(b.in, 20.0, 1e-12);
}

TEST(OverlandLakeExtent, DrainingALakeBelowItsHighestAddedCellStops) {
  // Lake 1 (map cell 5 at 99.0) stands at 99.15 over cell 8 at 99.20, which it once took: the
  // first release volume, 2 x (99.15 - 99.20) x 100, is negative.
  lake_bowl b;
  b.lake(1, {5}, 99.15, 99.05);
  b.elev[5] = 99.0;
  b.elev[8] = 99.20;
  b.extent[8] = 1;
  b.lakes[1].num_cells = 2;
  b.lakes[1].lake_dv = -10.0;
  int code = 0;
  try {
    b.run();
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 400);
  EXPECT_EQ(b.err.message.str(), "Not enough volume in lake 1 to satisfy drainage demand.\n");
}

TEST(OverlandLakeExtent, SortKeepsValuesWithTheirKeys) {
  std::vector<double> keys(101);
  std::vector<long> values(101);
  for (long k = 1; k <= 100; ++k) {
    keys[static_cast<size_t>(k)] = std::fmod(37.0 * static_cast<double>(k), 101.0);
    values[static_cast<size_t>(k)] = k;
  }
  err_struct err;
  sort2(100, keys.data(), values.data(), &err);
  for (size_t k = 1; k <= 100; ++k) {
    if (k > 1) {
      EXPECT_LE(keys[k - 1], keys[k]);
    }
    EXPECT_EQ(keys[k], std::fmod(37.0 * static_cast<double>(values[k]), 101.0));
  }
}

}  // namespace

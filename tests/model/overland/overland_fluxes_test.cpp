#include "overland_fluxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A row of cells of 10 m, each cell's face towards the next one (x direction).
struct cell_row {
  explicit cell_row(int64_t cells)
      : n(cells),
        depth(cells + 1, 0.0),
        elev(cells + 1, 100.0),
        q(cells + 1, 0.0),
        retent(cells + 1, 0.0),
        rough(cells + 1, 0.05),
        right(cells + 1, 0),
        zeros(cells + 1, 0),
        lake(cells + 1, 0),
        wetland_mask(cells + 1, 0),
        snow(cells + 1, 0.0),
        block_rows(cells + 1, std::vector<double>(5, 0.0)),
        block(cells + 1),
        clake(cells + 1, 0),
        dike_mask(cells + 1, 0),
        snap_rows(cells + 1, std::vector<double>(12, 1.0)),
        snap(cells + 1) {
    for (int64_t i = 1; i < cells; ++i) right[i] = i + 1;
    for (int64_t i = 0; i <= cells; ++i) block[i] = block_rows[i].data();
    for (int64_t i = 0; i <= cells; ++i) snap[i] = snap_rows[i].data();
  }

  void flow(double dt = 10.0) {
    const overland_grid grid{.n = n, .W = W, .elev = elev.data()};
    const flowxy_pass pass{.depth = depth.data(),
                           .q = q.data(),
                           .retent_dep = retent.data(),
                           .ov_mann_exp = rough.data(),
                           .downstream = right.data(),
                           .direction = direction,
                           .momentum = momentum,
                           .dt = dt};
    const overland_dikes dikes{.dike_flag = dike_flag, .dike_mask = dike_mask.data()};
    const overland_lakes lakes{.olake_flag = olake_flag,
                               .oland_lake_mask = zeros.data(),
                               .oland_lake_new = lake.data(),
                               .olakes = olakes,
                               .clake_flag = clake_flag,
                               .lake_mask = clake.data(),
                               .lake_elev = lake_elev};
    const overland_wetlands wet{
        .wetland_flag = wetland_flag, .wetland_mask = wetland_mask.data(), .wetlands = wetlands};
    const overland_snow snowpack{.snow_darcy = snow_darcy,
                                 .snowdepth = snow.data(),
                                 .snap_veska_params = snap.data(),
                                 .lateral_snow = lateral_snow};
    const overland_flow_blocks blocks{.block_flag = block_flag,
                                      .ovr_flow_block_frac = block.data()};
    FLOWXY(grid, pass, dikes, lakes, wet, snowpack, blocks);
  }

  int64_t n;
  double W = 10.0;
  std::vector<double> depth, elev, q, retent, rough;
  std::vector<long> right, zeros, lake, wetland_mask;
  std::vector<double> snow;
  std::vector<std::vector<double>> block_rows;
  std::vector<const double*> block;
  int64_t olake_flag = 0;
  int64_t wetland_flag = 0;
  int64_t block_flag = 0;
  int64_t momentum = 0;
  lk olakes[3] = {};
  wland wetlands[2] = {};
  // Channel lakes covering the cells and their levels (from 1).
  std::vector<long> clake;
  std::vector<long> dike_mask;  // bit 2 blocks the x face, bit 4 the y face
  double lake_elev[3] = {};
  int64_t clake_flag = 0;
  // The snowpack parameter rows (element 4 divides the depth, element 11 the conductivity).
  std::vector<std::vector<double>> snap_rows;
  std::vector<const double*> snap;
  int64_t lateral_snow = 0;
  double snow_darcy = 0.0;
  int64_t direction = 1;  // the face towards the next cell is that of x; 0 takes the y faces
  int64_t dike_flag = 0;
};

// Ground 100.0 and 99.9, depths 0.05 and 0: S = 0.015, h_f = 0.05.
cell_row manning_face() {
  cell_row row(2);
  row.elev[2] = 99.9;
  row.depth[1] = 0.05;
  return row;
}

TEST(Flowxy, ManningFaceMatchesHandValue) {
  cell_row row = manning_face();
  row.flow();
  EXPECT_NEAR(row.q[1], 0.1662235, 5e-8);  // h_f^(5/3) sqrt(S) / n * W
  EXPECT_EQ(row.q[2], 0.0);                // the last cell has no face
}

TEST(Flowxy, FlowRunsUpstreamWhenTheLowerCellIsDeeper) {
  cell_row row(2);
  row.elev[2] = 100.0;
  row.depth[2] = 0.05;
  row.flow();
  EXPECT_LT(row.q[1], 0.0);
  cell_row mirrored(2);
  mirrored.depth[1] = 0.05;
  mirrored.flow();
  EXPECT_EQ(row.q[1], -mirrored.q[1]);
}

TEST(Flowxy, FacesThatCarryNothing) {
  struct skip_case {
    const char* name;
    void (*set)(cell_row&);
  };
  const skip_case cases[] = {
      {"equal water surfaces",
       [](cell_row& r) {
         r.elev[2] = 100.0;
         r.depth[2] = 0.05;
       }},
      {"two overland-lake cells",
       [](cell_row& r) {
         r.olake_flag = 1;
         r.lake[1] = 1;
         r.lake[2] = 2;
         r.olakes[1].lake_wse = 101.0;
       }},
      {"fully blocked face",
       [](cell_row& r) {
         r.block_flag = 1;
         r.block_rows[2][4] = 1.0;
       }},
      {"retention holds the upwind water", [](cell_row& r) { r.retent[1] = 0.05; }},
  };
  for (const skip_case& c : cases) {
    cell_row row = manning_face();
    row.q[1] = 3.0;  // a stale discharge is overwritten
    c.set(row);
    row.flow();
    EXPECT_EQ(row.q[1], 0.0) << c.name;
  }

  // A slope of exactly 1e-16 (cells of 1 m on ground 0, 1e-16 m of water against none) is the
  // smallest that still flows.
  cell_row row(2);
  row.W = 1.0;
  row.elev[1] = row.elev[2] = 0.0;
  row.depth[1] = 1e-16;
  row.flow();
  EXPECT_GT(row.q[1], 0.0);
}

TEST(Flowxy, PartlyBlockedFaceCarriesTheOpenShare) {
  cell_row row = manning_face();
  row.block_flag = 1;
  row.block_rows[1][2] = 0.25;
  row.block_rows[2][4] = 0.5;
  row.flow();
  EXPECT_NEAR(row.q[1], 0.5 * 0.1662235, 5e-8);
}

TEST(Flowxy, LakeLevelStandsForTheDepthOfItsCell) {
  cell_row row(2);
  row.olake_flag = 1;
  row.lake[1] = 1;
  row.olakes[1].lake_wse = 100.05;
  row.elev[2] = 99.9;
  row.flow();
  EXPECT_NEAR(row.q[1], 0.1662235, 5e-8);
}

// The flow depth is exactly the lower layer's depth: 100.0625 - 100 = 0.0625 holds in binary.
// The lower layer alone carries it, unblocked; the upper-layer branch would carry nothing more
// but would take the face's blocked half off the lower layer's flow.
TEST(Flowxy, WetlandDepthAtLowerLayerLimitFlowsLinearly) {
  cell_row row = manning_face();
  row.wetland_flag = 1;
  row.wetland_mask[1] = 1;
  row.wetlands[1].wl_prop2 = 0.0625;  // lower-layer depth (m)
  row.wetlands[1].wl_prop3 = 1e-3;    // lower-layer conductance (1/s)
  row.wetlands[1].wl_prop7 = 0.2;     // upper-layer roughness
  row.block_flag = 1;
  row.block_rows[1][2] = 0.5;  // the lower layer is never blocked
  row.depth[1] = 0.0625;
  row.elev[1] = 100.0;
  row.flow();
  const double h_f = (100.0 + 0.0625) - 100.0;
  ASSERT_EQ(h_f, 0.0625);
  const double slope = ((100.0 + 0.0625) - (99.9 + 0.0)) / 10.0;
  EXPECT_DOUBLE_EQ(row.q[1], h_f * slope * 1e-3 * 10.0);
}

TEST(Flowxy, MomentumCarriesDecayingFlowBetweenLevelSurfaces) {
  cell_row row(2);
  row.depth[1] = 0.05;
  row.depth[2] = 0.05;
  row.momentum = 1;
  row.q[1] = 0.2;
  row.flow(1.0);
  const double q_w = 0.02;
  const double expected =
      q_w / (1.0 + 0.05 * 0.05 * 9.81 * 0.05 * q_w / std::pow(0.05, 10.0 / 3.0)) * 10.0;
  EXPECT_GT(row.q[1], 0.0);
  EXPECT_LT(row.q[1], 0.2);
  EXPECT_NEAR(row.q[1], expected, 1e-12);

  row.momentum = 0;
  row.flow(1.0);
  EXPECT_EQ(row.q[1], 0.0);
}

TEST(Flowxy, NaNDischargeIsReportedAndKept) {
  cell_row row(4);
  for (int64_t i = 1; i <= 4; ++i) {
    row.elev[i] = 100.0 - 0.1 * static_cast<double>(i);
    row.depth[i] = 0.05;
  }
  row.rough[3] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStdout();
  row.flow();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Flow is a #NAN in grid cell 3 \n");
  EXPECT_TRUE(std::isnan(row.q[3]));
  EXPECT_GT(row.q[2], 0.0);
}

// The face laws' powers of the depth, within a few units in the last place of the true power
// (worked out in extended precision with the exponent exactly 2/3 or 10/3): on exact cubes,
// over every depth a face can carry and at the ends of the range of doubles; depths without a
// cube root to iterate on (0, infinity, NaN) give what the general power gives.
TEST(FacePowers, TwoThirdsAndTenThirdsOfADepth) {
  for (const double t : {0.125, 0.5, 2.0, 4.0}) {
    const double h = t * t * t;
    EXPECT_DOUBLE_EQ(power_two_thirds(h), t * t) << h;
    EXPECT_DOUBLE_EQ(power_ten_thirds(h), t * t * t * t * t * t * t * t * t * t) << h;
  }
  EXPECT_DOUBLE_EQ(power_two_thirds(27.0), 9.0);
  EXPECT_DOUBLE_EQ(power_two_thirds(0.001), 0.01);
  EXPECT_DOUBLE_EQ(power_ten_thirds(0.001), 1e-10);
  for (int k = -3000; k <= 3000; ++k) {
    const double h = std::pow(10.0, k / 10.0 + 0.0123);
    const long double two = powl(static_cast<long double>(h), 2.0L / 3.0L);
    EXPECT_LE(fabsl(power_two_thirds(h) - two) / two, 6e-16L) << h;
    if (k < -900 || k > 900) continue;  // h^(10/3) beyond the range of doubles
    const long double ten = powl(static_cast<long double>(h), 10.0L / 3.0L);
    EXPECT_LE(fabsl(power_ten_thirds(h) - ten) / ten, 1.2e-15L) << h;
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(power_two_thirds(0.0), 0.0);
  EXPECT_EQ(power_ten_thirds(0.0), 0.0);
  EXPECT_EQ(power_two_thirds(inf), inf);
  EXPECT_TRUE(std::isnan(power_two_thirds(std::nan(""))));
}

}  // namespace

namespace {

// ---- Laws and faces the other tests do not reach -------------------------------------------

// h_f^(5/3) sqrt(S) / n W of the Manning face law, worked out apart from the kernel.
double manning_q(double h_f, double slope, double n) {
  return std::pow(h_f, 5.0 / 3.0) * std::sqrt(slope) / n * 10.0;
}

// The face shared by i and j: i's face 2 and j's face 4 in x, i's face 3 and j's face 1 in y; the
// larger of the two counts, whichever cell holds it, and the cells' other faces do not.
TEST(Flowxy, BlockageIsTheLargerFractionOnTheSharedFace) {
  struct face_case {
    int64_t direction;
    int face_i, face_j;
  };
  for (const face_case& c : {face_case{1, 2, 4}, face_case{0, 3, 1}}) {
    for (const bool larger_on_i : {true, false}) {
      cell_row row = manning_face();
      row.direction = c.direction;
      row.block_flag = 1;
      for (int f = 1; f <= 4; ++f) row.block_rows[1][f] = row.block_rows[2][f] = 0.9;
      row.block_rows[1][c.face_i] = larger_on_i ? 0.5 : 0.25;
      row.block_rows[2][c.face_j] = larger_on_i ? 0.25 : 0.5;
      row.flow();
      EXPECT_NEAR(row.q[1], 0.5 * manning_q(0.05, 0.015, 0.05), 1e-12)
          << c.direction << " " << larger_on_i;
    }
  }
}

// A channel lake's level stands for the depth of its cell, on either side of the face; a face
// inside one lake, overland or channel, carries nothing.
TEST(Flowxy, LakeCellsOfEitherKindTakeTheirLevel) {
  struct lake_case {
    const char* name;
    void (*set)(cell_row&);
    double q;
  };
  const lake_case cases[] = {
      {"channel lake upstream",
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[1] = 1;
         r.lake_elev[1] = 100.05;
         r.depth[1] = 0.0;
       },
       manning_q(0.05, 0.015, 0.05)},
      {"channel lake downstream",  // h_f = 100.05 - 100, S = (100.05 - 99.95) / 10
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[2] = 2;
         r.lake_elev[2] = 99.95;
         r.depth[2] = 1.0;
       },
       manning_q(0.05, 0.01, 0.05)},
      {"channel lake 1 downstream",  // the first lake number counts as a lake too
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[2] = 1;
         r.lake_elev[1] = 99.95;
         r.depth[2] = 1.0;
       },
       manning_q(0.05, 0.01, 0.05)},
      {"overland lake 1 downstream",
       [](cell_row& r) {
         r.olake_flag = 1;
         r.lake[2] = 1;
         r.olakes[1].lake_wse = 99.95;
         r.depth[2] = 1.0;
       },
       manning_q(0.05, 0.01, 0.05)},
      {"one channel lake",
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[1] = r.clake[2] = 1;
         r.lake_elev[1] = 101.0;
       },
       0.0},
      {"two channel lakes",
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[1] = 1;
         r.clake[2] = 2;
         r.lake_elev[1] = 101.0;
       },
       0.0},
      {"two channel lakes, the other way",
       [](cell_row& r) {
         r.clake_flag = 1;
         r.clake[1] = 2;
         r.clake[2] = 1;
         r.lake_elev[2] = 101.0;
       },
       0.0},
      {"two overland lakes, the other way",
       [](cell_row& r) {
         r.olake_flag = 1;
         r.lake[1] = 2;
         r.lake[2] = 1;
         r.olakes[1].lake_wse = 101.0;
       },
       0.0},
      {"one overland lake",
       [](cell_row& r) {
         r.olake_flag = 1;
         r.lake[1] = r.lake[2] = 1;
         r.olakes[1].lake_wse = 101.0;
       },
       0.0},
  };
  for (const lake_case& c : cases) {
    cell_row row = manning_face();
    c.set(row);
    row.flow();
    EXPECT_NEAR(row.q[1], c.q, 1e-12) << c.name;
  }
}

// The local-inertial law with q_w = 0.02 m2/s and dt 2 s:
// q_new = (q_w + g h_f dt S) / (1 + n^2 g h_f dt |q_w| / h_f^(10/3)), n that of the upwind cell.
// Downhill, S = 0.001; a discharge against the slope takes its depth from the downstream
// surface, 100.04 - 100 m, without the upwind cell's retention; between level surfaces the
// upwind cell is the downstream one. With the ground falling 0.1 m, S = 0.01 and the surface
// below stands at 99.95, under the higher ground: -0.02 + 9.81 0.05 2 0.01 < 0 still runs
// against the slope, and the retaken depth -0.05 carries nothing.
TEST(Flowxy, MomentumFollowsTheSlopeAndTheFriction) {
  struct momentum_case {
    double elev_j, q_old, h_f, n, retention;
  };
  const momentum_case cases[] = {{99.99, 0.2, 0.05, 0.05, 0.0},
                                 {99.99, -0.2, 0.04, 0.05, 0.0},
                                 {99.99, -0.2, 0.04, 0.05, 0.005},
                                 {100.0, 0.2, 0.05, 0.1, 0.0},
                                 {99.9, -0.2, 0.0, 0.05, 0.0}};
  for (const momentum_case& c : cases) {
    cell_row row(2);
    row.elev[2] = c.elev_j;
    row.rough[2] = 0.1;
    row.depth[1] = 0.05;
    row.depth[2] = 0.05;
    row.retent[1] = c.retention;
    row.momentum = 1;
    row.q[1] = c.q_old;
    row.flow(2.0);
    if (c.h_f == 0.0) {
      EXPECT_EQ(row.q[1], 0.0) << c.elev_j;
      continue;
    }
    const double slope = (100.0 - c.elev_j) / 10.0;
    const double dt = 2.0;
    const double q_w = c.q_old / 10.0;
    const double q_new =
        (q_w + 9.81 * c.h_f * dt * slope) /
        (1.0 + c.n * c.n * 9.81 * c.h_f * dt * std::fabs(q_w) / std::pow(c.h_f, 10.0 / 3.0));
    EXPECT_NEAR(row.q[1], q_new * 10.0, 1e-12) << c.elev_j << " " << c.q_old;
  }
}

// Darcy flow through the snowpack of the upwind cell, on depths divided by element 4 of each
// snowy cell's row: 0.02 / 0.4 and 0.01 / 0.5 m, so S = (100.05 - 99.92) / 10 and h_f = 0.05.
// The velocity is the snow Darcy value times S, or without one (element 11 / 10000) times
// 5489647.45 (1000 g / 0.001787, rounded) times S.
TEST(Flowxy, SnowpackCarriesDarcyFlow) {
  for (const double darcy : {0.01, 0.0}) {
    cell_row row = manning_face();
    row.lateral_snow = 1;
    row.snow_darcy = darcy;
    row.snow[1] = row.snow[2] = 0.3;
    row.depth[1] = 0.02;
    row.depth[2] = 0.01;
    row.snap_rows[1][4] = 0.4;
    row.snap_rows[2][4] = 0.5;
    row.snap_rows[1][11] = 1e-3;
    row.flow();
    const double slope = (100.05 - 99.92) / 10.0;
    const double conductivity = darcy > 0.0 ? darcy : 1e-3 / 10000.0 * 5489647.45;
    EXPECT_NEAR(row.q[1], 0.05 * conductivity * slope * 10.0, 1e-12) << darcy;
  }

  // Without lateral snow routing the water under a pack flows by Manning's law.
  cell_row row = manning_face();
  row.snow[1] = row.snow[2] = 0.3;
  row.flow();
  EXPECT_NEAR(row.q[1], 0.1662235, 5e-8);
}

// Above the lower layer d_w = 0.01 m of a wetland (K_w 1e-3 /s) the upper layer adds Manning flow
// with n_w = 0.2 on h_f - d_w = 0.04 m; below the transition depth D_w that velocity blends
// with A_w S: v h / D_w + A_w S (1 - h / D_w).
TEST(Flowxy, WetlandUpperLayerAddsToTheLowerLayer) {
  for (const double transition : {0.02, 0.08}) {
    cell_row row = manning_face();
    row.wetland_flag = 1;
    row.wetland_mask[1] = 1;
    row.wetlands[1].wl_prop2 = 0.01;
    row.wetlands[1].wl_prop3 = 1e-3;
    row.wetlands[1].wl_prop4 = transition;
    row.wetlands[1].wl_prop5 = 0.5;
    row.wetlands[1].wl_prop7 = 0.2;
    row.flow();
    const double slope = 0.015;
    const double upper = 0.04;
    double v = std::pow(upper, 2.0 / 3.0) * std::sqrt(slope) / 0.2;
    if (upper < transition) v = v * upper / transition + 0.5 * slope * (1.0 - upper / transition);
    EXPECT_NEAR(row.q[1], 0.01 * slope * 1e-3 * 10.0 + upper * v * 10.0, 1e-12) << transition;
  }
}

// Retention holds water back only where the upwind cell has no wetland: a wetland cell's own
// layers take its whole depth. On the Manning face (h_f 0.05 m, S 0.015) with 0.03 m of
// retention and a lower layer of 1 m (K_w 1e-3 /s), so that the layer's law shows alone:
// upwind wetland 0.05 S K_w W; upwind plain cell beside a downstream wetland, Manning on 0.02;
// the same face reversed (cell 2 higher and plain, the wetland downstream), Manning on 0.02 back.
TEST(Flowxy, WetlandRetentionFollowsTheUpwindCell) {
  struct retention_case {
    const char* name;
    long wetland_cell;
    bool reversed;
    double q;
  };
  const retention_case cases[] = {
      {"upwind wetland", 1, false, 0.05 * 0.015 * 1e-3 * 10.0},
      {"downstream wetland", 2, false, manning_q(0.02, 0.015, 0.05)},
      {"downstream wetland, flow reversed", 1, true, -manning_q(0.02, 0.015, 0.05)},
  };
  for (const retention_case& c : cases) {
    cell_row row = manning_face();
    if (c.reversed) {
      row.elev[1] = 99.9;
      row.elev[2] = 100.0;
      row.depth[1] = 0.0;
      row.depth[2] = 0.05;
    }
    const long upwind = c.reversed ? 2 : 1;
    row.retent[upwind] = 0.03;
    row.wetland_flag = 1;
    row.wetland_mask[c.wetland_cell] = 1;
    row.wetlands[1].wl_prop2 = 1.0;
    row.wetlands[1].wl_prop3 = 1e-3;
    row.flow();
    EXPECT_NEAR(row.q[1], c.q, 1e-12) << c.name;
  }
}

// A dike on the face towards column + 1 (bit 2) stops x flow, one towards row + 1 (bit 4) y flow;
// each leaves the other direction alone.
TEST(Flowxy, DikeStopsTheFlowOfItsFaceOnly) {
  struct dike_case {
    int64_t direction;
    long bits;
    bool open;
  };
  for (const dike_case& c : {dike_case{1, 2, false}, dike_case{1, 4, true}, dike_case{0, 4, false},
                             dike_case{0, 2, true}, dike_case{1, 6, false}}) {
    cell_row row = manning_face();
    row.direction = c.direction;
    row.dike_flag = 1;
    row.dike_mask[1] = c.bits;
    row.flow();
    EXPECT_NEAR(row.q[1], c.open ? manning_q(0.05, 0.015, 0.05) : 0.0, 1e-12)
        << c.direction << " " << c.bits;
  }
}

}  // namespace

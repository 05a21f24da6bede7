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
        block(cells + 1) {
    for (int64_t i = 1; i < cells; ++i) right[i] = i + 1;
    for (int64_t i = 0; i <= cells; ++i) block[i] = block_rows[i].data();
  }

  void flow(double dt = 10.0) {
    FLOWXY(depth.data(), elev.data(), 10.0, q.data(), n, retent.data(), rough.data(), right.data(),
           0, zeros.data(), olake_flag, zeros.data(), lake.data(), olakes, 0, zeros.data(), nullptr,
           wetland_flag, wetland_mask.data(), wetlands, 0.0, snow.data(), nullptr, snow.data(), 0,
           1, block_flag, block.data(), momentum, dt);
  }

  int64_t n;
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

TEST(Flowxy, WetlandDepthAtLowerLayerLimitFlowsLinearly) {
  cell_row row = manning_face();
  row.wetland_flag = 1;
  row.wetland_mask[1] = 1;
  row.wetlands[1].wl_prop2 = 0.05;  // lower-layer depth (m)
  row.wetlands[1].wl_prop3 = 1e-3;  // lower-layer conductance (1/s)
  row.wetlands[1].wl_prop7 = 0.2;   // upper-layer roughness
  row.block_flag = 1;
  row.block_rows[1][2] = 0.5;  // the lower layer is never blocked
  row.depth[1] = 0.05;
  row.elev[1] = 100.0;
  row.flow();
  const double h_f = (100.0 + 0.05) - 100.0;
  const double slope = ((100.0 + 0.05) - (99.9 + 0.0)) / 10.0;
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

// The snow-pack model of one cell: new snow, densification, the depth floor and the waves.
#include "snap_snow_pack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A cell's parameter vector, state record and wave table.
struct snap_cell {
  double params[12] = {};
  double st[24] = {};
  double rows[kSnapWaveRows + 1][6] = {};
  double* wave[kSnapWaveRows + 1] = {};
  snap_cell(double depth, double water, double density) {
    for (int r = 0; r <= kSnapWaveRows; ++r) wave[r] = rows[r];
    params[3] = 3.0;
    params[4] = 0.67;
    params[5] = depth;
    params[6] = water;
    params[7] = 0.07;
    params[8] = 3600.0;
    params[9] = density;
    params[10] = params[11] = 0.077;
  }
  // A pack carried over from an earlier call: depth, density, porosity and a wetted depth.
  void carried(double depth, double density, double porosity, double wet) {
    st[2] = st[1] = depth;
    st[3] = density;
    st[4] = wet;
    st[8] = 3600.0;
    st[10] = porosity;
    st[11] = 0.07;
    st[12] = depth * density;
    st[16] = 3.0;
    st[21] = 1.0;
  }
  void step(double p, double ta, double wind = 0.0) {
    SNAP(0, p, ta, 50.0, wind, 0.0, 0.0, params, 3600, st, wave);
  }
};

TEST(SnapPack, NewSnowOnBareGroundAddsDepthAtNewSnowDensity) {
  snap_cell c(0.0, 0.0, 0.3);
  c.step(1.0, -5.0);
  EXPECT_NEAR(c.params[5], 12.5, 1e-12);
  EXPECT_NEAR(c.params[9], 0.08, 1e-12);
  EXPECT_NEAR(c.params[6], 1.0, 1e-12);
  EXPECT_EQ(c.st[15], 0.0);
}

TEST(SnapPack, PackBelowATenthOfACentimetreVanishes) {
  snap_cell c(0.05, 0.015, 0.3);
  c.step(0.0, 0.0);
  EXPECT_EQ(c.params[5], 0.0);
  EXPECT_EQ(c.params[9], 0.0);
  EXPECT_EQ(c.st[2], 0.0);
}

TEST(SnapPack, DensificationBeyondTheLimitIsCut) {
  // W (1 - Swi) / D = 0.6 before the change.
  snap_cell c(10.0, 6.0 / 0.93, 0.6);
  c.step(0.0, -1.0);
  EXPECT_DOUBLE_EQ(c.params[9], 0.55);
  EXPECT_NEAR(c.params[7], 0.07, 1e-4);
  EXPECT_NEAR(c.params[6], c.params[5] * 0.55 / 0.93, 1e-12);
  EXPECT_LT(c.params[5], 10.0);
}

TEST(SnapPack, TinyInputFormsNoWave) {
  snap_cell c(10.0, 3.0, 0.3);
  c.carried(10.0, 0.3, 0.6, 11.0);
  c.step(1e-4, 0.0);
  EXPECT_EQ(c.st[15], 0.0);
}

TEST(SnapPack, SingleWaveArrivesAtTheSingleFrontAge) {
  snap_cell c(10.0, 3.0, 0.3);
  c.carried(10.0, 0.3, 0.6, 11.0);
  c.step(0.5, 0.0);
  ASSERT_EQ(c.st[15], 1.0);
  const double* row = c.wave[1];
  EXPECT_NEAR(row[3], 0.5, 1e-12);
  EXPECT_EQ(row[1], -7200.0);
  EXPECT_EQ(row[5], -1.0);
  const double k = 0.077 * 0.04 * std::exp(-7.8 * 0.3);
  const double c0 = std::pow(54700.0, 1.0 / 3.0) * 3.0 * std::cbrt(k) / 0.6;
  const double z = row[2];
  EXPECT_NEAR(row[4], std::pow(z / c0, 3.0) * std::pow(2.0 / 0.5, 2.0), 1e-9 * row[4]);
  // The front is at the bottom exactly at its travel time.
  EXPECT_NEAR(depth_snap(row[4], c0, 3.0, 0.5), z, 1e-9 * z);
  EXPECT_NEAR(c.params[10], k, 1e-15);
}

TEST(SnapPack, FrozenLayerAsDeepAsThePackRemovesTheWaves) {
  snap_cell c(1.0, 0.3, 0.3);
  c.carried(1.0, 0.3, 0.6, 0.0);
  c.st[9] = 20.0;
  c.st[14] = 100.0;
  c.st[15] = 1.0;
  c.wave[1][2] = 1.0;
  c.wave[1][3] = 0.5;
  c.wave[1][4] = 1e7;
  c.wave[1][5] = -1.0;
  c.step(0.0, -20.0);
  EXPECT_EQ(c.st[15], 0.0);
  EXPECT_GE(c.st[17], c.st[2]);
}

}  // namespace

// The snow-pack model of one cell: new snow, densification, the depth floor and the waves.
#include "snap_snow_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
  // W (1 - Swi) / D = 0.6 before the change; the porosity follows the cut density.
  for (double ta : {-1.0, 0.0}) {
    snap_cell c(10.0, 6.0 / 0.93, 0.6);
    c.step(0.0, ta);
    EXPECT_DOUBLE_EQ(c.params[9], 0.55) << ta;
    EXPECT_NEAR(c.params[7], 0.07, 1e-4) << ta;
    EXPECT_NEAR(c.params[6], c.params[5] * 0.55 / 0.93, 1e-12) << ta;
    EXPECT_NEAR(c.params[4], 0.93 * 0.45, 1e-15) << ta;
    EXPECT_LT(c.params[5], 10.0) << ta;
  }
}

TEST(SnapPack, DensificationFollowsMetamorphismAndOverburden) {
  // 10 cm at 0.1 g/cm3 and -5 C, worked by hand: r1 = -2.778e-6 e^0.2 = -3.393057e-6 and
  // r2 = -(10 · 0.1 · 490.5) / (9e6 e^(2.3 - 0.4)) = -8.151490e-6, each cut to ten decimals;
  // the density W (1 - Swi) / D is taken over the depth before the change.
  snap_cell c(10.0, 1.0, 0.1);
  c.step(0.0, -5.0);
  EXPECT_NEAR(c.params[5], 10.0 * (1.0 + 3600.0 * (-3.393e-6 - 8.1514e-6)), 1e-12);
  EXPECT_NEAR(c.params[9], 0.093, 1e-15);
  EXPECT_NEAR(c.params[4], 0.93 * 0.907, 1e-15);
}

TEST(SnapPack, ColdContentAboveTheInputTakesItAll) {
  // A carried pack with Tc 200 over a 2 cm frozen layer: L = 1.0405 · 0.3 · 2 · 200 exceeds
  // M = 3330464 J of the heat of 0.01 C air; J becomes 0, Tc = (L - M) 0.9611 / (2 · 0.3),
  // and the retention step averages the air in as a fourth cold step.
  snap_cell c(10.0, 3.0, 0.3);
  c.params[2] = 10.0;
  c.carried(10.0, 0.3, 0.6, 0.0);
  c.st[9] = 200.0;
  c.st[14] = 3.0;
  c.st[17] = 2.0;
  c.step(0.0, 0.01);
  const double m = 3600.0 * 0.01 * 1.8;
  const double tc = (1.0405 * 0.3 * 2.0 * 200.0 - m) * 0.9611 / 0.6;
  EXPECT_NEAR(c.st[9], (3.0 * tc - 0.01) / 4.0, 1e-12);
  EXPECT_EQ(c.st[14], 4.0);
  EXPECT_EQ(c.st[15], 0.0);
  EXPECT_EQ(c.st[18], 0.0);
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

// A deep pack of density 0.3 and porosity 0.6, fully wetted, whose depth the parameter vector
// holds fixed (no densification), with one earlier wave in its table created `age` seconds
// before the present step begins. Lengths and the wave coefficient are worked out by hand.
struct deep_pack : snap_cell {
  static constexpr double kDepth = 200.0;
  double c0 = 0.0;
  double start = 0.0;  // elapsed time at the start of the step

  deep_pack(double volume, double age, double tail) : snap_cell(kDepth, kDepth * 0.3, 0.3) {
    carried(kDepth, 0.3, 0.6, kDepth);
    params[2] = kDepth;
    st[8] = start = 1.0e7;
    st[18] = kDepth * 0.07;
    st[15] = 1.0;
    const double k = 0.077 * 0.04 * std::exp(-7.8 * 0.3);
    c0 = std::pow(54700.0, 1.0 / 3.0) * 3.0 * std::cbrt(k) / 0.6;
    wave[1][1] = -(start - age);
    wave[1][2] = kDepth;
    wave[1][3] = volume;
    wave[1][4] = single_age(kDepth, volume);
    wave[1][5] = tail;
  }
  // n = 3: age (z / c0)^3 (2 / v)^2 of a lone front; water 2 (z / c0)^1.5 / sqrt(a) above z.
  double single_age(double z, double v) const { return std::pow(z / c0, 3.0) * 4.0 / (v * v); }
  double water_above(double z, double a) const {
    return 2.0 * std::pow(z / c0, 1.5) / std::sqrt(a);
  }
};

// Root of an increasing-then-any function by bisection on [lo, hi] where f(lo) > 0 > f(hi).
double bisect(const std::function<double(double)>& f, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(SnapFollowingFront, RunsFasterThroughTheWaterOfTheWaveBefore) {
  // The first wave (0.2 cm) arrived long ago and still drains; 0.1 cm of rain at 0 C forms a
  // second wave whose front meets that water all the way down. Mass balance above the front,
  // 2 (z/c0)^1.5 (a^-1/2 - (a + lag)^-1/2) = v, gives the age at which it reaches the bottom.
  deep_pack c(0.2, 5.0e5, -1.0);
  c.step(0.1, 0.0);
  ASSERT_EQ(c.st[15], 2.0);
  const double* row = c.wave[2];
  ASSERT_NEAR(row[3], 0.1, 1e-12);
  const double lag = 5.0e5 + 3600.0;
  const double k = 2.0 * std::pow(row[2] / c.c0, 1.5);
  const double expected =
      bisect([&](double a) { return k * (1.0 / std::sqrt(a) - 1.0 / std::sqrt(a + lag)) - 0.1; },
             1.0, 1e9);
  EXPECT_NEAR(row[4], expected, 0.02 * expected);
  EXPECT_LT(row[4], 0.5 * c.single_age(row[2], 0.1));
  EXPECT_EQ(row[5], -1.0);
}

TEST(SnapFollowingFront, RunsAloneWhenTheTailBeforeItHasLeft) {
  // The first wave's tail left at age 4e5, before this step: the new front runs alone and the
  // old wave leaves the table in the outflow.
  deep_pack c(0.2, 5.0e5, 4.0e5);
  c.step(0.1, 0.0);
  ASSERT_EQ(c.st[15], 1.0);
  const double* row = c.wave[1];
  ASSERT_EQ(row[1], -(c.start + 3600.0));
  EXPECT_NEAR(row[4], c.single_age(row[2], 0.1), 1e-9 * row[4]);
  EXPECT_EQ(c.st[19], 0.0);
}

TEST(SnapFollowingFront, MeetsOnlyTheWaterBelowTheTailBefore) {
  // The first wave's tail leaves at age 4e6: the water above it, 2 (z/c0)^1.5 / sqrt(4e6), is
  // gone and the balance holds v less that cut.
  deep_pack c(0.2, 5.0e5, 4.0e6);
  c.step(0.1, 0.0);
  ASSERT_EQ(c.st[15], 2.0);
  const double* row = c.wave[2];
  const double cut = c.water_above(deep_pack::kDepth, 4.0e6);
  const double lag = 5.0e5 + 3600.0;
  const double k = 2.0 * std::pow(row[2] / c.c0, 1.5);
  const double expected = bisect(
      [&](double a) { return k * (1.0 / std::sqrt(a) - 1.0 / std::sqrt(a + lag)) - (0.1 - cut); },
      1.0, 1e9);
  EXPECT_NEAR(row[4], expected, 0.02 * expected);
  EXPECT_LT(row[4], c.single_age(row[2], 0.1));
}

TEST(SnapFrozenLayer, GivesTheWaveItReachesATailFromTheWaterLeftBelow) {
  // A cold step (-5 C, no wind) after ten cold ones at Tc 5 C grows a frozen layer into a wave
  // created 1e5 s ago whose front is still on its way. Its tail is the age at which the
  // drained water equals the water below the frozen depth df: with the lone-front law,
  // a (z / df)^3 at the present age a.
  deep_pack c(0.1, 1.0e5, -1.0);
  c.st[4] = 0.0;
  c.st[18] = 0.0;
  c.st[9] = 5.0;
  c.st[14] = 10.0;
  c.step(0.0, -5.0);
  ASSERT_EQ(c.st[15], 1.0);
  const double df = c.st[17];
  // kc at density 0.3: 0.01 (0.023 + 2.267 (7.775e-5 × 300 + 1.105e-6 × 300²)).
  const double kc = 0.01 * (0.023 + 2.267 * (7.775e-5 * 300.0 + 1.105e-6 * 90000.0));
  const double tc = (10.0 * 5.0 + 5.0) / 11.0;
  EXPECT_NEAR(df, std::sqrt(11.0 * tc * 2.0 * kc * 3600.0 / (0.07 * 333.05)), 1e-9);
  ASSERT_GT(df, 0.0);
  const double age = 1.0e5 + 3600.0;
  EXPECT_NEAR(c.wave[1][5], age * std::pow(deep_pack::kDepth / df, 3.0), 1e-9 * c.wave[1][5]);
  EXPECT_GT(c.wave[1][5], c.wave[1][4]);
}

TEST(SnapOutflow, AWaveLeavesWithItsTailAndGivesOnlyTheWaterBeforeIt) {
  // The wave arrived before the step and its tail leaves 1000 s into it: the outflow is the
  // drainage law (1 - n)(z/c0)^1.5 (a2^-1/2 - a1^-1/2) from the step's start to the tail.
  const double volume = 0.1;
  deep_pack probe(volume, 0.0, -1.0);
  const double arrival = probe.single_age(deep_pack::kDepth, volume);
  const double age = arrival + 5000.0;  // at the start of the step
  deep_pack c(volume, age, age + 1000.0);
  c.step(0.0, 0.0);
  EXPECT_EQ(c.st[15], 0.0);
  const double expected = 2.0 * std::pow(deep_pack::kDepth / c.c0, 1.5) *
                          (1.0 / std::sqrt(age) - 1.0 / std::sqrt(age + 1000.0));
  EXPECT_NEAR(c.st[19], expected, 1e-12);
  EXPECT_GT(expected, 0.0);
}

TEST(SnapPack, WaterInputOfAStepOnAPackOfGivenDepth) {
  // Slot 2 holds the pack at 10 cm (no densification), density 0.3, Swi 0.07, no wind. Worked
  // by hand:
  // - 0.5 cm of snow at -5 C: D 16.25, rho 3.5 / 16.25, porosity 0.93 (1 - rho); heat input
  //   J = 3600 (-5 · 1.8) / 3330464; Tc 5 after one cold step, df = sqrt(5 · 2 kc · 3600 /
  //   (0.07 · 333.05)) with kc at the new density; Swi + 5e-6 · 5 - 0.00015 df / D - 0.0015 J.
  // - 1 cm of rain at 2 C: J = 3600 · 3.6 / 3330464 + (2 / 80 + 1) · 1, of which D · Swi = 0.7
  //   wets the dry pack and the rest forms the wave; Swi - 1e-5 - 0.04 - 0.0015 · wave.
  // - the same rain on a pack carried over with Tc 5 and a frozen layer of 2 cm: the cold
  //   content L = 1.0405 · 0.3 · 2 · 5 takes J L / (3330464 J) before the wetting.
  struct row {
    const char* name;
    double p, ta;
    bool carried_cold;
    double depth, density, porosity, swi, df, retained, wet, wave;
  };
  const double rain_wave = 0.32889134967379896;
  const row rows[] = {
      {"snow at -5 C", 0.5, -5.0, false, 16.25, 0.2153846153846154, 0.7296923076923076,
       0.07002432447125226, 1.6540430859866395, 0.0, 0.0, 0.0},
      {"rain at 2 C", 1.0, 2.0, false, 10.0, 0.3, 0.67, 0.029496662975489307, 0.0, 0.7, 10.0,
       rain_wave},
      {"rain on a cold pack", 1.0, 2.0, true, 10.0, 0.3, 0.6,
       0.07 - 1e-5 - 0.04 - 0.0015 * (rain_wave - 3.1215 / 3330464.0), 0.0, 0.7, 10.0,
       rain_wave - 3.1215 / 3330464.0},
  };
  for (const row& r : rows) {
    snap_cell c(10.0, 3.0, 0.3);
    c.params[2] = 10.0;
    if (r.carried_cold) {
      c.carried(10.0, 0.3, 0.6, 0.0);
      c.st[9] = 5.0;
      c.st[14] = 3.0;
      c.st[17] = 2.0;
    }
    c.step(r.p, r.ta);
    EXPECT_NEAR(c.params[5], r.depth, 1e-12) << r.name;
    EXPECT_NEAR(c.params[9], r.density, 1e-15) << r.name;
    EXPECT_NEAR(c.params[4], r.porosity, 1e-15) << r.name;
    EXPECT_NEAR(c.params[7], r.swi, 1e-15) << r.name;
    EXPECT_NEAR(c.st[17], r.df, 1e-12) << r.name;
    EXPECT_NEAR(c.st[18], r.retained, 1e-15) << r.name;
    EXPECT_NEAR(c.st[4], r.wet, 1e-12) << r.name;
    EXPECT_EQ(c.st[15], r.wave > 0.0 ? 1.0 : 0.0) << r.name;
    EXPECT_NEAR(c.wave[1][3], r.wave, 1e-15) << r.name;
  }
}

TEST(SnapPack, WithoutAPackTheWaterLeavesAtOnce) {
  // Rain of 0.5 cm at 2 C on bare ground: J = (2 / 80 + 1) · 0.5 forms a wave that leaves
  // whole within the step.
  snap_cell c(0.0, 0.0, 0.3);
  c.step(0.5, 2.0);
  EXPECT_NEAR(c.st[19], 1.025 * 0.5, 1e-15);
  EXPECT_EQ(c.st[15], 0.0);
  EXPECT_EQ(c.st[4], 0.0);
  EXPECT_EQ(c.params[7], 0.07);
  // A record carried over without depth drops the waves it still lists and restarts its clock.
  snap_cell bare(0.0, 0.0, 0.3);
  bare.carried(0.0, 0.3, 0.6, 0.0);
  bare.st[15] = 1.0;
  const double stale[6] = {0.0, -1800.0, 5.0, 0.3, 100.0, -1.0};
  for (int v = 1; v <= 5; ++v) bare.wave[1][v] = stale[v];
  bare.step(0.0, 2.0);
  EXPECT_EQ(bare.st[19], 0.0);
  EXPECT_EQ(bare.st[15], 0.0);
  EXPECT_EQ(bare.st[8], 3600.0);
}

}  // namespace

// Snow depth, density and snow temperature of one cell.
#include "snow_depth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct snow_column {
  double depth = 0.0, temp = 0.0, density = 0.0, prev = 0.0;
  void step(double swe, double layer, double melt, double t, double p, double dh = 1.0,
            double mbase = 0.0) {
    Calculate_Snow_Depth_NWSRFS_Method(1, swe, depth, layer, melt, t, dh, p, temp, density, prev,
                                       mbase);
  }
};

TEST(SnowDepth, FirstColdSnowfallTakesTheNewSnowDensity) {
  snow_column c;
  c.step(0.01, 0.0, 0.0, -20.0, 10.0);
  EXPECT_DOUBLE_EQ(c.density, 0.05);
  EXPECT_NEAR(c.depth, 0.2, 1e-12);
  EXPECT_EQ(c.temp, -20.0);
  EXPECT_EQ(c.prev, -20.0);
}

TEST(SnowDepth, NewSnowDensityGrowsAboveMinusFifteen) {
  snow_column c;
  c.step(0.01, 0.0, 0.0, -6.0, 10.0);
  const double rho = 0.05 + 0.0017 * std::pow(9.0, 1.5);
  EXPECT_NEAR(c.density, rho, 1e-12);
  EXPECT_NEAR(c.depth, 1.0 / rho / 100.0, 1e-12);
}

TEST(SnowDepth, DensityAboveTheCapIsCutWithTheDepthRaised) {
  // Old snow compacts by the closed form of the step; with a density above 0.6 the cap acts.
  snow_column c;
  c.depth = 0.1;
  c.density = 0.7;
  c.temp = -1.0;
  c.step(0.07, 0.0, 0.0, 5.0, 0.0);
  const double b = 0.026 * std::exp(0.08 * -1.0 - 21.0 * 0.7);
  const double bw = 0.1 * b * 70.0;
  const double rho_c = 0.7 * (std::exp(bw) - 1.0) / bw;
  const double dc = 0.1 * 70.0 / rho_c;
  EXPECT_DOUBLE_EQ(c.density, 0.6);
  EXPECT_NEAR(c.depth, dc * rho_c / 0.6 / 100.0, 1e-12);
}

TEST(SnowDepth, DryPackChangesOnlyByCompaction) {
  // Without liquid water there is no metamorphism term.
  snow_column dry, wet;
  for (snow_column* c : {&dry, &wet}) {
    c->depth = 0.5;
    c->density = 0.2;
    c->temp = -5.0;
  }
  dry.step(0.1, 0.0, 0.0, 2.0, 0.0);
  wet.step(0.1, 0.001, 0.0, 2.0, 0.0);
  const double b = 0.026 * std::exp(0.08 * -5.0 - 21.0 * 0.2);
  const double bw = 0.1 * b * 100.0;
  EXPECT_NEAR(dry.density, 0.2 * (std::exp(bw) - 1.0) / bw, 1e-12);
  EXPECT_GT(wet.density, dry.density);
}

TEST(SnowDepth, MeltedPackResetsDepthDensityAndTemperature) {
  snow_column c;
  c.depth = 0.3;
  c.density = 0.3;
  c.temp = -4.0;
  c.step(0.0, 0.0, 0.01, 3.0, 0.0);
  EXPECT_EQ(c.depth, 0.0);
  EXPECT_EQ(c.density, 0.0);
  EXPECT_EQ(c.temp, 0.0);
  EXPECT_EQ(c.prev, 3.0);
}

TEST(SnowDepth, SnowTemperatureFollowsTheDampedHeatWave) {
  // A 0.3 m pack at 0.25 g/cm3 and -4 C under -2 C air after -6 C: ΔT = 4. Worked by hand:
  // old snow only: ρc 0.2500929, dc 29.98886 cm, k 0.1614921, Cs 393847.5, α 32.62098;
  // with 2 mm of new snow: dn 1.542226 cm, Ts weighted by dc and dn;
  // with 1.5 mm of liquid water after -1 C air (ΔT = -1): ρc 0.2503045, Cs 466115.8,
  // α 35.46841.
  struct row {
    const char* name;
    double prev, swe, layer, melt, p, expected;
  };
  const row rows[] = {
      {"old snow", -6.0, 0.075, 0.0, 0.0, 0.0, -3.5911362169},
      {"new snow", -6.0, 0.077, 0.0, 0.0, 2.0, -3.6543074675},
      {"wet snow", -1.0, 0.075, 0.001, 0.0005, 0.0, -4.0940925410},
  };
  for (const row& r : rows) {
    snow_column c;
    c.depth = 0.3;
    c.density = 0.25;
    c.temp = -4.0;
    c.prev = r.prev;
    c.step(r.swe, r.layer, r.melt, -2.0, r.p);
    EXPECT_NEAR(c.temp, r.expected, 1e-9) << r.name;
  }
}

TEST(SnowDepth, SnowTemperatureAboveZeroIsCutToZero) {
  // Warm air after a cold step drives the formula above 0 (+0.51 C before the cut).
  snow_column c;
  c.depth = 0.3;
  c.density = 0.25;
  c.temp = -0.5;
  c.prev = -3.0;
  c.step(0.075, 0.002, 0.0, 8.0, 0.0);
  EXPECT_EQ(c.temp, 0.0);
}

TEST(SnowDepth, DensityFollowsMetamorphismCompactionAndNewSnow) {
  // Worked by hand from the closed forms of an hour's step (W old snow in mm):
  // - wet snow below 0.15 g/cm3 (no density term in the metamorphism), W 50, Ts -2, T 1;
  // - wet snow above 0.15 g/cm3, W 100, Ts -2, T 1;
  // - 5 mm of snow at -8 C on W 100 at 0.2 g/cm3 and Ts -5: dc 49.93469 cm, dn 6.136141 cm;
  // - the same snowfall at 1 C under a base temperature of 2 C: dn 3.148615 cm, and at 0 C
  //   under a base of 0 C: dn 3.361094 cm;
  // - 20 mm of snow kept without depth or density gains neither without snowfall.
  struct row {
    const char* name;
    double swe, depth, density, temp, layer, t, p, mbase, new_depth, new_density;
  };
  const row rows[] = {
      {"wet, light", 0.05, 0.5, 0.1, -2.0, 0.001, 1.0, 0.0, 0.0, 0.49256692598591323,
       0.10150904854182177},
      {"wet, dense", 0.1, 0.4, 0.25, -2.0, 0.001, 1.0, 0.0, 0.0, 0.3993547244963372,
       0.25040394883551},
      {"new snow on old", 0.105, 0.5, 0.2, -5.0, 0.0, -8.0, 5.0, 0.0, 0.5607083232044825,
       0.18726313781097192},
      {"snowfall below the base", 0.105, 0.5, 0.2, -5.0, 0.0, 1.0, 5.0, 2.0, 0.5308330613666027,
       0.1978022991440715},
      {"snowfall at the base", 0.105, 0.5, 0.2, -5.0, 0.0, 0.0, 5.0, 0.0, 0.5329578581130624,
       0.19701370080507408},
      {"old snow without a depth", 0.02, 0.0, 0.0, -2.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0},
  };
  for (const row& r : rows) {
    snow_column c;
    c.depth = r.depth;
    c.density = r.density;
    c.temp = r.temp;
    c.step(r.swe, r.layer, 0.0, r.t, r.p, 1.0, r.mbase);
    EXPECT_NEAR(c.depth, r.new_depth, 1e-12) << r.name;
    EXPECT_NEAR(c.density, r.new_density, 1e-12) << r.name;
  }
}

TEST(SnowDepth, EqualOldAndNewSnowDepthsKeepTheSnowTemperature) {
  // 40.689 mm of snow at -8 C (new-snow density 0.0814853) on W 100 at 0.2 g/cm3 gives
  // dn = dc = 49.93469 cm.
  snow_column c;
  c.depth = 0.5;
  c.density = 0.2;
  c.temp = -5.0;
  c.prev = -3.0;
  c.step(0.14068900405701687, 0.0, 0.0, -8.0, 40.68900405701687);
  EXPECT_NEAR(c.depth, 0.9986938305417696, 1e-12);
  EXPECT_EQ(c.temp, -5.0);
}

}  // namespace

// Snow caught by the canopy, its sublimation and its unloading.
#include "canopy_snow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One forest cell of 10 m with LAI 1 in winter and 3 in summer.
struct canopy_cell {
  double albedo[2] = {0.0, 0.8}, wind[2] = {0.0, 2.0}, temp[2] = {0.0, -5.0};
  double rh[2] = {0.0, 60.0}, solar[2] = {0.0, 0.0}, shd[2] = {0.0, 1.0};
  double lai_min[2] = {0.0, 1.0}, lai_max[2] = {0.0, 3.0};
  double swe[2] = {}, store[2] = {}, sub[2] = {}, drip[2] = {}, precip[2] = {};
  double sublimated = 0.0;
  int64_t present = 0;
  void step(int64_t month, double dt = 3600.0) {
    const canopy_snow_cells c{albedo,  wind, temp,  rh,  solar, shd,   lai_min,
                              lai_max, swe,  store, sub, drip,  precip};
    canopy_interception_sublimation_and_drip(1, dt, 10.0, month, 0.0, c, sublimated, present);
  }
};

TEST(CanopySnow, LeafAreaFollowsTheMonth) {
  EXPECT_EQ(canopy_leaf_area(1, 1.0, 3.0), 1.0);
  EXPECT_EQ(canopy_leaf_area(4, 1.0, 3.0), 2.0);
  EXPECT_EQ(canopy_leaf_area(7, 1.0, 3.0), 3.0);
  EXPECT_EQ(canopy_leaf_area(11, 1.0, 3.0), 1.0);
}

TEST(CanopySnow, CatchFollowsTheCapacityOfTheMonthAndLeavesThePack) {
  for (int64_t month : {1, 7}) {
    canopy_cell c;
    c.rh[1] = 100.0;  // saturated air: no sublimation
    c.precip[1] = 5.0;
    // The rain-to-surface step has put the 5 mm on a 0.1 m pack already.
    c.swe[1] = 0.105;
    c.step(month);
    const double smax = 4.4 * (month == 1 ? 1.0 : 3.0);
    const double caught = 0.7 * smax * (1.0 - std::exp(-5.0 / smax));
    EXPECT_NEAR(c.precip[1], 5.0 - caught, 1e-12) << month;
    EXPECT_NEAR(c.store[1] * 1000.0 + c.precip[1], 5.0, 1e-9) << month;
    EXPECT_NEAR(c.swe[1], 0.105 - caught / 1000.0, 1e-15) << month;
    EXPECT_NEAR(c.swe[1] + c.store[1], 0.105, 1e-15) << month;
    EXPECT_EQ(c.present, 1);
  }
}

TEST(CanopySnow, StoreAboveTheCapacityOfTheMonthFallsWithTheSnowfall) {
  // 2 mm of snow on a canopy holding 6 mm: in November (LAI 1, capacity 4.4 mm) the store
  // keeps 4.4 mm; in a leafless January (LAI_Min 0) it keeps nothing. What it lets go joins
  // the snowfall and the ground pack.
  struct row {
    int64_t month;
    double lai_min, kept;
  };
  for (const row& r : {row{11, 1.0, 4.4}, row{1, 0.0, 0.0}}) {
    canopy_cell c;
    c.rh[1] = 100.0;
    c.lai_min[1] = r.lai_min;
    c.store[1] = 6e-3;
    c.precip[1] = 2.0;
    c.swe[1] = 0.102;
    c.step(r.month);
    EXPECT_NEAR(c.store[1], r.kept / 1000.0, 1e-15) << r.month;
    EXPECT_NEAR(c.precip[1], 2.0 + 6.0 - r.kept, 1e-12) << r.month;
    EXPECT_NEAR(c.swe[1], 0.108 - r.kept / 1000.0, 1e-15) << r.month;
  }
}

TEST(CanopySnow, FullCanopyCatchesNothing) {
  canopy_cell c;
  c.rh[1] = 100.0;
  c.store[1] = 4.4e-3;
  c.precip[1] = 3.0;
  c.step(1);
  EXPECT_EQ(c.precip[1], 3.0);
}

TEST(CanopySnow, WarmAirUnloadsAtMostTheStore) {
  canopy_cell c;
  c.temp[1] = 2.0;
  c.rh[1] = 100.0;
  c.store[1] = 1e-3;
  c.step(1);
  const double unload = 1.99 * 5.8e-5 * 3600.0 / 1000.0;
  EXPECT_NEAR(c.drip[1], unload, 1e-12);
  EXPECT_NEAR(c.swe[1], unload, 1e-12);
  canopy_cell small;
  small.temp[1] = 2.0;
  small.rh[1] = 100.0;
  small.store[1] = 1e-4;
  small.step(1);
  EXPECT_NEAR(small.swe[1] + small.store[1] + small.sub[1], 1e-4, 1e-15);
  EXPECT_EQ(small.store[1], 0.0);
  EXPECT_EQ(small.present, 0);
}

TEST(CanopySnow, DryAirSublimatesWithoutVegetationHeights) {
  canopy_cell c;
  c.rh[1] = 30.0;
  c.solar[1] = 400.0;
  c.store[1] = 2e-3;
  c.step(1);
  // Worked by hand from the particle model at -5 C, wind 2 m/s, LAI 1, albedo 0.8:
  // Re 107.3, Sh 8.068, dm/dt -7.163e-10 kg/s, Ce 0.01371.
  EXPECT_NEAR(c.sub[1], 1.4728436957e-4, 1e-13);
  EXPECT_NEAR(c.store[1] + c.sub[1], 2e-3, 1e-15);
  EXPECT_NEAR(c.sublimated, c.sub[1] * 100.0, 1e-15);
}

TEST(CanopySnow, CellWithoutLeavesIsSkipped) {
  canopy_cell c;
  c.lai_max[1] = 0.0;
  c.precip[1] = 5.0;
  c.sub[1] = 7.0;
  c.drip[1] = 7.0;
  c.step(7);
  EXPECT_EQ(c.precip[1], 5.0);
  EXPECT_EQ(c.store[1], 0.0);
  EXPECT_EQ(c.sub[1], 0.0);
  EXPECT_EQ(c.drip[1], 0.0);
}

}  // namespace

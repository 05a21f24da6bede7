/*
 * Checks the hourly evaporation taken from a lake against fixed numbers, on a hand-built record of
 * one lake over one cell. The fixture owns the arrays and hands their addresses to the lake
 * record, so a call changes the fixture's own vectors and the tests read the results there.
 * Volume, level, run total and per-lake total must all move by the same amount of water. The edge
 * cases are saturated air, a lake holding too little water and a lake without area.
 */
#include "lake_evaporation.h"

#include <gtest/gtest.h>

#include <vector>

#include "channel_lakes.h"
#include "err_struct.h"

namespace {

TEST(SatVaporPressure, TwentyDegrees) { EXPECT_NEAR(sat_vapor_pressure(20.0), 19.87785, 5e-6); }

// One lake over one 1 km2 cell, its level 1 m above the ground.
struct one_lake {
  std::vector<long> row{0, 1}, col{0, 1};
  // Lakes, rows and cells count from 1, so slot 0 of these tables is padding. The pointers lead
  // into this object's own members, and a copy of it would still point at the original.
  long* point_lists[3] = {nullptr, row.data(), col.data()};
  long** search[2] = {nullptr, point_lists};
  long mask_row[2] = {0, 1};
  long* mask[2] = {nullptr, mask_row};
  std::vector<double> elev{0.0, 99.0}, h{0.0, 0.0};
  std::vector<long> lake_mask{0, 1}, flooded{0, 0}, numpts{0, 1}, cells{0, 1}, zero{0, 0};
  std::vector<double> volume{0.0, 1.0e6}, level{0.0, 100.0}, area{0.0, 1.0e6}, prev{0.0, 1.0e6},
      in_dv{0.0, 0.0}, cumulative{0.0, 5.0};
  chan_lake_arrays k;
  err_struct err;
  double total = 2.0;

  one_lake() {
    k.nlakes = 1;
    k.numpts = numpts.data();
    k.lake_search = search;
    k.lake_volume = volume.data();
    k.lake_elev = level.data();
    k.lake_area = area.data();
    k.prevlake_volume = prev.data();
    k.lake_cells = cells.data();
    k.lake_in_dv = in_dv.data();
    k.yes_static_lake = zero.data();
    k.yes_defined_curve_lake = zero.data();
    k.numrate = zero.data();
    k.w = 1000.0;
    k.ncells = 1;
    k.elev = elev.data();
    k.mask = mask;
    k.h = h.data();
    k.lake_mask = lake_mask.data();
    k.new_flooded_grid = flooded.data();
  }
};

TEST(LakeEvap, TakesOneHoursMassTransferEvaporationAndLowersTheLake) {
  one_lake l;
  lake_evap(l.k, 2.0, 20.0, 50.0, &l.total, l.cumulative.data(), &l.err);
  const double v = 120.9369;
  EXPECT_NEAR(l.total - 2.0, v, 1e-4);
  EXPECT_NEAR(l.cumulative[1] - 5.0, v, 1e-4);
  EXPECT_NEAR(l.volume[1], 1.0e6 - v, 1e-4);
  // The level follows the volume through the lake step.
  EXPECT_NEAR(l.level[1], 100.0 - v / 1.0e6, 1e-10);
  EXPECT_DOUBLE_EQ(l.prev[1], l.volume[1]);
}

TEST(LakeEvap, SaturatedAirAndEmptyLakes) {
  one_lake wet;
  lake_evap(wet.k, 2.0, 20.0, 100.0, &wet.total, wet.cumulative.data(), &wet.err);
  EXPECT_EQ(wet.total, 2.0);
  EXPECT_EQ(wet.volume[1], 1.0e6);

  one_lake low;  // less water than one hour takes: the lake empties and only that counts
  low.volume[1] = low.prev[1] = 50.0;
  // 50 m3 spread over 1.0e6 m2 is 0.00005 m of water above the ground at 99 m, so level and volume
  // agree.
  low.level[1] = 99.00005;
  lake_evap(low.k, 2.0, 20.0, 50.0, &low.total, low.cumulative.data(), &low.err);
  EXPECT_DOUBLE_EQ(low.total, 52.0);
  EXPECT_DOUBLE_EQ(low.cumulative[1], 55.0);
  EXPECT_EQ(low.volume[1], 0.0);

  one_lake dry;  // no area, no evaporation
  dry.area[1] = 0.0;
  lake_evap(dry.k, 2.0, 20.0, 50.0, &dry.total, dry.cumulative.data(), &dry.err);
  EXPECT_EQ(dry.total, 2.0);
}

}  // namespace

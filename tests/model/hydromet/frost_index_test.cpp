// The frozen-ground index from the hourly temperatures of a few cells.
#include "frost_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "snow_record.h"

namespace {

// Cells 1..n whose 24-hour tables start at `start` degrees, as the caller creates them.
struct frost_cells {
  explicit frost_cells(int n, double start)
      : temp(n + 1, start),
        snow(n + 1, 0.0),
        cfgi(n + 1, 0.0),
        hours((n + 1) * 25, start),
        sums(n + 1, 24.0 * start),
        lakes(n + 1, 0),
        cells(n) {}
  void step(double k = 0.5, int64_t olake_flag = 0) {
    frost_index(cells, snow.data(), olake_flag, lakes.data(), cfgi.data(), 0, nullptr, temp.data(),
                k, hours.data(), sums.data());
  }
  std::vector<double> temp, snow, cfgi, hours, sums;
  std::vector<long> lakes;
  int64_t cells;
};

TEST(FrostIndex, ColdHoursAddOneDegreeDayShareAndDecay) {
  frost_cells c(1, -24.0);
  const double rounded[] = {1.0, 1.99875, 2.99625};
  double expected = 0.0;
  for (double r : rounded) {
    c.step();
    expected = 0.99875 * expected + 1.0;
    EXPECT_NEAR(c.cfgi[1], expected, 1e-12);
    EXPECT_NEAR(c.cfgi[1], r, 1e-5);
  }
  EXPECT_DOUBLE_EQ(c.sums[1], -24.0 * 24.0);
}

TEST(FrostIndex, WarmMeanThawsTheIndexToZeroAndKeepsItThere) {
  frost_cells c(1, 5.0);
  c.cfgi[1] = 0.1;
  c.step();
  EXPECT_EQ(c.cfgi[1], 0.0);
  c.step();
  EXPECT_EQ(c.cfgi[1], 0.0);
}

TEST(FrostIndex, SnowInsulatesFreezingLessThanThawing) {
  // Cell 1 freezes under 1 m of snow, cell 2 thaws under it.
  frost_cells c(2, -24.0);
  c.snow[1] = c.snow[2] = 1.0;
  for (int h = 1; h <= 24; ++h) c.hours[2 * 25 + h] = 24.0;
  c.sums[2] = 24.0 * 24.0;
  c.temp[2] = 24.0;
  c.cfgi[2] = 10.0;
  c.step();
  const double decay = 0.99875 + 0.00125 * (1.0 - std::exp(-0.4 * 0.5 * 100.0));
  EXPECT_NEAR(c.cfgi[1], std::exp(-0.4 * 0.08 * 100.0), 1e-12);
  EXPECT_NEAR(c.cfgi[2], decay * 10.0 - std::exp(-0.4 * 0.5 * 100.0), 1e-12);
  EXPECT_NEAR(decay, 1.0, 1e-11);
}

TEST(FrostIndex, HourlyTableShiftsOldestOutOfTheSum) {
  frost_cells c(1, 0.0);
  c.temp[1] = -48.0;
  c.step();
  EXPECT_EQ(c.hours[25 + 1], -48.0);
  EXPECT_EQ(c.hours[25 + 2], 0.0);
  EXPECT_DOUBLE_EQ(c.sums[1], -48.0);
  EXPECT_NEAR(c.cfgi[1], 48.0 / 24.0 / 24.0, 1e-12);
}

TEST(FrostIndex, SumHoldsExactlyTheLastTwentyFourHours) {
  // Hours 1, 2, ..., 30 after a day at 0: each sum is that of the newest 24 hours alone.
  frost_cells c(1, 0.0);
  for (int hour = 1; hour <= 30; ++hour) {
    c.temp[1] = hour;
    c.step();
    const int oldest = std::max(1, hour - 23);
    EXPECT_DOUBLE_EQ(c.sums[1], (hour + oldest) * (hour - oldest + 1) / 2.0) << hour;
    EXPECT_EQ(c.hours[25 + 1], hour);
    EXPECT_EQ(c.hours[25 + 24], hour >= 24 ? hour - 23 : 0.0);
  }
}

TEST(FrostIndex, ChannelLakeCellKeepsZeroAndItsNeighbourFreezes) {
  frost_cells c(2, -24.0);
  std::vector<long> channel_lakes = {0, 3, 0};
  frost_index(c.cells, c.snow.data(), 0, c.lakes.data(), c.cfgi.data(), 1, channel_lakes.data(),
              c.temp.data(), 0.5, c.hours.data(), c.sums.data());
  EXPECT_EQ(c.cfgi[1], 0.0);
  EXPECT_NEAR(c.cfgi[2], 1.0, 1e-12);
}

TEST(FrostIndex, OverlandLakeCellKeepsZero) {
  frost_cells c(1, -30.0);
  c.lakes[1] = 1;
  c.step(0.5, 1);
  EXPECT_EQ(c.cfgi[1], 0.0);
}

TEST(FrostIndex, RunTakesTheLakesAsTheyAreNow) {
  // Cell 1 was flooded by its overland lake after start-up, cell 2 has dried out of it: the
  // index follows the lake's present cells, not the start-up map.
  snow_record r(2);
  main_var_struct& s = *r;
  d_alloc(&s.CFGI, 2, "CFGI");
  l_alloc(&s.oland_lake_mask, 2, "oland_lake_mask");
  l_alloc(&s.oland_lake_new, 2, "oland_lake_new");
  s.overland_lake_map = 1;
  s.oland_lake_mask[2] = 1;
  s.oland_lake_new[1] = 1;
  s.temp_hr.assign(3 * 25, -24.0);
  s.daily_temp.assign(3, -24.0 * 24.0);
  for (int64_t c = 1; c <= 2; ++c) {
    s.temper_gridded[c] = -24.0;
    s.CFGI[c] = 5.0;
  }
  err_struct err;
  frost_index(s, err);
  EXPECT_EQ(s.CFGI[1], 0.0);
  EXPECT_NEAR(s.CFGI[2], 0.99875 * 5.0 + 1.0, 1e-12);
}

TEST(FrostIndex, MeanJustAboveFreezingThawsAtTheThawingRateUnderSnow) {
  // +0.5 C under 10 cm of snow with K 0.5: the thaw is damped by exp(-0.4 x 0.5 x 10).
  frost_cells c(1, 0.5);
  c.snow[1] = 0.1;
  c.cfgi[1] = 1.0;
  c.step();
  const double decay = 0.99875 + 0.00125 * (1.0 - std::exp(-2.0));
  EXPECT_NEAR(c.cfgi[1], decay - 0.5 / 24.0 * std::exp(-2.0), 1e-12);
}

}  // namespace

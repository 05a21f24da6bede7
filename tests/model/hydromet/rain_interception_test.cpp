// Canopy interception of rain cell by cell.
#include "rain_interception.h"

#include <gtest/gtest.h>

namespace {

// Depths are in mm, rate and throughfall in mm/h, step in seconds: 3 mm/h over 600 s brings 0.5 mm
// to the cell.
struct case_row {
  const char* name;
  double capacity, coverage, held, rate, step;
  double throughfall, held_after;
};

// One cell of 10 m through one step; returns the intercepted volume (m3).
double intercept(const case_row& c, double& through, double& held,
                 const interception_season& season = {}, int64_t canopy_snow = 0,
                 double temperature = 10.0, double pxtemp = 0.0) {
  // Cells count from 1, so slot 0 of each array is filler and the single cell sits in slot 1. The
  // arrays are rebuilt on every call, so two calls share no state.
  double stor[2] = {0.0, c.capacity}, coef[2] = {0.0, c.coverage}, ri[2] = {0.0, c.rate};
  double eff[2] = {}, dep[2] = {0.0, c.held}, temp[2] = {0.0, temperature};
  double volume = 0.0;
  rain_intercept(
      c.step,
      {.cell_count = 1, .icep_stor = stor, .icep_coef = coef, .icep_dep = dep, .cell_size = 10.0},
      {.ri = ri, .ri_eff = eff}, volume, season,
      {.snow_canopy_intercept = canopy_snow, .temper_gridded = temp, .pxtemp = pxtemp});
  through = eff[1];
  held = dep[1];
  return volume;
}

TEST(RainIntercept, ThroughfallAndStoreFollowTheRoomLeft) {
  // Coverage also acts on a full store, so the held depth may exceed the capacity: in the fourth
  // row 1 mm falls, half stays, and 2.5 becomes 3.0 mm. A negative rate must give zero throughfall
  // and leave the store unchanged.
  const case_row rows[] = {
      {"store takes the whole step", 2.0, 0.0, 0.0, 3.0, 600.0, 0.0, 0.5},
      // 0.2 mm fills the store; coverage takes half of the 0.8 mm that passed it.
      {"store fills within the step", 2.0, 0.5, 1.8, 6.0, 600.0, 2.4, 2.4},
      {"full store without coverage passes the rain", 2.0, 0.0, 2.0, 6.0, 600.0, 6.0, 2.0},
      {"full store with coverage", 2.0, 0.5, 2.5, 6.0, 600.0, 3.0, 3.0},
      {"drizzle on a full store", 2.0, 0.0, 2.0, 0.6, 600.0, 0.6, 2.0},
      {"negative rate", 2.0, 0.5, 0.0, -1.0, 600.0, 0.0, 0.0},
  };
  for (const case_row& c : rows) {
    SCOPED_TRACE(c.name);
    double through = 0.0, held = 0.0;
    const double volume = intercept(c, through, held);
    EXPECT_NEAR(through, c.throughfall, 1e-12);
    EXPECT_NEAR(held, c.held_after, 1e-12);
    // The 10 m cell has 100 m2, and 1000 turns mm into m: 0.5 mm held is 0.05 m3.
    EXPECT_NEAR(volume, (c.held_after - c.held) * 100.0 / 1000.0, 1e-12);
  }
}

TEST(RainIntercept, InterceptionPlusThroughfallIsTheRain) {
  // 36 mm/h in 10 s steps over two hours, capacity 2.05 mm and coverage 0.5.
  const case_row c{"", 2.05, 0.5, 0.0, 36.0, 10.0, 0.0, 0.0};
  double stor[2] = {0.0, c.capacity}, coef[2] = {0.0, c.coverage}, ri[2] = {0.0, c.rate};
  double eff[2] = {}, dep[2] = {}, temp[2] = {};
  // The volume is never reset between steps, since the call adds to it; the final check expects
  // the total of all steps.
  double volume = 0.0, through = 0.0;
  for (int step = 0; step < 720; ++step) {
    rain_intercept(
        c.step,
        {.cell_count = 1, .icep_stor = stor, .icep_coef = coef, .icep_dep = dep, .cell_size = 10.0},
        {.ri = ri, .ri_eff = eff}, volume, {}, {.temper_gridded = temp});
    through += eff[1] * c.step / 3600.0;
  }
  // Each step brings 0.1 mm, so the store fills halfway through step 21. Of the 72 mm, 69.95 pass
  // it and coverage keeps half: 2.05 + 34.975 = 37.025.
  EXPECT_NEAR(dep[1], 37.025, 1e-9);
  EXPECT_NEAR(through, 34.975, 1e-9);
  EXPECT_NEAR(dep[1] + through, 72.0, 1e-9);
  EXPECT_NEAR(volume, 37.025 * 100.0 / 1000.0, 1e-9);
}

TEST(RainIntercept, SeasonalDivisorShrinksStoreAndCoverage) {
  // January at latitude 40 with the table of months: capacity 2 becomes 0.5 mm.
  const interception_season winter{.seasonal = true, .month = 1, .latitude = 40.0};
  const case_row c{"", 2.0, 0.8, 0.0, 6.0, 600.0, 0.0, 0.0};
  double through = 0.0, held = 0.0;
  intercept(c, through, held, winter);
  // The divisor 4 also cuts coverage from 0.8 to 0.2. Of 1 mm of rain, 0.5 fills the store and 0.1
  // of the rest is kept, leaving 0.4 mm, or 2.4 mm/h.
  EXPECT_NEAR(held, 0.5 + 0.2 * 0.5, 1e-12);
  EXPECT_NEAR(through, 0.5 / 600.0 * 3600.0 * 0.8, 1e-12);
}

TEST(RainIntercept, SnowPassesToTheSnowCanopy) {
  const case_row c{"", 2.0, 0.5, 0.0, 6.0, 600.0, 0.0, 0.0};
  double through = 0.0, held = 0.0;
  // Air at 0.5 lies below the threshold of 1.0, so the rate passes unchanged and nothing is
  // stored.
  EXPECT_EQ(intercept(c, through, held, {}, 1, 0.5, 1.0), 0.0);
  EXPECT_EQ(through, 6.0);
  EXPECT_EQ(held, 0.0);
  // Above the threshold the canopy catches rain again.
  intercept(c, through, held, {}, 1, 1.5, 1.0);
  EXPECT_EQ(through, 0.0);
}

TEST(RainIntercept, ChannelLakeCellPassesTheRain) {
  double stor[2] = {0.0, 2.0}, coef[2] = {0.0, 0.5}, ri[2] = {0.0, 6.0}, eff[2] = {};
  double dep[2] = {}, temp[2] = {};
  // Without the mask this cell would hold the whole 1 mm in its empty 2 mm store, so full
  // throughfall shows that the mask took effect.
  long lake[2] = {0, 1};
  double volume = 0.0;
  rain_intercept(600.0,
                 {.cell_count = 1,
                  .icep_stor = stor,
                  .icep_coef = coef,
                  .icep_dep = dep,
                  .cell_size = 10.0,
                  .chan_lakes = 1,
                  .lake_mask = lake},
                 {.ri = ri, .ri_eff = eff}, volume, {}, {.temper_gridded = temp});
  EXPECT_EQ(eff[1], 6.0);
  EXPECT_EQ(volume, 0.0);
}

}  // namespace

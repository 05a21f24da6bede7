// The snow members on a hand-filled long-term record: when the snow model runs and how the melt
// water reaches the surface.
#include <gtest/gtest.h>

#include <cmath>

#include "day_fractions.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "simulation_clock.h"
#include "snow_record.h"
#include "water_storage.h"

namespace {

class SnowStepsTest : public ::testing::Test {
 protected:
  snow_record r_{3};
  main_var_struct& s_ = *r_;
  err_struct err_;
  void SetUp() override {
    s_.update_tolerance = kUpdateTolerance;
    s_.ov_active = 1;
    s_.current_time = 100.0;
  }
  // One call of the snow member at the clock, then the clock moves by `interval` days.
  void snow_call(double interval) {
    s_.snow_next_time = s_.current_time;
    mainloop_snowmelt(s_, err_);
    s_.snow_next_time = s_.current_time + interval;
    s_.current_time += interval;
  }
  // Melt water of `amount` (m) released at `rate` per hour in the single wave of `cell`.
  void waiting(int64_t cell, double amount, double rate) {
    s_.Melt_Waves[cell][1][0] = amount;
    s_.Melt_Waves[cell][1][1] = rate;
    s_.snow_melt_to_ov[cell] = amount;
    s_.snowdepth[cell] = 0.1;
  }
  void release_after(double seconds) {
    s_.melt_routing_on = 1;
    s_.melt_present = 1;
    s_.melt_ov_next_time = s_.current_time;
    s_.melt_ov_last_time = s_.current_time - seconds / 86400.0;
    s_.melt_ov_interval_days = seconds / 86400.0;
    mainloop_snow_melt_to_ov(s_, err_);
  }
};

TEST_F(SnowStepsTest, TemperatureIndexRunsOnceTheHourIsComplete) {
  s_.nwsrfs_snow = 1;
  s_.current_month = 1;
  s_.current_day = 10;
  s_.snow_fell = 1;
  s_.snowdepth[1] = 0.25;
  s_.temper_gridded[1] = 5.0;
  s_.MF_Max[1] = s_.MF_Min[1] = 0.9;
  s_.SNOW_PRECIP_6HR[1][1] = 4.0;
  s_.snow_interval_days = kHour / 2.0;
  s_.snow_last_time = s_.current_time - kHour / 2.0;
  snow_call(kHour / 2.0);
  EXPECT_EQ(s_.snowdepth[1], 0.25);
  EXPECT_EQ(s_.SNOW_PRECIP_6HR[1][2], 0.0);
  EXPECT_NEAR(s_.time_from_update, 0.5, 1e-9);
  testing::internal::CaptureStdout();
  snow_call(kHour / 2.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The step spans the half hour since the previous update, whose call did no work: the melt
  // factor 0.9 × 0.5 / 6 at 5 C melts 0.375 mm, of which the held water 0.011875 mm stays.
  EXPECT_NEAR(s_.snowdepth[1], 0.25 - (0.375 - 0.011875) / 1000.0, 1e-12);
  EXPECT_EQ(s_.SNOW_PRECIP_6HR[1][2], 4.0);
  EXPECT_EQ(s_.SNOW_PRECIP_6HR[1][1], 0.0);
  EXPECT_EQ(s_.time_from_update, 0.0);
  // The melt waits, so its release is scheduled from now.
  EXPECT_EQ(s_.melt_routing_on, 1);
  EXPECT_NEAR(s_.melt_ov_next_time, s_.current_time - kHour / 2.0, 1e-9);
  EXPECT_NEAR(s_.snow_last_time, s_.current_time - kHour / 2.0, 1e-9);
}

TEST_F(SnowStepsTest, EnergyBalanceRunsAtEveryCallAndMarksSnowCells) {
  s_.eb_snow = 1;
  s_.snow_fell = 1;
  s_.snow_no_infiltrate = 1;
  s_.snowdepth[2] = 0.25;
  s_.temper_gridded[2] = 5.0;
  s_.snow_interval_days = kHour / 4.0;
  s_.snow_last_time = s_.current_time - kHour / 4.0;
  snow_call(kHour / 4.0);
  const double after_one = s_.snowdepth[2];
  EXPECT_LT(after_one, 0.25);
  EXPECT_EQ(s_.snow_no_infil_cell[1], 0);
  EXPECT_EQ(s_.snow_no_infil_cell[2], 1);
  snow_call(kHour / 4.0);
  EXPECT_NEAR(0.25 - s_.snowdepth[2], 2.0 * (0.25 - after_one), 1e-12);
}

// January snowfall of 5 mm on a canopy of leaf area 2 (capacity 8.8 mm) at -5 C: the canopy
// takes 0.7 x 8.8 x (1 - exp(-5 / 8.8)) mm of it, and the run total books that over 100 m2.
TEST_F(SnowStepsTest, CanopyStepBooksTheSnowfallItCatches) {
  s_.eb_snow = 1;
  s_.snow_fell = 1;
  s_.snow_canopy_intercept = 1;
  s_.snow_pxtemp_value = 0.0;
  s_.current_month = 1;
  s_.SHD[1] = 1.0;
  s_.LAI_Min[1] = 2.0;
  s_.LAI_Max[1] = 4.0;
  s_.temper_gridded[1] = -5.0;
  s_.H_Val[1] = 5.0;
  s_.snowdepth[1] = 0.1;
  s_.snow_interval_days = kHour;
  s_.snow_last_time = s_.current_time - kHour;
  snow_call(kHour);
  const double caught_mm = 0.7 * 8.8 * (1.0 - std::exp(-5.0 / 8.8));
  EXPECT_NEAR(s_.snow_intercept_volume, caught_mm / 1000.0 * 100.0, 1e-12);
  // A canopy already full catches nothing more.
  s_.Intercepted_Snow[1] = 8.8 / 1000.0;
  s_.H_Val[1] = 5.0;
  const double before = s_.snow_intercept_volume;
  snow_call(kHour);
  EXPECT_NEAR(s_.snow_intercept_volume, before, 1e-15);
}

TEST_F(SnowStepsTest, ReleaseTakesTheHoursRateForEachHourOfTheStep) {
  struct row {
    const char* name;
    double seconds, released;
  };
  for (const row& r : {row{"an hour", 3600.0, 0.002}, row{"two hours", 7200.0, 0.004},
                       row{"ten minutes", 600.0, 0.002 / 6.0}}) {
    SCOPED_TRACE(r.name);
    waiting(1, 0.005, 0.002);
    s_.h[1] = 0.0;
    release_after(r.seconds);
    EXPECT_NEAR(s_.h[1], r.released, 1e-15);
    EXPECT_NEAR(s_.snow_melt_to_ov[1] + s_.h[1], 0.005, 1e-15);
    EXPECT_NEAR(s_.Melt_Waves[1][1][0], 0.005 - r.released, 1e-15);
    EXPECT_EQ(s_.melt_present, 1);
  }
}

TEST_F(SnowStepsTest, VanishedPackReleasesItsWholeWave) {
  waiting(3, 0.005, 0.001);
  s_.snowdepth[3] = 0.0;
  release_after(3600.0);
  EXPECT_NEAR(s_.h[3], 0.005, 1e-15);
  EXPECT_EQ(s_.snow_melt_to_ov[3], 0.0);
  EXPECT_EQ(s_.Melt_Waves[3][1][1], 0.0);
  EXPECT_EQ(s_.melt_present, 0);
}

TEST_F(SnowStepsTest, LakeAndHeadBoundaryCellsKeepTheirMelt) {
  long lakes[4] = {0, 1, 0, 0};
  s_.chan_lakes = 1;
  s_.lake_mask = lakes;
  s_.ov_boundary = 1;
  for (long type : {2L, 3L, 9L}) {
    s_.boundary_type[2] = type;
    waiting(1, 0.004, 0.004);
    waiting(2, 0.004, 0.004);
    waiting(3, 0.004, 0.004);
    s_.h[3] = 0.0;
    release_after(3600.0);
    EXPECT_EQ(s_.snow_melt_to_ov[1], 0.004) << type;
    EXPECT_EQ(s_.snow_melt_to_ov[2], 0.004) << type;
    EXPECT_EQ(s_.h[1] + s_.h[2], 0.0) << type;
    // The last cell is released like any other.
    EXPECT_NEAR(s_.h[3], 0.004, 1e-15) << type;
  }
  s_.lake_mask = nullptr;
}

TEST_F(SnowStepsTest, SnowCalibrationKeepsTheSurfaceDryAndAsleep) {
  s_.ov_active = 0;
  s_.snow_calibrate = 1;
  waiting(1, 0.005, 0.002);
  release_after(3600.0);
  EXPECT_EQ(s_.h[1], 0.0);
  EXPECT_NEAR(s_.snow_melt_to_ov[1], 0.003, 1e-15);
  EXPECT_EQ(s_.ov_active, 0);
}

TEST_F(SnowStepsTest, MeltOnADrySurfaceRestartsTheSurfaceSteps) {
  s_.ov_active = 0;
  s_.base_time_step = 30.0;
  waiting(1, 0.005, 0.002);
  release_after(3600.0);
  EXPECT_EQ(s_.ov_active, 1);
  EXPECT_EQ(s_.ov_interval, 30.0);
  EXPECT_EQ(s_.ov_last_time, s_.current_time);
  EXPECT_EQ(s_.melt_ov_next_time, s_.current_time + 3600.0 / 86400.0);
}

TEST_F(SnowStepsTest, ReleaseWithNothingWaitingSleepsUntilTheNextEvent) {
  s_.event_number = 1;
  s_.event_start_jul[2] = 130.0;
  s_.ov_interval_days = 0.01;
  s_.melt_routing_on = 1;
  s_.melt_present = 0;
  s_.melt_ov_next_time = s_.current_time;
  mainloop_snow_melt_to_ov(s_, err_);
  EXPECT_EQ(s_.melt_routing_on, 0);
  EXPECT_EQ(s_.melt_ov_next_time, 130.0);
  EXPECT_NEAR(s_.melt_ov_last_time, 129.99, 1e-12);
}

// A spruce cell (leaf area 2 in January, capacity 8.8 mm) holding 2 mm of snow in its canopy
// and none on the ground, in 2 m/s of wind at 50 % humidity without sunshine, hour by hour.
class CanopySnowStepTest : public SnowStepsTest {
 protected:
  void SetUp() override {
    SnowStepsTest::SetUp();
    s_.eb_snow = 1;
    s_.snow_canopy_intercept = 1;
    s_.snow_fell = 1;
    s_.current_month = 1;
    s_.snow_interval = 3600.0;
    s_.snow_interval_days = kHour;
    s_.snow_last_time = s_.current_time - kHour;
    s_.SHD[1] = 1.0;
    s_.LAI_Min[1] = s_.LAI_Max[1] = 2.0;
    s_.albedo_w_snow[1] = 0.8;
    s_.vel_gridded[1] = 2.0;
    s_.Intercepted_Snow[1] = 0.002;
  }
};

TEST_F(CanopySnowStepTest, CanopySnowGoesOnSublimatingAfterTheGroundSnowHasGone) {
  // At -5 C the particles' mass balance gives 0.11958 mm in the first hour and, from the
  // smaller store, 0.11524 mm in the second.
  s_.temper_gridded[1] = -5.0;
  const double first = 1.1958261026616285e-4, second = 1.152398241542576e-4;
  snow_call(kHour);
  EXPECT_NEAR(s_.Sublimated_from_Canopy[1], first, 1e-15);
  EXPECT_EQ(s_.snow_fell, 1);
  snow_call(kHour);
  EXPECT_NEAR(s_.Sublimated_from_Canopy[1], second, 1e-15);
  EXPECT_NEAR(s_.Intercepted_Snow[1], 0.002 - first - second, 1e-15);
  EXPECT_NEAR(s_.canopy_sublimation_volume, (first + second) * 100.0, 1e-12);
  EXPECT_EQ(s_.Drip_from_Canopy[1], 0.0);
  EXPECT_EQ(s_.snowdepth[1], 0.0);
  // The snow the canopy still holds stays in the stored water.
  EXPECT_NEAR(snow_storage(s_), (0.002 - first - second) * 100.0, 1e-12);
}

TEST_F(CanopySnowStepTest, WarmCanopyDripsOntoTheGround) {
  // At +2 C: 0.17046 mm sublimates and 1.99 K x 5.8e-5 x 3600 s / 1000 = 0.415512 mm drops to
  // the ground in the first hour; what the canopy loses is those two and nothing more.
  s_.temper_gridded[1] = 2.0;
  const double sublimated = 1.704604793422847e-4, drip = 1.99 * 5.8e-5 * 3.6;
  snow_call(kHour);
  EXPECT_NEAR(s_.Sublimated_from_Canopy[1], sublimated, 1e-15);
  EXPECT_NEAR(s_.Drip_from_Canopy[1], drip, 1e-15);
  EXPECT_NEAR(0.002 - s_.Intercepted_Snow[1], sublimated + drip, 1e-15);
  // The drip joins the ground pack, part of it melting in the same hour.
  EXPECT_NEAR(s_.snowdepth[1] + s_.snow_melt_to_ov[1], drip, 1e-15);
}

TEST_F(CanopySnowStepTest, SnowFlagFallsOnceCanopyAndGroundAreBare) {
  // 0.001 mm drops at once at +2 C and melts within the hour: no snow is left anywhere.
  s_.temper_gridded[1] = 2.0;
  s_.Intercepted_Snow[1] = 1e-6;
  snow_call(kHour);
  EXPECT_EQ(s_.Intercepted_Snow[1], 0.0);
  EXPECT_EQ(s_.snowdepth[1], 0.0);
  EXPECT_EQ(s_.snow_fell, 0);
}

}  // namespace

// The soil-moisture member on a record of three cells of a redistribution soil.

#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "day_fractions.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "simulation_clock.h"

namespace {

// Calls mainloop_soil_moisture directly on a hand-filled record and checks the evapotranspiration
// books, the schedule and the surface water content. SetUp makes the step due at once by setting
// the current time equal to sm_next_time; each test then changes switches or the clock before
// calling. Cells 1 and 2 have 40 cm of soil above the water table and cell 3 has none, so one call
// covers both cases. The surface content in theta_all comes from the top layer's water, from the
// redistribution front or from the porosity, depending on those switches.
class SoilMoistureStepTest : public ModelStateTest {
 protected:
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 3;
    s.grid_size = 10.0;
    s.long_term = 1;
    s.inf_redistribution = 1;
    s.inf_moisture_state = 1;
    s.update_tolerance = kUpdateTolerance;
    s.top_layer_depth = 10.0;
    s.soil_moist_depth = 40.0;
    for (double** a : {&s.pot_et,     &s.pot_aet,      &s.bottomfav,      &s.bottomfav2,
                       &s.h,          &s.Ws1,          &s.Ws1_L1,         &s.Ws1_L2,
                       &s.soil_depth, &s.sm_inf_depth, &s.DIRECT_EVAP,    &s.L1L2_Flux,
                       &s.gwrechage,  &s.ri,           &s.phi_map,        &s.thr_map,
                       &s.ks_map,     &s.lam_map,      &s.field_capacity, &s.Wp,
                       &s.teta_n,     &s.theta_all}) {
      d_alloc(a, 3, "cells");
    }
    l_alloc(&s.yes_exfil, 3, "cells");
    for (int64_t i = 1; i <= 3; ++i) {
      s.phi_map[i] = 0.45;
      s.thr_map[i] = 0.05;
      s.ks_map[i] = 1e-6;
      s.lam_map[i] = 0.3;
      s.field_capacity[i] = 0.3;
      s.Wp[i] = 0.1;
      s.soil_depth[i] = 40.0;
      s.Ws1_L1[i] = 2.0;
      s.Ws1_L2[i] = 6.0;
      s.teta_n[i] = 0.33;
      // A rate per second that adds up to 0.01 cm over the one-hour interval.
      s.pot_aet[i] = 0.01 / 3600.0;
    }
    // Zero depth puts the water table of cell 3 at the surface, which leads to the porosity as its
    // content and to its yes_exfil mark.
    s.soil_depth[3] = 0.0;
    s.sm_last_time = 100.0;
    s.sm_next_time = 100.0 + kHour;
    s.sm_interval_days = kHour;
    s.current_time = 100.0 + kHour;
  }
};

TEST_F(SoilMoistureStepTest, AccountsEvapotranspirationAndRefreshesTheSurfaceContent) {
  main_var_struct& s = *s_;
  mainloop_soil_moisture(s, err_);
  // No cell gives more than the hour's 0.01 cm demand.
  EXPECT_GT(s.soil_et_depth, 0.0);
  // 0.01 cm is 0.0001 m, so three cells can give at most 0.0003 m; the 1e-15 allows for rounding.
  EXPECT_LE(s.soil_et_depth, 3 * 0.0001 + 1e-15);
  // soil_et_depth is a sum of depths over the cells, and one cell of 10 m by 10 m turns it into a
  // volume with the factor 100.
  EXPECT_DOUBLE_EQ(s.total_et_volume, s.soil_et_depth * 100.0);
  EXPECT_DOUBLE_EQ(s.sm_next_time, 100.0 + 2 * kHour);
  EXPECT_DOUBLE_EQ(s.theta_all[1], s.Ws1_L1[1] / 10.0);
  EXPECT_DOUBLE_EQ(s.theta_all[3], 0.45);  // no zone above the water table
  EXPECT_EQ(s.yes_exfil[3], 1);

  // During a redistribution the surface shows the front's content.
  s.redist_in_progress = 1;
  // The first call moved sm_next_time on by an hour, so the clock has to follow or the second call
  // would do nothing.
  s.current_time = s.sm_next_time;
  mainloop_soil_moisture(s, err_);
  EXPECT_DOUBLE_EQ(s.theta_all[1], 0.33);
}

TEST_F(SoilMoistureStepTest, NothingHappensInSnowCalibrationOrOffSchedule) {
  main_var_struct& s = *s_;
  // The step is due by the clock here, so the switch alone has to hold it back.
  s.snow_calibrate = 1;
  mainloop_soil_moisture(s, err_);
  EXPECT_DOUBLE_EQ(s.sm_last_time, 100.0);
  s.snow_calibrate = 0;
  // Half an hour is before sm_next_time; the unchanged sm_last_time and the untouched 2.0 cm in
  // the top layer show that the call returned without work.
  s.current_time = 100.0 + kHour / 2;
  mainloop_soil_moisture(s, err_);
  EXPECT_DOUBLE_EQ(s.sm_last_time, 100.0);
  EXPECT_DOUBLE_EQ(s.Ws1_L1[1], 2.0);
}

// Layered soils show the first horizon's content: its water over the horizon's own depth, and
// its porosity where no zone lies above the water table, whatever the redistribution does.
TEST_F(SoilMoistureStepTest, LayeredSoilsShowTheirFirstHorizonsContent) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 0;
  s.inf_multi_layer = 1;
  s.redist_in_progress = 1;
  // Deliberately differs from the first horizon's 10 cm: dividing by this depth instead would
  // double the expected content.
  s.top_layer_depth = 5.0;
  l_alloc(&s.soiltype, 3, "cells");
  // The index must match the soil type 2 given to the cells below; the two depths add up to the 40
  // cm soil depth.
  layered& soil = s.layered_soils[2];
  soil.depth[0] = 10.0;
  soil.depth[1] = 30.0;
  for (int k = 0; k < 3; ++k) {
    soil.porosity[k] = 0.4 - 0.05 * k;
    soil.field_capacity[k] = 0.3;
    soil.wilting_point[k] = 0.1;
    soil.residual_sat[k] = 0.05;
    soil.hyd_cond[k] = 0.36;
    soil.pore_index[k] = 0.3;
  }
  for (int64_t i = 1; i <= 3; ++i) s.soiltype[i] = 2;
  mainloop_soil_moisture(s, err_);
  EXPECT_GT(s.soil_et_depth, 0.0);
  EXPECT_DOUBLE_EQ(s.total_et_volume, s.soil_et_depth * 100.0);
  ASSERT_GT(s.Ws1_L1[1], 0.0);
  EXPECT_DOUBLE_EQ(s.theta_all[1], s.Ws1_L1[1] / 10.0);
  // This is the first horizon's own porosity, not the 0.45 that phi_map still holds for the cell.
  EXPECT_DOUBLE_EQ(s.theta_all[3], 0.4);
}

}  // namespace

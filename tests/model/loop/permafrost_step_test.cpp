// The permafrost member: its schedule, the interval it hands over and the water contents it
// maps and clears.

#include <gtest/gtest.h>

#include "allocators.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state_test.h"
#include "permafrost_model.h"

namespace {

// Two permafrost cells of one class with three nodes at 0, 1 and 2 m, frozen at -3 C.
class PermafrostStepTest : public ModelStateTest {
 protected:
  void SetUp() override {
    s.options.permafrost_gipl = 1;
    s.cell_count = 2;
    // Times here are in days, so this tolerance is 0.0864 s.
    s.update_tolerance = 1e-6;
    s.hmet_temperature = 10.0;
    permalayered& p = s.permafrost_soil;
    for (double*** t : {&p.Thick, &p.Tfr, &p.Wvol, &p.Wunf, &p.Tfr2, &p.Bclv, &p.Cclv, &p.Cond_th,
                        &p.Cond_fr, &p.Cvol}) {
      d2_alloc(1, 1, t, "layer");
    }
    // Rows and nodes are counted from 1. Depth[1][1] is never assigned below, so the surface node
    // at 0 m relies on what the allocation leaves there.
    d2_alloc(1, 3, &p.Depth, "Depth");
    l_alloc(&p.Dn_nums, 1, "Dn_nums");
    l_alloc(&p.Layer_nums, 1, "Layer_nums");
    d_alloc(&p.P1, 4, "P1");
    d_alloc(&p.Q1, 4, "Q1");
    p.soil_count = 1;
    p.Dn_nums[1] = 3;
    p.Layer_nums[1] = 1;
    p.Depth[1][2] = 1.0;
    p.Depth[1][3] = 2.0;
    // One 5 m layer reaches below the deepest node at 2 m, so all three nodes share its
    // properties.
    p.Thick[1][1] = 5.0;
    p.Wvol[1][1] = 0.3;
    p.Tfr2[1][1] = 0.05;
    p.Bclv[1][1] = -0.5;
    p.Cclv[1][1] = 1.0;
    p.Cond_th[1][1] = 1.5;
    p.Cond_fr[1][1] = 2.0;
    p.Cvol[1][1] = 2e6;
    l_alloc(&s.permaf_mask, 2, "permaf_mask");
    l_alloc(&s.GIPL_soiltype, 2, "GIPL_soiltype");
    // Both cells point at class 1, the only row the soil tables have.
    for (long i = 1; i <= 2; ++i) s.permaf_mask[i] = s.GIPL_soiltype[i] = 1;
    d2_alloc(2, 3, &s.perma_tem, "perma_tem");
    d2_alloc(2, 3, &s.THETA_GIPL, "THETA_GIPL");
    l2_alloc(2, 3, &s.node_toGIPL, "node_toGIPL");
    d_alloc(&s.U1, 3, "U1");
    d_alloc(&s.snowdensity, 2, "snowdensity");
    d_alloc(&s.gipl_temperature, 2, "gipl_temperature");
    d_alloc(&s.gipl_snowdepth, 2, "gipl_snowdepth");
    for (long i = 1; i <= 2; ++i) {
      for (long k = 1; k <= 3; ++k) {
        s.perma_tem[i][k] = -3.0;
        s.THETA_GIPL[i][k] = 0.2;
      }
    }
  }

  main_var_struct& s = *s_;
  err_struct err;
};

TEST_F(PermafrostStepTest, OwnTimeStepHandsOverTheScheduledInterval) {
  s.gipl_timestep_given = 1;
  s.gipl_interval_days = 1.0 / 24.0;
  s.gipl_last_time = 10.0;
  s.gipl_next_time = 10.0 + 1.0 / 24.0;
  // 5e-7 day is 0.0432 s, half the tolerance. The time since the last run is thus 3600.0432 s,
  // while the reference below is stepped by 3600.
  s.current_time = s.gipl_next_time + 5e-7;  // passed the due time within the tolerance
  // The same column stepped directly over one hour.
  double** expected = nullptr;
  d2_alloc(2, 3, &expected, "expected");
  for (long k = 1; k <= 3; ++k) expected[1][k] = expected[2][k] = -3.0;
  // Each vector has one element more than its cells or nodes, because index 0 goes unused.
  std::vector<double> snow(3), density(3), upper(3), work(4);
  const permafrost_cells cells{.cell_count = 2,
                               .permaf_mask = s.permaf_mask,
                               .soil_class = s.GIPL_soiltype,
                               .soil = &s.permafrost_soil};
  // This has to run before mainloop_GIPL: both read s.THETA_GIPL, which the loop step clears to
  // zero. Temperatures go to the separate table, so the model's own column still starts at -3 C.
  GIPL(3600, cells,
       {.perma_tem = expected,
        .cell_snowdepth = snow.data(),
        .U1 = work.data(),
        .cell_snowdensity = density.data(),
        .upper_temp = upper.data(),
        .THETA_GIPL = s.THETA_GIPL},
       {.air_temp = 10.0, .call_count = 1.0});
  mainloop_GIPL(s, err);
  for (long k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(s.perma_tem[1][k], expected[1][k]) << k;
  // Without this check, two columns that both stayed at -3 C would also agree.
  EXPECT_NE(s.perma_tem[1][2], -3.0);
  // Its water contents are cleared and the schedule moves on from the clock.
  for (long k = 1; k <= 3; ++k) EXPECT_EQ(s.THETA_GIPL[2][k], 0.0);
  EXPECT_EQ(s.gipl_call_count, 0.0);
  EXPECT_EQ(s.gipl_step_count, 2);
  // The next time counts from the clock, not from the missed due time, so the 5e-7 day overshoot
  // carries into the schedule.
  EXPECT_DOUBLE_EQ(s.gipl_next_time, s.current_time + 1.0 / 24.0);
  d2_free(&expected);
}

TEST_F(PermafrostStepTest, UnderOneSecondIsHandedOverAsNoTimeAndFollowsTheInfiltration) {
  s.gipl_last_time = 10.0;
  // 0.9 s is above the tolerance but less than one whole second.
  s.current_time = s.gipl_next_time = 10.0 + 0.9 / 86400.0;
  // gipl_timestep_given is not set in this test, so the times expected below are these two
  // infiltration times.
  s.infil_last_time = 11.0;
  s.infil_next_time = 12.0;
  mainloop_GIPL(s, err);
  // Exact equality holds only if no time passes, since air at 10 C changes the column in the
  // hourly test.
  for (long k = 1; k <= 3; ++k) EXPECT_EQ(s.perma_tem[1][k], -3.0);
  EXPECT_EQ(s.gipl_last_time, 11.0);
  EXPECT_EQ(s.gipl_next_time, 12.0);
}

TEST_F(PermafrostStepTest, OffScheduleOnlyCountsThePassAndMapsNothingWithoutAWaterMethod) {
  // A full day early, far outside the tolerance, so the model is not due.
  s.current_time = 5.0;
  s.gipl_next_time = 6.0;
  mainloop_GIPL(s, err);
  EXPECT_EQ(s.gipl_call_count, 1.0);
  // A run that is due would have cleared this to zero.
  EXPECT_EQ(s.THETA_GIPL[1][1], 0.2);
  EXPECT_EQ(s.perma_tem[1][1], -3.0);
}

}  // namespace

// The drain and BMP members on the small watershed's four cells: what they book, the schedule
// they keep and the grid size they hand their kernels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "allocators.h"
#include "drain_bmp_records.h"
#include "event_cycle_fixture.h"
#include "loop_steps.h"
#include "model_state.h"

namespace {

class PipeAndBmpStepsTest : public EventCycleTest {
 protected:
  // Junction 1 in cell 1 spills 0.1 m above its ground under a 1 m2 plan area when the
  // surcharge release is on; junction 2 is the overland outlet in cell 2.
  void drain_network() {
    main_var_struct& s = *s_;
    s.storm_drain = 1;
    s.drain = std::make_unique<drain_var_struct>();
    drain_var_struct& d = *s.drain;
    d.num_junctions = 2;
    d.num_links = 1;
    for (long** a : {&d.us_junc, &d.ds_junc, &d.nnodes, &d.drain_junc_gnum}) l_alloc(a, 2, "j");
    for (double** a : {&d.Q_junc, &d.junc_head, &d.As_sjunc, &d.ground_elev,
                       &d.grate_sidelength_junc, &d.grate_dia_sjunc, &d.q_to_cell}) {
      d_alloc(a, 2, "j");
    }
    d_alloc(&d.ov_superlink_vol, kCells, "ov_superlink_vol");
    for (long*** t : {&d.inlet_type, &d.superlink_node_gnum}) l2_alloc(3, 2, t, "node");
    for (double*** t : {&d.Q_node, &d.slink_node_depth, &d.slink_node_Zinv,
                        &d.grate_sidelength_node, &d.grate_dia_node, &d.node_ground_elev, &d.As}) {
      d2_alloc(3, 2, t, "node");
    }
    d.inlet_type[0][1] = 1;
    d.inlet_type[0][2] = 888;
    d.drain_junc_gnum[1] = 1;
    d.drain_junc_gnum[2] = 2;
    d.us_junc[1] = 1;
    d.ds_junc[1] = 2;
    d.nnodes[1] = 1;
    d.As_sjunc[1] = 1.0;
    d.ground_elev[1] = 100.0;
    d.junc_head[1] = 100.1;
    d.grate_sidelength_junc[1] = 0.6;
    s.drain_interval_days = s.ov_interval_days;
    s.drain_next_time = s.current_time;
    s.drain_last_time = s.current_time - s.ov_interval_days;
  }
};

TEST_F(PipeAndBmpStepsTest, DrainDeliveriesToTheSurfaceAreBookedByTheReleaseRule) {
  for (const long release : {0L, 1L}) {
    drain_network();
    main_var_struct& s = *s_;
    s.high_head_release = release;
    s.h[1] = 0.1;
    s.h[2] = 0.0;
    const double to_ov = s.drain_to_ov;
    const double ov_in = s.drain_ov_in;
    testing::internal::CaptureStdout();
    mainloop_drains(s, err_);
    const std::string out = testing::internal::GetCapturedStdout();
    const drain_var_struct& d = *s.drain;
    if (release == 0) {
      // The grate takes 0.0942 m3/s for 10 s; the outlet returns it to cell 2.
      EXPECT_NEAR(d.ov_to_drain_total, 0.942262,
                  1e-5);  // the step is 10 s to the clock's precision
      EXPECT_NEAR(d.drain_to_ov_total, d.ov_to_drain_total, 1e-12);
      EXPECT_NEAR(s.h[2] * 100.0, d.ov_to_drain_total, 1e-12);
    } else {
      // Junction 1 spills 0.01 m3/s onto its cell: booked as a delivery to the surface at the
      // interior junction; the negative flow it passes on is reported and not moved.
      EXPECT_NEAR(d.ov_to_drain_total, -0.1, 1e-6);
      EXPECT_NEAR(d.drain_to_ov_total, 0.1, 1e-6);
      EXPECT_NEAR(s.h[1], 0.101, 1e-8);
      EXPECT_NE(out.find("Flow from drain junction 2 to overland cell 2 is negative \n"),
                std::string::npos)
          << out;
    }
    EXPECT_NEAR(s.drain_to_ov - to_ov, d.drain_to_ov_total, 1e-15);
    EXPECT_NEAR(s.drain_ov_in - ov_in, d.ov_to_drain_total, 1e-15);
    EXPECT_EQ(d.q_to_cell[1] + d.q_to_cell[2], 0.0);
    EXPECT_EQ(d.ov_superlink_vol[1], 0.0);
    EXPECT_DOUBLE_EQ(s.drain_next_time, s.current_time + s.drain_interval_days);
    EXPECT_EQ(s.ov_active, 1);  // water reached the resting grid
  }
}

// Drain water that reaches a resting grid wakes the overland members and their constituent
// clocks for the next pass; a long-term network that has nothing to move sleeps with the
// overland clock until the next event.
TEST_F(PipeAndBmpStepsTest, DrainWaterWakesTheRestingGridAndAnIdleNetworkSleepsWithIt) {
  drain_network();
  main_var_struct& s = *s_;
  const double now = s.current_time;
  const double next_event = start_ + 1.0;
  s.h[1] = 0.1;
  s.ov_active = 0;
  s.ov_con_trans = 1;
  s.first_order_reactions = 1;
  s.inf_redistribution = 1;
  s.ov_next_time = s.ov_trans_next = next_event;
  testing::internal::CaptureStdout();
  mainloop_drains(s, err_);
  testing::internal::GetCapturedStdout();
  ASSERT_GT(s.drain->drain_to_ov_total, 0.0);
  const double next = now + s.ov_interval_days;
  EXPECT_EQ(s.ov_active, 1);
  EXPECT_EQ(s.redist_in_progress, 1);
  for (const double t : {s.ov_next_time, s.ov_trans_next, s.ov_infil_src_next,
                         s.ov_outlet_src_next, s.ov_decay_src_next, s.ov_uptake_src_next}) {
    EXPECT_DOUBLE_EQ(t, next);
  }
  for (const double t : {s.ov_last_time, s.ov_trans_last, s.ov_infil_src_last,
                         s.ov_outlet_src_last, s.ov_decay_src_last, s.ov_uptake_src_last}) {
    EXPECT_EQ(t, now);
  }

  // Without the redistribution model its mark stays down.
  drain_network();
  s.h[1] = 0.1;
  s.ov_active = 0;
  s.inf_redistribution = 0;
  s.redist_in_progress = 0;
  testing::internal::CaptureStdout();
  mainloop_drains(s, err_);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.ov_active, 1);
  EXPECT_EQ(s.redist_in_progress, 0);

  drain_network();
  s.h[1] = 0.0;
  s.long_term = 1;
  s.ov_active = 0;
  s.ov_next_time = next_event;
  s.drain_interval_days = 60.0 / 86400.0;
  testing::internal::CaptureStdout();
  mainloop_drains(s, err_);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.ov_active, 0);
  EXPECT_EQ(s.drain_next_time, next_event);
  EXPECT_EQ(s.drain_interval_days, s.ov_interval_days);
}

TEST_F(PipeAndBmpStepsTest, BmpStepHandsTheCellSizeAndAdvancesItsScheduleEvenWhenOff) {
  main_var_struct& s = *s_;
  s.bmp_interval_days = s.ov_interval_days;
  s.bmp_next_time = s.current_time;
  mainloop_ov_BMP(s, err_);  // OV_BMP off
  EXPECT_DOUBLE_EQ(s.bmp_next_time, s.current_time + s.bmp_interval_days);

  s.grid_size = 30.7;
  s.ov_BMP = 1;
  s.bmp = std::make_unique<BMP_struct>();
  BMP_struct& b = *s.bmp;
  b.num_bmps = 1;
  for (long** a : {&b.GNUM, &b.bmp_type, &b.inflow_type, &b.outflow_type}) l_alloc(a, 1, "b");
  for (double** a : {&b.area, &b.vol, &b.Ksat, &b.det, &b.inflow_var, &b.outflow_var, &b.soil_depth,
                     &b.soil_vol}) {
    d_alloc(a, 1, "b");
  }
  for (double** a : {&s.dist_rough, &s.sox, &s.soy, &s.bottomfav}) d_alloc(a, kCells, "cells");
  b.GNUM[1] = 2;
  b.inflow_type[1] = 1;
  b.inflow_var[1] = 100.0;
  b.area[1] = 10.0;
  b.det[1] = 10.0;
  b.Ksat[1] = 0.0;
  s.h[2] = 0.01;
  s.long_term = 0;
  s.hmet_temperature = 20.0;
  s.hmet_rel_humidity = 50.0;
  s.hmet_wind_speed = 2.0;
  s.current_time = s.bmp_next_time;
  s.ov_last_time = s.current_time - s.ov_interval_days;
  mainloop_ov_BMP(s, err_);
  // The structure takes the 0.01 m of the whole 30.7 m cell, so the water the cell loses is
  // the water the structure gains.
  EXPECT_NEAR(b.global_in, 0.01 * 30.7 * 30.7, 1e-12);
  EXPECT_NEAR(s.h[2], 0.0, 1e-15);
  EXPECT_NEAR(b.vol[1], 9.4249, 1e-12);  // no evaporation in a single-event run
  EXPECT_EQ(s.bmp_ov_in_volume, b.global_in);
  EXPECT_EQ(s.event_bmp_out_2, b.global_in);
}

}  // namespace

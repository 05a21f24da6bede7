// The overland point-source step on the four cells of 10 m, at a due transport time 10 s
// after the last one.

#include <array>

#include "event_cycle_fixture.h"

namespace {

// Each test sets a point inflow, the clocks or the redistribution state on a fresh model, runs the
// step once through step() and checks depths, booked volumes and clocks. The default set-up makes
// transport due now but leaves the next overland and infiltration times half an interval ahead, so
// the inflow is applied without pulling clocks in or restarting redistribution. Tests of the
// restart call redistribution_cells() first and then move the clocks they need.
class PointSourceStepTest : public EventCycleTest {
 protected:
  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    s.ov_con_trans = 1;
    s.ov_point_source = 1;
    s.ov_trans_next = s.current_time;
    // Clocks count in days, so the 10 s since the last transport step are divided by 86400; the
    // inflow volume is the cell's rate times this span.
    s.ov_trans_last = s.current_time - 10.0 / 86400.0;
    s.ov_next_time = s.current_time + s.ov_interval_days / 2.0;
    s.infil_next_time = s.current_time + s.ov_interval_days / 2.0;
    d_alloc(&s.q_cell_point, kCells, "q_cell_point");
  }
  // Returns what the step printed, so a test can demand either an exact message or silence.
  std::string step() {
    testing::internal::CaptureStdout();
    mainloop_ov_contam_pointsource(*s_, err_);
    return testing::internal::GetCapturedStdout();
  }
  // Redistribution state of every cell, a wetted zone of 10 cm in cell 1 and none elsewhere.
  void redistribution_cells() {
    main_var_struct& s = *s_;
    s.inf_redistribution = 1;
    s.redist_in_progress = 0;
    for (double** a : {&s.soil_depth, &s.Ws1_L1, &s.thr_map, &s.phi_map, &s.thi, &s.teta_n, &s.surf,
                       &s.infdep, &s.vinf_n, &s.bottomfav, &s.DIRECT_EVAP}) {
      d_alloc(a, kCells, "cell");
    }
    for (long** a : {&s.iter_pond_1, &s.iter_n, &s.no_wat_prof, &s.iter_i_less_k}) {
      l_alloc(a, kCells, "cell");
    }
    for (long i = 1; i <= kCells; ++i) {
      s.thr_map[i] = 0.05;
      s.phi_map[i] = 0.45;
      s.infdep[i] = 1.5;
      s.iter_n[i] = 3;
      s.bottomfav[i] = 2.0;    // cm
      s.DIRECT_EVAP[i] = 1.0;  // cm
    }
    s.infdep_b.assign(kCells + 1, 1.5);
    s.soil_depth[1] = 10.0;
    s.Ws1_L1[1] = 0.2;
    // A wetted zone no deeper than 1e-16 cm counts as none.
    s.soil_depth[3] = 1e-16;
    s.Ws1_L1[3] = 0.2;
    // A full day ahead lies beyond one overland interval, which is what lets the step pull the
    // clock in and restart redistribution. A test that wants a nearer clock must set it after this
    // call.
    s.infil_next_time = s.current_time + 1.0;
  }
};

TEST_F(PointSourceStepTest, InflowRaisesCellsAndBoundaryCellsBookIt) {
  main_var_struct& s = *s_;
  s.ov_boundary = 1;
  l_alloc(&s.boundary_type, kCells, "boundary_type");
  s.boundary_type[2] = 9;
  // Over 10 s, 0.001 m3/s brings 0.01 m3 to each cell: 0.0001 m of depth on the 100 m2 of cell 1,
  // and 0.01 m3 booked to the boundary for cell 2.
  s.q_cell_point[1] = s.q_cell_point[2] = 0.001;
  s.h[1] = 0.002;
  EXPECT_EQ(step(), "");
  // The 10 s come from two Julian dates, good to about 1e-5 s.
  EXPECT_NEAR(s.h[1], 0.002 + 1e-4, 1e-9);
  EXPECT_EQ(s.h[2], 0.0) << "a head-boundary cell gets no depth";
  EXPECT_NEAR(s.ov_bdy_head_out, 0.01, 1e-7);
  EXPECT_NEAR(s.event_point_source_volume, 0.02, 2e-7);
  EXPECT_DOUBLE_EQ(s.ov_point_source_volume, s.event_point_source_volume);
  // What the grid gained and the boundary took is what both totals hold.
  EXPECT_NEAR((s.h[1] - 0.002) * 100.0 + s.ov_bdy_head_out, s.ov_point_source_volume, 1e-15);
}

TEST_F(PointSourceStepTest, StepIsGatedByItsOptionsAndTheTransportClock) {
  struct gate {
    const char* name;
    int64_t ov_con_trans, point_source;
    double next_offset_s;
    bool runs;
  };
  const gate gates[] = {
      {"due", 1, 1, 0.0, true},
      {"transport time already past", 1, 1, -30.0, true},
      {"transport time ahead", 1, 1, 5.0, false},
      {"no overland transport", 0, 1, 0.0, false},
      {"no point-source card", 1, 0, 0.0, false},
  };
  for (const gate& g : gates) {
    // A new model for each case puts the depth of cell 3 back to zero, so a positive depth can
    // only come from this case's step. The reference is taken after the rebuild because the old
    // model is gone.
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.ov_con_trans = g.ov_con_trans;
    s.ov_point_source = g.point_source;
    s.ov_trans_next = s.current_time + g.next_offset_s / 86400.0;
    s.q_cell_point[3] = 0.002;
    step();
    EXPECT_EQ(s.h[3] > 0.0, g.runs) << g.name;
  }
}

TEST_F(PointSourceStepTest, FarClocksArePulledInAndWakeTheRedistribution) {
  main_var_struct& s = *s_;
  redistribution_cells();
  s.long_term = 1;
  s.ov_next_time = s.current_time + 1.0;
  // The last times are put half a day ahead of the clock to show that the step resets them to the
  // current time.
  s.ov_last_time = s.current_time + 0.5;
  s.infil_last_time = s.current_time + 0.5;
  // Cell 1 holds 0.2 cm in a 10 cm zone, a content of 0.2 / 10 = 0.02. That is below its thr_map
  // of 0.05, so the step reports it and starts the cell at 0.06.
  EXPECT_EQ(step(),
            "cell: 1  thi: 0.020000  thr: 0.050000   phi: 0.450000\n"
            "Problem initializing inf_redist in main loop, thi<thr at grid cell 1, increasing it "
            "to 0.060000\n");
  const double horizon = s.current_time + s.ov_interval_days;
  EXPECT_DOUBLE_EQ(s.ov_next_time, horizon);
  EXPECT_DOUBLE_EQ(s.infil_next_time, horizon);
  EXPECT_DOUBLE_EQ(s.ov_last_time, s.current_time);
  EXPECT_DOUBLE_EQ(s.infil_last_time, s.current_time);
  EXPECT_EQ(s.redist_in_progress, 1);
  for (double* a : {s.thi, s.teta_n, s.surf}) EXPECT_DOUBLE_EQ(a[1], 0.06);
  EXPECT_DOUBLE_EQ(s.thi[2], 0.45) << "a dry column starts at porosity";
  // Dividing 0.2 by the depth of 1e-16 would give an absurd content, so this cell starts at
  // porosity too.
  EXPECT_DOUBLE_EQ(s.thi[3], 0.45);
  EXPECT_EQ(s.infdep[1], 0.0);
  EXPECT_EQ(s.infdep_b[2], 0.0);
  EXPECT_EQ(s.iter_n[4], 0);
  // Recharge and direct evaporation of every cell are booked once and cleared.
  EXPECT_NEAR(s.total_recharge_volume, 4 * 0.02 * 100.0, 1e-12);
  EXPECT_NEAR(s.direct_evap_volume, 4 * 0.01 * 100.0, 1e-12);
  EXPECT_EQ(s.bottomfav[1], 0.0);
  EXPECT_EQ(s.DIRECT_EVAP[4], 0.0);
}

TEST_F(PointSourceStepTest, RestartOutsideLongTermOnlyClearsAndCopies) {
  main_var_struct& s = *s_;
  redistribution_cells();
  // The same 0.02 under a limit of 0.05 is neither raised nor reported here, and the recharge
  // depths stay unbooked.
  s.thi[1] = 0.02;
  EXPECT_EQ(step(), "");
  EXPECT_EQ(s.thi[1], 0.02);
  EXPECT_EQ(s.teta_n[1], 0.02);
  EXPECT_EQ(s.infdep[1], 0.0);
  EXPECT_EQ(s.bottomfav[1], 2.0);
  EXPECT_EQ(s.total_recharge_volume, 0.0);
}

TEST_F(PointSourceStepTest, InfiltrationClockWithinOneIntervalStopsBeforeTheRestart) {
  main_var_struct& s = *s_;
  redistribution_cells();
  s.long_term = 1;
  // Set after redistribution_cells(), which would otherwise overwrite it with a time one day
  // ahead.
  const double infil_next = s.current_time + s.ov_interval_days / 2.0;
  s.infil_next_time = infil_next;
  EXPECT_EQ(step(), "");
  EXPECT_EQ(s.infil_next_time, infil_next);
  EXPECT_EQ(s.redist_in_progress, 0);
  EXPECT_EQ(s.infdep[1], 1.5);
  EXPECT_EQ(s.thi[1], 0.0);
}

}  // namespace

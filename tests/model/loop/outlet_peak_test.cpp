// The outlet peak with its date and the screen line of the passes that update the routing.

#include "event_cycle_fixture.h"

namespace {

// The peak is replaced only by a strictly larger discharge: the same 2.0 an hour later leaves hour
// 3 and its time in place, and 2.5 then moves value, date and time together.
TEST_F(EventCycleTest, PeakMovesOnlyForALargerDischarge) {
  main_var_struct& s = *s_;
  s.outlet_discharge = 2.0;
  s.current_hour = 3;
  mainloop_trap_hyd_peak(s, err_);
  EXPECT_EQ(s.peak_q, 2.0);
  EXPECT_EQ(s.peak_date.hour, 3);
  EXPECT_EQ(s.peak_time, start_);
  s.current_hour = 4;
  // The clock counts in days, so 1.0 / 24.0 is the one hour that current_hour also advances.
  s.current_time = start_ + 1.0 / 24.0;
  mainloop_trap_hyd_peak(s, err_);
  EXPECT_EQ(s.peak_date.hour, 3);
  EXPECT_EQ(s.peak_time, start_);
  s.outlet_discharge = 2.5;
  mainloop_trap_hyd_peak(s, err_);
  EXPECT_EQ(s.peak_q, 2.5);
  EXPECT_EQ(s.peak_date.hour, 4);
  EXPECT_EQ(s.peak_time, start_ + 1.0 / 24.0);
}

// The "ade" schemes report interval means on the hydrograph passes only; the discharge of the
// single calls between them swings above the mean. Step discharges elsewhere are reported as
// they come.
TEST_F(EventCycleTest, PeakTakesOnlyTheDischargeTheHydrographReports) {
  struct peak_case {
    int64_t overtype;
    int64_t chan_explicit;
    double expected;
  };
  for (const peak_case c : {peak_case{2, 0, 0.048}, peak_case{3, 0, 0.048}, peak_case{1, 0, 0.0523},
                            peak_case{3, 1, 0.0523}}) {
    SCOPED_TRACE(testing::Message() << c.overtype << " " << c.chan_explicit);
    main_var_struct& s = *s_;
    // The four cases share one record, so a peak left by the case before would hide a smaller one
    // here.
    s.peak_q = 0.0;
    s.overtype = c.overtype;
    s.chan_explicit = c.chan_explicit;
    s.hyd_interval_steps = 6;
    // Step 5 is no multiple of the 6-step interval, step 6 is. Overtypes 2 and 3 without channel
    // routing therefore skip 0.0523 and take 0.048; the other two cases take 0.0523 at once, and
    // the smaller 0.048 cannot replace it.
    s.step_count = 5;
    s.outlet_discharge = 0.0523;
    mainloop_trap_hyd_peak(s, err_);
    s.step_count = 6;
    s.outlet_discharge = 0.048;
    mainloop_trap_hyd_peak(s, err_);
    EXPECT_EQ(s.peak_q, c.expected);
  }
}

TEST_F(EventCycleTest, LocationPeaksFollowTheirChannelNodes) {
  add_network();
  main_var_struct& s = *s_;
  s.optimize = 1;
  s.in_hyd_location = 1;
  s.n_hyd_locations = 1;
  l_alloc(&s.hlink, 1, "hlink");
  l_alloc(&s.hnode, 1, "hnode");
  s.hlink[1] = 7;
  s.hnode[1] = 2;
  // Locations count from 1, so one location needs two elements.
  s.qp_loc.assign(2, 0.0);
  // Discharges are indexed node first, then link: hnode 2 and hlink 7 select qp[2][7]. The later
  // drop to 1.0 must leave the peak at 3.0.
  s.qp[2][7] = 3.0;
  mainloop_trap_hyd_peak(s, err_);
  s.qp[2][7] = 1.0;
  mainloop_trap_hyd_peak(s, err_);
  EXPECT_EQ(s.qp_loc[1], 3.0);
}

TEST_F(EventCycleTest, ScreenLineShowsTheOutletInCubicFeet) {
  // An overland update stamped with the current clock is what makes the line due.
  s_->ov_last_time = start_;
  s_->outlet_discharge = 1.0;
  s_->q_in_cfs = 1;
  EXPECT_EQ(screen_line(),
            "event  1 elapsed time     0.00   6/01/2005 00:00:00 Qout=     35.31466700 cfs\n");
}

TEST_F(EventCycleTest, ScreenLineBelongsToTheChannelUpdateWhenChannelsRoute) {
  s_->chan_explicit = 1;
  s_->ov_last_time = start_;
  // 1/8640 day is 10 s: the channels lag the clock, so the overland update alone prints nothing.
  s_->chan_last_time = start_ - 1.0 / 8640.0;
  EXPECT_EQ(screen_line(), "");
  s_->chan_last_time = start_;
  EXPECT_NE(screen_line(), "");
}

TEST_F(EventCycleTest, QuietPrintsAndCountsNothingSuperQuietStillCounts) {
  main_var_struct& s = *s_;
  s.ov_last_time = start_;
  s.flush_buffer_on = 1;
  s.flush_buffer = 3;
  s.quiet = 1;
  EXPECT_EQ(screen_line(), "");
  EXPECT_EQ(s.flush_count, 0);
  s.quiet = 0;
  s.super_quiet = 1;
  s.options.stream_info = 1;
  // No network was added, so the extremes keep their starting values of -5000 and 5000 and the
  // index -1. The event line itself is left out.
  EXPECT_EQ(screen_line(),
            "    ==> Max Yp (N -1, L -1) = -5000.000000\n"
            "    ==> Min Yp (N -1, L -1) = 5000.000000\n"
            "    ==> Max Qp (N -1, L -1) = -5000.000000\n"
            "    ==> Min Qp (N -1, L -1) = 5000.000000\n");
  EXPECT_EQ(s.flush_count, 1);
  // The count stands at 1; two more passes bring it to the flush_buffer of 3, where it starts
  // again from 0.
  screen_line();
  screen_line();
  EXPECT_EQ(s.flush_count, 0);
}

TEST_F(EventCycleTest, StreamExtremesSkipTheLastLinkAndKeepTheFirstNodeOfATie) {
  add_network();
  main_var_struct& s = *s_;
  s.ov_last_time = s.chan_last_time = start_;
  s.super_quiet = 1;
  s.options.stream_info = 1;
  s.yp[4][2] = 1.5;  // depth 1.5 above the bed at 0
  s.qp[1][3] = -0.5;
  // This would be the largest discharge if the last link were searched. The expected maximum is
  // instead the 0 shared by many nodes, reported at the first, N 1, L 1.
  s.qp[2][8] = 9.0;  // on the last link
  EXPECT_EQ(screen_line(),
            "    ==> Max Yp (N 4, L 2) = 1.500000\n"
            "    ==> Min Yp (N 1, L 1) = 0.000000\n"
            "    ==> Max Qp (N 1, L 1) = 0.000000\n"
            "    ==> Min Qp (N 1, L 3) = -0.500000\n");
}

}  // namespace

// The tests that end an event or the run: absolute end, single-event length and the flow
// cutoff of long-term runs with the skip to the next event.

#include "event_cycle_fixture.h"

namespace {

const std::string kByCutoff = "Event   1 is over due to flow below cutoff value \n";

TEST_F(EventCycleTest, AbsoluteEndNeedsAClockStrictlyPastTheEndDate) {
  s_->abs_end_flag = 1;
  s_->abs_end_time = start_;
  s_->single_event_end = start_ + 1.0;
  EXPECT_EQ(end_tests(), "");
  EXPECT_EQ(s_->run_flag, 1);
  s_->current_time = start_ + 1e-9;
  EXPECT_EQ(end_tests(),
            "Event   1 is over due to specified absolute end time \n"
            "Simulation is over due to specifed absolute end time \n");
  EXPECT_EQ(s_->run_flag, 0);
  EXPECT_EQ(s_->event_balance_due, 1);
  EXPECT_EQ(s_->event_report_due, 1);
  EXPECT_TRUE(phases_.empty());
  // Between events only the run ends, and no report is due.
  s_->event_report_due = 0;
  s_->run_flag = 1;
  EXPECT_EQ(end_tests(), "Simulation is over due to specifed absolute end time \n");
  EXPECT_EQ(s_->event_report_due, 0);
}

TEST_F(EventCycleTest, SingleEventEndsWhenTheClockReachesItsLength) {
  s_->single_event_end = start_ + 0.01;
  s_->current_time = start_ + 0.005;
  EXPECT_EQ(end_tests(), "");
  s_->current_time = start_ + 0.01;
  EXPECT_EQ(end_tests(), "Event   1 is over due to single event criteria \n");
  EXPECT_EQ(s_->run_flag, 0);
  EXPECT_EQ(s_->event_over, 1);
  EXPECT_EQ(s_->event_in_progress, 0);
  EXPECT_EQ(phases_, std::vector<int64_t>{4});
}

TEST_F(EventCycleTest, SingleEventLengthDoesNotEndFrameworkRuns) {
  s_->yrm = 1;
  s_->rain_state = 1;
  s_->single_event_end = start_;
  EXPECT_EQ(end_tests(), "");
  EXPECT_EQ(s_->run_flag, 1);
}

// One case of the long-term tests: two events, cutoff 0.1, the next event a day later.
struct cutoff_case {
  const char* name;
  int64_t event;
  double peak;
  double discharge;
  int64_t rain_state;
  double node_discharge;  // on one channel node
  int64_t option;         // 1 WATER_TABLE, 2 INF_REDIST, 3 a lake still active, 4 a BMP releasing,
                          // 5 BMPs without release
  double stored;          // surface storage gained since the event start, m3
  double rain;            // the event's rain volume, m3
  std::string printed;
  int64_t run_flag;
  bool clocks_move;
  bool channels_idle;
};

TEST_F(EventCycleTest, LongTermEventsEndByTheirFlowCutoff) {
  const cutoff_case cases[] = {
      {"peak reached, flow below", 1, 0.5, 0.05, 0, 0.0, 0, 0, 0, kByCutoff, 1, true, false},
      {"last event", 2, 0.5, 0.05, 0, 0.0, 0, 0, 0,
       "Event   2 is over due to flow below cutoff value \n"
       "simulation ended normally; end of data for last event reached\n",
       0, true, false},
      {"peak below, channels flowing", 1, 0.05, 0.05, 0, 0.5, 0, 0, 0, "", 1, false, false},
      {"peak below, channels still", 1, 0.05, 0.05, 0, 0.05, 0, 0, 0,
       "Event   1 is over due to completion of runoff with peak below cutoff \n", 1, true, true},
      {"last event holds its rain", 2, 0.5, 0.05, 0, 0.0, 0, 5.0, 100.0, "", 1, false, false},
      {"held rain under a water table", 2, 0.5, 0.05, 0, 0.0, 1, 5.0, 100.0,
       "Event   2 is over due to flow below cutoff value \n"
       "simulation ended normally; end of data for last event reached\n",
       0, true, false},
      {"rain still falling", 1, 0.5, 0.0, 1, 0.0, 0, 0, 0, "", 1, false, false},
      {"discharge at the cutoff", 1, 0.5, 0.1, 0, 0.0, 0, 0, 0, "", 1, false, false},
      {"redistribution keeps the clocks", 1, 0.5, 0.05, 0, 0.0, 2, 0, 0, kByCutoff, 1, false,
       false},
      {"an active lake keeps the clocks", 1, 0.5, 0.05, 0, 0.0, 3, 0, 0, kByCutoff, 1, false,
       false},
      {"a releasing BMP keeps the clocks", 1, 0.5, 0.05, 0, 0.0, 4, 0, 0, kByCutoff, 1, false,
       false},
      {"idle BMPs let the clocks move", 1, 0.5, 0.05, 0, 0.0, 5, 0, 0, kByCutoff, 1, true, false},
  };
  for (const cutoff_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    add_network();
    main_var_struct& s = *s_;
    phases_.clear();
    s.long_term = 1;
    s.event_count = 2;
    s.event_min_q = 0.1;
    s.event_start_jul[1] = start_;
    s.event_start_jul[2] = start_ + 1.0;
    s.event_number = c.event;
    s.peak_q = c.peak;
    s.outlet_discharge = c.discharge;
    s.rain_state = c.rain_state;
    s.qp[3][2] = c.node_discharge;
    s.water_table = c.option == 1 ? 1 : 0;
    s.inf_redistribution = c.option == 2 ? 1 : 0;
    s.lake_above_min = c.option == 3 ? 1 : 0;
    s.ov_BMP = c.option == 4 || c.option == 5 ? 1 : 0;
    s.bmp_outflow_active = c.option == 4 ? 1 : 0;
    s.rain_volume = c.rain;
    s.ov_volume_start = 1.0;
    s.h[1] = (1.0 + c.stored) / 100.0;
    s.chan_continuous = 1;
    const double ov_next = s.ov_next_time = start_ + 0.5;
    EXPECT_EQ(end_tests(), c.printed);
    EXPECT_EQ(s.run_flag, c.run_flag);
    const bool ended = !c.printed.empty();
    EXPECT_EQ(s.event_over, ended ? 1 : 0);
    EXPECT_EQ(phases_.size(), ended ? 1u : 0u);
    const double next_start = s.event_start_jul[c.event + 1];
    EXPECT_EQ(s.ov_next_time, c.clocks_move ? next_start : ov_next);
    if (c.clocks_move) {
      EXPECT_EQ(s.ov_last_time, next_start - s.ov_interval_days);
      EXPECT_EQ(s.chan_next_time, next_start);
    }
    EXPECT_EQ(s.chan_continuous, c.channels_idle ? 0 : 1);
  }
}

// An event whose peak stayed below the cutoff goes on while any node of any link, the last one
// included, carries more than the cutoff; a node at the cutoff itself does not hold it.
TEST_F(EventCycleTest, ChannelFlowAboveTheCutoffAnywhereHoldsAnEventWithALowPeak) {
  add_network();
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.event_count = 2;
  s.event_min_q = 0.1;
  s.event_start_jul[2] = start_ + 1.0;
  s.peak_q = 0.05;
  s.outlet_discharge = 0.05;
  s.rain_state = 0;
  s.qp[kNodes][kLinks] = 0.1000001;
  EXPECT_EQ(end_tests(), "");
  EXPECT_EQ(s.chan_flowing, 1);
  EXPECT_EQ(s.event_in_progress, 1);
  s.qp[kNodes][kLinks] = 0.1;
  EXPECT_EQ(end_tests(), "Event   1 is over due to completion of runoff with peak below cutoff \n");
  EXPECT_EQ(s.chan_flowing, 0);
}

// The last event's rain ran into an overland lake over cell 4: the lake counts as surface
// storage, as it did in the event's initial storage.
TEST_F(EventCycleTest, RainHeldInAnOverlandLakeKeepsTheLastEventGoing) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.event_min_q = 0.1;
  s.peak_q = 0.5;
  s.overland_lake_map = 1;
  s.olake_count = 1;
  s.olakes = T_alloc<lk>(1);
  l_alloc(&s.oland_lake_new, kCells, "oland_lake_new");
  d_alloc(&s.elev, kCells, "elev");
  s.oland_lake_new[4] = 1;
  s.elev[4] = 99.0;
  s.olakes[1].lake_wse = 100.0;  // 100 m3 at the start
  s.ov_volume_start = 100.0;
  s.rain_volume = 100.0;
  s.olakes[1].lake_wse = 100.9;  // 90 m3 of the rain is in the lake
  EXPECT_EQ(end_tests(), "");
  EXPECT_NEAR(s.ov_volume, 190.0, 1e-9);
  EXPECT_EQ(s.run_flag, 1);
  EXPECT_EQ(s.event_over, 0);
}

TEST_F(EventCycleTest, LastEventWithoutEvapotranspirationDataEndsUnderAWaterTable) {
  s_->long_term = 1;
  s_->event_min_q = 0.1;
  s_->outlet_discharge = 0.5;
  s_->et_next_time = -10.0;
  EXPECT_EQ(end_tests(), "");
  s_->water_table = 1;
  EXPECT_EQ(end_tests(), "Event   1 is over due to lack of ET data \n");
  EXPECT_EQ(s_->run_flag, 0);
}

}  // namespace

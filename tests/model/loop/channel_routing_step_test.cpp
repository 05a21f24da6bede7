// The channel step's interval: the clock difference, or the scheduled interval when the clock
// has not moved since the last channel step.
#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "chan_point_input.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"

namespace {

class ChannelStepInterval : public ModelStateTest {};
class StreamHeadBound : public ModelStateTest {};
class LongTermChannelSchedule : public ModelStateTest {};

TEST_F(ChannelStepInterval, ClockDifferenceOrTheScheduledIntervalWhenTheClockHasNotMoved) {
  main_var_struct& s = *s_;
  s.chan_interval = 10.0;
  s.chan_last_time = 2453522.5;
  struct interval_case {
    double elapsed_days;
    double seconds;
  };
  const interval_case cases[] = {
      {0.0, 10.0},             // the first step after start-up
      {1e-6, 10.0},            // at most 1e-6 days counts as no movement
      {60.0 / 86400.0, 60.0},  // one minute of clock
      {-1.0, 10.0},            // a clock behind the last step never gives a negative dt
  };
  for (const interval_case& c : cases) {
    s.current_time = s.chan_last_time + c.elapsed_days;
    // Julian days near 2.45e6 carry a few microseconds.
    EXPECT_NEAR(channel_step_interval(s), c.seconds, 1e-4) << c.elapsed_days;
  }
}

TEST_F(StreamHeadBound, OutletNodeOfTheLastLinkTakesTheFixedDepth) {
  main_var_struct& s = *s_;
  s.links = 2;
  s.maxnodes = 3;
  l_alloc(&s.nx, 3, "nx");
  s.nx[1] = 3;
  s.nx[2] = 2;
  for (double*** table : {&s.yp, &s.bel, &s.chan_node_depth}) d2_alloc(4, 3, table, "node");
  s.bel[2][2] = 98.5;
  s.bel[3][2] = 97.0;  // beyond nx of the last link: never the outlet
  s.yp[2][2] = 99.9;
  s.bound_depth = 0.3;
  write_stream_head_bound(s);
  EXPECT_DOUBLE_EQ(s.chan_node_depth[2][2], 0.3);
  EXPECT_DOUBLE_EQ(s.yp[2][2], 98.5 + 0.3);
  EXPECT_DOUBLE_EQ(s.yp[3][2], 0.0);
  EXPECT_DOUBLE_EQ(s.chan_node_depth[3][1], 0.0);
}

// A one-link network of two dry nodes at rest, due for its channel step at the clock.
struct resting_channel {
  replace_io rio;
  std::unique_ptr<main_var_struct> record = std::make_unique<main_var_struct>(&rio);
  main_var_struct& s = *record;
  err_struct err;
  chan_route_work work;
  resting_channel() {
    s.links = 1;
    s.maxnodes = 2;
    l_alloc(&s.nx, 2, "nx");
    l_alloc(&s.nx1, 2, "nx1");
    l_alloc(&s.ltype, 2, "ltype");
    s.nx[1] = 2;
    s.nx1[1] = 3;
    for (double*** table : {&s.yp, &s.bel, &s.qp, &s.area, &s.area_old, &s.qlat}) {
      d2_alloc(4, 2, table, "node");
    }
    s.chan_explicit = 1;
    s.current_time = s.chan_next_time = 2453522.5;
    s.chan_last_time = s.current_time - 60.0 / 86400.0;
    s.update_tolerance = 0.01 / 86400.0;
    s.chan_interval_days = 60.0 / 86400.0;
    s.cell_count = 2;
    d_alloc(&s.river_source, 3, "river_source");
  }
};

TEST(ChannelRoutingStep, AquiferExchangeIsBookedOnceByDirectionAndCleared) {
  resting_channel c;
  main_var_struct& s = c.s;
  s.stream_loss = 1;
  s.river_source[1] = -2.0;
  s.river_source[2] = 0.5;
  s.qlat[1][1] = 0.3;
  mainloop_channel_routing(s, c.err, c.work);
  EXPECT_DOUBLE_EQ(s.event_chan_to_gw_volume, 2.0);
  EXPECT_DOUBLE_EQ(s.river_to_gw_volume, 2.0);
  EXPECT_DOUBLE_EQ(s.event_gw_to_chan_volume, 0.5);
  EXPECT_DOUBLE_EQ(s.gw_to_river_volume, 0.5);
  EXPECT_DOUBLE_EQ(s.river_source[1], 0.0);
  EXPECT_DOUBLE_EQ(s.qlat[1][1], 0.0);
  EXPECT_EQ(s.channel_step_count, 1);
  // The next call is not due: nothing is booked twice.
  s.river_source[1] = -2.0;
  mainloop_channel_routing(s, c.err, c.work);
  EXPECT_DOUBLE_EQ(s.river_to_gw_volume, 2.0);
}

// The routed step asks the river-aquifer exchange for its rates; a network read without bed
// data cannot give them.
TEST(ChannelRoutingStep, RoutedStreamLossNeedsTheBedDataOfTheAquiferExchange) {
  resting_channel c;
  c.s.stream_loss = 1;
  c.s.chan_continuous = 1;
  d_alloc(&c.s.chan_dx, 2, "chan_dx");
  c.s.chan_dx[1] = 10.0;
  EXPECT_THROW(mainloop_channel_routing(c.s, c.err, c.work), int);
  EXPECT_NE(c.err.message.str().find("bed conductivity"), std::string::npos) << c.err.message.str();
}

TEST_F(LongTermChannelSchedule, QuietChannelTakesTheFirstRuleThatApplies) {
  struct rule_case {
    const char* rule;
    int64_t above_min, exchange_seen, holds_water, m_lake, gw_sim, gw_mode, con_trans;
    double gw_interval;
    double interval;  // s
  };
  const rule_case cases[] = {
      {"a lake above its minimum", 1, 1, 1, 1, 1, 1, 0, 3600.0, 60.0},
      {"b lake exchange seen", 0, 1, 1, 1, 1, 1, 0, 3600.0, 300.0},
      {"c lake water with groundwater", 0, 0, 1, 1, 1, 0, 0, 3600.0, 225.0},
      {"c with constituent transport", 0, 0, 1, 1, 1, 0, 1, 3600.0, 60.0},
      {"c without groundwater", 0, 0, 1, 1, 0, 0, 0, 0.0, 300.0},
      {"d groundwater gain", 0, 0, 0, 0, 1, 1, 0, 3600.0, 225.0},
      {"d without a groundwater interval", 0, 0, 0, 0, 0, 1, 0, 0.0, 60.0},
      {"e lake water without lake mass", 0, 0, 1, 0, 0, 0, 0, 0.0, 3600.0},
  };
  for (const rule_case& r : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& s = *s_;
    s.long_term = 1;
    s.time_step = 60.0;
    s.current_time = 2453522.5;
    s.lake_above_min = r.above_min;
    s.lake_exchange_seen = r.exchange_seen;
    s.lake_holds_water = r.holds_water;
    s.m_lake = r.m_lake;
    s.gw_simulation = r.gw_sim;
    s.gw_chan_mode = r.gw_mode;
    s.chan_con_trans = r.con_trans;
    s.gw_interval = r.gw_interval;
    long_term_channel_schedule(s);
    EXPECT_DOUBLE_EQ(s.chan_interval, r.interval) << r.rule;
    EXPECT_NEAR((s.chan_next_time - s.current_time) * 86400.0, r.interval, 1e-4) << r.rule;
  }
}

TEST_F(LongTermChannelSchedule, DryChannelSleepsUntilTheNextOverlandUpdateUnlessEventsGoOn) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.time_step = 60.0;
  s.chan_interval = 60.0;
  s.chan_continuous = 1;
  s.ov_interval_days = 0.5;
  s.ov_next_time = 2453523.0;
  long_term_channel_schedule(s);
  EXPECT_EQ(s.chan_continuous, 0);
  EXPECT_DOUBLE_EQ(s.chan_next_time, 2453523.0);
  EXPECT_DOUBLE_EQ(s.chan_interval_days, 0.5);
  EXPECT_DOUBLE_EQ(s.chan_interval, 60.0);

  s.chan_continuous = 1;
  s.chan_next_time = 0.0;
  s.raining = 1;  // inside an event the step's own schedule stands
  long_term_channel_schedule(s);
  EXPECT_EQ(s.chan_continuous, 1);
  EXPECT_DOUBLE_EQ(s.chan_next_time, 0.0);
}

}  // namespace

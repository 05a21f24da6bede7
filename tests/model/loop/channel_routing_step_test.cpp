// The channel step's interval: the clock difference, or the scheduled interval when the clock
// has not moved since the last channel step.
#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "chan_point_input.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "link_type.h"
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

// Without routing the step still keeps its books: the erodible breakpoint link's water-level
// maxima, the flood maxima over the written nodes, the point-input water of the step and the
// mass it brings, and under the mesh method the outflow at the outlet discharge.
TEST(ChannelRoutingStep, BooksMaximaAndPointInputsAndTheMeshOutflowWithoutRouting) {
  for (const bool mesh : {false, true}) {
    SCOPED_TRACE(mesh);
    resting_channel c;
    main_var_struct& s = c.s;
    if (mesh) {
      s.chan_explicit = 0;
      s.chan_mesh_routing = 1;
    }
    s.ltype[1] = kLinkBreakpoint | kLinkErodible;
    l_alloc(&s.bplink, 1, "bplink");
    s.bplink[1] = 1;
    d2_alloc(1, 2, &s.max_yp, "max_yp");
    s.max_yp[1][1] = 5.0;  // an earlier, higher level stays
    s.yp[1][1] = 3.0;
    s.yp[2][1] = 4.0;
    s.flood_stream = 1;
    d2_alloc(4, 2, &s.yp_max_flood, "yp_max_flood");
    s.yp_max_flood[1][1] = 3.5;
    s.chan_point_on = 1;
    s.chan_con_trans = 1;
    s.num_constituents = 1;
    const long slot = chan_node_slot(1, 1, 2);
    d_alloc(&s.chan_point_Q, 6, "chan_point_Q");
    d_alloc(&s.vol_chan_point, 6, "vol_chan_point");
    s.chan_point_conc.add_arrays(1, 0.0, 6);
    s.chan_point_mass_flux.add_arrays(1, 0.0, 6);
    s.chan_point_Q[slot] = 0.02;  // m3/s at node 1
    s.chan_point_conc[1][slot] = 2.0;
    s.vol_chan_point[slot] = 1.2;  // what reached the node
    s.outlet_discharge = 0.5;
    mainloop_channel_routing(s, c.err, c.work);
    EXPECT_EQ(s.max_yp[1][1], 5.0);
    EXPECT_EQ(s.max_yp[1][2], 4.0);
    EXPECT_EQ(s.yp_max_flood[1][1], 3.5);
    EXPECT_EQ(s.yp_max_flood[2][1], 4.0);
    // The 60 s come from two Julian dates, good to about 1e-5 s.
    EXPECT_NEAR(s.chan_point_volume, 0.02 * 60.0, 1e-6);
    EXPECT_DOUBLE_EQ(s.chan_point_mass_flux[1][slot], 2.0 * 1.2);
    EXPECT_EQ(s.vol_chan_point[slot], 0.0);
    EXPECT_NEAR(s.event_ov_outflow, mesh ? 0.5 * 60.0 : 0.0, 1e-5);
    EXPECT_NEAR(s.total_discharge_volume, mesh ? 0.5 * 60.0 : 0.0, 1e-5);
  }
}

// The lake accounting books what each lake took and gave and empties the accumulators; only
// an exchange above 1e-16 m3 counts as seen, and only when the caller asks.
TEST(ChannelRoutingStep, LakeAccountingBooksEveryLakeAndMarksAnExchangeAboveTheThreshold) {
  struct lake_case {
    double in2, out2;
    bool seen;
    int64_t marked;
  };
  for (const lake_case l : {lake_case{1e-17, 1e-17, true, 0}, lake_case{0.0, 2.0, true, 1},
                            lake_case{2.0, 0.0, false, 0}}) {
    SCOPED_TRACE(l.in2 + l.out2);
    resting_channel c;
    main_var_struct& s = c.s;
    s.num_lakes = 2;
    s.lake_in_dv = {0.0, 0.0, l.in2};
    s.lake_out_dv = {0.0, 0.0, l.out2};
    if (l.marked == 1 || !l.seen) {
      s.lake_in_dv[1] = 3.0;
      s.lake_out_dv[1] = 1.0;
    }
    const double in = s.lake_in_dv[1] + s.lake_in_dv[2];
    const double out = s.lake_out_dv[1] + s.lake_out_dv[2];
    book_lake_exchange(s, l.seen);
    EXPECT_EQ(s.lake_exchange_seen, l.marked);
    EXPECT_DOUBLE_EQ(s.lake_in_total, in);
    EXPECT_DOUBLE_EQ(s.event_lake_in, in);
    EXPECT_DOUBLE_EQ(s.lake_out_total, out);
    EXPECT_DOUBLE_EQ(s.event_lake_out, out);
    for (long k = 1; k <= 2; ++k) {
      EXPECT_EQ(s.lake_in_dv[k], 0.0);
      EXPECT_EQ(s.lake_out_dv[k], 0.0);
    }
  }
}

// A routed step books what the pipe networks delivered at junctions that empty into a channel
// (outlet code 999), none of it under a high-head release, and clears every delivery.
TEST(ChannelRoutingStep, PipeDeliveriesIntoChannelsAreBookedAtChannelOutletsAndCleared) {
  for (const int64_t release : {0, 1}) {
    SCOPED_TRACE(release);
    resting_channel c;
    main_var_struct& s = c.s;
    // A dry trapezoid link the router can take.
    for (double*** t : {&s.bottom, &s.sslope, &s.sslope2, &s.bankfull_dep, &s.conv, &s.dconv,
                        &s.topw, &s.chan_node_depth, &s.qriv}) {
      d2_alloc(4, 2, t, "node");
    }
    for (long** a : {&s.dslink, &s.ldex, &s.ndep}) l_alloc(a, 2, "link");
    l2_alloc(2, 3, &s.uslinks, "uslinks");
    l2_alloc(4, 2, &s.table_num, "table_num");
    d_alloc(&s.chan_dx, 2, "chan_dx");
    d_alloc(&s.strick, 2, "strick");
    s.ltype[1] = kLinkTrapezoid;
    s.ldex[1] = 1;
    s.chan_dx[1] = 10.0;
    s.strick[1] = 20.0;
    for (long i = 1; i <= 2; ++i) {
      s.bel[i][1] = s.yp[i][1] = 100.0 - 0.01 * i;
      s.bottom[i][1] = 1.0;
      s.bankfull_dep[i][1] = 10.0;
    }
    s.chan_continuous = 1;
    s.high_head_release = release;
    s.storm_sewer = 1;
    s.num_superjunctions = 2;
    d_alloc(&s.superlink_q_to_channel, 2, "superlink_q_to_channel");
    l2_alloc(1, 2, &s.inlet_type, "inlet_type");
    s.inlet_type[0][1] = 999;
    s.inlet_type[0][2] = 888;
    s.superlink_q_to_channel[1] = 0.4;
    s.superlink_q_to_channel[2] = 0.6;
    s.storm_drain = 1;
    s.drain = std::make_unique<drain_var_struct>();
    drain_var_struct& d = *s.drain;
    d.num_junctions = 2;
    d_alloc(&d.q_to_channel, 2, "q_to_channel");
    l2_alloc(1, 2, &d.inlet_type, "inlet_type");
    d.inlet_type[0][1] = 888;
    d.inlet_type[0][2] = 999;
    d.q_to_channel[1] = 0.2;
    d.q_to_channel[2] = 0.7;
    s.event_drain_ov_in = 1.0;  // the event's earlier deliveries stay
    mainloop_channel_routing(s, c.err, c.work);
    ASSERT_EQ(c.err.code, 0) << c.err.message.str();
    EXPECT_EQ(s.chan_route_count, 1);
    EXPECT_DOUBLE_EQ(s.sl_to_chan_total, release == 1 ? 0.0 : 0.4);
    EXPECT_DOUBLE_EQ(s.sl_to_chan_event, release == 1 ? 0.0 : 0.4);
    EXPECT_EQ(s.superlink_q_to_channel[1], 0.0);
    EXPECT_EQ(s.superlink_q_to_channel[2], 0.0);
    EXPECT_DOUBLE_EQ(d.drain_to_chan_total, release == 1 ? 0.0 : 0.7);
    EXPECT_DOUBLE_EQ(d.drain_to_chan_event, release == 1 ? 0.0 : 0.7);
    EXPECT_DOUBLE_EQ(s.event_drain_ov_in, release == 1 ? 1.0 : 1.7);
    EXPECT_EQ(d.q_to_channel[1], 0.0);
    EXPECT_EQ(d.q_to_channel[2], 0.0);
  }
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

  // A dry channel whose outlet still discharges 1e-8 m3/s keeps its own schedule.
  s.chan_continuous = 1;
  s.chan_next_time = 0.0;
  s.outlet_discharge = 1e-8;
  long_term_channel_schedule(s);
  EXPECT_EQ(s.chan_continuous, 1);
  EXPECT_DOUBLE_EQ(s.chan_next_time, 0.0);

  s.outlet_discharge = 0.0;
  s.raining = 1;  // inside an event the step's own schedule stands
  long_term_channel_schedule(s);
  EXPECT_EQ(s.chan_continuous, 1);
  EXPECT_DOUBLE_EQ(s.chan_next_time, 0.0);
}

// Between events the channel's own schedule stands while it holds at least 1 % of the event's
// rain and some node flows; only a quiet channel takes a rule (here rule a, the model step).
TEST_F(LongTermChannelSchedule, ChannelHoldingItsShareOfTheRainKeepsItsSchedule) {
  struct hold_case {
    double rain_volume, q;
    bool quiet;
    long lakes;  // with channel lakes only the nodes of the channel file count
  };
  for (const hold_case h : {hold_case{1000.0, 0.1, false, 0}, hold_case{1001.0, 0.1, true, 0},
                            hold_case{1000.0, 0.0, true, 0}, hold_case{0.0, 0.1, true, 0},
                            hold_case{500.0, 0.1, false, 1}, hold_case{501.0, 0.1, true, 1}}) {
    SCOPED_TRACE(h.rain_volume + h.q);
    resting_channel c;
    main_var_struct& s = c.s;
    d_alloc(&s.chan_dx, 2, "chan_dx");
    s.chan_dx[1] = 10.0;
    s.area[1][1] = s.area[2][1] = 0.5;  // 10 m3 in the link
    s.qp[1][1] = s.qp[2][1] = h.q;
    s.rain_volume = h.rain_volume;
    s.chan_lakes = h.lakes;
    l_alloc(&s.og_nx1, 1, "og_nx1");
    s.og_nx1[1] = 1;
    s.long_term = 1;
    s.time_step = 60.0;
    s.chan_interval = 30.0;
    s.chan_next_time = 7.0;
    s.lake_above_min = 1;
    long_term_channel_schedule(s);
    EXPECT_DOUBLE_EQ(s.chan_volume, h.lakes == 1 ? 5.0 : 10.0);
    EXPECT_EQ(s.chan_interval, h.quiet ? 60.0 : 30.0);
    EXPECT_DOUBLE_EQ(s.chan_next_time, h.quiet ? s.current_time + 60.0 / 86400.0 : 7.0);
  }
}

}  // namespace

// The channel step's records carry what the project and the channel input set to the kernels.

#include "channel_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "drain_bmp_records.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "model_state_test.h"
#include "time_series.h"

namespace {

// The tests fill a bare model state by hand, call the function that builds a record from it, and
// compare the record's fields with that state. No channel kernel runs here. The series stores are
// only passed by address, so they can stay empty.
class ChannelRecordsTest : public ModelStateTest {
 protected:
  err_struct err_;
  timeseries series_;
  // Takes the addresses of the two members above and of the base fixture's rio_, so it stays
  // declared after them.
  elevseries elev_series_{&err_, &series_, &rio_};
};

TEST_F(ChannelRecordsTest, StepInputsCarryTheSeriesStoresPointSourcesAndPipeDeliveries) {
  main_var_struct& s = *s_;
  s.num_superjunctions = 3;
  l_alloc(&s.superlink_chan_con_node, 4, "superlink_chan_con_node");
  l_alloc(&s.superlink_chan_con_link, 4, "superlink_chan_con_link");
  d_alloc(&s.superlink_q_to_channel, 4, "superlink_q_to_channel");
  s.drain = std::make_unique<drain_var_struct>();
  drain_var_struct& d = *s.drain;
  // Two junctions here against three superjunctions above: equal counts would hide a mix-up of the
  // two networks.
  d.num_junctions = 2;
  l_alloc(&d.chan_con_node, 3, "chan_con_node");
  l_alloc(&d.chan_con_link, 3, "chan_con_link");
  d_alloc(&d.q_to_channel, 3, "q_to_channel");
  ts2DMalloc(&s.stream_pointsource, 3, 2, "stream_pointsource");

  // Both passes see the same allocated tables and nonzero counts, so the flags of 0 in the first
  // pass come from the switches alone. The pass with networks on must stay last, because the check
  // after the loop needs storm_sewer still at 1.
  for (const bool networks : {false, true}) {
    SCOPED_TRACE(networks);
    s.storm_sewer = s.storm_drain = networks ? 1 : 0;
    const chan_step_inputs in = chan_step_inputs_of(s, err_, 10.0, &series_, &elev_series_);
    EXPECT_EQ(in.time_series, &series_);
    EXPECT_EQ(in.elev_series, &elev_series_);
    EXPECT_EQ(in.stream_pointsource, s.stream_pointsource);
    EXPECT_EQ(in.dt_chan, 10.0);
    EXPECT_EQ(in.superlink_flag, networks ? 1 : 0);
    EXPECT_EQ(in.storm_drain_flag, networks ? 1 : 0);
    if (!networks) continue;
    EXPECT_EQ(in.n_superlink_chan_con, 3);
    // Pointer equality: the record refers to the state's own tables, not to copies.
    EXPECT_EQ(in.superlink_chan_con_node, s.superlink_chan_con_node);
    EXPECT_EQ(in.superlink_chan_con_link, s.superlink_chan_con_link);
    EXPECT_EQ(in.superlink_q_to_channel, s.superlink_q_to_channel);
    EXPECT_EQ(in.n_drain_chan_con, 2);
    EXPECT_EQ(in.drain_chan_con_node, d.chan_con_node);
    EXPECT_EQ(in.drain_chan_con_link, d.chan_con_link);
    EXPECT_EQ(in.drain_q_to_channel, d.q_to_channel);
  }
  // A sewer run without channel outlets has no deliveries to hand over.
  d_free(&s.superlink_q_to_channel);
  EXPECT_EQ(chan_step_inputs_of(s, err_, 10.0, &series_, &elev_series_).superlink_flag, 0);
}

TEST_F(ChannelRecordsTest, LateralExchangeTakesTheLakeBackwaterAndOverbankLimitOptions) {
  main_var_struct& s = *s_;
  // Built before any option is set, so it shows the defaults of a fresh state.
  const lateral_inflow_options plain = lateral_inflow_options_of(s, 5.0);
  EXPECT_EQ(plain.chan_lakes_flag, 0);
  EXPECT_EQ(plain.backwater_all_flag, 0);
  EXPECT_EQ(plain.overbank_max_frac, 0.01);  // the run's default share
  s.chan_lakes = 1;
  s.overland_backwater = 1;
  s.overbank_max_dv = 0.25;
  const lateral_inflow_options set = lateral_inflow_options_of(s, 5.0);
  EXPECT_EQ(set.chan_lakes_flag, 1);
  EXPECT_EQ(set.backwater_all_flag, 1);
  // The limit passes through unscaled, 0.25 in and 0.25 out, replacing the default 0.01.
  EXPECT_EQ(set.overbank_max_frac, 0.25);
}

}  // namespace

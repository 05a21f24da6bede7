// The books of the SUPERLINK network step on hand-filled records.

#include "superlink_step.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "allocators.h"
#include "drain_bmp_records.h"
#include "model_state.h"
#include "model_state_test.h"
#include "overland_sediment.h"
#include "replace_io.h"

namespace {

// Checks four helpers around the network solver by filling a record by hand, calling one helper
// and comparing the books. They cover the deliveries to the surface and from the drains, the
// minimum node depths, the decision to suspend the network, and the sediment that water takes into
// the pipes. Amounts are often distinct powers of two, so a total reveals which junctions were
// counted. The booking helpers also clear the per-step exchange arrays they have used, which the
// tests check because a leftover would be counted again.
class SuperlinkStepTest : public ModelStateTest {
 protected:
  // Bound once, while the fixture is constructed, so the base class must have created the record
  // by then. A test that replaces s_ has to take a new reference, as the first one does with r.
  main_var_struct& s = *s_;
};

TEST_F(SuperlinkStepTest, SurfaceDeliveriesCountOverlandOutletsOnlyUnlessHighHeadRelease) {
  for (const long release : {0L, 1L}) {
    // A fresh record for each switch setting, since the event and total sums would otherwise carry
    // over from the first pass.
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    r.num_superjunctions = 3;
    l2_alloc(1, 3, &r.inlet_type, "inlet_type");
    r.inlet_type[0][1] = 10;
    r.inlet_type[0][2] = 888;
    r.inlet_type[0][3] = 0;
    d_alloc(&r.superlink_q_to_cell, 4, "superlink_q_to_cell");
    d_alloc(&r.superlink_q_to_channel, 4, "superlink_q_to_channel");
    for (long j = 1; j <= 3; ++j) r.superlink_q_to_cell[j] = 1 << (j - 1);  // 1, 2, 4 m3
    r.superlink_q_to_channel[1] = 8.0;
    r.high_head_release = release;
    // The plain drains hand 16 m3 to junction 2, 32 m3 to junction 3.
    r.storm_drain = 1;
    r.drain = std::make_unique<drain_var_struct>();
    d_alloc(&r.drain->q_to_superlink, 4, "q_to_superlink");
    r.drain->q_to_superlink[2] = 16.0;
    r.drain->q_to_superlink[3] = 32.0;
    book_superlink_deliveries(r);
    EXPECT_DOUBLE_EQ(r.drain->drain_to_sl_event, 48.0);
    EXPECT_DOUBLE_EQ(r.drain->drain_to_sl_total, 48.0);
    EXPECT_DOUBLE_EQ(r.drain_to_sewer, 48.0);
    EXPECT_EQ(r.drain->q_to_superlink[2] + r.drain->q_to_superlink[3], 0.0);
    // Without the switch just junction 2, of type 888, counts with its 2 m3; with it all three do,
    // 1 + 2 + 4 = 7.
    EXPECT_DOUBLE_EQ(r.sl_to_ov_event, release == 1 ? 7.0 : 2.0);
    EXPECT_DOUBLE_EQ(r.sewer_to_ov, r.sl_to_ov_event);
    // Without the switch the channel step books the channel deliveries.
    EXPECT_DOUBLE_EQ(r.sl_to_chan_event, release == 1 ? 8.0 : 0.0);
    // Cleared for every junction, including those whose water was not counted.
    for (long j = 1; j <= 3; ++j) EXPECT_EQ(r.superlink_q_to_cell[j], 0.0);
  }
}

TEST_F(SuperlinkStepTest, NodeDepthsBelowATenthOfAMillimetreAreRaisedBeforeTheSolver) {
  s.num_superlinks = 1;
  l_alloc(&s.superlink_cnodes, 2, "superlink_cnodes");
  // A count of 2 goes with three nodes, 1 to 3, so the helper must also reach the node after the
  // last counted one.
  s.superlink_cnodes[1] = 2;
  d2_alloc(4, 2, &s.slink_node_depth, "slink_node_depth");
  const double before[] = {0.00005, 0.0001, 0.2};
  for (long k = 1; k <= 3; ++k) s.slink_node_depth[k][1] = before[k - 1];
  raise_dry_superlink_nodes(s);
  EXPECT_DOUBLE_EQ(s.slink_node_depth[1][1], 0.0001);
  EXPECT_DOUBLE_EQ(s.slink_node_depth[2][1], 0.0001);
  EXPECT_DOUBLE_EQ(s.slink_node_depth[3][1], 0.2);
}

TEST_F(SuperlinkStepTest, LongTermNetworkSuspendsWhenItHoldsLittleBesideTheEventRain) {
  s.long_term = 1;
  s.rain_volume = 2000.0;
  // The limit lies on the ratio of held water to rain: 1/2000 = 0.0005 suspends, 2/2000 = 0.001 no
  // longer does. Rain of 5e-9 counts as none and suspends whatever that ratio says, while 1.5e-8
  // is real rain and the ratio, far above the limit, keeps the network running.
  const struct {
    double held, rain;
    bool suspends;
  } cases[] = {{1.0, 2000.0, true}, {2.0, 2000.0, false}, {1.0, 5e-9, true}, {1.0, 1.5e-8, false}};
  for (const auto& c : cases) {
    s.sl_remaining_vol = c.held;
    s.rain_volume = c.rain;
    EXPECT_EQ(superlink_network_suspends(s), c.suspends) << c.held << " " << c.rain;
  }
  s.rain_volume = 2000.0;
  s.sl_remaining_vol = 1.0;
  // Volumes are those of the first case, which suspends, so the rain flag alone turns the answer.
  s.raining = 1;
  EXPECT_FALSE(superlink_network_suspends(s));
}

TEST_F(SuperlinkStepTest, WaterIntoThePipesTakesItsShareOfEverySedimentClass) {
  s.cell_count = 4;
  s.grid_size = 10.0;
  s.sed_flags.num_classes = 2;
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  d3_alloc(4, 2, 4, &s.ov_sed->vol_sed, "vol_sed");
  d2_alloc(2, 4, &s.ov_superlink_sed, "ov_superlink_sed");
  // Three entries for two classes, because classes count from 1 and entry 0 stays unused.
  s.event_ov_to_superlink_sed.assign(3, 0.0);
  s.GLOBAL_OV_TO_SUPERLINK_SED.assign(3, 0.0);
  d_alloc(&s.sewer_cell_exchange, 5, "ov_superlink_vol");
  for (long i = 1; i <= 4; ++i) {
    for (long c = 1; c <= 2; ++c) s.ov_sed->vol_sed[i][c][2] = 0.1 * c;
  }
  // Cell 1 held 0.02 m (2 m3) and sent 1 m3; cell 2 was dry and still sent water; cell 3 held
  // 0.5 m3 and sent 1 m3 (with what reached it in the step); the pipes spilled 0.25 m3 onto
  // cell 4.
  const std::vector<double> h_old = {0.0, 0.02, 0.0, 0.005, 0.0};
  s.sewer_cell_exchange[1] = 1.0;
  s.sewer_cell_exchange[2] = 0.5;
  s.sewer_cell_exchange[3] = 1.0;
  s.sewer_cell_exchange[4] = -0.25;
  // The share taken is water sent over water held, at most 1: cell 1 gives 1/2, cell 3 would give
  // 1/0.5 = 2 and is held to 1, and dry cell 2 gives all it has instead of dividing by zero.
  carry_sediment_into_pipes(s, h_old);
  for (long c = 1; c <= 2; ++c) {
    EXPECT_NEAR(s.ov_sed->vol_sed[1][c][2], 0.05 * c, 1e-15) << c;
    EXPECT_EQ(s.ov_sed->vol_sed[2][c][2], 0.0) << c;
    EXPECT_EQ(s.ov_sed->vol_sed[3][c][2], 0.0) << c;
    // Water spilling out of the pipes brings no sediment, so the cell keeps exactly what it had.
    EXPECT_EQ(s.ov_sed->vol_sed[4][c][2], 0.1 * c) << c;
    EXPECT_NEAR(s.ov_superlink_sed[c][1], 0.05 * c, 1e-15);
    EXPECT_NEAR(s.ov_superlink_sed[c][2], 0.1 * c, 1e-15);
    EXPECT_NEAR(s.ov_superlink_sed[c][3], 0.1 * c, 1e-15);
    EXPECT_EQ(s.ov_superlink_sed[c][4], 0.0);
    // The three giving cells add up to 0.05 + 0.1 + 0.1 = 0.25 for class 1 and twice that for
    // class 2.
    EXPECT_NEAR(s.event_ov_to_superlink_sed[c], 0.25 * c, 1e-15);
    EXPECT_NEAR(s.GLOBAL_OV_TO_SUPERLINK_SED[c], 0.25 * c, 1e-15);
  }
  for (const double into : {s.sed_water_to_sl_event, s.sed_water_to_sl_total}) {
    EXPECT_DOUBLE_EQ(into, 2.5);
  }
  for (const double from : {s.sed_water_from_sl_event, s.sed_water_from_sl_total}) {
    EXPECT_DOUBLE_EQ(from, 0.25);
  }
  // The exchange adds both directions as magnitudes, 2.5 + 0.25, rather than netting them to 2.25.
  for (const double both : {s.sed_water_sl_exchange_event, s.sed_water_sl_exchange_total}) {
    EXPECT_DOUBLE_EQ(both, 2.75);
  }
  for (long i = 1; i <= 4; ++i) EXPECT_EQ(s.sewer_cell_exchange[i], 0.0) << i;
}

}  // namespace

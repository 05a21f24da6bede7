/*
 * Checks how dissolved mass moves through a small network of channel links and lakes, how it is
 * booked, and when the parts of a step are due. A test builds a channel_constituent_state, sets
 * fields of its s, calls a step and reads the same s back. channel_source_term_step turns water
 * volumes and decay into waiting amounts, and channel_transport_step moves the mass, applies those
 * amounts and adds them to the running totals; where a test calls both, the source step goes
 * first. Links, nodes, lakes and constituents count from 1. Amounts wait in grams and are totalled
 * in kilograms.
 */
#include "channel_constituent_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../transport/channel_constituent_state.h"

namespace {

// The clock and the due times count in days while step lengths are given in seconds, so the tests
// divide seconds by this before adding them to a time.
constexpr double kDay = 86400.0;

// Both constituents start with the same 40 g in node 1 of link 1 and the same flow. Constituent 1
// must spread downstream, while constituent 2, marked kTransportModuleConstituent, must keep its
// 40 g where it is.
TEST(ChannelTransportStepTest, MovesContaminantsAndKeepsSoilOnlySpecies) {
  channel_constituent_state st(2, 3, 2);
  auto& s = st.s;
  s.constituent_type[2] = kTransportModuleConstituent;
  for (long j = 1; j <= 2; ++j)
    for (long k = 1; k <= 3; ++k) s.qp_vol[k][j] = 2.0;
  st.set_conc(1, 1, 1, 4.0);
  st.set_conc(2, 1, 1, 4.0);
  // Taken before the step because the step overwrites the node mass. It also serves as the
  // expected value for constituent 2, which was given the same concentration.
  const double before = s.chan_node_mass[1][st.slot(1, 1)];
  channel_transport_step(s, st.err);
  EXPECT_LT(s.chan_node_mass[1][st.slot(1, 1)], before);
  EXPECT_GT(s.chan_node_mass[1][st.slot(1, 2)], 0.0);
  double total = 0.0;
  for (long j = 1; j <= 2; ++j)
    for (long k = 1; k <= 3; ++k) total += s.chan_node_mass[1][st.slot(j, k)];
  // The sum over both links can stay equal although water flows through the last face: mass leaves
  // at the outlet through chan_exit_mass, and nothing here fills that.
  EXPECT_NEAR(total, before, 1e-12);
  EXPECT_EQ(s.chan_node_mass[2][st.slot(1, 1)], before);
  EXPECT_EQ(s.chan_node_mass[2][st.slot(1, 2)], 0.0);
  // The schedule moved and the face volumes were used up.
  EXPECT_EQ(s.chan_trans_last, s.current_time);
  EXPECT_EQ(s.chan_trans_next, s.chan_next_time);
  EXPECT_EQ(s.qp_vol[2][1], 0.0);
}

TEST(ChannelTransportStepTest, DryNodeLosesItsMass) {
  channel_constituent_state st(1, 3, 1);
  st.set_conc(1, 1, 2, 4.0);
  // The flow arrays are indexed node first, then link, so this dries node 2 of link 1. slot()
  // takes the link first, then the node, so the same node is slot(1, 2) below.
  st.s.area[2][1] = 0.0;
  channel_transport_step(st.s, st.err);
  EXPECT_EQ(st.s.chan_node_mass[1][st.slot(1, 2)], 0.0);
  EXPECT_EQ(st.s.chan_node_conc[1][st.slot(1, 2)], 0.0);
}

// The 20 g waiting in chan_exit_mass leave over a 10 s interval: 20 / 10 = 2 g/s of flux, 100 - 20
// = 80 g left in the node, and 0.02 kg in the totals. The 1000 g of lateral inflow become 1 kg,
// and both waiting amounts end at 0 so that a later step cannot book them again.
TEST(ChannelTransportStepTest, OutletFluxIsTheOutletAmountPerSecondAndTotalsAreKilograms) {
  channel_constituent_state st(1, 3, 1);
  auto& s = st.s;
  st.set_conc(1, 1, 3, 10.0);  // 100 g at the outlet
  s.chan_exit_mass[1] = 20.0;
  s.chan_exit_src_interval = channel_constituent_state::kStep;
  s.chan_qlat_dmt[1] = 1000.0;
  channel_transport_step(s, st.err);
  EXPECT_NEAR(s.dissolved_chan_flux[1][st.outlet()], 2.0, 1e-9);
  EXPECT_NEAR(s.chan_node_mass[1][st.outlet()], 80.0, 1e-9);
  EXPECT_NEAR(s.CHAN_MASS_OUT[1], 0.02, 1e-12);
  EXPECT_NEAR(s.GLOBAL_MASS_OUT[1], 0.02, 1e-12);
  EXPECT_DOUBLE_EQ(s.CHAN_LAT_MASS[1], 1.0);
  EXPECT_DOUBLE_EQ(s.event_chan_lat_mass[1], 1.0);
  EXPECT_EQ(s.chan_qlat_dmt[1], 0.0);
  EXPECT_EQ(s.chan_qout_dmt[1], 0.0);
}

// Pass 0 leaves the transport on but due 0.01 s after the clock, which is already too far off to
// run. Pass 1 is due but switched off. Either way the face volume must stay at 3 m3, so that no
// water is lost to a step that did not move any mass.
TEST(ChannelTransportStepTest, OffOrNotDueLeavesEverything) {
  for (int off = 0; off < 2; ++off) {
    channel_constituent_state st(1, 3, 1);
    if (off) {
      st.s.chan_con_trans = 0;
    } else {
      st.s.chan_trans_next += 0.01 / kDay;
    }
    st.s.qp_vol[1][1] = 3.0;
    st.set_conc(1, 1, 1, 1.0);
    channel_transport_step(st.s, st.err);
    EXPECT_EQ(st.s.qp_vol[1][1], 3.0) << off;
    EXPECT_EQ(st.s.chan_node_mass[1][st.slot(1, 1)], 10.0) << off;
  }
}

// The volume exchanged with a stream cell is reset by the transport step when stream loss is on.
// With it off, the 0.4 must survive the step unchanged.
TEST(ChannelTransportStepTest, StreamCellVolumesClearOnlyWithStreamLoss) {
  for (int loss = 0; loss < 2; ++loss) {
    channel_constituent_state st(1, 3, 1);
    auto& s = st.s;
    s.stream_loss = loss;
    s.n_stream_cells = 1;
    l_alloc(&s.gst_ncellsingrid, 1, "gst_ncellsingrid");
    d2_alloc(1, 1, &s.gst_qriv_vol, "gst_qriv_vol");
    s.gst_ncellsingrid[1] = 1;
    s.gst_qriv_vol[1][1] = 0.4;
    channel_transport_step(s, st.err);
    EXPECT_EQ(s.gst_qriv_vol[1][1], loss ? 0.0 : 0.4) << loss;
  }
}

// Over 20 steps 7 g enter at a time, 140 g in all. The mass must be found again in the lake and in
// the nodes of links 1 and 3, since no source step runs here to send any through the outlet.
TEST(ChannelTransportStepTest, LakeMassAndNodesTogetherKeepTheInput) {
  // 1 -> lake 2 -> 3; the point input at node 1 of link 1 is the only source.
  channel_constituent_state st(3, 3, 1, 1);
  auto& s = st.s;
  s.ltype[2] = kLinkLake;
  s.lake2link[2] = 1;
  s.lake_volume[1] = s.lake_volume_last_chan[1] = 50.0;
  s.chan_point_on = 1;
  double fed = 0.0;
  for (int step = 0; step < 20; ++step) {
    for (long j = 1; j <= 3; ++j)
      for (long k = 1; k <= 3; ++k) s.qp_vol[k][j] = 3.0;
    // Added rather than assigned, so a flux left behind by the previous step would be fed twice
    // and show up in the balance.
    s.chan_point_mass_flux[1][st.slot(1, 1)] += 7.0;
    fed += 7.0;
    // The order matters: the old time is kept first, then the clock moves on by one step, then the
    // due time is set to the new clock so that the transport runs in this pass.
    s.chan_trans_last = s.current_time;
    s.current_time += channel_constituent_state::kStep / kDay;
    s.chan_trans_next = s.current_time;
    channel_transport_step(s, st.err);
  }
  double held = s.lake_mass[1][1];
  // Link 2 is left out because it stands for the lake, whose mass is already counted through
  // lake_mass.
  for (long j : {1L, 3L})
    for (long k = 1; k <= 3; ++k) held += s.chan_node_mass[1][st.slot(j, k)];
  EXPECT_NEAR(held, fed, 1e-9 * fed);
  EXPECT_NEAR(s.CHAN_POINT_MASS[1], fed / 1000.0, 1e-12);
  EXPECT_GT(s.LAKE_CHAN_INFLOW_MASS[1], 0.0);
  EXPECT_GT(s.LAKE_CHAN_OUTFLOW_MASS[1], 0.0);
}

// og_nx1 sets the limit for sources in a network with lakes. Node 2 is within it, so its 5 g
// become node mass and 0.005 kg in the total. Node 3 is beyond it, so its 7 g stay waiting and
// neither the node nor the total gains them.
TEST(ChannelTransportStepTest, WithLakesNodesBeyondTheNodeCountAsReadTakeNoSource) {
  // 1 -> lake 2 -> 3; link 1 was read with 2 nodes and now has 3; nothing flows.
  channel_constituent_state st(3, 3, 1, 1);
  auto& s = st.s;
  s.ltype[2] = kLinkLake;
  s.lake2link[2] = 1;
  s.lake_volume[1] = s.lake_volume_last_chan[1] = 50.0;
  s.og_nx1[1] = 2;
  s.chan_point_on = 1;
  s.chan_point_mass_flux[1][st.slot(1, 2)] = 5.0;
  s.chan_point_mass_flux[1][st.slot(1, 3)] = 7.0;
  channel_transport_step(s, st.err);
  EXPECT_EQ(s.chan_point_mass_flux[1][st.slot(1, 2)], 0.0);
  EXPECT_EQ(s.chan_point_mass_flux[1][st.slot(1, 3)], 7.0);
  EXPECT_DOUBLE_EQ(s.chan_node_mass[1][st.slot(1, 2)], 5.0);
  EXPECT_EQ(s.chan_node_mass[1][st.slot(1, 3)], 0.0);
  EXPECT_DOUBLE_EQ(s.CHAN_POINT_MASS[1], 0.005);
}

TEST(ChannelTransportStepTest, NodeResultsGiveTheFluxPerSecondAndAddToTheTotalMass) {
  channel_constituent_state st(1, 3, 1, 0, true);
  auto& s = st.s;
  for (long k = 1; k <= 3; ++k) s.qp_vol[k][1] = 2.0;  // m3 through each face in the 10 s step
  st.set_conc(1, 1, 1, 4.0);                           // 40 g in node 1, nothing upstream
  s.chan_tot_node_mass[1][st.slot(1, 2)] = 1.0;
  // Negative enough that the dissolved mass reaching node 3 cannot lift the sum above 0, which the
  // check that this mass is below 5 g confirms before the total is compared with 0.
  s.chan_tot_node_mass[1][st.slot(1, 3)] = -5.0;
  channel_transport_step(s, st.err);
  // Node 1 passes on F = 2 c_end with c_end = (40 - F) / 10: F = 20 / 3 g.
  const double F = 20.0 / 3.0;
  EXPECT_NEAR(s.chan_node_mass[1][st.slot(1, 1)], 40.0 - F, 1e-5);
  EXPECT_NEAR(s.dissolved_chan_flux[1][st.slot(1, 1)], F / 10.0, 1e-6);
  EXPECT_GT(s.dissolved_chan_flux[1][st.slot(1, 2)], 0.0);
  // The sorbed totals gain the dissolved mass; a negative one ends at 0.
  EXPECT_NEAR(s.chan_tot_node_mass[1][st.slot(1, 1)], s.chan_node_mass[1][st.slot(1, 1)], 1e-12);
  EXPECT_NEAR(s.chan_tot_node_mass[1][st.slot(1, 2)], 1.0 + s.chan_node_mass[1][st.slot(1, 2)],
              1e-12);
  EXPECT_LT(s.chan_node_mass[1][st.slot(1, 3)], 5.0);
  EXPECT_EQ(s.chan_tot_node_mass[1][st.slot(1, 3)], 0.0);
}

// With one node per link, the same node is both the first and the last of its link, so inflow,
// lake exchange and outflow all meet in it. Over 30 steps 210 g are fed in, and the nodes, the
// lake and the outlet total must account for all of them.
TEST(ChannelTransportStepTest, OneNodeLinksAroundALakeAccountForEveryGramAtTheOutlet) {
  // 1 -> lake 2 -> 3, one node each; 7 g a step enter node 1 of link 1 and leave at the outlet.
  channel_constituent_state st(3, 1, 1, 1);
  auto& s = st.s;
  s.ltype[2] = kLinkLake;
  s.lake2link[2] = 1;
  s.lake_volume[1] = s.lake_volume_last_chan[1] = 50.0;
  s.chan_point_on = 1;
  const double step_days = channel_constituent_state::kStep / kDay;
  // Set one step back so that the first outlet interval is 10 s long, like the later ones. The
  // first pass runs at the starting clock, and the clock moves on from the second pass.
  s.chan_exit_src_last = s.current_time - step_days;
  double fed = 0.0;
  for (int step = 0; step < 30; ++step) {
    if (step > 0) s.current_time += step_days;
    s.chan_trans_next = s.chan_exit_src_next = s.current_time;
    s.chan_next_time = s.current_time + step_days;
    for (long j = 1; j <= 3; ++j) s.qp_vol[1][j] = 3.0;
    // The source step sets this volume to 0 once it has used it, so it is refilled for each pass.
    // It equals the volume through the faces, so water leaves the outlet at the rate at which it
    // arrives.
    s.chan_exit_volume = 3.0;
    s.chan_point_mass_flux[1][st.slot(1, 1)] += 7.0;
    fed += 7.0;
    // Has to come first: it multiplies the outlet volume by the outlet concentration to fill
    // chan_exit_mass, which the transport step then takes out of the outlet node and books.
    channel_source_term_step(s, st.err);
    channel_transport_step(s, st.err);
  }
  const double lake = s.lake_mass[1][1];
  const double held = s.chan_node_mass[1][st.slot(1, 1)] + lake + s.chan_node_mass[1][st.outlet()];
  const double out = s.CHAN_MASS_OUT[1] * 1000.0;
  // Without this, the balance below would also hold if nothing had ever reached the outlet.
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(held + out, fed, 1e-9 * fed);
  EXPECT_NEAR(lake, (s.LAKE_CHAN_INFLOW_MASS[1] - s.LAKE_CHAN_OUTFLOW_MASS[1]) * 1000.0, 1e-9);
  EXPECT_NEAR(s.CHAN_POINT_MASS[1] * 1000.0, fed, 1e-9);
  EXPECT_NEAR(s.GLOBAL_MASS_OUT[1], s.CHAN_MASS_OUT[1], 1e-15);
  EXPECT_NEAR(s.event_chan_mass_out[1], s.CHAN_MASS_OUT[1], 1e-15);
}

// The amounts differ from one another so that one booked to the wrong total shows up. Each is
// given in grams and expected in kilograms: 12000 g of channel inflow to the lake must read 12.
TEST(ChannelTransportStepTest, EveryStepAmountGoesToItsTotalsInKilogramsAndIsCleared) {
  // 1 -> lake 2 -> 3, nothing flowing: the step books what the amounts hold.
  channel_constituent_state st(3, 1, 2, 1, true);
  auto& s = st.s;
  s.ltype[2] = kLinkLake;
  s.lake2link[2] = 1;
  s.lake_volume[1] = s.lake_volume_last_chan[1] = 50.0;
  // Three entries give indexes 0 to 2, enough for two constituents counted from 1.
  for (auto* v : {&s.chan_dlv_dmt, &s.chan_dlv_dmt_in, &s.chan_dlv_dmt_out}) v->assign(3, 0.0);
  for (long c = 1; c <= 2; ++c) {
    s.chan_qout_dmt[c] = 1000.0;
    s.chan_point_dmt[c] = 2000.0;
    s.chan_decay_dmt[c] = 3000.0;
    s.chan_gw_dmt[c] = 4000.0;
    s.chan_qlat_dmt[c] = 5000.0;
    s.chan_sed_dmt[c] = 6000.0;
    s.chan_dlv_dmt_in[c] = 7000.0;
    s.chan_dlv_dmt_out[c] = 8000.0;
    // The net of the gain and the loss above, 7000 - 8000. The gain and the loss have totals of
    // their own in the table below; this one is checked for being cleared.
    s.chan_dlv_dmt[c] = -1000.0;
    s.lake_point_dmt[c] = 30000.0;
    s.lake_decay_dmt[c] = 40000.0;
    s.lake_gw_dmt[c] = 50000.0;
    s.lake_chan_inflow_dmt[c] = 12000.0;
    s.lake_chan_outflow_dmt[c] = 13000.0;
    s.lake_precip_dmt[c] = 14000.0;
    s.lake_chan_exchange_dmt[c] = 15000.0;
    s.lake_ov_inflow_dmt[c] = 16000.0;
    s.lake_sed_contam_dmt[c] = 17000.0;
  }
  s.lake_dlv_dmt[1] = -9000.0;  // a loss, booked by its magnitude
  s.lake_dlv_dmt[2] = 0.5;      // a gain, below a gram
  // Clean water: the face volumes carry nothing.
  for (long j = 1; j <= 3; ++j) s.qp_vol[1][j] = 0.5;
  channel_transport_step(s, st.err);
  // Every face volume is used up, the last node's of each link included.
  for (long j = 1; j <= 3; ++j) EXPECT_EQ(s.qp_vol[1][j], 0.0) << j;
  struct row {
    const char* what;
    double got, expected;
  };
  for (long c = 1; c <= 2; ++c) {
    // Constituent 1 has the lake loss of 9000 g, expected as a positive 9 kg, and constituent 2
    // the gain of 0.5 g, expected as 0.0005 kg. The sign alone decides which of the two totals is
    // booked.
    const double lake_gain = c == 2 ? 0.0005 : 0.0, lake_loss = c == 1 ? 9.0 : 0.0;
    // The GLOBAL rows add the channel and the lake part: point sources 2 + 30 = 32, decay 3 + 40 =
    // 43, groundwater 4 + 50 = 54. For constituent 1 the global loss is 8 + 9 = 17.
    const row rows[] = {
        {"CHAN_MASS_OUT", s.CHAN_MASS_OUT[c], 1.0},
        {"event_chan_mass_out", s.event_chan_mass_out[c], 1.0},
        {"GLOBAL_MASS_OUT", s.GLOBAL_MASS_OUT[c], 1.0},
        {"CHAN_POINT_MASS", s.CHAN_POINT_MASS[c], 2.0},
        {"event_chan_point_mass", s.event_chan_point_mass[c], 2.0},
        {"CHAN_MASS_DECAY", s.CHAN_MASS_DECAY[c], 3.0},
        {"event_chan_decay_mass", s.event_chan_decay_mass[c], 3.0},
        {"CHAN_GW_MASS", s.CHAN_GW_MASS[c], 4.0},
        {"event_chan_gw_mass", s.event_chan_gw_mass[c], 4.0},
        {"CHAN_LAT_MASS", s.CHAN_LAT_MASS[c], 5.0},
        {"event_chan_lat_mass", s.event_chan_lat_mass[c], 5.0},
        {"CHAN_SED_SOURCE_MASS", s.CHAN_SED_SOURCE_MASS[c], 6.0},
        {"event_chan_sed_source_mass", s.event_chan_sed_source_mass[c], 6.0},
        {"CHAN_DLV_MASS_IN", s.CHAN_DLV_MASS_IN[c], 7.0},
        {"event_chan_dlv_gain_mass", s.event_chan_dlv_gain_mass[c], 7.0},
        {"CHAN_DLV_MASS_OUT", s.CHAN_DLV_MASS_OUT[c], 8.0},
        {"event_chan_dlv_loss_mass", s.event_chan_dlv_loss_mass[c], 8.0},
        {"LAKE_POINT_MASS", s.LAKE_POINT_MASS[c], 30.0},
        {"event_lake_point_mass", s.event_lake_point_mass[c], 30.0},
        {"GLOBAL_POINT_SOURCE", s.GLOBAL_POINT_SOURCE[c], 32.0},
        {"LAKE_DECAY_MASS", s.LAKE_DECAY_MASS[c], 40.0},
        {"event_lake_decay_mass", s.event_lake_decay_mass[c], 40.0},
        {"GLOBAL_MASS_DECAY", s.GLOBAL_MASS_DECAY[c], 43.0},
        {"LAKE_GW_MASS", s.LAKE_GW_MASS[c], 50.0},
        {"event_lake_gw_mass", s.event_lake_gw_mass[c], 50.0},
        {"GLOBAL_GW_MASS", s.GLOBAL_GW_MASS[c], 54.0},
        {"LAKE_CHAN_INFLOW_MASS", s.LAKE_CHAN_INFLOW_MASS[c], 12.0},
        {"event_lake_chan_inflow_mass", s.event_lake_chan_inflow_mass[c], 12.0},
        {"LAKE_CHAN_OUTFLOW_MASS", s.LAKE_CHAN_OUTFLOW_MASS[c], 13.0},
        {"event_lake_chan_outflow_mass", s.event_lake_chan_outflow_mass[c], 13.0},
        {"LAKE_PRECIP_MASS", s.LAKE_PRECIP_MASS[c], 14.0},
        {"event_lake_precip_mass", s.event_lake_precip_mass[c], 14.0},
        {"GLOBAL_PRECIP_MASS", s.GLOBAL_PRECIP_MASS[c], 14.0},
        {"LAKE_CHAN_EXCHANGE_MASS", s.LAKE_CHAN_EXCHANGE_MASS[c], 15.0},
        {"event_lake_chan_exchange_mass", s.event_lake_chan_exchange_mass[c], 15.0},
        {"LAKE_OV_INFLOW_MASS", s.LAKE_OV_INFLOW_MASS[c], 16.0},
        {"event_lake_ov_inflow_mass", s.event_lake_ov_inflow_mass[c], 16.0},
        {"LAKE_SED_CONTAM_SOURCE_MASS", s.LAKE_SED_CONTAM_SOURCE_MASS[c], 17.0},
        {"event_lake_sed_contam_source_mass", s.event_lake_sed_contam_source_mass[c], 17.0},
        {"LAKE_DLV_MASS_IN", s.LAKE_DLV_MASS_IN[c], lake_gain},
        {"LAKE_DLV_MASS_OUT", s.LAKE_DLV_MASS_OUT[c], lake_loss},
        {"GLOBAL_DLV_GAIN", s.GLOBAL_DLV_GAIN[c], 7.0 + lake_gain},
        {"GLOBAL_DLV_LOSS", s.GLOBAL_DLV_LOSS[c], 8.0 + lake_loss},
    };
    for (const row& r : rows) EXPECT_DOUBLE_EQ(r.got, r.expected) << r.what << ", " << c;
    for (double left :
         {s.chan_qout_dmt[c], s.chan_point_dmt[c], s.chan_decay_dmt[c], s.chan_gw_dmt[c],
          s.chan_qlat_dmt[c], s.chan_sed_dmt[c], s.chan_dlv_dmt_in[c], s.chan_dlv_dmt_out[c],
          s.chan_dlv_dmt[c], s.lake_point_dmt[c], s.lake_decay_dmt[c], s.lake_gw_dmt[c],
          s.lake_chan_inflow_dmt[c], s.lake_chan_outflow_dmt[c], s.lake_precip_dmt[c],
          s.lake_chan_exchange_dmt[c], s.lake_ov_inflow_dmt[c], s.lake_sed_contam_dmt[c],
          s.lake_dlv_dmt[c]})
      EXPECT_EQ(left, 0.0) << c;
  }
}

TEST(ChannelTransportStepTest, LakeTotalsGainTheLakeMassAndNotANumberIsPrintedAndPassedOver) {
  // 1 -> lake 2 -> 3, one node each, with sediment-bound contaminants; nothing flows.
  channel_constituent_state st(3, 1, 3, 1, true);
  auto& s = st.s;
  s.ltype[2] = kLinkLake;
  s.lake2link[2] = 1;
  s.lake_volume[1] = s.lake_volume_last_chan[1] = 50.0;
  // Index 0 is a filler, as constituents count from 1. After the lake's 100 g are added,
  // constituent 1 stays not a number, constituent 2 goes from 5 to 105, and constituent 3 reaches
  // -400 and is set to 0.
  const double totals[] = {0.0, std::nan(""), 5.0, -500.0};
  for (long c = 1; c <= 3; ++c) {
    s.lake_mass[c][1] = 100.0;
    s.lake_tot_mass[c][1] = totals[c];
  }
  s.chan_tot_node_mass[1][st.slot(1, 1)] = std::nan("");
  s.chan_tot_node_mass[2][st.slot(1, 1)] = 0.5;  // sorbed only: a small total is kept
  s.chan_qlat_dmt[1] = 1000.0;
  // Capture has to start before the step and end before the comparison. The whole output is
  // compared, so the node message must come before the lake message and nothing else may be
  // printed.
  testing::internal::CaptureStdout();
  channel_transport_step(s, st.err);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Total node mass, contam 1 chaddr " + std::to_string(st.slot(1, 1)) +
                         " NAN \nTotal lake mass, contam 1 lake 1 NAN \n");
  EXPECT_DOUBLE_EQ(s.lake_tot_mass[2][1], 105.0);
  EXPECT_EQ(s.lake_tot_mass[3][1], 0.0);  // a negative total ends at 0
  EXPECT_DOUBLE_EQ(s.chan_tot_node_mass[2][st.slot(1, 1)], 0.5);
  // The step went on after the printed totals.
  for (long c = 1; c <= 3; ++c) EXPECT_DOUBLE_EQ(s.lake_conc[c][1], 2.0) << c;
  EXPECT_DOUBLE_EQ(s.CHAN_LAT_MASS[1], 1.0);
  EXPECT_EQ(s.chan_trans_last, s.current_time);
}

// One row of the schedule test: the settings, then what the step must have gathered, in grams.
// With 5 g/m3 in the nodes, 12 m3 of outflow carry 60 g, and a bed loss of 0.1 m3/s over 10 s
// carries 5 g.
struct schedule_case {
  const char* what;
  double offset_s;  // of the due time from the clock
  bool con_trans, stream_loss;
  double exit_volume;
  bool exit_runs;
  double exit_mass, decay_acc_kind1, decay_acc_kind2, gw_acc;
};

// The outlet and decay blocks follow the transport switch, while the groundwater block still runs
// for stream loss with that switch off. Constituent 2 has the same decay coefficient but is a
// nutrient, so it gathers no first-order decay, though it leaves through the outlet like
// constituent 1.
TEST(ChannelSourceTermStepTest, BlocksRunOnTheirSchedules) {
  const schedule_case cases[] = {
      {"due", 0.0, true, false, 12.0, true, 60.0, 5.0 * 10 * 1e-3 * 10, 0.0, 0.0},
      {"0.009 s away runs", 0.009, true, false, 12.0, true, 60.0, 0.5, 0.0, 0.0},
      {"0.01 s away does not", 0.01, true, false, 12.0, false, 0.0, 0.0, 0.0, 0.0},
      {"no outflow", 0.0, true, false, 1e-16, true, 0.0, 0.5, 0.0, 0.0},
      {"off, with stream loss", 0.0, false, true, 12.0, false, 0.0, 0.0, 0.0, 5.0 * 0.1 * 10},
  };
  for (const schedule_case& c : cases) {
    SCOPED_TRACE(c.what);
    channel_constituent_state st(1, 3, 2);
    auto& s = st.s;
    s.constituent_type[2] = kNutrientConstituent;
    s.chan_con_trans = c.con_trans ? 1 : 0;
    s.stream_loss = c.stream_loss ? 1 : 0;
    s.first_order_reactions = 1;
    const double due = s.current_time + c.offset_s / kDay;
    s.chan_exit_src_next = s.chan_decay_src_next = s.chan_gw_src_next = due;
    const double last = s.current_time - 10.0 / kDay;
    s.chan_exit_src_last = s.chan_decay_src_last = s.chan_gw_src_last = last;
    s.chan_exit_volume = c.exit_volume;
    // Shows that the outlet block adds to what is waiting: 3 + 60 = 63 g for constituent 2 when it
    // runs, and 3 g when it does not or when the outflow is too small to count.
    s.chan_exit_mass[2] = 3.0;  // gathered at an earlier outlet update
    for (long k = 1; k <= 3; ++k) {
      st.set_conc(1, 1, k, 5.0);
      st.set_conc(2, 1, k, 5.0);
      s.chan_decay_coef[1][st.slot(1, k)] = s.chan_decay_coef[2][st.slot(1, k)] = 1e-3;
      s.qriv[k][1] = 0.1;
    }
    channel_source_term_step(s, st.err);
    EXPECT_DOUBLE_EQ(s.chan_exit_mass[1], c.exit_mass);
    EXPECT_DOUBLE_EQ(s.chan_exit_mass[2], 3.0 + c.exit_mass);
    EXPECT_NEAR(s.chan_mass[1][st.slot(1, 2)], c.decay_acc_kind1, 1e-9);
    EXPECT_EQ(s.chan_mass[2][st.slot(1, 2)], c.decay_acc_kind2);
    EXPECT_NEAR(s.chan_gw_mass[1][st.slot(1, 2)], c.gw_acc, 1e-9);
    if (c.exit_runs) {
      EXPECT_EQ(s.chan_exit_src_last, s.current_time);
      EXPECT_EQ(s.chan_exit_src_next, s.chan_next_time);
      // Measured from the last run to the clock, not to the due time: in the 0.009 s case the
      // latter would give 10.009 s and miss the tolerance.
      EXPECT_NEAR(s.chan_exit_src_interval, 10.0, 1e-6);
      EXPECT_EQ(s.chan_exit_volume, 0.0);
    } else {
      EXPECT_EQ(s.chan_exit_src_last, last);
    }
  }
}

// The amount and the stored interval come from the time really passed, 25 s, while the next due
// time is counted from the clock, 30 s on. The decay block stores its interval in seconds and the
// kinetics block in days.
TEST(ChannelSourceTermStepTest,
     DecayAndKineticsKeepTheirIntervalAndAreNextDueAFactorOfRoutingStepsOn) {
  // Both blocks last ran 25 s ago; with a factor of 3 they next run 3 x 10 s on.
  channel_constituent_state st(1, 3, 1);
  auto& s = st.s;
  s.first_order_reactions = 1;
  s.nutrients = 1;
  s.kinetics_timestep_factor = 3.0;
  const double t = s.current_time;
  s.chan_decay_src_next = s.chan_nutr_next = t;
  s.chan_decay_src_last = s.chan_nutr_last = t - 25.0 / kDay;
  st.set_conc(1, 1, 2, 5.0);
  s.chan_decay_coef[1][st.slot(1, 2)] = 1e-3;
  channel_source_term_step(s, st.err);
  // 5 g/m3 in 10 m3 at 1e-3 /s over 25 s.
  EXPECT_NEAR(s.chan_mass[1][st.slot(1, 2)], 1.25, 1e-12);
  EXPECT_NEAR(s.chan_decay_src_interval, 25.0, 1e-6);
  EXPECT_EQ(s.chan_decay_src_last, t);
  EXPECT_NEAR(s.chan_decay_src_next, t + 30.0 / kDay, 1e-12);
  EXPECT_NEAR(s.chan_nutr_interval_days, 25.0 / kDay, 1e-12);
  EXPECT_EQ(s.chan_nutr_last, t);
  EXPECT_NEAR(s.chan_nutr_next, t + 30.0 / kDay, 1e-12);
}

// The block is due in both passes, so the bed-loss flags decide. If no lake has one set, the last
// time and the interval stay untouched; a flag on lake 2 alone is enough to make the block run.
TEST(ChannelSourceTermStepTest, GroundwaterBlockRunsForLakesOnlyWhenOneLosesThroughItsBed) {
  for (long loss = 0; loss < 2; ++loss) {
    channel_constituent_state st(1, 3, 1, 2);
    auto& s = st.s;
    s.calc_loss = {0, 0, loss};  // lake 1 without bed losses, lake 2 as given
    const double t = s.current_time, last = t - 10.0 / kDay;
    s.chan_gw_src_next = t;
    s.chan_gw_src_last = last;
    channel_source_term_step(s, st.err);
    EXPECT_EQ(s.chan_gw_src_last, loss ? t : last) << loss;
    EXPECT_NEAR(s.chan_gw_src_interval, loss ? 10.0 : 0.0, 1e-6) << loss;
  }
}

// Rain turns to mass as concentration times volume, for example 5 x 6 = 30 g of constituent 2 on
// lake 2. It needs lakes in the network and a due transport, but not the channel transport switch.
// Otherwise the volumes must stay, so that the rain is still there for a later step.
TEST(ChannelSourceTermStepTest, RainOnLakesBecomesMassOnlyWhenTheTransportIsDue) {
  struct rain_case {
    const char* what;
    bool chan_lakes, transport_due, con_trans;
    bool turned;  // the rain volumes became mass
  };
  const rain_case cases[] = {
      {"lakes, transport due", true, true, true, true},
      {"transport due, channel transport off", true, true, false, true},
      {"transport not due", true, false, true, false},
      {"no lakes in the network", false, true, true, false},
  };
  for (const rain_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two constituents at 2 and 5 g/m3 in the rain; 4 and 6 m3 fell on lakes 1 and 2.
    channel_constituent_state st(1, 3, 2, 2);
    auto& s = st.s;
    s.precip_conc.add_cells(2, 0.0);
    s.precip_conc[1] = 2.0;
    s.precip_conc[2] = 5.0;
    s.lake_precip_vol[1] = 4.0;
    s.lake_precip_vol[2] = 6.0;
    s.chan_lakes = c.chan_lakes ? 1 : 0;
    s.chan_con_trans = c.con_trans ? 1 : 0;
    if (!c.transport_due) s.chan_trans_next += 5.0 / kDay;
    channel_source_term_step(s, st.err);
    for (long k = 1; k <= 2; ++k) {
      const double conc = k == 1 ? 2.0 : 5.0;
      EXPECT_DOUBLE_EQ(s.lake_precip_mass[k][1], c.turned ? conc * 4.0 : 0.0) << k;
      EXPECT_DOUBLE_EQ(s.lake_precip_mass[k][2], c.turned ? conc * 6.0 : 0.0) << k;
    }
    // Checked after both constituents because they share one volume per lake: cleared after the
    // first constituent, it would leave the second with no mass.
    EXPECT_EQ(s.lake_precip_vol[1], c.turned ? 0.0 : 4.0);
    EXPECT_EQ(s.lake_precip_vol[2], c.turned ? 0.0 : 6.0);
  }
}

// The close moves the waiting grams into the lakes without a transport step. Lake 1 gets 100 + 30
// = 130 g in 10 m3, so 13 g/m3; lake 2 gets 0.5 g in 4 m3, so 0.125 g/m3. The totals take both
// lakes together, 30.4 g or 0.0304 kg, and the waiting amounts end at 0 so they cannot be booked
// twice.
TEST(ChannelTransportStepTest, EventCloseBooksThePendingOverlandInflowOfEveryLake) {
  // 30 g wait for lake 1 (10 m3, 100 g) and 0.4 g for lake 2 (4 m3, 0.1 g).
  channel_constituent_state st(1, 3, 1, 2);
  auto& s = st.s;
  s.lake_volume[1] = 10.0;
  s.lake_volume[2] = 4.0;
  s.lake_mass[1][1] = 100.0;
  s.lake_mass[1][2] = 0.1;
  s.lake_ov_inflow_mass[1][1] = 30.0;
  s.lake_ov_inflow_mass[1][2] = 0.4;
  close_lake_overland_inflow(s);
  EXPECT_DOUBLE_EQ(s.lake_mass[1][1], 130.0);
  EXPECT_DOUBLE_EQ(s.lake_mass[1][2], 0.5);
  EXPECT_DOUBLE_EQ(s.lake_conc[1][1], 13.0);
  EXPECT_DOUBLE_EQ(s.lake_conc[1][2], 0.125);
  EXPECT_EQ(s.lake_ov_inflow_mass[1][1], 0.0);
  EXPECT_EQ(s.lake_ov_inflow_mass[1][2], 0.0);
  EXPECT_NEAR(s.LAKE_OV_INFLOW_MASS[1], 0.0304, 1e-15);
  EXPECT_NEAR(s.event_lake_ov_inflow_mass[1], 0.0304, 1e-15);
}

}  // namespace

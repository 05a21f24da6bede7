#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../transport/channel_constituent_state.h"
#include "transport_records.h"

namespace {

constexpr double kH = 10.0;

// The transport step's way into the net sources: the builders' tables of x's constituent with
// the node, the outlet flag or the lake.
double chan_rate(main_var_struct& s, const chan_source_options& x, long node, bool outlet_node) {
  return chan_source_dmdt(chan_source_state_of(s, x.c), x, node, outlet_node);
}

double lake_rate(main_var_struct& s, const chan_source_options& x, long lake) {
  return lake_source_dmdt(lake_source_state_of(s, x.c), x, lake);
}

TEST(ChannelTimeCheckTest, ProratesOnlyStepsShorterByMoreThanTheTolerance) {
  const double eps = 1.1574074e-7;
  struct row {
    double h, T, expected;
  } rows[] = {{10.0, 60.0, 1.0}, {10.0, 10.0, 6.0}, {10.0, 10.0 + 1e-7, 6.0},
              {10.0, 0.0, 6.0},  {60.0, 10.0, 6.0}, {10.0, 10.001, 6.0 * 10.0 / 10.001},
              {0.25, 0.5, 3.0}};  // steps and intervals below a second prorate alike
  for (const row& r : rows) {
    EXPECT_DOUBLE_EQ(chan_time_check(r.h, r.T, eps, 6.0), r.expected) << r.T;
    EXPECT_DOUBLE_EQ(lake_time_check(r.h, r.T, eps, 6.0), r.expected) << r.T;
  }
}

class ChannelSourceRateTest : public ::testing::Test {
 protected:
  ChannelSourceRateTest() : st(1, 3, 1) {
    st.set_conc(1, 1, 2, 0.5);  // 5 g
    x = chan_source_options_of(st.s, kH, 1);
    x.decay_on = true;
    x.stream_loss = true;
    x.point_sources = true;
    x.decay_interval = x.lateral_interval = x.gw_interval = x.outlet_interval = kH;
    node = st.slot(1, 2);
  }
  double rate(bool outlet = false) { return chan_rate(st.s, x, node, outlet); }

  channel_constituent_state st;
  chan_source_options x;
  long node = 0;
};

TEST_F(ChannelSourceRateTest, DecayBeyondTheMassTakesExactlyTheMass) {
  st.s.chan_mass[1][node] = 8.0;
  EXPECT_DOUBLE_EQ(rate(), -5.0 / kH);
  EXPECT_DOUBLE_EQ(st.s.chan_decay_dmt[1], 5.0);
  EXPECT_EQ(st.s.chan_mass[1][node], 0.0);
}

TEST_F(ChannelSourceRateTest, WithdrawalBeyondTheMassEmptiesTheNodeAndRecordsIt) {
  st.s.chan_point_mass_flux[1][node] = -8.0;
  EXPECT_DOUBLE_EQ(rate(), -5.0 / kH);
  EXPECT_DOUBLE_EQ(st.s.chan_point_dmt[1], -5.0);
}

TEST_F(ChannelSourceRateTest, PointInputIsAppliedAndBookedOnce) {
  st.s.chan_point_mass_flux[1][node] = 5.0;
  EXPECT_DOUBLE_EQ(rate(), 5.0 / kH);
  EXPECT_DOUBLE_EQ(rate(), 0.0);
  EXPECT_DOUBLE_EQ(st.s.chan_point_dmt[1], 5.0);
}

// The nutrient kinetics of the node (5 g) gathered over a minute, of which a 10 s step takes a
// sixth: a gain adds, a loss removes, each booked by its size on its own side and by its sign in
// the net amount; a loss takes at most what the terms before it (the groundwater loss among
// them) left.
TEST_F(ChannelSourceRateTest, NutrientKineticsAddsAGainAndRemovesALossWithinTheNodeMass) {
  struct kinetics_case {
    const char* what;
    double gathered, to_groundwater;
    double rate, in, out, left;
  } const cases[] = {
      {"gain", 6.0, 0.0, 1.0 / kH, 1.0, 0.0, 5.0},
      {"loss", -6.0, 0.0, -1.0 / kH, 0.0, 1.0, -5.0},
      {"loss beyond the mass", -60.0, 0.0, -5.0 / kH, 0.0, 5.0, 0.0},
      // 2 g go to the groundwater first; the loss takes the 3 g left: (-2 - 3) / 10 s.
      {"loss after the groundwater's", -60.0, 2.0, -5.0 / kH, 0.0, 3.0, 0.0},
  };
  for (const kinetics_case& t : cases) {
    channel_constituent_state fresh(1, 3, 1);
    fresh.set_conc(1, 1, 2, 0.5);
    for (std::vector<double>* v :
         {&fresh.s.chan_dlv_dmt, &fresh.s.chan_dlv_dmt_in, &fresh.s.chan_dlv_dmt_out}) {
      v->assign(2, 0.0);
    }
    chan_source_options o = chan_source_options_of(fresh.s, kH, 1);
    o.contaminant = false;
    o.nutrient = true;
    o.stream_loss = true;
    o.gw_interval = kH;
    o.kinetics_interval = 60.0 / 86400.0;
    ASSERT_NE(fresh.s.chan_dlv_source[1], nullptr);
    fresh.s.chan_dlv_source[1][node] = t.gathered;
    fresh.s.chan_gw_mass[1][node] = -t.to_groundwater;
    EXPECT_NEAR(chan_rate(fresh.s, o, node, false), t.rate, 1e-12) << t.what;
    EXPECT_NEAR(fresh.s.chan_dlv_dmt_in[1], t.in, 1e-12) << t.what;
    EXPECT_NEAR(fresh.s.chan_dlv_dmt_out[1], t.out, 1e-12) << t.what;
    EXPECT_NEAR(fresh.s.chan_dlv_dmt[1], t.in - t.out, 1e-12) << t.what;
    EXPECT_NEAR(fresh.s.chan_dlv_source[1][node], t.left, 1e-12) << t.what;
  }
}

TEST(ChannelSedimentSourceTest, SedimentExchangeIsAppliedOnce) {
  channel_constituent_state st(1, 3, 1, 0, true);
  chan_source_options x = chan_source_options_of(st.s, kH, 1);
  const long node = st.slot(1, 2);
  st.s.chan_node_sed_source_mass[1][node] = 2.0;
  EXPECT_DOUBLE_EQ(chan_rate(st.s, x, node, false), 2.0 / kH);
  EXPECT_DOUBLE_EQ(chan_rate(st.s, x, node, false), 0.0);
  EXPECT_DOUBLE_EQ(st.s.chan_sed_dmt[1], 2.0);
}

TEST_F(ChannelSourceRateTest, AmountGatheredOverALongerTimeIsProrated) {
  st.s.chan_qlat_mass[1][node] = 6.0;
  x.lateral_interval = 60.0;
  EXPECT_DOUBLE_EQ(rate(), 1.0 / kH);
  EXPECT_DOUBLE_EQ(st.s.chan_qlat_mass[1][node], 5.0);
  x.lateral_interval = kH;
  EXPECT_DOUBLE_EQ(rate(), 5.0 / kH);
  EXPECT_DOUBLE_EQ(st.s.chan_qlat_dmt[1], 6.0);
}

TEST_F(ChannelSourceRateTest, SinksTogetherNeverTakeMoreThanTheMass) {
  st.s.chan_mass[1][node] = 4.0;
  st.s.chan_gw_mass[1][node] = -3.0;
  st.s.chan_qlat_mass[1][node] = -2.0;
  const double r = rate();
  EXPECT_DOUBLE_EQ(r, -5.0 / kH);
  EXPECT_DOUBLE_EQ(-st.s.chan_qlat_dmt[1] - st.s.chan_gw_dmt[1] + st.s.chan_decay_dmt[1], 5.0);
}

TEST_F(ChannelSourceRateTest, OutletTakesItsShareAtTheOutletNodeOnly) {
  st.s.chan_exit_mass[1] = 3.0;
  EXPECT_DOUBLE_EQ(rate(false), 0.0);
  EXPECT_DOUBLE_EQ(rate(true), -3.0 / kH);
  EXPECT_DOUBLE_EQ(st.s.chan_qout_dmt[1], 3.0);
  EXPECT_EQ(st.s.chan_exit_mass[1], 0.0);
}

TEST(LakeSourceRateTest, TermUpdatedInThisPassCountsWholeAndSinkIsLimited) {
  channel_constituent_state st(2, 2, 1, 1);
  chan_source_options x = chan_source_options_of(st.s, kH, 1);
  x.chan_trans_last = x.clock;  // updated in this pass
  x.ov_trans_last = x.clock - 60.0 / 86400.0;
  st.s.lake_mass[1][1] = 4.0;
  st.s.lake_precip_mass[1][1] = 3.0;
  st.s.lake_ov_inflow_mass[1][1] = 6.0;
  EXPECT_NEAR(lake_rate(st.s, x, 1), (3.0 + 1.0) / kH, 1e-9);
  EXPECT_DOUBLE_EQ(st.s.lake_precip_dmt[1], 3.0);
  EXPECT_NEAR(st.s.lake_ov_inflow_mass[1][1], 5.0, 1e-9);
  st.s.lake_chan_exchange_mass[1][1] = -20.0;
  EXPECT_DOUBLE_EQ(lake_rate(st.s, x, 1), -4.0 / kH);
}

// A lake of 4 g gains 6 g of groundwater gathered over the last minute (a sixth in 10 s) and
// loses 3 g to the nutrient kinetics updated in this pass (whole): (1 - 3) / 10 s.
TEST(LakeSourceRateTest, GroundwaterGainsAndKineticsLossesEnterWithTheirSigns) {
  channel_constituent_state st(2, 2, 1, 1);
  chan_source_options x = chan_source_options_of(st.s, kH, 1);
  x.mlake = true;
  x.gw_last = x.clock - 60.0 / 86400.0;
  x.nutrient = true;
  x.kinetics_last = x.clock;
  ASSERT_NE(st.s.lake_gw_mass[1], nullptr);
  ASSERT_NE(st.s.lake_dlv_source[1], nullptr);
  st.s.lake_mass[1][1] = 4.0;
  st.s.lake_gw_mass[1][1] = 6.0;
  st.s.lake_dlv_source[1][1] = -3.0;
  EXPECT_NEAR(lake_rate(st.s, x, 1), (1.0 - 3.0) / kH, 1e-9);
  EXPECT_NEAR(st.s.lake_gw_dmt[1], 1.0, 1e-9);
  EXPECT_NEAR(st.s.lake_gw_mass[1][1], 5.0, 1e-9);
  EXPECT_EQ(st.s.lake_dlv_source[1][1], 0.0);
}

TEST(LakeSourceTermsTest, RainAndGroundwaterVolumesClearAfterTheLastConstituent) {
  channel_constituent_state st(2, 2, 2, 1);
  st.s.lake_precip_vol.assign(2, 0.0);
  st.s.lake_precip_vol[1] = 4.0;
  st.s.precip_conc[1] = 2.0;
  st.s.precip_conc[2] = 3.0;
  st.s.lake_precip_mass[2][1] = 1.5;  // rain of an earlier step not yet taken by the lake
  lake_precip_source(lake_precip_source_args_of(st.s, 1));
  EXPECT_EQ(st.s.lake_precip_vol[1], 4.0);
  lake_precip_source(lake_precip_source_args_of(st.s, 2));
  EXPECT_EQ(st.s.lake_precip_vol[1], 0.0);
  EXPECT_DOUBLE_EQ(st.s.lake_precip_mass[1][1], 8.0);
  EXPECT_DOUBLE_EQ(st.s.lake_precip_mass[2][1], 13.5);
}

TEST(ChannelDecaySourceTest, GathersOverTheSmallerVolumeAndSkipsStructures) {
  channel_constituent_state st(2, 2, 1);
  st.s.ltype[1] = kLinkStructure;
  st.set_conc(1, 2, 1, 3.0);
  st.s.area_old[1][2] = 0.5;
  st.s.chan_decay_coef[1][st.slot(2, 1)] = 1e-3;
  st.set_conc(1, 1, 1, 3.0);
  st.s.chan_decay_coef[1][st.slot(1, 1)] = 1e-3;
  chan_first_order_decay_source(chan_decay_source_args_of(st.s, 20.0, 1));
  EXPECT_DOUBLE_EQ(st.s.chan_mass[1][st.slot(2, 1)], 3.0 * 10.0 * 0.5 * 1e-3 * 20.0);
  EXPECT_EQ(st.s.chan_mass[1][st.slot(1, 1)], 0.0);
}

// Link 1 is lake 1's, holding 100 m3 at 2 g/m3 that decays at 1e-3 /s: over 20 s the lake
// gathers 100 x 2 x 1e-3 x 20 = 4 g, and its link's nodes gather nothing of their own; link 2's
// clean nodes gather nothing and say nothing.
TEST(ChannelDecaySourceTest, LakeLinkGathersTheLakeDecay) {
  channel_constituent_state st(2, 2, 1, 1);
  st.s.ltype[1] = kLinkLake;
  st.s.lake2link[1] = 1;
  st.s.lake_volume[1] = 100.0;
  ASSERT_NE(st.s.lake_conc[1], nullptr);
  ASSERT_NE(st.s.lake_decay_coef[1], nullptr);
  st.s.lake_conc[1][1] = 2.0;
  st.s.lake_decay_coef[1][1] = 1e-3;
  testing::internal::CaptureStdout();
  chan_first_order_decay_source(chan_decay_source_args_of(st.s, 20.0, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_DOUBLE_EQ(st.s.lake_decay_mass[1][1], 4.0);
  for (long j = 1; j <= 2; ++j) {
    for (long k = 1; k <= 2; ++k) EXPECT_EQ(st.s.chan_mass[1][st.slot(j, k)], 0.0);
  }
}

// Stream-cell mode on hand-built tables: water into the stream brings the cell's groundwater
// concentration, water out of it the node's; entries naming a node or cell outside the network
// and lake links are skipped.
TEST(ChannelGroundwaterExchangeTest, StreamCellEntriesCarryTheUpstreamConcentration) {
  constexpr long kStride = 4;  // two links of up to three nodes
  std::vector<double> node_conc(3 * kStride, 0.0), gw_mass(3 * kStride, 0.0);
  node_conc[kStride + 1] = 5.0;
  node_conc[kStride + 2] = 7.0;
  std::vector<double> gw{0.0, 2.0, 3.0};
  gw_mass[kStride + 1] = 1.0;  // gathered earlier
  double* conc_rows[] = {nullptr, node_conc.data()};
  double* mass_rows[] = {nullptr, gw_mass.data()};
  double* gw_rows[] = {nullptr, gw.data()};
  long ncells[] = {0, 5};
  long links[] = {0, 1, 1, 1, 2, 1};
  long nodes[] = {0, 1, 2, 4, 1, 1};
  long cells[] = {0, 2, 1, 1, 2, 9};  // the first entry lies on the last cell
  double volumes[] = {0.0, 0.5, -0.25, 1.0, 1.0, 1.0};
  long* link_rows[] = {nullptr, links};
  long* node_rows[] = {nullptr, nodes};
  long* cell_rows[] = {nullptr, cells};
  double* volume_rows[] = {nullptr, volumes};
  long ltype[] = {0, kLinkTrapezoid, kLinkLake};
  long nx[] = {0, 3, 3};
  chan_gw_exchange_args a;
  a.dt = 10.0;
  a.c = 1;
  a.stream_cells = 1;
  a.gst_ncellsingrid = ncells;
  a.gst_link = link_rows;
  a.gst_node = node_rows;
  a.gst_gnum = cell_rows;
  a.gst_qriv_vol = volume_rows;
  a.nlinks = 2;
  a.ltype = ltype;
  a.nx = nx;
  a.stride = kStride;
  a.water_table = 1;
  a.chan_node_conc = conc_rows;
  a.chan_gw_mass = mass_rows;
  a.gw_conc = gw_rows;
  a.cells = 2;
  chan_gw_contam_exchange(a);
  EXPECT_DOUBLE_EQ(gw_mass[kStride + 1], 1.0 + 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(gw_mass[kStride + 2], -0.25 * 7.0);
  double others = 0.0;
  for (std::size_t n = 0; n < gw_mass.size(); ++n) {
    if (n != kStride + 1 && n != kStride + 2) others += std::fabs(gw_mass[n]);
  }
  EXPECT_EQ(others, 0.0);
}

// A lake's search cells come from the channel file: one outside the grid, or on a cell the
// mask leaves out, exchanges nothing; the volumes clear only with the last constituent.
TEST(LakeGroundwaterSourceTest, SearchCellsOutsideTheGridExchangeNothing) {
  std::vector<long> mask_rows[4];
  for (auto& r : mask_rows) r.assign(4, 0);
  mask_rows[1][1] = 1;
  mask_rows[1][2] = 2;
  long* mask[] = {mask_rows[0].data(), mask_rows[1].data(), mask_rows[2].data(),
                  mask_rows[3].data()};
  long search_rows[] = {0, 1, 1, 7, 2};
  long search_cols[] = {0, 1, 2, 1, 2};
  long* search_lake[] = {nullptr, search_rows, search_cols};
  long* const* search[] = {nullptr, search_lake};
  std::vector<double> volume{0.0, 2.0, -1.0};
  std::vector<double> gw{0.0, 4.0, 4.0}, lake_conc{0.0, 3.0}, lake_mass{0.0, 0.0};
  double* gw_rows[] = {nullptr, gw.data(), gw.data()};
  double* conc_rows[] = {nullptr, lake_conc.data(), lake_conc.data()};
  double* mass_rows[] = {nullptr, lake_mass.data(), lake_mass.data()};
  long calc_loss[] = {0, 1};
  long numpts[] = {0, 4};
  lake_gw_source_args a;
  a.c = 1;
  a.lake_count = 1;
  a.lake_gw_vol = volume.data();
  a.gw_conc = gw_rows;
  a.lake_gw_mass = mass_rows;
  a.lake_conc = conc_rows;
  a.constituents = 2;
  a.calc_loss = calc_loss;
  a.lake_search = search;
  a.mask = mask;
  a.numpts = numpts;
  a.lake_entries = 2;
  a.rows = 2;
  a.cols = 2;
  a.cells = 2;
  lake_gw_source(a);
  EXPECT_DOUBLE_EQ(lake_mass[1], 2.0 * 4.0 - 1.0 * 3.0);
  EXPECT_EQ(volume[1], 2.0);
  a.c = 2;
  lake_gw_source(a);
  EXPECT_EQ(volume[1], 0.0);
  EXPECT_EQ(volume[2], 0.0);
}

}  // namespace

// The event start in the loop: schedules, event totals and snapshots, initial volumes and the
// initial soil moisture of the Green-Ampt forms.

#include <cmath>

#include "event_cycle_fixture.h"

namespace {

TEST_F(EventCycleTest, EventStartClearsEventTotalsAndSnapshotsRunTotals) {
  main_var_struct& s = *s_;
  s.rain_volume = 7.0;
  s.peak_q = 2.0;
  s.event_ov_outflow = 3.0;
  s.total_leakage_volume = 5.0;
  s.interception_volume = 3.0;
  s.chan_point_volume = 11.0;
  s.ov_bdy_head_out = 13.0;
  s.event_leakage_volume = 1.0;
  EXPECT_EQ(event_init(), "Initialized Arrays\nsimulation duration 0 minutes\n");
  EXPECT_EQ(s.rain_volume, 0.0);
  EXPECT_EQ(s.peak_q, 0.0);
  EXPECT_EQ(s.event_ov_outflow, 0.0);
  EXPECT_EQ(s.event_leakage_volume, 0.0);
  EXPECT_EQ(s.event_start_leakage_volume, 5.0);
  EXPECT_EQ(s.interception_start, 3.0);
  EXPECT_EQ(s.chan_point_start, 11.0);
  EXPECT_EQ(s.ov_bdy_head_out_start, 13.0);
  EXPECT_EQ(s.total_leakage_volume, 5.0);
  EXPECT_EQ(s.interception_volume, 3.0);
  EXPECT_EQ(s.ov_last_time, start_);
  EXPECT_EQ(s.ov_next_time, start_ + s.ov_interval_days);
  EXPECT_EQ(s.first_rain_pending, 1);
  EXPECT_EQ(s.rain_step, 1);
  EXPECT_EQ(s.ov_active, 1);
}

// A later event's report must not carry what moved in the events before it.
TEST_F(EventCycleTest, EventStartClearsTheSedimentBooksOfTheEvent) {
  main_var_struct& s = *s_;
  s.sed_flags.num_classes = 2;
  s.num_lakes = 1;
  double to_chan[3] = {3.0, 1.0, 2.0};
  double sand_in[2] = {4.0, 4.0};
  double depo_in[2] = {5.0, 5.0};
  s.event_sed_to_chan = to_chan;
  s.event_lake_sand_in = sand_in;
  s.event_lake_depo_in = depo_in;
  s.sand_out_event = s.wash_out_event = s.wash_out_peak = 1.0;
  s.sand_to_chan_event = s.lake_wash_in_event = s.lake_wash_settled_event = 1.0;
  s.sand_out_total = 6.0;
  event_init();
  for (double v : to_chan) EXPECT_EQ(v, 0.0);
  for (double v : sand_in) EXPECT_EQ(v, 0.0);
  for (double v : depo_in) EXPECT_EQ(v, 0.0);
  for (double v : {s.sand_out_event, s.wash_out_event, s.wash_out_peak, s.sand_to_chan_event,
                   s.lake_wash_in_event, s.lake_wash_settled_event}) {
    EXPECT_EQ(v, 0.0);
  }
  EXPECT_EQ(s.sand_out_total, 6.0);
  s.event_sed_to_chan = s.event_lake_sand_in = s.event_lake_depo_in = nullptr;
}

TEST_F(EventCycleTest, EventStartActsOnlyAtTheEventsFirstRecord) {
  s_->current_time = start_ + 0.02 / 86400.0;
  s_->rain_volume = 7.0;
  EXPECT_EQ(event_init(), "");
  EXPECT_EQ(s_->rain_volume, 7.0);
}

TEST_F(EventCycleTest, SingleEventEndsItsDurationAfterTheStart) {
  s_->run_total_time = 720;
  s_->calibration_quiet = 1;
  EXPECT_EQ(event_init(), "");
  EXPECT_EQ(s_->single_event_end, start_ + 0.5);
  s_->yrm = 1;
  s_->single_event_end = 0.0;
  event_init();
  EXPECT_EQ(s_->single_event_end, 0.0);
}

TEST_F(EventCycleTest, WaterOnTheSurfaceAtTheStartCountsAsFirstRain) {
  s_->gw_simulation = 1;
  for (long i = 1; i <= kCells; ++i) s_->h[i] = 0.01;
  event_init();
  EXPECT_DOUBLE_EQ(s_->ov_volume_start, 4.0);
  EXPECT_EQ(s_->first_rain_pending, 0);
  EXPECT_DOUBLE_EQ(s_->rain_rate_sum, 4.0);
}

TEST_F(EventCycleTest, GroundwaterEventStartClearsTheStreamExchangeAccumulators) {
  add_network();
  s_->gw_simulation = 1;
  d2_alloc(kNodes, kLinks, &s_->av_qriv, "av_qriv");
  s_->av_qriv[1][1] = 0.5;
  s_->av_qriv[kNodes][kLinks] = -0.25;
  event_init();
  EXPECT_EQ(s_->av_qriv[1][1], 0.0);
  EXPECT_EQ(s_->av_qriv[kNodes][kLinks], 0.0);
}

TEST_F(EventCycleTest, RedistributionMoistureIsPulledInsideResidualAndPorosity) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.inf_redistribution = 1;
  s.top_layer_depth = 1.0;
  for (double** a : {&s.soil_depth, &s.Ws1_L1, &s.thr_map, &s.phi_map, &s.thi, &s.teta_n, &s.surf,
                     &s.infdep, &s.infdep2, &s.vinf_n}) {
    d_alloc(a, kCells, "cell");
  }
  for (long i = 1; i <= kCells; ++i) {
    s.soil_depth[i] = i == 1 ? 30.0 : 0.0;
    s.Ws1_L1[i] = 0.5;
    s.thr_map[i] = 0.05;
    s.phi_map[i] = 0.45;
  }
  EXPECT_EQ(event_init(),
            "Initialized Arrays\ncell: 1  thi: 0.500000  thr: 0.050000   phi: 0.450000\n");
  EXPECT_DOUBLE_EQ(s.thi[1], 0.44);
  EXPECT_DOUBLE_EQ(s.teta_n[1], 0.44);
  EXPECT_DOUBLE_EQ(s.thi[2], 0.45);
  EXPECT_DOUBLE_EQ(s.soil_water_start_avg, (0.44 / 0.45 + 3.0) / 4.0);
  EXPECT_EQ(s.redist_in_progress, 1);
}

TEST_F(EventCycleTest, ShallowMultiLayerSoilWetsOnlyItsPartOfLayerTwo) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.inf_multi_layer = 1;
  for (double** a :
       {&s.soil_depth, &s.Ws1_L1, &s.Ws1_L2, &s.wetdep, &s.fav, &s.infdep, &s.infdep2}) {
    d_alloc(a, kCells, "cell");
  }
  l_alloc(&s.soiltype, kCells, "soiltype");
  d2_alloc(kCells, 4, &s.THETA_ML, "THETA_ML");
  layered& soil = s.layered_soils[1];
  soil.depth[0] = 10.0;
  soil.depth[1] = 40.0;
  soil.depth[2] = 50.0;
  for (int l = 0; l < 3; ++l) soil.porosity[l] = 0.4;
  for (long i = 1; i <= kCells; ++i) {
    s.soiltype[i] = 1;
    s.soil_depth[i] = 30.0;
    s.Ws1_L1[i] = 2.0;
    s.Ws1_L2[i] = 4.0;
  }
  event_init();
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][1], 0.2);
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][2], 0.2);
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][3], 0.4);
}

TEST_F(EventCycleTest, StructureLinksHoldNoChannelWaterAtTheStart) {
  add_network();
  s_->ltype[3] = 64;
  event_init();
  // Seven links of six nodes, 2 m2 over 10 m each.
  EXPECT_DOUBLE_EQ(s_->chan_volume_start, 7 * 6 * 20.0);
  EXPECT_EQ(s_->chan_next_time, s_->ov_next_time);
  EXPECT_EQ(s_->chan_last_time, start_);
}

}  // namespace

namespace {

TEST_F(EventCycleTest, ConstituentTotalsRestartFromTheMassesOnTheGrid) {
  main_var_struct& s = *s_;
  s.ov_con_trans = 1;
  s.chan_lakes = 1;
  s.num_constituents = 1;
  l_alloc(&s.lake_mask, kCells, "lake_mask");
  s.lake_mask[4] = 1;
  s.ov_contam_mass.add_arrays(1, 0.0, kCells);
  s.land_mass.add_arrays(1, 0.0, kCells);
  for (flex_array_1d<double>* a :
       {&s.event_ov_mass_init, &s.event_ov_land_mass, &s.event_ov_mass_out}) {
    a->add_cells(1, 7.0);
  }
  for (long i = 1; i <= kCells; ++i) {
    s.ov_contam_mass[1][i] = 250.0;
    s.land_mass[1][i] = 1000.0;
  }
  event_init();
  EXPECT_DOUBLE_EQ(s.event_ov_mass_out[1], 0.0);
  EXPECT_DOUBLE_EQ(s.event_ov_mass_init[1], 0.75);
  EXPECT_DOUBLE_EQ(s.event_ov_land_mass[1], 4.0);
}

}  // namespace

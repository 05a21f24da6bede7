// The event start in the loop: schedules, event totals and snapshots, initial volumes and the
// initial soil moisture of the Green-Ampt forms.

#include <cmath>
#include <memory>
#include <vector>

#include "drain_bmp_records.h"
#include "event_cycle_fixture.h"
#include "link_type.h"

namespace {

using S = main_var_struct;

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
  s.event_xy_gw_gain = 4.0;
  s.event_xy_gw_loss = 6.0;
  s.xy_gw_gain = 4.0;
  s.run_total_time = 120;
  EXPECT_EQ(event_init(), "Initialized Arrays\nsimulation duration 120 minutes\n");
  EXPECT_EQ(s.rain_volume, 0.0);
  EXPECT_EQ(s.peak_q, 0.0);
  EXPECT_EQ(s.event_ov_outflow, 0.0);
  EXPECT_EQ(s.event_leakage_volume, 0.0);
  EXPECT_EQ(s.event_start_leakage_volume, 5.0);
  EXPECT_EQ(s.event_xy_gw_gain, 0.0);
  EXPECT_EQ(s.event_xy_gw_loss, 0.0);
  EXPECT_EQ(s.xy_gw_gain, 4.0);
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

TEST_F(EventCycleTest, EventStartActsOnlyAtThePassThatReachesItsFirstRecord) {
  // A pass 0.02 s after the start is the first to reach it (its step began before it); the
  // pass a step after the start was preceded by one that reached it. An event whose block was
  // read only after its start had passed (the event before still raining) starts at the pass
  // that read it.
  struct row {
    const char* name;
    double seconds_after_start;
    bool read_at_this_pass;
    bool acts;
  };
  const double step = s_->time_step_days * 86400.0;
  for (const row& r : {row{"landed", 0.0, false, true}, row{"passed", 0.02, false, true},
                       row{"a step later", step, false, false}, row{"before", -0.02, false, false},
                       row{"read two steps late", 2.0 * step, true, true},
                       row{"read before the start", -0.02, true, false}}) {
    SCOPED_TRACE(r.name);
    s_->current_time = start_ + r.seconds_after_start / 86400.0;
    s_->event_read_time = r.read_at_this_pass ? s_->current_time : start_;
    s_->rain_volume = 7.0;
    event_init();
    EXPECT_EQ(s_->rain_volume == 0.0, r.acts);
  }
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
    s.wetdep[i] = s.fav[i] = s.infdep[i] = s.infdep2[i] = 1.0;
  }
  event_init();
  // The wetting front and the infiltration of the event before start again.
  for (double* a : {s.wetdep, s.fav, s.infdep, s.infdep2}) EXPECT_EQ(a[3], 0.0);
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][1], 0.2);
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][2], 0.2);
  EXPECT_DOUBLE_EQ(s.THETA_ML[1][3], 0.4);
  // Layer 1 holds 0.2 of its 0.4 in every cell; a later event with the same soil water starts
  // at the same average.
  EXPECT_DOUBLE_EQ(s.soil_water_start_avg, 0.5);
  s.pass_count = 2;
  event_init();
  EXPECT_DOUBLE_EQ(s.soil_water_start_avg, 0.5);
}

TEST_F(EventCycleTest, StructureLinksHoldNoChannelWaterAtTheStart) {
  add_network();
  s_->ltype[3] = 64;
  s_->read_chan_hotstart = 1;  // the channels keep their 1 m of water
  for (long link = 1; link <= kLinks; ++link) {
    for (long node = 1; node <= kNodes; ++node) s_->yp[node][link] = 1.0;
  }
  event_init();
  // Seven links of six nodes, 2 m2 over 10 m each.
  EXPECT_DOUBLE_EQ(s_->chan_volume_start, 7 * 6 * 20.0);
  EXPECT_EQ(s_->chan_next_time, s_->ov_next_time);
  EXPECT_EQ(s_->chan_last_time, start_);
}

// The reset channels hold no water but at the outlet's head boundary; the areas of the previous
// event must not count.
TEST_F(EventCycleTest, ResetChannelsTakeTheirAreasFromTheNewLevels) {
  add_network();
  main_var_struct& s = *s_;
  for (long link = 1; link <= kLinks; ++link) {
    for (long node = 1; node <= kNodes; ++node) {
      s.bel[node][link] = 50.0;
      s.sslope[node][link] = 1.0;
    }
  }
  s.head_bound = 1;
  s.bound_depth = 0.5;
  d2_alloc(kNodes, kLinks, &s.qlat, "qlat");
  s.qp[3][2] = 2.0;
  s.qlat[3][2] = 0.4;
  event_init();
  EXPECT_EQ(err_.stop, 0);
  EXPECT_EQ(s.qp[3][2], 0.0);
  EXPECT_EQ(s.qlat[3][2], 0.0);
  EXPECT_DOUBLE_EQ(s.yp[kNodes][kLinks], 50.5);
  EXPECT_DOUBLE_EQ(s.chan_node_depth[kNodes][kLinks], 0.5);
  // (b + z y) y = (2 + 0.5) 0.5 m2 over 10 m at the outlet node, nothing elsewhere.
  EXPECT_DOUBLE_EQ(s.area[kNodes][kLinks], 1.25);
  EXPECT_DOUBLE_EQ(s.area[1][1], 0.0);
  EXPECT_DOUBLE_EQ(s.yp[1][1], 50.0);
  EXPECT_DOUBLE_EQ(s.chan_volume_start, 12.5);
}

// Runs whose soil keeps working between events keep the channels' water from one event to the
// next; the first event of every run starts them at the bed.
TEST_F(EventCycleTest, ContinuousSoilRunsKeepTheirChannelWaterBetweenEvents) {
  add_network();
  main_var_struct& s = *s_;
  for (int64_t S::*const switch_on :
       {&S::inf_richards, &S::gw_simulation, &S::inf_moisture_state}) {
    s.*switch_on = 1;
    for (const int64_t pass : {2L, 1L}) {
      SCOPED_TRACE(pass);
      s.pass_count = pass;
      s.qp[3][2] = 2.0;
      s.yp[3][2] = 1.0;
      event_init();
      EXPECT_EQ(s.qp[3][2], pass == 1 ? 0.0 : 2.0);
      EXPECT_EQ(s.yp[3][2], pass == 1 ? 0.0 : 1.0);
    }
    s.*switch_on = 0;
  }
}

// The permafrost step's schedule restarts with the event: from the event start over its own
// interval when GIPL_TIMESTEP is given, otherwise with the infiltration schedule.
TEST_F(EventCycleTest, PermafrostScheduleRestartsWithTheEvent) {
  main_var_struct& s = *s_;
  const double interval = 600.0 / 86400.0;
  for (int64_t tavrinoptions::*const option :
       {&tavrinoptions::permafrost_gipl, &tavrinoptions::multi_layer_infil_gipl}) {
    for (const int64_t given : {0L, 1L}) {
      SCOPED_TRACE(given);
      s.options.*option = 1;
      s.gipl_timestep_given = given;
      s.gipl_interval_days = interval;
      s.infil_last_time = start_ - 1.0;
      s.infil_next_time = start_ + 1.0;
      s.gipl_last_time = s.gipl_next_time = 0.0;
      event_init();
      if (given == 1) {
        EXPECT_EQ(s.infil_last_time, start_);
        EXPECT_EQ(s.infil_next_time, start_ + interval);
      } else {
        // The event start has moved the infiltration's next update to two overland steps on.
        EXPECT_EQ(s.infil_next_time, s.ov_next_time + s.ov_interval_days);
        EXPECT_EQ(s.gipl_last_time, s.infil_last_time);
        EXPECT_EQ(s.gipl_next_time, s.infil_next_time);
      }
      s.options.*option = 0;
    }
  }
}

TEST_F(EventCycleTest, SuspendedSedimentAndItsSorbedMassSettleAtTheStart) {
  main_var_struct& s = *s_;
  s.soil_erosion = 1;
  s.sediment_contam = 1;
  s.sed_flags.num_classes = 2;
  s.num_constituents = 1;
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  d3_alloc(kCells, 2, 4, &s.ov_sed->vol_sed, "vol_sed");
  s.sed_sorbed_conc.add_arrays(1, 0.0, kCells, 2);
  s.sed_attached_mass.add_arrays(1, 0.0, kCells);
  s.sed_deposited_mass.add_arrays(1, 0.0, kCells);
  double*** vol = s.ov_sed->vol_sed;
  for (long i = 1; i <= kCells; ++i) {
    vol[i][0][2] = 4.0;
    vol[i][1][2] = 3.0;  // m3 suspended
    vol[i][2][2] = 1.0;
    vol[i][1][3] = 1.0;  // m3 deposited
    vol[i][2][3] = 1.0;
    s.sed_sorbed_conc[1][i][0] = 8.75;
    s.sed_sorbed_conc[1][i][1] = 10.0;  // g/m3 of sediment
    s.sed_sorbed_conc[1][i][2] = 5.0;
    s.sed_attached_mass[1][i] = 50.0;  // g
  }
  s.sed_attached_mass[1][2] = 10.0;  // less than its sediment carries: it cannot go negative
  event_init();
  for (long i = 1; i <= kCells; ++i) {
    EXPECT_EQ(vol[i][0][2], 0.0);
    EXPECT_EQ(vol[i][1][2], 0.0);
    EXPECT_EQ(vol[i][2][2], 0.0);
    EXPECT_DOUBLE_EQ(vol[i][1][3], 4.0);
    EXPECT_DOUBLE_EQ(vol[i][2][3], 2.0);
    for (long c = 0; c <= 2; ++c) EXPECT_EQ(s.sed_sorbed_conc[1][i][c], 0.0);
    // 3 m3 at 10 g/m3 and 1 m3 at 5 g/m3 reach the bed.
    EXPECT_DOUBLE_EQ(s.sed_deposited_mass[1][i], 35.0);
  }
  EXPECT_DOUBLE_EQ(s.sed_attached_mass[1][1], 15.0);
  EXPECT_DOUBLE_EQ(s.sed_attached_mass[1][2], 0.0);
  EXPECT_DOUBLE_EQ(s.sed_deposited_mass[1][0], 4 * 35.0);
}

TEST_F(EventCycleTest, WetlandCellsStartAtTheirDepthAndSinkOnlyOnce) {
  main_var_struct& s = *s_;
  s.wetlands_table_on = 1;
  s.wetland_count = 1;
  s.wetlands = T_alloc<wland>(1);
  s.wetlands[1].wl_prop1 = 0.2;
  s.wetlands[1].wl_prop8 = 0.3;
  l_alloc(&s.wetland_mask, kCells, "wetland_mask");
  d_alloc(&s.elev, kCells, "elev");
  s.wetland_mask[1] = 1;
  for (long i = 1; i <= kCells; ++i) {
    s.elev[i] = 100.0;
    s.h[i] = 0.05;
  }
  event_init();
  EXPECT_DOUBLE_EQ(s.h[1], 0.2);
  EXPECT_DOUBLE_EQ(s.elev[1], 99.7);
  for (long i = 2; i <= kCells; ++i) EXPECT_EQ(s.h[i], 0.0);
  EXPECT_DOUBLE_EQ(s.ov_volume_start, 0.2 * 100.0);

  // The next event: the wetland is refilled, its ground stays where it is; with an initial
  // depth the other cells keep their water.
  s.options.ov_init_depth = 1;
  s.h[1] = 0.01;
  s.h[2] = 0.1;
  s.pass_count = 200;
  event_init();
  EXPECT_DOUBLE_EQ(s.h[1], 0.2);
  EXPECT_DOUBLE_EQ(s.elev[1], 99.7);
  EXPECT_DOUBLE_EQ(s.h[2], 0.1);
  EXPECT_DOUBLE_EQ(s.ov_volume_start, 0.3 * 100.0);
}

TEST_F(EventCycleTest, SacramentoBooksStartFromItsStorages) {
  main_var_struct& s = *s_;
  add_sacramento_storages();
  s.event_sac_baseflow_volume = s.event_sac_infil_volume = s.event_sac_input_volume = 7.0;
  s.event_sac_deep_volume = 7.0;
  // 1 cm infiltrated over one cell since the last update; 0.5 m3 of base flow released and
  // 0.2 m3 of it received by the channels.
  s.sac_infil_depth = 0.03;
  s.sac_infil_prev = 0.02;
  s.sac_baseflow_volume = 0.5;
  s.sac_baseflow_to_chan = 0.2;
  event_init();
  // 40 mm over 400 m2.
  EXPECT_DOUBLE_EQ(s.sac_storage_start, 16.0);
  EXPECT_DOUBLE_EQ(s.sac_transit_start, 1.0 + 0.3);
  EXPECT_EQ(s.event_sac_deep_volume, 0.0);
  EXPECT_EQ(s.event_sac_baseflow_volume, 0.0);
  EXPECT_EQ(s.event_sac_infil_volume, 0.0);
  EXPECT_EQ(s.event_sac_input_volume, 0.0);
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
       {&s.event_ov_mass_init, &s.event_ov_land_mass, &s.event_ov_mass_out,
        &s.event_ov_dlv_gain_mass, &s.event_ov_dlv_loss_mass}) {
    a->add_cells(1, 7.0);
  }
  for (long i = 1; i <= kCells; ++i) {
    s.ov_contam_mass[1][i] = 250.0;
    s.land_mass[1][i] = 1000.0;
  }
  event_init();
  EXPECT_DOUBLE_EQ(s.event_ov_mass_out[1], 0.0);
  // The nutrient kinetics of the overland balance are event amounts like the other terms.
  EXPECT_DOUBLE_EQ(s.event_ov_dlv_gain_mass[1], 0.0);
  EXPECT_DOUBLE_EQ(s.event_ov_dlv_loss_mass[1], 0.0);
  EXPECT_DOUBLE_EQ(s.event_ov_mass_init[1], 0.75);
  EXPECT_DOUBLE_EQ(s.event_ov_land_mass[1], 4.0);
}

// A later event's constituent report shows only what moved in it: the event books of the soil
// column, the sediment-bound mass, the channels and the lakes start again at 0 for every
// constituent, while their run totals carry on.
TEST_F(EventCycleTest, ConstituentEventBooksOfEveryBalanceStartAgain) {
  main_var_struct& s = *s_;
  s.num_constituents = 2;
  flex_array_1d<double>* books[] = {&s.event_soil_infil_mass,
                                    &s.event_soil_gw_down_mass,
                                    &s.event_soil_gw_up_mass,
                                    &s.event_soil_exchange_in,
                                    &s.event_soil_exchange_out,
                                    &s.event_soil_decay_mass,
                                    &s.event_sed_soil_erode_mass,
                                    &s.event_sed_source_mass,
                                    &s.event_sed_out_mass,
                                    &s.event_chan_decay_mass,
                                    &s.event_chan_lat_mass,
                                    &s.event_chan_gw_mass,
                                    &s.event_chan_point_mass,
                                    &s.event_chan_mass_out,
                                    &s.event_chan_dlv_gain_mass,
                                    &s.event_chan_dlv_loss_mass,
                                    &s.event_lake_decay_mass,
                                    &s.event_lake_precip_mass,
                                    &s.event_lake_gw_mass,
                                    &s.event_lake_point_mass,
                                    &s.event_lake_chan_inflow_mass,
                                    &s.event_lake_chan_outflow_mass,
                                    &s.event_lake_ov_inflow_mass,
                                    &s.event_lake_chan_exchange_mass,
                                    &s.event_chan_qlat_sed_mass,
                                    &s.event_chan_outlet_sed_mass,
                                    &s.event_chan_sed_source_mass,
                                    &s.event_ov_lake_sed_contam_mass,
                                    &s.event_chan_lake_sed_contam_mass,
                                    &s.event_lake_sed_contam_source_mass};
  for (flex_array_1d<double>* book : books) book->add_cells(2, 5.0);
  flex_array_1d<double>* runs[] = {&s.SOIL_INFIL_MASS, &s.CHAN_MASS_OUT, &s.LAKE_PRECIP_MASS,
                                   &s.SED_OUT_MASS, &s.CHAN_QLAT_SED_MASS};
  for (flex_array_1d<double>* run : runs) run->add_cells(2, 5.0);
  event_init();
  for (flex_array_1d<double>* book : books) {
    SCOPED_TRACE(book->name);
    EXPECT_EQ((*book)[1], 0.0);
    EXPECT_EQ((*book)[2], 0.0);
  }
  for (flex_array_1d<double>* run : runs) {
    EXPECT_EQ((*run)[1], 5.0);
    EXPECT_EQ((*run)[2], 5.0);
  }
}

}  // namespace

namespace {

// Links 2 (lake) and 3 (structure) hold no channel sediment; every other node holds 0.25 and
// 0.5 m3 of bed sand in the two sand slots and 0.1 m3 of wash load.
TEST_F(EventCycleTest, EventStartTakesTheSedimentInChannelsAndLakesAndClearsItsNetworkBooks) {
  add_network();
  main_var_struct& s = *s_;
  s.soil_erosion = 1;
  s.channel_sediment = 1;
  s.chan_lakes = 1;
  s.storm_sewer = 1;
  s.ov_BMP = 1;
  s.sed_flags.num_classes = 2;
  s.num_sand_classes = 1;
  s.num_lakes = 2;
  s.ltype[2] = kLinkLake;
  s.ltype[3] = kLinkStructure;
  d3_alloc(kNodes + 1, kLinks + 1, 3, &s.ch_sand_vol, "ch_sand_vol");
  d3_alloc(kNodes + 1, kLinks + 1, 2, &s.ch_wash_vol, "ch_wash_vol");
  for (long link = 1; link <= kLinks; ++link) {
    for (long node = 1; node <= kNodes; ++node) {
      double* sand = s.ch_sand_vol[node][link];
      sand[0] = 99.0;  // the class total is not summed again
      sand[1] = 0.25;
      sand[2] = 0.5;
      sand[3] = 7.0;  // beyond the slot after the last sand class
      s.ch_wash_vol[node][link][0] = 0.1;
    }
  }
  d_alloc(&s.init_sed_vol_lake, 2, "init_sed_vol_lake");
  for (double*** table :
       {&s.SS_vol_lake, &s.SS_vol_lake_to_chan, &s.SS_vol_chan_to_lake, &s.SS_vol_lake_to_overland,
        &s.SS_vol_overland_to_lake, &s.SS_vol_lake_settled, &s.GLOBAL_SS_vol_lake_to_chan}) {
    d2_alloc(2, 2, table, "lake sediment table");
  }
  s.SS_vol_lake[1][0] = 3.0;
  s.SS_vol_lake[2][0] = 4.0;
  for (double** table :
       {s.SS_vol_lake_to_chan, s.SS_vol_chan_to_lake, s.SS_vol_lake_to_overland,
        s.SS_vol_overland_to_lake, s.SS_vol_lake_settled, s.GLOBAL_SS_vol_lake_to_chan}) {
    table[0][0] = table[1][0] = table[2][0] = 2.0;
  }
  s.event_ov_to_superlink_sed = {0.0, 1.0, 2.0};
  s.GLOBAL_OV_TO_SUPERLINK_SED = {0.0, 1.0, 2.0};
  s.sed_water_to_sl_event = s.sed_water_from_sl_event = s.sed_water_sl_exchange_event = 5.0;
  s.sed_water_to_sl_total = 5.0;
  s.bmp = std::make_unique<BMP_struct>();
  s.bmp->step_value_1 = s.bmp->event_soil_drain = s.bmp->global_soil_drain = 6.0;
  event_init();
  // Six stream links of six nodes: 36 x 0.75 m3 of sand and 36 x 0.1 m3 of wash load.
  EXPECT_NEAR(s.event_chan_sand_init, 27.0, 1e-12);
  EXPECT_NEAR(s.event_chan_wash_init, 3.6, 1e-12);
  EXPECT_EQ(s.init_sed_vol_lake[1], 3.0);
  EXPECT_EQ(s.init_sed_vol_lake[2], 4.0);
  EXPECT_EQ(s.init_sed_vol_lake[0], 7.0);
  for (double** table : {s.SS_vol_lake_to_chan, s.SS_vol_chan_to_lake, s.SS_vol_lake_to_overland,
                         s.SS_vol_overland_to_lake, s.SS_vol_lake_settled}) {
    for (long l = 0; l <= 2; ++l) EXPECT_EQ(table[l][0], 0.0);
  }
  // The run totals carry on.
  EXPECT_EQ(s.GLOBAL_SS_vol_lake_to_chan[0][0], 2.0);
  EXPECT_EQ(s.event_ov_to_superlink_sed, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(s.GLOBAL_OV_TO_SUPERLINK_SED, (std::vector<double>{0.0, 1.0, 2.0}));
  for (double v : {s.sed_water_to_sl_event, s.sed_water_from_sl_event,
                   s.sed_water_sl_exchange_event, s.bmp->step_value_1, s.bmp->event_soil_drain}) {
    EXPECT_EQ(v, 0.0);
  }
  EXPECT_EQ(s.sed_water_to_sl_total, 5.0);
  EXPECT_EQ(s.bmp->global_soil_drain, 6.0);
}

}  // namespace

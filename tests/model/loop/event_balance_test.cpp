// The close of an event: its water balance, the optimisation line and the capture of its peaks
// and volumes for calibration.

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "calibration_capture.h"
#include "event_cycle_fixture.h"
#include "event_totals.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// A sink that holds one event at the outlet and one further location.
class recording_sink : public calibration_capture {
 public:
  bool set_location(int64_t location, double peak, double volume) override {
    if (location < 0 || location > 1) return false;
    locations[location] = {peak, volume};
    return true;
  }
  double location_peak(int64_t location) const override { return locations.at(location).first; }
  double location_volume(int64_t location) const override { return locations.at(location).second; }
  bool add_event(int64_t event, int64_t location, double peak, double volume) override {
    if (event != 1 || location > 1) return false;
    events[location] = {peak, volume};
    return true;
  }
  std::map<int64_t, std::pair<double, double>> locations;
  std::map<int64_t, std::pair<double, double>> events;
};

class EventBalanceTest : public EventCycleTest {
 protected:
  scratch_folder folder_;
  void close_event() {
    s_->event_balance_due = 1;
    s_->event_report_due = 1;
    balance();
  }
  std::string optimisation_file() {
    s_->optimize_fp.close();
    std::FILE* f = std::fopen(folder_.file("optim.out").c_str(), "r");
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
};

TEST_F(EventBalanceTest, EmptyEventHasNoBalanceError) {
  close_event();
  EXPECT_EQ(s_->event_water_in, 0.0);
  EXPECT_EQ(s_->event_balance_fraction, 0.0);
  EXPECT_EQ(s_->events_closed, 1);
  EXPECT_EQ(s_->event_balance_due, 0);
  EXPECT_EQ(s_->event_report_due, 0);
  // Water left on the surface of an event that had none is all error.
  s_->h[1] = 0.01;
  close_event();
  EXPECT_EQ(s_->event_water_in, 0.0);
  EXPECT_EQ(s_->event_balance_fraction, -1.0);
}

TEST_F(EventBalanceTest, WaterInMinusWaterOutIsTheSetImbalance) {
  add_network();
  main_var_struct& s = *s_;
  // 9000 m3 of rain: 8000 leave at the outlet, 1000 stay on the surface; the channels hold
  // what they held at the start.
  s.rain_volume = 9000.0;
  s.event_ov_outflow = 8000.0;
  s.h[2] = 10.0;
  s.chan_volume_start = 8 * 6 * 20.0;
  s.peak_q = 3.0;
  close_event();
  EXPECT_DOUBLE_EQ(s.ov_volume, 1000.0);
  EXPECT_DOUBLE_EQ(s.chan_volume, s.chan_volume_start);
  EXPECT_DOUBLE_EQ(s.event_discharge_volume, 8000.0);
  EXPECT_EQ(s.event_peak_q, 3.0);
  EXPECT_DOUBLE_EQ(s.event_balance_fraction, 0.0);
  // 250 m3 unaccounted for, as a gain from the leakage total since the start.
  s.total_leakage_volume = 250.0;
  close_event();
  EXPECT_DOUBLE_EQ(s.event_leakage_volume, 250.0);
  EXPECT_DOUBLE_EQ(s.event_water_in - s.event_water_out, 250.0);
  EXPECT_DOUBLE_EQ(s.event_balance_fraction, 250.0 / s.event_water_in);
}

// Cell 4 is an overland lake whose bed lies at 99 m; the other cells hold 1 cm of water.
TEST_F(EventBalanceTest, EventWithAnOverlandLakeCloses) {
  main_var_struct& s = *s_;
  s.overland_lake_map = 1;
  s.olake_count = 1;
  s.olakes = T_alloc<lk>(1);
  s.olakes[1].lake_wse = 100.0;
  l_alloc(&s.oland_lake_new, kCells, "oland_lake_new");
  d_alloc(&s.elev, kCells, "elev");
  s.oland_lake_new[4] = 1;
  for (long i = 1; i <= kCells; ++i) {
    s.elev[i] = i == 4 ? 99.0 : 100.0;
    s.h[i] = i == 4 ? 0.0 : 0.01;
  }
  event_init();
  EXPECT_DOUBLE_EQ(s.ov_volume_start, 3.0 + 100.0);
  // 50 m3 of rain: 40 run into the lake, raising it by 0.4 m; 10 leave at the outlet.
  s.rain_volume = 50.0;
  s.olakes[1].lake_wse = 100.4;
  s.event_ov_outflow = 10.0;
  close_event();
  EXPECT_NEAR(s.ov_volume, 3.0 + 140.0, 1e-9);
  EXPECT_NEAR(s.ov_lake_volume, 140.0, 1e-9);
  EXPECT_NEAR(s.event_balance_fraction, 0.0, 1e-12);
}

// The five storages hold 40 mm at the start; 10 mm of them evaporate.
TEST_F(EventBalanceTest, SacramentoStoragesEnterTheBalance) {
  main_var_struct& s = *s_;
  add_sacramento_storages();
  fland_params& p = s.sac_params;
  event_init();
  p.lztwc = 10.0;
  s.event_sac_et_volume = 4.0;
  close_event();
  EXPECT_DOUBLE_EQ(s.sac_storage_start, 16.0);
  EXPECT_DOUBLE_EQ(s.sac_storage_volume, 12.0);
  EXPECT_DOUBLE_EQ(s.event_et_removed_volume, 4.0);
  EXPECT_DOUBLE_EQ(s.event_water_in, 16.0);
  EXPECT_NEAR(s.event_balance_fraction, 0.0, 1e-15);
}

// Worked by hand over the 400 m2 of four cells. At the start the stores hold 40 mm (16 m3),
// 1 m3 infiltrated before the start waits for an update and 0.5 m3 of base flow is on its way.
// 10 m3 of rain: 2 stay on the surface and 8 infiltrate, of which the updates take 6 with the
// waiting 1 (17.5 mm); the stores lose 2.5 mm to evapotranspiration, 1 mm to deep recharge and
// 7.5 mm of base flow, of which the channels pass 2.5 m3 with the 0.5 on its way to the outlet.
// Counting the infiltrated 8 m3 as an outflow as well as in the stores would gain 6.1 m3.
TEST_F(EventBalanceTest, SacramentoBalanceCountsInfiltrationOnceAndDeepRechargeAsAnOutflow) {
  main_var_struct& s = *s_;
  s.sacramento = 1;
  s.inf_green_ampt = 1;
  d_alloc(&s.infdep, kCells, "infdep");
  s.watershed_area = 400.0;
  fland_params& p = s.sac_params;
  p.uztwc = 40.0;
  s.sac_infil_depth = 0.01;
  s.sac_baseflow_volume = 0.5;
  event_init();
  EXPECT_DOUBLE_EQ(s.sac_transit_start, 1.5);
  s.rain_volume = 10.0;
  for (long i = 1; i <= kCells; ++i) {
    s.h[i] = 0.005;
    s.infdep[i] = 0.02;
  }
  s.sac_infil_depth += 0.08;
  s.sac_infil_prev = 0.07;
  s.event_sac_input_volume = s.event_sac_infil_volume = 7.0;
  p.uztwc = 40.0 + 17.5 - 2.5 - 1.0 - 7.5;
  s.event_sac_et_volume = 1.0;
  s.event_sac_deep_volume = 0.4;
  s.sac_baseflow_volume += 3.0;
  s.sac_baseflow_to_chan = 2.5;
  s.event_ov_outflow = 2.5;
  close_event();
  EXPECT_DOUBLE_EQ(s.event_infil_volume, 8.0);
  EXPECT_DOUBLE_EQ(s.sac_storage_volume, 18.6);
  EXPECT_DOUBLE_EQ(s.sac_transit_volume, 2.0 + 1.0);
  EXPECT_DOUBLE_EQ(s.event_water_in, 10.0 + 16.0 + 1.5);
  EXPECT_NEAR(s.event_water_out, 2.0 + 2.5 + 1.0 + 0.4 + 18.6 + 3.0, 1e-12);
  EXPECT_NEAR(s.event_balance_fraction, 0.0, 1e-15);
}

// Over the 400 m2 of four cells the conceptual stores start with 60 mm (24 m3). 10 m3 of rain:
// 2 stay on the surface and 8 infiltrate, of which an update takes 5 (12.5 mm) and 3 wait; the
// stores release 7.5 mm (3 m3), of which the channels receive 2.5 and pass them to the outlet.
TEST_F(EventBalanceTest, ConceptualStoresHoldTheInfiltrationUntilTheChannelsReceiveIt) {
  main_var_struct& s = *s_;
  s.conceptual_gw = 1;
  s.inf_green_ampt = 1;
  d_alloc(&s.infdep, kCells, "infdep");
  s.watershed_area = 400.0;
  s.congw.slow_content = 50.0;
  s.congw.fast_content = 10.0;
  event_init();
  EXPECT_DOUBLE_EQ(s.cgw_storage_start, 24.0);
  EXPECT_DOUBLE_EQ(s.cgw_transit_start, 0.0);
  s.rain_volume = 10.0;
  for (long i = 1; i <= kCells; ++i) {
    s.h[i] = 0.005;
    s.infdep[i] = 0.02;
  }
  s.cgw_infil_depth = 0.08;
  s.cgw_infil_prev = 0.05;
  s.congw.slow_content = 52.0;
  s.congw.fast_content = 13.0;
  s.cgw_outflow_volume = 3.0;
  s.cgw_outflow_to_chan = 2.5;
  s.event_ov_outflow = 2.5;
  close_event();
  EXPECT_DOUBLE_EQ(s.cgw_storage_volume, 26.0);
  EXPECT_DOUBLE_EQ(s.cgw_transit_volume, 3.0 + 0.5);
  EXPECT_DOUBLE_EQ(s.event_water_in, 10.0 + 24.0);
  EXPECT_NEAR(s.event_water_out, 2.0 + 2.5 + 26.0 + 3.5, 1e-12);
  EXPECT_NEAR(s.event_balance_fraction, 0.0, 1e-15);
}

// A second event of a run with a drain network: over the four cells of 100 m2, 10 m3 of rain;
// the inlets take 7 m3 from the grid, the network gives 2 back to it and 3 to the channels,
// which pass them to the outlet. The report prints the event's exchanges, not the run's.
TEST_F(EventBalanceTest, DrainNetworkLinesShowTheEventsExchangesAndItsBalanceCloses) {
  add_network();
  main_var_struct& s = *s_;
  s.storm_drain = 1;
  s.drain = std::make_unique<drain_var_struct>();
  drain_var_struct& d = *s.drain;
  s.drain_ov_in = 40.0;  // the run totals of the first event
  s.drain_to_ov = 11.0;
  s.drain_to_chan = 13.0;
  event_init();  // the channels start empty
  const auto exchange = [](double& run_total, double& event_total, double v) {
    run_total += v;
    event_total += v;
  };
  exchange(s.drain_ov_in, s.event_drain_out, 7.0);
  d.ov_to_drain_event = 7.0;
  exchange(s.drain_to_ov, d.drain_to_ov_event, 2.0);
  exchange(s.drain_to_chan, d.drain_to_chan_event, 3.0);
  s.event_drain_ov_in = 2.0 + 3.0;
  s.rain_volume = 10.0;
  for (long i = 1; i <= kCells; ++i) s.h[i] = (10.0 - 7.0 + 2.0) / 4.0 / 100.0;
  s.event_ov_outflow = 3.0;
  ASSERT_TRUE(s.summary.open(folder_.file("s.sum").c_str(), "w"));
  close_event();
  s.summary.close();
  const std::string report = program_runner::read_file(folder_.file("s.sum"));
  EXPECT_NE(report.find("overland inputs to non-SL drains:                 7.0\n"
                        "volume of non-SL drains to overland:              2.0\n"
                        "volume of non-SL drains to channels:              3.0\n"),
            std::string::npos)
      << report;
  EXPECT_DOUBLE_EQ(s.event_water_in, 10.0 + 2.0 + 3.0);
  EXPECT_DOUBLE_EQ(s.event_water_out, 5.0 + 3.0 + 7.0);
  EXPECT_NEAR(s.event_balance_fraction, 0.0, 1e-15);
}

// A second event of a run with BMPs: the structures' event totals start again at 0, their run
// totals go on, and the report shows only the event's drainage to the groundwater.
TEST_F(EventBalanceTest, BmpEventTotalsStartAgainAtEachEvent) {
  main_var_struct& s = *s_;
  s.ov_BMP = 1;
  s.bmp = std::make_unique<BMP_struct>();
  BMP_struct& b = *s.bmp;
  b.event_in = b.global_in = 4.0;  // the first event's books
  b.event_out = b.global_out = 3.0;
  b.event_to_gw = b.global_to_gw = s.bmp_to_gw_volume = 5.0;
  b.event_infil = b.global_infil = 6.0;
  b.event_rain_captured = b.global_rain_captured = 7.0;
  event_init();
  for (const double total : {b.event_in, b.event_out, b.event_to_gw, b.event_infil,
                             b.event_rain_captured}) {
    EXPECT_EQ(total, 0.0);
  }
  EXPECT_EQ(b.global_in + b.global_out + b.global_to_gw + b.global_infil + b.global_rain_captured,
            25.0);
  b.event_to_gw += 1.5;
  s.bmp_to_gw_volume += 1.5;
  ASSERT_TRUE(s.summary.open(folder_.file("s.sum").c_str(), "w"));
  close_event();
  s.summary.close();
  const std::string report = program_runner::read_file(folder_.file("s.sum"));
  EXPECT_NE(report.find("Volume from BMPs to groundwater:                  1.5\n"), std::string::npos)
      << report;
}

// The pipe network's event exchanges start again at each event; its run totals go on.
TEST_F(EventBalanceTest, PipeNetworkEventTotalsStartAgainAtEachEvent) {
  main_var_struct& s = *s_;
  s.storm_sewer = 1;
  s.ov_to_sl_event = 1.0;
  s.sl_to_ov_event = 2.0;
  s.gw_to_sl_tile_event = 3.0;
  s.sewer_tile_in = 3.0;
  event_init();
  EXPECT_EQ(s.ov_to_sl_event, 0.0);
  EXPECT_EQ(s.sl_to_ov_event, 0.0);
  EXPECT_EQ(s.gw_to_sl_tile_event, 0.0);
  EXPECT_EQ(s.sewer_tile_in, 3.0);
}

TEST_F(EventBalanceTest, WaterTableBelowTheSoilLayerAddsItsMoisture) {
  main_var_struct& s = *s_;
  s.inf_moisture_state = 1;
  s.water_table = 1;
  s.soil_moist_depth = 30.0;
  for (double** a : {&s.Ws1, &s.elev, &s.elevgw, &s.gw_inf_redist_theta}) d_alloc(a, kCells, "c");
  s.Ws1[1] = 12.0;
  s.elev[1] = 100.0;
  s.elevgw[1] = 99.5;
  s.gw_inf_redist_theta[1] = 0.3;
  s.elev[2] = 100.0;
  s.elevgw[2] = 99.7;  // within the soil layer: nothing below it counts
  s.gw_inf_redist_theta[2] = 0.3;
  close_event();
  EXPECT_DOUBLE_EQ(s.soil_volume_end, 12.0 / 100.0 * 100.0 + 0.3 * 0.2 * 100.0);
}

TEST_F(EventBalanceTest, OptimisationLineInBothUnits) {
  main_var_struct& s = *s_;
  s.optimize = 1;
  ASSERT_TRUE(s.optimize_fp.open(folder_.file("optim.out").c_str(), "w"));
  s.peak_q = 1.0;
  s.event_ov_outflow = 100.0;
  close_event();
  s.q_in_cfs = 1;
  close_event();
  EXPECT_EQ(optimisation_file(), "1     1.000         100.0000\n1    35.32       3532.00000\n");
}

TEST_F(EventBalanceTest, CaptureHandsTheOutletAndLocationsToTheSink) {
  main_var_struct& s = *s_;
  recording_sink sink;
  s.calib_capture = &sink;
  s.optimize = 1;
  s.in_hyd_location = 1;
  s.n_hyd_locations = 1;
  s.qp_loc = {0.0, 2.0};
  s.vol_loc = {0.0, 50.0};
  s.peak_q = 1.0;
  s.event_ov_outflow = 100.0;
  s.q_in_cfs = 1;
  close_event();
  EXPECT_DOUBLE_EQ(sink.events[0].first, 35.32);
  EXPECT_DOUBLE_EQ(sink.events[0].second, 3532.0);
  EXPECT_DOUBLE_EQ(sink.events[1].first, 2.0 * 35.32);
  EXPECT_DOUBLE_EQ(sink.events[1].second, 50.0 * 35.32);
  EXPECT_EQ(sink.locations[1], std::make_pair(2.0, 50.0));
}

TEST_F(EventBalanceTest, CaptureOutsideTheSinkEndsTheRun) {
  recording_sink sink;
  s_->calib_capture = &sink;
  s_->optimize = 1;
  s_->event_number = 3;
  s_->event_report_due = 1;
  int code = 0;
  testing::internal::CaptureStderr();
  try {
    mainloop_EoEv_Mass_Balance(*s_, err_);
  } catch (int thrown) {
    code = thrown;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 400);
  EXPECT_EQ(err_.message.str(),
            "Error: event 3 at output location 0 lies outside the calibration results of this "
            "run.\n");
}

// Each run total's event value is what it gained since the event start, and only where its
// option is on; with the option off the value stays at the 0 the event start gave it.
TEST_F(EventBalanceTest, EachSnapshottedTotalGivesWhatItGainedSinceTheEventStart) {
  using S = main_var_struct;
  using total = double S::*;
  // Stands for a POINTSOURCE series table; taken back before the record frees it.
  static ts_struct** no_series = nullptr;
  struct row {
    const char* name;
    total event_value, run_total;
    void (*option_on)(S&);  // null: counted in every run
  };
  const row rows[] = {
      {"leakage", &S::event_leakage_volume, &S::total_leakage_volume, nullptr},
      {"wetland", &S::event_ov_wetland, &S::ov_wetland_total, nullptr},
      {"interception (coefficients)", &S::event_interception_volume, &S::interception_volume,
       [](S& s) { s.interception_coeff = 1; }},
      {"interception (capacity)", &S::event_interception_volume, &S::interception_volume,
       [](S& s) { s.options.storage_capacity = 1; }},
      {"canopy snow", &S::event_snow_intercept_volume, &S::snow_intercept_volume,
       [](S& s) { s.snow_canopy_intercept = 1; }},
      {"head out (boundary)", &S::event_ov_bdy_head_out, &S::ov_bdy_head_out,
       [](S& s) { s.ov_boundary = 1; }},
      {"head in (xy depth)", &S::event_ov_bdy_head_in, &S::ov_bdy_head_in,
       [](S& s) { s.xy_ov_depth_input = 1; }},
      {"head out (xy stage)", &S::event_ov_bdy_head_out, &S::ov_bdy_head_out,
       [](S& s) { s.xy_ov_stage_input = 1; }},
      {"slope out", &S::event_ov_bdy_slope_out, &S::ov_bdy_slope_out,
       [](S& s) { s.ov_boundary = 1; }},
      {"discharge in", &S::event_ov_bdy_q_in, &S::ov_bdy_q_in, [](S& s) { s.ov_boundary = 1; }},
      {"discharge out", &S::event_ov_bdy_q_out, &S::ov_bdy_q_out, [](S& s) { s.ov_boundary = 1; }},
      {"discharge unmet", &S::event_ov_bdy_q_unmet, &S::ov_bdy_q_unmet,
       [](S& s) { s.ov_boundary = 1; }},
      {"stream source in", &S::event_chan_src_in, &S::chan_src_in_total,
       [](S& s) { s.stream_pointsource = &no_series; }},
      {"stream source out", &S::event_chan_src_out, &S::chan_src_out_total,
       [](S& s) { s.stream_pointsource = &no_series; }},
      {"stream source loss", &S::event_chan_src_loss, &S::chan_src_loss_total,
       [](S& s) { s.stream_pointsource = &no_series; }},
      {"channel points", &S::event_chan_point_volume, &S::chan_point_volume, nullptr},
      {"lake evaporation", &S::event_lake_evap, &S::lake_evap_total,
       [](S& s) { s.chan_lakes = 1; }},
  };
  for (const row& r : rows) {
    for (const bool on : {false, true}) {
      if (!on && r.option_on == nullptr) continue;
      SCOPED_TRACE(std::string(r.name) + (on ? " on" : " off"));
      auto fresh = std::make_unique<S>(&rio_);
      S& s = *fresh;
      if (on && r.option_on != nullptr) r.option_on(s);
      s.*r.run_total = 2.5;
      s.*r.event_value = 9.0;
      start_event_totals(s);
      EXPECT_EQ(s.*r.event_value, 0.0);
      s.*r.run_total = 7.0;  // 4.5 m3 gained during the event
      close_event_totals(s);
      EXPECT_DOUBLE_EQ(s.*r.event_value, on || r.option_on == nullptr ? 4.5 : 0.0);
      EXPECT_EQ(s.*r.run_total, 7.0);
      s.stream_pointsource = nullptr;
    }
  }
}

// A long-term Richards run reports the basin's relative saturation over the soil-moisture depth
// at both ends of the event: 30 cm of 10 cm nodes, THETAS 0.4. Cells 1-3 hold 0.2, 0.3, 0.4
// (5 + 7.5 + 10 over 30 cm = 0.75), cell 4 is saturated (1.0): (3 x 0.75 + 1) / 4 = 0.8125.
TEST_F(EventBalanceTest, RichardsSoilMoistureIsAveragedOverTheSoilMoistureDepth) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.inf_richards = 1;
  s.soil_moist_depth = 30.0;
  for (double*** table : {&s.THETA, &s.THETAS, &s.DZ}) d2_alloc(kCells, 5, table, "node");
  l_alloc(&s.numcells, kCells, "numcells");
  const double theta[4] = {0.2, 0.3, 0.4, 0.1};
  for (long i = 1; i <= kCells; ++i) {
    s.numcells[i] = 4;
    for (long j = 1; j <= 4; ++j) {
      s.DZ[i][j] = 10.0;
      s.THETAS[i][j] = 0.4;
      s.THETA[i][j] = i == 4 ? 0.4 : theta[j - 1];
    }
  }
  // Each column's time step is at most the event's infiltration interval (10 s); its surface
  // starts as a flux boundary and its infiltration from 0.
  d_alloc(&s.dtr, kCells, "dtr");
  l_alloc(&s.bound_type, kCells, "bound_type");
  d_alloc(&s.inf_rich, kCells, "inf_rich");
  s.dtr[1] = 1.0;
  s.dtr[2] = 0.002;  // already shorter than 10 s (0.00278 h)
  s.bound_type[1] = 2;
  s.inf_rich[1] = 5.0;
  event_init();
  EXPECT_DOUBLE_EQ(s.dtr[1], 10.0 / 3600.0);
  EXPECT_EQ(s.dtr[2], 0.002);
  EXPECT_EQ(s.bound_type[1], 1);
  EXPECT_EQ(s.inf_rich[1], 0.0);
  EXPECT_DOUBLE_EQ(s.soil_water_start_avg, 0.8125);
  // Nodes 1-3 of each column: 9 cm in cells 1-3 and 12 cm in cell 4, over 100 m2: 39 m3.
  EXPECT_DOUBLE_EQ(s.soil_volume_start, 39.0);
  for (long i = 1; i <= kCells; ++i) s.inf_rich[i] = 0.01;  // 4 m3 infiltrated
  close_event();
  EXPECT_DOUBLE_EQ(s.soil_water_end_avg, 0.8125);
  EXPECT_DOUBLE_EQ(s.soil_volume_end, 39.0);
  EXPECT_EQ(s.soil_cell_count_end, 12);
  EXPECT_DOUBLE_EQ(s.event_net_infil_volume, 4.0);
  EXPECT_DOUBLE_EQ(s.richards_balance_error, -4.0 / 39.0 * 100.0);
  // A grid without soil columns has no balance error.
  s.soil_volume_start = 0.0;
  close_event();
  EXPECT_EQ(s.richards_balance_error, 0.0);
  // A single-event run reports no average.
  s.long_term = 0;
  close_event();
  EXPECT_EQ(s.soil_water_end_avg, 0.0);
}

// Cells of head (2, 3, 9), discharge (4) and outflow (5) boundaries are left out of the final
// average, which is still taken over every cell: 0.3 / 0.4 on each cell counted.
TEST_F(EventBalanceTest, FinalSoilMoistureLeavesOutBoundaryCells) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 1;
  s.ov_boundary = 1;
  for (double** a : {&s.teta_n, &s.phi_map}) d_alloc(a, kCells, "cell");
  l_alloc(&s.boundary_type, kCells, "boundary_type");
  for (long i = 1; i <= kCells; ++i) {
    s.teta_n[i] = 0.3;
    s.phi_map[i] = 0.4;
  }
  for (long type = 0; type <= 10; ++type) {
    SCOPED_TRACE(type);
    s.boundary_type[1] = type;
    close_event();
    const bool left_out = type == 2 || type == 3 || type == 4 || type == 5 || type == 9;
    EXPECT_DOUBLE_EQ(s.soil_water_end_avg, (left_out ? 3.0 : 4.0) * 0.75 / 4.0);
  }
  // Without boundaries the codes mean nothing.
  s.ov_boundary = 0;
  s.boundary_type[1] = 2;
  close_event();
  EXPECT_DOUBLE_EQ(s.soil_water_end_avg, 0.75);
}

// Every term enters its own side once and with its sign: each holds its own power of two, so
// the sums are exact and a term missed, doubled or subtracted shows. Infiltration is 1/64 m
// over one cell of 64 m2.
TEST_F(EventBalanceTest, EachTermEntersItsSideOfTheBalanceOnce) {
  main_var_struct& s = *s_;
  static ts_struct** no_series = nullptr;
  s.grid_size = 8.0;
  s.inf_green_ampt = 1;
  s.ov_boundary = 1;
  s.ov_BMP = 1;
  s.stream_pointsource = &no_series;
  d_alloc(&s.infdep, kCells, "infdep");
  s.infdep[1] = 1.0 / 64.0;
  double* in[] = {&s.rain_volume,
                  &s.event_lake_rain_volume,
                  &s.total_leakage_volume,
                  &s.chan_volume_start,
                  &s.ov_volume_start,
                  &s.event_gw_to_chan_volume,
                  &s.event_gw_to_lake_volume,
                  &s.lake_volume_start,
                  &s.snow_volume_start,
                  &s.melt_volume_start,
                  &s.event_point_source_volume,
                  &s.ov_bdy_head_in,
                  &s.chan_src_in_total,
                  &s.chan_point_volume,
                  &s.ov_bdy_q_in,
                  &s.sl_to_chan_event,
                  &s.sl_to_ov_event,
                  &s.event_drain_ov_in,
                  &s.event_drain_tile_in,
                  &s.sac_storage_start,
                  &s.event_bmp_in};
  double* out[] = {&s.event_ov_outflow,
                   &s.event_et_removed_volume,
                   &s.lake_volume_end,
                   &s.event_chan_to_gw_volume,
                   &s.event_lake_to_gw_volume,
                   &s.ov_bdy_head_out,
                   &s.ov_bdy_slope_out,
                   &s.chan_src_out_total,
                   &s.chan_src_loss_total,
                   &s.event_lake_evap,
                   &s.ov_bdy_q_out,
                   &s.ov_to_sl_event,
                   &s.event_drain_out,
                   &s.event_bmp_out_1,
                   &s.event_bmp_out_2};
  double value = 1.0;
  for (double* term : in) {
    *term = value;
    value *= 2.0;
  }
  value = 2.0;  // 1 is the infiltration's
  for (double* term : out) {
    *term = value;
    value *= 2.0;
  }
  s.event_balance_due = 1;
  balance();
  s.stream_pointsource = nullptr;
  EXPECT_EQ(s.event_infil_volume, 1.0);
  EXPECT_EQ(s.event_water_in, 2097151.0);  // 2^21 - 1
  EXPECT_EQ(s.event_water_out, 65535.0);   // 2^16 - 1
  EXPECT_DOUBLE_EQ(s.event_balance_fraction, (2097151.0 - 65535.0) / 2097151.0);
}

// Infiltration is counted with each of the four methods, and not without one.
TEST_F(EventBalanceTest, InfiltratedVolumeIsCountedUnderEveryMethod) {
  main_var_struct& s = *s_;
  d_alloc(&s.infdep, kCells, "infdep");
  for (long i = 1; i <= kCells; ++i) s.infdep[i] = 0.02;  // 2 m3 on each cell of 100 m2
  int64_t* methods[] = {&s.inf_green_ampt, &s.inf_redistribution, &s.inf_multi_layer,
                        &s.inf_richards};
  for (int64_t* method : methods) {
    *method = 1;
    close_event();
    EXPECT_DOUBLE_EQ(s.event_infil_volume, 8.0);
    *method = 0;
  }
  close_event();
  EXPECT_EQ(s.event_infil_volume, 0.0);
}

// The soil zone of a long-term soil-moisture run: 2 cm drained under cell 1 is the event's
// recharge (2 m3 over 100 m2), 0.5 cm evaporated from each cell is its ET (2 m3).
TEST_F(EventBalanceTest, SoilZoneBooksItsDrainageAndDirectEvaporation) {
  main_var_struct& s = *s_;
  s.long_term = 1;
  s.inf_moisture_state = 1;
  s.direct_evap_volume = 1.0;
  for (double** a : {&s.bottomfav, &s.DIRECT_EVAP}) d_alloc(a, kCells, "cell");
  s.bottomfav[1] = 2.0;
  for (long i = 1; i <= kCells; ++i) s.DIRECT_EVAP[i] = 0.5;
  close_event();
  EXPECT_DOUBLE_EQ(s.event_recharge_depth_sum, 2.0);
  EXPECT_DOUBLE_EQ(s.event_bottom_flux_volume, 2.0);
  EXPECT_DOUBLE_EQ(s.total_recharge_volume, 2.0);
  EXPECT_DOUBLE_EQ(s.event_et_removed_volume, 2.0);
  EXPECT_DOUBLE_EQ(s.direct_evap_volume, 3.0);
  for (long i = 1; i <= kCells; ++i) {
    EXPECT_EQ(s.bottomfav[i], 0.0);
    EXPECT_EQ(s.DIRECT_EVAP[i], 0.0);
  }
  // Outside long-term runs the direct evaporation is left for the run's end.
  s.long_term = 0;
  s.DIRECT_EVAP[1] = 0.5;
  close_event();
  EXPECT_EQ(s.event_et_removed_volume, 0.0);
  EXPECT_EQ(s.DIRECT_EVAP[1], 0.5);
}

// Multi-layer soils: layer 1's water over its depth (or the shallower soil's) and porosity;
// a soil of no depth counts as its porosity; a channel-lake cell is left out.
TEST_F(EventBalanceTest, MultiLayerFinalMoistureTakesLayerOneOfEachCell) {
  main_var_struct& s = *s_;
  s.inf_multi_layer = 1;
  s.chan_lakes = 1;
  for (double** a : {&s.soil_depth, &s.Ws1_L1}) d_alloc(a, kCells, "cell");
  for (long** a : {&s.soiltype, &s.lake_mask}) l_alloc(a, kCells, "cell");
  layered& soil = s.layered_soils[1];
  soil.depth[0] = 10.0;
  soil.porosity[0] = 0.4;
  const double depth[] = {30.0, 5.0, 0.0, 30.0};
  const double water[] = {2.0, 0.6, 0.0, 4.0};
  for (long i = 1; i <= kCells; ++i) {
    s.soiltype[i] = 1;
    s.soil_depth[i] = depth[i - 1];
    s.Ws1_L1[i] = water[i - 1];
  }
  s.lake_mask[4] = 1;
  close_event();
  // 2 / 10 / 0.4 + 0.6 / 5 / 0.4 + 0.4 over all four cells.
  EXPECT_DOUBLE_EQ(s.soil_water_end_avg, (0.5 + 0.3 + 0.4) / 4.0);
}

// A soil moisture that is not a number is reported for every cell from the first one on,
// except in a calibration's model runs.
TEST_F(EventBalanceTest, FinalSoilMoistureThatIsNotANumberIsReported) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 1;
  for (double** a : {&s.teta_n, &s.phi_map}) d_alloc(a, kCells, "cell");
  for (long i = 1; i <= kCells; ++i) {
    s.teta_n[i] = 0.2;
    s.phi_map[i] = 0.4;
  }
  s.teta_n[3] = std::nan("");
  s.event_balance_due = 1;
  EXPECT_EQ(balance(),
            "problem with final soil moisture in cell: 3\n"
            "problem with final soil moisture in cell: 4\n");
  s.calibration_quiet = 1;
  s.event_balance_due = 1;
  EXPECT_EQ(balance(), "");
}

// A sediment calibration writes the washed-out peak and volume with six decimals and hands
// them, and each sediment location's, to the sink.
TEST_F(EventBalanceTest, SedimentOptimisationLineAndCapture) {
  main_var_struct& s = *s_;
  recording_sink sink;
  s.calib_capture = &sink;
  s.optimize = 1;
  s.optimize_sed = 1;
  s.sed_locations = 1;
  s.n_sed_locations = 1;
  ASSERT_TRUE(s.optimize_fp.open(folder_.file("optim.out").c_str(), "w"));
  s.wash_out_peak = 0.5;
  s.wash_out_event = 12.25;
  s.qp_loc = {0.0, 0.125};
  s.vol_loc = {0.0, 2.0};
  s.event_report_due = 1;
  balance();
  EXPECT_EQ(optimisation_file(), "1  0.500000        12.250000 0.125000         2.000000\n");
  EXPECT_EQ(sink.events[0], std::make_pair(0.5, 12.25));
  EXPECT_EQ(sink.events[1], std::make_pair(0.125, 2.0));
  EXPECT_EQ(sink.locations[1], std::make_pair(0.125, 2.0));
}

}  // namespace

namespace {

// Two constituents on the small watershed, with a channel lake over cell 4.
TEST_F(EventBalanceTest, OverlandConstituentMassesAreKilograms) {
  main_var_struct& s = *s_;
  s.ov_con_trans = 1;
  s.chan_lakes = 1;
  s.num_constituents = 2;
  l_alloc(&s.lake_mask, kCells, "lake_mask");
  s.lake_mask[4] = 1;
  for (flex_array_2d<double>* table : {&s.ov_contam_mass, &s.ov_contam_conc, &s.land_mass}) {
    table->add_arrays(2, 0.0, kCells);
  }
  for (flex_array_1d<double>* a : {&s.OV_MASS_FINAL, &s.GLOBAL_MASS_FINAL, &s.OV_LAND_MASS_FINAL}) {
    a->add_cells(2, 0.0);
  }
  for (long i = 1; i <= kCells; ++i) {
    s.h[i] = 0.1;                  // 10 m3 on every cell
    s.ov_contam_conc[1][i] = 2.0;  // g/m3: 20 g in the water of a cell
    s.ov_contam_mass[1][i] = 20.0;
    s.land_mass[1][i] = 500.0;
  }
  close_event();
  // Three cells outside the lake: 60 g in the water; the land of all four: 2000 g.
  EXPECT_DOUBLE_EQ(s.OV_MASS_FINAL[1], 0.06);
  EXPECT_DOUBLE_EQ(s.OV_LAND_MASS_FINAL[1], 2.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_FINAL[1], 2.06);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_FINAL[2], 0.0);
}

}  // namespace

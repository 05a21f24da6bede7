// The groundwater member on the record: storage coefficients, the coupling of the moved water
// table with the Green-Ampt soil zone, and the stream exchange while channel routing is idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "groundwater_solver.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "richards_soil.h"
#include "river_exchange.h"
#include "well_container.h"

namespace {

// Each test, and each case of a test's loop, works on a fresh blank record of the fixture.
class GroundwaterStepTest : public ModelStateTest {
 protected:
  main_var_struct& fresh() {
    s_ = std::make_unique<main_var_struct>(&rio_);
    return *s_;
  }
};
class GroundwaterMember : public GroundwaterStepTest {};
class GroundwaterStreamExchange : public GroundwaterStepTest {};
class RiverAquiferExchange : public GroundwaterStepTest {};
class GroundwaterRestart : public GroundwaterStepTest {};

// A 1 x 2 redistribution watershed of 10 m cells over an aquifer due for its step at the clock.
struct aquifer_record {
  main_var_struct& s;
  well_container wells;
  gw_work work;
  err_struct err;

  explicit aquifer_record(main_var_struct& state) : s(state) {
    const long n = 2;
    s.cell_count = n;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    for (double** a : {&s.elevgw,
                       &s.bottom_elev,
                       &s.elev,
                       &s.DELX,
                       &s.DELY,
                       &s.gw_Kx_hycond,
                       &s.gw_Ky_hycond,
                       &s.TXX,
                       &s.TYY,
                       &s.STOR,
                       &s.qwell,
                       &s.qwell_static,
                       &s.qrecharge,
                       &s.bottomfav,
                       &s.exfiltrate,
                       &s.source,
                       &s.gw_flux,
                       &s.gw_unsat_exchange,
                       &s.gwrechage,
                       &s.soil_depth,
                       &s.Ws1,
                       &s.Ws1_L1,
                       &s.Ws1_L2,
                       &s.field_capacity,
                       &s.phi_map,
                       &s.thr_map,
                       &s.gw_inf_redist_theta,
                       &s.elevgw_old,
                       &s.gw_array_porosity}) {
      d_alloc(a, n, "cell");
    }
    for (long** a : {&s.gwbound, &s.yes_exfil, &s.sat_source_cell}) l_alloc(a, n, "cell");
    l2_alloc(2, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    for (long i = 1; i <= n; ++i) {
      s.elev[i] = 100.0;
      s.elevgw[i] = 90.0;
      s.bottom_elev[i] = 50.0;
      s.DELX[i] = s.DELY[i] = 10.0;
      s.gw_Kx_hycond[i] = s.gw_Ky_hycond[i] = 1e-4;
      s.gw_array_porosity[i] = 0.2;
      s.gwbound[i] = 1;
      s.phi_map[i] = 0.45;
      s.thr_map[i] = 0.05;
      s.field_capacity[i] = 0.3;
    }
    s.gw_simulation = 1;
    s.inf_redistribution = 1;
    s.gw_relax_coeff = 1.0;
    s.gw_lsor_con = 1e-12;
    s.gw_lsor_dir = 1;
    s.update_tolerance = 1e-6;
    s.current_time = 2453522.5;
    s.gw_interval = 3600.0;
    s.gw_interval_days = 3600.0 / 86400.0;
    s.gw_last_time = s.current_time - s.gw_interval_days;
    s.gw_next_time = s.current_time;
  }
  void step() { mainloop_groundwater(s, err, wells, work); }
};

TEST_F(GroundwaterMember, StorageIsOneAtTheSurfaceAndThePorosityForABadSoilValue) {
  for (const int64_t quiet : {0, 1}) {
    aquifer_record r(fresh());
    r.s.calibration_quiet = quiet;  // a calibration's model runs keep the screen quiet
    r.s.elevgw[1] = 100.0;          // at the ground
    r.s.elevgw[2] = 99.9;           // inside the soil-moisture zone, whose porosity is missing
    r.s.phi_map[2] = 0.0;
    testing::internal::CaptureStdout();
    r.step();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.s.STOR[1], 1.0);
    EXPECT_EQ(r.s.STOR[2], 0.2);
    EXPECT_EQ(out.find("there is a problem with groundwater storage term") != std::string::npos,
              quiet == 0);
    EXPECT_EQ(r.s.gw_next_time, r.s.current_time + r.s.gw_interval_days);
  }
}

TEST_F(GroundwaterMember, OffScheduleOrCalibratingSnowChangesNothing) {
  for (const bool snow : {false, true}) {
    aquifer_record r(fresh());
    if (snow) {
      r.s.snow_calibrate = 1;
    } else {
      r.s.gw_next_time += 0.01;
    }
    r.s.bottomfav[1] = 5.0;
    const double next = r.s.gw_next_time;
    r.step();
    EXPECT_EQ(r.s.elevgw[1], 90.0);
    EXPECT_EQ(r.s.bottomfav[1], 5.0);
    EXPECT_EQ(r.s.gw_next_time, next);
  }
}

// The water table falls below the wetted zone (both within the soil-moisture depth): the newly
// exposed soil is filled at field capacity with water taken from the next recharge.
TEST_F(GroundwaterMember, FallingWaterTableFillsTheNewZoneAtFieldCapacityFromRecharge) {
  // The new zone reaches below the top layer, or lies wholly below it.
  for (const double top : {25.4, 20.0}) {
    SCOPED_TRACE(top);
    aquifer_record r(fresh());
    const double l2 = top < 25.0 ? 1.0 : 0.0;  // the second layer's water already there
    for (long i = 1; i <= 2; ++i) {
      r.s.elevgw[i] = 99.75;  // 25 cm below the ground
      r.s.soil_depth[i] = 25.0;
      r.s.Ws1_L1[i] = 25.0 * 0.2;
      r.s.Ws1_L2[i] = l2;
      r.s.Ws1[i] = 5.0 + l2;
      r.s.qwell_static[i] = 1e-6;  // 0.1 mm/s over the cell: the table falls
    }
    r.s.gw_inf_redist_theta[1] = 0.1;
    r.s.top_layer_depth = top;
    r.step();
    for (long i = 1; i <= 2; ++i) {
      const double w = (r.s.elev[i] - r.s.elevgw[i]) * 100.0;
      ASSERT_GT(w, 25.4);
      ASSERT_LT(w, r.s.soil_moist_depth);
      EXPECT_DOUBLE_EQ(r.s.soil_depth[i], w);
      const double added = (w - 25.0) * 0.3;
      const double into_top = top > 25.0 ? (top - 25.0) * 0.3 : 0.0;
      EXPECT_NEAR(r.s.Ws1_L1[i], 5.0 + into_top, 1e-12);
      EXPECT_NEAR(r.s.Ws1_L2[i], l2 + added - into_top, 1e-12);
      EXPECT_NEAR(r.s.Ws1[i], 5.0 + l2 + added, 1e-12);
      EXPECT_NEAR(r.s.bottomfav[i], -added, 1e-12);
      EXPECT_NEAR(r.s.Ws1[i] + r.s.bottomfav[i], 5.0 + l2, 1e-12);  // water moved, none made
      EXPECT_EQ(r.s.gw_unsat_exchange[i], 0.0);
    }
    // The interval comes from Julian days, exact to a few microseconds.
    EXPECT_NEAR(r.s.gw_pumping_volume, 2 * 1e-6 * 3600.0 * 100.0, 1e-8);
  }
}

// 40 m of saturated aquifer leak at the card's 0.36 cm/h, 1e-6 m/s: over the hour each 100 m2
// cell loses 1e-6 x 3600 x 100 = 0.36 m3 to the deep aquifer, and its head falls 0.0036 m over
// the porosity 0.2, 0.018 m.
TEST_F(GroundwaterMember, ThickAquiferLeaksTheCardRateIntoTheDeepLeakageVolume) {
  aquifer_record r(fresh());
  r.s.gw_leakage_rate = 0.36;
  r.step();
  ASSERT_EQ(r.err.code, 0);
  for (long i = 1; i <= 2; ++i) {
    EXPECT_NEAR(r.s.qrecharge[i], 1e-6, 1e-18);
    EXPECT_NEAR(r.s.elevgw[i], 90.0 - 0.018, 1e-8);
  }
  // The interval comes from Julian days, exact to a few microseconds.
  EXPECT_NEAR(r.s.gw_deep_leakage_volume, 2 * 0.36, 1e-8);
  EXPECT_EQ(r.s.gw_pumping_volume, 0.0);
}

// The recharge of the interval: the event depth leaves out the event's first step and
// fixed-head cells of code 2; the aquifer's recharge volume leaves out both fixed-head codes;
// the run's recharge takes every cell.
TEST_F(GroundwaterMember, RechargeOfTheIntervalIsBookedByStepAndBoundaryCode) {
  struct recharge_case {
    int64_t step;
    long code;
    double event_depth, aquifer_volume;
  };
  for (const recharge_case c : {recharge_case{2, 5, 5.0, 2.0}, recharge_case{1, 5, 0.0, 2.0},
                                recharge_case{2, 2, 2.0, 2.0}, recharge_case{2, 1, 5.0, 5.0}}) {
    SCOPED_TRACE(c.step * 10 + c.code);
    aquifer_record r(fresh());
    r.s.erosion_step_count = c.step;
    r.s.gwbound[2] = c.code;
    r.s.bottomfav[1] = 2.0;  // cm over 100 m2 cells: 2 m3
    r.s.bottomfav[2] = 3.0;
    r.s.soil_drainage_moved = {0.0, 2.0, 1.0};  // what the soil column moved mass with
    r.step();
    ASSERT_EQ(r.err.code, 0);
    EXPECT_EQ(r.s.soil_drainage_moved, std::vector<double>(3, 0.0));
    EXPECT_DOUBLE_EQ(r.s.event_recharge_depth_sum, c.event_depth);
    EXPECT_DOUBLE_EQ(r.s.gw_recharge_volume, c.aquifer_volume);
    EXPECT_DOUBLE_EQ(r.s.total_recharge_volume, 5.0);
  }
}

// Plain Green-Ampt makes no flow solution: the heads stay, and the water sent down to the aquifer
// (here 2 and 3 cm over 100 m2 cells, from a BMP) is booked once as recharge the aquifer does
// not take, as on a held-head cell, instead of waiting for a solution that never comes.
TEST_F(GroundwaterMember, PlainGreenAmptBooksTheRechargeOnceWithoutMovingTheHeads) {
  for (const long code : {1L, 2L}) {
    SCOPED_TRACE(code);
    aquifer_record r(fresh());
    r.s.inf_redistribution = 0;
    r.s.inf_green_ampt = 1;
    r.s.erosion_step_count = 2;
    r.s.gwbound[2] = code;
    r.s.bottomfav[1] = 2.0;
    r.s.bottomfav[2] = 3.0;
    r.s.soil_drainage_moved = {0.0, 2.0, 1.0};
    r.step();
    ASSERT_EQ(r.err.code, 0);
    EXPECT_EQ(r.s.bottomfav[1], 0.0);
    EXPECT_EQ(r.s.bottomfav[2], 0.0);
    EXPECT_EQ(r.s.soil_drainage_moved, std::vector<double>(3, 0.0));
    EXPECT_DOUBLE_EQ(r.s.total_recharge_volume, 5.0);
    EXPECT_EQ(r.s.gw_recharge_volume, 0.0);
    EXPECT_DOUBLE_EQ(r.s.event_recharge_depth_sum, code == 2 ? 2.0 : 5.0);
    EXPECT_EQ(r.s.elevgw[1], 90.0);
    EXPECT_EQ(r.s.elevgw[2], 90.0);
    // A second update finds nothing left to book.
    r.s.gw_next_time = r.s.current_time;
    r.step();
    EXPECT_DOUBLE_EQ(r.s.total_recharge_volume, 5.0);
  }
}

// The stream and lake exchange the cells hold from the last interval is booked once, by
// direction: stream water at stream cells (code 4) only, lake water at lake cells whatever their
// code. What no solution takes in (no soil-moisture method, a fixed-head cell) is not booked again
// at the next update.
TEST_F(GroundwaterMember, ExchangeLeftInTheCellsIsBookedOnceByDirection) {
  for (const bool solved : {true, false}) {
    SCOPED_TRACE(solved);
    aquifer_record r(fresh());
    r.s.inf_redistribution = solved ? 1 : 0;
    r.s.stream_loss = 1;
    r.s.chan_explicit = 1;
    r.s.chan_continuous = 1;  // the channel routing makes the exchange itself
    r.s.chan_lakes = 1;
    r.s.m_lake = 1;
    d_alloc(&r.s.river_source, 2, "river_source");
    d_alloc(&r.s.lake_source, 2, "lake_source");
    l_alloc(&r.s.lake_mask, 2, "lake_mask");
    r.s.gwbound[1] = 4;
    r.s.river_source[1] = -2.0;  // the stream lost 2 m3 to the aquifer
    r.s.gwbound[2] = 2;          // a fixed head under a channel lake
    r.s.river_source[2] = -3.0;  // not a stream cell: in no stream total
    r.s.lake_mask[2] = 1;
    r.s.lake_source[2] = 1.5;  // the aquifer fed the lake
    for (int update = 1; update <= 2; ++update) {
      r.step();
      ASSERT_EQ(r.err.code, 0);
      EXPECT_DOUBLE_EQ(r.s.river_to_gw_volume, 2.0) << update;
      EXPECT_DOUBLE_EQ(r.s.event_chan_to_gw_volume, 2.0) << update;
      EXPECT_DOUBLE_EQ(r.s.gw_to_lake_volume, 1.5) << update;
      EXPECT_DOUBLE_EQ(r.s.event_gw_to_lake_volume, 1.5) << update;
      r.s.current_time = r.s.gw_next_time;
    }
    EXPECT_EQ(r.s.gw_to_river_volume, 0.0);
    EXPECT_EQ(r.s.lake_to_gw_volume, 0.0);
  }
}

// A water table at the ground gives the wetted zone's water to the next recharge; the cell is
// flagged as fed by the aquifer unless a channel lake covers it, and a flagged cell between
// events starts the surface processes.
TEST_F(GroundwaterMember, WaterTableAtTheGroundEmptiesTheWetZoneAndFlagsCellsOutsideLakes) {
  struct surface_case {
    long chan_lakes, lake1, lake2, code2;
    long flagged1, flagged2;
  };
  for (const surface_case c : {surface_case{0, 0, 0, 1, 1, 1}, surface_case{1, 1, 0, 2, 0, 1},
                               surface_case{1, 1, 1, 1, 0, 0}}) {
    SCOPED_TRACE(c.chan_lakes * 100 + c.lake1 * 10 + c.lake2);
    aquifer_record r(fresh());
    r.s.chan_lakes = c.chan_lakes;
    l_alloc(&r.s.lake_mask, 2, "lake_mask");
    r.s.lake_mask[1] = c.lake1;
    r.s.lake_mask[2] = c.lake2;
    r.s.gwbound[2] = c.code2;
    r.s.redist_in_progress = 1;  // the restart keeps the redistribution's profiles
    for (long i = 1; i <= 2; ++i) {
      r.s.elevgw[i] = 100.01;  // just above the ground
      r.s.soil_depth[i] = 20.0;
      r.s.Ws1[i] = r.s.Ws1_L1[i] = 6.0;
      r.s.gwrechage[i] = 1.0;
    }
    r.step();
    ASSERT_EQ(r.err.code, 0);
    for (long i = 1; i <= 2; ++i) {
      EXPECT_DOUBLE_EQ(r.s.bottomfav[i], 6.0) << i;
      EXPECT_EQ(r.s.soil_depth[i], 0.0);
      EXPECT_EQ(r.s.Ws1[i], 0.0);
      EXPECT_EQ(r.s.Ws1_L1[i], 0.0);
    }
    EXPECT_DOUBLE_EQ(r.s.gwrechage[1], 7.0);
    EXPECT_DOUBLE_EQ(r.s.gwrechage[2], c.code2 == 2 ? 1.0 : 7.0);
    EXPECT_EQ(r.s.yes_exfil[1], c.flagged1);
    EXPECT_EQ(r.s.yes_exfil[2], c.flagged2);
    EXPECT_EQ(r.s.sat_source_cell[1], c.flagged1);
    EXPECT_EQ(r.s.sat_source_cell[2], c.flagged2);
    const long any = c.flagged1 | c.flagged2;
    EXPECT_EQ(r.s.surface_saturated, any);
    EXPECT_EQ(r.s.ov_active, any);
  }
}

// A wetted zone wetter than its porosity sends the excess to recharge, one drier than its
// residual content takes the shortfall from it; each layer is set to the limit over its depth.
// 50 cm zone with a 20 cm top layer, porosity 0.45, residual 0.05.
TEST_F(GroundwaterMember, WetZoneOutsideItsMoistureLimitsIsSetToTheLimitFromRecharge) {
  struct limit_case {
    double ws1, layer1, layer2, recharge;
  };
  for (const limit_case c : {limit_case{30.0, 9.0, 13.5, 7.5}, limit_case{1.0, 1.0, 1.5, -1.5},
                             limit_case{10.0, 4.0, 6.0, 0.0}}) {
    SCOPED_TRACE(c.ws1);
    aquifer_record r(fresh());
    r.s.soil_moist_depth = 100.0;
    r.s.top_layer_depth = 20.0;
    r.s.gwbound[2] = 2;
    for (long i = 1; i <= 2; ++i) {
      r.s.elevgw[i] = 99.5;  // 50 cm down, inside the wetted zone: the zone ends there
      r.s.soil_depth[i] = 60.0;
      r.s.Ws1[i] = c.ws1;
      r.s.Ws1_L1[i] = 0.4 * c.ws1;
      r.s.Ws1_L2[i] = 0.6 * c.ws1;
    }
    r.step();
    ASSERT_EQ(r.err.code, 0);
    for (long i = 1; i <= 2; ++i) {
      EXPECT_DOUBLE_EQ(r.s.soil_depth[i], 50.0);
      EXPECT_NEAR(r.s.Ws1_L1[i], c.layer1, 1e-12);
      EXPECT_NEAR(r.s.Ws1_L2[i], c.layer2, 1e-12);
      EXPECT_NEAR(r.s.Ws1[i], c.layer1 + c.layer2, 1e-12);
      EXPECT_NEAR(r.s.bottomfav[i], c.recharge, 1e-12);
      EXPECT_NEAR(r.s.Ws1[i] + r.s.bottomfav[i], c.ws1, 1e-12);  // water moved, none made
    }
    EXPECT_NEAR(r.s.gwrechage[1], c.recharge, 1e-12);
    EXPECT_EQ(r.s.gwrechage[2], 0.0);  // a fixed-head cell books no recharge
  }
}

// A layered soil's zone of both layers (20 and 30 cm) is limited by the layers' porosities
// (0.4, 0.3) and residual contents (0.05, 0.1) weighted by their depths: 0.34 and 0.08.
TEST_F(GroundwaterMember, LayeredWetZoneIsLimitedByItsLayersWeightedByDepth) {
  struct limit_case {
    double ws1, layer1, layer2, recharge;
  };
  for (const limit_case c : {limit_case{25.0, 8.0, 9.0, 8.0}, limit_case{2.0, 1.0, 3.0, -2.0}}) {
    SCOPED_TRACE(c.ws1);
    aquifer_record r(fresh());
    r.s.inf_redistribution = 0;
    r.s.inf_multi_layer = 1;
    l_alloc(&r.s.soiltype, 2, "soiltype");
    layered& soil = r.s.layered_soils[1];
    soil.depth[0] = 20.0;
    soil.depth[1] = 30.0;
    soil.porosity[0] = 0.4;
    soil.porosity[1] = 0.3;
    soil.residual_sat[0] = 0.05;
    soil.residual_sat[1] = 0.1;
    for (long i = 1; i <= 2; ++i) {
      r.s.soiltype[i] = 1;
      r.s.elevgw[i] = 99.4;  // below the 50 cm zone
      r.s.soil_depth[i] = 50.0;
      r.s.Ws1[i] = c.ws1;
      r.s.Ws1_L1[i] = 0.4 * c.ws1;
      r.s.Ws1_L2[i] = 0.6 * c.ws1;
    }
    r.step();
    ASSERT_EQ(r.err.code, 0);
    for (long i = 1; i <= 2; ++i) {
      EXPECT_EQ(r.s.soil_depth[i], 50.0);
      EXPECT_NEAR(r.s.Ws1_L1[i], c.layer1, 1e-12);
      EXPECT_NEAR(r.s.Ws1_L2[i], c.layer2, 1e-12);
      EXPECT_NEAR(r.s.Ws1[i], c.layer1 + c.layer2, 1e-12);
      EXPECT_NEAR(r.s.bottomfav[i], c.recharge, 1e-12);
    }
  }
}

// Every update books the leakage and pumping of its interval and the flux through fixed-head
// cells, and empties the fluxes; a cell the aquifer feeds starts the surface processes at the
// base step, but only between events.
TEST_F(GroundwaterMember, IntervalTotalsAndASaturatedSurfaceBetweenEventsRestartTheSurface) {
  for (const int64_t event : {0, 1}) {
    SCOPED_TRACE(event);
    aquifer_record r(fresh());
    r.s.inf_redistribution = 0;  // no flow solution: the totals are still kept
    r.s.event_in_progress = event;
    r.s.base_time_step = 30.0;
    r.s.ov_next_time = r.s.ov_last_time = r.s.infil_next_time = 5.0;
    r.s.ov_BMP = 1;
    r.s.bmp_next_time = 5.0;
    r.s.qrecharge[1] = 1e-6;
    r.s.qwell[2] = 2e-6;
    r.s.gwbound[1] = 2;
    r.s.gw_flux[1] = 4.0;
    r.s.gw_flux[2] = 7.0;  // not a fixed head: in no total
    r.s.yes_exfil[2] = 1;
    r.step();
    ASSERT_EQ(r.err.code, 0);
    // The interval comes from Julian days, exact to a few microseconds.
    EXPECT_NEAR(r.s.gw_deep_leakage_volume, 1e-6 * 3600.0 * 100.0, 1e-8);
    EXPECT_NEAR(r.s.gw_pumping_volume, 2e-6 * 3600.0 * 100.0, 1e-8);
    EXPECT_EQ(r.s.gw_bound_flux_volume, 4.0);
    EXPECT_EQ(r.s.gw_flux[1], 0.0);
    EXPECT_EQ(r.s.gw_flux[2], 0.0);
    EXPECT_EQ(r.s.surface_saturated, 1);
    EXPECT_EQ(r.s.sat_source_cell[1], 0);
    EXPECT_EQ(r.s.sat_source_cell[2], 1);
    const double now = r.s.current_time;
    EXPECT_EQ(r.s.ov_active, event == 0 ? 1 : 0);
    EXPECT_EQ(r.s.ov_interval, event == 0 ? 30.0 : 0.0);
    EXPECT_EQ(r.s.infil_interval, event == 0 ? 30.0 : 0.0);
    EXPECT_EQ(r.s.ov_last_time, event == 0 ? now : 5.0);
    EXPECT_DOUBLE_EQ(r.s.ov_next_time, event == 0 ? now + 30.0 / 86400.0 : 5.0);
    EXPECT_DOUBLE_EQ(r.s.infil_next_time, event == 0 ? now + 30.0 / 86400.0 : 5.0);
    EXPECT_DOUBLE_EQ(r.s.bmp_next_time, event == 0 ? now + 30.0 / 86400.0 : 5.0);
  }
}

// With layered soils the soil-moisture zone is the first two layers of the cell's soil: a table
// inside it takes the second layer's porosity once the wetted zone reaches below the first layer,
// the first layer's before; below the zone the aquifer's.
TEST_F(GroundwaterMember, LayeredSoilStorageFollowsTheLayerOfTheWettedZone) {
  struct layer_case {
    double table_depth_cm, wetted_cm, stor;
  };
  for (const layer_case c :
       {layer_case{40.0, 25.0, 0.3}, layer_case{40.0, 15.0, 0.4}, layer_case{60.0, 25.0, 0.2}}) {
    SCOPED_TRACE(c.table_depth_cm + c.wetted_cm / 100.0);
    aquifer_record r(fresh());
    r.s.inf_redistribution = 0;
    r.s.inf_multi_layer = 1;
    l_alloc(&r.s.soiltype, 2, "soiltype");
    layered& soil = r.s.layered_soils[1];
    soil.depth[0] = 20.0;
    soil.depth[1] = 30.0;
    soil.porosity[0] = 0.4;
    soil.porosity[1] = 0.3;
    soil.porosity[2] = 0.25;
    for (long i = 1; i <= 2; ++i) {
      r.s.soiltype[i] = 1;
      r.s.elevgw[i] = 100.0 - c.table_depth_cm / 100.0;
      r.s.soil_depth[i] = c.wetted_cm;
    }
    r.step();
    ASSERT_EQ(r.err.code, 0);
    EXPECT_EQ(r.s.STOR[1], c.stor);
    EXPECT_EQ(r.s.STOR[2], c.stor);
    EXPECT_EQ(r.s.soil_moist_depth, 50.0);
    EXPECT_EQ(r.s.top_layer_depth, 20.0);
  }
}

// The redistribution profiles start again from the wetted zone when the surface restarts: the
// top layer's content over the layer (or over a shallower zone), the porosity in a dry column;
// the direct evaporation not yet booked goes into its total.
TEST_F(GroundwaterRestart, RedistributionProfilesStartFromTheWettedZone) {
  main_var_struct& s = fresh();
  err_struct err;
  s.cell_count = 3;
  s.grid_size = 10.0;
  s.inf_redistribution = 1;
  s.top_layer_depth = 20.0;
  for (double** a : {&s.soil_depth, &s.Ws1_L1, &s.Ws1_L2, &s.thr_map, &s.phi_map, &s.thi, &s.teta_n,
                     &s.surf, &s.infdep, &s.vinf_n, &s.DIRECT_EVAP}) {
    d_alloc(a, 3, "cell");
  }
  for (long** a : {&s.iter_pond_1, &s.iter_n, &s.no_wat_prof, &s.iter_i_less_k}) {
    l_alloc(a, 3, "cell");
  }
  for (long i = 1; i <= 3; ++i) {
    s.thr_map[i] = 0.05;
    s.phi_map[i] = 0.45;
    s.infdep[i] = s.vinf_n[i] = 1.5;
    s.iter_n[i] = s.iter_pond_1[i] = 3;
    s.DIRECT_EVAP[i] = 0.5;  // cm
  }
  s.soil_depth[1] = 30.0;  // below the top layer: its 20 cm hold 6 cm
  s.Ws1_L1[1] = 6.0;
  s.soil_depth[2] = 10.0;  // inside it
  s.Ws1_L1[2] = 2.5;
  restart_surface_clocks(s, err);
  EXPECT_EQ(s.redist_in_progress, 1);
  const double theta[] = {0.0, 0.3, 0.25, 0.45};
  for (long i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.thi[i], theta[i]) << i;
    EXPECT_DOUBLE_EQ(s.teta_n[i], theta[i]) << i;
    EXPECT_DOUBLE_EQ(s.surf[i], theta[i]) << i;
    EXPECT_EQ(s.infdep[i], 0.0);
    EXPECT_EQ(s.vinf_n[i], 0.0);
    EXPECT_EQ(s.iter_n[i], 0);
    EXPECT_EQ(s.iter_pond_1[i], 0);
    EXPECT_EQ(s.DIRECT_EVAP[i], 0.0);
  }
  EXPECT_DOUBLE_EQ(s.direct_evap_volume, 3 * 0.005 * 100.0);
}

// One trapezoidal link of three 10 m nodes with 1 m of bed over 0.1 m of water; each node lies
// in its own stream cell of the 1 x 3 grid.
struct stream_record {
  main_var_struct& s;
  err_struct err;

  stream_record(main_var_struct& state, double head) : s(state) {
    const long n = 3;
    s.cell_count = n;
    s.grid_size = 10.0;
    for (double** a : {&s.elevgw, &s.bottom_elev, &s.elev, &s.river_source}) d_alloc(a, n, "c");
    l_alloc(&s.gwbound, n, "gwbound");
    s.links = 1;
    s.maxnodes = 3;
    for (long** a : {&s.nx, &s.ltype, &s.ldex, &s.og_nx1}) l_alloc(a, 1, "link");
    d_alloc(&s.chan_dx, 1, "chan_dx");
    d_alloc(&s.strick, 1, "strick");
    s.nx[1] = s.og_nx1[1] = 3;
    s.ltype[1] = kLinkTrapezoid;
    s.ldex[1] = 1;
    s.chan_dx[1] = 10.0;
    s.strick[1] = 20.0;
    for (double*** t :
         {&s.qriv, &s.bel, &s.chan_node_depth, &s.Krb, &s.Mrb, &s.bottom, &s.sslope, &s.sslope2,
          &s.bankfull_dep, &s.gst_Vp, &s.area, &s.yp, &s.conv, &s.dconv, &s.topw, &s.qp}) {
      d2_alloc(3, 1, t, "node");
    }
    l2_alloc(3, 1, &s.table_num, "table_num");
    s.n_stream_cells = n;
    l_alloc(&s.gst_ncellsingrid, n, "pairs");
    for (long*** t : {&s.gst_link, &s.gst_node, &s.gst_gnum}) l2_alloc(n, 1, t, "pair");
    for (double*** t : {&s.gst_pct, &s.gst_qriv}) d2_alloc(n, 1, t, "pair");
    for (long g = 1; g <= n; ++g) {
      s.elev[g] = 100.0;
      s.bottom_elev[g] = 50.0;
      s.elevgw[g] = head;
      s.gwbound[g] = 4;
      s.gst_ncellsingrid[g] = 1;
      s.gst_link[g][1] = 1;
      s.gst_node[g][1] = g;
      s.gst_gnum[g][1] = g;
      s.gst_pct[g][1] = 1.0;
      s.bel[g][1] = 99.0;
      s.chan_node_depth[g][1] = 0.1;
      s.Krb[g][1] = 3.6;  // 1e-3 m/s
      s.Mrb[g][1] = 1.0;
      s.bottom[g][1] = 1.0;
      s.sslope[g][1] = 0.0;
      s.area[g][1] = 0.1;
      s.yp[g][1] = 99.1;
    }
    s.chan_explicit = 1;
    s.stream_loss = 1;
    s.gw_simulation = 1;
    s.water_table = 1;
    s.current_time = 2453522.5;
  }
};

TEST_F(GroundwaterStreamExchange, GainingNodeStartsChannelRoutingAtHalvedIntervals) {
  stream_record r(fresh(), 99.6);  // the table stands above the water surface (99.1)
  r.s.river_source[2] = 7.0;
  r.s.gw_interval = 86400.0;
  groundwater_stream_exchange(r.s, r.err, 86400.0);
  EXPECT_EQ(r.s.gw_chan_mode, 1);
  EXPECT_GT(r.s.qriv[2][1], 0.0);
  EXPECT_EQ(r.s.chan_continuous, 1);
  EXPECT_DOUBLE_EQ(r.s.chan_interval, 2700.0);
  EXPECT_DOUBLE_EQ(r.s.chan_next_time, r.s.current_time);
  EXPECT_DOUBLE_EQ(r.s.chan_last_time, r.s.current_time - 2700.0 / 86400.0);
  EXPECT_EQ(r.s.river_source[2], 0.0);
}

// Below the bed the channel loses 1e-3 m/s over a 1 m perimeter: 36 m3 in an hour from nodes
// that hold 1 m3 each, which are emptied exactly and book their water to their cells.
TEST_F(GroundwaterStreamExchange, LosingNodeThatWouldLoseMoreThanItHoldsEmpties) {
  stream_record r(fresh(), 95.0);
  groundwater_stream_exchange(r.s, r.err, 3600.0);
  EXPECT_EQ(r.s.gw_chan_mode, 2);
  EXPECT_EQ(r.err.code, 0);
  for (long g = 1; g <= 3; ++g) {
    EXPECT_EQ(r.s.area[g][1], 0.0) << g;
    EXPECT_NEAR(r.s.river_source[g], -1.0, 1e-12) << g;
  }
  EXPECT_EQ(r.s.chan_continuous, 0);
}

// Node 2 shares its length between two cells: both pairs' losses are scaled down together, so
// the node empties exactly, each cell takes half, and the node's section follows its new area.
// Node 3 has no cell and keeps its water.
TEST_F(GroundwaterStreamExchange, LossesOfANodeSharedByTwoCellsAreScaledTogether) {
  stream_record r(fresh(), 95.0);
  r.s.gst_node[3][1] = 2;
  r.s.gst_pct[2][1] = r.s.gst_pct[3][1] = 0.5;
  r.s.chan_con_trans = 1;
  d2_alloc(3, 1, &r.s.gst_qriv_vol, "pair");
  r.s.gst_qriv_vol[2][1] = 0.25;  // volumes of earlier updates stay
  groundwater_stream_exchange(r.s, r.err, 3600.0);
  ASSERT_EQ(r.s.gw_chan_mode, 2);
  ASSERT_EQ(r.err.code, 0);
  EXPECT_EQ(r.s.area[2][1], 0.0);
  EXPECT_EQ(r.s.chan_node_depth[2][1], 0.0);
  EXPECT_DOUBLE_EQ(r.s.area[3][1], 0.1);
  EXPECT_NEAR(r.s.chan_node_depth[3][1], 0.1, 1e-12);
  for (long g = 2; g <= 3; ++g) EXPECT_NEAR(r.s.river_source[g], -0.5, 1e-12) << g;
  EXPECT_NEAR(r.s.gst_qriv_vol[2][1], 0.25 - 0.5, 1e-12);
  EXPECT_NEAR(r.s.gst_qriv_vol[3][1], -0.5, 1e-12);
}

// Every update adds the exchange rates of the nodes into the sums the hydrograph output takes.
TEST_F(GroundwaterStreamExchange, UpdateAddsTheNodeRatesToTheirOutputSums) {
  stream_record r(fresh(), 95.0);
  for (double** a : {&r.s.qrecharge, &r.s.qwell, &r.s.gw_flux}) d_alloc(a, 3, "cell");
  for (long** a : {&r.s.yes_exfil, &r.s.sat_source_cell}) l_alloc(a, 3, "cell");
  d2_alloc(3, 1, &r.s.av_qriv, "node");
  r.s.av_qriv[1][1] = 0.5;
  r.s.gw_interval = 3600.0;
  r.s.gw_interval_days = 3600.0 / 86400.0;
  r.s.gw_last_time = r.s.current_time - r.s.gw_interval_days;
  r.s.gw_next_time = r.s.current_time;
  r.s.update_tolerance = 1e-6;
  well_container wells;
  gw_work work;
  mainloop_groundwater(r.s, r.err, wells, work);
  ASSERT_EQ(r.err.code, 0);
  ASSERT_EQ(r.s.gw_chan_mode, 2);
  for (long n = 1; n <= 3; ++n) {
    EXPECT_LT(r.s.qriv[n][1], 0.0);
    EXPECT_DOUBLE_EQ(r.s.av_qriv[n][1], (n == 1 ? 0.5 : 0.0) + r.s.qriv[n][1]) << n;
  }
  EXPECT_DOUBLE_EQ(r.s.gw_next_time, r.s.current_time + r.s.gw_interval_days);
}

TEST_F(GroundwaterStreamExchange, NegativeAreaWithoutRoutingStopsNamingTheNode) {
  stream_record r(fresh(), 95.0);
  r.s.gst_ncellsingrid[3] = 0;  // node 3 has no cell: nothing is taken from it
  r.s.area[3][1] = -1.0;
  try {
    groundwater_stream_exchange(r.s, r.err, 3600.0);
    FAIL() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_EQ(r.err.message.str(),
            "Error undating channels for groundwater influence without routing: node 3 link 1 \n");
}

TEST_F(RiverAquiferExchange, WithoutStreamLossOrLakesNothingIsWritten) {
  stream_record r(fresh(), 99.6);
  r.s.stream_loss = 0;
  r.s.qriv[1][1] = 5.0;
  river_exchange_args a;
  a.qriv = r.s.qriv;
  EXPECT_EQ(gw_chan_exchange(a, r.err), 0);
  EXPECT_EQ(r.s.qriv[1][1], 5.0);
}

TEST_F(RiverAquiferExchange, BreakpointTableBeyondTheLastStopsWithCode4000) {
  stream_record r(fresh(), 95.0);
  r.s.ltype[1] = kLinkBreakpoint;
  r.s.ntables = 1;
  r.s.table_num[2][1] = 2;
  river_exchange_args a;
  a.qriv = r.s.qriv;
  a.gst_qriv = r.s.gst_qriv;
  a.links = 1;
  a.nx = r.s.nx;
  a.ltype = r.s.ltype;
  a.ldex = r.s.ldex;
  a.bel = r.s.bel;
  a.depth = r.s.chan_node_depth;
  a.bed_k = r.s.Krb;
  a.bed_thickness = r.s.Mrb;
  a.bottom_width = r.s.bottom;
  a.side_slope = r.s.sslope;
  a.upper_side_slope = r.s.sslope2;
  a.main_depth = r.s.bankfull_dep;
  a.table_num = r.s.table_num;
  a.ntables = 1;
  a.stream_cells = 3;
  a.pairs_in_cell = r.s.gst_ncellsingrid;
  a.pair_link = r.s.gst_link;
  a.pair_node = r.s.gst_node;
  a.pair_cell = r.s.gst_gnum;
  a.pair_weight = r.s.gst_pct;
  a.head = r.s.elevgw;
  a.bottom = r.s.bottom_elev;
  a.surface = r.s.elev;
  a.gwbound = r.s.gwbound;
  a.stream_loss = true;
  a.water_table_known = true;
  a.gw_simulation = true;
  r.s.table_num[1][1] = 1;
  double value[2][2] = {{0.0, 0.0}, {0.0, 1.0}};
  double* rows[2] = {value[0], value[1]};
  a.table_value = rows;
  const long table_rows[2] = {0, 1};
  const double table_step[2] = {0.0, 1.0};
  a.table_rows = table_rows;
  a.table_step = table_step;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gw_chan_exchange(a, r.err), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error in section: Request for table beyond max. table number.\n");
  EXPECT_EQ(r.err.code, 4000);
}

// Two columns of a Richards run whose water table stands at the ground: the columns collapse,
// and after the step no column keeps a sub-step above 10 s while the sweep order alternates.
TEST_F(GroundwaterMember, RichardsPathShortensSubStepsAndAlternatesTheSweepOrder) {
  aquifer_record r(fresh());
  main_var_struct& s = r.s;
  s.inf_redistribution = 0;
  s.inf_richards = 1;
  s.richards_c_option = 1;
  s.richards_max_nodes = 4;
  for (double** a : {&s.dtr, &s.DZOLD, &s.THETAOLD}) d_alloc(a, 4, "column");
  for (long** a : {&s.soiltype, &s.numcells, &s.numtot}) l_alloc(a, 2, "column");
  for (long** a : {&s.num1, &s.num2, &s.num3}) l_alloc(a, 2, "soil");
  for (double*** t : {&s.PHEAD, &s.KHEAD, &s.THETA, &s.WATCAP, &s.DZ, &s.THETAS, &s.THETAR, &s.LAM,
                      &s.BP, &s.thehac, &s.BChc, &s.ALPHA, &s.BETA, &s.AHAV, &s.BHAV}) {
    d2_alloc(2, 3, t, "node");
  }
  s.layered_soils[1].depth[0] = 20.0;
  s.layered_soils[1].rich_last_col[0] = 2.0;
  s.num1[1] = s.num2[1] = s.num3[1] = 10;
  for (long c = 1; c <= 2; ++c) {
    s.elevgw[c] = 100.0;
    s.soiltype[c] = 1;
    s.numcells[c] = 1;
    s.numtot[c] = 1;
    for (long j = 0; j <= 3; ++j) {
      s.DZ[c][j] = 2.0;
      s.THETAS[c][j] = 0.45;
      s.THETAR[c][j] = 0.05;
      s.THETA[c][j] = 0.45;
      s.LAM[c][j] = 0.3;
      s.BP[c][j] = -20.0;
      s.thehac[c][j] = brooks_thehac(0.45, 0.3);
      s.BChc[c][j] = brooks_BChc(-20.0, 0.3);
    }
  }
  s.dtr[1] = 0.5;
  s.dtr[2] = 0.001;
  r.step();
  EXPECT_EQ(r.err.code, 0);
  EXPECT_DOUBLE_EQ(s.dtr[1], 1.0 / 360.0);
  EXPECT_EQ(s.dtr[2], 0.001);
  EXPECT_EQ(s.gw_sweep_order, 2);
  s.current_time = s.gw_next_time;
  r.step();
  EXPECT_EQ(s.gw_sweep_order, 1);
  EXPECT_NEAR(s.elevgw[1], 100.0, 1e-9);  // a closed aquifer without sources stays
  EXPECT_EQ(s.gw_recharge_input_volume, 0.0);
  // The card's 0.36 cm/h of deep leakage takes 0.36 m3 from each 100 m2 cell in the hour.
  // With it 0.01 and 0.02 cm of recharge reach the table, 0.03 m3 in all, booked once.
  s.gw_leakage_rate = 0.36;
  s.erosion_step_count = 2;
  s.event_recharge_depth_sum = 1.0;
  s.bottomfav[1] = 0.01;
  s.bottomfav[2] = 0.02;
  s.current_time = s.gw_next_time;
  r.step();
  EXPECT_EQ(r.err.code, 0);
  EXPECT_NEAR(s.gw_recharge_input_volume, -2 * 0.36 + 0.03, 1e-8);
  EXPECT_NEAR(s.event_recharge_depth_sum, 1.03, 1e-12);
  EXPECT_NEAR(s.total_recharge_volume, 0.03, 1e-12);
  EXPECT_NEAR(s.gw_recharge_volume, 0.03, 1e-12);
  EXPECT_EQ(s.bottomfav[1], 0.0);
}

// Two equal Richards columns of 2 cm nodes over a closed aquifer, the table at 99.71 m in a
// 1 m first layer: nodes 1-14 whole, node 15 the 1 cm above the table, node 16 the water-table
// node. Their storage coefficient follows the nodes the table moves through.
void richards_columns_over_the_aquifer(main_var_struct& s, const double* theta_s) {
  s.inf_redistribution = 0;
  s.inf_richards = 1;
  s.richards_c_option = 1;
  s.richards_max_nodes = 61;
  for (double** a : {&s.dtr, &s.DZOLD, &s.THETAOLD}) d_alloc(a, 61, "column");
  for (long** a : {&s.soiltype, &s.numcells, &s.numtot}) l_alloc(a, 2, "column");
  for (long** a : {&s.num1, &s.num2, &s.num3}) l_alloc(a, 2, "soil");
  for (double*** t : {&s.PHEAD, &s.KHEAD, &s.THETA, &s.WATCAP, &s.DZ, &s.THETAS, &s.THETAR, &s.LAM,
                      &s.BP, &s.thehac, &s.BChc, &s.ALPHA, &s.BETA, &s.AHAV, &s.BHAV}) {
    d2_alloc(2, 60, t, "node");
  }
  layered& soil = s.layered_soils[1];
  soil.depth[0] = 100.0;
  for (double& d : soil.rich_last_col) d = 2.0;
  soil.porosity[0] = 0.45;
  s.num1[1] = s.num2[1] = s.num3[1] = 50;
  for (long c = 1; c <= 2; ++c) {
    s.elevgw[c] = 99.71;
    s.soiltype[c] = 1;
    s.numcells[c] = 16;
    s.numtot[c] = 100;
    s.dtr[c] = 0.001;
    for (long j = 0; j <= 60; ++j) {
      s.DZ[c][j] = j == 15 ? 1.0 : 2.0;
      s.THETAS[c][j] = theta_s[std::min<long>(j, 17)];
      s.THETA[c][j] = j < 16 ? 0.3 : s.THETAS[c][j];
      s.PHEAD[c][j] = j < 16 ? -50.0 : 1.0;
      s.THETAR[c][j] = 0.05;
      s.LAM[c][j] = 0.3;
      s.BP[c][j] = -20.0;
      s.thehac[c][j] = brooks_thehac(s.THETAS[c][j], 0.3);
      s.BChc[c][j] = brooks_BChc(-20.0, 0.3);
    }
  }
}

// A loss of 1.05 cm of water over the hour: the first iterate stores at theta_s 0.45 of node 15
// and falls 2.33 cm; from there the table has passed more than 3 cm (1.5 spacings) below the top
// of node 15, so it stores at the theta_s 0.3 of the nodes it passes and falls 1.05 / 0.3 = 3.5 cm.
// A gain of 0.975 cm fills 1 cm of node 15 at 0.45 and 1.5 cm of node 14 at 0.35: a rise of
// 2.5 cm at 0.975 / 2.5 = 0.39, from the scan's first iterate on. A table above the ground
// stores at the theta_s 0.4 of node 1: 0.4 cm raise it 1 cm.
TEST_F(GroundwaterMember, CoupledStorageFollowsTheNodesTheTableMovesThrough) {
  struct storage_case {
    const char* what;
    double theta_s[18];
    double well, recharge, start_head, end_head;
  } const cases[] = {
      {"falling",
       {0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45,
        0.45, 0.3, 0.3},
       0.0105 / 3600.0,
       0.0,
       99.71,
       99.71 - 0.035},
      {"rising",
       {0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.35,
        0.45, 0.45, 0.45},
       0.0,
       0.975,
       99.71,
       99.71 + 0.025},
      {"above the ground",
       {0.45, 0.4, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45,
        0.45, 0.45, 0.45},
       0.0,
       0.4,
       100.05,
       100.06},
  };
  for (const storage_case& k : cases) {
    SCOPED_TRACE(k.what);
    aquifer_record r(fresh());
    main_var_struct& s = r.s;
    richards_columns_over_the_aquifer(s, k.theta_s);
    for (long c = 1; c <= 2; ++c) {
      s.elevgw[c] = k.start_head;
      s.qwell_static[c] = k.well;
      s.bottomfav[c] = k.recharge;
    }
    r.step();
    ASSERT_EQ(r.err.code, 0);
    for (long c = 1; c <= 2; ++c) EXPECT_NEAR(s.elevgw[c], k.end_head, 1e-6) << c;
  }
}

// The table at 99.70 m on whole 2 cm nodes at theta 0.3 and theta_s 0.5: just under 4 cm of
// recharge would cross 4 nodes in the hour, so the hour is halved, and each half raises the
// table 4 cm, swallowing 2 nodes that held 2 x 2 x 0.3 = 1.2 cm. Both halves' 2.4 cm a cell wait
// for the next step, which takes them in as a source: 4.8 m3 over the two 100 m2 cells, booked
// from the unsaturated zone into the aquifer, on top of the 8 m3 of recharge.
TEST_F(GroundwaterMember, CoupledReleaseOfEverySubStepWaitsForTheNextStep) {
  aquifer_record r(fresh());
  main_var_struct& s = r.s;
  double theta_s[18];
  std::fill(std::begin(theta_s), std::end(theta_s), 0.5);
  richards_columns_over_the_aquifer(s, theta_s);
  const double recharge = 4.0 - 1e-9;  // cm; short of 4 so that no sub-step ends on a node face
  for (long c = 1; c <= 2; ++c) {
    s.elevgw[c] = 99.70;
    s.DZ[c][15] = 2.0;
    s.bottomfav[c] = recharge;
  }
  r.step();
  ASSERT_EQ(r.err.code, 0);
  for (long c = 1; c <= 2; ++c) {
    EXPECT_NEAR(s.elevgw[c], 99.78, 1e-9) << c;
    EXPECT_EQ(s.numcells[c], 12) << c;
    EXPECT_NEAR(s.gw_unsat_exchange[c], 2.4, 1e-8) << c;
  }
  EXPECT_NEAR(s.gw_domain_change_depth, 4.8, 1e-8);
  EXPECT_NEAR(s.sat_unsat_volume, 4.8, 1e-8);
  EXPECT_NEAR(s.event_gw_to_unsat_volume, 4.8, 1e-8);
  EXPECT_NEAR(s.gw_recharge_input_volume, 8.0, 1e-6);

  s.current_time = s.gw_next_time;
  r.step();
  ASSERT_EQ(r.err.code, 0);
  EXPECT_NEAR(s.gw_recharge_input_volume, 8.0 + 4.8, 1e-6);
}

// The water table reached the ground between events: the pipe network starts with the
// overland routing when some node has an inlet; codes above 776 are no inlets.
TEST_F(GroundwaterRestart, PipeNetworkStartsWithTheSurfaceWhenItHasInlets) {
  struct inlet_case {
    long first, second;  // inlet codes of node 1 of links 1 and 2
    bool starts;
  };
  for (const inlet_case c : {inlet_case{0, 0, false}, inlet_case{777, 900, false},
                             inlet_case{0, 776, true}, inlet_case{2, 777, true}}) {
    SCOPED_TRACE(c.first * 1000 + c.second);
    main_var_struct& s = fresh();
    err_struct err;
    s.storm_sewer = 1;
    s.num_superlinks = 2;
    s.base_time_step = 30.0;
    s.current_time = 2453522.5;
    s.sewer_next_time = s.sewer_last_time = 1.0;
    l_alloc(&s.nnodes, 2, "nnodes");
    l2_alloc(3, 2, &s.inlet_type, "inlet_type");
    s.nnodes[1] = s.nnodes[2] = 2;
    s.inlet_type[1][1] = c.first;
    s.inlet_type[1][2] = c.second;
    s.inlet_type[3][1] = 5;  // beyond the link's nodes: not counted
    restart_surface_clocks(s, err);
    EXPECT_EQ(s.ov_active, 1);
    EXPECT_EQ(s.sewer_active, c.starts ? 1 : 0);
    EXPECT_DOUBLE_EQ(s.sewer_next_time, c.starts ? s.current_time + 30.0 / 86400.0 : 1.0);
    EXPECT_DOUBLE_EQ(s.sewer_last_time, c.starts ? s.current_time : 1.0);
  }
}

}  // namespace

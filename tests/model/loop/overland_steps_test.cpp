// The rain, overland routing and infiltration members on the small watershed's four cells.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "cell_numbering.h"
#include "event_cycle_fixture.h"
#include "elevation_series.h"
#include "green_ampt.h"
#include "loop_steps.h"
#include "model_state.h"
#include "ordered_sum.h"
#include "parallel_work.h"
#include "program_runner.h"
#include "richards_run.h"
#include "scratch_folder.h"
#include "time_series.h"
#include "xy_boundary.h"

namespace {

class OverlandStepsTest : public EventCycleTest {
 protected:
  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    for (double** a :
         {&s.ri, &s.qx, &s.qy, &s.volx, &s.voly, &s.hdummy, &s.qdummy, &s.elev, &s.retent_dep,
          &s.dist_rough, &s.roughness_exp, &s.ov_mann_exp, &s.hold_ov}) {
      d_alloc(a, kCells, "cells");
    }
    for (long** a : {&s.rightcon, &s.belowcon, &s.abovecon, &s.leftcon}) {
      l_alloc(a, kCells, "cells");
    }
    for (long i = 1; i <= kCells; ++i) s.dist_rough[i] = 0.05;
    // The overland step is due now and covers the 10 s before it.
    s.ov_next_time = s.current_time;
    s.ov_last_time = s.current_time - s.ov_interval_days;
  }
  int thrown(void (*member)(main_var_struct&, err_struct&)) {
    err_.message.str("");
    try {
      member(*s_, err_);
    } catch (int code) {
      return code;
    }
    return 0;
  }
};

TEST_F(OverlandStepsTest, NegativeRainStopsTheRun) {
  s_->ri[4] = -0.5;
  EXPECT_EQ(thrown(mainloop_distribute_rainfall), 400);
  EXPECT_EQ(err_.message.str(),
            "A negative rainfall has been detected for overland cell 4, check your rainfall "
            "input for negative values\n");
}

TEST_F(OverlandStepsTest, RatesTheStepWritesAreCheckedAgain) {
  main_var_struct& s = *s_;
  s.rainfall_mmph = 1;
  for (long i = 1; i <= kCells; ++i) s.ri[i] = 2.0;
  ASSERT_EQ(thrown(mainloop_distribute_rainfall), 0);
  EXPECT_EQ(s.mean_rainfall_rate, 2.0);
  // A uniform storm's first step writes its own rate over every cell.
  s.uniform_rain = 1;
  s.rain_state = 1;
  s.step_count = 0;
  s.rain_period_count = 5;
  s.rain_intensity = -3.0;
  EXPECT_EQ(thrown(mainloop_distribute_rainfall), 400);
  EXPECT_EQ(err_.message.str(),
            "A negative rainfall has been detected for overland cell 1, check your rainfall "
            "input for negative values\n");
  s.rain_intensity = 4.0;
  ASSERT_EQ(thrown(mainloop_distribute_rainfall), 0);
  EXPECT_EQ(s.mean_rainfall_rate, 4.0);
}

TEST_F(OverlandStepsTest, RainOnAChannelLakeGoesIntoTheLake) {
  main_var_struct& s = *s_;
  s.rain_state = 1;
  s.chan_lakes = 1;
  s.num_lakes = 1;
  l_alloc(&s.lake_mask, kCells, "lake_mask");
  s.lake_mask[2] = 1;
  s.lake_volume.assign(2, 0.0);
  for (long i = 1; i <= kCells; ++i) s.ri[i] = 36.0;
  // The step's length as the clock in Julian days gives it: 10 s to about 1e-6.
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  // 36 mm/h for 10 s is 0.1 mm, 0.01 m3 on a cell of 100 m2.
  EXPECT_NEAR(s.lake_volume[1], 0.001 * dt, 1e-15);
  EXPECT_EQ(s.h[2], 0.0);
  EXPECT_NEAR(s.h[1], 1e-5 * dt, 1e-18);
  EXPECT_NEAR(s.total_precip_volume, 0.004 * dt, 1e-15);
  EXPECT_NEAR(s.rain_volume, 0.003 * dt, 1e-15);
  for (const double total : {s.lake_in_total, s.total_lake_rain_volume, s.event_lake_rain_volume}) {
    EXPECT_NEAR(total, 0.001 * dt, 1e-15);
  }
  // A second step adds to the lake's books.
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  EXPECT_NEAR(s.lake_in_total, 0.002 * dt, 1e-15);
  EXPECT_NEAR(s.total_lake_rain_volume, 0.002 * dt, 1e-15);
}

// Long-term rain of 36 mm/h (d = 1e-5 m per second of the step) on four surfaces: bare ground
// under full flow blocks, snow at exactly the snowfall temperature, rain on a pack under
// quarter blocks, and rain under quarter blocks into a structure of 20 m2.
TEST_F(OverlandStepsTest, LongTermRainFollowsEachCellsSnowBlocksAndStructure) {
  main_var_struct& s = *s_;
  s.rain_state = 1;
  s.long_term = 1;
  s.snow_pxtemp_value = 0.0;
  s.first_rain_pending = 1;
  s.elapsed_minutes = 7.0;
  for (double** a :
       {&s.snowdepth, &s.SCF, &s.H_Val, &s.temper_gridded, &s.ovr_flow_block_area_frac}) {
    d_alloc(a, kCells, "cells");
  }
  l_alloc(&s.Snow_Accumulated_Hr, kCells, "cells");
  s.ovr_flow_block = 1;
  s.ovr_flow_block_area_frac[1] = 1.0;
  s.ovr_flow_block_area_frac[3] = s.ovr_flow_block_area_frac[4] = 0.25;
  s.ov_BMP = 1;
  s.bmp = std::make_unique<BMP_struct>();
  BMP_struct& b = *s.bmp;
  l_alloc(&b.GNUM_num, kCells, "GNUM_num");
  d_alloc(&b.area, 1, "area");
  d_alloc(&b.vol, 1, "vol");
  b.GNUM_num[4] = 1;
  b.area[1] = 20.0;
  for (long i = 1; i <= kCells; ++i) {
    s.ri[i] = 36.0;
    s.SCF[i] = 1.2;
    s.temper_gridded[i] = 5.0;
  }
  s.temper_gridded[2] = 0.0;
  s.snowdepth[3] = 0.1;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  const double d = 1e-5 * dt;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  EXPECT_NEAR(s.h[1], d, 1e-18);
  EXPECT_EQ(s.h[2], 0.0);
  EXPECT_NEAR(s.snowdepth[2], 1.2 * d, 1e-18);
  EXPECT_EQ(s.Snow_Accumulated_Hr[2], 1);
  EXPECT_EQ(s.snow_fell, 1);
  EXPECT_EQ(s.H_Val[2], 0.0);
  // The pack's rain is counted whole in mm before the blocks take their share of the depth.
  EXPECT_EQ(s.h[3], 0.0);
  EXPECT_NEAR(s.H_Val[3], 1.2 * d * 1000.0, 1e-15);
  EXPECT_NEAR(s.snowdepth[3], 0.1 + 1.2 * 0.75 * d, 1e-15);
  EXPECT_EQ(s.Snow_Accumulated_Hr[3], 0);
  EXPECT_NEAR(b.vol[1], 20.0 * 0.75 * d, 1e-15);
  EXPECT_NEAR(b.global_rain_captured, 20.0 * 0.75 * d, 1e-15);
  EXPECT_NEAR(b.event_rain_captured, 20.0 * 0.75 * d, 1e-15);
  EXPECT_NEAR(s.h[4], 0.75 * d * (1.0 - 20.0 / 100.0), 1e-18);
  // The totals take the whole rain of every cell.
  EXPECT_NEAR(s.rain_volume, 4.0 * d * 100.0, 1e-15);
  EXPECT_NEAR(s.total_precip_volume, 4.0 * d * 100.0, 1e-15);
  EXPECT_EQ(s.rain_rate_sum, 144.0);
  EXPECT_EQ(s.rain_step_total, 1.0);
  EXPECT_EQ(s.first_rain_pending, 0);
  EXPECT_EQ(s.first_rain_minutes, 7.0);

  // Snow-only calibration holds every depth at 0.
  s.snow_calibrate = 1;
  s.h[1] = 0.5;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  for (long i = 1; i <= kCells; ++i) EXPECT_EQ(s.h[i], 0.0) << i;
  EXPECT_EQ(s.rain_step_total, 2.0);
}

// Steps count from the first rain of the event on: a dry step before it counts nothing.
TEST_F(OverlandStepsTest, RainStepsCountFromTheFirstRain) {
  main_var_struct& s = *s_;
  s.rain_state = 1;
  s.first_rain_pending = 1;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  EXPECT_EQ(s.rain_step_total, 0.0);
  EXPECT_EQ(s.first_rain_pending, 1);
  s.ri[3] = 3.6;
  s.elapsed_minutes = 2.0;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  EXPECT_EQ(s.rain_step_total, 1.0);
  EXPECT_EQ(s.first_rain_minutes, 2.0);
  s.ri[3] = 0.0;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_rain_to_overland), 0);
  EXPECT_EQ(s.rain_step_total, 2.0);
}

// Rain on an overland lake's cell is the lake's step volume change.
TEST_F(OverlandStepsTest, RainOnAnOverlandLakeGoesToTheLakesStepChange) {
  main_var_struct& s = *s_;
  s.rain_state = 1;
  s.overland_lake_map = 1;
  lk lakes[2] = {};
  lakes[1].lake_dv = 9.0;  // the previous step's change
  s.olakes = lakes;
  s.olake_count = 1;
  l_alloc(&s.oland_lake_new, kCells, "oland_lake_new");
  s.oland_lake_new[3] = 1;
  for (long i = 1; i <= kCells; ++i) s.ri[i] = 36.0;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  const int code = thrown(mainloop_rain_to_overland);
  s.olakes = nullptr;
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(lakes[1].lake_dv, 0.001 * dt, 1e-15);
  EXPECT_EQ(s.ov_lake_dirty, 1);
  EXPECT_NEAR(s.h[1], 1e-5 * dt, 1e-18);
  EXPECT_NEAR(s.rain_volume, 0.004 * dt, 1e-15);
}

TEST_F(OverlandStepsTest, RoutingActsOnlyWhenDueAndRoutesOnlyMovingWater) {
  main_var_struct& s = *s_;
  // 0.02 s before the due time nothing changes, not even the flags.
  s.ov_next_time = s.current_time + 0.02 / 86400.0;
  s.ov_wet = 1;
  s.h[1] = 0.5;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0);
  EXPECT_EQ(s.ov_wet, 1);
  EXPECT_EQ(s.ov_next_time, s.current_time + 0.02 / 86400.0);

  // A dry grid calls no kernel but moves both times.
  s.h[1] = 0.0;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0);
  EXPECT_EQ(s.ov_wet, 0);
  EXPECT_EQ(s.ov_route_count, 0);
  EXPECT_EQ(s.ade_sweep_order, 1);
  EXPECT_EQ(s.outlet_discharge, 0.0);
  EXPECT_EQ(s.ov_last_time, s.current_time);
  EXPECT_EQ(s.ov_next_time, s.current_time + s.ov_interval_days);
}

// Each card that holds water back on a face, set in the model state, reaches the routing: on
// a level pair of cells (0.1 m on cell 1, cell 2 dry), the step moves a good part of the water
// to cell 2 without it and next to nothing with it, in every scheme that honours the card (the
// explicit scheme knows neither flow blocks nor snowpacks).
TEST_F(OverlandStepsTest, CardsThatCloseAFaceReachTheRouting) {
  struct card_case {
    const char* name;
    bool explicit_scheme;
    void (*set)(main_var_struct&);
  };
  const card_case cards[] = {
      {"dike_map", true,
       [](main_var_struct& s) {
         s.dike_map = 1;
         s.dike_mask[1] = 2;  // the right side of cell 1
       }},
      {"ovr_flow_block", false,
       [](main_var_struct& s) {
         s.ovr_flow_block = 1;
         s.ovr_flow_block_frac[1][2] = 1.0;  // the whole right face of cell 1
       }},
      {"route_lat_snow", false,
       [](main_var_struct& s) {
         // A snowpack of almost no conductivity on cell 1.
         s.route_lat_snow = 1;
         s.snowdepth[1] = 0.2;
         s.snow_darcy = 1e-12;
       }},
      {"wetlands", true,
       [](main_var_struct& s) {
         // Cell 1 a wetland whose lower layer (1 m deep) conducts almost nothing.
         s.wetlands_table_on = 1;
         s.wetland_mask[1] = 1;
         s.wetlands[1].wl_prop2 = 1.0;
         s.wetlands[1].wl_prop3 = 1e-12;
       }},
  };
  for (const int64_t scheme : {1, 2, 3}) {
    for (const card_case* card = nullptr; card != cards + std::size(cards);
         card = card == nullptr ? cards : card + 1) {
      if (card != nullptr && scheme == 1 && !card->explicit_scheme) continue;
      const char* name = card == nullptr ? "no card" : card->name;
      SCOPED_TRACE(std::string(name) + ", overtype " + std::to_string(scheme));
      s_ = std::make_unique<main_var_struct>(&rio_);
      SetUp();
      main_var_struct& s = *s_;
      s.overtype = scheme;
      s.chan_explicit = 1;  // no outlet: the pair keeps its water
      for (long** a : {&s.dike_mask, &s.wetland_mask}) l_alloc(a, kCells, "cells");
      for (double** a : {&s.sox, &s.soy, &s.snowdepth, &s.ovr_flow_block_area_frac}) {
        d_alloc(a, kCells, "cells");
      }
      d2_alloc(kCells, 4, &s.ovr_flow_block_frac, "faces");
      d2_alloc(kCells, 11, &s.snap_veska_params, "snowpack");
      for (long i = 1; i <= kCells; ++i) s.snap_veska_params[i][4] = 1.0;
      s.wetlands = T_alloc<wland>(1);
      s.rightcon[1] = 2;
      s.leftcon[2] = 1;
      s.h[1] = 0.1;
      if (card != nullptr) card->set(s);
      ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
      EXPECT_NEAR(s.h[1] + s.h[2], 0.1, 1e-12);
      if (card == nullptr) {
        EXPECT_GT(s.h[2], 0.01);
      } else {
        EXPECT_LT(s.h[2], 1e-6);
      }
    }
  }
}

TEST_F(OverlandStepsTest, SnowCoveredCellsTakeTheSnowRoughnessInLongTermRuns) {
  main_var_struct& s = *s_;
  for (double** a : {&s.snowdepth, &s.dist_rough_copy}) d_alloc(a, kCells, "snow");
  for (long i = 1; i <= kCells; ++i) s.dist_rough_copy[i] = 0.03;
  s.snowdepth[2] = 0.1;
  s.snowdepth[3] = 1e-17;  // a trace of snow is no snow
  s.snowdepth[4] = 1.5e-16;
  s.snow_roughness = 1;
  s.snow_roughness_n = 0.4;
  s.raining = 1;
  // A short-term run keeps its roughness.
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  EXPECT_EQ(s.dist_rough[2], 0.05);

  s.long_term = 1;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  for (long i = 1; i <= kCells; ++i) EXPECT_EQ(s.dist_rough[i], i % 2 == 0 ? 0.4 : 0.03) << i;
  // Once the snow has gone the snow-free roughness comes back.
  s.snowdepth[2] = 0.0;
  s.ov_next_time = s.current_time;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  EXPECT_EQ(s.dist_rough[2], 0.03);
}

TEST_F(OverlandStepsTest, OutletVolumeBecomesTheDischargeAndBothOutflowTotals) {
  main_var_struct& s = *s_;
  l2_alloc(4, 6, &s.mask, "mask");
  s.outlet_cell = 3;
  s.outlet_slope = 1.0;
  s.h[3] = 0.12;  // 12 m3 on the outlet cell
  s.ov_con_trans = 1;
  s.ov_interval_days = 6.0 / 86400.0;
  s.ov_last_time = s.current_time - s.ov_interval_days;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  // What left the outlet cell is the step's outflow, booked once in each total.
  const double gone = (0.12 - s.h[3]) * 100.0;
  EXPECT_GT(gone, 1.0);
  EXPECT_NEAR(s.total_discharge_volume, gone, 1e-12);
  EXPECT_NEAR(s.event_ov_outflow, gone, 1e-12);
  EXPECT_NEAR(s.outlet_discharge, gone / dt, 1e-12);
  EXPECT_NEAR(s.ov_outflow_con, gone, 1e-12);
  EXPECT_EQ(s.ov_route_count, 1);
  EXPECT_EQ(s.ade_sweep_order, 2);
  // The next step adds its own outflow to every total.
  s.current_time = s.ov_next_time;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  const double both = (0.12 - s.h[3]) * 100.0;
  EXPECT_GT(both, gone);
  EXPECT_NEAR(s.total_discharge_volume, both, 1e-12);
  EXPECT_NEAR(s.event_ov_outflow, both, 1e-12);
  EXPECT_NEAR(s.ov_outflow_con, both, 1e-12);
  EXPECT_EQ(s.ade_sweep_order, 1);
}

TEST_F(OverlandStepsTest, NonRealDepthBeforeRoutingStopsTheRunNamingTheCell) {
  s_->h[3] = std::nan("");
  EXPECT_EQ(thrown(mainloop_overland_routing), 400);
  EXPECT_EQ(err_.message.str(),
            "A non-real overland flow water depth has been detected in cell 3 after applying "
            "overland boundary conditions and overland pumping.\n");
}

// Under snow calibration only the first cell is looked at, and emptied: the flags stay down
// and nothing is routed, on a grid of one cell as on one of four.
TEST_F(OverlandStepsTest, SnowCalibrationEmptiesTheFirstCellAndRoutesNothing) {
  for (const long cells : {kCells, 1L}) {
    SCOPED_TRACE(cells);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.cell_count = cells;
    s.snow_calibrate = 1;
    s.h[1] = 0.1;
    s.h[2] = 0.2;
    s.qx[2] = 0.001;
    ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
    EXPECT_EQ(s.h[1], 0.0);
    EXPECT_EQ(s.h[2], 0.2);
    EXPECT_EQ(s.qx[2], 0.001);
    EXPECT_EQ(s.ov_wet, 0);
    EXPECT_EQ(s.ov_flowing, 0);
    EXPECT_EQ(s.ov_route_count, 0);
  }
}

// Cell 1, a metre above cells 2 (east) and 3 (south), sheds 0.1 m of water. The discharge map
// shows each cell's discharge after the routing, the stream cell 4 that of its channel node
// 3 of link 2, and the cumulative map adds the map over the step.
TEST_F(OverlandStepsTest, DischargeMapsTakeTheRoutedFluxesAndTheChannelNodes) {
  main_var_struct& s = *s_;
  add_network();
  for (double** a : {&s.qmap, &s.qmap_cum}) d_alloc(a, kCells, "map");
  s.elev[1] = 1.0;
  s.rightcon[1] = 2;
  s.leftcon[2] = 1;
  s.belowcon[1] = 3;
  s.abovecon[3] = 1;
  s.h[1] = 0.1;
  s.discharge = 1;
  s.cum_discharge = 1;
  s.overland_chan_discharge = 1;
  s.n_stream_cells = 1;
  l_alloc(&s.gst_ncellsingrid, 1, "gst_ncellsingrid");
  for (long*** a : {&s.gst_gnum, &s.gst_node, &s.gst_link}) l2_alloc(1, 1, a, "gst");
  s.gst_ncellsingrid[1] = 1;
  s.gst_gnum[1][1] = 4;
  s.gst_node[1][1] = 3;
  s.gst_link[1][1] = 2;
  s.qp[3][2] = 0.7;
  s.qmap_cum[1] = 0.5;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  EXPECT_GT(s.qmap[1], 0.0);
  for (long i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.qmap[i], std::hypot(s.qx[i], s.qy[i])) << i;
    EXPECT_DOUBLE_EQ(s.qmap_cum[i], (i == 1 ? 0.5 : 0.0) + s.qmap[i] * dt) << i;
  }
  EXPECT_EQ(s.qmap[4], 0.7);
  EXPECT_DOUBLE_EQ(s.qmap_cum[4], 0.7 * dt);
}

// After an "ade" step on a grid without lakes the fluxes are the step's means, volx / dt and
// voly / dt; "ade-pc", and "ade" on a grid with channel lakes, keep the kernel's own.
TEST_F(OverlandStepsTest, AdeStepLeavesTheMeanFluxesOfTheStepOnAGridWithoutLakes) {
  struct scheme_case {
    int64_t overtype, chan_lakes;
    bool mean;
  };
  for (const scheme_case& c : {scheme_case{2, 0, true}, scheme_case{3, 0, false},
                               scheme_case{2, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.overtype << " " << c.chan_lakes);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.overtype = c.overtype;
    if (c.chan_lakes != 0) {
      s.chan_lakes = 1;
      s.num_lakes = 1;
      l_alloc(&s.lake_mask, kCells, "lake_mask");
      for (std::vector<double>* v : {&s.lake_elev, &s.lake_volume, &s.lake_in_dv, &s.lake_out_dv}) {
        v->assign(2, 0.0);
      }
    }
    s.elev[1] = 1.0;
    s.rightcon[1] = 2;
    s.leftcon[2] = 1;
    s.h[1] = 0.1;
    const double dt = (s.current_time - s.ov_last_time) * 86400.0;
    ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
    EXPECT_GT(s.qx[1], 0.0);
    if (c.mean) {
      EXPECT_EQ(s.qx[1], s.volx[1] / dt);
    } else {
      EXPECT_NE(s.qx[1], s.volx[1] / dt);
    }
  }
}

// A single event with channels ends in the first dry pass whose channels hold less than a
// ten-thousandth of the event's rain. The seven stream links of 6 nodes hold 2 m2 over 10 m,
// 840 m3 in all; the eighth, a lake, is left out.
TEST_F(OverlandStepsTest, RunoffIsCompleteWhenTheChannelsHoldLessThanATenThousandthOfTheRain) {
  struct rain_case {
    const char* name;
    double rain_volume;
    double depth;  // on cell 1
    int64_t yrm;
    bool over;
  };
  const rain_case cases[] = {
      {"channels hold exactly a ten-thousandth", 8.4e6, 0.0, 0, false},
      {"channels hold just less", std::nextafter(8.4e6, 1e9), 0.0, 0, true},
      {"water still on the grid", 1e12, 0.001, 0, false},
      {"framework run", 1e12, 0.0, 1, false},
  };
  main_var_struct& s = *s_;
  add_network();
  s.ltype[8] = 32;
  for (const rain_case& c : cases) {
    SCOPED_TRACE(c.name);
    s.rain_volume = c.rain_volume;
    s.h[1] = c.depth;
    s.yrm = c.yrm;
    s.run_flag = 1;
    s.event_in_progress = 1;
    s.event_balance_due = 0;
    s.event_report_due = 0;
    s.ov_next_time = s.current_time;
    s.ov_last_time = s.current_time - s.ov_interval_days;
    scratch_folder folder;
    ASSERT_TRUE(s.summary.open(folder.file("s.sum").c_str(), "w"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
    const std::string screen = testing::internal::GetCapturedStdout();
    s.summary.close();
    const std::string summary = program_runner::read_file(folder.file("s.sum"));
    if (c.depth == 0.0 && c.yrm == 0) {
      EXPECT_EQ(s.chan_volume, 840.0);
    }
    EXPECT_EQ(s.run_flag, c.over ? 0 : 1);
    EXPECT_EQ(s.event_in_progress, c.over ? 0 : 1);
    EXPECT_EQ(s.event_balance_due, c.over ? 1 : 0);
    EXPECT_EQ(s.event_report_due, c.over ? 1 : 0);
    EXPECT_EQ(summary, c.over ? "Rainfall for this event ended. Runoff is complete\n" : "");
    EXPECT_EQ(screen, c.over ? "Event   1 is over due to completion of runoff \n" : "");
  }
}

// In a long-term run a motionless grid, wet here, sleeps until the next event starts a day on.
// Infiltration then follows the hourly evapotranspiration clock under Richards, the groundwater
// step's 600 s under a water table, and otherwise the sleeping overland clock. A grid that can
// still get or keep water goes on with the next overland step.
TEST_F(OverlandStepsTest, LongTermRoutingSleepsUntilTheNextEventOnlyWhenNothingCanMove) {
  enum class infiltration { overland, evapotranspiration, groundwater };
  struct sleep_case {
    const char* name;
    int64_t richards, gw, pump, overbank, sewer_to_surface, saturated, bmp_outflow;
    bool sleeps;
    infiltration follows;
  };
  using enum infiltration;
  const sleep_case cases[] = {
      {"Green-Ampt without redistribution", 0, 0, 0, 0, 0, 0, 0, true, overland},
      {"Richards", 1, 0, 0, 0, 0, 0, 0, true, evapotranspiration},
      {"water table", 0, 1, 0, 0, 0, 0, 0, true, groundwater},
      {"overland pumps", 0, 0, 1, 0, 0, 0, 0, false, overland},
      {"overbank flow", 0, 0, 0, 1, 0, 0, 0, false, overland},
      {"pipes spilling onto the grid", 0, 0, 0, 0, 1, 0, 0, false, overland},
      {"saturated surface", 0, 0, 0, 0, 0, 1, 0, false, overland},
      {"a structure overflowing", 0, 0, 0, 0, 0, 0, 1, false, overland},
  };
  for (const sleep_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    const double now = s.current_time;
    const double next_event = start_ + 1.0;
    s.long_term = 1;
    s.event_start_jul[2] = next_event;
    s.ov_active = 1;
    s.h[1] = 0.01;
    s.et_interval = 3600.0;
    s.et_interval_days = 3600.0 / 86400.0;
    s.et_next_time = now + 1800.0 / 86400.0;
    s.infil_interval = 10.0;
    s.infil_next_time = now + s.ov_interval_days;
    s.inf_richards = c.richards;
    s.gw_simulation = c.gw;
    s.gw_timestep = 600.0;
    s.options.ov_pump = c.pump;
    s.overbank_flow = c.overbank;
    s.sewer_to_surface = c.sewer_to_surface;
    s.surface_saturated = c.saturated;
    s.ov_BMP = 1;
    s.bmp_outflow_active = c.bmp_outflow;
    ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
    EXPECT_EQ(s.ov_wet, 1);
    EXPECT_EQ(s.ov_flowing, 0);
    if (!c.sleeps) {
      EXPECT_EQ(s.ov_active, 1);
      EXPECT_DOUBLE_EQ(s.ov_next_time, now + s.ov_interval_days);
      EXPECT_DOUBLE_EQ(s.infil_next_time, now + s.ov_interval_days);
      continue;
    }
    EXPECT_EQ(s.ov_active, 0);
    EXPECT_EQ(s.ov_next_time, next_event);
    EXPECT_EQ(s.ov_last_time, next_event - s.ov_interval_days);
    EXPECT_EQ(s.bmp_next_time, next_event);
    EXPECT_EQ(s.outlet_discharge, 0.0);
    switch (c.follows) {
      case overland:
        EXPECT_EQ(s.infil_next_time, next_event);
        EXPECT_EQ(s.infil_last_time, next_event - s.ov_interval_days);
        break;
      case evapotranspiration:
        EXPECT_EQ(s.infil_next_time, s.et_next_time);
        EXPECT_EQ(s.infil_interval, 3600.0);
        EXPECT_EQ(s.sm_next_time, s.et_next_time);
        EXPECT_EQ(s.sm_interval_days, 3600.0 / 86400.0);
        break;
      case groundwater:
        EXPECT_EQ(s.gw_interval, 600.0);
        EXPECT_EQ(s.gw_next_time, now) << "the groundwater step is due at once";
        EXPECT_EQ(s.infil_interval, 600.0);
        EXPECT_DOUBLE_EQ(s.infil_next_time, now + 600.0 / 86400.0);
        EXPECT_EQ(s.sm_next_time, s.et_next_time);
        break;
    }
  }
}

// A row of four cells rising 0.1 m a cell from 99 m, with an overland lake at 99.05 m in cell 1
// that gained 20 m3 since its last update, and 0.01 m on cell 2. The lake step grows the lake
// over cell 2 only in a pass that marked the lakes, and only when overland lakes are on; then
// the lake's exchange is spent and the mark cleared.
TEST_F(OverlandStepsTest, OverlandLakeStepFollowsTheVolumesOnlyOfMarkedPasses) {
  struct lake_case {
    const char* name;
    int64_t lake_map, dirty;
    bool grows;
  };
  const lake_case cases[] = {
      {"marked", 1, 1, true},
      {"not marked", 1, 0, false},
      {"overland lakes off", 0, 1, false},
  };
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    for (long i = 1; i <= kCells; ++i) {
      s.elev[i] = 99.0 + 0.1 * static_cast<double>(i - 1);
      s.rightcon[i] = i < kCells ? i + 1 : 0;
      s.leftcon[i] = i - 1;
    }
    for (long** a : {&s.oland_lake_mask, &s.oland_lake_new}) {
      l_alloc(a, kCells, "lake");
      (*a)[1] = 1;
    }
    s.olake_count = 1;
    s.olakes = T_alloc<lk>(1);
    lk& lake = s.olakes[1];
    lake.lake_wse = lake.init_wse = 99.05;
    lake.num_cells = 1;
    lake.volume = 5.0;
    lake.lake_dv = 20.0;
    s.h[2] = 0.01;
    s.overland_lake_map = c.lake_map;
    s.ov_lake_dirty = c.dirty;
    mainloop_overland_lakes(s, err_);
    if (!c.grows) {
      EXPECT_EQ(lake.lake_dv, 20.0);
      EXPECT_EQ(lake.lake_wse, 99.05);
      EXPECT_EQ(s.oland_lake_new[2], 0);
      EXPECT_EQ(s.h[2], 0.01);
      EXPECT_EQ(s.ov_lake_dirty, c.dirty);
      continue;
    }
    // 26 m3 over two cells of 100 m2 on 99.0 and 99.1 m stand at 99.18 m.
    EXPECT_NEAR(lake.lake_wse, 99.18, 1e-12);
    EXPECT_NEAR(lake.volume, 26.0, 1e-12);
    EXPECT_NEAR(s.total_olake_rain_volume, 21.0, 1e-12);
    EXPECT_EQ(s.oland_lake_new[2], 1);
    EXPECT_EQ(s.h[2], 0.0);
    EXPECT_EQ(lake.lake_dv, 0.0);
    EXPECT_EQ(s.ov_lake_dirty, 0);
  }
}

TEST_F(OverlandStepsTest, HydrographPassReportsTheAdeOutflowSinceTheLastHydrographPass) {
  main_var_struct& s = *s_;
  l2_alloc(4, 6, &s.mask, "mask");
  s.outlet_cell = 3;
  s.outlet_slope = 1e-4;  // a draining outlet that loses about 5 % of its water per call
  s.h[3] = 0.12;
  s.hyd_interval_steps = 3;
  double booked = 0.0;
  double seconds = 0.0;
  double last = 0.0;
  for (int64_t step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    s.step_count = step;
    const double dt = (s.current_time - s.ov_last_time) * 86400.0;
    const double before = s.h[3];
    ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
    const double gone = (before - s.h[3]) * 100.0;
    ASSERT_GT(gone, 0.1);
    booked += gone;
    seconds += dt;
    last = gone / dt;
    if (step == 3) {
      // The hydrograph line of step 3 stands for steps 1 to 3.
      EXPECT_NEAR(s.outlet_discharge, booked / seconds, 1e-12);
      EXPECT_GT(std::fabs(s.outlet_discharge - last), 1e-3);
    } else {
      EXPECT_NEAR(s.outlet_discharge, last, 1e-12);
    }
    s.current_time += s.ov_interval_days;
  }
  EXPECT_NEAR(s.total_discharge_volume, booked, 1e-12);
}

TEST_F(OverlandStepsTest, NestedInputCardsAloneImposeTheOuterDepthsAtTheClock) {
  struct card_case {
    const char* name;
    int64_t depth_card, stage_card;
    const char* rows;  // at 00:00 and 01:00
  };
  // Cell 1 on ground at 2 m holds 0.1 m; half way between the rows the outer model gives 0.3 m.
  const card_case cases[] = {
      {"depths", 1, 0, "00 00\t0.1\n2005 06 01 01 00\t0.5"},
      {"stages", 1, 1, "00 00\t2.1\n2005 06 01 01 00\t2.5"},
  };
  main_var_struct& s = *s_;
  for (double** a : {&s.boundary_val, &s.boundary_temp}) d_alloc(a, kCells, "cells");
  l_alloc(&s.boundary_type, kCells, "cells");
  for (const card_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int64_t i = 0; i <= kCells; ++i) s.boundary_type[i] = 0;
    s.options.xyinput = xy_input{};
    s.xy_ov_depth_input = c.depth_card;
    s.xy_ov_stage_input = c.stage_card;
    s.ov_boundary = 0;
    s.elev[1] = 2.0;
    s.h[1] = 0.1;
    s.ov_bdy_head_in = 1.0;
    s.ov_bdy_head_out = 0.0;
    s.current_time = start_ + 1800.0 / 86400.0;
    s.ov_next_time = s.current_time;
    s.ov_last_time = s.current_time - s.ov_interval_days;

    scratch_folder folder;
    timeseries store;
    const std::string file = folder.file("ov.xy");
    std::ofstream(file) << "XY_OV_DEPTH\n1\nDATE TIME 1\n2005 06 01 " << c.rows << "\nEND_TS\n";
    testing::internal::CaptureStdout();
    s.options.xyinput.readovts(file.c_str(), nullptr, &store);
    testing::internal::GetCapturedStdout();
    const std::vector<double> centres(kCells + 1, 0.0);
    s.options.xyinput.set_ov_point_types(s.boundary_type, kCells, err_);
    s.options.xyinput.InitOvInterpBdy(s.boundary_type, kCells, centres.data(), centres.data(),
                                      err_);

    mainloop_ov_boundary(s, err_, &store, nullptr);
    // Julian days near 2.45e6 hold the half hour to about 1e-8 of the interval.
    EXPECT_NEAR(s.h[1], 0.3, 1e-8);
    EXPECT_NEAR(s.ov_bdy_head_in, 1.0 + 0.2 * 100.0, 1e-6);
    EXPECT_EQ(s.ov_bdy_head_out, 0.0);
  }
}

// An overland pump in cell 2 takes 0.01 m3/s by its elevation series, 0.001 m of a 10 m cell
// over the 10 s since the last overland step, when the overland step is due and OV_PUMP is on;
// without OV_BOUNDARY only the pump acts, and the boundary totals stay as they were.
TEST_F(OverlandStepsTest, OverlandPumpsActAloneOnlyWhenTheOverlandStepIsDue) {
  struct pump_case {
    const char* name;
    double clock_offset_s;
    int64_t pump_card;
    bool pumps;
  };
  const pump_case cases[] = {
      {"due", 0.0, 1, true},
      {"0.02 s before the due time", -0.02, 1, false},
      {"no pump card", 0.0, 0, false},
  };
  scratch_folder folder;
  std::ofstream(folder.file("es.txt")) << "VESKA_ES\nrate\n0 0.01\n10 0.01\nEND_ES\n";
  std::ofstream(folder.file("pump.txt")) << "1\n1 2 ELEV rate\n";
  timeseries series;
  elevseries pumps(&err_, &series, &rio_);
  testing::internal::CaptureStdout();
  pumps.elReadESFile(folder.file("es.txt").c_str());
  testing::internal::GetCapturedStdout();
  std::vector<long> row(kCells + 1);
  for (long i = 0; i <= kCells; ++i) row[static_cast<size_t>(i)] = i;
  std::vector<long*> mask{row.data(), row.data()};
  ASSERT_EQ(pumps.pmReadOVPumpFile(folder.file("pump.txt").c_str(), mask.data(), 1, kCells), 0);
  for (const pump_case& c : cases) {
    SCOPED_TRACE(c.name);
    main_var_struct& s = *s_;
    const double due = s.current_time;
    s.current_time = due + c.clock_offset_s / 86400.0;
    s.ov_next_time = due;
    s.ov_last_time = s.current_time - s.ov_interval_days;
    s.options.ov_pump = c.pump_card;
    s.h[2] = 0.1;
    s.ov_bdy_head_in = s.ov_bdy_head_out = 0.5;
    mainloop_ov_boundary(s, err_, &series, &pumps);
    // The 10 s come from two Julian dates, good to about 1e-5 s.
    EXPECT_NEAR(s.h[2], c.pumps ? 0.099 : 0.1, 1e-8);
    EXPECT_EQ(s.ov_bdy_head_in, 0.5);
    EXPECT_EQ(s.ov_bdy_head_out, 0.5);
    s.current_time = due;
  }
}

TEST_F(OverlandStepsTest, InfiltrationBooksTheDepthThatLeftTheSurface) {
  main_var_struct& s = *s_;
  s.inf_green_ampt = 1;
  s.infil_next_time = s.current_time;
  s.infil_last_time = s.current_time - 600.0 / 86400.0;
  s.infil_interval_days = 600.0 / 86400.0;
  for (double** a : {&s.ks_map, &s.hc_map, &s.phi_map, &s.thi, &s.infdep, &s.fav, &s.infdep_all}) {
    d_alloc(a, kCells, "soil");
  }
  for (long i = 1; i <= kCells; ++i) {
    s.ks_map[i] = 1e-6;
    s.hc_map[i] = 0.1;
    s.phi_map[i] = 0.45;
    s.thi[i] = 0.25;
    s.h[i] = 0.001 * i;
  }
  ASSERT_EQ(thrown(mainloop_infiltrate), 0);
  double soaked = 0.0;
  double left = 0.0;
  for (long i = 1; i <= kCells; ++i) {
    soaked += s.infdep[i] * 100.0;
    left += (0.001 * i - s.h[i]) * 100.0;
    EXPECT_EQ(s.infdep_b[i], s.infdep[i]);
  }
  EXPECT_GT(soaked, 0.0);
  EXPECT_NEAR(s.total_infil_volume, soaked, 1e-12);
  EXPECT_NEAR(left, soaked, 1e-12);
  EXPECT_EQ(s.infil_next_time, s.current_time + s.infil_interval_days);
}

// Each cell's increment since the last booking reaches every account that a later step
// consumes, the blocked share of a cell left out of the volumes; with the boundary switch a head
// cell keeps its depth and passes its infiltration to the boundary. Between events the step then
// sleeps until the overland interval after the next event's start, with the overland
// constituent clocks; while water stands on the grid it keeps its own interval.
TEST_F(OverlandStepsTest, InfiltrationFeedsTheLaterAccountsAndSleepsBetweenEvents) {
  main_var_struct& s = *s_;
  s.inf_green_ampt = 1;
  s.inf_moisture_state = 1;
  s.sacramento = 1;
  s.conceptual_gw = 1;
  s.ov_con_trans = 1;
  s.first_order_reactions = 1;
  s.redist_in_progress = 1;
  s.ov_boundary = 1;
  l_alloc(&s.boundary_type, kCells, "cells");
  s.boundary_type[4] = 2;
  s.ovr_flow_block = 1;
  s.infil_interval_days = 600.0 / 86400.0;
  for (double** a : {&s.ks_map, &s.hc_map, &s.phi_map, &s.thi, &s.infdep, &s.fav, &s.infdep_all,
                     &s.sm_inf_depth, &s.ov_infil_vol, &s.ovr_flow_block_area_frac}) {
    d_alloc(a, kCells, "soil");
  }
  s.ovr_flow_block_area_frac[2] = 0.5;
  s.ovr_flow_block_area_frac[3] = 1.0;
  s.infdep_b.assign(kCells + 1, 0.05);
  for (long i = 1; i <= kCells; ++i) {
    s.ks_map[i] = 1e-6;
    s.hc_map[i] = 0.1;
    s.phi_map[i] = 0.45;
    s.thi[i] = 0.25;
    s.h[i] = 0.002;
    s.infdep[i] = 0.05;  // booked at the last update
  }
  s.event_start_jul[2] = start_ + 2.0;
  const double share[] = {0.0, 1.0, 0.5, 1.0, 1.0};
  for (const int64_t wet : {1, 0}) {
    SCOPED_TRACE(wet);
    s.ov_wet = wet;
    s.event_in_progress = 0;
    s.total_infil_volume = s.sac_infil_depth = s.cgw_infil_depth = 0.0;
    for (long i = 1; i <= kCells; ++i)
      s.sm_inf_depth[i] = s.ov_infil_vol[i] = s.infdep_all[i] = 0.0;
    s.ov_bdy_head_in = 0.0;
    s.infil_next_time = s.current_time;
    s.infil_last_time = s.current_time - 600.0 / 86400.0;
    std::vector<double> before(s.infdep, s.infdep + kCells + 1);
    ASSERT_EQ(thrown(mainloop_infiltrate), 0);
    double volume = 0.0, depth = 0.0;
    for (long i = 1; i <= kCells; ++i) {
      const double d = s.infdep[i] - before[i];
      ASSERT_GT(d, 0.0) << i;
      depth += d;
      volume += d * 100.0 * share[i];
      EXPECT_EQ(s.infdep_all[i], d) << i;
      EXPECT_EQ(s.sm_inf_depth[i], d) << i;
      EXPECT_DOUBLE_EQ(s.ov_infil_vol[i], d * 100.0 * share[i]) << i;
      EXPECT_EQ(s.infdep_b[i], s.infdep[i]) << i;
    }
    EXPECT_DOUBLE_EQ(s.total_infil_volume, volume);
    EXPECT_DOUBLE_EQ(s.sac_infil_depth, depth);
    EXPECT_DOUBLE_EQ(s.cgw_infil_depth, depth);
    EXPECT_EQ(s.h[4], 0.002);
    EXPECT_NEAR(s.ov_bdy_head_in, (s.infdep[4] - before[4]) * 100.0, 1e-12);
    EXPECT_EQ(s.infil_last_time, s.current_time);
    const double next =
        wet != 0 ? s.current_time + s.infil_interval_days : start_ + 2.0 + s.ov_interval_days;
    EXPECT_EQ(s.infil_next_time, next);
    if (wet == 0) {
      for (const double clock :
           {s.ov_infil_src_next, s.ov_trans_next, s.ov_uptake_src_next, s.ov_decay_src_next}) {
        EXPECT_EQ(clock, next);
      }
    }
    // Only the redistribution method keeps a redistribution going.
    EXPECT_EQ(s.redist_in_progress, 1);
    for (long i = 1; i <= kCells; ++i) s.h[i] = 0.002;
  }
}

// Richards columns saturated from the water table under 1 cm of pond evaporate 0.036 cm/h
// (1e-5 cm/s) from the pond over the hour: 0.00036 m from each cell, booked as the event's and
// the run's volume; the surface content is node 1's, except on an overland lake.
TEST(InfiltrationStep, RichardsColumnsBookTheirEvaporationAndShowTheirTopNode) {
  richards_run run(2);
  main_var_struct& s = run.s;
  s.water_table = 1;
  s.long_term = 1;
  s.elevgw[1] = s.elevgw[2] = 100.0;
  run.build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
  s.inf_richards = 1;
  s.update_tolerance = kUpdateTolerance;
  s.current_time = 100.0 + 1.0 / 24.0;
  s.infil_last_time = 100.0;
  s.infil_next_time = s.current_time;
  s.infil_interval_days = 1.0 / 24.0;
  s.overland_lake_map = 1;
  l_alloc(&s.oland_lake_new, 2, "oland_lake_new");
  s.oland_lake_new[1] = 1;
  d_alloc(&s.theta_all, 2, "theta_all");
  s.theta_all[1] = -1.0;
  for (int64_t i = 1; i <= 2; ++i) {
    s.h[i] = 0.01;
    s.pot_et[i] = 1e-5;
  }
  s.event_et_volume = 1.0;
  s.total_et_volume = 2.0;
  mainloop_infiltrate(s, run.err);
  const double et = s.soil_et_depth;
  EXPECT_NEAR(s.h[1], 0.01 - 0.00036, 1e-12);
  EXPECT_NEAR(et, 0.00036 * 2.0, 1e-11);
  EXPECT_NEAR(s.event_et_volume, 1.0 + et * 100.0, 1e-12);
  EXPECT_NEAR(s.total_et_volume, 2.0 + et * 100.0, 1e-12);
  EXPECT_EQ(s.theta_all[1], -1.0);
  EXPECT_EQ(s.theta_all[2], s.THETA[2][1]);
  EXPECT_DOUBLE_EQ(s.theta_all[2], 0.45);
  EXPECT_EQ(s.infil_next_time, s.current_time + 1.0 / 24.0);
}

// 3 mm ponded over 600 s (5e-6 m/s) all enter a thawed soil of 1e-5 m/s at the first step of
// the event; frozen ground (liquid fraction 0) cuts the conductivity to 1e-6 m/s, under which a
// front with 1 mm of suction takes about 1 mm in the step and the cell ponds, unless the permafrost
// model, which reduces conductivity itself, is coupled.
TEST_F(OverlandStepsTest, FrozenGroundSlowsRedistributionInfiltrationUnlessPermafrostIsCoupled) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 1;
  s.gtfsm = 1;
  s.infil_interval_days = 600.0 / 86400.0;
  for (double** a : {&s.ks_map, &s.hc_map, &s.phi_map, &s.thr_map, &s.lam_map, &s.thi, &s.infdep,
                     &s.fav, &s.teta_n, &s.vinf_n, &s.surf, &s.SE}) {
    d_alloc(a, kCells, "soil");
  }
  for (long** a : {&s.no_wat_prof, &s.iter_pond_1, &s.iter_n, &s.iter_i_less_k, &s.yes_exfil}) {
    l_alloc(a, kCells, "soil");
  }
  for (const int64_t coupled : {0, 1}) {
    SCOPED_TRACE(coupled);
    s.options.permafrost_gipl = coupled;
    s.infil_step_count = 1;
    s.infil_next_time = s.current_time;
    s.infil_last_time = s.current_time - 600.0 / 86400.0;
    for (long i = 1; i <= kCells; ++i) {
      s.ks_map[i] = 1e-5;
      s.hc_map[i] = 0.001;
      s.phi_map[i] = 0.45;
      s.thr_map[i] = 0.05;
      s.lam_map[i] = 0.3;
      s.thi[i] = 0.25;
      s.h[i] = 0.003;
      s.infdep[i] = 0.0;
      s.SE[i] = 1.0;
      s.no_wat_prof[i] = s.iter_pond_1[i] = s.iter_n[i] = s.iter_i_less_k[i] = 0;
    }
    s.infdep_b.assign(kCells + 1, 0.0);
    s.SE[2] = 0.0;
    ASSERT_EQ(thrown(mainloop_infiltrate), 0);
    EXPECT_NEAR(s.infdep[1], 0.003, 1e-15);
    EXPECT_EQ(s.h[1], 0.0);
    if (coupled != 0) {
      EXPECT_NEAR(s.infdep[2], 0.003, 1e-15);
    } else {
      EXPECT_NEAR(s.infdep[2], 0.001, 0.0003);
      EXPECT_GT(s.h[2], 0.0005);
    }
  }
}

TEST_F(OverlandStepsTest, ErosionRunsOnlyInStepsWithFlowAndBooksTheNetVolume) {
  main_var_struct& s = *s_;
  s.soil_erosion = 1;
  s.sed_transport_mode = 1;
  s.sed_flags.num_classes = 1;
  s.sed_flags.tc_method = 2;
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  ov_sed_var_struct& sed = *s.ov_sed;
  for (double** a : {&sed.sed_K, &sed.splash_K, &sed.detach_coef, &sed.detach_exp, &sed.detach_crit,
                     &sed.qsx, &sed.qsy}) {
    d_alloc(a, kCells, "cells");
  }
  for (double** a : {&sed.part_diam, &sed.spec_grav, &s.sed_fall}) d_alloc(a, 1, "class");
  l_alloc(&sed.sed_class, 1, "class");
  l_alloc(&s.sand, 1, "class");
  l_alloc(&s.channel_cells, kCells, "cells");
  d3_alloc(kCells, 1, 4, &sed.sed_fract, "sed_fract");
  d3_alloc(kCells, 1, 4, &sed.vol_sed, "vol_sed");
  for (double*** a : {&sed.ov_qsvol, &s.ov_sed_vol_deposited, &s.ov_sed_vol_eroded}) {
    d2_alloc(kCells, 1, a, "cells");
  }
  sed.part_diam[1] = 0.01;
  sed.spec_grav[1] = 2.65;
  for (long i = 1; i <= kCells; ++i) {
    sed.sed_fract[i][1][1] = 1.0;
    s.ri[i] = 36.0;
  }
  // Rain on standing water without flow erodes nothing, and nothing is left at the outlet.
  sed.outlet_volume = 5.0;
  s.h[2] = 0.001;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  EXPECT_EQ(sed.vol_sed[2][1][1], 0.0);
  EXPECT_EQ(sed.outlet_volume, 0.0);

  s.qx[2] = 0.001;
  s.ov_next_time = s.current_time;
  s.ov_last_time = s.current_time - s.ov_interval_days;
  ASSERT_EQ(thrown(mainloop_overland_routing), 0) << err_.message.str();
  const double lifted = sed.vol_sed[2][1][2] + sed.vol_sed[2][1][3];
  EXPECT_GT(lifted, 0.0);
  EXPECT_NEAR(sed.vol_sed[2][1][1], -lifted, 1e-18);
  // The net volume of the step stays in ov_qsvol; the step books are cleared for the next.
  EXPECT_NEAR(sed.ov_qsvol[2][0], -sed.vol_sed[2][1][2], 1e-18);
  EXPECT_EQ(s.ov_sed_vol_eroded[2][0], 0.0);
  EXPECT_EQ(s.ov_sed_vol_deposited[2][1], 0.0);
}

// ---- The step's passes on a grid large enough for the thread team -----------------------

// A plane of 10 m cells, 90 columns and more cells than a team needs (several blocks of the
// ordered sums), tilted 0.001 towards row + 1 and column + 1, with an uneven rain on every cell,
// "ade" routing to the outlet in the last cell and Green-Ampt infiltration.
class LargePlaneSteps : public ModelStateTest {
 protected:
  static constexpr long kCols = 90;
  static constexpr long kRows = kParallelWork / kCols + 30;
  static constexpr long kCells = kRows * kCols;
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = kCells;
    s.grid_size = 10.0;
    s.grid_rows = kRows;
    s.grid_cols = kCols;
    s.update_tolerance = kUpdateTolerance;
    s.current_time = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
    s.ov_interval_days = 10.0 / 86400.0;
    s.infil_interval_days = s.ov_interval_days;
    s.overtype = 2;
    s.rain_state = 1;
    s.raining = 1;
    s.rainfall_mmph = 1;
    s.inf_green_ampt = 1;
    s.outlet_cell = kCells;
    s.outlet_slope = 0.001;
    for (double** a : {&s.h,
                       &s.dh,
                       &s.ri,
                       &s.qx,
                       &s.qy,
                       &s.volx,
                       &s.voly,
                       &s.hdummy,
                       &s.qdummy,
                       &s.elev,
                       &s.retent_dep,
                       &s.dist_rough,
                       &s.roughness_exp,
                       &s.ov_mann_exp,
                       &s.hold_ov,
                       &s.ks_map,
                       &s.hc_map,
                       &s.phi_map,
                       &s.thi,
                       &s.infdep,
                       &s.fav,
                       &s.infdep_all}) {
      d_alloc(a, kCells, "cells");
    }
    for (long** a : {&s.rightcon, &s.belowcon, &s.abovecon, &s.leftcon}) {
      l_alloc(a, kCells, "cells");
    }
    l2_alloc(kRows + 1, kCols + 1, &s.mask, "mask");
    long cell = 0;
    for (long r = 1; r <= kRows; ++r) {
      for (long c = 1; c <= kCols; ++c) {
        s.mask[r][c] = ++cell;
        s.elev[cell] = 100.0 - 0.01 * static_cast<double>((r - 1) + (c - 1));
      }
    }
    o_connect(kRows, kCols, s.rightcon, s.belowcon, s.abovecon, s.leftcon, s.mask);
    for (long i = 1; i <= kCells; ++i) {
      s.ri[i] = 25.0 + 20.0 * std::sin(0.013 * static_cast<double>(i));  // mm/h
      s.h[i] = 0.002 * (1.0 + std::cos(0.029 * static_cast<double>(i)));
      s.dist_rough[i] = 0.05;
      s.roughness_exp[i] = i % 3 == 0 ? 2.0 : 0.0;  // a decaying roughness on every third cell
      s.ks_map[i] = 1e-6;
      s.hc_map[i] = 0.1;
      s.phi_map[i] = 0.45;
      s.thi[i] = 0.25;
    }
  }

  // The steps' members in the time loop's order, `steps` times 10 s.
  void run_steps(int steps) {
    main_var_struct& s = *s_;
    for (int step = 0; step < steps; ++step) {
      s.ov_next_time = s.current_time;
      s.ov_last_time = s.current_time - s.ov_interval_days;
      s.infil_next_time = s.current_time;
      s.infil_last_time = s.ov_last_time;
      mainloop_distribute_rainfall(s, err_);
      mainloop_rain_to_overland(s, err_);
      mainloop_overland_routing(s, err_);
      mainloop_infiltrate(s, err_);
      s.current_time += s.ov_interval_days;
    }
  }

  std::string thrown(void (*member)(main_var_struct&, err_struct&)) {
    err_.message.str("");
    try {
      member(*s_, err_);
    } catch (int) {
      return err_.message.str();
    }
    return "";
  }
};

struct team_size_guard {
  int saved = omp_get_max_threads();
  ~team_size_guard() { omp_set_num_threads(saved); }
};

TEST_F(LargePlaneSteps, StepsGiveTheSameBitsOnOneAndFourThreads) {
  team_size_guard guard;
  ASSERT_TRUE(team_pays(kCells));
  ASSERT_GT(kCells, 2 * kSumBlock);
  // The state after five steps on one thread, then the same steps from the same start on four.
  std::vector<double> h;
  std::vector<double> qx;
  std::vector<double> sums;
  for (const int threads : {1, 4}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    omp_set_num_threads(threads);
    run_steps(5);
    const main_var_struct& s = *s_;
    std::vector<double> h_now(s.h, s.h + kCells + 1);
    std::vector<double> qx_now(s.qx, s.qx + kCells + 1);
    std::vector<double> sums_now{s.rain_volume,        s.total_precip_volume,
                                 s.rain_rate_sum,      s.mean_rainfall_rate,
                                 s.total_infil_volume, s.total_discharge_volume};
    if (threads == 1) {
      h = h_now;
      qx = qx_now;
      sums = sums_now;
      EXPECT_GT(s.total_discharge_volume, 0.0);
      EXPECT_GT(s.total_infil_volume, 0.0);
      continue;
    }
    EXPECT_EQ(std::memcmp(h.data(), h_now.data(), h.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qx.data(), qx_now.data(), qx.size() * sizeof(double)), 0);
    for (size_t k = 0; k < sums.size(); ++k) {
      EXPECT_EQ(std::memcmp(&sums[k], &sums_now[k], sizeof(double)), 0) << k;
    }
  }
}

TEST_F(LargePlaneSteps, RainTotalsAreSummedByBlocksOfCellsInOrder) {
  team_size_guard guard;
  omp_set_num_threads(4);
  main_var_struct& s = *s_;
  s.ov_next_time = s.current_time;
  s.ov_last_time = s.current_time - s.ov_interval_days;
  const std::vector<double> before(s.h, s.h + kCells + 1);
  ASSERT_EQ(thrown(mainloop_rain_to_overland), "");
  // Worked out apart: each block of kSumBlock cells summed in cell order, the block sums added in
  // block order, the first block starting from the total before the step (0 here).
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  const double area = s.grid_size * s.grid_size;
  double total = 0.0;
  double rates = 0.0;
  double plain = 0.0;
  for (long first = 1; first <= kCells; first += kSumBlock) {
    double block = 0.0;
    double block_rates = 0.0;
    for (long i = first; i <= std::min(kCells, first + kSumBlock - 1); ++i) {
      block += s.ri[i] * dt * area / 3600000.0;
      block_rates += s.ri[i];
      plain += s.ri[i] * dt * area / 3600000.0;
    }
    total += block;
    rates += block_rates;
  }
  EXPECT_EQ(s.rain_volume, total);
  EXPECT_EQ(s.total_precip_volume, total);
  EXPECT_EQ(s.rain_rate_sum, rates);
  EXPECT_NEAR(s.rain_volume, plain, 1e-12 * plain);
  // What fell is on the ground.
  double gained = 0.0;
  for (long i = 1; i <= kCells; ++i) gained += (s.h[i] - before[i]) * area;
  EXPECT_NEAR(gained, total, 1e-9 * total);
}

TEST_F(LargePlaneSteps, GreenAmptAndItsBookingGoTogetherAsTheyDoApart) {
  team_size_guard guard;
  omp_set_num_threads(4);
  main_var_struct& s = *s_;
  s.infil_next_time = s.current_time;
  s.infil_last_time = s.current_time - s.infil_interval_days;
  // Uneven soils, a cumulative depth already booked in part, and dry cells among the wet.
  s.infdep_b.assign(kCells + 1, 0.0);
  for (long i = 1; i <= kCells; ++i) {
    s.ks_map[i] = 1e-6 * (1.0 + 0.5 * std::sin(0.07 * static_cast<double>(i)));
    s.infdep[i] = 0.004 * (1.0 + std::cos(0.011 * static_cast<double>(i)));
    s.infdep_b[i] = i % 5 == 0 ? s.infdep[i] : 0.5 * s.infdep[i];
    s.infdep_all[i] = 0.01;
    if (i % 7 == 0) s.h[i] = 0.0;
  }
  s.total_infil_volume = 123.0;
  // The step apart, on copies, then the booking worked out apart in blocks of kSumBlock cells.
  std::vector<double> h(s.h, s.h + kCells + 1);
  std::vector<double> F(s.infdep, s.infdep + kCells + 1);
  std::vector<double> rate(kCells + 1, 0.0);
  double none = 0.0;
  const double dt = (s.current_time - s.infil_last_time) * 86400.0;
  inf_gna(kCells, dt, {.h = h.data(), .F = F.data(), .rate = rate.data(), .boundary_volume = &none},
          {.theta_i = s.thi, .K = s.ks_map, .psi = s.hc_map, .porosity = s.phi_map},
          {.cell_size = s.grid_size});
  const double area = s.grid_size * s.grid_size;
  double total = s.total_infil_volume;
  std::vector<double> all(kCells + 1, 0.0);
  for (long first = 1; first <= kCells; first += kSumBlock) {
    double block = first == 1 ? total : 0.0;
    for (long i = first; i <= std::min(kCells, first + kSumBlock - 1); ++i) {
      block += (F[i] - s.infdep_b[i]) * area;
      all[i] = 0.01 + (F[i] - s.infdep_b[i]);
    }
    total = first == 1 ? block : total + block;
  }

  ASSERT_EQ(thrown(mainloop_infiltrate), "");
  auto same = [](const double* a, const double* b) {
    return std::memcmp(a + 1, b + 1, kCells * sizeof(double)) == 0;
  };
  EXPECT_TRUE(same(s.h, h.data()));
  EXPECT_TRUE(same(s.infdep, F.data()));
  EXPECT_TRUE(same(s.fav, rate.data()));
  EXPECT_TRUE(same(s.infdep_b.data(), F.data()));
  EXPECT_TRUE(same(s.infdep_all, all.data()));
  EXPECT_EQ(s.total_infil_volume, total);
  EXPECT_GT(total, 123.0);
}

TEST_F(LargePlaneSteps, ADryGridIsRoutedWhereverACellStillMoves) {
  team_size_guard guard;
  omp_set_num_threads(4);
  main_var_struct& s = *s_;
  for (long i = 1; i <= kCells; ++i) s.h[i] = 0.0;
  // The first block of cells is searched alone; a discharge past it still counts.
  for (const long moving : {0L, kCells - 7}) {
    for (long i = 1; i <= kCells; ++i) s.qx[i] = s.qy[i] = 0.0;
    if (moving != 0) s.qy[moving] = 1e-3;
    const int64_t routed = s.ov_route_count;
    s.ov_next_time = s.current_time;
    s.ov_last_time = s.current_time - s.ov_interval_days;
    ASSERT_EQ(thrown(mainloop_overland_routing), "");
    EXPECT_EQ(s.ov_route_count - routed, moving != 0 ? 1 : 0) << moving;
  }
}

TEST_F(LargePlaneSteps, TheFirstBadCellInOrderIsNamedWhateverThreadFindsIt) {
  team_size_guard guard;
  omp_set_num_threads(4);
  main_var_struct& s = *s_;
  s.ri[9001] = -1.0;
  s.ri[7002] = -2.0;
  EXPECT_EQ(thrown(mainloop_distribute_rainfall),
            "A negative rainfall has been detected for overland cell 7002, check your rainfall "
            "input for negative values\n");
  s.ri[9001] = s.ri[7002] = 1.0;
  s.ov_next_time = s.current_time;
  s.ov_last_time = s.current_time - s.ov_interval_days;
  s.h[10500] = -1.0;
  s.h[5003] = -1.0;
  EXPECT_EQ(thrown(mainloop_rain_to_overland),
            "A negative depth has been detected for overland cell 5003 after applying rainfall, "
            "check your rainfall input for negative values\n");
  s.h[10500] = std::nan("");
  s.h[5003] = 0.0;
  s.h[8004] = std::nan("");
  s.ov_next_time = s.current_time;
  EXPECT_EQ(thrown(mainloop_overland_routing),
            "A non-real overland flow water depth has been detected in cell 8004 after applying "
            "overland boundary conditions and overland pumping.\n");
}

}  // namespace

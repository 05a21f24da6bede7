// The end-of-run step: final storages, the global mass balances and the SIMULATION TOTALS
// section with its warning and soil-balance lines.

#include "run_finish.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

const std::string kWarning =
    "WARNING:  Overall Mass balance ERROR is greater than 1 percent, CHECK YOUR MODEL! \n \n";

class RunFinishTest : public ModelStateTest {
 protected:
  working_folder folder_;  // the end of the run writes satsource_file here
  err_struct err_;
  std::string printed_;

  void SetUp() override {
    s_->cell_count = 4;
    s_->grid_size = 10.0;
    d_alloc(&s_->h, 4, "h");
    ASSERT_TRUE(s_->summary.open(folder_.file("s.out").c_str(), "w"));
  }
  std::string finish() {
    testing::internal::CaptureStdout();
    main_finish_output(*s_, err_);
    printed_ = testing::internal::GetCapturedStdout();
    s_->summary.close();
    return program_runner::read_file(folder_.file("s.out"));
  }
};

TEST_F(RunFinishTest, LostWaterWarnsInTheSummaryAndOnTheScreen) {
  s_->total_precip_volume = 10000.0;
  s_->total_discharge_volume = 8000.0;
  const std::string summary = finish();
  EXPECT_NE(summary.find("Mass balance error of surface components =               20.000000 "
                         "percent\n\nOverall mass balance error =                             "
                         "20.000000 percent\n \n" +
                         kWarning),
            std::string::npos)
      << summary;
  // Every summary ends with the empty line after the sediment sections.
  EXPECT_TRUE(summary.ends_with(kWarning + "\n")) << summary;
  EXPECT_EQ(printed_,
            "WARNING: Overall Mass Balance ERROR is high!  20.000000 percent \n"
            "Check the Summary File (*.sum) for more detail. \n \n");
}

TEST_F(RunFinishTest, NoWarningUnlessMoreThanOnePercentIsLost) {
  struct balance_case {
    const char* name;
    double discharge;
    double left_on_surface;  // m3 on cell 1
    double error;
  };
  const balance_case cases[] = {{"closed by the water left", 8000.0, 2000.0, 0.0},
                                {"exactly one percent", 9900.0, 0.0, 1.0},
                                {"gained five percent", 10500.0, 0.0, -5.0}};
  for (const balance_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    s_->total_precip_volume = 10000.0;
    s_->total_discharge_volume = c.discharge;
    s_->h[1] = c.left_on_surface / 100.0;
    const std::string summary = finish();
    EXPECT_DOUBLE_EQ(s_->overall_balance_error, c.error);
    EXPECT_EQ(summary.find("WARNING"), std::string::npos);
    EXPECT_EQ(printed_, "");
    EXPECT_DOUBLE_EQ(s_->final_surface_volume, c.left_on_surface);
  }
}

TEST_F(RunFinishTest, PerennialLakeCellsHoldNoSurfaceWater) {
  s_->chan_lakes = 1;
  l_alloc(&s_->lake_mask, 4, "lake_mask");
  s_->lake_mask[2] = 1;
  s_->h[1] = 0.5;
  s_->h[2] = 3.0;
  s_->lake_volume = {0.0, 40.0};
  finish();
  EXPECT_DOUBLE_EQ(s_->final_surface_volume, 50.0);
  EXPECT_DOUBLE_EQ(s_->final_lake_volume, 40.0);
}

TEST_F(RunFinishTest, SimpleSoilBalanceTakesTheGroundwaterEvaporationAsAVolume) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 1;
  d_alloc(&s.Ws1, 4, "Ws1");
  s.Ws1[1] = 140.0;  // cm over 100 m2: 140 m3
  s.total_infil_volume = 50.0;
  s.init_soil_volume = 100.0;
  s.init_simple_soil_volume = 100.0;
  s.total_et_volume = 11.0;
  s.gw_et_depth_sum = 0.01;
  const std::string summary = finish();
  EXPECT_DOUBLE_EQ(s.final_simple_soil_volume, 140.0);
  EXPECT_TRUE(summary.ends_with(
      "Simple soil moisture mass balance =                        0.000000 percent \n\n\n"))
      << summary;
  EXPECT_NE(summary.find("Initial volume in soil over simple soil depth           100.00 \n"),
            std::string::npos);
}

}  // namespace

namespace {

// The basin of the lumped valley after two hourly updates that drained 3.5 and 3.24 mm and
// evapotranspired 1 mm.
TEST_F(RunFinishTest, SacramentoSectionReportsTheBasinAndReplacesTheRunTotals) {
  s_->sacramento = 1;
  s_->cell_count = 18;
  s_->watershed_area = 1800.0;
  T_1_free(&s_->h);
  d_alloc(&s_->h, 18, "h");
  fland_params& p = s_->sac_params;
  p.uztwm = 50, p.uzfwm = 20, p.lztwm = 100, p.lzfsm = 50, p.lzfpm = 200;
  s_->uztwc_init = 50, s_->uzfwc_init = 5, s_->lztwc_init = 100, s_->lzfpc_init = 100;
  s_->lzfsc_init = 20;
  p.uztwc = 50, p.uzfwc = 0, p.lztwc = 100, p.lzfsc = 20.25, p.lzfpc = 97.01;
  s_->sac_initial_storage = s_->sac_vol_initial = 275.0;
  s_->sac_aet_total = s_->sac_vol_et = 1.0;
  s_->sac_runoff_total = 6.74;
  s_->sac_deep_total = 0.5;
  s_->sac_baseflow_volume = 12.132;
  s_->total_precip_volume = 1.0;
  const std::string text = finish();
  EXPECT_NE(text.find("\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n"
                      "as incorporated in the VESKA\n"
                      "Model.  Internal SAC-SMA mass conservation check.\n\n"
                      "Initial state variable values:\n"
                      "uztwc:      50.000 mm,   100.00%\nuzfwc:       5.000 mm,    25.00%\n"
                      "lztwc:     100.000 mm,   100.00%\nlzfpc:     100.000 mm,    50.00%\n"
                      "lzfsc:      20.000 mm,    40.00%\nFinal state variable values:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Final state variable values:\n"
                      "uztwc:      50.000 mm,   100.00%\nuzfwc:       0.000 mm,     0.00%\n"
                      "lztwc:     100.000 mm,   100.00%\nlzfpc:      97.010 mm,    48.51%\n"
                      "lzfsc:      20.250 mm,    40.50%\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Initial subsurface storage(mm):           275.000\n"), std::string::npos);
  EXPECT_NE(text.find("Subsurface runoff (mm):                     6.740\n"), std::string::npos);
  // 275 - 1 evapotranspired - 6.74 runoff - 0.5 deep recharge - 267.26 left = -0.5 mm; in
  // volumes the deep recharge is left out: (275 - 1 - 6.74 - 267.26) x 1.8 = 0.
  EXPECT_NE(text.find("Final volume of subsurface water (mm):    267.260\n"
                      "Residual (neg. means mass created (mm):    -0.500\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Residual=                0.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Initial volume=        495.0\nVolume of ET=            1.8\n"
                      "Volume of precip=        0.0\nVolume of outflow=      12.1\n"
                      "Final volume=          481.1\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("Final volume=          481.1"), text.find("SIMULATION TOTALS"));
  EXPECT_DOUBLE_EQ(s_->init_soil_volume, 150.0 * 1.8);
  EXPECT_DOUBLE_EQ(s_->init_gw_volume, 125.0 * 1.8);
  EXPECT_DOUBLE_EQ(s_->sac_deep_recharge, 0.5 * 1.8);  // turned into m3 in place
  EXPECT_NE(text.find("Total recharge to deep g.w.=                              0.90\n"),
            std::string::npos)
      << text;
  EXPECT_DOUBLE_EQ(s_->river_to_gw_volume, 12.132);
  EXPECT_DOUBLE_EQ(s_->total_et_volume, 1.0 * 1.8);
}

}  // namespace

namespace {

// A run that starts under snow which neither melts nor grows: the snow is storage at both ends.
TEST_F(RunFinishTest, SnowAtTheStartIsStorageLikeTheSnowAtTheEnd) {
  s_->snow_fell = 1;
  d_alloc(&s_->snowdepth, 4, "snowdepth");
  for (int i = 1; i <= 4; ++i) s_->snowdepth[i] = 0.25;
  s_->init_snow_volume = 4 * 0.25 * 100.0;
  s_->total_precip_volume = 10.0;
  s_->total_discharge_volume = 10.0;
  const std::string summary = finish();
  EXPECT_NE(summary.find("Final volume of snow=                                   100.00\n"),
            std::string::npos)
      << summary;
  EXPECT_NEAR(s_->overall_balance_error, 0.0, 1e-12);
  EXPECT_NEAR(s_->surface_balance_error, 0.0, 1e-12);
}

// The canopy's snow is storage at both ends and its sublimation leaves the run, in both
// balances; the cells hold 0.05 m each (20 m3) where the canopy ends with snow.
TEST_F(RunFinishTest, CanopySnowIsStorageAndItsSublimationALoss) {
  struct canopy_case {
    const char* name;
    double precip, discharge, canopy_start, canopy_end_depth, sublimated;
    double overall, surface;
  };
  const canopy_case cases[] = {
      {"all sublimated", 10.0, 10.0, 20.0, 0.0, 20.0, 0.0, 0.0},
      {"caught and held", 30.0, 10.0, 0.0, 0.05, 0.0, 0.0, 0.0},
      // 30 m3 in and stored, 40 found: a third created, against S0 + I and Is + Ss1 = 30.
      {"too much sublimated", 10.0, 10.0, 20.0, 0.05, 10.0, -100.0 / 3.0, -100.0 / 3.0},
  };
  for (const canopy_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    s_->snow_canopy_intercept = 1;
    d_alloc(&s_->Intercepted_Snow, 4, "Intercepted_Snow");
    for (int i = 1; i <= 4; ++i) s_->Intercepted_Snow[i] = c.canopy_end_depth;
    s_->init_canopy_snow_volume = c.canopy_start;
    s_->canopy_sublimation_volume = c.sublimated;
    s_->total_precip_volume = c.precip;
    s_->total_discharge_volume = c.discharge;
    const std::string summary = finish();
    EXPECT_NEAR(s_->final_canopy_snow_volume, c.canopy_end_depth * 400.0, 1e-12);
    // The snow row keeps the snow on the ground only.
    EXPECT_NE(summary.find("Final volume of snow=                                     0.00\n"),
              std::string::npos);
    EXPECT_NEAR(s_->overall_balance_error, c.overall, 1e-9);
    EXPECT_NEAR(s_->surface_balance_error, c.surface, 1e-9);
  }
}

}  // namespace

namespace {

// A run that holds and receives no water has nothing to lose, with the Sacramento stores too.
TEST_F(RunFinishTest, EmptyRunPrintsZeroErrors) {
  const std::string summary = finish();
  EXPECT_NE(summary.find("Mass balance error of surface components =                0.000000 "
                         "percent\n\nOverall mass balance error =                              "
                         "0.000000 percent\n \n"),
            std::string::npos)
      << summary;
  s_ = std::make_unique<main_var_struct>(&rio_);
  SetUp();
  s_->sacramento = 1;
  const std::string sacramento = finish();
  EXPECT_NE(sacramento.find("Mass balance error of surface components =                0.000000 "
                            "percent\n\nOverall mass balance error =                      "
                            "0.000000 percent\n \n*overall"),
            std::string::npos)
      << sacramento;
}

// The lumped valley's basin (1800 m2): the stores start with 275 mm (495 m3) and release 6.74 mm
// (12.132 m3) of base flow and 0.5 mm (0.9 m3) of deep recharge; the channels receive 6.3 m3
// and pass them to the outlet, the rest is on its way. With rain, 10 m3 fall, 4 infiltrate and
// wait for the next update and 6 stay on the surface.
TEST_F(RunFinishTest, SacramentoBalancesCountTheWaterInTransitAndTheDeepRecharge) {
  struct sac_case {
    const char* name;
    double rain;
    double discharge;
    double kept_surface;  // m3 on the surface at both ends
    double kept_lake;     // m3 in a perennial lake at both ends
    double overall;       // positive: water created
    double surface;       // positive: water lost
    void (*more)(main_var_struct&) = nullptr;  // further terms of the case
  };
  const sac_case cases[] = {
      {"dry, closed", 0.0, 6.3, 0.0, 0.0, 0.0, 0.0},
      {"rain, closed", 10.0, 6.3, 0.0, 0.0, 0.0, 0.0},
      {"dry, 1 m3 vanished from the channels", 0.0, 5.3, 0.0, 0.0, -100.0 / 495.0, 100.0 / 6.3},
      // 495 + 10 in; 16.3 reach the surface: 6.3 of base flow and the rain.
      {"rain, 1 m3 vanished from the channels", 10.0, 5.3, 0.0, 0.0, -100.0 / 505.0,
       100.0 / 16.3},
      {"dry, closed with surface and lake water kept", 0.0, 6.3, 2.0, 3.0, 0.0, 0.0},
      // 2 m3 of snow held in the canopy at both ends (0.02 m on cell 1).
      {"dry, closed with snow held in the canopy", 0.0, 6.3, 0.0, 0.0, 0.0, 0.0,
       [](main_var_struct& s) {
         s.snow_canopy_intercept = 1;
         d_alloc(&s.Intercepted_Snow, 18, "Intercepted_Snow");
         s.Intercepted_Snow[1] = 0.02;
         s.init_canopy_snow_volume = 2.0;
       }},
      // The channels' point-source series bring 2 m3 and withdraw as much.
      {"dry, closed with stream point water in and out", 0.0, 6.3, 0.0, 0.0, 0.0, 0.0,
       [](main_var_struct& s) {
         s.chan_point_volume = 2.0;
         s.chan_src_out_total = 2.0;
       }},
      // 1.5 m3 of melt water waiting at both ends; the aquifer takes 0.5 m3 over its head
      // boundaries and 0.75 from XY boundaries and gives 1.25 to them.
      {"dry, closed with melt water kept and the aquifer's boundaries", 0.0, 6.3, 0.0, 0.0, 0.0,
       0.0,
       [](main_var_struct& s) {
         s.melt_present = 1;
         d_alloc(&s.snow_melt_to_ov, 18, "snow_melt_to_ov");
         s.snow_melt_to_ov[1] = 0.015;
         s.init_melt_volume = 1.5;
         s.gw_bound_flux_volume = 0.5;
         s.xy_gw_gain = 0.75;
         s.xy_gw_loss = 1.25;
       }},
  };
  for (const sac_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.sacramento = 1;
    s.cell_count = 18;
    s.watershed_area = 1800.0;
    T_1_free(&s.h);
    d_alloc(&s.h, 18, "h");
    fland_params& p = s.sac_params;
    p.uztwm = 50, p.uzfwm = 20, p.lztwm = 100, p.lzfsm = 50, p.lzfpm = 200;
    s.uztwc_init = 50, s.uzfwc_init = 0, s.lztwc_init = 100, s.lzfpc_init = 100;
    s.lzfsc_init = 25;
    p.uztwc = 50, p.uzfwc = 0, p.lztwc = 100, p.lzfsc = 20.25, p.lzfpc = 97.51;
    s.sac_runoff_total = 6.74;
    s.sac_deep_total = 0.5;
    s.sac_baseflow_volume = 12.132;
    s.sac_baseflow_to_chan = 6.3;
    s.total_discharge_volume = c.discharge;
    if (c.rain > 0.0) {
      s.total_precip_volume = c.rain;
      s.total_infil_volume = 4.0;
      s.sac_infil_depth = 4.0 * 18 / 1800.0;  // sum of the cells' depths, m
      s.h[1] = 0.06;
    }
    s.init_surface_volume = c.kept_surface;
    s.h[2] = c.kept_surface / 100.0;
    if (c.kept_lake > 0.0) {
      s.chan_lakes = 1;
      s.init_lake_volume = c.kept_lake;
      s.lake_volume = {0.0, c.kept_lake};
    }
    if (c.more != nullptr) c.more(s);
    const std::string summary = finish();
    EXPECT_NEAR(s.overall_balance_error, c.overall, 1e-12);
    EXPECT_NEAR(s.surface_balance_error, c.surface, 1e-12);
    for (const char* bad : {"inf percent", "nan percent"}) {
      EXPECT_EQ(summary.find(bad), std::string::npos) << summary;
    }
  }
}

// Four cells of 100 m2 under plain Green-Ampt: the conceptual stores start with 60 mm (24 m3),
// take 2 of the 3 m3 infiltrated (1 waits for the next update) and release 1.2 m3, of which the
// channels receive 1; 10 m3 of rain leave 2 on the surface and 5 reach the channels directly.
TEST_F(RunFinishTest, ConceptualStoresAreStorageOfTheOverallBalance) {
  struct store_case {
    const char* name;
    double discharge;
    double overall;
    double surface;
  };
  const store_case cases[] = {
      {"closed", 6.0, 0.0, 0.0},
      {"half a m3 vanished from the channels", 5.5, 50.0 / 34.0, 50.0 / 13.0},
  };
  for (const store_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.conceptual_gw = 1;
    s.inf_green_ampt = 1;
    s.watershed_area = 400.0;
    s.cgw_initial_storage = 24.0;
    s.congw.slow_content = 51.0;
    s.congw.fast_content = 11.0;
    s.cgw_infil_depth = 0.03;
    s.cgw_infil_prev = 0.02;
    s.cgw_outflow_volume = 1.2;
    s.cgw_outflow_to_chan = 1.0;
    s.total_precip_volume = 10.0;
    s.total_infil_volume = 3.0;
    s.h[1] = 0.02;
    s.total_discharge_volume = c.discharge;
    finish();
    EXPECT_NEAR(s.overall_balance_error, c.overall, 1e-12);
    EXPECT_NEAR(s.surface_balance_error, c.surface, 1e-12);
  }
}

}  // namespace

namespace {

// The run totals of a case; every cell of the four has 100 m2, so 1 cm of a cell array is 1 m3.
struct term_case {
  const char* name;
  void (*set)(main_var_struct&);
  double final_soil;
  double final_simple_soil;
  double direct_evap;
  double overall;
  double surface;
  double simple_soil;
  const char* summary;  // lines of the summary file the case writes, or null
};

void cells(double** array, std::initializer_list<double> values) {
  d_alloc(array, 4, "cells");
  int i = 1;
  for (double v : values) (*array)[i++] = v;
}

// An aquifer of 4 x 5 m x 0.3 x 100 m2 = 600 m3 that held 590 and 20 on the surface; 50 of
// rain, 3 out over its head boundaries. The soil passed 15 down, of which the aquifer took 11;
// 1 more is on its way.
void groundwater_run(main_var_struct& s) {
  s.gw_simulation = 1;
  cells(&s.elevgw, {95.0, 95.0, 95.0, 95.0});
  cells(&s.bottom_elev, {90.0, 90.0, 90.0, 90.0});
  cells(&s.gw_array_porosity, {0.3, 0.3, 0.3, 0.3});
  cells(&s.bottomfav, {1.0, 0.0, 0.0, 0.0});
  s.init_gw_volume = 590.0;
  s.init_surface_volume = 20.0;
  s.h[1] = 0.1;
  s.total_precip_volume = 50.0;
  s.gw_bound_flux_volume = -3.0;
  s.total_infil_volume = 15.0;
  s.total_recharge_volume = 15.0;
  s.gw_recharge_volume = 11.0;
  s.gw_deep_leakage_volume = 0.25;
  s.gw_pumping_volume = 0.75;
  s.total_et_volume = s.direct_evap_volume = 5.0;
  s.total_discharge_volume = 36.0;
}

// Each case moves water through the terms of one option, with every term of its own size, so a
// term left out, counted twice or with the wrong sign opens a balance that should close.
const term_case kTermCases[] = {
    // 3 m3 of direct evaporation booked at the events + 0.5 + 1 + 0 + 2.5 cm still on the
    // cells = 7 m3. Surface: 100 rain = 7 direct evaporation + 63 discharge + 30 infiltration.
    // Overall: 45 soil + 100 = 40 soil + 63 + 12 evaporation + 30 recharge. Soil:
    // 30 + 45 - 40 - (12 - 7) - 30 = 0.
    {"long-term layered soil sums the cells' direct evaporation",
     [](main_var_struct& s) {
       s.long_term = 1;
       s.inf_multi_layer = 1;
       cells(&s.Ws1, {10.0, 20.0, 0.0, 10.0});
       cells(&s.DIRECT_EVAP, {0.5, 1.0, 0.0, 2.5});
       s.direct_evap_volume = 3.0;
       s.init_soil_volume = s.init_simple_soil_volume = 45.0;
       s.total_precip_volume = 100.0;
       s.total_infil_volume = 30.0;
       s.total_discharge_volume = 63.0;
       s.total_et_volume = 12.0;
       s.total_recharge_volume = 30.0;
     },
     40.0, 40.0, 7.0, 0.0, 0.0, 0.0, nullptr},
    // 10 cm in each soil layer (40 m3). Types 1 (first horizon 20 cm, layer 0.4 m) and 2 (30 cm,
    // 0.6 m): cell 1 has the table 1 m down, (1 - 0.4) x 0.25 x 100 = 15 m3 below the layer;
    // cell 2 0.2 m down, none; cell 3 1.1 m down, (1.1 - 0.6) x 0.2 x 100 = 10 m3; cell 4 0.5 m
    // down, inside its 0.6 m layer, none (0.1 x 0.3 x 100 = 3 m3 with the first type's depth).
    // Overall: 65 at the start, 65 at the end.
    {"layered soils add the water below each cell's own layer",
     [](main_var_struct& s) {
       s.inf_multi_layer = 1;
       s.water_table = 1;
       cells(&s.Ws1, {10.0, 10.0, 10.0, 10.0});
       cells(&s.elev, {100.0, 100.0, 100.0, 100.0});
       cells(&s.elevgw, {99.0, 99.8, 98.9, 99.5});
       cells(&s.gw_inf_redist_theta, {0.25, 0.4, 0.2, 0.3});
       l_alloc(&s.soiltype, 4, "soiltype");
       s.soiltype[1] = s.soiltype[2] = 1;
       s.soiltype[3] = s.soiltype[4] = 2;
       s.layered_soils[1].depth[0] = 20.0;
       s.layered_soils[2].depth[0] = 30.0;
       s.init_soil_volume = 65.0;
       s.init_simple_soil_volume = 40.0;
     },
     65.0, 40.0, 0.0, 0.0, 0.0, 0.0, nullptr},
    // Cell 1: 10 cm x 0.3 + 20 cm x 0.4 = 11 cm; cell 2: 50 cm x 0.2 = 10 cm, its second node
    // is no layer. 21 m3 in the columns; the soil-moisture layer is not theirs. Overall:
    // 10 soil + 20 rain = 21 soil + 4 evaporation + 5 recharge.
    {"Richards columns hold the soil water",
     [](main_var_struct& s) {
       s.inf_richards = 1;
       cells(&s.Ws1, {50.0, 0.0, 0.0, 0.0});
       l_alloc(&s.numcells, 4, "numcells");
       s.numcells[1] = 3;
       s.numcells[2] = 2;
       s.numcells[3] = s.numcells[4] = 1;
       d2_alloc(4, 3, &s.DZ, "DZ");
       d2_alloc(4, 3, &s.THETA, "THETA");
       s.DZ[1][1] = 10.0, s.THETA[1][1] = 0.3;
       s.DZ[1][2] = 20.0, s.THETA[1][2] = 0.4;
       s.DZ[2][1] = 50.0, s.THETA[2][1] = 0.2;
       s.DZ[2][2] = 5.0, s.THETA[2][2] = 0.5;
       s.init_soil_volume = 10.0;
       s.total_precip_volume = 20.0;
       s.total_infil_volume = 20.0;
       s.total_et_volume = 4.0;
       s.total_recharge_volume = 5.0;
     },
     21.0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr},
    // BMPs take 3 m3 of rain and 8 of overland flow, give 5 back and 2 to the soil below.
    // Overall: 100 soil + 95 rain + 5 = 102 soil + 59 discharge + 10 evaporation + 20 recharge
    // + (3 + 8 - 2). Surface: 95 + 5 = 59 + 30 infiltration + (3 + 8). Soil:
    // 30 + 100 - 102 - 10 - 20 + 2 = 0.
    {"BMPs take and return water",
     [](main_var_struct& s) {
       s.ov_BMP = 1;
       s.inf_redistribution = 1;
       cells(&s.Ws1, {102.0, 0.0, 0.0, 0.0});
       s.init_soil_volume = s.init_simple_soil_volume = 100.0;
       s.total_precip_volume = 95.0;
       s.bmp_precip_volume = 3.0;
       s.bmp_ov_in_volume = 8.0;
       s.bmp_to_ov_volume = 5.0;
       s.bmp_to_gw_volume = 2.0;
       s.total_discharge_volume = 59.0;
       s.total_infil_volume = 30.0;
       s.total_et_volume = 10.0;
       s.total_recharge_volume = 20.0;
     },
     102.0, 102.0, 0.0, 0.0, 0.0, 0.0, nullptr},
    // The same BMPs with 2 m3 left on the surface, which the outlet then lacks: the surface
    // ends with its water and the BMPs' 11 m3 alike.
    {"BMPs take and return water, the surface keeps some",
     [](main_var_struct& s) {
       s.ov_BMP = 1;
       s.inf_redistribution = 1;
       cells(&s.Ws1, {102.0, 0.0, 0.0, 0.0});
       s.h[2] = 0.02;
       s.init_soil_volume = s.init_simple_soil_volume = 100.0;
       s.total_precip_volume = 95.0;
       s.bmp_precip_volume = 3.0;
       s.bmp_ov_in_volume = 8.0;
       s.bmp_to_ov_volume = 5.0;
       s.bmp_to_gw_volume = 2.0;
       s.total_discharge_volume = 57.0;
       s.total_infil_volume = 30.0;
       s.total_et_volume = 10.0;
       s.total_recharge_volume = 20.0;
     },
     102.0, 102.0, 0.0, 0.0, 0.0, 0.0, nullptr},
    // An overland lake starts with 30 m3 and ends with 40: 30 + 20 rain = 40 + 10 discharged.
    {"an overland lake is storage at both ends",
     [](main_var_struct& s) {
       s.overland_lake_map = 1;
       s.olake_count = 1;
       s.olakes = T_alloc<lk>(1);
       s.olakes[1].volume = 40.0;
       s.ov_lake_volume_init = 30.0;
       s.total_precip_volume = 20.0;
       s.total_discharge_volume = 10.0;
     },
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
     "Final volume in overland lakes=                          40.00\n"},
    // Without a soil layer the infiltrated 30 m3 leave the balance, not the 7 of recharge; the
    // river takes 4 and gives 1. Overall and surface: 100 + 1 = 65 + 30 + 4 + 2 evaporated
    // directly from the surface.
    {"plain Green-Ampt books the infiltration as output",
     [](main_var_struct& s) {
       s.inf_green_ampt = 1;
       s.total_precip_volume = 100.0;
       s.gw_to_river_volume = 1.0;
       s.river_to_gw_volume = 4.0;
       s.total_infil_volume = 30.0;
       s.total_recharge_volume = 7.0;
       s.total_discharge_volume = 65.0;
       s.total_et_volume = s.direct_evap_volume = 2.0;
     },
     0.0, 0.0, 2.0, 0.0, 0.0, 0.0, nullptr},
    // The channels' point-source series bring 10 m3 and withdraw 4: the withdrawal leaves both
    // balances. Overall and surface: 100 + 10 = 30 + 76 + 4.
    {"stream point sinks leave the balances",
     [](main_var_struct& s) {
       s.inf_green_ampt = 1;
       s.total_precip_volume = 100.0;
       s.chan_point_volume = 10.0;
       s.chan_src_out_total = 4.0;
       s.total_infil_volume = 30.0;
       s.total_discharge_volume = 76.0;
     },
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
     "Total channel point sources=                             10.00\n\n"},
    // With redistribution the soil keeps 23 of the 30 m3 and the 7 of recharge leave; an event
    // run leaves the cells' direct evaporation alone. Overall: 100 = 23 + 70 + 7.
    {"Green-Ampt with redistribution books the recharge",
     [](main_var_struct& s) {
       s.inf_green_ampt = 1;
       s.inf_redistribution = 1;
       cells(&s.Ws1, {3.0, 20.0, 0.0, 0.0});
       cells(&s.DIRECT_EVAP, {1.0, 1.0, 1.0, 1.0});
       s.total_precip_volume = 100.0;
       s.total_infil_volume = 30.0;
       s.total_recharge_volume = 7.0;
       s.total_discharge_volume = 70.0;
     },
     23.0, 23.0, 0.0, 0.0, 0.0, 0.0, nullptr},
    // A perennial lake that starts with 30 m3 and ends with 40: it takes 12 m3 from the aquifer
    // and gives it 3, and evaporates 1. Overall: 30 + 20 rain + 12 = 40 + 18 discharge + 3 + 1.
    // Surface: 20 + 12 + 30 = 3 + 18 + 1 + 40. Of the 20 m3 into the lake 5 fell as rain on it
    // and 12 came from the aquifer, so 3 came overland; of the 9 out 6 went overland;
    // 20 - 9 - 40 + 30 - 1 = 0 m3 of lake error, the rain counted once.
    {"a perennial lake exchanges water with the aquifer",
     [](main_var_struct& s) {
       s.chan_lakes = 1;
       s.m_lake = 1;
       s.lake_volume = {0.0, 40.0};
       s.init_lake_volume = 30.0;
       s.total_lake_rain_volume = 5.0;
       s.lake_in_total = 20.0;
       s.lake_out_total = 9.0;
       s.lake_evap_total = 1.0;
       s.gw_to_lake_volume = 12.0;
       s.lake_to_gw_volume = 3.0;
       s.total_precip_volume = 20.0;
       s.total_discharge_volume = 18.0;
     },
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
     "Volume precip to lakes=                                   5.00\n"
     "Volume of overland flow into lakes=                       3.00\n"
     "Volume of overland flow from lakes=                       6.00\n"
     "Volume of lake evap=                                      1.00\n"
     "Total flux from lakes to gw=                              3.00\n"
     "Total flux from gw to lakes=                             12.00\n"},
    // The drains end with 2 m3 of the 100 of rain, the outlet has the other 98. The surface
    // counts what the drain network gave as initial storage: (100 + 1.5 + 0.5) + (6 + 3) -
    // (98 + 2 + 4) = 7 m3 of 102 unaccounted. Drains: (1 + 2 + 4 + 8) - 0.5 - 1.5 - 3 - 6 - 2
    // = 2 m3.
    {"both drain networks",
     [](main_var_struct& s) {
       s.storm_sewer = 1;
       s.storm_drain = 1;
       s.sewer_tile_in = 1.0;
       s.sewer_ov_in = 2.0;
       s.drain_ov_in = 4.0;
       s.drain_tile_in = 8.0;
       s.sewer_to_ov = 0.5;
       s.sewer_to_chan = 1.5;
       s.drain_to_ov = 3.0;
       s.drain_to_chan = 6.0;
       s.drain_to_sewer = 0.25;
       s.sewer_volume_final = 2.0;
       s.total_precip_volume = 100.0;
       s.total_discharge_volume = 98.0;
     },
     0.0, 0.0, 0.0, 0.0, 700.0 / 102.0, 0.0,
     "\nVolume of overland to subsurface drains                   6.00\n"
     "Volume of subsurface drains to overland                   3.50\n"
     "Volume of subsurface drains to channels                   7.50\n"
     "Volume of groundwater to tile drains                      9.00\n"
     "Volume of non superlink drain to superlink                0.25\n"
     "\nMass balance error of surface components =                6.862745 percent\n\n"
     "Overall mass balance error =                              0.000000 percent\n \n"
     "Subsurface drain mass bal error m^3=                      2.00\n\n"},
    // An outer model's depths on the edge: 5 m3 gained from a specified discharge and 3 from a
    // specified head, 4 lost to the head, 2 to a slope and 1 from the discharge boundary.
    // Overall and surface: 100 + 8 = 101 + 7.
    {"XY overland depths book the boundary totals",
     [](main_var_struct& s) {
       s.xy_ov_depth_input = 1;
       s.inf_green_ampt = 1;
       s.ov_bdy_head_out = 4.0;
       s.ov_bdy_head_in = 3.0;
       s.ov_bdy_slope_out = 2.0;
       s.ov_bdy_q_in = 5.0;
       s.ov_bdy_q_out = 1.0;
       s.ov_bdy_q_unmet = 0.5;
       s.total_precip_volume = 100.0;
       s.total_discharge_volume = 101.0;
     },
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
     "Volume overland lost to specified head boundary:                   4.00\n"
     "Volume overland gained from specified head boundary:               3.00\n"
     "Volume overland lost to specified slope boundary:                  2.00\n"
     "Volume overland gained from specified discharge boundary:          5.00\n"
     "Volume overland lost from specified discharge boundary:            1.00\n"
     "Volume of overland specified discharge boundary unmet:             0.50\n"},
    // The same with stages, and 1 m3 of the 108 in lost.
    {"XY overland stages book the boundary totals",
     [](main_var_struct& s) {
       s.xy_ov_stage_input = 1;
       s.inf_green_ampt = 1;
       s.ov_bdy_head_out = 4.0;
       s.ov_bdy_head_in = 3.0;
       s.ov_bdy_slope_out = 2.0;
       s.ov_bdy_q_in = 5.0;
       s.ov_bdy_q_out = 1.0;
       s.total_precip_volume = 100.0;
       s.total_discharge_volume = 100.0;
     },
     0.0, 0.0, 0.0, 100.0 / 108.0, 100.0 / 108.0, 0.0,
     "Volume overland gained from specified discharge boundary:          5.00\n"},
    // A soil that starts with half a cubic metre takes 8 m3 in and 2 from the BMPs, and ends
    // with 9.5: 1 m3 lost. Soil: 100 x 1 / (8 + 0.5). Overall: (0.5 + 10 - 9.5) / 10.5; the
    // BMPs' 2 m3 went from the surface to the soil.
    {"a soil of half a cubic metre is measured against its initial volume",
     [](main_var_struct& s) {
       s.ov_BMP = 1;
       s.inf_redistribution = 1;
       cells(&s.Ws1, {9.5, 0.0, 0.0, 0.0});
       s.init_soil_volume = s.init_simple_soil_volume = 0.5;
       s.total_precip_volume = 10.0;
       s.total_infil_volume = 8.0;
       s.bmp_ov_in_volume = 2.0;
       s.bmp_to_gw_volume = 2.0;
     },
     9.5, 9.5, 0.0, 100.0 / 10.5, 0.0, 100.0 / 8.5, nullptr},
    // The aquifer of groundwater_run. Overall: 610 + 47 = 600 + 10 surface + 1 on its way + 36
    // discharge + 5 evaporated + 4 + 0.25 leakage + 0.75 pumping. Surface: (50 + 20) - (5 + 36 +
    // 15 + 10) of 50 + 10.
    {"groundwater run books the recharge the aquifer did not take, leakage and pumping",
     [](main_var_struct& s) {
       groundwater_run(s);
     },
     0.0, 0.0, 5.0, 0.0, 400.0 / 60.0, 0.0, nullptr},
    // The same aquifer, started 1 m3 lower, gained 2 and lost 1 at its XY boundaries:
    // 609 + 47 + 2 = 611 + 46 + 1.
    {"groundwater run books what its XY boundaries gave and took",
     [](main_var_struct& s) {
       groundwater_run(s);
       s.init_gw_volume = 589.0;
       s.xy_gw_gain = 2.0;
       s.xy_gw_loss = 1.0;
     },
     0.0, 0.0, 5.0, 0.0, 400.0 / 60.0, 0.0, nullptr},
    // Half a cubic metre of rain, half of it to the outlet: 50 percent lost, however small.
    {"a run with less than a cubic metre",
     [](main_var_struct& s) {
       s.inf_green_ampt = 1;
       s.total_precip_volume = 0.5;
       s.total_discharge_volume = 0.25;
     },
     0.0, 0.0, 0.0, 50.0, 50.0, 0.0, nullptr},
    // The same half cubic metre falls on 2 m3 of surface water, and 2 reach the outlet: the
    // surface error is still taken over the inputs and the final storage, 0.5 of 0.5 + 0; the
    // overall one over the initial storage and the inputs, 0.5 of 2.5.
    {"a run with less than a cubic metre of inputs and water at the start",
     [](main_var_struct& s) {
       s.inf_green_ampt = 1;
       s.total_precip_volume = 0.5;
       s.init_surface_volume = 2.0;
       s.total_discharge_volume = 2.0;
     },
     0.0, 0.0, 0.0, 20.0, 100.0, 0.0, nullptr},
    // The aquifer of groundwater_run under BMPs that take 3 m3 of rain and 8 of overland flow,
    // give 7 back and 2 to the aquifer: overall 657 + 7 = 657 + (3 + 8 - 2) - 2; surface
    // (70 + 7) - (66 + 11) of 60 + 7 + 11.
    {"groundwater run with BMPs takes their seepage out once more",
     [](main_var_struct& s) {
       groundwater_run(s);
       s.ov_BMP = 1;
       s.bmp_precip_volume = 3.0;
       s.bmp_ov_in_volume = 8.0;
       s.bmp_to_ov_volume = 7.0;
       s.bmp_to_gw_volume = 2.0;
     },
     0.0, 0.0, 5.0, 0.0, 0.0, 0.0, nullptr},
};

TEST_F(RunFinishTest, EachOptionBooksItsTermsInTheBalances) {
  for (const term_case& c : kTermCases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    c.set(*s_);
    const std::string summary = finish();
    if (c.summary != nullptr) {
      EXPECT_NE(summary.find(c.summary), std::string::npos) << summary;
    }
    EXPECT_NEAR(s_->final_soil_volume, c.final_soil, 1e-9);
    EXPECT_NEAR(s_->final_simple_soil_volume, c.final_simple_soil, 1e-9);
    EXPECT_NEAR(s_->direct_evap_volume, c.direct_evap, 1e-9);
    EXPECT_NEAR(s_->overall_balance_error, c.overall, 1e-9);
    EXPECT_NEAR(s_->surface_balance_error, c.surface, 1e-9);
    EXPECT_NEAR(s_->simple_soil_balance, c.simple_soil, 1e-9);
  }
}

}  // namespace

namespace {

// Balances with nothing in: no input and no initial storage, or no input but initial storage.
// Water found where nothing came in or was stored was created (-100 percent, +100 in the
// Sacramento overall line, whose positive sign means created); a balance where nothing moved
// has no error.
TEST_F(RunFinishTest, BalancesWithoutInputReportCreatedWater) {
  struct no_input_case {
    const char* name;
    void (*set)(main_var_struct&);
    double overall;
    double surface;
    double simple_soil;
    const char* lines;  // the error lines the summary writes
  };
  const no_input_case cases[] = {
      {"5 m3 discharged from an empty basin",
       [](main_var_struct& s) { s.total_discharge_volume = 5.0; }, -100.0, -100.0, 0.0,
       "Mass balance error of surface components =              -100.000000 percent\n\n"
       "Overall mass balance error =                           -100.000000 percent\n \n"},
      // 3 cm on a cell of 100 m2: 3 m3 found in a soil that started dry and took nothing in.
      {"3 m3 found in a dry soil",
       [](main_var_struct& s) {
         s.inf_redistribution = 1;
         cells(&s.Ws1, {3.0, 0.0, 0.0, 0.0});
       },
       -100.0, 0.0, -100.0,
       "Mass balance error of surface components =                0.000000 percent\n\n"
       "Overall mass balance error =                           -100.000000 percent\n \n"
       "Simple soil moisture mass balance =                     -100.000000 percent \n\n"},
      {"a soil layer in which nothing moved", [](main_var_struct& s) { s.inf_redistribution = 1; },
       0.0, 0.0, 0.0,
       "Mass balance error of surface components =                0.000000 percent\n\n"
       "Overall mass balance error =                              0.000000 percent\n \n"
       "Simple soil moisture mass balance =                        0.000000 percent \n\n"},
      // 10 m3 on the surface at the start, 4 discharged and 2 left: 4 of the 10 lost.
      {"surface water at the start, 4 m3 lost",
       [](main_var_struct& s) {
         s.init_surface_volume = 10.0;
         s.total_discharge_volume = 4.0;
         s.h[1] = 0.02;
       },
       40.0, 40.0, 0.0, nullptr},
      // The soil starts dry and takes in 10 m3, of which it holds 8.
      {"a dry soil that lost 2 of the 10 m3 it took in",
       [](main_var_struct& s) {
         s.inf_redistribution = 1;
         cells(&s.Ws1, {8.0, 0.0, 0.0, 0.0});
         s.total_precip_volume = 10.0;
         s.total_infil_volume = 10.0;
       },
       20.0, 0.0, 20.0, nullptr},
      {"Sacramento: 5 m3 discharged from empty stores",
       [](main_var_struct& s) {
         s.sacramento = 1;
         s.total_discharge_volume = 5.0;
       },
       100.0, -100.0, 0.0,
       "Mass balance error of surface components =              -100.000000 percent\n\n"
       "Overall mass balance error =                    100.000000 percent\n \n"},
  };
  for (const no_input_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    c.set(*s_);
    const std::string summary = finish();
    EXPECT_NEAR(s_->overall_balance_error, c.overall, 1e-12);
    EXPECT_NEAR(s_->surface_balance_error, c.surface, 1e-12);
    EXPECT_NEAR(s_->simple_soil_balance, c.simple_soil, 1e-12);
    if (c.lines != nullptr) {
      EXPECT_NE(summary.find(c.lines), std::string::npos) << summary;
    }
  }
}

}  // namespace

namespace {

// A run of plain Green-Ampt without lakes or groundwater writes only the rows every run has.
// S0 = 33, inputs 100 rain + 1 + 2 point sources, S1 = 5 on the surface, outputs 96 discharged
// + 4 evaporated + 30 infiltrated + 0.5 sublimated from the canopy: 0.5 of 136 lost; the
// surface loses the same 0.5 of 103 + 5.
TEST_F(RunFinishTest, PlainGreenAmptRunWritesTheRowsEveryRunHas) {
  main_var_struct& s = *s_;
  s.inf_green_ampt = 1;
  s.init_surface_volume = 11.0;
  s.init_chan_volume = 22.0;
  s.h[1] = 0.05;
  s.total_precip_volume = 100.0;
  s.interception_volume = 3.0;
  s.canopy_sublimation_volume = 0.5;
  s.total_infil_volume = 30.0;
  s.total_et_volume = s.direct_evap_volume = 4.0;
  s.total_recharge_volume = 7.0;
  s.ov_point_source_volume = 1.0;
  s.chan_point_volume = 2.0;
  s.chan_lateral_volume = 60.0;
  s.total_discharge_volume = 96.0;
  const std::string summary = finish();
  const std::string expected =
      "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \n"
      "All volumes are in cubic meters \n \n"
      "Initial volume on surface=                               11.00 \n"
      "Initial volume in channels=                              22.00 \n"
      "Initial volume in soils=                                  0.00 \n"
      "Initial volume in groundwater=                            0.00 \n"
      "\n"
      "Final volume on surface=                                  5.00\n"
      "Final volume in channels=                                 0.00\n"
      "Final volume in soils=                                    0.00\n"
      "Final volume in groundwater=                              0.00\n"
      "Final volume of snow=                                     0.00\n"
      "Final volume of melt water =                              0.00\n"
      "\n"
      "Total amount of precip=                                 100.00\n"
      "Total amount of interception=                             3.00\n"
      "Total amount of canopy sublimation=                       0.50\n"
      "Total amount of infiltration=                            30.00\n"
      "Total amount of evaporation=                              4.00\n"
      "Total direct evaporation=                                 4.00\n"
      "Total amount of exfiltration=                             0.00\n"
      "\n"
      "Total downward flux from unsaturated zone=                7.00\n"
      "Total flux of gw across bounds=                           0.00\n"
      "Total overland point sources=                             1.00\n"
      "Total channel point sources=                              2.00\n\n"
      "\n"
      "Total lateral inflow into channels=                      60.00\n"
      "Total amount of discharge=                               96.00\n"
      "\n"
      "Mass balance error of surface components =                0.462963 percent\n\n"
      "Overall mass balance error =                              0.367647 percent\n \n";
  EXPECT_EQ(summary.substr(0, expected.size()), expected);
  EXPECT_EQ(summary.find("Simple soil"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("WARNING"), std::string::npos) << summary;
}

// The river lines: the exchange writes what the river lost, and with a water table what it
// gained.
TEST_F(RunFinishTest, RiverLinesFollowTheExchangeAndTheWaterTable) {
  struct river_case {
    const char* name;
    int64_t stream_loss;
    int64_t water_table;
    bool loss_line;
    bool gain_line;
  };
  const river_case cases[] = {{"stream loss alone", 1, 0, true, false},
                              {"stream loss under a water table", 1, 1, true, true},
                              {"a water table alone", 0, 1, false, false}};
  for (const river_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    s_->stream_loss = c.stream_loss;
    s_->water_table = c.water_table;
    s_->river_to_gw_volume = 4.0;
    s_->gw_to_river_volume = 1.0;
    const std::string summary = finish();
    EXPECT_EQ(summary.find("Total flux from river to gw=                              4.00\n") !=
                  std::string::npos,
              c.loss_line)
        << summary;
    EXPECT_EQ(summary.find("Total flux from gw to river=                              1.00\n") !=
                  std::string::npos,
              c.gain_line)
        << summary;
  }
}

}  // namespace

namespace {

// The aquifer of 4 x (95 - 90) m x 0.3 x 100 m2 = 600 m3 started with 590; it took 12 m3 of
// recharge, lost 3 over its head boundaries, gained 2 and lost 4 at XY boundaries: 3 m3 of the
// 590 unaccounted.
TEST_F(RunFinishTest, GroundwaterSectionWritesEachTermAndTheErrorAgainstTheInitialVolume) {
  main_var_struct& s = *s_;
  s.gw_simulation = 1;
  s.water_table = 1;
  s.stream_loss = 1;
  cells(&s.elevgw, {95.0, 95.0, 95.0, 95.0});
  cells(&s.bottom_elev, {90.0, 90.0, 90.0, 90.0});
  cells(&s.gw_array_porosity, {0.3, 0.3, 0.3, 0.3});
  s.init_gw_volume = 590.0;
  s.sat_unsat_volume = 7.0;
  s.exfiltration_volume = 1.5;
  s.gw_recharge_volume = 11.0;
  s.gw_recharge_input_volume = 12.0;
  s.gw_bound_flux_volume = -3.0;
  s.gw_deep_leakage_volume = 0.25;
  s.gw_pumping_volume = 0.75;
  s.sewer_tile_in = 0.5;
  s.drain_tile_in = 1.0;
  s.xy_gw_gain = 2.0;
  s.xy_gw_loss = 4.0;
  s.river_to_gw_volume = 6.0;
  s.gw_to_river_volume = 2.5;
  const std::string summary = finish();
  EXPECT_DOUBLE_EQ(s.final_gw_volume, 600.0);
  EXPECT_NEAR(s.gw_balance_error, 300.0 / 590.0, 1e-12);
  const std::string section =
      "\n \nGROUNDWATER CALCULATIONS \n\n"
      "GW volume start =                        590.00 \n"
      "GW volume end =                          600.00 \n"
      "Sat/unsat. volume (into gw) =              7.00 \n"
      "Exfiltration back on overland =            1.50 \n"
      "Recharge to groundwater =                 11.00 \n"
      "Flux across head boundaries=              -3.00 \n"
      "Leakage to deep aquifer+                   0.25 \n"
      "Pumping                                    0.75 \n"
      "To tile drains                             1.50 \n"
      "Gain from XY boundaries                    2.00 \n"
      "Loss to XY boundaries                      4.00 \n"
      "Total flux from river to gw=               6.00\n"
      "Total flux from gw to river=               2.50\n"
      "Total inputs to groundwater=              12.00 \n"
      "Mass Balance error =                       0.51 %  \n"
      "\nIf you have any head boundaries \n";
  EXPECT_EQ(summary.substr(0, section.size()), section);
  EXPECT_LT(summary.find("soil moisture in the unsaturated zone \n"),
            summary.find("SIMULATION TOTALS"));
  EXPECT_NE(summary.find("Total recharge inputs to groundwater=                    12.00\n"
                         "Total pumping from groundwater=                           0.75\n"
                         "Total downward flux from unsaturated zone="),
            std::string::npos)
      << summary;
}

}  // namespace

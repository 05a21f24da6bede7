// The snowmelt step on a hand-filled record of one cell.
#include "snow_melt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "snap_snow_pack.h"
#include "snow_record.h"

namespace {

// A temperature-index cell of 25 cm of snow at 5 degrees on 10 January.
void mild_january_snow(main_var_struct& s) {
  s.nwsrfs_snow = 1;
  s.current_month = 1;
  s.current_day = 10;
  s.MF_Max[1] = s.MF_Min[1] = 0.9;
  s.snowdepth[1] = 0.25;
  s.temper_gridded[1] = 5.0;
}

TEST(SnowMeltDates, DayCountSinceMarch21) {
  struct row {
    int64_t month, day, days;
  };
  for (const row& r : {row{3, 21, 0}, row{3, 31, 10}, row{4, 1, 11}, row{3, 20, 364},
                       row{1, 1, 286}, row{12, 31, 285}}) {
    EXPECT_EQ(Calculate_day_since_March_21st(r.month, r.day) + r.day, r.days)
        << r.month << "/" << r.day;
  }
}

TEST(SnowMeltDates, MonthOutsideTheYearWarnsAndGivesZero) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Calculate_day_since_March_21st(13, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WE HAVE A PROBLEM WITH THE DATES!!!");
}

class SnowMeltTest : public ::testing::Test {
 protected:
  snow_record r_;
  main_var_struct& s_ = *r_;
  void SetUp() override {
    s_.nwsrfs_snow = 1;
    s_.current_month = 1;
    s_.current_day = 10;
    s_.MF_Max[1] = s_.MF_Min[1] = 0.9;
    s_.snowdepth[1] = 0.25;
    s_.vel_gridded[1] = 2.057776;
  }
};

TEST_F(SnowMeltTest, TemperatureIndexMeltAboveTheHoldingCapacity) {
  s_.temper_gridded[1] = 5.0;
  EXPECT_EQ(snow_melt(s_, 3600.0), 1);
  // Mn 0.75 mm; capacity 0.2375 * 0.05 mm stays as held water.
  EXPECT_NEAR(s_.snowdepth[1], 0.249261875, 1e-12);
  EXPECT_NEAR(s_.Wq[1], 0.011875, 1e-12);
  EXPECT_NEAR(s_.snow_melt_to_ov[1], 7.38125e-4, 1e-12);
  EXPECT_NEAR(s_.Melt_Waves[1][1][0], 7.38125e-4, 1e-12);
  EXPECT_EQ(s_.Melt_Waves[1][1][1], s_.Melt_Waves[1][1][0]);
  EXPECT_EQ(s_.melt_present, 1);
  EXPECT_EQ(s_.melt_occurred[1], 1);
}

TEST_F(SnowMeltTest, SnowfallBelowFreezingBuildsTheHeatDeficit) {
  s_.temper_gridded[1] = -5.0;
  s_.SNOW_PRECIP_6HR[1][1] = 2.0;
  s_.ATI_2[1] = -5.0;  // no deficit from the melt factor
  snow_melt(s_, 3600.0);
  EXPECT_NEAR(s_.D_2[1], 0.25, 1e-12);
  EXPECT_EQ(s_.snow_melt_to_ov[1], 0.0);
  EXPECT_EQ(s_.snowdepth[1], 0.25);
}

TEST_F(SnowMeltTest, RainOnSnowNeedsTheSixHourMeanAndTheNewestHour) {
  struct row {
    const char* name;
    double slots[7];
    bool rain_melt;
  };
  const row rows[] = {
      {"wet six hours", {0, 1.0, 2.0, 2.0, 2.0, 2.0, 2.0}, true},
      {"dry newest hour", {0, 0.2, 2.0, 2.0, 2.0, 2.0, 2.0}, false},
      {"mean at 1.5", {0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    snow_record fresh;
    main_var_struct& s = *fresh;
    mild_january_snow(s);
    for (int k = 1; k <= 6; ++k) s.SNOW_PRECIP_6HR[1][k] = r.slots[k];
    testing::internal::CaptureStdout();
    snow_melt(s, 3600.0);
    // Only one of the two melt terms is ever positive, so neither case reports a clash.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Rain melt replaces the melt-factor melt of 0.75 mm.
    const double mr = 6.12e-10 * (std::pow(278.15, 4) - std::pow(273.15, 4));
    const double input = r.rain_melt ? mr : 0.75;
    EXPECT_NEAR(s.snow_melt_to_ov[1], (input - 0.011875) / 1000.0, 1e-12);
  }
}

TEST_F(SnowMeltTest, EnergyBalanceMeltOfTheWorkedHour) {
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.temper_gridded[1] = 5.0;
  snow_melt(s_, 3600.0);
  const double f = 0.0002 * 2.057776 / 1000.0 * 3600.0;
  const double es = 2.749e8 * std::exp(-4278.6 / 247.8);
  const double q = 4.956e-9 * std::pow(278.15, 4) - 27.0 + (0.5 * es - 6.11) * 600.0 * f +
                   0.00061 * 1013.25 * 600.0 * f * 5.0;
  EXPECT_NEAR(q, 3.856616, 1e-6);
  EXPECT_NEAR(0.25 - s_.snowdepth[1], q / 80.0 * 0.01, 1e-12);
  // The pack loses exactly what the melt layers receive.
  EXPECT_NEAR(0.25 - s_.snowdepth[1], s_.snow_melt_to_ov[1], 1e-15);
}

TEST_F(SnowMeltTest, EnergyDeficitOfAColdHourMeltsNothing) {
  // At -10 C the pack loses more energy than it gains; that builds no negative melt water.
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.temper_gridded[1] = -10.0;
  EXPECT_EQ(snow_melt(s_, 3600.0), 1);
  EXPECT_EQ(s_.snowdepth[1], 0.25);
  EXPECT_EQ(s_.snow_melt_to_ov[1], 0.0);
  EXPECT_EQ(s_.Melt_Waves[1][1][0], 0.0);
  EXPECT_EQ(s_.melt_present, 0);
  EXPECT_EQ(s_.melt_occurred[1], 0);
}

TEST_F(SnowMeltTest, VanishedPackResetsTheCellAndReportsNoSnow) {
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.temper_gridded[1] = 20.0;
  s_.snowdepth[1] = 1e-4;
  s_.Wq[1] = 0.3;
  s_.snap_veska_params[1][5] = 4.0;
  EXPECT_EQ(snow_melt(s_, 3600.0), 0);
  EXPECT_EQ(s_.snowdepth[1], 0.0);
  EXPECT_NEAR(s_.snow_melt_to_ov[1], 1e-4, 1e-18);
  EXPECT_EQ(s_.Wq[1], 0.0);
  EXPECT_EQ(s_.snowdepth_m[1], 0.0);
  EXPECT_EQ(s_.snap_veska_params[1][5], 0.0);
  EXPECT_EQ(s_.snap_veska_params[1][7], 0.07);
}

TEST_F(SnowMeltTest, RetentionLayersTakeTheMeltAsANewWave) {
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.snap_retention = 1;
  s_.melt_wave_count = 6;
  s_.temper_gridded[1] = 5.0;
  s_.Melt_Waves[1][6][0] = 0.002;
  s_.Melt_Waves[1][6][1] = 0.001;
  s_.snow_melt_to_ov[1] = 0.002;
  testing::internal::CaptureStdout();
  snow_melt(s_, 3600.0);
  // No balance message: the layers hold the old water and the new melt.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const double melt = 0.25 - s_.snowdepth[1];
  EXPECT_NEAR(s_.Melt_Waves[1][6][0], melt, 1e-15);
  EXPECT_EQ(s_.Melt_Waves[1][5][0], 0.002);
  EXPECT_NEAR(s_.snow_melt_to_ov[1], 0.002 + melt, 1e-15);
}

TEST_F(SnowMeltTest, SnowPackModelSuppliesTheDepth) {
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.snap_snow_depth = 1;
  s_.temper_gridded[1] = 5.0;
  s_.hmet_temperature = 5.0;
  s_.snowdepth_m[1] = 0.5;
  s_.snap_veska_params[1][9] = 0.2;  // a light pack compacts within the hour
  snow_melt(s_, 3600.0);
  EXPECT_GT(s_.snowdepth_m[1], 0.0);
  EXPECT_LT(s_.snowdepth_m[1], 0.5);
  EXPECT_EQ(s_.snowdepth_m[1], s_.snap_veska_params[1][5] / 100.0);
  EXPECT_EQ(s_.sn_stat[1][21], 1.0);
}

TEST_F(SnowMeltTest, LakeAndBoundaryCellsAreSkipped) {
  s_.temper_gridded[1] = 5.0;
  s_.ov_boundary = 1;
  s_.boundary_type[1] = 3;
  s_.Wq[1] = 1.0;
  EXPECT_EQ(snow_melt(s_, 3600.0), 0);
  EXPECT_EQ(s_.snowdepth[1], 0.25);
  EXPECT_EQ(s_.Wq[1], 0.0);
}

TEST(SnowMeltLayers, RetentionLayersMoveDownAndKeepTheWater) {
  double rows[7][4] = {};
  double* layers[7];
  for (int k = 0; k <= 6; ++k) layers[k] = rows[k];
  double total = 0.0;
  for (double m : {0.006, 0.0, 0.003}) {
    const double rate = Determine_Vertical_Percolation_Rate_Through_Snow(m, 0.5, 0.6, 0.02, -1.0);
    EXPECT_GE(rate, m / 6.0);
    Create_Melt_Wave(layers, 6, m, rate);
    total += m;
  }
  double sum = 0.0;
  for (int k = 1; k <= 6; ++k) {
    sum += rows[k][0];
    EXPECT_LE(rows[k][1], rows[k][0]);
  }
  EXPECT_NEAR(sum, total, 1e-15);
  EXPECT_EQ(rows[6][0], 0.003);
  EXPECT_EQ(rows[4][0], 0.006);
  EXPECT_GE(rows[4][1], 0.006 / 4.0);
}

TEST(SnowMeltHistory, SixHourHistoryMovesByOneSlot) {
  double rows[2][9] = {{}, {0, 1, 2, 3, 4, 5, 6, 0, 0}};
  double* history[2] = {rows[0], rows[1]};
  Adjust_SNOW_PRECIP_6HR(history, 1);
  const double expected[7] = {0, 0, 1, 2, 3, 4, 5};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(rows[1][k], expected[k]) << k;
}

// Held water capacity of the fixture's 0.25 m pack: 0.2375 m of ice × PLWHC 0.05, in mm.
constexpr double kCapacityMm = 0.011875;

TEST(SnowMeltSeason, MeltFactorFollowsTheSineOfTheDayCount) {
  // MF_Max 1.5 and MF_Min 0.5 at 5 C: melt 5 × (SV + 0.5) / 6 mm. SV = 0.5 sin(2n π / 366) +
  // 0.5 is 0.5 on March 21 (n = 0), 0.99998 on June 21 (n = 92) and 0.00002 on December 21
  // (n = 275).
  struct row {
    int64_t month, day;
    double sv;
  };
  for (const row& r : {row{3, 21, 0.5}, row{6, 21, 0.99998}, row{12, 21, 0.00002}}) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    s.nwsrfs_snow = 1;
    s.current_month = r.month;
    s.current_day = r.day;
    s.MF_Max[1] = 1.5;
    s.MF_Min[1] = 0.5;
    s.snowdepth[1] = 0.25;
    s.temper_gridded[1] = 5.0;
    snow_melt(s, 3600.0);
    const double input = 5.0 * (r.sv + 0.5) / 6.0;
    EXPECT_NEAR(s.snow_melt_to_ov[1], (input - kCapacityMm) / 1000.0, 1e-7) << r.month;
  }
}

TEST_F(SnowMeltTest, ColdDeficitFromTheNegativeMeltFactorScalesByTheSeason) {
  // March 21: MF = (1 × 0.5 + 0.5) / 6 and r = MF / MF_Max = 1/9; from ATI 0 at -5 C the gain
  // is 5 × NMF 0.2 × 1/6 × 1/9.
  s_.current_month = 3;
  s_.current_day = 21;
  s_.MF_Max[1] = 1.5;
  s_.MF_Min[1] = 0.5;
  s_.temper_gridded[1] = -5.0;
  snow_melt(s_, 3600.0);
  EXPECT_NEAR(s_.D_2[1], 5.0 * 0.2 / 6.0 / 9.0, 1e-12);
  // k = 1 - 0.8^(1/6) moves the index from 0 toward -5.
  EXPECT_NEAR(s_.ATI_2[1], -5.0 * (1.0 - std::pow(0.8, 1.0 / 6.0)), 1e-12);
}

TEST_F(SnowMeltTest, RadiationVariantUsesTheConstantFactorAndTheRadiationIncrement) {
  // Warm: 3 C plus 2 C of radiation with the factor 0.6 / 6 melts 5 × 0.1 mm.
  s_.nwsrfs_snow = 0;
  s_.nwsrfs_snow_w_rad = 1;
  s_.mf_constant = 0.6;
  s_.temper_gridded[1] = 3.0;
  s_.eff_temp_gridded[1] = 2.0;
  snow_melt(s_, 3600.0);
  EXPECT_NEAR(s_.snow_melt_to_ov[1], (0.5 - kCapacityMm) / 1000.0, 1e-12);
  // Cold: -5 C plus 1 C stays below freezing; the deficit gain takes the short-wave ratio
  // 100 / 400 in place of MF / MF_Max.
  snow_record fresh;
  main_var_struct& s = *fresh;
  s.nwsrfs_snow_w_rad = 1;
  s.current_month = 1;
  s.current_day = 10;
  s.mf_constant = 0.6;
  s.MF_Max[1] = s.MF_Min[1] = 0.9;
  s.snowdepth[1] = 0.25;
  s.temper_gridded[1] = -5.0;
  s.eff_temp_gridded[1] = 1.0;
  s.clear_sky_sw = 100.0;
  s.max_clear_sky_sw = 400.0;
  snow_melt(s, 3600.0);
  EXPECT_NEAR(s.D_2[1], 5.0 * 0.2 / 6.0 * 0.25, 1e-12);
  EXPECT_EQ(s.snow_melt_to_ov[1], 0.0);
}

TEST_F(SnowMeltTest, NoMeltWhileTheBaseTemperatureExceedsTheAirTemperature) {
  // 1 mm of rain at 1 C with fr_use 1: water input 1 + 0.0125 + (1 - MBASE) × 0.15 mm. With
  // MBASE 2 the input would still leave the pack, but the base rule keeps the melt at 0.
  struct row {
    double mbase;
    double melt;
  };
  for (const row& r : {row{0.0, (1.0 + 0.0125 + 0.15 - kCapacityMm) / 1000.0}, row{2.0, 0.0}}) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    s.nwsrfs_snow = 1;
    s.current_month = 1;
    s.current_day = 10;
    s.MF_Max[1] = s.MF_Min[1] = 0.9;
    s.fr_use[1] = 1.0;
    s.snowdepth[1] = 0.25;
    s.temper_gridded[1] = 1.0;
    s.H_Val[1] = 1.0;
    s.snow_temp_base_value = r.mbase;
    snow_melt(s, 3600.0);
    EXPECT_NEAR(s.snow_melt_to_ov[1], r.melt, 1e-12) << r.mbase;
    EXPECT_NEAR(s.snowdepth[1], 0.25 - r.melt, 1e-12) << r.mbase;
  }
}

TEST_F(SnowMeltTest, HybridMeltLeavesTheRainHeatOut) {
  // The energy of the worked hour (3.856616 cal/cm2 at 5 C) melts q / 80 / 100 m whatever the
  // rain; 2 mm of rain carries 1 cal/cm2 that the hybrid melt must not count.
  const double q = 3.856616;
  for (double rain : {0.0, 2.0}) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    s.hy_snow = 1;
    s.current_month = 1;
    s.current_day = 10;
    s.snowdepth[1] = 0.25;
    s.vel_gridded[1] = 2.057776;
    s.temper_gridded[1] = 5.0;
    s.H_Val[1] = rain;
    snow_melt(s, 3600.0);
    EXPECT_NEAR(s.snow_melt_to_ov[1], (q / 8.0 - kCapacityMm) / 1000.0, 1e-9) << rain;
  }
}

TEST(SnowMeltDates, DayCountOfTheFirstOfEachMonth) {
  const int64_t days[13] = {0, 286, 317, 345, 11, 41, 72, 102, 133, 164, 194, 225, 255};
  for (int64_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(Calculate_day_since_March_21st(month, 1) + 1, days[month]) << "month " << month;
  }
}

TEST(SnowMeltAccounting, WaterAndHeatInEachOfTheThreeCases) {
  struct row {
    const char* name;
    double water, deficit, input;
    double outflow, water_after, ice_after, deficit_after;
  };
  // Capacity 2 mm, PLWHC 0.1, ice 100 mm before.
  const row rows[] = {
      // excess 1 + 3 - 2 - 0.5 - 0.05: the deficit freezes into the ice first
      {"excess leaves", 1.0, 0.5, 3.0, 1.45, 2.0, 100.5 - 1.45 - 2.0, 0.0},
      {"deficit satisfied", 0.2, 0.4, 0.5, 0.0, 0.3, 100.4 - 0.3, 0.0},
      {"deficit remains", 0.1, 1.0, 0.2, 0.0, 0.1, 100.2 - 0.1, 0.8},
  };
  for (const row& r : rows) {
    snow_accounting a{r.water, 100.0, r.deficit};
    EXPECT_NEAR(Accounting_for_Water_and_Heat_Step_2_3_4(a, r.input, 2.0, 0.1), r.outflow, 1e-12)
        << r.name;
    EXPECT_NEAR(a.water, r.water_after, 1e-12) << r.name;
    EXPECT_NEAR(a.ice, r.ice_after, 1e-12) << r.name;
    EXPECT_NEAR(a.deficit, r.deficit_after, 1e-12) << r.name;
  }
}

TEST(SnowMeltLayers, PercolationTimeFromThePermeabilityOrTheConductivity) {
  // 2e-6 cm2 is Ks = 1000 × 9.81 / 0.001569 × 2e-10 = 1.2504780e-3 m/s; 6 mm through 0.5 m of
  // snow at porosity 0.6 travels c = 0.2726028 m/h, so tau = 1.8341703 h.
  const double m = 0.006;
  EXPECT_NEAR(Determine_Vertical_Percolation_Rate_Through_Snow(m, 0.5, 0.6, 2e-6, -1.0),
              m / 1.8341703, 1e-9);
  EXPECT_NEAR(Determine_Vertical_Percolation_Rate_Through_Snow(m, 0.5, 0.6, 0.0, 1.2504780e-3),
              m / 1.8341703, 1e-9);
  // A pack that conducts nothing has no wave speed: the melt leaves within the hour.
  EXPECT_EQ(Determine_Vertical_Percolation_Rate_Through_Snow(m, 0.5, 0.6, 2e-6, 0.0), m);
}

TEST(SnowMeltDeficit, HeavyColdPrecipitationSetsTheIndexToTheAirTemperature) {
  // TIPM 0.2 over one hour: k = 1 - 0.8^(1/6). More than 1.5 mm in the newest hour below
  // freezing takes the air temperature; otherwise the index moves toward it by k.
  const double k = 1.0 - std::pow(0.8, 1.0 / 6.0);
  struct row {
    double slot1, t, ati_before, ati_after, ati_old;
  };
  for (const row r : {row{2.0, -3.0, -1.0, -3.0, -1.0}, row{1.5, -3.0, -1.0, -1.0 - 2.0 * k, -1.0},
                      row{2.0, 1.0, -1.0, -1.0 + 2.0 * k, -1.0}, row{0.0, -3.0, 0.5, -3.0 * k, 0.0},
                      row{0.0, 4.0, -0.1, 0.0, -0.1}}) {
    double ati = r.ati_before, ati_old = 99.0;
    Adjust_Temperature_Indices(0.2, r.slot1, 1.0, r.t, ati, ati_old);
    EXPECT_NEAR(ati, r.ati_after, 1e-12) << r.slot1 << " " << r.t;
    EXPECT_EQ(ati_old, r.ati_old);
  }
}

TEST_F(SnowMeltTest, OverlandAndChannelLakeCellsAreSkippedOnlyWithTheirFlag) {
  struct row {
    const char* name;
    int64_t overland_flag, channel_flag;
    long overland_mask, channel_mask;
    bool skipped;
  };
  const row rows[] = {
      {"overland lake", 1, 0, 1, 0, true},         {"overland flag off", 0, 0, 1, 0, false},
      {"not an overland lake", 1, 0, 0, 0, false}, {"channel lake", 0, 1, 0, 2, true},
      {"channel flag off", 0, 0, 0, 2, false},     {"not a channel lake", 0, 1, 0, 0, false},
  };
  for (const row& r : rows) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    mild_january_snow(s);
    l_alloc(&s.oland_lake_mask, 1, "oland_lake_mask");
    l_alloc(&s.oland_lake_new, 1, "oland_lake_new");
    l_alloc(&s.lake_mask, 1, "lake_mask");
    s.overland_lake_map = r.overland_flag;
    s.chan_lakes = r.channel_flag;
    // The overland lakes have grown or shrunk since start-up: their present cells count.
    s.oland_lake_new[1] = r.overland_mask;
    s.oland_lake_mask[1] = 1 - r.overland_mask;
    s.lake_mask[1] = r.channel_mask;
    EXPECT_EQ(snow_melt(s, 3600.0), r.skipped ? 0 : 1) << r.name;
    EXPECT_EQ(s.snowdepth[1] == 0.25, r.skipped) << r.name;
  }
}

TEST_F(SnowMeltTest, SnowPackModelRunsOnTheStartOfStepPackInCentimetres) {
  // The same model run by hand on 25 cm of water equivalent and 50 cm of depth, or, for a pack
  // without a depth yet, ten times the water equivalent: 250 cm; the step's snowfall of 8 mm
  // enters as 0.8 cm.
  struct row {
    double depth_m, depth_cm, temperature = 5.0, snowfall_mm = 0.0;
  };
  for (const row r : {row{0.5, 50.0}, row{0.0, 250.0}, row{0.5, 50.0, -5.0, 8.0}}) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    s.eb_snow = 1;
    s.snap_snow_depth = 1;
    s.snowdepth[1] = 0.25;
    s.vel_gridded[1] = 2.057776;
    s.temper_gridded[1] = r.temperature;
    s.hmet_temperature = r.temperature;
    s.H_Val[1] = r.snowfall_mm;
    s.snowdepth_m[1] = r.depth_m;
    s.snap_veska_params[1][9] = 0.2;
    double params[12] = {};
    for (int k = 1; k <= 11; ++k) params[k] = s.snap_veska_params[1][k];
    params[5] = r.depth_cm;
    params[6] = 25.0;
    double st[24] = {};
    st[12] = 25.0;
    double wave_rows[52][6] = {};
    double* wave[52];
    for (int k = 0; k < 52; ++k) wave[k] = wave_rows[k];
    SNAP(0, r.snowfall_mm / 10.0, r.temperature, s.hmet_rel_humidity, s.hmet_wind_speed, 0.0, 0.0,
         params, 3600, st, wave);
    snow_melt(s, 3600.0);
    EXPECT_DOUBLE_EQ(s.snowdepth_m[1], params[5] / 100.0) << r.depth_m;
    EXPECT_DOUBLE_EQ(s.snap_veska_params[1][6], params[6]) << r.depth_m;
  }
}

TEST(SnowMeltDeficit, ColdGainTakesTheMeltFactorRatioAndNoneWithoutAMaximum) {
  // From ATI 0 at -5 C: gain 5 × NMF 0.2 × 1/6 × MF / MF_Max, MF = MF_Max / 6 when MF_Max equals
  // MF_Min; no ratio without a maximum melt factor.
  struct row {
    double mf, deficit;
  };
  for (const row r : {row{1.0, 5.0 * 0.2 / 6.0 / 6.0}, row{0.0, 0.0}}) {
    snow_record fresh;
    main_var_struct& s = *fresh;
    s.nwsrfs_snow = 1;
    s.current_month = 3;
    s.current_day = 21;
    s.MF_Max[1] = s.MF_Min[1] = r.mf;
    s.snowdepth[1] = 0.25;
    s.temper_gridded[1] = -5.0;
    snow_melt(s, 3600.0);
    EXPECT_NEAR(s.D_2[1], r.deficit, 1e-12) << r.mf;
  }
}

TEST_F(SnowMeltTest, LightSnowfallBuildsTheHeatDeficitToo) {
  s_.temper_gridded[1] = -4.0;
  s_.SNOW_PRECIP_6HR[1][1] = 0.5;
  s_.ATI_2[1] = -4.0;
  snow_melt(s_, 3600.0);
  EXPECT_NEAR(s_.D_2[1], 0.5 * 4.0 / 40.0, 1e-12);
}

TEST_F(SnowMeltTest, HybridRainOnSnowAddsTheRainMelt) {
  // The worked hour's 3.856616 cal/cm2 melts q / 8 mm; 2 mm of rain on a wet six hours at 5 C
  // adds Mr = 6.12e-10 (278.15^4 - 273.15^4) + 0.0125 × 2 × 5 mm.
  s_.nwsrfs_snow = 0;
  s_.hy_snow = 1;
  s_.temper_gridded[1] = 5.0;
  s_.H_Val[1] = 2.0;
  for (int k = 2; k <= 6; ++k) s_.SNOW_PRECIP_6HR[1][k] = 2.0;
  snow_melt(s_, 3600.0);
  const double mr = 6.12e-10 * (std::pow(278.15, 4) - std::pow(273.15, 4)) + 0.0125 * 2.0 * 5.0;
  EXPECT_NEAR(s_.snow_melt_to_ov[1], (3.856616 / 8.0 + mr - kCapacityMm) / 1000.0, 1e-9);
}

TEST_F(SnowMeltTest, BothModelKindsAtOnceGiveNoWaterInput) {
  s_.hy_snow = 1;
  s_.temper_gridded[1] = 5.0;
  testing::internal::CaptureStdout();
  snow_melt(s_, 3600.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "ERROR, Can't have Temp Index AND Hybrid Snow Models at same time \n"),
            std::string::npos);
  EXPECT_EQ(s_.snow_melt_to_ov[1], 0.0);
  EXPECT_EQ(s_.snowdepth[1], 0.25);
}

TEST_F(SnowMeltTest, RetentionWaveReleasesAtTheTravelTimeThroughThePack) {
  // About 0.48 mm of melt would need some 10 h through 50 cm of snow (Ks 1.25e-3 m/s, porosity
  // 0.6): the travel time is held at 6 h, so the new wave releases a sixth of itself.
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.snap_retention = 1;
  s_.melt_wave_count = 6;
  s_.snow_darcy = -1.0;
  s_.temper_gridded[1] = 5.0;
  s_.snap_veska_params[1][4] = 0.6;
  s_.snap_veska_params[1][5] = 50.0;
  s_.snap_veska_params[1][11] = 2e-6;
  snow_melt(s_, 3600.0);
  const double melt = 0.25 - s_.snowdepth[1];
  EXPECT_NEAR(melt, 3.856616 / 80.0 * 0.01, 1e-9);
  EXPECT_NEAR(s_.Melt_Waves[1][6][1], melt / 6.0, 1e-15);
}

TEST_F(SnowMeltTest, FreshPackStartsAsNewSnowTenTimesItsWaterDeep) {
  // 1 cm of water with no depth yet on a cold, still hour: 10 cm of pack at 0.1 g/cm3, which
  // settles by well under one percent in the hour and keeps its water.
  s_.nwsrfs_snow = 0;
  s_.eb_snow = 1;
  s_.snap_snow_depth = 1;
  s_.snowdepth[1] = 0.01;
  s_.snowdepth_m[1] = 0.0;
  s_.vel_gridded[1] = 0.0;
  s_.temper_gridded[1] = -5.0;
  s_.hmet_temperature = -5.0;
  snow_melt(s_, 3600.0);
  EXPECT_GT(s_.snowdepth_m[1], 0.099);
  EXPECT_LE(s_.snowdepth_m[1], 0.1);
  EXPECT_NEAR(s_.snap_veska_params[1][9], 0.1, 1e-12);
  EXPECT_NEAR(s_.snap_veska_params[1][6], 1.0, 1e-12);
}

}  // namespace

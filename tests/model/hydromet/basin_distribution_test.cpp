// The distribution of the gage's weather over the cells by elevation bands or one lapse rate.

#include "basin_distribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "allocators.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"

namespace {

// The dry adiabatic lapse rate g / cp in K per metre, about 0.00976. The tests use it both as an
// expected cooling and as the threshold that tells unsaturated levels from saturated ones, whose
// rate is smaller.
constexpr double kDry = 9.81 / 1005.0;

TEST(ElevationBands, GageLevelsAndCellBands) {
  // Gage 1250 m, lowest cell 1000 m: level 4.5, index 4.
  const double zmin = 1000.0, gage = 1250.0;
  // The offset of 2 puts the lowest cell on level 2, which leaves levels 0 and 1 below the ground:
  // 250 / 100 + 2 = 4.5.
  const double lev = (gage - zmin) / 100.0 + 2.0;
  EXPECT_DOUBLE_EQ(lev, 4.5);
  const int64_t nbands = 8;
  double** table = nullptr;
  d2_alloc(nbands, 6, &table, "bands");
  // Cells count from 1, so the leading 0.0 only fills the unused element 0.
  std::vector<double> elev = {0.0, 1000.0, 1150.0, 1250.0, 1320.0};
  std::vector<long> bands(elev.size(), 0);
  ASSERT_TRUE(Assign_Elevation_Bands_to_Cells(4, elev.data(), 100.0, zmin, gage,
                                              static_cast<int64_t>(lev + 0.001), nbands,
                                              bands.data(), table));
  // Each level stands at gage + (level - gage index) * width, so the gage's own elevation falls
  // exactly on level 4: 1250 - 4 * 100 = 850 at level 0 and 1250 + 4 * 100 = 1650 at level 8.
  EXPECT_DOUBLE_EQ(table[0][kBandEl], 850.0);
  EXPECT_DOUBLE_EQ(table[1][kBandEl], 950.0);
  EXPECT_DOUBLE_EQ(table[8][kBandEl], 1650.0);
  // Band b spans level b - 1 up to level b, so a cell's number names the level at its upper edge.
  EXPECT_EQ(bands[1], 2);  // 950 <= 1000 <= 1050
  EXPECT_EQ(bands[2], 3);  // on level 3 itself: the lower band wins
  EXPECT_EQ(bands[3], 4);
  EXPECT_EQ(bands[4], 5);
  // A gage index of 9 lies above the top level 8, and the call reports this by returning false.
  EXPECT_FALSE(Assign_Elevation_Bands_to_Cells(4, elev.data(), 100.0, zmin, gage, 9, nbands,
                                               bands.data(), table));
  d2_free(&table);
}

TEST(ElevationBands, LapseProfileCoolsUpwardsAndSaturatesAloft) {
  const int64_t nbands = 30, kg = 2;
  double** table = nullptr;
  d2_alloc(nbands, 6, &table, "bands");
  // The levels run from -100 m at index 0 to 2900 m at index 30, with level 2 on the gage's 100 m.
  // That is high enough for air at 20 C and 60 % humidity to reach saturation on the way up.
  for (int64_t b = 0; b <= nbands; ++b) table[b][kBandEl] = 100.0 + (b - kg) * 100.0;
  testing::internal::CaptureStdout();
  Distribute_Lapse_Rates(100.0, 100.0, kg, nbands, 20.0, 1000.0, 0.6, table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Below saturation the gage level takes the dry rate; the levels cool and thin upwards.
  EXPECT_NEAR(table[kg][kBandLR], 0.009761194, 1e-9);
  EXPECT_DOUBLE_EQ(table[kg][kBandT], 20.0);
  EXPECT_DOUBLE_EQ(table[kg][kBandP], 1000.0);
  bool saturated_aloft = false;
  // Starts at 1 because each level is compared with the one below it.
  for (int64_t b = 1; b <= nbands; ++b) {
    EXPECT_LT(table[b][kBandT], table[b - 1][kBandT]);
    if (b > kg) {
      EXPECT_LT(table[b][kBandP], 1000.0);
    }
    if (table[b][kBandLR] < kDry) saturated_aloft = true;
    // The rate switches to the saturated one exactly where the air is saturated.
    EXPECT_EQ(table[b][kBandLR] < kDry, table[b][kBandEs] <= table[b][kBandE]) << b;
  }
  EXPECT_TRUE(saturated_aloft);
  // A misplaced level elevation is reported.
  table[5][kBandEl] += 1.0;
  // Level 5 belongs at 100 + (5 - 2) * 100 = 400 m and now stands at 401 m. The mismatch shows
  // only as text on stdout, so the output has to be captured to see it.
  testing::internal::CaptureStdout();
  Distribute_Lapse_Rates(100.0, 100.0, kg, nbands, 20.0, 1000.0, 0.6, table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError in Elevation Bands for Lapse Rates");
  d2_free(&table);
}

TEST(ElevationBands, SaturatedLevelTakesTheMoistAdiabaticRate) {
  // A level at 10 C under a gage at 20 C and 1000 mb, vapour ratio 0.02, previous rate 0.0065.
  double row[7] = {};
  const double rate = Calculate_Lapse_Rate(1000.0, 293.15, 0.02, 10.0, 0.0065, row);
  // The vapour pressure is the ratio times the level's own pressure, 0.02 * 833.19 = 16.66 mb.
  // That exceeds the 12.27 mb of saturation at 10 C, so the call returns the moist rate, about
  // half the dry one.
  EXPECT_NEAR(row[kBandP], 833.1932811622568, 1e-9);
  EXPECT_NEAR(row[kBandEs], 12.271695993898764, 1e-12);
  EXPECT_NEAR(row[kBandE], 16.663865623245137, 1e-9);
  EXPECT_NEAR(rate, 0.0049419204732605755, 1e-12);
  EXPECT_DOUBLE_EQ(row[kBandLR], rate);
  // Close to the textbook moist adiabat g (1 + L rs / (Rd T)) / (cp + 0.622 L^2 rs / (Rd T^2)).
  EXPECT_NEAR(rate, 0.004942408168242279, 1e-6);
}

TEST(BasinValues, LeafAreaAndHumidity) {
  // April and October take the mean of the two limits, (3 + 1) / 2 = 2; July takes the maximum and
  // December the minimum. A month outside the calendar gives 0.
  EXPECT_DOUBLE_EQ(Calculate_LAI(4, 3.0, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(Calculate_LAI(10, 3.0, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(Calculate_LAI(7, 3.0, 1.0), 3.0);
  EXPECT_DOUBLE_EQ(Calculate_LAI(12, 3.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(Calculate_LAI(13, 3.0, 1.0), 0.0);
  // Vapour pressure in kPa at 50 % humidity, which is why the 1000 mb of the call appears as 100
  // in the expected quotient.
  const double e = 0.5 * 0.6108 * std::exp(17.27 * 20.0 / 257.3);
  EXPECT_DOUBLE_EQ(Calculate_Specific_Humidity(20.0, 1000.0, 50.0), 0.622 * e / 100.0);
}

TEST(BasinValues, DailySnowAlbedo) {
  double alb[2] = {0, 0.2}, snow_albedo[2] = {0, 0.6}, snow[2] = {0, 0.1};
  double temper[2] = {0, 5.0}, sum[2] = {0, 48.0};
  // The 30 hours since snowfall matter only in the melt case below; the warm and cold days work
  // from the previous albedo.
  long hours[2] = {0, 30}, melt[2] = {0, 0};
  // A warm day (mean 2 C) without melt: 0.17 less.
  Calculate_Snow_Albedo_Values(1, alb, snow_albedo, hours, snow, melt, 24, temper, sum);
  EXPECT_NEAR(snow_albedo[1], 0.43, 1e-12);
  // The call consumes the day's temperature sum, so it must be filled again before another warm
  // day can be tested.
  EXPECT_EQ(sum[1], 0.0);
  sum[1] = 48.0;
  Calculate_Snow_Albedo_Values(1, alb, snow_albedo, hours, snow, melt, 24, temper, sum);
  // Another 0.17 would give 0.43 - 0.17 = 0.26, but the albedo stops at its floor of 0.38.
  EXPECT_DOUBLE_EQ(snow_albedo[1], 0.38);
  // A cold day takes 0.013 off.
  snow_albedo[1] = 0.6;
  // The sum is still 0 from the previous call, so the daily mean is 0 C and the day counts as
  // cold.
  Calculate_Snow_Albedo_Values(1, alb, snow_albedo, hours, snow, melt, 24, temper, sum);
  EXPECT_NEAR(snow_albedo[1], 0.587, 1e-12);
  melt[1] = 1;
  Calculate_Snow_Albedo_Values(1, alb, snow_albedo, hours, snow, melt, 24, temper, sum);
  // After melt the albedo follows from the hours since snowfall alone: 0.83 - 30 * 0.011 / 24 =
  // 0.81625, whatever it was before. The melt flag is cleared for the next day.
  EXPECT_DOUBLE_EQ(snow_albedo[1], 0.83 - 30 * 0.011 / 24.0);
  EXPECT_EQ(melt[1], 0);
  snow[1] = 0.0;
  Calculate_Snow_Albedo_Values(1, alb, snow_albedo, hours, snow, melt, 24, temper, sum);
  EXPECT_DOUBLE_EQ(snow_albedo[1], 0.2);
}

// Two flat cells, one at the gage's 100 m and one 200 m above, distributed at noon.
class DistributionTest : public ModelStateTest {
 protected:
  basin_record r_;
  // Row 0 and column 0 stay unused, because the grid's rows and columns count from 1.
  long rows_[3][4] = {};
  long* mask_[3] = {rows_[0], rows_[1], rows_[2]};

  // The cell map belongs to the test, not to the record.
  void TearDown() override { s_->mask = nullptr; }

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 2;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    s.basin_latitude = 40.0;
    rows_[1][1] = 1;
    rows_[1][2] = 2;
    s.mask = mask_;
    for (double** a :
         {&s.elev, &s.temper_gridded, &s.pres_gridded, &s.rh_gridded, &s.cloud_cover_gridded,
          &s.vel_gridded, &s.LAI_Max, &s.LAI_Min, &s.alb, &s.albedo_w_snow, &s.snowdepth,
          &s.snowdepth_m, &s.temper_gridded_sum, &s.sox2, &s.soy2, &s.R_short, &s.R_long,
          &s.inc_solar_rad, &s.eff_temp_gridded}) {
      d_alloc(a, 2, "cells");
    }
    d_alloc(&s.Cell_Aspect_Eff_Rad_Percent, 3, "incidence");
    for (long** a : {&s.LR_Num, &s.Hours_Since_Snow, &s.melt_occurred, &s.Snow_Accumulated_Hr}) {
      l_alloc(a, 2, "cells");
    }
    s.elev[1] = 100.0;
    s.elev[2] = 300.0;
    // The value-initialised arrays hold false for all 24 hours, so neither cell is ever shaded.
    s.shaded_hours = new bool*[3]();
    for (int c = 1; c <= 2; ++c) s.shaded_hours[c] = new bool[24]();
    s.hmet_station_count = 1;
    s.hmet_band_width = 100.0;
    s.hmet_band_count = 6;
    d2_alloc(1, 10, &s.Gage_XYZ_Lev_P_rh_c_w_t_qh, "gage");
    d2_alloc(2, 1, &s.Dist_Cell2Gage, "distance");
    d3_alloc(1, 6, 6, &s.El_T_P_e_es_LR, "bands");
    double* gage = s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1];
    gage[kGageZ] = 100.0;
    gage[kGageLev] = 2.0;
    gage[kGageP] = 1000.0;
    gage[kGageRH] = 60.0;
    gage[kGageC] = 2.0;
    gage[kGageW] = 3.0;
    gage[kGageT] = 20.0;
    s.Dist_Cell2Gage[1][1] = 5000.0;
    s.Dist_Cell2Gage[2][1] = 5000.0;
    // Needs the elevations, the band numbers and the level table allocated above. Levels 0 to 6
    // run from -100 to 500 m, which puts cell 1 exactly on level 2 and cell 2 exactly on level 4.
    Assign_Elevation_Bands_to_Cells(2, s.elev, 100.0, 100.0, 100.0, 2, 6, s.LR_Num,
                                    s.El_T_P_e_es_LR[1]);
    r_.month = 6;
    r_.day = 2;
    r_.hour = 12;
    r_.day_of_year = 153;
    r_.zenith = 0.33;
    r_.declination = 0.38;
    r_.temperature = 20.0;
    r_.pressure = 1000.0;
    r_.humidity = 60.0;
    r_.cloud_cover = 2.0;
    r_.wind = 3.0;
  }
};

TEST_F(DistributionTest, SingleLapseRateCoolsTheHigherCell) {
  main_var_struct& s = *s_;
  s.yes_dalr_flag = 1;
  s.orographic_lapse_rate = 0.0065;
  // Only the record is changed; the gage row keeps 60. The 100 expected below therefore shows that
  // this path reads the record and caps the humidity at 100 %.
  r_.humidity = 120.0;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  EXPECT_DOUBLE_EQ(s.temper_gridded[1], 20.0);
  // Cell 2 lies 200 m higher: 200 * 0.0065 = 1.3 K. Pressure and wind are passed on without a
  // correction for height.
  EXPECT_NEAR(s.temper_gridded[2], 20.0 - 1.3, 1e-12);
  EXPECT_DOUBLE_EQ(s.pres_gridded[2], 1000.0);
  EXPECT_DOUBLE_EQ(s.rh_gridded[2], 100.0);
  EXPECT_DOUBLE_EQ(s.vel_gridded[2], 3.0);
  EXPECT_GT(s.R_short[1], 0.0);
}

TEST_F(DistributionTest, BandsGiveTheGageValuesAtItsElevationAndTheProfileAbove) {
  main_var_struct& s = *s_;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  EXPECT_NEAR(s.temper_gridded[1], 20.0, 1e-12);
  EXPECT_NEAR(s.pres_gridded[1], 1000.0, 1e-9);
  EXPECT_NEAR(s.rh_gridded[1], 60.0, 1e-9);
  double** levels = s.El_T_P_e_es_LR[1];
  // Cell 2 lies on level 4 itself, so it takes that level's temperature without any share of a
  // neighbour. The air is unsaturated up to there, hence the dry rate over the full 200 m.
  EXPECT_NEAR(s.temper_gridded[2], levels[4][kBandT], 1e-12);
  EXPECT_NEAR(s.temper_gridded[2], 20.0 - 200.0 * kDry, 1e-9);
  EXPECT_DOUBLE_EQ(s.cloud_cover_gridded[2], 2.0);
  EXPECT_DOUBLE_EQ(s.vel_gridded[2], 3.0);
  EXPECT_EQ(s.albedo_hour_count, 1);
  EXPECT_DOUBLE_EQ(s.temper_gridded_sum[2], s.temper_gridded[2]);
}

TEST_F(DistributionTest, GageJustBelowALevelBoundaryKeepsTheLevelsOfTheStartUp) {
  // Gage at 299.95 m over a lowest cell of 100 m: level 3.9995, which the start-up places on
  // level 4; the profile of each update must stand on the same level.
  main_var_struct& s = *s_;
  s.elev[2] = 250.0;
  double* gage = s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1];
  gage[kGageZ] = 299.95;
  gage[kGageLev] = (299.95 - 100.0) / 100.0 + 2.0;
  // Plain truncation of 3.9995 would give 3. The index is taken with a small tolerance, as in
  // 3.9995 + 0.001 = 4.0005, which gives 4.
  const int64_t kg = gage_level_index(gage[kGageLev]);
  ASSERT_EQ(kg, 4);
  Assign_Elevation_Bands_to_Cells(2, s.elev, 100.0, 100.0, 299.95, kg, 6, s.LR_Num,
                                  s.El_T_P_e_es_LR[1]);
  // With level 4 at 299.95 m, level 3 is at 199.95 m and level 2 at 99.95 m. Cell 1 at 100 m is
  // just above level 2 and so in band 3.
  ASSERT_EQ(s.LR_Num[1], 3);
  ASSERT_EQ(s.LR_Num[2], 4);
  testing::internal::CaptureStdout();
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  // An update that placed the gage on level 3 would find the table's elevations one band off and
  // print the elevation error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Both cells lie below the unsaturated gage: warmer by the dry rate.
  EXPECT_NEAR(s.temper_gridded[2], 20.0 + 49.95 * kDry, 1e-9);
  EXPECT_NEAR(s.temper_gridded[1], 20.0 + 199.95 * kDry, 1e-9);
  EXPECT_DOUBLE_EQ(s.El_T_P_e_es_LR[1][3][kBandEl], 199.95);
}

TEST_F(DistributionTest, FreshSnowResetsTheAlbedoAndMidnightRestartsTheDay) {
  main_var_struct& s = *s_;
  s.alb[1] = s.alb[2] = 0.2;
  // Marks fresh snow on cell 2 only. The update sets its albedo to 0.83, restarts its hours since
  // snow and clears the mark, while cell 1 simply ages by one hour.
  s.Snow_Accumulated_Hr[2] = 1;
  s.albedo_w_snow[2] = 0.5;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  EXPECT_DOUBLE_EQ(s.albedo_w_snow[2], 0.83);
  EXPECT_EQ(s.Hours_Since_Snow[2], 0);
  EXPECT_EQ(s.Hours_Since_Snow[1], 1);
  EXPECT_EQ(s.Snow_Accumulated_Hr[2], 0);
  // Hour 0 closes the day: the daily albedo step runs first, then counting restarts, so the count
  // is 1 again and not 2.
  r_.hour = 0;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  // No snow on the ground: the snow-free albedo, and a new day's hour count and sums.
  EXPECT_DOUBLE_EQ(s.albedo_w_snow[2], 0.2);
  EXPECT_EQ(s.albedo_hour_count, 1);
  EXPECT_DOUBLE_EQ(s.temper_gridded_sum[1], s.temper_gridded[1]);
}

TEST_F(DistributionTest, CanopyTransmissionFollowsTheLeafArea) {
  main_var_struct& s = *s_;
  s.et_calc_penman = 1;
  s.veg_trans_min = 0.4;
  for (double** a : {&s.veg, &s.Kt}) d_alloc(a, 2, "penman");
  for (int c = 1; c <= 2; ++c) {
    s.veg[c] = 1.0;
    s.Kt[c] = 0.8;
    s.LAI_Max[c] = 3.0;
    s.LAI_Min[c] = 1.0;
  }
  r_.month = 7;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  // The sun's position in the record stays the same for both months, so the ratio below depends on
  // the canopy transmission alone.
  const double july = s.inc_solar_rad[1];
  r_.month = 4;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  // Midway between the leaf-area limits tau lies midway between Kt and the minimum.
  EXPECT_NEAR(s.inc_solar_rad[1] / july, 0.6 / 0.8, 1e-12);
}

TEST_F(DistributionTest, CanopyTransmissionAtTheLeafAreaTolerancesAndUnderDeepSnow) {
  main_var_struct& s = *s_;
  Determine_Variable_HMET_for_Entire_Basin(s, r_);
  const double open = s.inc_solar_rad[1];  // tau 1 without the Penman-Monteith switch
  s.et_calc_penman = 1;
  s.veg_trans_min = 0.4;
  for (double** a : {&s.veg, &s.Kt}) d_alloc(a, 2, "penman");
  s.veg[1] = 1.0;
  s.Kt[1] = 0.8;
  struct row {
    double lai_min, lai_max;
    int64_t month;
    double snow_depth, tau;
  };
  // With limits 1.0 and 1.0003, April's mean is 0.00015 from either limit and still counts as
  // between them; with 1.0001 it is 0.00005 away and counts as on a limit, giving 0.8. A snow
  // depth of 1.0, equal to the veg value, lifts tau to 1, while 0.9 changes nothing.
  for (const row c :
       {row{1.0, 3.0, 4, 0.0, 0.6}, row{1.0, 3.0, 7, 0.0, 0.8}, row{1.0, 3.0, 1, 0.0, 0.8},
        row{1.0, 1.0003, 4, 0.0, 0.6}, row{1.0, 1.0001, 4, 0.0, 0.8}, row{1.0, 3.0, 4, 1.0, 1.0},
        row{1.0, 3.0, 4, 0.9, 0.6}}) {
    s.LAI_Min[1] = c.lai_min;
    s.LAI_Max[1] = c.lai_max;
    s.snowdepth_m[1] = c.snow_depth;
    r_.month = c.month;
    Determine_Variable_HMET_for_Entire_Basin(s, r_);
    EXPECT_NEAR(s.inc_solar_rad[1] / open, c.tau, 1e-9)
        << c.lai_min << " " << c.lai_max << " " << c.month << " " << c.snow_depth;
  }
}

}  // namespace

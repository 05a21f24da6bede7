// The hourly hydrometeorology and evapotranspiration members of long-term runs on a record of
// two flat cells at the gage's elevation, reading OKB records written by the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "basin_distribution.h"
#include "dates.h"
#include "day_fractions.h"
#include "err_struct.h"
#include "hmet_reader.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "simulation_clock.h"

namespace {

// Hourly OKB records of 2005-06-01 from `first_hour`, `count` of them, all alike.
std::string okb_hours(int first_hour, int count,
                      const std::string& values = "29.92 40 10 10 80 600 800") {
  // Hours above 23 run on into the next day: first_hour 22 with count 4 gives 22:00 and 23:00 of 1
  // June, then 0:00 and 1:00 of 2 June. The month stays 6, so the hours must not run past its 30
  // days.
  std::string text;
  for (int h = first_hour; h < first_hour + count; ++h) {
    text +=
        "2005 6 " + std::to_string(1 + h / 24) + " " + std::to_string(h % 24) + " " + values + "\n";
  }
  return text;
}

// Drives the two weather members without the program's main loop. SetUp fills a record with the
// tables they use, start() writes and opens a weather file and sets the clock and both schedules,
// and each pass() calls the reader and then evapotranspiration before it moves the clock on. Tests
// set their flags on the shared record s_ and read the results from it.
class WeatherStepsTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  err_struct err_;
  hmet_io hmet_;
  int32_t days_[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long rows_[3][4] = {};
  long* mask_[3] = {rows_[0], rows_[1], rows_[2]};

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 2;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    s.basin_latitude = 40.0;
    s.long_term = 1;
    s.hmet_okb = 1;
    s.super_quiet = 1;
    s.run_flag = 1;
    s.update_tolerance = kUpdateTolerance;
    rows_[1][1] = 1;
    rows_[1][2] = 2;
    s.mask = mask_;
    for (double** a : {&s.elev,
                       &s.direct_gridded,
                       &s.diffuse_gridded,
                       &s.temper_gridded,
                       &s.pres_gridded,
                       &s.rh_gridded,
                       &s.cloud_cover_gridded,
                       &s.vel_gridded,
                       &s.LAI_Max,
                       &s.LAI_Min,
                       &s.alb,
                       &s.albedo_w_snow,
                       &s.snowdepth,
                       &s.snowdepth_m,
                       &s.temper_gridded_sum,
                       &s.sox2,
                       &s.soy2,
                       &s.R_short,
                       &s.R_long,
                       &s.inc_solar_rad,
                       &s.eff_temp_gridded,
                       &s.Ts,
                       &s.fTs,
                       &s.pot_et,
                       &s.pot_aet,
                       &s.CFGI,
                       &s.SE,
                       &s.phi_map,
                       &s.lam_map,
                       &s.hc_map}) {
      d_alloc(a, 2, "cells");
    }
    d_alloc(&s.Cell_Aspect_Eff_Rad_Percent, 3, "incidence");
    for (long** a : {&s.LR_Num, &s.Hours_Since_Snow, &s.melt_occurred, &s.Snow_Accumulated_Hr}) {
      l_alloc(a, 2, "cells");
    }
    s.shaded_hours = new bool*[3]();
    for (int c = 1; c <= 2; ++c) s.shaded_hours[c] = new bool[24]();
    s.elev[1] = s.elev[2] = 100.0;
    s.alb[1] = s.alb[2] = 0.2;
    d2_alloc(1, 10, &s.Gage_XYZ_Lev_P_rh_c_w_t_qh, "gage");
    d2_alloc(2, 1, &s.Dist_Cell2Gage, "distance");
    s.hmet_band_count = 4;
    d3_alloc(1, 4, 6, &s.El_T_P_e_es_LR, "bands");
    // The gage lies at the cells' own elevation, so station temperatures reach the cells without a
    // height correction.
    s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1][kGageZ] = 100.0;
    s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1][kGageLev] = 2.0;
    s.Dist_Cell2Gage[1][1] = s.Dist_Cell2Gage[2][1] = 1000.0;
    Assign_Elevation_Bands_to_Cells(2, s.elev, 100.0, 100.0, 100.0, 2, 4, s.LR_Num,
                                    s.El_T_P_e_es_LR[1]);
    s.hmet_interval_days = kHour;
    s.et_interval_days = kHour;
  }
  // The mask rows are members of the fixture, so the record must let go of them before it is torn
  // down.
  void TearDown() override { s_->mask = nullptr; }

  // Writes the weather file, runs the start-up scan and starts both schedules at `start`.
  void start(const std::string& records, double start) {
    main_var_struct& s = *s_;
    program_runner::write_file(folder_.path() / "met.okb", records);
    std::snprintf(s.hmet_file, sizeof s.hmet_file, "%s", folder_.file("met.okb").c_str());
    // A failed ASSERT here leaves only start(), not the test that called it.
    ASSERT_TRUE(s.hmet_fp.open(s.hmet_file, "r"));
    s.hmet_record_count = 1;
    read_hmet_into_state(s, hmet_, 1, days_, err_);
    s.hmet_record_count = 2;
    s.current_time = start;
    s.hmet_next_time = start;
    s.et_next_time = start;
    // One hour back, so the first evapotranspiration step covers a full hour instead of none.
    s.et_last_time = start - kHour;
  }
  // One pass of the two members, then the clock moves an hour on.
  void pass() {
    main_var_struct& s = *s_;
    double seconds = 0.0;
    calc_date(s.current_time, s.current_year, s.current_month, s.current_day, s.current_hour,
              s.current_minute, seconds);
    mainloop_Read_HMET(s, err_, hmet_, days_);
    mainloop_ET(s, err_, hmet_);
    s.current_time += kHour;
  }
  // One pass of a run whose steps last `step` days.
  void pass_of(double step) {
    s_->time_step_days = step;
    pass();
    // pass() has already moved the clock by one hour, so only the rest is added: a two-hour step
    // adds one hour more.
    s_->current_time += step - kHour;
  }
  double first_hour() const { return greg_2_jul(2005, 6, 1, 0, 0, 0.0); }
  // The frozen-ground index over the records of 12:00 to 14:00 in passes of `step` days.
  void frost_over(double step, int passes) {
    main_var_struct& s = *s_;
    s.cfgi = 1;
    s.cfgi_k = 0.5;
    start(
        "2005 6 1 12 29.92 40 10 10 -4 600 800\n2005 6 1 13 29.92 40 10 10 -40 600 800\n"
        "2005 6 1 14 29.92 40 10 10 -40 600 800\n2005 6 1 15 29.92 40 10 10 -40 600 800\n",
        first_hour() + 12 * kHour);
    // The records are -20 C (-4 F) at noon and -40 C after. The first pass fills the day's history
    // with the noon value, so the mean is -20 C and one hour's share of the index is 20 / 24.
    const double noon = 20.0 / 24.0;
    // Each further hour keeps 0.99875 of the index and adds a 24th of the day's mean. At 13:00 the
    // mean is -(23 * 20 + 40) / 24 = -500 / 24, hence 500 / 576; at 14:00 two hours are at -40 C,
    // hence 520 / 576.
    const double one = 0.99875 * noon + 500.0 / 576.0;
    const double two = 0.99875 * one + 520.0 / 576.0;
    pass_of(step);
    EXPECT_NEAR(s.CFGI[1], noon, 1e-12);
    // Three hourly or two two-hour passes both end at 14:00, so the same index is expected; the
    // long step has to take in the 13:00 record too.
    for (int k = 1; k < passes; ++k) pass_of(step);
    EXPECT_NEAR(s.CFGI[1], two, 1e-12);
    EXPECT_NEAR(s.daily_temp[1], -22.0 * 20.0 - 2.0 * 40.0, 1e-9);
  }
};

TEST_F(WeatherStepsTest, StartDateAfterTheFirstRecordSkipsTheRecordsBefore) {
  main_var_struct& s = *s_;
  std::string records;
  for (int h = 0; h < 8; ++h) {
    // The temperature is 60 + hour in F, so the value read tells which record was taken: 65 F is
    // hour 5.
    records +=
        "2005 6 1 " + std::to_string(h) + " 29.92 40 10 10 " + std::to_string(60 + h) + " 0 0\n";
  }
  start(records, first_hour() + 5 * kHour);
  s.start_date_given = 1;
  pass();
  EXPECT_EQ(s.hmet_hour, 5);
  EXPECT_NEAR(s.hmet_temperature, (65 - 32) * 0.5555555555555556, 1e-12);
  EXPECT_EQ(s.hmet_catch_up_done, 1);
  // The count was 2 after start(): the records passed over do not raise it, only the one used
  // does.
  EXPECT_EQ(s.hmet_record_count, 3);
  pass();
  EXPECT_EQ(s.hmet_hour, 6);
}

TEST_F(WeatherStepsTest, DataEndingBeforeTheStartDateEndTheRunAtTheFirstStep) {
  main_var_struct& s = *s_;
  start(okb_hours(0, 3), first_hour() + 5 * kHour);
  s.start_date_given = 1;
  s.super_quiet = 0;
  testing::internal::CaptureStdout();
  pass();
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with(
      "End of meteorology data reached.  VESKA terminated\n"));
  EXPECT_EQ(s.run_flag, 0);
}

TEST_F(WeatherStepsTest, EndOfDataIsActedOnOneIntervalAfterTheReadThatMetIt) {
  main_var_struct& s = *s_;
  // The records are 12:00 and 13:00. The pass at 14:00 finds no more data, and the one at 15:00
  // prints the message and stops the run.
  start(okb_hours(12, 2), first_hour() + 12 * kHour);
  testing::internal::CaptureStdout();
  pass();
  pass();
  pass();  // meets the end and still reports the last record
  EXPECT_EQ(s.hmet_read_status, -1);
  EXPECT_EQ(s.run_flag, 1);
  pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "End of meteorology data reached.  VESKA terminated\n");
  EXPECT_EQ(s.run_flag, 0);
}

TEST_F(WeatherStepsTest, DataEndingDuringTheLastEventLetTheEventRunOn) {
  main_var_struct& s = *s_;
  start(okb_hours(12, 1), first_hour() + 12 * kHour);
  s.event_in_progress = 1;
  // Event 2 of 2 is the last one, so no later event needs weather and the run may go on without
  // it.
  s.event_number = 2;
  s.event_count = 2;
  pass();
  pass();
  pass();
  // A next time of -10.0 marks a schedule that is switched off: the pass that follows must not
  // move the last read time.
  EXPECT_EQ(s.hmet_next_time, -10.0);
  EXPECT_EQ(s.et_next_time, -10.0);
  EXPECT_EQ(s.run_flag, 1);
  const double before = s.hmet_last_time;
  pass();
  EXPECT_EQ(s.hmet_last_time, before);
}

TEST_F(WeatherStepsTest, FirstStepSetsGroundTemperaturesAndCellsTakeTheStation) {
  main_var_struct& s = *s_;
  start(okb_hours(12, 2), first_hour() + 12 * kHour);
  pass();
  EXPECT_NEAR(s.temper_gridded[2], 26.666667, 1e-6);
  EXPECT_NEAR(s.Ts[1] - 273.15, 27.24, 0.005);
  EXPECT_NEAR(s.pot_et[1] * 3600.0, 0.07518, 0.000005);
  EXPECT_NEAR(s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1][kGageQh],
              Calculate_Specific_Humidity(s.hmet_temperature, s.hmet_pressure, 40.0), 1e-15);
  EXPECT_EQ(s.hmet_day_of_year, 152);
  EXPECT_GT(s.R_short[1], 0.0);
}

TEST_F(WeatherStepsTest, ClearSkyValueChangesOnlyOnRecordsAtHourZero) {
  main_var_struct& s = *s_;
  s.nwsrfs_snow_w_rad = 1;
  start(okb_hours(22, 4), first_hour() + 22 * kHour);
  pass();
  const double june_1 = s.clear_sky_sw;
  EXPECT_GT(s.max_clear_sky_sw, june_1);
  // A mark no calculation would give: it survives the 23:00 record and is replaced at 0:00 of 2
  // June. The new value is higher because the days still lengthen early in June at 40 degrees
  // north.
  s.clear_sky_sw = -1.0;
  pass();  // hour 23
  EXPECT_EQ(s.clear_sky_sw, -1.0);
  pass();  // hour 0 of 2 June
  EXPECT_GT(s.clear_sky_sw, june_1);
}

TEST_F(WeatherStepsTest, SecondGageLapseRateIsClampedToTheDryRate) {
  main_var_struct& s = *s_;
  s.hmet_orog_gages = 1;
  s.orog_gage_elev_1 = 100.0;
  s.orog_gage_elev_2 = 200.0;
  program_runner::write_file(folder_.path() / "og.txt",
                             "2005 6 1 12 10.0\n2005 6 1 13 26.666666666666668\n"
                             "2005 6 1 14 40.0\n2005 6 1 15 25.666666666666668\n");
  std::snprintf(s.hmet_orog_gages_file, sizeof s.hmet_orog_gages_file, "%s",
                folder_.file("og.txt").c_str());
  ASSERT_TRUE(s.hmet_orog_gages_fp.open(s.hmet_orog_gages_file, "r"));
  start(okb_hours(12, 5), first_hour() + 12 * kHour);
  // The station reads 80 F = 26.67 C and the second gage lies 100 m higher. At 10 C the rate is
  // 16.67 / 100, cut to 0.00981; at the station's own temperature it is 0; at 40 C it would be
  // negative and is held at 0; one degree less than the station gives 0.01, cut again.
  const double expected[] = {0.00981, 0.0, 0.0, 0.01 * 1.0};
  for (const double rate : expected) {
    pass();
    EXPECT_NEAR(s.orographic_lapse_rate, rate > 0.00981 ? 0.00981 : rate, 1e-12);
  }
  EXPECT_EQ(s.orographic_lapse_rate, 0.00981);
  // The second gage's file ends before the weather data.
  try {
    pass();
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, 400);
    EXPECT_NE(err_.message.str().find("Error: Premature end of file found for orog met data"),
              std::string::npos);
  }
}

TEST_F(WeatherStepsTest, FrostIndexHistoryStartsWithTheFirstHourTwentyFourTimes) {
  main_var_struct& s = *s_;
  s.cfgi = 1;
  start(okb_hours(12, 2), first_hour() + 12 * kHour);
  pass();
  ASSERT_EQ(s.temp_hr.size(), 3u * 25u);
  // The history is one flat array of 25 slots per cell with hours counted from 1, so hour h of
  // cell 2 stands at 2 * 25 + h.
  for (int h = 1; h <= 24; ++h) EXPECT_DOUBLE_EQ(s.temp_hr[2 * 25 + h], s.temper_gridded[2]);
  EXPECT_DOUBLE_EQ(s.daily_temp[2] / 24.0, s.temper_gridded[2]);
  // A warm day keeps the ground unfrozen.
  EXPECT_EQ(s.CFGI[2], 0.0);
}

// -20 C at noon, then -40 C: each hour's record adds its own share of the day's mean, whether
// the hours come one step each or two to a step.
TEST_F(WeatherStepsTest, FrostIndexTakesEveryHourOfAnHourlyRun) { frost_over(kHour, 3); }
TEST_F(WeatherStepsTest, FrostIndexTakesEveryHourOfATwoHourStep) { frost_over(2.0 * kHour, 2); }

TEST_F(WeatherStepsTest, UnfrozenFractionFollowsTheGroundTemperature) {
  main_var_struct& s = *s_;
  s.gtfsm = 1;
  s.inf_moisture_state = 1;
  for (int c = 1; c <= 2; ++c) {
    s.phi_map[c] = 0.45;
    s.lam_map[c] = 4.0;
    s.hc_map[c] = 0.14;  // m: the head is -0.2 m
  }
  start(okb_hours(0, 2, "29.92 60 40 10 20 0 0"), first_hour());
  pass();
  // A clear night below freezing air: the ground is colder still.
  EXPECT_LT(s.Ts[1], 273.15);
  EXPECT_LT(s.SE[1], 1.0);
  // One cell is set just above 273.15 K and one just below. The pass may move the ground
  // temperatures again, so the check compares the fraction with the temperature left after it, not
  // with the one set here.
  s.Ts[1] = 273.16;
  s.Ts[2] = 273.10;
  pass();
  EXPECT_EQ(s.SE[1] == 1.0, s.Ts[1] > 273.15);
}

TEST_F(WeatherStepsTest, RichardsColumnsTakeTheUnfrozenFractionOfTheirTopNode) {
  main_var_struct& s = *s_;
  s.gtfsm = 1;
  s.inf_richards = 1;
  // Node 1 of two columns: saturated content, pore-size index, bubbling pressure in cm.
  std::vector<double> thetas = {0, 0, 0, 0.45, 0, 0.45}, lam = {0, 0, 0, 0.3, 0, 0.3},
                      bp = {0, 0, 0, -20.0, 0, -20.0};
  // The row pointers are offset so that [cell][node] counts from 1: &thetas[2] makes [1][1] the
  // entry 3, and &thetas[4] makes [2][1] the entry 5.
  std::vector<double*> thetas_rows = {nullptr, &thetas[2], &thetas[4]},
                       lam_rows = {nullptr, &lam[2], &lam[4]}, bp_rows = {nullptr, &bp[2], &bp[4]};
  s.THETAS = thetas_rows.data();
  s.LAM = lam_rows.data();
  s.BP = bp_rows.data();
  start(okb_hours(0, 2, "29.92 60 40 10 20 0 0"), first_hour());
  pass();
  EXPECT_LT(s.Ts[1], 273.15);
  EXPECT_GT(s.SE[1], 0.0);
  EXPECT_LT(s.SE[1], 1.0);
  s.Ts[1] = 273.16;
  s.Ts[2] = 273.10;
  pass();
  EXPECT_EQ(s.SE[1] == 1.0, s.Ts[1] > 273.15);
  EXPECT_EQ(s.SE[2] < 1.0, s.Ts[2] <= 273.15);
  // The columns belong to this test, not to the record.
  s.THETAS = s.LAM = s.BP = nullptr;
}

}  // namespace

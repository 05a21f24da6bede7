// The start time, the schedules and the run flag that start-up leaves for the time loop, and
// the scan of the precipitation file, on records filled as the readers would fill them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dates.h"
#include "model_state.h"
#include "precip_startup.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "time_series.h"
#include "veska_sim.h"

namespace {

// Midnight at the start of 1 June 2005 as a Julian date, 2453522.5. Times in these tests are in
// days, so an interval in seconds is divided by 86400 before it is added.
const double kJune1 = greg_2_jul(2005, 6, 1, 0, 0, 0.0);

// The test project's rain file: `blocks` blocks of one gage, a day apart from 1 June 2005.
std::string rain_file(int blocks) {
  // Block 2, for example, has records on 2 June at 0:00, 0:15 and 0:30 with the values 0, 2 and 1.
  // The block number is used as the day of June, so at most 30 blocks give valid dates.
  std::string text;
  for (int d = 1; d <= blocks; ++d) {
    text += "EVENT \"storm " + std::to_string(d) + "\"\nNRGAG 1\nNRPDS 3\nCOORD 520 985\n";
    for (int k = 0; k < 3; ++k) {
      text += "GAGES 2005 6 " + std::to_string(d) + " 0 " + std::to_string(15 * k) + " " +
              std::to_string(k == 0 ? 0 : 3 - k) + "\n";
    }
  }
  return text;
}

// Holds one simulation with its state and a scratch folder. Tests fill the state through the
// helpers, call set_up_start and compare the schedules left in the state. Tests that loop over
// cases build their own veska_sim for each, so no schedule carries over from one case to the next.
class StartTimeTest : public ::testing::Test {
 protected:
  veska_sim sim_;
  // A reference into sim_, so sim_ must stay declared before it: members are initialised in
  // declaration order.
  main_var_struct& s_ = *sim_.state;
  scratch_folder folder_;

  // A single uniform-rain event as the option copy leaves it: TIMESTEP, START_DATE/START_TIME
  // and a rain duration in minutes.
  void uniform(double timestep, bool dated = true) {
    s_.time_step = s_.base_time_step = s_.job.timestep = timestep;
    s_.uniform_rain = 1;
    s_.rain_duration = 30;
    // Without a date the clock and the event table keep their initial values, which is the state
    // the refusal test needs.
    if (!dated) return;
    s_.current_year = 2005;
    s_.current_month = 6;
    s_.current_day = 1;
    // Events are numbered from 1, so the single event goes into slot 1 and slot 0 stays unused.
    s_.current_time = s_.run_start_time = s_.event_start_jul[1] = kJune1;
  }
  // The order matters: the start time comes first because relative time series are shifted by it,
  // and the module schedules are then laid out from the same clock.
  void set_up_start() {
    sim_.main_set_start_time_info();
    sim_.main_timeseries_init();
    sim_.main_time_step_setup();
  }
  // Returns void because ASSERT_TRUE can only be used in such a function. A failed open ends this
  // helper but not the calling test. The state gets the bare file name, which is the text the
  // announcement prints.
  void open_rain(const std::string& text) {
    program_runner::write_file(folder_.file("rain.gag"), text);
    ASSERT_TRUE(s_.precip_file_fp.open(folder_.file("rain.gag").c_str(), "r"));
    std::strcpy(s_.precip_file_name, "rain.gag");
    s_.rain_from_file = 1;
  }
  // A long-term run whose first weather record is 2005-05-01 00:00 and whose START_DATE is
  // 2005-06-01 00:00, with events at the given days after 1 June.
  void long_term_from_june(std::initializer_list<double> event_days) {
    s_.long_term = 1;
    s_.time_step = s_.base_time_step = s_.job.timestep = 10;
    s_.hmet_year = 2005;
    s_.hmet_month = 5;
    s_.hmet_day = 1;
    s_.job.start_year = 2005;
    s_.job.start_month = 6;
    s_.job.start_day = 1;
    // The increment comes before the store, so the first day goes to slot 1 and event_count ends
    // as the number of events. With {-12, 0, 9}, slots 1 to 3 hold 20 May, 1 June and 10 June.
    for (double d : event_days) s_.event_start_jul[++s_.event_count] = kJune1 + d;
  }
};

TEST_F(StartTimeTest, UniformRainStartsTheClockAndTheEventAtTheStartDate) {
  uniform(10);
  // Both flags are raised beforehand, so the zeros checked below prove that start-up clears them.
  s_.event_balance_due = s_.event_report_due = 1;
  set_up_start();
  EXPECT_EQ(s_.event_balance_due, 0);
  EXPECT_EQ(s_.event_report_due, 0);
  EXPECT_EQ(kJune1, 2453522.5);
  EXPECT_EQ(s_.current_time, kJune1);
  EXPECT_EQ(s_.clock_origin, kJune1);
  EXPECT_EQ(s_.run_start_time, kJune1);
  EXPECT_EQ(s_.run_flag, 1);
  EXPECT_EQ(s_.rain_state, 1);
  EXPECT_EQ(s_.event_number, 1);
  EXPECT_EQ(s_.event_in_progress, 1);
  // 30 minutes are 1800 s, and 1800 / 10 gives 180 steps.
  EXPECT_EQ(s_.rain_period_count, 180);
  EXPECT_EQ(s_.ov_next_time, kJune1);
  // The last overland time lies one step before the start, so the first overland step is due
  // exactly when the clock starts.
  EXPECT_EQ(s_.ov_last_time, kJune1 - 10.0 / 86400.0);
  EXPECT_EQ(s_.event_start_julian, kJune1);
  EXPECT_EQ(s_.event_read_time, kJune1);
  EXPECT_EQ(s_.next_rain_time, kJune1);
  // In days, this is 0.01 s, a thousandth of the 10 s step.
  EXPECT_EQ(s_.update_tolerance, 1.1574074074074074e-07);
  EXPECT_EQ(s_.time_step_days, 10.0 / 86400.0);
  EXPECT_EQ(s_.pass_count, 0);
  EXPECT_EQ(s_.step_count, 0);
}

TEST_F(StartTimeTest, RainPeriodCountIsTheDurationInWholeSteps) {
  uniform(7);
  set_up_start();
  // 1800 / 7 is 257.14, and the fraction is dropped rather than rounded up to another period.
  EXPECT_EQ(s_.rain_period_count, 257);
}

TEST_F(StartTimeTest, UniformRainWithoutStartDateIsRefused) {
  uniform(10, false);
  sim_.main_set_start_time_info();
  // The missing date passes the first call and is only refused in the step set-up. The error is
  // thrown as an int, with its text kept in err.message.
  EXPECT_THROW(sim_.main_time_step_setup(), int);
  EXPECT_EQ(sim_.err.message.str(),
            "You did not specify the starting date and time in the\n"
            "project file.  You must do this for simulations with\n"
            "uniform precipitation using the START_DATE and START_TIME\n"
            "cards.  Edit the project file.   Program terminated.\n");
}

// An event exactly at the start date still counts as one to come: of the days -12, 0 and 9 only
// the first is passed over. So first_event is 2, while event_number is 1, the event before it. No
// rain is falling yet, hence rain_state 0.
TEST_F(StartTimeTest, LongTermRunFromStartDateWaitsForTheFirstLaterEvent) {
  long_term_from_june({-12, 0, 9});
  set_up_start();
  EXPECT_EQ(s_.start_date_given, 1);
  EXPECT_EQ(s_.first_event, 2);
  EXPECT_EQ(s_.event_number, 1);
  EXPECT_EQ(s_.next_rain_time, kJune1);
  EXPECT_EQ(s_.rain_state, 0);
  EXPECT_EQ(s_.current_time, kJune1);
  EXPECT_EQ(s_.run_start_time, kJune1);
  EXPECT_EQ(s_.start_yyyymmdd, 20050601);
  // The weather members start with the clock.
  EXPECT_EQ(s_.hmet_next_time, kJune1);
  EXPECT_EQ(s_.et_last_time, kJune1 - 1.0 / 24.0);
}

TEST_F(StartTimeTest, StartDateAfterEveryEventLeavesNoEventToStart) {
  long_term_from_june({-12, -3});
  set_up_start();
  // With both events already past, first_event points one beyond the table's last entry, 2 + 1,
  // and event_number stays at the last event.
  EXPECT_EQ(s_.first_event, 3);
  EXPECT_EQ(s_.event_number, 2);
}

// A dry long-term run from START_DATE: the overland routing waits for the dated event, and the
// nutrient module keeps the same schedule.
TEST_F(StartTimeTest, NutrientModuleTakesTheOverlandSchedule) {
  long_term_from_june({-12, 2});
  s_.nutrients = 1;
  // The module must exist before set_up_start, because start-up writes the overland schedule into
  // its time_struct.
  s_.nutrient_main = std::make_unique<nutr_main>(s_.rio);
  set_up_start();
  const auto& copy = s_.nutrient_main->time_struct;
  // While waiting, the last time is the event itself and the next is one 10 s step later. In the
  // uniform-rain run the next time is the start instead.
  EXPECT_EQ(s_.ov_last_time, kJune1 + 2);
  EXPECT_EQ(copy.last_time, kJune1 + 2);
  EXPECT_EQ(copy.next_time, kJune1 + 2 + 10.0 / 86400.0);
  EXPECT_EQ(copy.interval, 10.0);
  EXPECT_EQ(copy.interval_days, 10.0 / 86400.0);
}

TEST_F(StartTimeTest, DryLongTermRichardsRunInfiltratesAtTheGroundwaterInterval) {
  long_term_from_june({0});
  s_.inf_richards = 1;
  s_.gw_simulation = 1;
  s_.gw_timestep = 900;
  set_up_start();
  // The Richards infiltration takes the 900 s groundwater step in place of the 10 s model step, so
  // both are next due 15 minutes after the start.
  EXPECT_EQ(s_.infil_interval, 900.0);
  EXPECT_EQ(s_.infil_last_time, kJune1);
  EXPECT_EQ(s_.infil_next_time, kJune1 + 900.0 / 86400.0);
  EXPECT_EQ(s_.gw_next_time, kJune1 + 900.0 / 86400.0);
}

TEST_F(StartTimeTest, StormDrainsOfASingleEventFirstRunOneOverlandIntervalLater) {
  uniform(10);
  s_.storm_drain = 1;
  s_.drain = std::make_unique<drain_var_struct>();
  set_up_start();
  // Drains count from the start and first run 10 s later, whereas the overland step of the same
  // kind of run is due at the start itself.
  EXPECT_EQ(s_.drain_last_time, kJune1);
  EXPECT_EQ(s_.drain_next_time, kJune1 + 10.0 / 86400.0);
  EXPECT_EQ(s_.drain->drain_step_state, 1);
}

// Hour 24 of a day is hour 0 of the next, so the cases cross a leap-year February, an ordinary
// February and a year end.
TEST_F(StartTimeTest, FirstWeatherRecordAtHour24StartsTheNextDay) {
  struct {
    int64_t y, m, d;
    double start;
  } cases[] = {{2004, 2, 28, greg_2_jul(2004, 2, 29, 0, 0, 0.0)},
               {2003, 2, 28, greg_2_jul(2003, 3, 1, 0, 0, 0.0)},
               {2004, 12, 31, greg_2_jul(2005, 1, 1, 0, 0, 0.0)}};
  for (const auto& c : cases) {
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.long_term = 1;
    s.hmet_year = c.y;
    s.hmet_month = c.m;
    s.hmet_day = c.d;
    s.hmet_hour = 24;
    // With no START_DATE the run starts at the first weather record, so the window must be taken
    // before the start time is set. It keeps the date as written, such as 20040228 with 2400, and
    // only the run's clock rolls over to 29 February.
    take_hmet_window(s);
    EXPECT_EQ(s.start_yyyymmdd, c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(s.start_hhmm, 2400);
    sim.main_set_start_time_info();
    EXPECT_EQ(s.run_start_time, c.start);
    EXPECT_EQ(s.current_time, c.start);
  }
}

TEST_F(StartTimeTest, RelativeSeriesAreMovedToTheStart) {
  program_runner::write_file(folder_.file("ts.dat"),
                             "VESKA_TS\nbound\nRELATIVE\n0 0 0 0 0 5.0\n0 0 1 6 0 7.0\nEND_TS\n");
  // The series is read before set_up_start, since the shift is applied to the series already
  // loaded at that point.
  sim_.time_series->tsReadTSFile(folder_.file("ts.dat").c_str(), nullptr);
  uniform(10);
  set_up_start();
  const ts_struct* series = sim_.time_series->tsPointerFromName("bound");
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->count, 2);
  EXPECT_DOUBLE_EQ(series->times[0], kJune1);
  // The second row gives 1 day and 6 hours, which is 1.25 days after the start.
  EXPECT_DOUBLE_EQ(series->times[1], kJune1 + 1.25);
}

TEST_F(StartTimeTest, ScanCountsTheEventsAndRewinds) {
  open_rain(rain_file(4));
  testing::internal::CaptureStdout();
  sim_.main_precip_hmet_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "using precipitation data from file: rain.gag\n"
            "End of precipitation input file reached.\n"
            "Precip. file contains 4 events, simulating first event only\n"
            "because LONG_TERM project file card not set in project file.\n");
  // Only one event will be simulated, but the start table still holds all four found by the scan,
  // and the slot after them stays zero.
  EXPECT_EQ(s_.event_count, 1);
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(s_.event_start_jul[e], kJune1 + (e - 1));
  EXPECT_EQ(s_.event_start_jul[5], 0.0);
  // The file is back at its beginning, so the run can read the first event again after the scan
  // has read to the end.
  EXPECT_EQ(std::ftell(s_.precip_file_fp), 0);

  // A long-term run simulates them all.
  std::rewind(s_.precip_file_fp);
  s_.long_term = 1;
  testing::internal::CaptureStdout();
  // Calling the scan directly leaves out the line naming the rain file, which
  // main_precip_hmet_init prints itself. With LONG_TERM set the remark about the first event
  // disappears and the count stays 4.
  scan_precip_file(s_, sim_.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "End of precipitation input file reached.\nPrecip. file contains 4 events\n");
  EXPECT_EQ(s_.event_count, 4);
}

TEST_F(StartTimeTest, QuietRunDropsOnlyTheAnnouncement) {
  open_rain(rain_file(1));
  s_.quiet = 1;
  testing::internal::CaptureStdout();
  sim_.main_precip_hmet_init();
  // A result of 0 from rfind at position 0 means the output begins with the scan's message, so the
  // naming line that normally comes first is gone.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("End of precipitation", 0), 0u);
}

// A calibration's model runs keep the screen quiet; the optimisation file is opened regardless.
TEST_F(StartTimeTest, CalibrationRunsAnnounceNeitherTheRainFileNorTheOptimisationOutput) {
  // Each of the two flags is enough on its own to silence the messages.
  const struct {
    int64_t super_quiet, calibration_quiet;
    bool shown;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.super_quiet << c.calibration_quiet);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.super_quiet = c.super_quiet;
    s.calibration_quiet = c.calibration_quiet;
    s.optimize = 1;
    std::snprintf(s.optimize_file, sizeof s.optimize_file, "%s", folder_.file("o.out").c_str());
    program_runner::write_file(folder_.file("rain.gag"), rain_file(1));
    ASSERT_TRUE(s.precip_file_fp.open(folder_.file("rain.gag").c_str(), "r"));
    std::strcpy(s.precip_file_name, "rain.gag");
    s.rain_from_file = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sim.main_precip_hmet_init();
    // The optimisation message goes to the error stream and the rain file message to standard
    // output, so both are captured. Each capture is ended before any check on its text.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, c.shown
                       ? "writing output for optimization to file " + folder_.file("o.out") + "\n"
                       : "");
    EXPECT_EQ(out.find("using precipitation data from file: rain.gag\n") == 0, c.shown) << out;
    // Checked in the silent cases too: the flags drop the message, not the opening of the file.
    EXPECT_NE(static_cast<FILE*>(s.optimize_fp), nullptr);
  }
}

TEST_F(StartTimeTest, ScanOfACutBlockIsAnUnexpectedEnd) {
  // The second block stops after its gage count, before the number of records and the records
  // themselves.
  open_rain(rain_file(1) + "EVENT \"storm 2\"\nNRGAG 1\n");
  testing::internal::CaptureStdout();
  EXPECT_THROW(sim_.main_precip_hmet_init(), int);
  // The capture has to be ended even though the call threw, or the next test that starts one would
  // fail. The text itself is not needed.
  testing::internal::GetCapturedStdout();
  // The message names event 2 as the broken one, but its date is that of event 1, because event 2
  // ended before giving a date.
  EXPECT_EQ(sim_.err.message.str(),
            "Unexpected end of file in rain gage data file.\nCheck the format of the data file.\n"
            "Program terminated.Check rain event 2, event after 2005 6 1 \n");
}

TEST_F(StartTimeTest, EmptyRainFileHoldsNoEventsAndTheRunStartsAtItsFirstEntry) {
  open_rain("");
  testing::internal::CaptureStdout();
  sim_.main_precip_hmet_init();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Precip. file contains 0 events, simulating first event only\n"),
            std::string::npos);
  // The event count is 1 even though the scan found none, so the run falls back on slot 1 of the
  // start table. That slot was never filled, which is why the clock starts at 0.0 with no rain.
  EXPECT_EQ(s_.event_count, 1);
  s_.time_step = s_.base_time_step = s_.job.timestep = 10;
  set_up_start();
  EXPECT_EQ(s_.current_time, 0.0);
  EXPECT_EQ(s_.rain_state, 0);
}

TEST_F(StartTimeTest, RadarFileEventsAreScannedLikeOthers) {
  // The radar file itself need not exist before the event starts.
  open_rain("EVENT r\nNRGAG files\nNRPDS 1\nRADAR 2005 1 1 0 0 a.asc\n");
  // The gage count is the word "files" instead of a number, and the record is a RADAR line naming
  // a grid. The scan must accept both, and a.asc is never created here.
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(sim_.main_precip_hmet_init());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_.event_count, 1);
}

TEST_F(StartTimeTest, LongTermRunTakesItsWindowFromTheWeatherFileAfterHour24) {
  const struct {
    const char* first;
    int64_t year, month, day;
  } cases[] = {{"2004 2 28 24", 2004, 2, 29}, {"2003 2 28 24", 2003, 3, 1},
               {"2004 12 31 24", 2005, 1, 1}};
  for (const auto& c : cases) {
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.long_term = 1;
    s.hmet_okb = 1;
    s.super_quiet = 1;
    // Uniform rain means this case needs no rain file, leaving the weather file as the only input.
    s.uniform_rain = 1;
    // The same record is written twice, so the first and last records share a date and the count
    // is 2.
    const std::string records = std::string(c.first) + " 29.92 40 10 10 80 600 800\n" +
                                c.first + " 29.92 40 10 10 80 600 800\n";
    program_runner::write_file(folder_.file("met.okb"), records);
    std::strcpy(s.hmet_file, folder_.file("met.okb").c_str());
    ASSERT_TRUE(s.hmet_fp.open(s.hmet_file, "r"));
    sim.main_precip_hmet_init();
    // The start keeps the hour as written, 2400, while the weather date is rolled over to hour 0
    // of the next day. Both forms exist side by side in the state.
    EXPECT_EQ(s.start_hhmm, 2400);
    EXPECT_EQ(s.hmet_year, c.year);
    EXPECT_EQ(s.hmet_month, c.month);
    EXPECT_EQ(s.hmet_day, c.day);
    EXPECT_EQ(s.hmet_hour, 0);
    EXPECT_EQ(s.hmet_end_day, c.day);
    EXPECT_EQ(s.hmet_record_count, 2);
    EXPECT_EQ(s.hmet_file_records, 2);
  }
}

// A channel lake above its minimum level starts the channels with the clock, at a step of at
// least a minute; otherwise a dry long-term run waits for the dated event.
TEST_F(StartTimeTest, ChannelScheduleFollowsTheLakesAndTheDatedEvent) {
  // A lake at 101 over a minimum of 100 raises a 30 s step to 60 s but leaves 120 s alone. A lake
  // exactly at its minimum does not count as above it, so the step stays 30 s and the channels
  // wait for the event two days on.
  const struct {
    double step, lake_level, interval, last;
    int64_t continuous;
  } cases[] = {{30, 101, 60, kJune1, 1}, {120, 101, 120, kJune1, 1}, {30, 100, 30, kJune1 + 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.long_term = 1;
    s.time_step = s.base_time_step = s.job.timestep = c.step;
    s.hmet_year = 2005;
    s.hmet_month = 5;
    s.hmet_day = 1;
    s.job.start_year = 2005;
    s.job.start_month = 6;
    s.job.start_day = 1;
    // The first event lies before the start date and is passed over, so the second is the dated
    // event to wait for.
    s.event_start_jul[1] = kJune1 - 12;
    s.event_start_jul[2] = kJune1 + 2;
    s.event_count = 2;
    s.chan_explicit = 1;
    s.chan_lakes = 1;
    s.num_lakes = 1;
    // Lakes are numbered from 1, so the leading zero only fills the unused slot 0.
    s.initwse = {0.0, c.lake_level};
    s.minwse = {0.0, 100.0};
    s.chan_con_trans = 1;
    s.first_order_reactions = 1;
    // Set to a nonzero value so that the final check proves start-up resets it.
    s.chan_route_count = 5;
    sim.main_set_start_time_info();
    sim.main_time_step_setup();
    const double next = c.last + c.interval / 86400.0;
    EXPECT_EQ(s.chan_interval, c.interval);
    EXPECT_EQ(s.chan_interval_days, c.interval / 86400.0);
    // This keeps the model step in minutes, not the raised interval: with a 30 s step it is 0.5
    // although chan_interval is 60 s.
    EXPECT_EQ(s.chan_time_step_min, c.step / 60.0);
    EXPECT_EQ(s.chan_continuous, c.continuous);
    EXPECT_EQ(s.lake_above_min, c.continuous);
    EXPECT_EQ(s.chan_last_time, c.last);
    EXPECT_EQ(s.chan_next_time, next);
    EXPECT_EQ(s.chan_trans_next, next);
    EXPECT_EQ(s.chan_exit_src_last, c.last);
    EXPECT_EQ(s.chan_decay_src_next, next);
    EXPECT_EQ(s.chan_gw_src_next, 0.0);
    EXPECT_EQ(s.chan_route_count, 0);
  }
}

// Drains and pipes of a dry long-term run wait for the dated event unless their tiles can
// take groundwater or the surface is saturated.
TEST_F(StartTimeTest, PipeSchedulesWaitForTheDatedEventUnlessTilesOrASaturatedSurfaceRun) {
  // Tiles alone or groundwater alone still wait; it takes both together, or a saturated surface,
  // to start the pipes with the clock.
  const struct {
    int64_t tiles, groundwater, saturated;
    bool waits;
  } cases[] = {
      {0, 0, 0, true}, {1, 0, 0, true}, {0, 1, 0, true}, {1, 1, 0, false}, {0, 0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tiles << c.groundwater << c.saturated);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.long_term = 1;
    s.time_step = s.base_time_step = s.job.timestep = 10;
    s.job.start_year = 2005;
    s.job.start_month = 6;
    s.job.start_day = 1;
    s.event_start_jul[1] = kJune1 + 2;
    s.event_count = 1;
    s.gw_simulation = c.groundwater;
    s.gw_timestep = 900;
    s.surface_saturated = c.saturated;
    s.storm_drain = 1;
    s.drain = std::make_unique<drain_var_struct>();
    // One case value switches on the tiles of both pipe modules, leaky_pipes for the drains and
    // tile_drains for the sewers, so the two must give the same schedule.
    s.drain->leaky_pipes = c.tiles;
    s.storm_sewer = 1;
    s.tile_drains = c.tiles;
    s.sewer_step_count = 3;
    sim.main_set_start_time_info();
    sim.main_time_step_setup();
    const double last = c.waits ? kJune1 + 2 : kJune1;
    EXPECT_EQ(s.drain_last_time, last);
    EXPECT_EQ(s.drain_next_time, last + 10.0 / 86400.0);
    EXPECT_EQ(s.drain->drain_step_state, c.waits ? 0 : 1);
    EXPECT_EQ(s.sewer_interval, 10.0);
    EXPECT_EQ(s.sewer_last_time, last);
    EXPECT_EQ(s.sewer_next_time, last + 10.0 / 86400.0);
    EXPECT_EQ(s.sewer_active, c.waits ? 0 : 1);
    EXPECT_EQ(s.sewer_step_count, 0);
  }
}

// Green-Ampt infiltration starts with the clock when the surface has water, else at the dated
// event; a shorter infiltration step also shortens the groundwater step.
TEST_F(StartTimeTest, InfiltrationStartsWithTheClockOrTheDatedEventAndBoundsTheGroundwaterStep) {
  // Either a saturated surface or active overland flow is enough to start infiltration at once.
  // With neither, it waits two days for the event.
  const struct {
    int64_t saturated, ov_active;
    double last;
  } cases[] = {{0, 0, kJune1 + 2}, {1, 0, kJune1}, {0, 1, kJune1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.saturated << c.ov_active);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.long_term = 1;
    s.time_step = s.base_time_step = s.job.timestep = 10;
    s.job.start_year = 2005;
    s.job.start_month = 6;
    s.job.start_day = 1;
    s.event_start_jul[1] = kJune1 + 2;
    s.event_count = 1;
    s.surface_saturated = c.saturated;
    s.ov_active = c.ov_active;
    s.inf_green_ampt = 1;
    s.gw_simulation = 1;
    s.gw_timestep = 900;
    sim.main_set_start_time_info();
    sim.main_time_step_setup();
    EXPECT_EQ(s.infil_interval, 10.0);
    EXPECT_EQ(s.infil_last_time, c.last);
    EXPECT_EQ(s.infil_next_time, c.last + 10.0 / 86400.0);
    // When the overland routing starts with the clock it is due at the start itself, but when it
    // waits it is due one step after the event.
    EXPECT_EQ(s.ov_next_time, c.last == kJune1 ? kJune1 : kJune1 + 2 + 10.0 / 86400.0);
    // The 900 s asked for is cut to the 10 s infiltration interval. The groundwater clock still
    // starts on 1 June, even in the case where infiltration waits for the event.
    EXPECT_EQ(s.gw_interval, 10.0);
    EXPECT_EQ(s.gw_interval_days, 10.0 / 86400.0);
    EXPECT_EQ(s.gw_last_time, kJune1);
    EXPECT_EQ(s.gw_next_time, kJune1 + 10.0 / 86400.0);
  }
}

// Constituent sources follow the overland clock; point sources move the transport one step on.
TEST_F(StartTimeTest, ConstituentClocksFollowTheOverlandAndSoilSchedules) {
  for (const int64_t point_source : {0, 1}) {
    SCOPED_TRACE(point_source);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.time_step = s.base_time_step = s.job.timestep = 10;
    s.uniform_rain = 1;
    s.rain_duration = 30;
    s.current_year = 2005;
    s.current_time = s.run_start_time = kJune1;
    s.ov_con_trans = 1;
    s.first_order_reactions = 1;
    s.nutrients = 1;
    s.soil_con_trans = 1;
    s.ov_point_source = point_source;
    s.inf_redistribution = 1;
    s.inf_moisture_state = 1;
    s.ov_BMP = 1;
    sim.main_set_start_time_info();
    sim.main_time_step_setup();
    const double dt = 10.0 / 86400.0;
    // With point sources the overland clock counts as having reached the start, so transport is
    // next due 10 s later. Without them it lies one step behind and transport is due at the start.
    const double ov_last = point_source ? kJune1 : kJune1 - dt;
    EXPECT_EQ(s.redist_in_progress, 1);
    // The rain, decay, uptake and nutrient sources keep the same times in both cases; point
    // sources do not move them.
    EXPECT_EQ(s.ov_precip_src_last, kJune1 - dt);
    EXPECT_EQ(s.ov_decay_src_next, kJune1);
    EXPECT_EQ(s.ov_uptake_src_last, kJune1 - dt);
    EXPECT_EQ(s.ov_nutr_src_next, kJune1);
    EXPECT_EQ(s.soil_nutr_src_last, kJune1 - dt);
    EXPECT_EQ(s.ov_infil_src_next, kJune1 + dt);
    EXPECT_EQ(s.ov_trans_next, point_source ? kJune1 + dt : kJune1);
    EXPECT_EQ(s.ov_trans_last, ov_last);
    EXPECT_EQ(s.ov_last_time, ov_last);
    EXPECT_EQ(s.ov_outlet_src_last, ov_last);
    // The outlet source's last time moves with the point sources but its next time does not, so
    // with them both equal the start.
    EXPECT_EQ(s.ov_outlet_src_next, kJune1);
    EXPECT_EQ(s.nutr_ov_last, ov_last);
    EXPECT_EQ(s.bmp_last_time, ov_last);
    EXPECT_EQ(s.bmp_interval, 10.0);
    // Soil moisture copies the infiltration schedule, and the soil column follows it.
    EXPECT_EQ(s.soil_trans_next, s.sm_next_time);
    EXPECT_EQ(s.sm_next_time, kJune1 + dt);
  }
  // A dry long-term run from START_DATE: infiltration waits for the dated event, soil moisture
  // starts with the clock, and the soil column follows soil moisture.
  long_term_from_june({2});
  s_.ov_con_trans = 1;
  s_.soil_con_trans = 1;
  s_.inf_redistribution = 1;
  s_.inf_moisture_state = 1;
  set_up_start();
  EXPECT_EQ(s_.infil_next_time, kJune1 + 2 + 10.0 / 86400.0);
  EXPECT_EQ(s_.sm_next_time, kJune1);
  EXPECT_EQ(s_.soil_trans_next, kJune1);
  EXPECT_EQ(s_.soil_trans_last, kJune1 - 10.0 / 86400.0);
}

TEST_F(StartTimeTest, PermafrostKeepsItsOwnStepOrFollowsInfiltration) {
  // The first case has its own step of 1800 s and is next due half an hour after the start. The
  // other two take the 10 s step, and the dated long-term run with active overland flow is due at
  // the start itself instead of one step later.
  const struct {
    int64_t given;
    bool dated;
    double interval, last, next;
  } cases[] = {{1, false, 1800, kJune1, kJune1 + 1800.0 / 86400.0},
               {0, false, 10, kJune1, kJune1 + 10.0 / 86400.0},
               {0, true, 10, kJune1 - 10.0 / 86400.0, kJune1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.given << c.dated);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.time_step = s.base_time_step = s.job.timestep = 10;
    if (c.dated) {
      s.long_term = 1;
      s.ov_active = 1;
      s.job.start_year = 2005;
      s.job.start_month = 6;
      s.job.start_day = 1;
    }
    s.current_time = s.event_start_jul[1] = kJune1;
    s.event_count = 1;
    s.inf_green_ampt = 1;
    s.options.multi_layer_infil_gipl = 1;
    s.gipl_timestep_given = c.given;
    // The 1800 s value is set in all the cases, so the 10 s results show that it only counts when
    // gipl_timestep_given is set.
    s.gipl_timestep = 1800;
    sim.main_set_start_time_info();
    sim.main_time_step_setup();
    EXPECT_EQ(s.gipl_interval, c.interval);
    EXPECT_EQ(s.gipl_interval_days, c.interval / 86400.0);
    EXPECT_EQ(s.gipl_last_time, c.last);
    EXPECT_EQ(s.gipl_next_time, c.next);
  }
}

// The framework's event mode starts the run at the requested event with the channels running.
TEST_F(StartTimeTest, FrameworkEventModeStartsAtItsEventWithTheChannelsRunning) {
  s_.time_step = s_.base_time_step = s_.job.timestep = 10;
  s_.yrm = 1;
  s_.yrm_event_num_flag = 1;
  // Event 2 starts a day after event 1, so each expected time below is based on kJune1 + 1 and the
  // first event is skipped.
  s_.yrm_event_num = 2;
  s_.event_start_jul[1] = kJune1;
  s_.event_start_jul[2] = kJune1 + 1;
  s_.event_count = 2;
  s_.chan_explicit = 1;
  s_.inf_green_ampt = 1;
  set_up_start();
  const double dt = 10.0 / 86400.0;
  EXPECT_EQ(s_.current_time, kJune1 + 1);
  EXPECT_EQ(s_.clock_origin, kJune1 + 1);
  EXPECT_EQ(s_.next_rain_time, kJune1 + 1);
  EXPECT_EQ(s_.ov_next_time, kJune1 + 1);
  EXPECT_EQ(s_.infil_next_time, kJune1 + 1 + dt);
  EXPECT_EQ(s_.chan_continuous, 1);
  // The channels run from the start without any lake, and their first step is due after 10 s: the
  // one-minute minimum of the lake case does not apply here.
  EXPECT_EQ(s_.chan_next_time, kJune1 + 1 + dt);
}

// The orographic gage file opens with two words, "ELEV1 <m> ELEV2 <m>" and five column names;
// the weather records follow.
TEST_F(StartTimeTest, OrographicGageHeaderGivesBothElevations) {
  s_.long_term = 1;
  s_.hmet_okb = 1;
  s_.super_quiet = 1;
  s_.uniform_rain = 1;
  // The two records give the weather window its ends, hour 1 and hour 2, and the start time of 100
  // is hour 1 times 100.
  program_runner::write_file(folder_.file("met.okb"),
                             "2005 6 1 1 29.92 40 10 10 80 600 800\n"
                             "2005 6 1 2 29.92 40 10 10 80 600 800\n");
  std::strcpy(s_.hmet_file, folder_.file("met.okb").c_str());
  ASSERT_TRUE(s_.hmet_fp.open(s_.hmet_file, "r"));
  program_runner::write_file(folder_.file("orog.txt"),
                             "two gages\nELEV1 1200.5 ELEV2 1850\nyr mo dy hr p\n2005 6 1 1 3\n");
  s_.hmet_orog_gages = 1;
  ASSERT_TRUE(s_.hmet_orog_gages_fp.open(folder_.file("orog.txt").c_str(), "r"));
  sim_.main_precip_hmet_init();
  EXPECT_EQ(s_.orog_gage_elev_1, 1200.5);
  EXPECT_EQ(s_.orog_gage_elev_2, 1850.0);
  EXPECT_EQ(s_.dalr_given, 1);
  long year = 0;
  // Reading the next number from the same file shows where the header reader stopped. It gives
  // 2005, the year of the first record, so no column name is left over and no data has been
  // consumed.
  ASSERT_EQ(std::fscanf(s_.hmet_orog_gages_fp, "%ld", &year), 1);
  EXPECT_EQ(year, 2005);
  EXPECT_EQ(s_.hmet_year, 2005);
  EXPECT_EQ(s_.hmet_hour, 1);
  EXPECT_EQ(s_.hmet_end_hour, 2);
  EXPECT_EQ(s_.start_hhmm, 100);
  EXPECT_EQ(s_.start_yyyymmdd, 20050601);
}

}  // namespace

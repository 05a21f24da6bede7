// Whole-program tests of the long-term example under time steps that do not divide the hour of
// its weather records and of its process schedules: every record the clock passes is taken, so
// the run ends where its weather ends, and every member whose update a step passes runs over
// the time that passed, so the snow melts and evapotranspiration and groundwater go on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "program_folder_test.h"
#include "program_runner.h"

namespace {

struct step_case {
  int seconds;
  int end_minutes_after_midnight;  // of 3 June 2005, the first pass after the weather's end
  int passes;
};

class WeatherRecordsTest : public program_folder_test,
                           public ::testing::WithParamInterface<step_case> {};

// The decimal year of the long-term hydrograph, worked out from the date.
double decimal_year(int day_of_year, int minutes) {
  return 2005.0 + (1440.0 * day_of_year + minutes) / 525600.0;
}

TEST_P(WeatherRecordsTest, RunEndsWhereItsWeatherEndsWithItsProcessesRunAndItsBalanceClosed) {
  const step_case c = GetParam();
  copy_example("longterm");
  write("longterm.prj", program_text::replaced(read("longterm.prj"), "TIMESTEP          3600",
                                               "TIMESTEP          " + std::to_string(c.seconds)));
  // A step that never lands on a record used to run without end.
  const program_runner::program_result r =
      program_runner::run(dir_, VESKA_BIN, "longterm.prj", "OMP_NUM_THREADS=1 timeout 30");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  const std::string end = "End of meteorology data reached.  VESKA terminated\n";
  ASSERT_NE(r.out.find(end), std::string::npos);
  EXPECT_EQ(r.out.find(end), r.out.rfind(end));

  // The 48 hourly records of 1 and 2 June are all read by 3 June 01:00, where an hourly step
  // ends the run; a longer step ends it at its first pass after that.
  std::istringstream hydrograph(read("outlet.otl"));
  int lines = 0;
  double time = 0.0, q = 0.0, last = 0.0;
  for (std::string line; std::getline(hydrograph, line);) {
    if (std::sscanf(line.c_str(), "%lf %lf", &time, &q) != 2) continue;
    ++lines;
    last = time;
  }
  EXPECT_EQ(lines, c.passes);
  EXPECT_NEAR(last, decimal_year(154, c.end_minutes_after_midnight), 1e-8);

  // Evapotranspiration is hourly, so a longer step takes it at every pass.
  int et_reports = 0;
  for (std::size_t at = r.out.find("PET cm/h"); at != std::string::npos;
       at = r.out.find("PET cm/h", at + 1)) {
    ++et_reports;
  }
  EXPECT_EQ(et_reports, c.passes);

  // The hourly run melts 41,250 m3 of snow down to 18,667.80 m3. A longer step holds each
  // pass's last weather record over the whole step and runs to its first pass after the
  // weather's end (up to an hour more), which moves the melt by about 2 % at 7200 s.
  using program_text::number_after;
  const std::string summary = read("longterm.sum");
  EXPECT_NEAR(number_after(summary, "Final volume of snow="), 18667.80, 0.03 * 18667.80);

  // The aquifer takes the soil's recharge at every groundwater step, and its volume moves by
  // exactly what it was given.
  EXPECT_GT(number_after(summary, "Recharge to groundwater ="), 100.0);
  const double gw_start = number_after(summary, "GW volume start =");
  EXPECT_DOUBLE_EQ(gw_start, 577500.0);
  EXPECT_NEAR(number_after(summary, "GW volume end =") - gw_start,
              number_after(summary, "Total inputs to groundwater="), 0.02);

  // Every book closes as the hourly run's do.
  EXPECT_DOUBLE_EQ(number_after(summary, "Mass balance error of surface components ="), 0.0);
  EXPECT_LT(std::fabs(number_after(summary, "Overall mass balance error =")), 1e-4);
  EXPECT_LT(std::fabs(number_after(summary, "Simple soil moisture mass balance =")), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Steps, WeatherRecordsTest,
                         ::testing::Values(step_case{7200, 120, 26}, step_case{5400, 90, 34}),
                         [](const ::testing::TestParamInfo<step_case>& info) {
                           return "seconds_" + std::to_string(info.param.seconds);
                         });

class LongTermEventTest : public program_folder_test {};

TEST_F(LongTermEventTest, EventStartingBetweenStepsBeginsAtThePassThatReachesIt) {
  // 10 mm of rain from 10:30 to 11:30 on the 33 cells of 2500 m2 of the hourly example: the
  // event begins at the 11:00 pass and its hour of rain falls on the overland interval that
  // starts there, 825 m3 in all.
  copy_example("longterm");
  write("rain.gag",
        "EVENT \"storm\"\nNRGAG 1\nNRPDS 3\nCOORD 0 0\nGAGES 2005 6 1 10 30 0\n"
        "GAGES 2005 6 1 11 30 10\nGAGES 2005 6 1 12 30 0\n");
  const program_runner::program_result r =
      program_runner::run(dir_, VESKA_BIN, "longterm.prj", "OMP_NUM_THREADS=1 timeout 30");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  const std::string summary = read("longterm.sum");
  EXPECT_NE(summary.find("Event began on 06/01/2005 at 10:30"), std::string::npos);
  // The weather window is the file's, not the record the reader stands at when the event ends.
  EXPECT_NE(summary.find("Hydrometeorology data began on: 06/01/2005 at  0:00\n"
                         "and ended on:                   06/02/2005 at 23:00\n"),
            std::string::npos)
      << summary;
  EXPECT_NEAR(program_text::number_after(summary, "Total amount of precip="), 825.0, 1e-6);
  // The event's own book closes, and so does every book of the run.
  for (const char* label :
       {"mass conservation error:", "Mass balance error of surface components =",
        "Overall mass balance error =", "Simple soil moisture mass balance ="}) {
    EXPECT_LT(std::fabs(program_text::number_after(summary, label)), 1e-4) << label;
  }
}

}  // namespace

// Whole-program tests of the long-term example under time steps that do not divide the hour of
// its weather records: every record the clock passes is taken, so the run ends where its
// weather ends.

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

TEST_P(WeatherRecordsTest, RunEndsWhereItsWeatherEndsWithItsBalanceClosed) {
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

  const std::string summary = read("longterm.sum");
  EXPECT_DOUBLE_EQ(program_text::number_after(summary, "Overall mass balance error ="), 0.0);
  EXPECT_DOUBLE_EQ(
      program_text::number_after(summary, "Mass balance error of surface components ="), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Steps, WeatherRecordsTest,
                         ::testing::Values(step_case{7200, 120, 26}, step_case{5400, 90, 34}),
                         [](const ::testing::TestParamInfo<step_case>& info) {
                           return "seconds_" + std::to_string(info.param.seconds);
                         });

}  // namespace

// Whole-program runs of the plane P and the valley V: the hydrograph and rate files of every
// output step, the event report in the summary, and what a failed run leaves behind.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "event_cycle.h"
#include "plane_project.h"
#include "program_folder_test.h"
#include "valley_project.h"

namespace {

using program_runner::program_result;

// The lines of a two-column series as (time, value) with their texts.
struct series {
  // The exact text is kept for checks of widths and blanks, the numbers for arithmetic; entry k of
  // both vectors comes from the same line.
  std::vector<std::string> lines;
  std::vector<std::pair<double, double>> values;
};

series read_series(const std::string& text) {
  series s;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    s.lines.push_back(line);
    std::istringstream fields(line);
    double t = 0.0, v = 0.0;
    // A line that does not parse still gets an entry, with 0 for what could not be read, so the
    // indices of the two vectors stay in step.
    fields >> t >> v;
    s.values.emplace_back(t, v);
  }
  return s;
}

double after_label(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  // The first match counts, so a label must not occur earlier in the summary with another meaning.
  // NaN for a missing label makes the comparison that uses it fail.
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

class PlaneOutputTest : public program_folder_test {
 protected:
  void SetUp() override { plane_project::write_maps(dir_); }
  // plane.prj and the result files are overwritten by the next call, so a test that compares two
  // runs reads the first result before starting the second. The thread count is passed through the
  // environment.
  program_result run(const std::string& cards, const std::string& threads = "1") {
    write("plane.prj", plane_project::kProject + cards);
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=" + threads);
  }
  const std::string kRun = plane_project::kRoughness + plane_project::kUniformRain;
  const std::string kRates = "RUNOFF_MMPH \"runoff.txt\"\nRAINFALL_MMPH \"rain.txt\"\n";
};

TEST_F(PlaneOutputTest, HydrographAndRatesReachRainfallAtEquilibriumAndHoldTheDischargeVolume) {
  const program_result r = run(kRun + kRates);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const series q = read_series(read("plane.hyd"));
  const series rain = read_series(read("rain.txt"));
  const series runoff = read_series(read("runoff.txt"));
  // One line per minute from 0 to 120, both ends included.
  ASSERT_EQ(q.lines.size(), 121u);
  ASSERT_EQ(rain.lines.size(), 121u);
  ASSERT_EQ(runoff.lines.size(), 121u);
  for (std::size_t k = 0; k < q.lines.size(); ++k) {
    SCOPED_TRACE(q.lines[k]);
    char time[16];
    // The time takes eight characters and a blank, so minute 60 reads "   60.00 ". With a value 16
    // wide, the hydrograph line comes to 25 characters.
    std::snprintf(time, sizeof time, "%8.2f ", static_cast<double>(k));
    EXPECT_TRUE(q.lines[k].starts_with(time));
    EXPECT_EQ(q.lines[k].size(), 25u);
    EXPECT_TRUE(runoff.lines[k].starts_with(time));
    // Runoff over the 3600 m2 grid in mm/h, from a discharge printed to 1e-8.
    EXPECT_NEAR(runoff.values[k].second, q.values[k].second * 1000.0,
                1e-5 * q.values[k].second * 1000.0 + 5e-6);
    // By minute 60 the whole plane contributes and outflow equals rainfall: 0.036 m/h over 3600 m2
    // is 129.6 m3/h, or 0.036 m3/s. The line at 120 minutes, when the rain ends, is left out of
    // this check.
    if (k >= 60 && k <= 119) {
      EXPECT_NEAR(q.values[k].second, 0.036, 0.036e-5);
      EXPECT_NEAR(runoff.values[k].second, 36.0, 36e-5);
    }
    if (k <= 119) {
      // substr(8) drops the time, leaving the blank and the value.
      EXPECT_EQ(rain.lines[k].substr(8), "      36.00000000");
    }
  }
  EXPECT_EQ(rain.lines.front(), "    0.00      36.00000000");
  EXPECT_TRUE(rain.lines.back().starts_with("  120.00 "));

  const std::string sum = read("plane.sum");
  const double discharge = after_label(sum, "volume of discharge:");
  const double surface = after_label(sum, "volume remaining on surface:");
  // The rain amounts to 0.036 m/h times 2 h times 3600 m2, or 259.2 m3. Nothing infiltrates or
  // evaporates here, so what has not run off must still be on the surface.
  EXPECT_NEAR(discharge + surface, 259.2, 0.1) << sum;
  double integral = 0.0;
  for (std::size_t k = 1; k < q.values.size(); ++k) {
    // Trapezoid rule over the 60 seconds between two lines. The sum approximates the reported
    // volume, which explains the tolerance of half a percent below.
    integral += 0.5 * (q.values[k - 1].second + q.values[k].second) * 60.0;
  }
  EXPECT_NEAR(integral, discharge, 0.005 * discharge);
}

TEST_F(PlaneOutputTest, IntervalAndCubicFeetChangeOnlyTheHydrographLayout) {
  ASSERT_EQ(run(kRun + kRates).status, 0);
  // Kept before the next run replaces runoff.txt.
  const std::string metric_runoff = read("runoff.txt");

  ASSERT_EQ(run(kRun + kRates + "QOUT_CFS\n").status, 0);
  const series cfs = read_series(read("plane.hyd"));
  ASSERT_EQ(cfs.lines.size(), 121u);
  // 0.036 m3/s times 35.3147 cubic feet per cubic metre is 1.2713, printed with three decimals.
  // The value column shrinks to 10 characters, so lines are 19 long.
  EXPECT_EQ(cfs.lines[60], "   60.00      1.271");
  for (const std::string& line : cfs.lines) EXPECT_EQ(line.size(), 19u) << line;
  // The unit card must leave the rate file as it was, down to the last character.
  EXPECT_EQ(read("runoff.txt"), metric_runoff);

  std::string every15 = plane_project::kProject + kRun;
  // The newline belongs to the search text, so that "HYD_FREQ 1" cannot match the beginning of a
  // larger number; with it the length is 11.
  every15.replace(every15.find("HYD_FREQ 1\n"), 11, "HYD_FREQ 15\n");
  write("plane.prj", every15);
  ASSERT_EQ(run_in_folder(VESKA_BIN, "plane.prj").status, 0);
  const series sparse = read_series(read("plane.hyd"));
  // 120 / 15 intervals and the line at time 0 make 9. Multiples of 15 are exact in a double, so
  // the times may be compared with ==.
  ASSERT_EQ(sparse.lines.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(sparse.values[k].first, 15.0 * k);
}

TEST_F(PlaneOutputTest, EventReportListsTheEventAndClosesItsBalance) {
  ASSERT_EQ(run(kRun).status, 0);
  const std::string sum = read("plane.sum");
  // Two hours of rain in steps of 10 seconds make the 720 steps with rain. The text stops before
  // the Julian date of the peak, whose value is not pinned down.
  const std::string title =
      "         VESKA EVENT RUNOFF SIMULATION SUMMARY\n"
      "            Event began on 06/01/2005 at 00:00\n"
      "   With uniform rainfall of   36.0 mm/h for  120.0 minutes.\n\n"
      "elevation and gridsize are in meters\n"
      "timestep                                    10.0 seconds\n"
      "number of timesteps with rain:             720\n"
      // The rain of the first overland interval is applied at its end, one step in.
      "elapsed time when rain began:               0.00\n \n"
      "peak occured on strict Julian date:       ";
  const std::size_t at = sum.find(title);
  ASSERT_NE(at, std::string::npos) << sum;
  // Cutting the summary here keeps later searches from matching text that stands before the event
  // report.
  const std::string report = sum.substr(at);
  EXPECT_NE(report.find("\ndate/time of peak discharge:              6/1/2005  "),
            std::string::npos)
      << report;
  // Ends at the discharge label because its value is left open; the surface volume further down is
  // treated the same way. The sum of the two is checked in the equilibrium test above.
  const std::string volumes =
      "Event peak discharge (cubic meters per second):        0.0360\n\n"
      "Note: all volumes in cubic meters.\n"
      "initial volume of overland flow:                   0.0\n"
      "initial liquid-equiv. volume of snow:              0.0\n \n"
      "volume of melt water:                              0.0\n \n"
      "volume of rainfall to overland:                 259.2\n"
      "volume of interception:                           0.0\n"
      "volume of direct evaporation:                     0.0\n"
      "volume of infiltrated water:                      0.0\n"
      "volume of water exfiltrated:                      0.0\n"
      "volume of discharge:                 ";
  EXPECT_NE(report.find(volumes), std::string::npos) << report;
  EXPECT_NE(report.find("\nvolume from overland point sources:               0.0\n\n"
                        "volume remaining on surface:         "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nfinal volume of snow (cu. m):                     0.0\n \n"
                        "final volume of melt water (cu. m):               0.0\n \n"
                        "mass conservation error:                          0.000000 percent\n"
                        "Note: positive mass conservation error indicates mass was created.\n"
                        "Mass input + original mass:                 259.200000 m3\n"
                        "Mass output + final mass:                   259.200000 m3\n"
                        "mass cleanup error from overland:             0.000000 m3\n\n"
                        "\nTHE FOLLOWING WARNINGS ARE GIVEN:\n\n THE FOLLOWING INPUTS WERE READ:\n"),
            std::string::npos)
      << report;
  for (const char* absent : {"channel", "lake", "specified", "basin-averaged", "-------"}) {
    // The search stops at "SIMULATION TOTALS", so these words may still occur in what follows. A
    // plane without channels or lakes must not get report lines about them.
    EXPECT_EQ(report.substr(0, report.find("SIMULATION TOTALS")).find(absent), std::string::npos)
        << absent;
  }
}

TEST_F(PlaneOutputTest, DryGageEventReportsNoInput) {
  write("rain.gag",
        "EVENT \"dry\"\nNRGAG 1\nNRPDS 3\nCOORD 530 1030\nGAGES 2005 6 1 10 0 0.0\n"
        "GAGES 2005 6 1 10 15 0.0\nGAGES 2005 6 1 10 30 0.0\n");
  std::string project =
      plane_project::kProject + plane_project::kRoughness + "PRECIP_FILE \"rain.gag\"\n";
  // The run is shortened to 60 minutes; the start time of 10:00 in the report comes from the first
  // gage record.
  project.replace(project.find("TOT_TIME 120"), 12, "TOT_TIME 60");
  write("plane.prj", project);
  const program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  ASSERT_EQ(r.status, 0);
  const std::string sum = read("plane.sum");
  EXPECT_NE(sum.find("            Event began on 06/01/2005 at 10:00\n"
                     "With raingage data using inverse-distance squared interpolation.\n\n"),
            std::string::npos)
      << sum;
  EXPECT_NE(sum.find("number of timesteps with rain:             0\n"), std::string::npos);
  EXPECT_NE(sum.find(" \nEvent peak discharge (cubic meters per second):        0.0000\n\n"),
            std::string::npos)
      << sum;
  // Without discharge there is no peak to date, so the line is left out altogether.
  EXPECT_EQ(sum.find("peak occured"), std::string::npos);
  // Input and output are both zero here, and the error still has to print as 0.000000 percent.
  EXPECT_NE(sum.find("mass conservation error:                          0.000000 percent\n"
                     "Note: positive mass conservation error indicates mass was created.\n"
                     "Mass input + original mass:                   0.000000 m3\n"
                     "Mass output + final mass:                     0.000000 m3\n"
                     "mass cleanup error from overland:             0.000000 m3\n\n"
                     "Note: no rainfall was input.\n\n" +
                     event_cycle::no_rain_warnings("720", "6") + "\n \nSIMULATION TOTALS"),
            std::string::npos)
      << sum;
  EXPECT_EQ(r.out.find("Mass conservation error is high"), std::string::npos) << r.out;
}

TEST_F(PlaneOutputTest, ThreadCountLeavesTheHydrographUnchanged) {
  ASSERT_EQ(run(kRun, "1").status, 0);
  const std::string one = read("plane.hyd");
  ASSERT_EQ(run(kRun, "4").status, 0);
  // Compared as text: splitting the work among four threads may not change even the last printed
  // digit.
  EXPECT_EQ(read("plane.hyd"), one);
}

TEST_F(PlaneOutputTest, FailedMapWriteKeepsTheFirstHydrographLineAndTheError) {
  std::string project = plane_project::kProject + kRun + "DEPTH \"nodir/\"\n";
  // Maps every 30 minutes in place of 120; both the old text and the count are 12 characters long.
  project.replace(project.find("MAP_FREQ 120"), 12, "MAP_FREQ 30");
  write("plane.prj", project);
  const program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  EXPECT_EQ(r.status, 144) << r.out << r.err;
  // The line for time 0 must have reached the file although the run broke off, and no later line
  // may follow it.
  EXPECT_EQ(read("plane.hyd"), "    0.00       0.00000000\n");
  const std::string error = "\nError: Can't open output depth map file [nodir/depth.0001.asc]\n";
  // The same message closes both the program's output and the summary, but in the output the
  // notice of the premature end comes after it.
  EXPECT_TRUE(r.out.ends_with(error + plane_project::kPremature)) << r.out;
  EXPECT_TRUE(read("plane.sum").ends_with(error)) << read("plane.sum");
}

TEST(ValleyOutput, LocationHydrographAtTheOutletNodeRepeatsTheOutletDischarge) {
  scratch_folder folder;
  valley_project::write_inputs(folder.path());
  // One location: link 1, node 6, the last of the six nodes of the valley's channel.
  program_runner::write_file(folder.file("hyd.loc"), "1\n1 6\n");
  program_runner::write_file(
      folder.file("valley.prj"),
      valley_project::kProject + "IN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\n");
  const program_result r =
      program_runner::run(folder.path(), VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const series at_node = read_series(program_runner::read_file(folder.file("hyd.out")));
  const series outlet = read_series(program_runner::read_file(folder.file("valley.hyd")));
  ASSERT_EQ(at_node.lines.size(), 121u);
  ASSERT_EQ(outlet.lines.size(), 121u);
  for (std::size_t k = 0; k < 121; ++k) {
    SCOPED_TRACE(at_node.lines[k]);
    char time[32];
    std::snprintf(time, sizeof time, "%14.8f ", static_cast<double>(k));
    // Both files must print the same digits. substr(9) removes the outlet file's time and blank;
    // the location file has a wider time with eight decimals and a blank at the end of the line.
    EXPECT_EQ(at_node.lines[k], std::string(time) + outlet.lines[k].substr(9) + " ");
  }
}

}  // namespace

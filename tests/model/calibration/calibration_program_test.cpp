// Whole-program SCE and Monte Carlo runs on fixture S: the searches recover the rain intensity
// of the true run from its event volume, and every trial leaves its traces in the logs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_s.h"
#include "program_folder_test.h"

namespace {

using program_runner::program_result;

// Input for the -c option without its last line, the one for the parameter, which each test adds.
// The fourth line starts with the limit on function calls, 300, and holds the seed, 1969.
const std::string kSceInput = "sce.prj\nri.par\nobs.txt\n300 5 0.01 2 1969 0 1\n0 0 0 0 0 0\n";

// The search resumes one character after the last match, so overlapping matches count: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// A final newline adds no empty element, so the size equals the number of text lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CalibrationProgramTest : public program_folder_test {
 protected:
  // The order matters: the run of true.prj needs the fixture files, the volume is taken from that
  // run's results, and the observations are made from the volume. A failed ASSERT here keeps the
  // test body from running.
  void SetUp() override {
    fixture_s::write_files(dir_);
    ASSERT_EQ(run_in_folder(VESKA_BIN, "true.prj").status, 0);
    volume_ = fixture_s::event_volume(dir_);
    ASSERT_GT(volume_, 0.0);
    fixture_s::write_observations(dir_, volume_);
  }
  double volume_ = 0.0;
};

TEST_F(CalibrationProgramTest, SceRecoversTheRainIntensityFromTheEventVolume) {
  write("sce.in", kSceInput + "20 10 60\n");
  const program_result r = run_in_folder(VESKA_BIN, "-c sce.in");
  EXPECT_EQ(r.status, 0);
  for (const char* piece : {" ENTER THE SCEIN SUBROUTINE --- ", " ENTER THE SCEUA SUBROUTINE --- ",
                            " ***  Evolution Loop Number 0\n"}) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex("The best results of the SCE calibration after ([0-9]+) runs:\n")));
  const int runs = std::stoi(m[1]);
  // The input allows 300 calls, and the bound leaves room for 20 beyond that.
  EXPECT_LE(runs, 320);

  const std::vector<std::string> best = lines_of(read("sce_best.out"));
  ASSERT_EQ(best.size(), 2u);
  // The heading in the file lacks the word "after" that the screen text has.
  EXPECT_EQ(best[0], "The best results of the SCE calibration " + std::to_string(runs) + " runs:");
  EXPECT_TRUE(std::regex_match(best[1], std::regex(R"([0-9]\.[0-9]{6}e[+-][0-9]{2})")));
  EXPECT_NEAR(std::stod(best[1]), 36.0, 0.1);

  const std::string log = read("sce_log_file.txt");
  const std::vector<std::string> trials = lines_of(log);
  // The heading takes one line, so the log holds runs - 1 trials. The counts below follow from
  // this: results_all.out has a heading and runs - 1 rows, and the cost and observation logs have
  // runs - 1 blocks.
  ASSERT_EQ(static_cast<int>(trials.size()), runs);
  EXPECT_EQ(trials[0], "Sim No.   Cost     Minimum Cost:  Parameter Values");
  // Trial values lie between 10 and 60, so in scientific form the exponent is 01 throughout.
  const std::regex trial(
      R"([0-9]+ *  [ 0-9]{3}[0-9]\.[0-9]{4} [ 0-9]{3}[0-9]\.[0-9]{4}  :  [0-9]\.[0-9]{6}e\+01)");
  for (std::size_t i = 1; i < trials.size(); ++i) {
    EXPECT_TRUE(std::regex_match(trials[i], trial)) << trials[i];
  }

  const std::string all = read("results_all.out");
  EXPECT_EQ(count_of(all,
                     "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t"
                     "--Max Vol---\t: params\n"),
            1);
  EXPECT_EQ(count_of(all, "\n"), runs);
  const std::string costs = read("0_cost.out");
  EXPECT_EQ(count_of(costs, "Total Points: 1\ncost: "), runs - 1);
  EXPECT_EQ(count_of(costs, std::string(79, '-') + "\n"), runs - 1);
  EXPECT_TRUE(
      std::regex_search(costs, std::regex("^v:[0-9]+\\.[0-9]{6}, -?[0-9]+\\.[0-9]{6}  \n")));
  EXPECT_EQ(count_of(read("0_obs.log"), "Event\tWeight\t"), runs - 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "0000_plane.hyd"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "0000_results_all.out"));

  // The same input searches through the same trials.
  ASSERT_EQ(run_in_folder(VESKA_BIN, "-c sce.in").status, 0);
  // Equality of the whole text also shows that the second run replaces the log and doesn't add to
  // it.
  EXPECT_EQ(read("sce_log_file.txt"), log);
}

TEST_F(CalibrationProgramTest, SeedZeroSearchesAsSeed3737) {
  std::string logs[2];
  const char* seeds[] = {"0", "3737"};
  // Both runs write the same log file, so each log is read before the next run starts.
  for (int k = 0; k < 2; ++k) {
    write("sce.in", std::string("sce.prj\nri.par\nobs.txt\n30 5 0.01 2 ") + seeds[k] +
                        " 0 1\n0 0 0 0 0 0\n20 10 60\n");
    ASSERT_EQ(run_in_folder(VESKA_BIN, "-c sce.in").status, 0);
    logs[k] = read("sce_log_file.txt");
  }
  EXPECT_EQ(logs[0], logs[1]);
  // Two empty or very short logs would also be equal, so the search must have reached at least 30
  // lines.
  EXPECT_GE(count_of(logs[0], "\n"), 30);
}

// The cases share one folder, so a best file or trial log left by one of them would fail the check
// in the next.
TEST_F(CalibrationProgramTest, SceRefusalsEndWithoutABestFile) {
  const struct {
    std::string input;
    std::vector<std::string> pieces;
  } cases[] = {
      {kSceInput + "20 60 60\n",
       {"ERROR:  Lower bound is greater than upper bound for varialbe 1\n",
        "Error: unable to successufully setup SCE-UA. Unable to run.",
        "Error: unable to successfully run the SCE method"}},
      {"sce.prj\nri.par\nobs.txt\n4 5 0.01 2 1969 0 1\n0 0 0 0 0 0\n20 10 60\n",
       {"Error: maximum number of function calls is less than the number of points in the "
        "initial population",
        "Increase the number of function calls to at least 6\n",
        "Error: unable to successfully run the SCE method"}},
      {"none.prj\nri.par\nobs.txt\n300 5 0.01 2 1969 0 1\n0 0 0 0 0 0\n20 10 60\n",
       {"Error opening project file named: none.prj\n"}},
      {kSceInput + "20 10 60\n", {"Error: observed data file improperly formatted.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    write("sce.in", c.input);
    // Spoils the observations only for the case that expects the format error. That case must stay
    // last, because the file isn't restored and later cases would read it.
    if (c.pieces[0].find("improperly") != std::string::npos) write("obs.txt", "1\n1 2 3\n");
    const program_result r = run_in_folder(VESKA_BIN, "-c sce.in");
    for (const std::string& piece : c.pieces) {
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "sce_best.out"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "sce_log_file.txt"));
  }
}

TEST_F(CalibrationProgramTest, MonteCarloLogsEveryRunAndReportsTheBest) {
  // The range line holds the lower and upper limit of the draw. The number after -m is the count
  // of runs, so the log has a heading and three lines.
  write("mc.in", "sce.prj\nri.par\nobs.txt\n1\n10 60\n");
  const program_result r = run_in_folder(VESKA_BIN, "-m3 mc.in");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> log = lines_of(read("log_file_p0.log"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Cost  \t[ri]\t");
  // The draws are expected digit for digit and in this order, so a change in the random sequence
  // or in the number of draws per run shows up here.
  const char* drawn[] = {"2.197062e+01", "4.805710e+01", "1.872609e+01"};
  double best_cost = 0.0;
  std::string best_value;
  for (int k = 1; k <= 3; ++k) {
    double cost = 0.0;
    char value[32] = {};
    // The width 31 leaves room for the terminating zero in value[32].
    ASSERT_EQ(std::sscanf(log[k].c_str(), "%lf\t%31[^\t]\t", &cost, value), 2) << log[k];
    EXPECT_EQ(value, std::string(drawn[k - 1]));
    EXPECT_TRUE(std::regex_match(log[k], std::regex(R"([0-9]+\.[0-9]{6}\t[^\t]+\t)")));
    // The cost is the relative volume error, smaller the nearer the draw is to 36.
    EXPECT_GT(cost, 0.0);
    // The strict comparison keeps the earlier run when two costs are equal.
    if (k == 1 || std::fabs(cost) < std::fabs(best_cost)) {
      best_cost = cost;
      best_value = value;
    }
  }
  // The report repeats the log's line of the best run, the value as "%lf" and "%le".
  const std::string cost_text = c_format("%lf", best_cost);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(r.out, m,
                        std::regex("\n\nBest objective function value: ([-0-9.]+)\nParameters:\n "
                                   "([0-9]+\\.[0-9]{6}) \n$")))
      << r.out;
  EXPECT_EQ(m[1].str(), cost_text);
  // The report rounds the value to six decimals and the log to seven significant digits, so they
  // are compared within a relative 1e-5 and not as text.
  EXPECT_NEAR(std::stod(m[2].str()), std::stod(best_value), 1e-5 * std::stod(best_value));
  EXPECT_EQ(read("best.out"), cost_text + ":  " + best_value + " \n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "0000_log_file_p0.log"));
  EXPECT_EQ(count_of(read("results_all.out"), "\n"), 4);

  // A fixed range gives every run the same value.
  std::filesystem::remove(dir_ / "log_file_p0.log");
  // A single number in place of a range fixes the parameter, and the text after it doesn't disturb
  // the reading.
  write("mc.in", "sce.prj\nri.par\nobs.txt\n1\n0.5 # fixed\n");
  ASSERT_EQ(run_in_folder(VESKA_BIN, "-m2 mc.in").status, 0);
  EXPECT_EQ(count_of(read("log_file_p0.log"), "\t5.000000e-01\t\n"), 2);
}

}  // namespace

// Scores of a run against the observed event peaks and volumes, checked on series worked by
// hand, and the reading of the observed-event file.

#include "observed_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

const std::string kDashes79 = std::string(79, '-') + "\n";

// Simulated peaks and volumes from element 1, element 0 unused.
struct simulated_run {
  std::vector<double> peaks, volumes;
  simulated_run(std::vector<double> p, std::vector<double> v) {
    peaks.push_back(0.0);
    volumes.push_back(0.0);
    peaks.insert(peaks.end(), p.begin(), p.end());
    volumes.insert(volumes.end(), v.begin(), v.end());
  }
  simulated_events events() const {
    return {peaks.data(), volumes.data(), static_cast<int64_t>(peaks.size())};
  }
};

void read_rows(observed_data& obs, const std::string& text) {
  write_file("obs.txt", text);
  obs.read_observed_weighted_peakvol("obs.txt");
}

TEST(ObservedScores, HandWorkedSeriesGivesEveryCriterionAndItsLogs) {
  working_folder folder;
  observed_data obs;
  write_file("obs.txt", "2\n10 1 100 1\n20 1 400 0\n");
  ASSERT_EQ(obs.read_observed_weighted_peakvol("obs.txt"), 1);
  const simulated_run run({12, 15}, {90, 500});
  const double parameter[] = {0.0, 0.5};
  EXPECT_NEAR(obs.compute_results(run.events(), 7, 1, parameter), 0.55, 1e-12);
  EXPECT_NEAR(obs.ratio, 0.05, 1e-15);
  EXPECT_NEAR(obs.cost, 0.2 + 0.1 + 0.25, 1e-12);
  EXPECT_NEAR(obs.HMLE, 10.430716, 2e-6);
  EXPECT_NEAR(obs.RMSE, std::sqrt(29.25), 1e-12);
  EXPECT_NEAR(obs.log_error, std::log(1.2) + std::log(10.0 / 9.0) + std::log(4.0 / 3.0), 1e-12);
  EXPECT_EQ(obs.max_peak, 15.0);
  EXPECT_EQ(obs.max_vol, 90.0);

  EXPECT_EQ(read_file("7_cost.out"),
            "p:12.000000, 2.000000  v:90.000000, -10.000000  \np:15.000000, -5.000000  "
            "Total Points: 3\ncost: 0.550000\n" +
                kDashes79);
  const std::string comparison = read_file("7_obs.log");
  EXPECT_EQ(comparison.rfind(std::string(55, '-') + "Event\tWeight\tObs Peak   \t", 0), 0u);
  EXPECT_NE(comparison.find("\n1    \t1.00  \t10.00       \t12.00       \t-2.00       \t1.00  "
                            "\t100.00      \t90.00       \t10.00       \n2    \t"),
            std::string::npos);
  EXPECT_EQ(comparison.substr(comparison.size() - 3), "\n\n\n");

  obs.print_results(0, 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(read_file("results_all.out"),
            "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: "
            "params\n0.55    \t10.4307     \t5.41        \t0.575364    \t15.00       \t90.00       "
            "\t: 0.5000  \n");
  EXPECT_EQ(obs.run_records().head(), nullptr);
}

TEST(ObservedScores, EqualObservedPeaksMakeTheHmleTheMeanSquaredError) {
  working_folder folder;
  observed_data obs;
  read_rows(obs, "2\n10 1 1 0\n10 1 1 0\n");
  const simulated_run run({12, 7}, {1, 1});
  EXPECT_NEAR(obs.compute_weighted_hmle(run.events()), 6.5, 1e-9);
}

// Observed peaks 3, 7 and 20 with errors 1, -2 and 4.5: |R| has its zero inside [0.1, 3], at
// lambda 0.2079952, where the HMLE is 4.32762945 (golden-section search worked apart).
TEST(ObservedScores, HmleSearchFindsTheInteriorZeroOfR) {
  working_folder folder;
  observed_data obs;
  read_rows(obs, "3\n3 1 1 0\n7 1 1 0\n20 1 1 0\n");
  const simulated_run run({2, 9, 15.5}, {1, 1, 1});
  EXPECT_NEAR(obs.compute_weighted_hmle(run.events()), 4.3276294509923865, 1e-9);
}

TEST(ObservedScores, CountingWeightsZeroPeaksAndNegativeValues) {
  const double F = observed_data::kFailure;
  const double kUnchecked = std::nan("");
  const struct {
    const char* name;
    std::string rows;
    std::vector<double> peaks, volumes;
    double hmle, rmse, log_error, cost;
  } cases[] = {
      // Weights at 1e-6 do not count: nothing counts.
      {"tiny weights", "1\n10 1e-6 100 0.0000005\n", {12}, {90}, -1, 0, 0, -1},
      {"volume weight at 1e-6", "1\n10 0 100 1e-6\n", {12}, {90}, -1, 0, 0, -1},
      // A zero observed volume adds wv * |Vs| to the cost (ratio 10 / 100).
      {"zero observed volume",
       "2\n10 0 100 0\n10 0 0 2\n",
       {12, 12},
       {50, 90},
       -1,
       9,
       kUnchecked,
       180},
      // Negative means below -1e-16.
      {"peak just below -1e-16", "1\n10 1 100 0\n", {-1.5e-16}, {90}, F, F, F, F},
      {"peak at -1e-16", "1\n10 1 100 0\n", {-1e-16}, {90}, 10 * 10, 10, kUnchecked, 1},
      // A zero observed peak adds wp * |Ps| to the cost; its logarithm is not checked.
      {"zero observed peak", "1\n0 2 100 0\n", {3}, {90}, F, 3, kUnchecked, 6},
      {"counted negative peak", "1\n10 1 100 0\n", {-1}, {90}, F, F, F, F},
      {"uncounted negative peak",
       "2\n10 0 100 1\n20 1 100 0\n",
       {-1, 25},
       {110, 1},
       25,
       F,
       F,
       0.1 + 0.25},
      {"count of zero", "0\n", {12}, {90}, -1, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    working_folder folder;
    observed_data obs;
    read_rows(obs, c.rows);
    const simulated_run run(c.peaks, c.volumes);
    const double cost = obs.compute_results(run.events(), 1, 0, nullptr);
    EXPECT_NEAR(cost, c.cost, 1e-9);
    EXPECT_NEAR(obs.HMLE, c.hmle, 1e-9);
    EXPECT_NEAR(obs.RMSE, c.rmse, 1e-9);
    if (!std::isnan(c.log_error)) {
      EXPECT_NEAR(obs.log_error, c.log_error, 1e-9);
    }
  }
  // With nothing counted the largest values keep their start and the cost log stays empty.
  working_folder folder;
  observed_data none;
  read_rows(none, "0\n");
  const simulated_run run({12}, {90});
  none.compute_results(run.events(), 3, 0, nullptr);
  EXPECT_EQ(none.max_peak, -99999.999);
  EXPECT_EQ(none.max_vol, -99999.999);
  EXPECT_TRUE(std::filesystem::exists("3_cost.out"));
  EXPECT_EQ(read_file("3_cost.out"), "");
}

// Rows beyond what the run simulated, or a sink without arrays, score as failed events and are
// never read from outside the arrays.
TEST(ObservedScores, RowsWithoutASimulatedCounterpartScoreTheFailureValue) {
  working_folder folder;
  observed_data obs;
  read_rows(obs, "2\n0.036 0 100 1\n0.036 0 100 1\n");
  const double peaks[] = {0.0, 0.036};
  const double volumes[] = {0.0, 100.0};
  EXPECT_EQ(obs.compute_results({peaks, volumes, 2}, 1, 0, nullptr), observed_data::kFailure);
  EXPECT_EQ(obs.RMSE, observed_data::kFailure);
  EXPECT_EQ(obs.max_vol, 100.0);
  EXPECT_EQ(obs.compute_results({nullptr, nullptr, 0}, 1, 0, nullptr), observed_data::kFailure);
  EXPECT_EQ(obs.HMLE, observed_data::kFailure);
}

TEST(ObservedFile, ReadsRowsAndRefusesShortOrMalformedFiles) {
  working_folder folder;
  observed_data obs;
  write_file("obs.txt", "2 rows\n1,2,3,4 extra\n5\t6\t7\t8\n");
  EXPECT_EQ(obs.read_observed_weighted_peakvol("obs.txt"), 1);
  EXPECT_EQ(obs.count, 2);
  EXPECT_EQ(obs.obs_vol[1], 3.0);
  EXPECT_EQ(obs.obs_peak[2], 5.0);
  EXPECT_EQ(obs.vol_weight[2], 8.0);

  // A file that ends early keeps only the rows it has.
  write_file("obs.txt", "3\n1 1 1 1\n2 2 2 2\n");
  EXPECT_EQ(obs.read_observed_weighted_peakvol("obs.txt"), -1);
  EXPECT_EQ(obs.count, 2);

  for (const char* text : {"0\n1 1 1 1\n", "-2\n", ""}) {
    write_file("obs.txt", text);
    EXPECT_EQ(obs.read_observed_weighted_peakvol("obs.txt"), -1) << text;
    EXPECT_EQ(obs.count, 0);
  }
  EXPECT_EQ(obs.read_observed_weighted_peakvol("missing.txt"), -1);

  write_file("obs.txt", "2\n1 1 1 1\n1 1 1\n");
  EXPECT_THROW(obs.read_observed_weighted_peakvol("obs.txt"), int);
  try {
    obs.read_observed_weighted_peakvol("obs.txt");
  } catch (int code) {
    EXPECT_EQ(code, 135);
  }
}

}  // namespace

// The Monte Carlo driver with a stand-in model whose trials return scripted costs: drawing the
// sets, logging the runs and choosing the best one.

#include "montecarlo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// Each trial returns the next scripted cost and records the values it was given.
struct scripted_model : calibration_model {
  std::vector<double> costs;
  // The recording members are mutable because make_simulation is const and the trials hold only a
  // const pointer, yet all trials share one script and one record.
  mutable std::size_t next = 0;
  mutable std::vector<std::vector<double>> seen;
  mutable std::vector<std::string> projects;

  struct trial : calibration_trial {
    // The trial does not own the model, which must outlive it.
    const scripted_model* model;
    replace_io layer;
    explicit trial(const scripted_model* m) : model(m) {}
    double main_calib(const char*, const char* project, const double* values, observed_data*,
                      int64_t count, const char*, int64_t) override {
      // Values count from 1, so this copies elements 1 to count; a count of 0 records an empty
      // set.
      model->seen.emplace_back(values + 1, values + count + 1);
      model->projects.emplace_back(project);
      // The script wraps around, so a single cost can serve any number of runs.
      return model->costs[model->next++ % model->costs.size()];
    }
    replace_io& replacement_layer() override { return layer; }
  };
  std::unique_ptr<calibration_trial> make_simulation() const override {
    return std::make_unique<trial>(this);
  }
};

// Runs `runs` trials of the input text with the scripted costs; returns what go and find_best
// printed.
std::string run_montecarlo(int64_t runs, const std::string& input, scripted_model& model,
                           bool* went = nullptr) {
  write_file("mc.in", input);
  // Capturing starts before the driver is built and ends at the return below, so the result holds
  // its output in the order printed, error messages included.
  testing::internal::CaptureStdout();
  montecarlo mc(runs, "mc.in", nullptr);
  mc.setmodel(&model);
  const bool made = mc.go();
  if (went != nullptr) *went = made;
  // The best run is looked up only after go succeeded; after a refused input the text holds just
  // the messages.
  if (made) mc.find_best();
  return testing::internal::GetCapturedStdout();
}

TEST(MonteCarlo, BestRunHasTheSmallestAbsoluteCostAndTiesKeepTheEarlierRun) {
  working_folder folder;
  scripted_model model;
  // Runs 2 and 4 tie at an absolute cost of 1, and the earlier one wins, so the best set is
  // seen[1]. The cost is still reported with its sign, as -1.000000.
  model.costs = {2.0, -1.0, 1.5, 1.0};
  // The input holds three file names, the number of parameters and then one line for each
  // parameter.
  const std::string out = run_montecarlo(4, "p.prj\nlist.par\nobs.txt\n1\n10 60\n", model);
  ASSERT_EQ(model.seen.size(), 4u);
  const double best = model.seen[1][0];
  EXPECT_EQ(out,
            c_format("\n\nBest objective function value: -1.000000\nParameters:\n %lf \n", best));
  // The same value goes to the file in exponent form and to the screen in fixed form, so the two
  // formats differ on purpose.
  EXPECT_EQ(read_file("best.out"), c_format("-1.000000:  %le \n", best));

  // One log line per run, in run order, under one heading.
  std::string expected = "Cost  \t\n";
  for (std::size_t i = 0; i < 4; ++i) {
    expected += c_format("%lf\t%le\t\n", model.costs[i], model.seen[i][0]);
  }
  EXPECT_EQ(read_file("log_file_p0.log"), expected);
}

TEST(MonteCarlo, FirstRunIsTheBestUntilAnotherHasASmallerAbsoluteCost) {
  working_folder folder;
  scripted_model model;
  // Compared as signed numbers -0.75 would win; by absolute value 0.25 stays ahead of both later
  // runs.
  model.costs = {0.25, 0.5, -0.75};
  const std::string out = run_montecarlo(3, "p.prj\nlist.par\nobs.txt\n1\n10 60\n", model);
  ASSERT_EQ(model.seen.size(), 3u);
  EXPECT_EQ(out, c_format("\n\nBest objective function value: 0.250000\nParameters:\n %lf \n",
                          model.seen[0][0]));
}

TEST(MonteCarlo, DrawsWithinRangesAndHoldsFixedParameters) {
  working_folder folder;
  scripted_model model;
  model.costs = {1.0};
  // Two numbers give a range to draw from, a single number holds the parameter at that value, and
  // the text after # is ignored, so the 9 has no effect.
  run_montecarlo(50, "p.prj\nlist.par\nobs.txt\n3\n10 60\n0.5\n0.5 # fixed 9\n", model);
  ASSERT_EQ(model.seen.size(), 50u);
  double lowest = 60.0;
  double highest = 10.0;
  for (const std::vector<double>& set : model.seen) {
    ASSERT_EQ(set.size(), 3u);
    EXPECT_GE(set[0], 10.0);
    EXPECT_LT(set[0], 60.0);
    lowest = std::min(lowest, set[0]);
    highest = std::max(highest, set[0]);
    EXPECT_EQ(set[1], 0.5);
    EXPECT_EQ(set[2], 0.5);
  }
  // These limits are loose on purpose: with even draws from 10 to 60, the chance that 50 of them
  // all miss the lowest fifth is 0.8^50, about 0.000014.
  EXPECT_LT(lowest, 20.0);
  EXPECT_GT(highest, 50.0);
}

TEST(MonteCarlo, AppendsToAnExistingLogWithoutAHeading) {
  working_folder folder;
  write_file("log_file_p0.log", "earlier\n");
  scripted_model model;
  model.costs = {0.25};
  run_montecarlo(1, "p.prj\nlist.par\nobs.txt\n1\n0.5\n", model);
  // The heading belongs to a new log only. Here the run's line directly follows the old text, with
  // the cost in fixed form and the parameter in exponent form.
  EXPECT_EQ(read_file("log_file_p0.log"), "earlier\n0.250000\t5.000000e-01\t\n");
  // The old log stays under its own name and is not set aside under a numbered one.
  EXPECT_FALSE(std::filesystem::exists("0000_log_file_p0.log"));
}

TEST(MonteCarlo, RunsWithoutParametersAndCutsLongFileNames) {
  working_folder folder;
  scripted_model model;
  model.costs = {0.5, 0.25};
  // A project name of 250 characters keeps its first 199; no parameter lines follow a count of 0.
  const std::string name(250, 'p');
  bool went = false;
  const std::string out = run_montecarlo(2, name + "\nlist.par\nobs.txt\n0\n", model, &went);
  EXPECT_TRUE(went);
  ASSERT_EQ(model.projects.size(), 2u);
  EXPECT_EQ(model.projects[0], name.substr(0, 199));
  EXPECT_TRUE(model.seen[1].empty());
  // With no parameters the last line holds only the blank that precedes its line end.
  EXPECT_EQ(out, "\n\nBest objective function value: 0.250000\nParameters:\n \n");
  EXPECT_EQ(read_file("log_file_p0.log"), "Cost  \t\n0.500000\t\n0.250000\t\n");
}

TEST(MonteCarlo, ReportsNothingWithoutRunsAndRefusesAnUnreadableInput) {
  working_folder folder;
  scripted_model model;
  model.costs = {1.0};
  bool went = false;
  // Zero runs count as success, but there is no best run to report and neither output file is
  // created.
  EXPECT_EQ(run_montecarlo(0, "p.prj\nlist.par\nobs.txt\n1\n10 60\n", model, &went), "");
  EXPECT_TRUE(went);
  EXPECT_FALSE(std::filesystem::exists("best.out"));
  EXPECT_FALSE(std::filesystem::exists("log_file_p0.log"));

  const struct {
    std::string input, message;
  } refused[] = {
      {"", "Error: the monte carlo input file mc.in ends before line 1.\n"},
      {"p.prj\nlist.par\nobs.txt\n2\n10 60\n",
       "Error: the monte carlo input file mc.in ends before line 6.\n"},
      {"p.prj\nlist.par\nobs.txt\n-1\n",
       "Error: the number of parameters -1 on line 4 of mc.in is negative.\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(run_montecarlo(3, c.input, model, &went),
              c.message + "Error: unable to read the input monte carlo file.");
    EXPECT_FALSE(went);
  }
  // Without the file there is no line to name, so only the general message appears.
  std::filesystem::remove("mc.in");
  testing::internal::CaptureStdout();
  montecarlo missing(3, "mc.in", nullptr);
  EXPECT_FALSE(missing.go());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: unable to read the input monte carlo file.");
}

}  // namespace

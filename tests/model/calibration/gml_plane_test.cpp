// The local search on the plane: the outlet discharge at equilibrium is Q = i·A / 3.6e6, so
// the search recovers the rain intensity of the observations and dQ/di = 0.001.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture_c.h"
#include "scratch_folder.h"

namespace {

using fixture_c::calibration_case;
using fixture_c::count_lines;
using program_runner::read_file;

using fixture_c::contains;

// Runs the local search end to end on the plane model and judges it by its return code, its
// captured screen text and the files it leaves in a scratch folder. A test adjusts the control
// data of a calibration case, makes observations for a chosen rain intensity, calls the search and
// then reads back the parameter, Jacobian, record and run-log files. The limits cut the search
// short at different stages: no iteration, one iteration, a parameter at its bound, or a stop
// request followed by a restart.
class GmlPlaneTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture_c::write_files(folder.path()); }
  std::string file(const char* name) const { return read_file(folder.path() / name); }

  // GoogleTest builds a new fixture object for every test, so runs.txt and the case files start
  // afresh and line counts do not carry over.
  working_folder folder;
};

TEST_F(GmlPlaneTest, RecoversRainIntensityWithEquilibriumDerivatives) {
  calibration_case c;
  c.observe(36.0);
  // Entries count from 1. An intensity of 36 gives 36 · 0.001 = 0.036, and the ratio makes the
  // tolerance relative.
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.kcf.obs[i].obsval / 0.036, 1.0, 1e-5);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(c.gml(), 0);
  ::testing::internal::GetCapturedStdout();

  double estimate = 0.0;
  ASSERT_EQ(std::sscanf(file("case.par").c_str(), "%lf", &estimate), 1);
  EXPECT_EQ(count_lines(file("case.par")), 1);
  EXPECT_NEAR(estimate, 36.0, 1e-3);

  const std::string jac = file("jac.txt");
  ASSERT_EQ(count_lines(jac), 3);
  double d[3];
  // Whitespace in a scanf format matches any run of whitespace, so this proves three numbers in
  // order, not the exact tabs and line ends.
  ASSERT_EQ(std::sscanf(jac.c_str(), "%lf\t\n%lf\t\n%lf\t\n", &d[0], &d[1], &d[2]), 3);
  for (double v : d) EXPECT_NEAR(v, 0.001, 1e-5);

  const std::string rec = file("case.rec");
  EXPECT_TRUE(contains(rec, "OPTIMIZATION ITERATION NO.\t\t\t\t: 1\n"));
  const size_t complete = rec.find("Optimization complete:");
  ASSERT_NE(complete, std::string::npos);
  // Searching again from one character further on shows that the completion message was written
  // only once.
  EXPECT_EQ(rec.find("Optimization complete:", complete + 1), std::string::npos);
  const size_t total = rec.find("Total Model Calls:\t", complete);
  ASSERT_NE(total, std::string::npos);
  // 19 is the length of "Total Model Calls:" plus its tab, so the conversion starts at the number.
  const long calls = std::atol(rec.c_str() + total + 19);
  // runs.txt gains a line per model run. The closing run with the best parameters is made but not
  // counted in the total, hence the extra one.
  EXPECT_EQ(count_lines(file("runs.txt")), calls + 1);
  EXPECT_TRUE(contains(rec, "Parameter        Estimated         95 percent confidence limits\n"));
  EXPECT_TRUE(file("case.mtt").empty());
}

TEST_F(GmlPlaneTest, NoIterationsMakesOneRunAndReportsWithoutStatistics) {
  calibration_case c;
  c.observe(36.0);
  // With no iterations allowed, only the initial run is made: the parameter stays at its start of
  // 20 and no Jacobian file appears.
  c.kcf.noptmax = 0;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(c.gml(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(
      contains(out,
               "\nRun record: case case\n\nModel command line:\npre VESKA batch file : none\n"
               "post VESKA batch file : ./post.sh\n\nRunning model ...\n\n"
               "Sum of squared weighted residuals = "));
  EXPECT_EQ(count_lines(file("runs.txt")), 1);
  EXPECT_EQ(file("case.par"), "20.000000\n");
  EXPECT_TRUE(file("case.sen").empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "jac.txt"));
  const std::string rec = file("case.rec");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(rec.rfind("                            OPTIMIZATION RECORD\n\nINITIAL CONDITIONS:\n"
                      "   Sum of squared weighted residuals = ",
                      0),
            0u);
  EXPECT_TRUE(contains(
      rec,
      "\n      Current parameter values\n      ri               20.000000\n\n\n"
      "                            OPTIMISATION RESULTS\n\n\n"
      "Covariance matrix and parameter confidence intervals cannot be determined:\n"
      "No optimisation iterations carried out so Jacobian never calculated..\n\n"
      "Adjustable Parameters ----->\n\nParameter        Estimated\n                 value\n"
      "ri               20.000000\n\n\n\nObservations ----->\n"));
  const std::string tail =
      "Covariance and other statistical matricies cannot be determined:\n"
      "No optimisation iterations carried out so Jacobian never calculated.\n";
  // Without this check a shorter record would make the unsigned subtraction below wrap, and substr
  // would throw.
  ASSERT_GE(rec.size(), tail.size());
  EXPECT_EQ(rec.substr(rec.size() - tail.size()), tail);
}

// The counted calls are the initial run, one perturbation for the single parameter and one lambda
// trial, 3 in all. The uncounted final run brings runs.txt to 4 lines.
TEST_F(GmlPlaneTest, OneIterationOfOneLambdaEndsAtTheIterationLimit) {
  calibration_case c;
  c.observe(36.0);
  c.kcf.noptmax = 1;
  c.kcf.numlam = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(c.gml(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(out, "Calculating Jacobian matrix: running model 1 times ...\n"));
  // "1 runs completed." has 17 characters, so 17 backspaces return the cursor to its start and a
  // later count can overwrite it.
  EXPECT_TRUE(contains(out, "1 runs completed." + std::string(17, '\b') + "\n\n"));
  EXPECT_TRUE(contains(out, "\n\tLambda = 1.000000E+01 ----->\n\trunning model ...\n"));
  EXPECT_TRUE(contains(out, "Running model one last time with best parameters..."));
  const std::string rec = file("case.rec");
  EXPECT_TRUE(
      contains(rec,
               "No more lambdas: allowed lambdas per iteration =  1\n\n"
               "      Current parameter values                 Previous parameter values\n"));
  EXPECT_TRUE(contains(rec,
                       "Optimization complete: Maximum number of optimization iterations "
                       "completed.\nTotal Model Calls:\t3\n\n"
                       "The model has been run one final time using best parameters.\n"));
  EXPECT_EQ(count_lines(file("runs.txt")), 4);
}

// The observations ask for 36 but the value already sits on its upper bound of 30. Freezing the
// only parameter leaves nothing to try, so the total is the initial run plus one perturbation.
TEST_F(GmlPlaneTest, ParameterAtItsBoundPushedOutwardIsFrozenAndTheSearchEnds) {
  calibration_case c;
  c.observe(36.0);
  c.kcf.params[1].parval = 30.0;
  c.kcf.params[1].parubnd = 30.0;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(c.gml(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string frozen =
      "      parameter \"ri\" frozen: gradient and update vectors out of bounds\n";
  EXPECT_TRUE(contains(out, frozen));
  EXPECT_TRUE(contains(out,
                       "Optimisation complete: all parameters at their limits.\n"
                       "Total Model Calls:\t2\n"));
  EXPECT_FALSE(contains(out, "\tLambda ="));
  const std::string rec = file("case.rec");
  EXPECT_TRUE(contains(rec, frozen));
  EXPECT_TRUE(contains(rec,
                       "Optimisation complete: all parameters at their limits.\n"
                       "Total Model Calls:\t2\n\n"
                       "The model has been run one final time using best parameters.\n"));
  EXPECT_EQ(count_lines(file("runs.txt")), 3);
  EXPECT_EQ(file("case.par"), "30.000000\n");
}

// An upper bound of 30 keeps the search going into a second iteration, whose Jacobian run
// meets the stop request.
TEST_F(GmlPlaneTest, StoppedSearchResumesFromItsRestartFile) {
  // Builds a new record on each call, so the uninterrupted, stopped and resumed searches start
  // from the same problem.
  auto bounded = [] {
    KALDControlFile k = fixture_c::record_r();
    k.params[1].parubnd = 30.0;
    return k;
  };
  double uninterrupted = 0.0;
  {
    calibration_case c(bounded());
    c.observe(36.0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(c.gml(), 0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(std::sscanf(file("case.par").c_str(), "%lf", &uninterrupted), 1);
  }
  // The post-run command asks for a stop once the first iteration has saved its state.
  fixture_c::write_post_run(folder.path(),
                            "#!/bin/sh\necho run >> runs.txt\n"
                            "if [ -f case.rst ] && [ ! -f asked ]; then echo 1 > kald.stp; "
                            "touch asked; fi\n");
  {
    calibration_case c(bounded());
    // Turns on saving of the restart file, which the post-run script waits for before it asks for
    // a stop.
    c.kcf.rstfle = "restart";
    c.observe(36.0);
    c.open();
    // The search runs in a child process because a stop request exits the program. Exit code 3
    // marks a search that returned normally, so only an exit with 0 from inside it passes. Files
    // written by the child remain for the checks below.
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "w", stdout);
          c.gml();
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EQ(file("case.rst").rfind("0\n0\n0.000000000000000000\n0\n", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "kald.stp"));
  // The stop file outlives the stopped search and would end the resumed one too. The script does
  // not write it again, because its marker file "asked" is still there.
  std::filesystem::remove(folder.path() / "kald.stp");
  const std::string record_before = file("case.rec");

  calibration_case c(bounded());
  c.kcf.rstfle = "restart";
  c.words.push_back("/r");
  c.observe(36.0);
  std::filesystem::remove(folder.path() / "runs.txt");
  // Append mode keeps the stopped search's record, which the prefix check below compares with the
  // copy taken before the restart.
  c.open("a");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(c.gml(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(contains(out, "Run record: case"));
  const std::string rec = file("case.rec");
  EXPECT_EQ(rec.rfind(record_before, 0), 0u);
  EXPECT_TRUE(contains(rec.substr(record_before.size()),
                       "\n\n                             .....RESTART.....\n\n"));
  double resumed = 0.0;
  ASSERT_EQ(std::sscanf(file("case.par").c_str(), "%lf", &resumed), 1);
  EXPECT_NEAR(resumed, uninterrupted, 1e-4);
  // A search that runs to its end removes its restart file.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "case.rst"));
}

}  // namespace

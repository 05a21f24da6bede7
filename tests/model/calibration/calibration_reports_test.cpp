/*
 * Compares the calibration reports with expected text, from the start of a run through each
 * iteration to the final results. The tests share one small control record, change the fields a
 * case needs, and catch the output from a scratch file or from captured stdout. Parameters,
 * observations and matrices are numbered from 1. Matrix rows and columns count adjustable
 * parameters only, so the number of these must be brought up to date after a change of
 * transformation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calibration_core.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;

// Parameters: "a" untransformed at 20, "b" log at stored 1 (natural 10), "c" fixed at 3;
// observations q1 and q2 of group "flow".
KALDControlFile report_record() {
  // Value-initialised, so fields not set here, such as noptmax, start at zero. Tests of the final
  // results rely on that when they don't set it.
  KALDControlFile k{};
  k.kaldmode = "estimation";
  k.prerun_command = "none";
  k.postrun_command = "./post.sh";
  k.npar = 3;
  // One more than npar, because element 0 is left unused. The observation and group lists are
  // sized the same way.
  k.params.resize(4);
  const char* names[] = {"", "a", "b", "c"};
  const char* trans[] = {"", "none", "log", "fixed"};
  const double values[] = {0, 20.0, 1.0, 3.0};
  for (int i = 1; i <= 3; ++i) {
    k.params[i].parnme = names[i];
    k.params[i].partrans = trans[i];
    k.params[i].parval = values[i];
  }
  // Must follow the loop that sets the transformations, and be called again by a test that changes
  // one of them.
  NumAdjustableParams(k);
  k.nobs = 2;
  k.obs.resize(3);
  // Measured, calculated and weight agree with the objective function used throughout: (0.25 *
  // 1.0)^2 + (-0.5 * 0.5)^2 = 0.0625 + 0.0625 = 0.125.
  k.obs[1] = {"q1", 1.5, 1.25, 0, 0, 1.0, "flow"};
  k.obs[2] = {"q2", 2.0, 2.5, 0, 0, 0.5, "flow"};
  k.nobsgp = 1;
  k.obsgroups.resize(2);
  k.obsgroups[1] = {"flow", 0.125};
  return k;
}

// A file written by `body` in a scratch folder.
template <class F>
std::string written(F&& body) {
  // Each call has its own folder, so one call can run inside the body of another without sharing
  // the file "out".
  scratch_folder folder;
  std::FILE* f = std::fopen(folder.file("out").c_str(), "w");
  body(f);
  // Closing flushes the buffered text, without which the read below could miss part of it.
  std::fclose(f);
  return read_file(folder.file("out"));
}

TEST(StartReports, ScreenAndInitialConditionsShowNaturalValues) {
  KALDControlFile k = report_record();
  FileWrite fw;
  fw.case_name = "case";
  ::testing::internal::CaptureStdout();
  // In estimation mode only the third number, 0.125, shows up as the objective function.
  WriteDataToScreen(0.0, 0.0, 0.125, k, fw);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nRun record: case case\n\nModel command line:\npre VESKA batch file : none\n"
            "post VESKA batch file : ./post.sh\n\nRunning model ...\n\n"
            "Sum of squared weighted residuals = 1.250000E-01\n"
            "Contribution to phi from observation group 'flow' = 1.250000E-01\n\n");

  std::string par;
  const std::string rec = written([&](std::FILE* f) {
    // The report needs two open files at once, so the inner call supplies the parameter file while
    // the outer one holds the record. "b" is stored as the logarithm 1 and appears in both as 10^1
    // = 10.
    par = written([&](std::FILE* p) { WriteDataToFiles(f, p, 0.0, 0.0, 0.125, k); });
  });
  EXPECT_EQ(rec,
            "                            OPTIMIZATION RECORD\n\nINITIAL CONDITIONS:\n"
            "   Sum of squared weighted residuals = 1.250000E-01\n"
            "   Contribution to phi from observation group 'flow' = 1.250000E-01\n\n"
            "      Current parameter values\n"
            "      a               20.000000\n"
            "      b               10.000000\n"
            "      c               3.000000\n");
  EXPECT_EQ(par, "20.000000\n10.000000\n3.000000\n");
}

TEST(StartReports, RegularisationModeAddsWeightFactorLines) {
  KALDControlFile k = report_record();
  k.kaldmode = "regularisation";
  // The starting report takes its weight factor from wfinit, while the iteration report further
  // down takes it from wfcurrent.
  k.wfinit = 2.0;
  FileWrite fw;
  ::testing::internal::CaptureStdout();
  // The arguments are the measurement part 1.0, the regularisation part 0.5 and their total 1.5,
  // and each appears on its own line.
  WriteDataToScreen(1.0, 0.5, 1.5, k, fw);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      screen.find("Running model ...\n\n"
                  "  Current regularization weight factor                      =  2.000000E+00\n"
                  "  Current value of measurement objective function           =  1.000000E+00\n"
                  "  Current value of regularisation objective function        =  5.000000E-01\n\n"
                  "Sum of squared weighted residuals = 1.500000E+00\n"),
      std::string::npos);
}

TEST(IterationReport, DependsOnTheMode) {
  KALDControlFile k = report_record();
  const std::string estimation =
      "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 2\nModel Calls so far\t\t\t\t\t: 7\n"
      "Starting objective function value for this iteration\t: 3.000000E+00\n"
      "Contribution to phi from observation group 'flow'\t= 1.250000E-01\n\n";
  // Iteration 2, after 7 model calls. In estimation mode the starting objective function is the
  // first of the three values, 3.0, and the other two are not printed.
  EXPECT_EQ(written([&](std::FILE* f) { WriteDataToFiles2(k, f, 2, 7, 3.0, 4.0, 5.0); }),
            estimation);
  ::testing::internal::CaptureStdout();
  WriteDataToScreen2(k, 2, 7, 3.0, 4.0, 5.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), estimation);

  // This spelling with "z" is accepted as well as the one with "s" above. The three values are now
  // the measurement part, the regularisation part and the starting total, so the last line shows
  // 5.0 and not 3.0.
  k.kaldmode = "regularization";
  k.wfcurrent = 0.5;
  EXPECT_EQ(written([&](std::FILE* f) { WriteDataToFiles2(k, f, 2, 7, 3.0, 4.0, 5.0); }),
            "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 2\nModel Calls so far\t\t\t\t\t: 7\n"
            "Current regularization weight factor                      =  5.000000E-01\n"
            "Current value of measurement objective function           =  3.000000E+00\n"
            "Current value of regularisation objective function        =  4.000000E+00\n\n"
            "Starting objective function value for this iteration\t: 5.000000E+00\n"
            "Contribution to phi from observation group 'flow'\t= 1.250000E-01\n\n");
  // Other modes write nothing at all. The comparison is case-sensitive, so "Estimation" counts as
  // another mode.
  for (const char* mode : {"prediction", "Estimation", ""}) {
    k.kaldmode = mode;
    EXPECT_EQ(written([&](std::FILE* f) { WriteDataToFiles2(k, f, 2, 7, 3.0, 4.0, 5.0); }), "");
  }
}

// Residuals are measured minus calculated: 1.5 - 1.25 = 0.25 and 2.0 - 2.5 = -0.5. These values
// are exact in binary, so the twenty decimals end in zeros.
const std::string kObservations =
    "Observations ----->\n\n"
    "Observation            Measured       Calculated     Residual       Weight     Group\n"
    "                       value          value\n"
    "q1\t\t1.50000000000000000000\t1.25000000000000000000\t0.25000000000000000000\t1.000000\tflow\n"
    "q2\t\t2.00000000000000000000\t2.50000000000000000000\t-0.50000000000000000000\t0."
    "500000\tflow\n"
    "\n\n\nObjective function ----->\n\n"
    "Sum of squared weighted residuals (ie phi)\t\t: 1.250000E-01\n"
    "Contribution to phi from observation group 'flow'\t= 1.250000E-01\n\n\n";

// Null matrices leave out the confidence limits and the matrix tables. The reason is given twice,
// before the parameters and at the end, and depends on noptmax being 0 or else on the singular
// code.
TEST(FinalResults, WithoutMatricesListPlainValuesAndSayWhy) {
  KALDControlFile k = report_record();
  const std::string fixed =
      "Fixed parameters ----->\n\nParameter        Fixed value\n"
      "c                3.000000\n\n\n";
  const std::string plain =
      "Adjustable Parameters ----->\n\nParameter        Estimated\n"
      "                 value\na               20.000000\n"
      "b               10.000000\n\n\n\n";
  struct test_case {
    int64_t noptmax;
    int16_t singular;
    // Kept as two strings because the texts differ: the first ends with a blank line and, for the
    // case without iterations, has one more full stop.
    std::string first, last;
  };
  const test_case cases[] = {
      {0, 0, "No optimisation iterations carried out so Jacobian never calculated..\n\n",
       "No optimisation iterations carried out so Jacobian never calculated.\n"},
      {5, 1, "Normal matrix nearly singular; cannot be inverted.\n\n",
       "Normal matrix nearly singular; cannot be inverted.\n"},
      {5, kTooFewDegreesOfFreedom,
       "Too few observations with non-zero weight: degrees of freedom not positive.\n\n",
       "Too few observations with non-zero weight: degrees of freedom not positive.\n"},
  };
  for (const test_case& c : cases) {
    k.noptmax = c.noptmax;
    EXPECT_EQ(written([&](std::FILE* f) {
                WriteDataToFiles3(f, 0.125, nullptr, nullptr, nullptr, nullptr, k, c.singular,
                                  nullptr);
              }),
              "\n\n                            OPTIMISATION RESULTS\n\n\n"
              "Covariance matrix and parameter confidence intervals cannot be determined:\n" +
                  c.first + plain + fixed + kObservations +
                  "Covariance and other statistical matricies cannot be determined:\n" + c.last)
        << c.singular;
  }
}

// The limits are the stored value plus or minus t times the square root of the variance. For "a"
// that is 20 - 2 * 1.5 = 17 and 20 + 2 * 1.5 = 23. For "b" it is 1 - 2 * 0.5 = 0 and 1 + 2 * 0.5 =
// 2, turned back into 10^0 = 1 and 10^2 = 100.
TEST(FinalResults, ConfidenceLimitsAndMatrixTablesWithFixedLastParameter) {
  KALDControlFile k = report_record();
  k.noptmax = 3;
  // 62 observations give 60 degrees of freedom and t = 2.0.
  k.nobs = 62;
  // The 60 added observations are copies of q1. Two adjustable parameters taken from 62
  // observations leave 60 degrees of freedom.
  k.obs.resize(63, k.obs[1]);
  double** cov = dmatrix(1, 2, 1, 2);
  double** cor = dmatrix(1, 2, 1, 2);
  double** vec = dmatrix(1, 2, 1, 2);
  // Element 0 is unused. The second value is small enough to be printed in E form, while 2e-4
  // still appears with fixed decimals.
  double val[3] = {0.0, 2e-4, 5e-5};
  cov[1][1] = 2.25;
  cov[1][2] = cov[2][1] = 5e-5;
  cov[2][2] = 0.25;
  cor[1][1] = cor[2][2] = 1.0;
  // Agrees with the covariances: 5e-5 / (1.5 * 0.5) = 6.67e-5, which the table shows as 0.000067.
  cor[1][2] = cor[2][1] = 6.6666666666666666e-5;
  vec[1][1] = vec[2][2] = 1.0;
  vec[1][2] = vec[2][1] = 0.0;
  const std::string text = written(
      [&](std::FILE* f) { WriteDataToFiles3(f, 0.125, cov, cor, vec, val, k, 0, nullptr); });
  // The bounds must be those given to dmatrix, and the matrices must last until the report is
  // written.
  free_dmatrix(cov, 1, 2, 1, 2);
  free_dmatrix(cor, 1, 2, 1, 2);
  free_dmatrix(vec, 1, 2, 1, 2);
  const std::string head =
      "\n\n                            OPTIMISATION RESULTS\n\n\n"
      "Adjustable Parameters ----->\n\n"
      "Parameter        Estimated         95 percent confidence limits\n"
      "                 value             lower limit       upper limit\n"
      "a               20.000000          17.000000         23.000000\n"
      "b               10.000000           1.000000        100.000000\n\n"
      "Note: confidence limits provide only an indication of parameter uncertainty.\n"
      "      They rely on a linearity assumption which  may not extend as far in\n"
      "      parameter space as the confidence limits themselves.\n\n\n"
      "Fixed parameters ----->\n\n";
  // Only the beginning and the end are compared; the fixed parameter and the long list of 62
  // observations lie between them.
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail =
      "Parameter covariance matrix ----->\n"
      "\t\ta\tb\t\n"
      "a\t2.250000\t5.0000E-05\t\n"
      "b\t5.0000E-05\t0.250000\t\n"
      "\n\nParameter correlation coefficient matrix ----->\n"
      "\t\ta\tb\t\n"
      "a\t1.000000\t0.000067\t\n"
      "b\t0.000067\t1.000000\t\n"
      "\n\nNormalized eigenvectors of covariance matrix ----->\n"
      "\t\ta\tb\t\n"
      "a\t1.000000\t0.000000\t\n"
      "b\t0.000000\t1.000000\t\n"
      "\n\nEigenvalues ----->\n\n\t0.000200\t5.0000E-05\t";
  // The sizes are unsigned, so with a shorter text the subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// With "c" adjustable the rows end right after the last value. In the test above, where the last
// parameter is fixed, a tab stands before each line end.
TEST(FinalResults, AdjustableLastParameterEndsRowsWithLineEnd) {
  KALDControlFile k = report_record();
  k.params[3].partrans = "none";
  NumAdjustableParams(k);
  k.noptmax = 1;
  double** m = dmatrix(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) m[i][j] = i == j ? 1.0 : 0.5;
  }
  double val[4] = {0.0, 1.0, 1.0, 1.0};
  // One matrix serves as covariance, correlation and eigenvectors, since only the layout of the
  // table matters here.
  const std::string text =
      written([&](std::FILE* f) { WriteDataToFiles3(f, 0.125, m, m, m, val, k, 0, nullptr); });
  free_dmatrix(m, 1, 3, 1, 3);
  EXPECT_NE(text.find("Parameter covariance matrix ----->\n\t\ta\tb\tc\n"
                      "a\t1.000000\t0.500000\t0.500000\nb\t0.500000\t1.000000\t0.500000\n"
                      "c\t0.500000\t0.500000\t1.000000\n\n\n"),
            std::string::npos);
  // The section of fixed parameters is left out when there are none.
  EXPECT_EQ(text.find("Fixed parameters"), std::string::npos);
}

TEST(FinalResults, PriorInformationIsEvaluatedOnStoredValues) {
  KALDControlFile k = report_record();
  k.nprior = 1;
  k.prior.resize(2);
  k.prior[1].pilbl = "pi1";
  k.prior[1].pival = 25.0;
  k.prior[1].weight = 2.0;
  k.prior[1].obgnme = "flow";
  double** prior = dmatrix(1, 1, 1, 2);
  // One coefficient for each adjustable parameter: column 1 for "a", column 2 for "b". The result
  // is 22, so the residual is 25 - 22 = 3; with the natural value 10 of "b" it would have been 25
  // - 40 = -15.
  prior[1][1] = 1.0;
  prior[1][2] = 2.0;  // 20 + 2·1 on the stored log value
  const std::string text = written([&](std::FILE* f) {
    WriteDataToFiles3(f, 0.125, nullptr, nullptr, nullptr, nullptr, k, 1, prior);
  });
  free_dmatrix(prior, 1, 1, 1, 2);
  EXPECT_NE(
      text.find(
          "\n\nPrior information ----->\n\n"
          "Prior                  Provided       Calculated     Residual       Weight     Group\n"
          "information            value          value\n"
          "pi1\t\t25.00000000000000000000\t22.00000000000000000000\t"
          "3.00000000000000000000\t2.000000\tflow\n\n\n\nObjective function"),
      std::string::npos);
}

// With "b" tied between two adjustable parameters, the tied list shows it and the prior
// information takes its coefficients over a and c only: 20 + 2·3.
TEST(FinalResults, TiedParameterIsListedAndLeftOutOfPriorInformation) {
  KALDControlFile k = report_record();
  k.params[2].partrans = "tied";
  k.params[3].partrans = "none";
  // The new count makes "a" and "c" the adjustable pair, so column 2 of the coefficients now
  // belongs to "c". The column follows the order among adjustable parameters and not the parameter
  // number, which would be 3 and outside this matrix.
  NumAdjustableParams(k);
  k.nprior = 1;
  k.prior.resize(2);
  k.prior[1].pilbl = "pi1";
  k.prior[1].pival = 25.0;
  k.prior[1].weight = 2.0;
  k.prior[1].obgnme = "flow";
  double** prior = dmatrix(1, 1, 1, 2);
  prior[1][1] = 1.0;
  prior[1][2] = 2.0;
  const std::string text = written([&](std::FILE* f) {
    WriteDataToFiles3(f, 0.125, nullptr, nullptr, nullptr, nullptr, k, 1, prior);
  });
  free_dmatrix(prior, 1, 1, 1, 2);
  // "b" is listed with its stored value 1, since it is no longer marked as log. No section of
  // fixed parameters comes between the tied list and the observations.
  EXPECT_NE(text.find("a               20.000000\nc                3.000000\n\n\n\n"
                      "Tied parameters ----->\n\nb                1.000000\n\n\nObservations"),
            std::string::npos)
      << text;
  // The provided value 25 less the calculated 26 gives the negative residual.
  EXPECT_NE(text.find("pi1\t\t25.00000000000000000000\t26.00000000000000000000\t"
                      "-1.00000000000000000000\t2.000000\tflow\n"),
            std::string::npos)
      << text;
}

}  // namespace

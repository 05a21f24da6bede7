/*
 * Writes run results through the kalddata block and compares the text on disk line by line, blanks
 * included. The fixture sets up a small case and leaves the unit kalddata.irrf open for writing,
 * and the write functions append to that unit in call order. A test closes the unit before it
 * reads case.rrf back, either as plain lines or through read_rrf_obs_, the reader that estimation
 * uses for an initial run. The trial-record tests switch the build variant, a program-wide
 * setting, and compare objective functions worked out by hand.
 */
#include "run_results_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "build_variant.h"
#include "estimation_fixture.h"
#include "kalddata.h"
#include "run_results_reader.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// Scope guard for the program-wide build variant. The destructor also runs when an ASSERT leaves
// the test early, so later tests start from the serial variant; it sets serial outright and does
// not restore an earlier value.
struct MpiVariant {
  MpiVariant() { set_build_variant(BuildVariant::mpi); }
  ~MpiVariant() { set_build_variant(BuildVariant::serial); }
};

// The case lives in the global kalddata, so a test may change single members before it writes.
// Both the names and the values are indexed from 1.
class RunResultsFile : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    KaldData& d = kalddata;
    d.npar = 2;
    d.nobs = 3;
    ASSERT_TRUE(d.apar.allocate(1, 2));
    ASSERT_TRUE(d.aobs.allocate(1, 3));
    ASSERT_TRUE(d.pval.allocate(1, 2, 1.0));
    d.apar(1) = "a";
    d.apar(2) = "b";
    for (int i = 1; i <= 3; ++i) d.aobs(i) = "y" + std::to_string(i);
    ASSERT_TRUE(outputs_.allocate(1, 3));
    // The three values cover the forms of the 14-character number field: a plain decimal, an
    // exponent, and a number with seven digits before the point that ends in "." with no decimals.
    outputs_(1) = 2.0;
    outputs_(2) = -1.11e35;
    outputs_(3) = 1234567.0;
    d.run_results_file = "case.rrf";
    ASSERT_EQ(kald_units().open(d.irrf, "case.rrf", FileAction::write), 0);
  }
  KaldArray<double> outputs_;
};

TEST_F(RunResultsFile, WritesTheHeaderAndARecordInTheirLayout) {
  // The header goes first because it is written once, ahead of the records; the dimensions line
  // holds npar and nobs, each right-aligned in ten columns.
  ASSERT_EQ(write_rrf_header(), 0);
  ASSERT_EQ(write_rrf_record(1, "initial model run", kalddata.pval, outputs_), 0);
  ASSERT_EQ(kald_units().close(kalddata.irrf), 0);
  EXPECT_EQ(read_lines("case.rrf"), (Lines{"* case dimensions",
                                           "         2         3",
                                           "* parameter names",
                                           "a",
                                           "b",
                                           "* observation names",
                                           "y1",
                                           "y2",
                                           "y3",
                                           "* parameter set index ",
                                           "1",
                                           "* parameter values source",
                                           "initial model run",
                                           "* parameter values",
                                           "  1.000000    ",
                                           "  1.000000    ",
                                           "* model output values",
                                           "  2.000000    ",
                                           "-1.1100000E+35",
                                           "  1234567.    "}));
}

TEST_F(RunResultsFile, ReaderFindsTheRecordOfTheInitialValues) {
  // Replaces the fixture's -1.11e35, which is the value a failed run's outputs are written with
  // and so would not do for a record that is to be read as a good run.
  outputs_(2) = 5.0;
  ASSERT_EQ(write_rrf_header(), 0);
  // Record 1 differs from the wanted values only in its first parameter, 1.5 against 1.0, so the
  // reader has to go past it.
  kalddata.pval(1) = 1.5;
  ASSERT_EQ(write_rrf_record(1, "file \"p1.par\"", kalddata.pval, outputs_), 0);
  // From here pval holds the values that record 2 is written with and that the reader searches
  // for. Output 1 tells the records apart: 2.0 in the first, 7.0 in the second.
  kalddata.pval(1) = 1.0;
  outputs_(1) = 7.0;
  ASSERT_EQ(write_rrf_record(2, "initial model run", kalddata.pval, outputs_), 0);
  ASSERT_EQ(kald_units().close(kalddata.irrf), 0);
  KaldArray<double> read;
  ASSERT_TRUE(read.allocate(1, 3));
  std::int32_t ifail = 0;
  read_rrf_obs_(ifail, 2, 3, kalddata.apar, kalddata.pval, kalddata.aobs, read, "case.rrf");
  ASSERT_EQ(ifail, 0) << message();
  EXPECT_EQ(read(1), 7.0);
  EXPECT_EQ(read(2), 5.0);
}

// The MPI build closes each lambda-testing record with its objective functions; a run whose
// outputs are all failure values has the failure value on every output, total and group line.
TEST_F(RunResultsFile, MpiTrialRecordsCloseWithObjectiveFunctions) {
  // Has to exist before the first trial record is written and stays in force to the end of the
  // test.
  const MpiVariant variant;
  KaldData& d = kalddata;
  // All three observations belong to one group, so the group line repeats the total.
  d.nobsgp = 1;
  d.nxrow = 3;
  ASSERT_TRUE(d.oval.allocate(1, 3, 0.0));
  ASSERT_TRUE(d.owght.allocate(1, 3, 1.0));
  ASSERT_TRUE(d.nobgnm.allocate(1, 3, 1));
  KaldArray<double> good;
  KaldArray<double> failed;
  ASSERT_TRUE(good.allocate(1, 3));
  // The failure value held in memory is -1.01e300, while the file shows -1.11e35. Squaring it for
  // an objective function would overflow a double, so the failed record cannot get its total from
  // the ordinary sum.
  ASSERT_TRUE(failed.allocate(1, 3, -1.01e300));
  for (int i = 1; i <= 3; ++i) good(i) = i;
  ASSERT_EQ(write_rrf_trial_record(2, "marquardt lambda search during iteration 1", d.pval, good),
            0);
  ASSERT_EQ(write_rrf_trial_record(3, "marquardt lambda search during iteration 1", d.pval, failed),
            0);
  ASSERT_EQ(kald_units().close(d.irrf), 0);
  // The lines between the index and the outputs are the same in both records, since source and
  // parameter values do not change. No header was written, so the file starts directly with a
  // parameter set index.
  const Lines record = {"* parameter values source",
                        "marquardt lambda search during iteration 1",
                        "* parameter values",
                        "  1.000000    ",
                        "  1.000000    ",
                        "* model output values"};
  Lines expected = {"* parameter set index ", "2"};
  expected.insert(expected.end(), record.begin(), record.end());
  // Observed values 0 with weights 1: phi = 1 + 4 + 9.
  for (const char* line :
       {"  1.000000    ", "  2.000000    ", "  3.000000    ", "* total objective function",
        "  14.00000    ", "* observation group objective functions", "  14.00000    ",
        "* parameter set index ", "3"}) {
    expected.push_back(line);
  }
  expected.insert(expected.end(), record.begin(), record.end());
  for (int i = 0; i < 3; ++i) expected.push_back("-1.1100000E+35");
  for (const char* line : {"* total objective function", "-1.1100000E+35",
                           "* observation group objective functions", "-1.1100000E+35"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(read_lines("case.rrf"), expected);
}

// A prior-information group with a covariance matrix: its objective function is taken in the
// matrix's frame, but the values written are those of the prior-information equations.
TEST_F(RunResultsFile, MpiTrialRecordsWriteUnrotatedPriorInformationValues) {
  const MpiVariant variant;
  KaldData& d = kalddata;
  d.nprior = 2;
  // nxrow counts the observations and the prior-information equations together, 3 + 2; rows 4 and
  // 5 of x, oval, owght and nobgnm belong to the equations.
  d.nxrow = 5;
  d.nespar = 2;
  d.nobsgp = 2;
  d.pval(2) = 2.0;
  // With itrans 0 and scale 1 the parameters enter the equations unchanged: a = 1 and b = 2 give
  // pi1 = 1 and pi2 = 1 + 2 = 3.
  ASSERT_TRUE(d.itrans.allocate(1, 2, 0));
  ASSERT_TRUE(d.scale.allocate(1, 2, 1.0));
  ASSERT_TRUE(kald_allocate(d.x, 5, 2, 0.0));
  d.x(4, 1) = 1.0;  // pi1 = a
  d.x(5, 1) = 1.0;  // pi2 = a + b
  d.x(5, 2) = 1.0;
  ASSERT_TRUE(d.oval.allocate(1, 5, 0.0));
  ASSERT_TRUE(d.owght.allocate(1, 5, 1.0));
  ASSERT_TRUE(d.nobgnm.allocate(1, 5, 1));
  d.nobgnm(4) = d.nobgnm(5) = 2;
  d.numcov = 1;
  ASSERT_TRUE(d.covgp.allocate(1, 1, 2));
  ASSERT_TRUE(d.nobscov.allocate(1, 1, 2));
  ASSERT_TRUE(d.covar.allocate(1, 1));
  d.covar(1).order = 2;
  ASSERT_TRUE(kald_allocate(d.covar(1).values, 2, 2, 0.0));
  // The matrix is not symmetric on purpose of the check: its transpose turns (1, 3) into (1 + 9, 2
  // + 12) = (10, 14), with squares adding to 296, whereas the matrix itself would give (7, 15) and
  // 274.
  d.covar(1).values(1, 1) = 1.0;
  d.covar(1).values(1, 2) = 2.0;
  d.covar(1).values(2, 1) = 3.0;
  d.covar(1).values(2, 2) = 4.0;
  KaldArray<double> run;
  // Elements 4 and 5 stay 0, so the 1 and 3 expected in the file can only come from evaluating the
  // equations.
  ASSERT_TRUE(run.allocate(1, 5, 0.0));
  for (int i = 1; i <= 3; ++i) run(i) = i;
  ASSERT_EQ(write_rrf_trial_record(1, "marquardt lambda search during iteration 1", d.pval, run),
            0);
  ASSERT_EQ(kald_units().close(d.irrf), 0);
  const Lines rrf = read_lines("case.rrf");
  const auto prior = std::find(rrf.begin(), rrf.end(), "* prior information values");
  ASSERT_NE(prior, rrf.end());
  // Prior values (1, 3); rotated T'(1, 3) = (10, 14) weighs 296 beside the observations' 14.
  EXPECT_EQ(Lines(prior, rrf.end()),
            (Lines{"* prior information values", "  1.000000    ", "  3.000000    ",
                   "* total objective function", "  310.0000    ",
                   "* observation group objective functions", "  14.00000    ",
                   "  296.0000    "}));
}

TEST_F(RunResultsFile, MpiRecordEndWritesASinglePriorInformationValue) {
  KaldData& d = kalddata;
  d.nprior = 1;
  d.nxrow = 4;
  KaldArray<double> outputs;
  ASSERT_TRUE(outputs.allocate(1, 4, 0.0));
  // The prior-information value follows the three observations in the outputs array, at index nobs
  // + 1.
  outputs(4) = 2.5;
  // Calls the closing part of a record by itself, with no variant set. The total and the group
  // value are handed in and written as given, which is why 3.0 need not agree with the outputs.
  const double groups[] = {3.0};
  ASSERT_EQ(write_rrf_objectives(outputs, 3.0, groups), 0);
  ASSERT_EQ(kald_units().close(d.irrf), 0);
  EXPECT_EQ(read_lines("case.rrf"),
            (Lines{"* prior information values", "  2.500000    ", "* total objective function",
                   "  3.000000    ", "* observation group objective functions", "  3.000000    "}));
}

}  // namespace
}  // namespace kald::testing

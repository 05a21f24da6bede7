/*
 * Runs wrtmat_ on small problems whose covariance, correlation and eigenvalues can be worked out
 * by hand, and looks for the expected lines in case.mtt. The fixture reads a complete control file
 * first, because wrtmat_ takes observations and weights from kalddata and the rest from a
 * StatisticalMatricesInput. Tests change that input, the weights or the modelled values and then
 * write the file again. Other cases check the text that replaces matrices which are not available,
 * the wrapping of long rows and a file that cannot be opened.
 */
#include "statistical_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "edit_format.h"
#include "estimation_fixture.h"
#include "kalddata.h"
#include "straight_line_fixture.h"

namespace kald::testing {
namespace {

// The straight line y = a x + b at a = b = 1 (phi = 30.31) with its normal matrix.
class StatisticalMatricesTest : public WorkingFolderTest {
 protected:
  // The case has to be read before in_ is filled, as ignf comes from kalddata. case_block()
  // supplies the base name of the output file, case.mtt.
  void SetUp() override {
    WorkingFolderTest::SetUp();
    ASSERT_EQ(write_and_read_case(straight_line_case(), "case.kld", 0, 0), 0) << message();
    case_block() = "case";
    in_.ignf = kalddata.ignf;
    in_.order = 2;
    in_.iteration = 1;
    in_.pval = pval_;
    in_.modelled = modelled_;
    in_.normal = normal_;
    in_.icov = in_.icor = in_.ieig = 1;
    in_.regularisation_groups = flags_;
  }

  // Expects success, so tests of a failing call use wrtmat_ directly. The whole file is returned,
  // headings included.
  Lines write() {
    int ifail = -1;
    wrtmat_(ifail, in_);
    EXPECT_EQ(ifail, 0) << message();
    return read_lines("case.mtt");
  }

  std::vector<double> pval_ = {1.0, 1.0};
  // The line x + 1 at x = 1 to 5.
  std::vector<double> modelled_ = {2.0, 3.0, 4.0, 5.0, 6.0};
  // Sums over x = 1 to 5 with weights of 1: x squared gives 55, x gives 15 and the count is 5. The
  // determinant is 55 * 5 - 15 * 15 = 50.
  std::vector<double> normal_ = {55.0, 15.0, 15.0, 5.0};
  std::vector<int> flags_ = {0};
  StatisticalMatricesInput in_;
};

// Builds a matrix row for two parameters with the same edit descriptors as the file, so a
// comparison covers both the numbers and the column layout. It serves covariance and correlation
// rows alike.
std::string row(const std::string& name, double v1, double v2) {
  return edit_text("(1X,A12,1X,1X,1PG11.4,1X,1X,1PG11.4)", {FixedText<12>(name), v1, v2});
}

TEST_F(StatisticalMatricesTest, MatricesOfTheStraightLineAtItsStart) {
  const Lines lines = write();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " PARAMETER STATISTICAL MATRICES: CASE case");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], " OPTIMISATION ITERATION NUMBER  1");
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The last number is the standard deviation of a: sqrt(30.31 / 3 * 0.1) = sqrt(1.01033) =
  // 1.00515. The divisor 3 is five observations less two parameters.
  EXPECT_TRUE(has(" a                 g1               1.00000          1.00515    "));
  // Covariance by direct inversion: s2 (N^-1) with N^-1 = [[5, -15], [-15, 55]] / 50.
  const double s2 = 30.31 / 3.0;
  EXPECT_TRUE(has(row("a", s2 * 0.1, s2 * -0.3)));
  EXPECT_TRUE(has(row("b", s2 * -0.3, s2 * 1.1)));
  // Off-diagonal correlation is C(1, 2) / sqrt(C(1, 1) C(2, 2)). The variance factor and the 1 /
  // 50 cancel, which leaves about -0.9045.
  EXPECT_TRUE(has(row("a", 1.0, -15.0 / std::sqrt(5.0 * 55.0))));
  EXPECT_TRUE(has("                   a            b      "));
  // Eigenvalues of the covariance matrix, smallest first.
  const double tr = s2 * 1.2;
  // For a 2 by 2 matrix the eigenvalues follow from trace and determinant as tr / 2 -/+ sqrt(tr^2
  // / 4 - det). In units of s2 this is 0.6 -/+ sqrt(0.36 - 0.02), or about 0.0169 and 1.1831.
  const double det = s2 * s2 * (0.1 * 1.1 - 0.09);
  const double disc = std::sqrt(tr * tr / 4.0 - det);
  EXPECT_EQ(lines.back(),
            edit_text("(14X,1X,1PG11.4,1X,1X,1PG11.4)", {tr / 2.0 - disc, tr / 2.0 + disc}));
  EXPECT_TRUE(has("               Vector_1     Vector_2   "));
}

TEST_F(StatisticalMatricesTest, ReasonsInPlaceOfMatrices) {
  // set changes a copy of the fixture's input and normal matrix, so the cases do not affect each
  // other; tail holds the lines the file has to end with.
  struct Case {
    std::string what;
    std::function<void(StatisticalMatricesInput&, std::vector<double>&)> set;
    Lines tail;
  };
  const std::vector<Case> cases = {
      {"memory conservation",
       [](StatisticalMatricesInput& in, std::vector<double>&) { in.memsave = 1; },
       {"", " Parameter statistical matrices cannot be calculated as memory conservation",
        " is being implemented on this run."}},
      {"nothing requested",
       [](StatisticalMatricesInput& in, std::vector<double>&) {
         // With all three matrices switched off the reason quotes the value of noptmax. When icov
         // alone is 0, the text names ICOV instead, as a later test shows.
         in.icov = in.icor = in.ieig = 0;
         in.noptmax = -2;
       },
       {"", "", " Parameter covariance matrix ----->", "",
        " Not requested: NOPTMAX in KALD control file set to -2.", "", "",
        " Parameter correlation coefficient matrix ----->", "",
        " Not requested: NOPTMAX in KALD control file set to -2.", "", "",
        " Normalized eigenvectors of covariance matrix ----->", "",
        " Not requested: NOPTMAX in KALD control file set to -2."}},
      {"singular",
       [](StatisticalMatricesInput&, std::vector<double>& n) {
         // The second row is twice the first, so the determinant 1 * 4 - 2 * 2 is 0 and no inverse
         // exists.
         n = {1.0, 2.0, 2.0, 4.0};
       },
       {"", " Cannot evaluate parameter covariance matrix as the \"normal matrix\"",
        " for the current parameter estimation problem is singular."}},
      {"regularisation",
       [](StatisticalMatricesInput& in, std::vector<double>&) { in.regularisation = 1; },
       {"", " See the condition number (\".CND\") file for problem condition numbers.", "",
        " Use the MUSKARO utility to obtain a full posterior covariance matrix."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> normal = normal_;
    StatisticalMatricesInput in = in_;
    c.set(in, normal);
    // Assigned after set has run, so that the matrix put in by the singular case is the one used.
    in.normal = normal;
    int ifail = -1;
    wrtmat_(ifail, in);
    // Matrices that cannot be given are explained in the file and do not count as an error.
    EXPECT_EQ(ifail, 0);
    const Lines lines = read_lines("case.mtt");
    // The file needs at least the three heading lines and the tail; with fewer lines than the
    // tail, the iterator below would point before the start.
    ASSERT_GE(lines.size(), 3u + c.tail.size());
    EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
  }
}

TEST_F(StatisticalMatricesTest, NoRedundancyEndsTheFile) {
  for (int r = 3; r <= 5; ++r) kalddata.owght(r) = 0.0;
  const Lines lines = write();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6], " parameters.");
}

// Three weighted observations for two parameters leave one degree of freedom: s2 is the whole
// phi of y1..y3 on the line 1.99 x + 0.05, 0.06^2 + 0.13^2 + 0.18^2 = 0.0529.
TEST_F(StatisticalMatricesTest, OneDegreeOfFreedomGivesTheMatrices) {
  for (int r = 4; r <= 5; ++r) kalddata.owght(r) = 0.0;
  const std::vector<double> modelled = {2.04, 4.03, 6.02, 8.01, 10.0};
  in_.modelled = modelled;
  const Lines lines = write();
  // The factors 0.1 and 1.1 stay those of all five observations, because the normal matrix is
  // handed in and is not rebuilt from the changed weights. Only s2 follows the weights.
  EXPECT_TRUE(has_line(lines, edit_text("(1X,A,T20,A,T35,1PG13.6,T52,1PG13.6)",
                                        {"a", "g1", 1.0, std::sqrt(0.0529 * 0.1)})));
  EXPECT_TRUE(has_line(lines, row("b", 0.0529 * -0.3, 0.0529 * 1.1)));
}

// Standard deviations sqrt(s2 C(k, k)) with N^-1 = [[5, -15], [-15, 55]] / 50 and s2 = phi / 3,
// floored at 1e-20 when phi is 0.
TEST_F(StatisticalMatricesTest, StandardDeviationsScaleWithTheVariancePerDegreeOfFreedom) {
  struct Case {
    std::vector<double> modelled;
    double s2;
  };
  // The least-squares line 1.99 x + 0.05: phi = 0.107 (below 1, s2 = 0.107 / 3); the measured
  // values themselves: phi = 0.
  for (const Case& c : {Case{{2.04, 4.03, 6.02, 8.01, 10.0}, 0.107 / 3.0},
                        Case{{2.1, 3.9, 6.2, 7.8, 10.1}, 1e-20}}) {
    SCOPED_TRACE(c.s2);
    in_.modelled = c.modelled;
    // Each pass hands in a fresh copy of the normal matrix, so it does not depend on what an
    // earlier call did with it.
    std::vector<double> normal = normal_;
    in_.normal = normal;
    const Lines lines = write();
    const std::string layout = "(1X,A,T20,A,T35,1PG13.6,T52,1PG13.6)";
    EXPECT_TRUE(has_line(lines, edit_text(layout, {"a", "g1", 1.0, std::sqrt(c.s2 * 0.1)})));
    EXPECT_TRUE(has_line(lines, edit_text(layout, {"b", "g1", 1.0, std::sqrt(c.s2 * 1.1)})));
    EXPECT_TRUE(has_line(lines, row("a", c.s2 * 0.1, c.s2 * -0.3)));
    // Correlation -15 / sqrt(5 * 55) whatever s2, in both rows.
    EXPECT_TRUE(has_line(lines, row("b", -15.0 / std::sqrt(275.0), 1.0)));
  }
}

// The table of standard deviations and its note belong to the covariance matrix.
TEST_F(StatisticalMatricesTest, StandardDeviationsOnlyWithTheCovarianceMatrix) {
  const std::string note =
      " Note that if a parameter is log-transformed, the standard deviation in the ";
  for (const int icov : {0, 1}) {
    SCOPED_TRACE(icov);
    in_.icov = icov;
    std::vector<double> normal = normal_;
    in_.normal = normal;
    const Lines lines = write();
    // Comparing with icov == 1 checks presence in one pass and absence in the other.
    EXPECT_EQ(has_line(lines, " Parameter standard deviations ----->"), icov == 1);
    EXPECT_EQ(has_line(lines, note), icov == 1);
    EXPECT_EQ(has_line(lines, " Not requested: ICOV in KALD control file set to 0."), icov == 0);
  }
}

// Matrix rows of more than eight values go on over a second line.
TEST_F(StatisticalMatricesTest, RowsOfNineParametersWrapAfterEightValues) {
  // SetUp has already read the two-parameter case into the global state, so that is cleared before
  // a second case is read.
  reset_estimation_state();
  ASSERT_EQ(write_and_read_case(nine_parameter_case(), "case.kld", 0, 0), 0) << message();
  case_block() = "case";
  // Taken again because the value from SetUp belongs to the earlier case.
  in_.ignf = kalddata.ignf;
  // Residuals -/+0.1: phi = 0.12, s2 = 0.12 / (12 - 9); the normal matrix is I.
  std::vector<double> modelled(12);
  for (int r = 1; r <= 12; ++r) modelled[r - 1] = 1.0 + (r % 2 == 0 ? 0.1 : -0.1);
  std::vector<double> pval(9, 1.0);
  std::vector<double> normal(81, 0.0);
  // In a 9 by 9 matrix stored in one vector, the diagonal elements lie 9 + 1 = 10 places apart.
  for (int j = 0; j < 9; ++j) normal[static_cast<std::size_t>(j * 10)] = 1.0;
  in_.order = 9;
  in_.pval = pval;
  in_.modelled = modelled;
  in_.normal = normal;
  in_.ieig = 0;
  const Lines lines = write();
  // With the identity as normal matrix, each diagonal covariance is s2 = 0.04 and each diagonal
  // correlation is 1.
  expect_row_wrapped_after_eight(lines, "4.0000E-02");  // covariance
  expect_row_wrapped_after_eight(lines, "1.000    ");   // correlation
}

// The note on glued parameters comes before the matrices and again after the eigenvalues.
TEST_F(StatisticalMatricesTest, GluedParametersAreNotedTwice) {
  const std::string note =
      " Note that the statistics listed in this file are likely to be somewhat in ";
  for (const int glued : {0, 1}) {
    SCOPED_TRACE(glued);
    in_.glued = glued;
    std::vector<double> normal = normal_;
    in_.normal = normal;
    const Lines lines = write();
    // Gives 0 occurrences without glued parameters and 2 with them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 2 * glued);
    if (glued == 1) {
      const auto first = std::find(lines.begin(), lines.end(), note);
      const auto covariance =
          std::find(lines.begin(), lines.end(), " Parameter covariance matrix ----->");
      EXPECT_LT(first, covariance);
      // The second note starts three lines before the end of the file, so nothing follows its own
      // text.
      EXPECT_EQ(lines.end() - std::find(first + 1, lines.end(), note), 3);
    }
  }
}

TEST_F(StatisticalMatricesTest, FileThatCannotBeOpenedGivesMessage6) {
  // A directory of that name blocks the output file, and the file inside keeps it from being
  // removed as an empty directory.
  std::filesystem::create_directory("case.mtt");
  write_lines("case.mtt/kept", {"x"});
  int ifail = 0;
  wrtmat_(ifail, in_);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot open file case.mtt for output.");
}

// The expected blanks fit (12 - length) / 2 rounded down: 5 for one character, 1 for ten and 0 for
// eleven.
TEST(CentredName, ShortNamesAreCentred) {
  EXPECT_EQ(centred_name("a").str(), "     a");
  EXPECT_EQ(centred_name("abcdefghij").str(), " abcdefghij");
  EXPECT_EQ(centred_name("abcdefghijk").str(), "abcdefghijk");
}

}  // namespace
}  // namespace kald::testing

/*
 * Checks objclc_, which reduces rows of paired values to one or two weighted sums of squares
 * selected by a mode number, and objclc1_, which sums plain squares. phi_case holds one small data
 * set; its phi() asks the routine for a sum and its term() works out the same row independently,
 * so the two can be compared. The split mode 888888 is called directly instead, because phi()
 * discards the second sum.
 */
#include "objective_function.h"

#include <gtest/gtest.h>

#include <vector>

namespace kald {
namespace {

// Five observations in groups 1..3, then three prior items: one ungrouped, two in group 3.
struct phi_case {
  // By group the weighted squares come to 0.5 for group 1, 2 for group 2, 12.125 for group 3 and
  // 2.25 for the ungrouped row.
  std::vector<double> a{1.5, 2.0, 4.0, -1.0, 7.0, 0.5, 3.0, 2.5};
  std::vector<double> b{1.0, 2.5, 3.0, 1.0, 6.0, 0.0, 1.0, 2.0};
  std::vector<double> w{1.0, 4.0, 0.25, 2.0, 1.0, 9.0, 1.0, 0.5};
  std::vector<int> g{1, 2, 1, 3, 2, -1, 3, 3};
  int n = 8, nprior = 3, nobs = 5, ngroups = 3;

  double phi(int mode, std::vector<int> flags = {0, 0, 0}) const {
    // A sum of squares cannot be -7, so a mode that left phi unset would show up in the checks for
    // zero.
    double p = -7.0, p2 = -7.0;
    objclc_(mode, p, n, nprior, nobs, a, b, w, g, ngroups, flags, p2);
    return p;
  }
  double term(int i) const { return w[i] * (a[i] - b[i]) * (a[i] - b[i]); }
};

TEST(ObjectiveFunction, GroupSelectionsAddUpToTheWholeSum) {
  const phi_case c;
  double total = 0.0;
  for (int i = 0; i < c.n; ++i) total += c.term(i);
  EXPECT_DOUBLE_EQ(c.phi(1), total);
  EXPECT_DOUBLE_EQ(c.phi(-1) + c.phi(-2) + c.phi(-3) + c.phi(-999), total);
  for (int g = 1; g <= 3; ++g) {
    EXPECT_DOUBLE_EQ(c.phi(100000 + g), c.phi(-g));
    // Below -100000 the mode means every row except one group, ungrouped rows included: for g = 2
    // that is 16.875 - 2 = 14.875.
    EXPECT_DOUBLE_EQ(c.phi(-(100000 + g)), total - c.phi(-g));
  }
  // term() counts from 0, so the prior rows are 5, 6 and 7: 2.25 + 4 + 0.125 = 6.375.
  EXPECT_DOUBLE_EQ(c.phi(4), c.term(5) + c.term(6) + c.term(7));
  EXPECT_DOUBLE_EQ(c.phi(-999), c.term(5));
  EXPECT_EQ(c.phi(5), 0.0);
  EXPECT_EQ(c.phi(0), 0.0);
  EXPECT_EQ(c.phi(-99999), 0.0);
}

TEST(ObjectiveFunction, GroupModesReachTheEdgesOfTheirRanges) {
  // Row 4 moved to group 0 and row 5 to group 99998. The terms w (a - b)^2 are 0.25, 1, 0.25,
  // 2 (-2)^2 = 8, 1 (1)^2 = 1, 2.25, 4 and 0.125, 16.875 in all. Mode -99998 is group 99998
  // alone, 100000 group 0 alone and -100000 every row outside group 0.
  phi_case c;
  c.g[3] = 0;
  c.g[4] = 99998;
  EXPECT_DOUBLE_EQ(c.phi(1), 16.875);
  EXPECT_DOUBLE_EQ(c.phi(-99998), 1.0);
  EXPECT_DOUBLE_EQ(c.phi(100000), 8.0);
  EXPECT_DOUBLE_EQ(c.phi(-100000), 16.875 - 8.0);
}

TEST(ObjectiveFunction, ResidualModesSumSquaresOfTheGivenVector) {
  const phi_case c;
  double weighted = 0.0, plain = 0.0;
  for (int i = 0; i < c.n; ++i) {
    weighted += c.w[i] * c.a[i] * c.a[i];
    plain += c.a[i] * c.a[i];
  }
  EXPECT_DOUBLE_EQ(c.phi(2), weighted);
  EXPECT_DOUBLE_EQ(c.phi(3), plain);
  double s = 0.0;
  objclc1_(s, c.n, c.a);
  EXPECT_DOUBLE_EQ(s, plain);
  // The sum is overwritten, not added to: an empty vector replaces the earlier result with 0.
  objclc1_(s, 0, c.a);
  EXPECT_EQ(s, 0.0);
}

TEST(ObjectiveFunction, SplitSendsFlaggedGroupsToPhiAndAllOtherRowsToPhi2) {
  // An observation of flagged group 1 (r = 1) and an ungrouped prior row (r = 2).
  const std::vector<double> a{2.0, 3.0}, b{1.0, 1.0}, w{1.0, 1.0};
  const std::vector<int> g{1, -1}, flags{1};
  double phi = 0, phi2 = 0;
  objclc_(888888, phi, 2, 1, 1, a, b, w, g, 1, flags, phi2);
  EXPECT_EQ(phi, 1.0);
  EXPECT_EQ(phi2, 4.0);

  const phi_case c;
  objclc_(888888, phi, c.n, c.nprior, c.nobs, c.a, c.b, c.w, c.g, c.ngroups,
          std::vector<int>{0, 1, 0}, phi2);
  EXPECT_DOUBLE_EQ(phi, c.phi(-2));
  EXPECT_DOUBLE_EQ(phi + phi2, c.phi(1));
}

TEST(ObjectiveFunction, FailedRunGivesHugePhiButSplitStaysFinite) {
  phi_case c;
  c.a[2] = -1.01e299;
  EXPECT_EQ(c.phi(1), 1e299);
  EXPECT_EQ(c.phi(-1), 1e299);
  EXPECT_LT(c.phi(-2), 1e299);  // the failed row is not in group 2
  double phi = 0, phi2 = 0;
  objclc_(888888, phi, c.n, c.nprior, c.nobs, c.a, c.b, c.w, c.g, c.ngroups,
          std::vector<int>{1, 0, 0}, phi2);
  // The split does not apply the 1e299 ceiling. The failed row enters with a squared residual of
  // 1e300, giving 0.25 + 0.25 x 1e300, about 2.5e299.
  EXPECT_DOUBLE_EQ(phi, c.term(0) + c.w[2] * 1e300);
  c.a = {-1.1e298};
  c.n = 1;
  EXPECT_EQ(c.phi(1), 1e299);
  double s = 0;
  objclc1_(s, 1, std::vector<double>{1e150});
  EXPECT_EQ(s, 1e299);
}

TEST(ObjectiveFunction, UngroupedPriorModeMarksAbsenceAndNoPriorGivesZero) {
  phi_case c;
  // With the only ungrouped prior row moved into group 2, mode -999 has nothing to sum and returns
  // -1e300, which cannot be mistaken for a true sum of 0.
  c.g[5] = 2;
  EXPECT_EQ(c.phi(-999), -1e300);
  c.nprior = 0;
  EXPECT_EQ(c.phi(4), 0.0);
}

}  // namespace
}  // namespace kald

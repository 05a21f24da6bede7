/*
 * Checks the numerical building blocks of a Gauss-Newton step on a small Jacobian whose expected
 * results are recomputed by hand: the secant update, the normal matrix, the gradient with its
 * right-hand side, and the column scale factors. Most tests take a fresh broyden_case, since the
 * update and the tests themselves alter the Jacobian in place. Results come back through reference
 * arguments, with ifail 0 for success and 1 for a refusal such as a zero step, gradient or column.
 * Vectors are packed by active parameter, whereas the Jacobian also keeps a column for the held
 * one.
 */
#include "broyden_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kald {
namespace {

// NaN propagates through any sum and fails EXPECT_NEAR. In the Jacobian it guards just the last
// column: one row too far in column 1 reads the 7.0 of column 2, so there the NaN in the weights
// has to expose the overrun.
constexpr double past_last_row = std::numeric_limits<double>::quiet_NaN();

// Four observation rows and one prior row; parameters: active, fixed, held, active (log).
// Each row vector and the Jacobian hold a NaN after their last row, so that a sum over rows
// that runs one row too far shows.
struct broyden_case {
  int nxrow = 5, nobs = 4, npar = 4;
  // Four parameters share three Jacobian columns: the fixed one has none, the held one has a
  // column but no place in the step. The log parameter is thus number 4 by parameter, column 3,
  // and index 1 in packed results.
  std::vector<int> itrans{0, -1000000, -2000000, 1};
  // Columns: 1 (first), 2 (held), 3 (log parameter).
  std::vector<double> j{1.0, 2.0, -1.0, 0.5,  3.0,  //
                        7.0, 7.0, 7.0,  7.0,  7.0,  //
                        0.0, 1.0, 4.0,  -2.0, 1.0, past_last_row};
  std::vector<double> w{1.0, 4.0, 0.25, 2.0, 1.0, past_last_row};
  std::vector<double> o{1.0, 2.0, 3.0, 4.0, 0.5, past_last_row};
  std::vector<double> m{1.5, 1.0, 2.0, 4.5, 0.0, past_last_row};
  double jc(int r, int c) const { return j[(c - 1) * nxrow + (r - 1)]; }
};

TEST(BroydenUpdate, SecantConditionHoldsOnObservationRowsAndPriorRowIsKept) {
  broyden_case c;
  const auto before = c.j;
  const std::vector<double> p_old{1.0, 5.0, 6.0, 10.0}, p_new{1.5, 5.0, 6.0, 1000.0};
  const std::vector<double> out_old{1, 2, 3, 4, 5}, out_new{2.5, 1.0, 3.5, 9.0, 5.7};
  std::vector<double> dp(2), e(5);
  int ifail = -1;
  x_update_(ifail, c.nxrow, c.nobs, c.npar, c.itrans, p_new, p_old, out_new, out_old, c.j, dp, e);
  ASSERT_EQ(ifail, 0);
  EXPECT_DOUBLE_EQ(dp[0], 0.5);
  EXPECT_DOUBLE_EQ(dp[1], 2.0);  // log10(1000 / 10)
  for (int r = 1; r <= c.nobs; ++r)
    EXPECT_NEAR(c.jc(r, 1) * dp[0] + c.jc(r, 3) * dp[1], out_new[r - 1] - out_old[r - 1], 1e-12)
        << "row " << r;
  // The prior row's outputs differ by 0.7 while its old prediction is 3 * 0.5 + 1 * 2 = 3.5, so an
  // update that reached this row would change it.
  EXPECT_EQ(c.jc(5, 1), before[4]);
  EXPECT_EQ(c.jc(5, 3), before[14]);
  for (int r = 1; r <= c.nxrow; ++r) EXPECT_EQ(c.jc(r, 2), 7.0);  // held column untouched
}

TEST(BroydenUpdate, SingleParameterExamples) {
  struct row {
    int code;
    double p_old, p_new;
  };
  // Both steps are 1, as 2 - 1 and as log10(10 / 1). The old slope predicts a change of 3 against
  // an actual 14 - 10 = 4; the misfit 1 lands in e and raises the slope to 4.
  for (const row r : {row{0, 1.0, 2.0}, row{1, 1.0, 10.0}}) {
    std::vector<double> j{3.0}, dp(1), e(1);
    int ifail = -1;
    x_update_(ifail, 1, 1, 1, std::vector<int>{r.code}, std::vector<double>{r.p_new},
              std::vector<double>{r.p_old}, std::vector<double>{14.0}, std::vector<double>{10.0}, j,
              dp, e);
    EXPECT_EQ(ifail, 0);
    EXPECT_DOUBLE_EQ(dp[0], 1.0);
    EXPECT_DOUBLE_EQ(e[0], 1.0);
    EXPECT_DOUBLE_EQ(j[0], 4.0);
  }
}

TEST(BroydenUpdate, RefusesUpdateWithoutParameterChange) {
  broyden_case c;
  const auto before = c.j;
  const std::vector<double> p{1.0, 5.0, 6.0, 10.0}, out{1, 2, 3, 4, 5}, out2{2, 2, 3, 4, 5};
  std::vector<double> dp(2), e(5);
  int ifail = 0;
  x_update_(ifail, c.nxrow, c.nobs, c.npar, c.itrans, p, p, out2, out, c.j, dp, e);
  EXPECT_EQ(ifail, 1);
  // The trailing NaN is left out because it never compares equal to itself.
  EXPECT_TRUE(std::equal(c.j.begin(), c.j.end() - 1, before.begin()));
  // With no active parameter at all the step is empty, which is refused in the same way.
  x_update_(ifail, c.nxrow, c.nobs, 2, std::vector<int>{-1000000, -2}, p, p, out2, out, c.j, dp, e);
  EXPECT_EQ(ifail, 1);
}

TEST(NormalEquations, MatrixIsScaledJtQJAndSymmetric) {
  broyden_case c;
  const std::vector<double> s{0.5, 2.0};
  const int nespar = 3;  // the held parameter's column counts in the leading dimension
  std::vector<double> a(nespar * nespar, -9.0), d(2, -9.0);
  const int cols[2] = {1, 3};
  for (int mode : {0, 1}) {
    // Mode 0 applies the scale factors, mode 1 leaves them out. The active 2x2 block sits at the
    // top left of a matrix with leading dimension 3.
    lhs_update_(c.nxrow, c.npar, nespar, mode, 0, c.itrans, c.j, c.w, s, a, d);
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q) {
        double v = 0.0;
        for (int r = 1; r <= c.nxrow; ++r) v += c.jc(r, cols[p]) * c.w[r - 1] * c.jc(r, cols[q]);
        if (mode == 0) v *= s[p] * s[q];
        EXPECT_NEAR(a[q * nespar + p], v, 1e-12) << mode << " " << p << q;
        EXPECT_EQ(a[q * nespar + p], a[p * nespar + q]);
      }
  }
  EXPECT_EQ(d[0], a[0]);
  EXPECT_EQ(d[1], a[1 * nespar + 1]);
  std::vector<double> kept{-9.0, -9.0};
  // The fifth argument set to 1 leaves the diagonal vector unwritten, so the marker -9 survives.
  lhs_update_(c.nxrow, c.npar, nespar, 1, 1, c.itrans, c.j, c.w, s, a, kept);
  EXPECT_EQ(kept[0], -9.0);
}

TEST(NormalEquations, GradientMatchesFiniteDifferenceOfLinearisedPhi) {
  broyden_case c;
  const auto phi = [&](double d1, double d2) {
    double sum = 0.0;
    for (int r = 1; r <= c.nxrow; ++r) {
      const double model = c.m[r - 1] + c.jc(r, 1) * d1 + c.jc(r, 3) * d2;
      sum += c.w[r - 1] * (c.o[r - 1] - model) * (c.o[r - 1] - model);
    }
    return sum;
  };
  std::vector<double> g(2), rhs(2), none;
  int ifail = -1;
  grad_update_(ifail, c.nxrow, c.npar, c.itrans, c.j, c.w, c.o, c.m, g, 0, none);
  EXPECT_EQ(ifail, 0);
  // Phi is quadratic in the step, so the central difference has no truncation error, just
  // rounding. By hand the gradient is (-16.5, -15).
  const double h = 1e-6;
  EXPECT_NEAR(g[0], (phi(h, 0) - phi(-h, 0)) / (2 * h), 1e-6);
  EXPECT_NEAR(g[1], (phi(0, h) - phi(0, -h)) / (2 * h), 1e-6);

  const std::vector<double> s{0.5, 2.0}, bound{1.0, 1.0, 3.0};
  rhs_update_(c.nxrow, c.npar, 0, c.itrans, rhs, c.j, c.o, c.m, c.w, s);
  EXPECT_NEAR(rhs[0], -0.5 * g[0] * s[0], 1e-12);
  EXPECT_NEAR(rhs[1], -0.5 * g[1] * s[1], 1e-12);
  rhs_update_(c.nxrow, c.npar, 2, c.itrans, rhs, c.j, c.o, c.m, c.w, s);
  EXPECT_NEAR(rhs[1], -0.5 * g[1], 1e-12);

  std::vector<double> gb(2);
  grad_update_(ifail, c.nxrow, c.npar, c.itrans, c.j, c.w, c.o, c.m, gb, 1, bound);
  // Bound factors are indexed by Jacobian column; looking them up by active index would pick 1.0
  // instead of 3.0.
  EXPECT_DOUBLE_EQ(gb[1], 3.0 * g[1]);  // factor of Jacobian column 3

  const std::vector<double> fit = c.o;
  grad_update_(ifail, c.nxrow, c.npar, c.itrans, c.j, c.w, c.o, fit, g, 0, none);
  EXPECT_EQ(ifail, 1);  // zero gradient
}

TEST(NormalEquations, GradientOfSmallOrPartlyZeroComponentsIsNotZero) {
  // Two observation rows, two active parameters; only the first sees the residual.
  const std::vector<int> itrans{0, 0};
  const std::vector<double> j{0.1, 0.0, 0.0, 0.0}, w{1.0, 1.0}, o{0.1, 0.0}, m{0.0, 0.0};
  std::vector<double> g(2), none;
  int ifail = -1;
  grad_update_(ifail, 2, 2, itrans, j, w, o, m, g, 0, none);
  EXPECT_EQ(ifail, 0);  // sum of squares 4.0e-4, below 1 but above 0
  EXPECT_DOUBLE_EQ(g[0], -0.02);
  EXPECT_EQ(g[1], 0.0);
}

TEST(ScaleFactors, NormaliseWeightedColumnsAndRefuseZeroColumn) {
  broyden_case c;
  std::vector<double> s{1.0, 0.0};
  int ifail = -1;
  sc_update_(ifail, c.nxrow, c.npar, c.itrans, c.w, s, c.j);
  EXPECT_EQ(ifail, 0);
  double norm = 0.0;
  // The weighted sum of squares of column 1 is 1 + 16 + 0.25 + 0.5 + 9 = 26.75, so the factor is 1
  // / sqrt(26.75).
  for (int r = 1; r <= c.nxrow; ++r) norm += c.w[r - 1] * std::pow(c.jc(r, 1) * s[0], 2);
  EXPECT_NEAR(norm, 1.0, 1e-12);
  EXPECT_EQ(s[1], 0.0);  // a zero scale factor stays zero

  // The sum of squares is capped at 1e299. The square of 1e200 overflows to infinity, while 1e150
  // gives a finite 0.25 * 1e300 = 2.5e299 that still exceeds the cap.
  for (const double huge : {1.0e200, 1.0e150}) {
    c.j[2] = huge;
    s = {1.0, 1.0};
    sc_update_(ifail, c.nxrow, c.npar, c.itrans, c.w, s, c.j);
    EXPECT_DOUBLE_EQ(s[0], 1.0 / std::sqrt(1.0e299)) << huge;
  }

  // One row is enough: 1 / sqrt(4 x 2^2).
  std::vector<double> one{1.0};
  sc_update_(ifail, 1, 1, std::vector<int>{0}, std::vector<double>{4.0}, one,
             std::vector<double>{2.0});
  EXPECT_EQ(ifail, 0);
  EXPECT_DOUBLE_EQ(one[0], 0.25);

  // Indices 10 to 14 are the log parameter's column.
  for (int r = 10; r < 15; ++r) c.j[r] = 0.0;
  s = {1.0, 1.0};
  sc_update_(ifail, c.nxrow, c.npar, c.itrans, c.w, s, c.j);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(s[1], 0.0);
}

TEST(Same, ComparesRelativelyWithZeroOnlyEqualToZero) {
  EXPECT_TRUE(same_(0.0, 0.0, 1e-5));
  EXPECT_FALSE(same_(1.0, 0.0, 1e-5));
  EXPECT_FALSE(same_(0.0, 1.0, 1e-5));
  EXPECT_TRUE(same_(1.0, 1.00001, 1e-5));
  EXPECT_FALSE(same_(1.0, 1.0001, 1e-5));
  // The difference of 1e-5 is half the tolerance relative to 2, and the sign must not upset the
  // comparison.
  EXPECT_TRUE(same_(-2.0, -2.00001, 1e-5));
}

}  // namespace
}  // namespace kald

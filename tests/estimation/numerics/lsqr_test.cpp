#include "lsqr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "kalddata.h"
#include "scratch_folder.h"
#include "svd_assist_data.h"
#include "unit_table.h"

namespace kald {
namespace {

using test::Dense;

lsqr_product dense_product(const Dense& a) {
  return [&a](std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y, std::int32_t,
              std::int32_t, std::int32_t*, double*) {
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m; ++i) {
        if (mode == 1) {
          y[i - 1] += a(i, j) * x[j - 1];
        } else {
          x[j - 1] += a(i, j) * y[i - 1];
        }
      }
  };
}

struct Solution {
  std::vector<double> x, se;
  std::int32_t istop = -1, itn = -1;
  double anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
};

Solution solve(const Dense& a, std::vector<double> b, double damp, double atol, double btol,
               double conlim, int itnlim, int nout = 0, int vcapture = 0, bool wantse = false) {
  const int m = a.rows;
  const int n = a.cols;
  Solution s;
  s.x.assign(n, 0.0);
  s.se.assign(n, 0.0);
  std::vector<double> v(n), w(n);
  std::int32_t iw = 0;
  double rw = 0.0;
  lsqr_(m, n, dense_product(a), damp, wantse, 1, 1, &iw, &rw, b.data(), v.data(), w.data(),
        s.x.data(), s.se.data(), atol, btol, conlim, itnlim, nout, s.istop, s.itn, s.anorm, s.acond,
        s.rnorm, s.arnorm, s.xnorm, vcapture);
  return s;
}

std::vector<double> column_vector(const Dense& a, int j) {
  return {a.v.begin() + (j - 1) * a.rows, a.v.begin() + j * a.rows};
}

std::string log_of(const Dense& a, const std::vector<double>& b, double damp) {
  scratch_folder folder;
  const std::string name = folder.file("lsqr.log");
  EXPECT_EQ(kald_units().open(75, name, FileAction::write), 0);
  solve(a, b, damp, 1e-10, 1e-10, 1e8, 10, 75);
  kald_units().close(75);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LsqrTest, ZeroRightHandSideIsExactAtOnce) {
  const Dense a = test::random_dense(3, 2, 1);
  const Solution s = solve(a, {0.0, 0.0, 0.0}, 0.0, 1e-10, 1e-10, 1e8, 10);
  EXPECT_EQ(s.istop, 0);
  EXPECT_EQ(s.itn, 0);
  EXPECT_EQ(s.x[0], 0.0);
  EXPECT_EQ(s.x[1], 0.0);
  // Every estimate is still at its start.
  const std::string log = log_of(a, {0.0, 0.0, 0.0}, 0.0);
  const std::string exit =
      "\n"
      " Exit  LSQR.       istop  = 0               itn    =       0\n"
      " Exit  LSQR.       anorm  = 0.00000E+00     acond  = 0.00000E+00\n"
      " Exit  LSQR.       bnorm  = 0.00000E+00     xnorm  = 0.00000E+00\n"
      " Exit  LSQR.       rnorm  = 0.00000E+00     arnorm = 0.00000E+00\n"
      " Exit  LSQR.       max dx = 0.0E+00 occurred at itn        0\n"
      " Exit  LSQR.              = 0.0E+00*xnorm\n"
      " Exit  LSQR.       The exact solution is  x = 0                         \n";
  ASSERT_GE(log.size(), exit.size());
  EXPECT_EQ(log.substr(log.size() - exit.size()), exit);
}

// b = (0, 1) is orthogonal to the one column (1, 0): A^T b = 0 gives x = 0 at once, and the
// captured first direction is the zero vector.
TEST(LsqrTest, RightHandSideOrthogonalToTheColumnsIsExactAtOnce) {
  kald_data_reset();
  kalddata.npar = 1;
  svd_parm_data.eigmat.deallocate();
  ASSERT_TRUE(svd_parm_data.eigmat.allocate(1, 1, 9.0));
  Dense a(2, 1);
  a(1, 1) = 1.0;
  const Solution s = solve(a, {0.0, 1.0}, 0.0, 1e-10, 1e-10, 1e8, 10, 0, 1);
  EXPECT_EQ(s.istop, 0);
  EXPECT_EQ(s.itn, 0);
  EXPECT_EQ(s.x[0], 0.0);
  EXPECT_EQ(svd_parm_data.eigmat(1, 1), 0.0);
  svd_parm_data.eigmat.deallocate();
  kald_data_reset();
}

// One variable: A = (3, 4)^T, b = (1, 2): x = A^T b / A^T A = 11 / 25 = 0.44 in one step,
// r = (1 - 1.32, 2 - 1.76) = (-0.32, 0.24), rnorm = 0.4, se = 0.4 / sqrt(2 - 1) * sqrt(1 / 25).
TEST(LsqrTest, SingleVariableIsSolvedInOneStep) {
  Dense a(2, 1);
  a(1, 1) = 3.0;
  a(2, 1) = 4.0;
  const Solution s = solve(a, {1.0, 2.0}, 0.0, 1e-12, 1e-12, 1e8, 10, 0, 0, true);
  EXPECT_EQ(s.istop, 2);
  EXPECT_EQ(s.itn, 1);
  EXPECT_NEAR(s.x[0], 0.44, 1e-15);
  EXPECT_NEAR(s.rnorm, 0.4, 1e-15);
  EXPECT_NEAR(s.anorm, 5.0, 1e-15);
  EXPECT_NEAR(s.se[0], 0.08, 1e-15);
}

TEST(LsqrTest, LogOfASmallDampedProblem) {
  Dense a(3, 2);
  a(1, 1) = 1.0;
  a(2, 1) = 1.0;
  a(2, 2) = 2.0;
  a(3, 2) = 1.0;
  const std::string log = log_of(a, {1.0, 2.0, 3.0}, 0.5);
  const std::string enter =
      "\n\n"
      " Enter LSQR.       Least-squares solution of  Ax = b\n"
      " The matrix  A  has      3 rows   and      2 columns\n"
      " damp   =  5.00000000000000E-01   wantse =         F\n"
      " atol   =  1.00E-10               conlim =  1.00E+08\n"
      " btol   =  1.00E-10               itnlim =        10\n"
      "\n\n"
      "   Itn       x(1)           Function     Compatible   LS     Norm Abar Cond Abar\n" +
      std::string(80, ' ') + "    phi    dknorm   dxk  alfa_opt\n";
  ASSERT_GE(log.size(), enter.size());
  EXPECT_EQ(log.substr(0, enter.size()), enter);
  // Iteration 0: beta = ||b|| = sqrt(14), alfa = ||A^T b|| / beta, test2 = alfa / beta.
  char line[200];
  std::snprintf(line, sizeof line, "%6d%17.9E%17.9E%10.2E%10.2E\n \n", 0, 0.0, std::sqrt(14.0), 1.0,
                std::sqrt(58.0) / 14.0);
  EXPECT_EQ(log.substr(enter.size(), std::string(line).size()), line);
  // The exit block; arnorm, near zero here, is rounding noise and not pinned.
  const std::string exit =
      "\n"
      " Exit  LSQR.       istop  = 3               itn    =       2\n"
      " Exit  LSQR.       anorm  = 2.73861E+00     acond  = 2.68328E+00\n"
      " Exit  LSQR.       bnorm  = 3.74166E+00     xnorm  = 1.26794E+00\n"
      " Exit  LSQR.       rnorm  = 2.14290E+00     arnorm = ";
  const std::string tail =
      "\n"
      " Exit  LSQR.       max dx = 1.2E+00 occurred at itn        1\n"
      " Exit  LSQR.              = 9.6E-01*xnorm\n"
      " Exit  LSQR.       A damped least-squares solution was found, given atol\n";
  const std::size_t at = log.find(exit);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at + exit.size() + 11), tail);
  // Two iteration lines of 11 fields (113 columns) come between.
  EXPECT_EQ(at, enter.size() + std::string(line).size() + 2 * 114);
}

TEST(LsqrTest, SolutionsAgreeWithLapackLeastSquares) {
  for (std::uint32_t seed = 31; seed <= 34; ++seed) {
    const Dense a = test::random_dense(10, 4, seed);
    const Dense bm = test::random_dense(10, 1, seed + 100);
    const std::vector<double> b = bm.v;
    const Solution s = solve(a, b, 0.0, 1e-14, 1e-14, 1e12, 50);
    const std::vector<double> ref = test::dgels_solution(a, b);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(s.x[j], ref[j], 1e-8 * std::fabs(ref[j]) + 1e-12);
    EXPECT_EQ(s.istop, 2);

    // Damped: the same as [A; damp I] x = [b; 0].
    const double damp = 0.7;
    Dense stacked(14, 4);
    for (int j = 1; j <= 4; ++j) {
      for (int i = 1; i <= 10; ++i) stacked(i, j) = a(i, j);
      stacked(10 + j, j) = damp;
    }
    std::vector<double> bs = b;
    bs.resize(14, 0.0);
    const Solution d = solve(a, b, damp, 1e-14, 1e-14, 1e12, 50, 0, 0, true);
    const std::vector<double> dref = test::dgels_solution(stacked, bs);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(d.x[j], dref[j], 1e-8 * std::fabs(dref[j]) + 1e-12);
    EXPECT_EQ(d.istop, 3);
    // The residual norm of the stacked system.
    double r2 = 0.0;
    for (int i = 1; i <= 14; ++i) {
      double ri = bs[i - 1];
      for (int j = 1; j <= 4; ++j) ri -= stacked(i, j) * d.x[j - 1];
      r2 += ri * ri;
    }
    EXPECT_NEAR(d.rnorm, std::sqrt(r2), 1e-10);
  }
}

TEST(LsqrTest, StoppingCodes) {
  Dense square(2, 2);
  square(1, 1) = 2.0;
  square(2, 1) = 1.0;
  square(1, 2) = 1.0;
  square(2, 2) = 3.0;
  EXPECT_EQ(solve(square, {1.0, 2.0}, 0.0, 1e-12, 1e-12, 1e8, 10).istop, 1);

  // Consistent and overdetermined, damped: a least-squares stop is reported as damped.
  Dense a(4, 2);
  a(1, 1) = 1.0;
  a(2, 2) = 1.0;
  a(3, 1) = 1.0;
  a(3, 2) = 1.0;
  a(4, 1) = 2.0;
  EXPECT_EQ(solve(a, {1.0, 1.0, 2.0, 2.0}, 0.1, 1e-10, 1e-10, 1e8, 10).istop, 3);

  const Dense three = test::random_dense(6, 3, 41);
  const std::vector<double> b = column_vector(test::random_dense(6, 1, 42), 1);
  const Solution limited = solve(three, b, 0.0, 1e-12, 1e-12, 1e8, 1);
  EXPECT_EQ(limited.istop, 5);
  EXPECT_EQ(limited.itn, 1);

  // A nearly singular matrix stops on the condition test only when there is a limit.
  Dense near(3, 2);
  near(1, 1) = 1.0;
  near(1, 2) = 1.0;
  near(2, 1) = 1.0;
  near(2, 2) = 1.0 + 1e-9;
  near(3, 1) = 1.0;
  near(3, 2) = 1.0 - 1e-9;
  EXPECT_EQ(solve(near, {1.0, 0.0, 2.0}, 0.0, 1e-16, 1e-16, 10.0, 20).istop, 4);
  EXPECT_NE(solve(near, {1.0, 0.0, 2.0}, 0.0, 1e-16, 1e-16, 0.0, 20).istop, 4);
}

TEST(LsqrTest, CapturesLanczosVectorsForSuperParameters) {
  kald_data_reset();
  kalddata.npar = 3;
  const Dense a = test::random_dense(8, 5, 51);
  const std::vector<double> b = column_vector(test::random_dense(8, 1, 52), 1);
  svd_parm_data.eigmat.deallocate();
  ASSERT_TRUE(svd_parm_data.eigmat.allocate(5, 4, 9.0));
  const Solution s = solve(a, b, 0.0, 1e-10, 1e-10, 1e200, 3, 0, 1);
  EXPECT_EQ(s.itn, 3);  // returned during iteration 3
  const KaldMatrix<double>& e = svd_parm_data.eigmat;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(e(i, 4), 9.0);
  for (int c = 1; c <= 3; ++c)
    for (int d = 1; d <= 3; ++d) {
      double dot = 0.0;
      for (int i = 1; i <= 5; ++i) dot += e(i, c) * e(i, d);
      EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-12);
    }
  std::vector<double> atb(5, 0.0);
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 8; ++i) atb[j - 1] += a(i, j) * b[i - 1];
  double len = 0.0;
  for (double t : atb) len += t * t;
  for (int j = 1; j <= 5; ++j) EXPECT_NEAR(e(j, 1), atb[j - 1] / std::sqrt(len), 1e-14);
  svd_parm_data.eigmat.deallocate();
  kald_data_reset();
}

// A = [1 0; 0 2; 0 0; 0 0], b = (1, 1, 1, 1): A^T A = diag(1, 4), so LSQR ends in two steps.
Dense diagonal_four_by_two() {
  Dense a(4, 2);
  a(1, 1) = 1.0;
  a(2, 2) = 2.0;
  return a;
}

// se(i) = t sqrt(diag((A^T A + damp^2 I)^-1)), t = rnorm / sqrt(m - n) undamped with m > n and
// rnorm / sqrt(m) damped.
TEST(LsqrTest, StandardErrorsScaleByTheResidualPerDegreeOfFreedom) {
  const Dense a = diagonal_four_by_two();
  // Undamped: x = (1, 0.5), r = (0, 0, 1, 1), rnorm = sqrt 2, t = sqrt(2 / 2) = 1,
  // se = (1 * 1, 1 * 0.5).
  const Solution u = solve(a, {1.0, 1.0, 1.0, 1.0}, 0.0, 1e-12, 1e-12, 1e8, 10, 0, 0, true);
  EXPECT_EQ(u.istop, 2);
  EXPECT_NEAR(u.x[0], 1.0, 1e-12);
  EXPECT_NEAR(u.x[1], 0.5, 1e-12);
  EXPECT_NEAR(u.se[0], 1.0, 1e-12);
  EXPECT_NEAR(u.se[1], 0.5, 1e-12);
  // damp = 1: x = (1 / 2, 2 / 5), rbar = (0.5, 0.2, 1, 1, -0.5, -0.4), rnorm^2 = 2.7;
  // t = sqrt(2.7 / 4), se = t (sqrt(1 / 2), sqrt(1 / 5)) = (sqrt 0.3375, sqrt 0.135).
  const Solution d = solve(a, {1.0, 1.0, 1.0, 1.0}, 1.0, 1e-12, 1e-12, 1e8, 10, 0, 0, true);
  EXPECT_EQ(d.istop, 3);
  EXPECT_NEAR(d.x[0], 0.5, 1e-12);
  EXPECT_NEAR(d.x[1], 0.4, 1e-12);
  EXPECT_NEAR(d.rnorm, std::sqrt(2.7), 1e-12);
  EXPECT_NEAR(d.se[0], std::sqrt(0.3375), 1e-12);
  EXPECT_NEAR(d.se[1], std::sqrt(0.135), 1e-12);
}

// The condition stop: after one step acond = anorm / rho = 1 on any problem, so a limit below 1
// stops there; on a compatible system the solution tests, taken later, override the stop.
TEST(LsqrTest, ConditionStopGivesWayToTheSolutionTests) {
  const Solution first =
      solve(diagonal_four_by_two(), {1.0, 1.0, 1.0, 1.0}, 0.0, 1e-12, 1e-12, 0.5, 10);
  EXPECT_EQ(first.istop, 4);
  EXPECT_EQ(first.itn, 1);
  // x after one step: t A^T b with t = |A^T b|^2 / |A A^T b|^2 = 5 / 17.
  EXPECT_NEAR(first.x[0], 5.0 / 17.0, 1e-14);
  EXPECT_NEAR(first.x[1], 10.0 / 17.0, 1e-14);
  // Square [2 1; 1 3]: acond reaches about cond = 2.6 at step 2 (test3 below ctol = 1 / 1.5)
  // just as the exact solution is found.
  Dense square(2, 2);
  square(1, 1) = 2.0;
  square(2, 1) = 1.0;
  square(1, 2) = 1.0;
  square(2, 2) = 3.0;
  const Solution exact = solve(square, {1.0, 2.0}, 0.0, 1e-12, 1e-12, 1.5, 10);
  EXPECT_EQ(exact.itn, 2);
  EXPECT_EQ(exact.istop, 1);
  EXPECT_NEAR(exact.x[0], 0.2, 1e-12);
  EXPECT_NEAR(exact.x[1], 0.6, 1e-12);
}

// The line of step 1 on A = [1 0; 0 2; 0 0], b = (1, 1, 1), worked out from the closed form of
// the first step: v1 = A^T b / |A^T b| = (1, 2) / sqrt 5, x1 = (5, 10) / 17,
// r1 = b - A x1 = (12, -3, 17) / 17, rnorm = sqrt(442) / 17, test1 = rnorm / sqrt 3,
// anorm = rho = |A v1| = sqrt(17 / 5), acond = anorm / rho = 1,
// test2 = |A^T r1| / (anorm rnorm) with A^T r1 = (12, -6) / 17,
// phi = alfa beta / rho = 5 / sqrt 17, dknorm = 1 / rho, dxk = phi dknorm = |x1|,
// alfa_opt = sqrt(rnorm / (dknorm |x1|)).
TEST(LsqrTest, IterationLineHoldsTheStepsEstimates) {
  Dense a(3, 2);
  a(1, 1) = 1.0;
  a(2, 2) = 2.0;
  const double rnorm = std::sqrt(442.0) / 17.0;
  const double anorm = std::sqrt(17.0 / 5.0);
  const double xnorm = std::sqrt(125.0) / 17.0;
  const double dknorm = 1.0 / anorm;
  const double phi = 5.0 / std::sqrt(17.0);
  char line[200];
  std::snprintf(line, sizeof line, "%6d%17.9E%17.9E%10.2E%10.2E%10.2E%10.2E%9.1E%8.1E%8.1E%8.1E", 1,
                5.0 / 17.0, rnorm, rnorm / std::sqrt(3.0),
                std::sqrt(180.0) / 17.0 / (anorm * rnorm), anorm, 1.0, phi, dknorm, phi * dknorm,
                std::sqrt(rnorm / (dknorm * xnorm)));
  // A = (2), b = (1) is solved exactly in one step: x = 0.5, rnorm = 0, so test2 and alfa_opt
  // are 0; anorm = rho = 2, phi = 1, dknorm = 1 / 2, dxk = 1 / 2.
  Dense one(1, 1);
  one(1, 1) = 2.0;
  const struct {
    const Dense& a;
    std::vector<double> b;
    std::string line;
  } cases[] = {{a, {1.0, 1.0, 1.0}, line},
               {one,
                {1.0},
                "     1  5.000000000E-01  0.000000000E+00  0.00E+00  0.00E+00  2.00E+00  1.00E+00"
                "  1.0E+00 5.0E-01 5.0E-01 0.0E+00"}};
  for (const auto& c : cases) {
    scratch_folder folder;
    const std::string name = folder.file("lsqr.log");
    ASSERT_EQ(kald_units().open(75, name, FileAction::write), 0);
    solve(c.a, c.b, 0.0, 1e-10, 1e-10, 1e8, 10, 75);
    kald_units().close(75);
    std::ifstream in(name);
    std::vector<std::string> log;
    for (std::string text; std::getline(in, text);) log.push_back(text);
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << c.line;
  }
}

// The steps that get a log line, and the one-blank line after every tenth: every step while
// n <= 40; beyond that the first ten, the multiples of ten and the last ten before itnlim.
TEST(LsqrTest, LogListsTheStepsItShould) {
  struct Case {
    int n, itnlim;
    std::vector<int> listed, blank_after;
  };
  std::vector<int> every;
  for (int k = 1; k <= 30; ++k) every.push_back(k);
  std::vector<int> wide = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int k = 15; k <= 25; ++k) wide.push_back(k);
  for (const Case& c : {Case{40, 30, every, {10, 20, 30}}, Case{45, 25, wide, {10, 20}}}) {
    SCOPED_TRACE(c.n);
    // diag(1..n) with b = 1: n distinct singular values, so no tolerance is met this early.
    Dense a(c.n, c.n);
    for (int k = 1; k <= c.n; ++k) a(k, k) = k;
    scratch_folder folder;
    const std::string name = folder.file("lsqr.log");
    ASSERT_EQ(kald_units().open(75, name, FileAction::write), 0);
    const Solution s =
        solve(a, std::vector<double>(c.n, 1.0), 0.0, 1e-16, 1e-16, 0.0, c.itnlim, 75);
    kald_units().close(75);
    EXPECT_EQ(s.istop, 5);
    std::ifstream in(name);
    std::vector<std::string> log;
    for (std::string text; std::getline(in, text);) log.push_back(text);
    std::vector<int> listed;
    std::vector<int> blank_after;
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
      // A full iteration line (the second header line is as long but blank there).
      if (log[i].size() != 113u || log[i].find_first_not_of(' ') >= 6) continue;
      const int itn = std::stoi(log[i].substr(0, 6));
      listed.push_back(itn);
      if (log[i + 1] == " ") blank_after.push_back(itn);
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(blank_after, c.blank_after);
  }
}

// The SVD-assist product: mode 1 adds tbx x to y, mode 2 adds tbx^T y to x, each leaving the
// other vector alone.
TEST(LsqrTest, BaseMatrixProductsAddToTheirTarget) {
  svd_parm_data.tbx.deallocate();
  ASSERT_TRUE(svd_parm_data.tbx.allocate(3, 2));
  const double t[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) svd_parm_data.tbx(i, j) = t[i - 1][j - 1];
  // tbx (2, 1) = (4, 10, 16), added to y = (1, 1, 1).
  double x[2] = {2.0, 1.0};
  double y[3] = {1.0, 1.0, 1.0};
  bprod_(1, 3, 2, x, y, 1, 1, nullptr, nullptr);
  EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{5.0, 11.0, 17.0}));
  EXPECT_EQ(std::vector<double>(x, x + 2), (std::vector<double>{2.0, 1.0}));
  // tbx^T (1, 2, 3) = (1 + 6 + 15, 2 + 8 + 18) = (22, 28), added to x = (1, 2).
  double x2[2] = {1.0, 2.0};
  double y2[3] = {1.0, 2.0, 3.0};
  bprod_(2, 3, 2, x2, y2, 1, 1, nullptr, nullptr);
  EXPECT_EQ(std::vector<double>(x2, x2 + 2), (std::vector<double>{23.0, 30.0}));
  EXPECT_EQ(std::vector<double>(y2, y2 + 3), (std::vector<double>{1.0, 2.0, 3.0}));
  svd_parm_data.tbx.deallocate();
}

TEST(LsqrTest, TwoNumberNormAvoidsOverflow) {
  EXPECT_EQ(d2norm_(0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(d2norm_(3.0, -4.0), 5.0);
  EXPECT_DOUBLE_EQ(d2norm_(3e200, 4e200), 5e200);
}

// A Jacobian of 5 rows (rows 4-5 prior information) over parameters with codes 0, -1000000
// (fixed), -2000000 (held out: a column, no variable) and 1.
class CprodTest : public ::testing::Test {
 protected:
  Dense j{5, 3};
  std::vector<double> rw{1.0, 4.0, 9.0, 16.0, 0.25};
  void SetUp() override {
    kald_data_reset();
    kalddata.npar = 4;
    kalddata.nobs = 3;
    kalddata.nprior = 2;
    kalddata.nxrow = 5;
    kalddata.nespar = 3;
    ASSERT_TRUE(kald_allocate(kalddata.itrans, 1, 4, 0));
    kalddata.itrans(2) = -1000000;
    kalddata.itrans(3) = -2000000;
    kalddata.itrans(4) = 1;
    const double values[5][3] = {{1, 2, 3}, {0, 5, 6}, {7, 0, 9}, {2, 0, 0}, {0, 0, -3}};
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 3; ++c) j(r, c) = values[r - 1][c - 1];
    ASSERT_TRUE(kald_allocate(kalddata.x, 5, 3, 0.0));
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 3; ++c) kalddata.x(r, c) = j(r, c);
  }
  void TearDown() override { kald_data_reset(); }

  // The prior rows' non-zero elements (4, 1) and (5, 3) listed, with `values` kept in the list.
  void list_prior_elements(const double (&values)[2]) {
    kalddata.pr_index = 1;
    kalddata.npr_nonzero = 2;
    ASSERT_TRUE(kald_allocate(kalddata.ixpr, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(kalddata.ixpc, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(kalddata.xpval, 1, 2, 0.0));
    ASSERT_TRUE(kald_allocate(kalddata.iestrans, 1, 3, 0));
    kalddata.ixpr(1) = 4;
    kalddata.ixpc(1) = 1;
    kalddata.xpval(1) = values[0];
    kalddata.ixpr(2) = 5;
    kalddata.ixpc(2) = 3;
    kalddata.xpval(2) = values[1];
    kalddata.iestrans(1) = 1;
    kalddata.iestrans(3) = 2;
  }

  // Variables 1 and 2 are Jacobian columns 1 and 3.
  void expect_products() {
    const double xv[2] = {0.5, -2.0};
    std::vector<double> y(5, 1.0);
    double x[2] = {xv[0], xv[1]};
    cprod_(1, 5, 2, x, y.data(), 1, 5, nullptr, rw.data());
    for (int r = 1; r <= 5; ++r)
      EXPECT_DOUBLE_EQ(y[r - 1], 1.0 + std::sqrt(rw[r - 1]) * (j(r, 1) * xv[0] + j(r, 3) * xv[1]));
    std::vector<double> yy = {1.0, -1.0, 2.0, 0.5, 3.0};
    double x2[2] = {1.0, 1.0};
    cprod_(2, 5, 2, x2, yy.data(), 1, 5, nullptr, rw.data());
    for (int k = 0; k < 2; ++k) {
      const int c = k == 0 ? 1 : 3;
      double s = 1.0;
      for (int r = 1; r <= 5; ++r) s += j(r, c) * yy[r - 1] * std::sqrt(rw[r - 1]);
      EXPECT_DOUBLE_EQ(x2[k], s);
    }
  }
};

TEST_F(CprodTest, SkipsHeldOutColumnsInFullStorage) { expect_products(); }

TEST_F(CprodTest, TakesPriorRowsThroughTheListFromTheFullArray) {
  // The list names the non-zero prior elements; their values come from the full array.
  list_prior_elements({0.0, 0.0});
  expect_products();
}

TEST_F(CprodTest, RebuildsTheColumnMapAsParametersAreFrozenAndFreed) {
  list_prior_elements({0.0, 0.0});
  const struct {
    std::int32_t codes[4];
    std::int32_t map[3];
  } cases[] = {
      {{0, -1000000, -2000000, 1}, {1, 0, 2}},
      {{0, -1000000, 0, 1}, {1, 2, 3}},
      {{-2000000, -1000000, 0, -1999999}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    for (int k = 1; k <= 3; ++k) kalddata.iestrans(k) = k;  // as start-up leaves it
    for (int p = 1; p <= 4; ++p) kalddata.itrans(p) = c.codes[p - 1];
    rebuild_column_variable_map();
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(kalddata.iestrans(k), c.map[k - 1]) << k;
  }
  // Column 2 held out again: the prior row of column 3 reaches variable 2.
  for (int p = 1; p <= 4; ++p) kalddata.itrans(p) = std::array{0, -1000000, -2000000, 1}[p - 1];
  rebuild_column_variable_map();
  expect_products();
}

TEST_F(CprodTest, LeavesOutListEntriesWhoseVariableIsOutsideTheProduct) {
  // A map left as the identity sends column 3 to variable 3 of a two-variable product.
  list_prior_elements({0.0, 0.0});
  for (int k = 1; k <= 3; ++k) kalddata.iestrans(k) = k;
  double x[3] = {0.5, -2.0, std::nan("")};
  std::vector<double> y(5, 1.0);
  cprod_(1, 5, 2, x, y.data(), 1, 5, nullptr, rw.data());
  EXPECT_DOUBLE_EQ(y[3], 1.0 + 0.5 * j(4, 1) * std::sqrt(rw[3]));
  EXPECT_DOUBLE_EQ(y[4], 1.0);
  double xt[3] = {0.0, 0.0, 7.0};
  std::vector<double> yt = {1.0, -1.0, 2.0, 0.5, 3.0};
  cprod_(2, 5, 2, xt, yt.data(), 1, 5, nullptr, rw.data());
  EXPECT_EQ(xt[2], 7.0);
}

TEST_F(CprodTest, TakesPriorRowsFromTheListWithCompressedStorage) {
  kalddata.x.deallocate();
  ASSERT_TRUE(kalddata.x.allocate(1, 1));
  kalddata.maxcompdim = 20;
  kalddata.ixc_dim = 20;
  ASSERT_TRUE(kald_allocate(kalddata.xc, 1, 20, 0.0));
  ASSERT_TRUE(kald_allocate(kalddata.ixc, 1, 20, 0));
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 3; ++r)
      if (j(r, c) != 0.0) kalddata.ixc(++kalddata.ncompdim) = r + (c - 1) * 5;
  for (int p = 1; p <= kalddata.ncompdim; ++p) {
    const int k = kalddata.ixc(p);
    kalddata.xc(p) = j((k - 1) % 5 + 1, (k - 1) / 5 + 1);
  }
  list_prior_elements({2.0, -3.0});
  expect_products();
}

}  // namespace
}  // namespace kald

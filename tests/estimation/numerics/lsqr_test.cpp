#include "lsqr.h"

#include <gtest/gtest.h>

#include <cmath>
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
  const std::string log = log_of(a, {0.0, 0.0, 0.0}, 0.0);
  const std::string last =
      " Exit  LSQR.       The exact solution is  x = 0                         \n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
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

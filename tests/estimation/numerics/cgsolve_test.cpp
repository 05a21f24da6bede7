#include "cgsolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "lapack.h"
#include "scratch_folder.h"
#include "unit_table.h"

namespace kald {
namespace {

using test::Dense;

struct Outcome {
  std::vector<double> x, residual;
  std::int32_t istop = -1, itn = -1;
  double anorm = -1, acond = -1, rnorm = -1, xnorm = -1;
};

Outcome solve(int n, const std::vector<double>& packed, const std::vector<double>& b, double shift,
              int itnlim, double rtol = 1e-12, int nout = 0, bool precon = false) {
  Outcome o;
  const std::size_t size = static_cast<std::size_t>(std::max(n, 1));
  std::vector<double> r2(size), v(size), w(size), y(size);
  o.x.assign(size, -7.0);
  o.residual.assign(size, 0.0);
  cgsolve_(n, b.data(), o.residual.data(), r2.data(), v.data(), w.data(), o.x.data(), y.data(),
           precon, shift, nout, itnlim, 2.22e-16, rtol, o.istop, o.itn, o.anorm, o.acond, o.rnorm,
           o.xnorm, packed.data());
  return o;
}

// The small test matrix [[4 1 0] [1 3 1] [0 1 2]], upper triangle by columns.
const std::vector<double> small_a = {4, 1, 3, 0, 1, 2};

std::vector<double> packed_of(const Dense& a) {
  std::vector<double> p;
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= j; ++i) p.push_back(a(i, j));
  return p;
}

// The dense solution of (A - shift I) x = b by LAPACK.
std::vector<double> dense_solution(Dense a, std::vector<double> b, double shift) {
  const int n = a.rows;
  for (int i = 1; i <= n; ++i) a(i, i) -= shift;
  const int one = 1;
  int info = 0;
  int lwork = 64 * n;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgels_("N", &n, &n, &one, a.data(), &n, b.data(), &n, work.data(), &lwork, &info, 1);
  EXPECT_EQ(info, 0);
  return b;
}

std::vector<std::string> log_lines(const std::vector<double>& b, int itnlim) {
  scratch_folder folder;
  const std::string name = folder.file("symmlq.log");
  EXPECT_EQ(kald_units().open(1, name, FileAction::write), 0);
  solve(3, small_a, b, 0.0, itnlim, 1e-12, 1);
  EXPECT_EQ(kald_units().close(1), 0);
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SymmlqTest, SolvesTheSmallSystemToItsExactSolution) {
  const Outcome o = solve(3, small_a, {1, 2, 3}, 0.0, 10);
  EXPECT_TRUE(o.istop == 1 || o.istop == 2) << o.istop;
  EXPECT_NEAR(o.x[0], 2.0 / 9.0, 1e-10);
  EXPECT_NEAR(o.x[1], 1.0 / 9.0, 1e-10);
  EXPECT_NEAR(o.x[2], 13.0 / 9.0, 1e-10);
  EXPECT_LE(o.rnorm, 1e-10);
  EXPECT_NEAR(o.xnorm, std::sqrt(4.0 + 1.0 + 169.0) / 9.0, 1e-10);
}

// Symmetric systems with eigenvalues of both signs (shifted into the middle of the spectrum)
// and a positive definite one, each against the dense solution; r1 returns the true residual.
TEST(SymmlqTest, MatchesDenseSolutionsOfDefiniteAndIndefiniteSystems) {
  struct Case {
    int n;
    std::uint32_t seed;
    double shift;
  };
  for (const Case& c : {Case{6, 3, 0.0}, Case{8, 5, 1.5}, Case{12, 9, 2.0}, Case{7, 4, 1.0}}) {
    SCOPED_TRACE(c.n);
    const Dense a = test::random_spd(c.n, c.seed);
    std::vector<double> b(static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) b[static_cast<std::size_t>(i)] = 1.0 + 0.5 * i;
    const Outcome o = solve(c.n, packed_of(a), b, c.shift, 200);
    const std::vector<double> expected = dense_solution(a, b, c.shift);
    EXPECT_TRUE(o.istop == 1 || o.istop == 2) << o.istop;
    double residual = 0.0;
    for (int i = 1; i <= c.n; ++i) {
      double row =
          b[static_cast<std::size_t>(i - 1)] + c.shift * o.x[static_cast<std::size_t>(i - 1)];
      for (int j = 1; j <= c.n; ++j) row -= a(i, j) * o.x[static_cast<std::size_t>(j - 1)];
      EXPECT_NEAR(o.residual[static_cast<std::size_t>(i - 1)], row, 1e-12);
      residual += row * row;
      EXPECT_NEAR(o.x[static_cast<std::size_t>(i - 1)], expected[static_cast<std::size_t>(i - 1)],
                  1e-7);
    }
    EXPECT_NEAR(o.rnorm, std::sqrt(residual), 1e-12);
  }
}

TEST(SymmlqTest, ZeroRightHandSideIsTheExactSolution) {
  const Outcome o = solve(3, small_a, {0, 0, 0}, 0.0, 10);
  EXPECT_EQ(o.istop, 0);
  EXPECT_EQ(o.itn, 0);
  EXPECT_EQ(o.x, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(o.rnorm, 0.0);
  EXPECT_EQ(o.xnorm, 0.0);
  const std::vector<std::string> log = log_lines({0, 0, 0}, 10);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "");
  EXPECT_EQ(log.back(), " The exact solution is  X = 0.");
  EXPECT_EQ(solve(0, small_a, {}, 0.0, 10).istop, 0);
}

TEST(SymmlqTest, IterationLimitZeroReturnsTheFirstCgPoint) {
  const Outcome o = solve(3, small_a, {1, 2, 3}, 0.0, 0);
  EXPECT_EQ(o.istop, 5);
  EXPECT_EQ(o.itn, 0);
  // alfa = b'Ab / b'b = 50/14, and x = b / alfa.
  EXPECT_NEAR(o.x[0], 0.28, 1e-14);
  EXPECT_NEAR(o.x[1], 0.56, 1e-14);
  EXPECT_NEAR(o.x[2], 0.84, 1e-14);
  EXPECT_NEAR(o.anorm, 25.0 / 7.0, 1e-14);
  EXPECT_EQ(o.acond, 0.0);  // no rotation yet: gmax is 0
  // diag(0, 25/16) with b = (3, 4): alfa = 0.64 * 25/16 = 1, so x = b; residual (3, -2.25).
  const Outcome unit = solve(2, {0, 0, 1.5625}, {3, 4}, 0.0, 0);
  EXPECT_EQ(unit.istop, 5);
  EXPECT_EQ(unit.x, (std::vector<double>{3, 4}));
  EXPECT_EQ(unit.residual, (std::vector<double>{3, -2.25}));
}

// b an eigenvector: the first step leaves no residual direction.
TEST(SymmlqTest, EigenvectorRightHandSideEndsWithNoDirection) {
  const Outcome o = solve(3, {2, 0, 3, 0, 0, 5}, {1, 0, 0}, 0.0, 10);
  EXPECT_EQ(o.istop, 6);
  EXPECT_EQ(o.x, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(o.rnorm, 0.0);
  EXPECT_EQ(o.xnorm, 0.0);
  // Every right-hand side of a 1x1 system is an eigenvector.
  const Outcome single = solve(1, {4}, {2}, 0.0, 10);
  EXPECT_EQ(single.istop, 6);
  EXPECT_EQ(single.x, (std::vector<double>{0}));
}

// A large RTOL still takes one step: the residual test of the first pass has no x to measure.
// Then x is the second CG iterate of the small system, (16, 107, 423) / 325 by hand.
TEST(SymmlqTest, LargeToleranceStopsAfterOneStep) {
  const Outcome o = solve(3, small_a, {1, 2, 3}, 0.0, 10, 1.0e10);
  EXPECT_EQ(o.istop, 1);
  EXPECT_EQ(o.itn, 1);
  EXPECT_NEAR(o.x[0], 16.0 / 325.0, 1e-14);
  EXPECT_NEAR(o.x[1], 107.0 / 325.0, 1e-14);
  EXPECT_NEAR(o.x[2], 423.0 / 325.0, 1e-14);
  // Lanczos alfas 25/7 and 1499/525 and beta^2 75/49: ANORM^2 = 6606376 / 525^2.
  EXPECT_NEAR(o.anorm, std::sqrt(6606376.0) / 525.0, 1e-14);
}

// diag(2, 7) with b = (1, 1): the second Lanczos vector exhausts the Krylov space, so the
// loop's first beta is 0 (exactly so in this arithmetic). The solve ends with ISTOP 6 before
// its first rotation and returns the first CG point b / alfa, alfa = 9/2, with residual
// (5, -5) / 9.
TEST(SymmlqTest, ExhaustedKrylovSpaceInsideTheLoopEndsAtTheFirstCgPoint) {
  const Outcome o = solve(2, {2, 0, 7}, {1, 1}, 0.0, 10);
  EXPECT_EQ(o.istop, 6);
  EXPECT_EQ(o.itn, 0);
  EXPECT_NEAR(o.x[0], 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(o.x[1], 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(o.residual[0], 5.0 / 9.0, 1e-15);
  EXPECT_NEAR(o.residual[1], -5.0 / 9.0, 1e-15);
  EXPECT_NEAR(o.rnorm, 5.0 * std::sqrt(2.0) / 9.0, 1e-15);
  EXPECT_NEAR(o.xnorm, 2.0 * std::sqrt(2.0) / 9.0, 1e-15);
}

TEST(SymmlqTest, LogHeaderIterationsAndExit) {
  const std::vector<std::string> log = log_lines({1, 2, 3}, 10);
  ASSERT_GE(log.size(), 16u);
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], " SYMMLQ.            Solution of symmetric  Ax = b");
  EXPECT_EQ(log[3], " N    =      3      PRECON =     F      SHIFT =   0.00000000000000E+00");
  EXPECT_EQ(log[4],
            " NOUT =      1      ITNLIM =    10      EPS   =   2.22E-16      RTOL =   1.00E-12");
  EXPECT_EQ(log[5], "");
  EXPECT_EQ(log[6], " beta1  =    3.74E+00");  // sqrt(14)
  EXPECT_EQ(log[7], " alpha1 =    3.57E+00");  // 50/14
  EXPECT_EQ(log[8], "");
  EXPECT_EQ(log[11], "");
  EXPECT_EQ(log[12], "");
  EXPECT_EQ(log[13], "     ITN       X1(CG)          Norm(R)     BSTEP       Norm(A)   Cond(A)");
  // Iteration 0 starts at x1 = b1 / alfa = 0.28, followed by the blank line of a multiple of 10.
  EXPECT_EQ(log[14].substr(0, 27), "       0   2.8000000000E-01");
  EXPECT_EQ(log[15], " ");
  EXPECT_EQ(log[log.size() - 5], "");
  EXPECT_EQ(log[log.size() - 4].substr(0, 37), " EXIT SYMMLQ.              ISTOP =  1");
  EXPECT_EQ(log[log.size() - 2], "");
  EXPECT_EQ(log.back(), " Requested accuracy achieved, as determined by  RTOL.");
}

TEST(SymmlqTest, PackedProductMatchesTheDenseMatrix) {
  double y1 = 0.0;
  const double x1 = 3.0;
  const double a1 = 2.5;
  aprod_(1, &x1, &y1, &a1);
  EXPECT_EQ(y1, 7.5);
  const Dense a = test::random_spd(5, 11);
  const std::vector<double> x = {1, -2, 0.5, 3, -1};
  std::vector<double> y(5, 99.0);
  aprod_(5, x.data(), y.data(), packed_of(a).data());
  for (int i = 1; i <= 5; ++i) {
    double row = 0.0;
    for (int j = 1; j <= 5; ++j) row += a(i, j) * x[static_cast<std::size_t>(j - 1)];
    EXPECT_NEAR(y[static_cast<std::size_t>(i - 1)], row, 1e-13);
  }
}

TEST(SymmlqDeathTest, PreconditionerHookSaysItIsEmptyAndStops) {
  scratch_folder folder;
  const std::string out = folder.file("stdout.txt");
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(9);
        solve(3, small_a, {1, 2, 3}, 0.0, 10, 1e-12, 0, true);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "\n MSOLVE SHOULD NOT BE CALLED\n IT HAS NOTHING IN IT AT THE MOMENT\n");
}

}  // namespace
}  // namespace kald

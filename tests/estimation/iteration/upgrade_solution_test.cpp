#include "upgrade_solution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "compressed_jacobian.h"
#include "lapack.h"
#include "straight_line_fixture.h"
#include "upgrade_fixture.h"

namespace kald::testing {
namespace {

// Three parameters over six unequally weighted observations, full column rank.
class UpgradeSolutionTest : public UpgradeCaseTest {
 protected:
  void SetUp() override {
    UpgradeCaseTest::SetUp();
    set_case({{1, 0, 2}, {1, 1, 0}, {1, 2, 1}, {1, 3, -1}, {1, 4, 0.5}, {1, 5, 3}},
             {2.0, 3.1, 5.2, 6.8, 9.1, 13.0}, {1.0, 2.0, 0.5, 1.5, 1.0, 3.0}, {0.5, 0.5, 0.5});
  }

  std::vector<double> solve(double lambda) {
    std::int32_t flag = 0;
    EXPECT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
    EXPECT_EQ(solve_upgrade(state_, opt_, lambda, 1, false, flag), SolveOutcome::solved);
    EXPECT_EQ(flag, 0);
    return opt_.system.update;
  }

  // J'QJ column by column and g' = J'Q(o - m), computed apart from the code under test.
  static std::vector<double> normal_matrix() {
    const KaldData& d = kalddata;
    std::vector<double> normal(9, 0.0);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= d.nobs; ++k)
          normal[(j - 1) * 3 + i - 1] += d.owght(k) * d.x(k, i) * d.x(k, j);
    return normal;
  }
  std::vector<double> weighted_gradient() const {
    const KaldData& d = kalddata;
    std::vector<double> g(3, 0.0);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= d.nobs; ++k)
        g[i - 1] += d.x(k, i) * d.owght(k) * (d.oval(k) - state_.modval(k));
    return g;
  }

  // The eigenvectors of J'QJ (column by column) and its eigenvalues (ascending).
  static std::vector<double> normal_eigensystem(std::vector<double>& eigenvalues) {
    std::vector<double> normal = normal_matrix();
    eigenvalues.assign(3, 0.0);
    std::vector<double> work(64);
    int n = 3, lwork = 64, info = 0;
    dsyev_("V", "U", &n, normal.data(), &n, eigenvalues.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return normal;
  }
};

TEST_F(UpgradeSolutionTest, CholeskyAtLambdaZeroGivesTheLeastSquaresStep) {
  const std::vector<double> best = least_squares();
  const std::vector<double> u = solve(0.0);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(kalddata.pval(p) + u[p - 1], best[p - 1], 1e-10) << "parameter " << p;
  }
  kald_units().close(kalddata.icnd);
  const Lines cnd = read_lines("case.cnd");
  ASSERT_EQ(cnd.size(), 4u);
  EXPECT_EQ(cnd[2], " CURRENT VALUE OF MARQUARDT LAMBDA =     0.00    ");
  EXPECT_EQ(cnd[3].substr(0, 37), "           MATRIX CONDITION NUMBER = ");
}

TEST_F(UpgradeSolutionTest, MarquardtLambdaShortensTheStepTowardsTheGradient) {
  const std::vector<double> gauss_newton = solve(0.0);
  const std::vector<double> damped = solve(100.0);
  double n0 = 0.0, n1 = 0.0, descent = 0.0;
  for (int i = 0; i < 3; ++i) {
    n0 += gauss_newton[i] * gauss_newton[i];
    n1 += damped[i] * damped[i];
    descent += damped[i] * opt_.system.gradient[i];
  }
  EXPECT_LT(n1, n0);
  EXPECT_LT(descent, 0.0);  // still downhill
}

TEST_F(UpgradeSolutionTest, SvdRoutesAndLsqrAgreeWithCholeskyAtFullRank) {
  const std::vector<double> cholesky = solve(0.0);
  KaldData& d = kalddata;
  d.eigthresh = 0.0;
  d.lsqr_atol = d.lsqr_btol = 1e-15;
  d.lsqr_conlim = 0.0;
  d.lsqr_itnlim = 100;
  ASSERT_EQ(kald_units().open(d.isdf, "case.svd", FileAction::write), 0);
  struct route {
    int svdmode, lsqrmode;
  };
  for (const route r : {route{1, 0}, route{2, 0}, route{0, 1}}) {
    d.svdmode = r.svdmode;
    d.lsqrmode = r.lsqrmode;
    d.rlambda1 = 0.0;
    const std::vector<double> u = solve(0.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(u[i], cholesky[i], 1e-10) << "svdmode " << r.svdmode << " lsqr " << r.lsqrmode;
    }
  }
}

TEST_F(UpgradeSolutionTest, EveryRouteSolvesTheSameDampedSystemWithAndWithoutBoundScaling) {
  // Every route damps J'QJ by lambda' = lambda / S_max^2 (S_max the largest 1/d_i); bounds
  // scaling only changes the variables the solver works in, never the damped system.
  KaldData& d = kalddata;
  const double lambda = 3.0;
  std::vector<double> normal = normal_matrix();
  const std::vector<double> g = weighted_gradient();
  double smax = 0.0;
  for (int i = 0; i < 3; ++i) smax = std::max(smax, 1.0 / std::sqrt(normal[i * 3 + i]));
  for (int i = 0; i < 3; ++i) normal[i * 3 + i] += lambda / (smax * smax);
  // (J'QJ + lambda' I) u = g' by Gaussian elimination (the matrix is positive definite).
  std::vector<double> expected = g;
  const auto a = [&](int r, int c) -> double& { return normal[c * 3 + r]; };
  for (int c = 0; c < 3; ++c) {
    for (int r = c + 1; r < 3; ++r) {
      const double f = a(r, c) / a(c, c);
      for (int j = c; j < 3; ++j) a(r, j) -= f * a(c, j);
      expected[r] -= f * expected[c];
    }
  }
  for (int r = 2; r >= 0; --r) {
    for (int j = r + 1; j < 3; ++j) expected[r] -= a(r, j) * expected[j];
    expected[r] /= a(r, r);
  }

  d.eigthresh = 0.0;
  d.lsqr_atol = d.lsqr_btol = 1e-15;
  d.lsqr_conlim = 0.0;
  d.lsqr_itnlim = 100;
  d.rlambda1 = lambda;
  opt_.parameter_range = {20.0, 0.05, 3.0};
  ASSERT_EQ(kald_units().open(d.isdf, "case.svd", FileAction::write), 0);
  struct route {
    int svdmode, lsqrmode;
  };
  for (const int boundscale : {0, 1}) {
    d.iboundscale = boundscale;
    for (const route r : {route{0, 0}, route{1, 0}, route{2, 0}, route{0, 1}}) {
      d.svdmode = r.svdmode;
      d.lsqrmode = r.lsqrmode;
      const std::vector<double> u = solve(lambda);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(u[i], expected[i], 1e-8)
            << "boundscale " << boundscale << " svdmode " << r.svdmode << " lsqr " << r.lsqrmode;
      }
    }
  }
}

TEST_F(UpgradeSolutionTest, MaxsingOneKeepsOnlyTheTopEigendirection) {
  KaldData& d = kalddata;
  // The top eigenvector v of J'QJ, computed independently; the step is v (v . g') / e.
  const std::vector<double> g = weighted_gradient();
  std::vector<double> e;
  const std::vector<double> normal = normal_eigensystem(e);
  ASSERT_FALSE(HasFailure());
  const double* v = &normal[6];  // eigenvalues ascend: the last column is the top direction
  const double projection = v[0] * g[0] + v[1] * g[1] + v[2] * g[2];
  ASSERT_EQ(kald_units().open(d.isdf, "case.svd", FileAction::write), 0);
  d.maxsing = 1;
  d.eigthresh = 0.0;
  for (const int mode : {1, 2}) {
    d.svdmode = mode;
    d.rlambda1 = 0.0;
    const std::vector<double> u = solve(0.0);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(u[i], v[i] * projection / e[2], 1e-10) << "svdmode " << mode;
  }
  kald_units().close(d.isdf);
  const Lines svd = read_lines("case.svd");
  EXPECT_TRUE(has_line(svd, " SINGULAR VALUES:-"));
  EXPECT_TRUE(has_line(svd, " Number of singular values used in solution = 1"));
}

TEST_F(UpgradeSolutionTest, ParameterWithoutEffectGetsScaleZeroAndNoUpgrade) {
  KaldData& d = kalddata;
  for (int k = 1; k <= d.nobs; ++k) d.x(k, 3) = 0.0;
  model_outputs(state_.modval);
  const std::vector<double> u = solve(0.0);
  EXPECT_EQ(opt_.system.scale[2], 0.0);
  EXPECT_EQ(opt_.system.no_effect_count, 1);
  EXPECT_EQ(u[2], 0.0);
  const std::vector<double> best = [&] {
    d.npar = d.nespar = 2;  // the same problem without the third parameter
    std::vector<double> b = least_squares();
    d.npar = d.nespar = 3;
    return b;
  }();
  for (int p = 1; p <= 2; ++p) EXPECT_NEAR(d.pval(p) + u[p - 1], best[p - 1], 1e-10);
}

TEST_F(UpgradeSolutionTest, ZeroGradientAndFrozenParametersEndTheForming) {
  KaldData& d = kalddata;
  std::int32_t flag = 0;
  for (int p = 1; p <= 3; ++p) d.itrans(p) = -2000000;
  EXPECT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::no_free_parameter);
  for (int p = 1; p <= 3; ++p) d.itrans(p) = 0;
  for (int k = 1; k <= d.nobs; ++k) d.oval(k) = state_.modval(k);
  EXPECT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::gradient_zero);
  kald_units().close(d.irec);
  EXPECT_TRUE(
      has_line(read_lines("case.rec"), "       phi gradient zero in non-frozen parameter space"));
}

TEST_F(UpgradeSolutionTest, CompressedJacobianGivesTheSameUpgradeAsTheFullOne) {
  KaldData& d = kalddata;
  d.x(2, 3) = 0.0;  // a zero that the store leaves out
  model_outputs(state_.modval);
  const std::vector<double> full = solve(1.0);
  const int capacity = d.nxrow * d.nespar + 1;
  d.maxcompdim = capacity;
  ASSERT_TRUE(kald_allocate(d.xc, 1, capacity, 0.0));
  ASSERT_TRUE(kald_allocate(d.ixc, 1, capacity, 0));
  for (int j = 1; j <= d.nespar; ++j) {
    for (int i = 1; i <= d.nxrow; ++i) {
      std::int32_t ifail = -1;
      store_value_(ifail, d.ncompdim, d.xc, d.ixc, d.x(i, j), i, j);
      ASSERT_EQ(ifail, 0);
    }
  }
  int nonzero = 0;
  for (int j = 1; j <= d.nespar; ++j)
    for (int i = 1; i <= d.nxrow; ++i) nonzero += d.x(i, j) != 0.0 ? 1 : 0;
  ASSERT_EQ(d.ncompdim, nonzero);
  const std::vector<double> compressed = solve(1.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(compressed[i], full[i], 1e-12);
}

TEST(SkipComp, FindsOnlyLambdasOfAFinishedParallelBatch) {
  const std::vector<double> batch{10.0, 5.0, 20.0};
  struct row {
    int setting, parallel, preparing, done, size;
    double lambda;
    int expected;
  };
  for (const row r :
       {row{-3, 1, 0, 1, 3, 20.0, 1}, row{-3, 1, 0, 1, 3, 20.0001, 1},
        row{-3, 1, 0, 1, 3, 20.01, 0}, row{-3, 1, 0, 1, 2, 20.0, 0}, row{-3, 1, 0, 1, 0, 10.0, 0},
        row{-3, 1, 0, 1, 3, 0.0, 0}, row{0, 1, 0, 1, 3, 10.0, 0}, row{-3, 0, 0, 1, 3, 10.0, 0},
        row{-3, 1, 1, 1, 3, 10.0, 0}, row{-3, 1, 0, 0, 3, 10.0, 0}}) {
    std::int32_t skip = -1;
    skip_comp_(skip, 0, r.setting, r.parallel, r.preparing, r.done, r.size, r.lambda, batch);
    EXPECT_EQ(skip, r.expected) << "lambda " << r.lambda << " size " << r.size;
  }
  std::int32_t skip = -1;
  skip_comp_(skip, 0, -3, 1, 0, 1, 3, 10.0, {});
  EXPECT_EQ(skip, 0);
}

TEST_F(UpgradeSolutionTest, PriorListBesideTheCompressedStoreGivesTheSameUpgrade) {
  // The last two rows are prior information; the store keeps every row and the list repeats the
  // prior coefficients, which the gradient and sensitivity sums take from the list.
  KaldData& d = kalddata;
  d.x(6, 2) = 0.0;
  model_outputs(state_.modval);
  d.nobs = 4;
  d.nprior = 2;
  const std::vector<double> full = solve(1.0);
  const std::vector<double> full_gradient = opt_.system.gradient;
  const int capacity = d.nxrow * d.nespar + 1;
  d.maxcompdim = capacity;
  ASSERT_TRUE(kald_allocate(d.xc, 1, capacity, 0.0));
  ASSERT_TRUE(kald_allocate(d.ixc, 1, capacity, 0));
  ASSERT_TRUE(kald_allocate(d.ixpr, 1, 6, 0));
  ASSERT_TRUE(kald_allocate(d.ixpc, 1, 6, 0));
  ASSERT_TRUE(kald_allocate(d.xpval, 1, 6, 0.0));
  d.pr_index = 1;
  for (int j = 1; j <= d.nespar; ++j) {
    for (int i = 1; i <= d.nxrow; ++i) {
      std::int32_t ifail = -1;
      store_value_(ifail, d.ncompdim, d.xc, d.ixc, d.x(i, j), i, j);
      ASSERT_EQ(ifail, 0);
      if (i > d.nobs && d.x(i, j) != 0.0) {
        ++d.npr_nonzero;
        d.ixpr(d.npr_nonzero) = i;
        d.ixpc(d.npr_nonzero) = j;
        d.xpval(d.npr_nonzero) = d.x(i, j);
      }
    }
  }
  ASSERT_EQ(d.npr_nonzero, 5);
  const std::vector<double> compressed = solve(1.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(opt_.system.gradient[i], full_gradient[i], 1e-12 * std::abs(full_gradient[i]));
    EXPECT_NEAR(compressed[i], full[i], 1e-12);
  }
}

TEST_F(UpgradeSolutionTest, SvdRecordListsTheEigenvaluesAndEigenvectorsOfTheNormalMatrix) {
  // Without BOUNDSCALE both SVD routes decompose J'QJ itself: its eigenvalues, computed
  // independently, descend along the record's line, and row i of the eigenvector matrix holds
  // component i of each eigenvector (signs are the decomposition's own).
  KaldData& d = kalddata;
  std::vector<double> e;
  const std::vector<double> normal = normal_eigensystem(e);
  ASSERT_FALSE(HasFailure());
  auto values = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x = 0.0; in >> x;) v.push_back(x);
    return v;
  };
  d.eigthresh = 0.0;
  d.eigwrite = 1;
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "svdmode " << mode);
    ASSERT_EQ(kald_units().open(d.isdf, "case.svd", FileAction::write), 0);
    d.svdmode = mode;
    d.rlambda1 = 0.0;
    solve(0.0);
    kald_units().close(d.isdf);
    const Lines svd = read_lines("case.svd");
    const auto top = std::find(svd.begin(), svd.end(), " SINGULAR VALUES:-");
    ASSERT_NE(top, svd.end());
    ASSERT_LT(top + 4, svd.end());
    const std::vector<double> sv = values(*(top + 1));
    EXPECT_EQ(*(top + 2), "");  // two blank lines before the eigenvectors
    EXPECT_EQ(*(top + 3), "");
    EXPECT_EQ(*(top + 4),
              mode == 1 ? " MATRIX OF EIGENVECTORS:-" : " MATRIX OF FIRST 3 EIGENVECTORS:-");
    ASSERT_EQ(sv.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sv[k], e[2 - k], 1e-6 * e[2]);
    const auto matrix = std::find_if(svd.begin(), svd.end(), [](const std::string& line) {
      return line.find("EIGENVECTORS:-") != std::string::npos;
    });
    ASSERT_NE(matrix, svd.end());
    ASSERT_LT(matrix + 3, svd.end());
    for (int i = 0; i < 3; ++i) {
      const std::vector<double> row = values(*(matrix + 1 + i));
      ASSERT_EQ(row.size(), 3u) << "row " << i + 1;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(std::abs(row[k]), std::abs(normal[(2 - k) * 3 + i]), 1e-6) << "row " << i + 1;
    }
  }
}

TEST_F(UpgradeSolutionTest, WeightedItemCountLeavesOutZeroWeightsAndThePrediction) {
  // Squared weights 1, 4, 0, 2.25, w5, w6 over six rows; the rows after NOBS are prior
  // information. In predictive mode the last observation is the prediction and is not counted;
  // a count of 0 becomes 1.
  KaldData& d = kalddata;
  struct row {
    int nobs, nprior, prediction;
    double w5, w6;
    int expected;
  };
  for (const row r : {
           row{6, 0, 0, 1.0, 9.0, 5},  // every positive weight
           row{4, 2, 0, 1.0, 0.0, 4},  // 3 observations and the first prior item
           row{4, 2, 1, 1.0, 0.0, 3},  // without the prediction (observation 4)
           row{5, 1, 0, 0.0, 9.0, 4},  // one prior item, weighted: 3 + 1
           row{6, 0, 1, 0.0, 9.0, 3},  // row 6 is the prediction
       }) {
    SCOPED_TRACE(::testing::Message()
                 << "nobs " << r.nobs << " nprior " << r.nprior << " prediction " << r.prediction);
    d.nobs = r.nobs;
    d.nprior = r.nprior;
    state_.prediction_active = r.prediction;
    const double w[] = {1.0, 4.0, 0.0, 2.25, r.w5, r.w6};
    for (int k = 1; k <= 6; ++k) d.owght(k) = w[k - 1];
    std::int32_t flag = 0;
    ASSERT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
    EXPECT_EQ(opt_.system.weighted_items, r.expected);
  }
  // Only the prediction weighted: the gradient is not zero, the count is 1.
  d.nobs = 6;
  d.nprior = 0;
  state_.prediction_active = 1;
  for (int k = 1; k <= 5; ++k) d.owght(k) = 0.0;
  d.owght(6) = 9.0;
  std::int32_t flag = 0;
  ASSERT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
  EXPECT_EQ(opt_.system.weighted_items, 1);
}

TEST_F(UpgradeSolutionTest, HoldingEveryFreeParameterStopsTheRun) {
  HoldState& holds = opt_.holds;
  holds.active = true;
  holds.mark.assign(3, 0);
  holds.sensitivity.assign(3, 0.0);
  holds.manual = {1, 1, 0};
  // a and b held: the step is c's own least-squares step g'_c / N_cc, with a and b kept.
  const std::vector<double> g = weighted_gradient();
  const std::vector<double> normal = normal_matrix();
  const std::vector<double> u = solve(0.0);
  EXPECT_EQ(opt_.system.scale[0], 0.0);
  EXPECT_EQ(opt_.system.scale[1], 0.0);
  EXPECT_DOUBLE_EQ(opt_.system.scale[2], 1.0 / std::sqrt(normal[8]));
  EXPECT_EQ(u[0], 0.0);
  EXPECT_EQ(u[1], 0.0);
  EXPECT_NEAR(u[2], g[2] / normal[8], 1e-12);
  holds.mark.assign(3, 0);
  holds.manual = {1, 1, 1};
  std::int32_t flag = 0;
  EXPECT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::failed);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(message(), "Cannot proceed: all parameters either fixed, frozen or held.");
}

TEST_F(UpgradeSolutionTest, CovarianceGroupTakesItsEigenvaluesAsWeightsAndRotatesItsValues) {
  // Rows 5 and 6 (the last row) form group 1 with covariance [[2, 1], [1, 2]]: eigenvalues 1 and
  // 3 with eigenvectors (1, -1) / sqrt 2 and (1, 1) / sqrt 2. The rows take squared weights
  // 1 / 1 and 1 / 3 and the observed values (9.1, 13.0) become, up to sign,
  // (9.1 - 13.0) / sqrt 2 = -2.75772 and (9.1 + 13.0) / sqrt 2 = 15.62706.
  KaldData& d = kalddata;
  for (int k = 1; k <= 4; ++k) d.nobgnm(k) = 2;
  d.nobgnm(5) = d.nobgnm(6) = 1;
  ASSERT_TRUE(assign_covariance_matrix(2, 1.0));
  d.covar(1).order = 2;
  d.covar(1).values(1, 1) = d.covar(1).values(2, 2) = 2.0;
  ASSERT_EQ(prepare_covariance_matrices(), 0) << message();
  EXPECT_DOUBLE_EQ(d.owght(5), 1.0);
  EXPECT_DOUBLE_EQ(d.owght(6), 1.0 / 3.0);
  EXPECT_NEAR(std::abs(d.oval(5)), 3.9 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(std::abs(d.oval(6)), 22.1 / std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(d.owght(4), 2.25);  // other groups keep theirs
  EXPECT_DOUBLE_EQ(d.oval(4), 6.8);
  // [[1, 2], [2, 1]] has the eigenvalue -1: refused.
  d.covar(1).values(1, 1) = d.covar(1).values(2, 2) = 1.0;
  d.covar(1).values(1, 2) = d.covar(1).values(2, 1) = 2.0;
  EXPECT_EQ(prepare_covariance_matrices(), 1);
  EXPECT_EQ(message(),
            "Cannot calc eigenvalues of covariance matrix supplied for obs grp \"obsgp\".");
}

// Two parameters with orthogonal columns, so that every term of each route is worked out by
// hand: J = diag(2, 2), squared weights (1, 4), o - m = (1, 1) at p = (0, 0). Then
// N = J'QJ = diag(4, 16), g' = J'Q(o - m) = (2, 8), d = (2, 4), s = 1/d = (0.5, 0.25),
// S_max = 0.5 and lambda' = lambda / 0.25 = 4 lambda; the damped step is
// u = (2 / (4 + lambda'), 8 / (16 + lambda')) on every route, with bounds scaling or without.
class HandWorkedUpgradeTest : public UpgradeCaseTest {
 protected:
  void SetUp() override {
    UpgradeCaseTest::SetUp();
    set_case({{2, 0}, {0, 2}}, {1.0, 1.0}, {1.0, 2.0}, {0.0, 0.0});
    KaldData& d = kalddata;
    d.eigthresh = 0.0;
    d.lsqr_atol = d.lsqr_btol = 1e-15;
    d.lsqr_conlim = 0.0;
    d.lsqr_itnlim = 100;
    d.rlambda1 = 1.0;
    opt_.parameter_range = {2.0, 0.5};
  }
};

TEST_F(HandWorkedUpgradeTest, EveryRouteDampsByTheScaledLambdaForEachLambdaOfAPass) {
  // lambda 0.5 then 2 in one pass: lambda' 2 then 8, u = (1/3, 4/9) then (1/6, 1/3).
  // Record values, in the solver's variables:
  // - Cholesky: C = diag(1 + lambda' s^2) = diag(1.5, 1.125), then diag(3, 1.5); the condition
  //   number is the factorisation's estimate, for a diagonal D max(D) sum(D^-2) / sum(D^-1):
  //   1.5 (36/81 + 64/81) / (2/3 + 8/9) = 1.1905, then 3 (1/9 + 4/9) / (1/3 + 2/3) = 1.6667;
  // - both SVD routes without bounds scaling: the eigenvalues of N + lambda' I, (18, 6), then
  //   (24, 12);
  // - with bounds scaling b = (2, 0.5): the eigenvalues of BNB + lambda' B^2 =
  //   diag(16 + 4 lambda', 4 + lambda' / 4), (24, 4.5), then (48, 6).
  // The gradient is -2 g' = (-4, -16), times b with bounds scaling: (-8, -8).
  KaldData& d = kalddata;
  struct route {
    int svdmode, lsqrmode, boundscale;
    const char* first;  // the record line of lambda 0.5, then of lambda 2
    const char* second;
  };
  const route routes[] = {
      {0, 0, 0, "           MATRIX CONDITION NUMBER =   1.1905    ",
       "           MATRIX CONDITION NUMBER =   1.6667    "},
      {1, 0, 0, "   18.00000       6.000000    ", "   24.00000       12.00000    "},
      {2, 0, 0, "   18.00000       6.000000    ", "   24.00000       12.00000    "},
      {1, 0, 1, "   24.00000       4.500000    ", "   48.00000       6.000000    "},
      {2, 0, 1, "   24.00000       4.500000    ", "   48.00000       6.000000    "},
      {0, 1, 0, nullptr, nullptr},
      {0, 1, 1, nullptr, nullptr},
  };
  for (const route& r : routes) {
    SCOPED_TRACE(::testing::Message() << "svdmode " << r.svdmode << " lsqr " << r.lsqrmode
                                      << " boundscale " << r.boundscale);
    d.svdmode = r.svdmode;
    d.lsqrmode = r.lsqrmode;
    d.iboundscale = r.boundscale;
    const std::int32_t unit = r.svdmode != 0 ? d.isdf : d.icnd;
    ASSERT_EQ(kald_units().open(unit, "case.solver", FileAction::write), 0);
    std::int32_t flag = 0;
    ASSERT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
    const double b = r.boundscale != 0 ? 2.0 : 1.0;
    EXPECT_EQ(opt_.system.gradient, (std::vector<double>{-4.0 * b, -16.0 / b}));
    struct step {
      double lambda, scaled, u1, u2;
    };
    std::int32_t counter = 0;
    for (const step s :
         {step{0.5, 2.0, 1.0 / 3.0, 4.0 / 9.0}, step{2.0, 8.0, 1.0 / 6.0, 1.0 / 3.0}}) {
      ASSERT_EQ(solve_upgrade(state_, opt_, s.lambda, ++counter, false, flag),
                SolveOutcome::solved);
      EXPECT_DOUBLE_EQ(opt_.system.solution.scaled_lambda, s.scaled);
      EXPECT_NEAR(opt_.system.update[0], s.u1, 1e-12) << "lambda " << s.lambda;
      EXPECT_NEAR(opt_.system.update[1], s.u2, 1e-12) << "lambda " << s.lambda;
    }
    kald_units().close(unit);
    if (r.first == nullptr) continue;
    const Lines lines = read_lines("case.solver");
    Lines values;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].starts_with("           MATRIX CONDITION NUMBER = ")) values.push_back(lines[k]);
      if (lines[k] == " SINGULAR VALUES:-" && k + 1 < lines.size()) values.push_back(lines[k + 1]);
    }
    EXPECT_EQ(values, (Lines{r.first, r.second}));
  }
}

using SvdRecordCase = UpgradeCaseTest;

TEST_F(SvdRecordCase, EightSingularValuesTakeALineOfSevenAndALineOfOne) {
  // A diagonal Jacobian x_kk = k over eight unit-weighted observations: J'QJ = diag(k^2), and
  // the least-squares step from zero is o_k / k.
  std::vector<std::vector<double>> rows(8, std::vector<double>(8, 0.0));
  std::vector<double> obs(8);
  for (int k = 0; k < 8; ++k) {
    rows[k][k] = k + 1.0;
    obs[k] = 0.5 * (k + 1.0) * (k + 1.0);
  }
  set_case(rows, obs, std::vector<double>(8, 1.0), std::vector<double>(8, 0.0));
  KaldData& d = kalddata;
  d.svdmode = 1;
  d.rlambda1 = 0.0;
  d.eigthresh = 0.0;
  ASSERT_EQ(kald_units().open(d.isdf, "case.svd", FileAction::write), 0);
  std::int32_t flag = 0;
  ASSERT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
  ASSERT_EQ(solve_upgrade(state_, opt_, 0.0, 1, false, flag), SolveOutcome::solved);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(opt_.system.update[k], 0.5 * (k + 1.0), 1e-12);
  kald_units().close(d.isdf);
  const Lines svd = read_lines("case.svd");
  const auto top = std::find(svd.begin(), svd.end(), " SINGULAR VALUES:-");
  ASSERT_NE(top, svd.end());
  ASSERT_LT(top + 2, svd.end());
  std::istringstream first(*(top + 1)), second(*(top + 2));
  for (int k = 8; k >= 2; --k) {
    double v = 0.0;
    ASSERT_TRUE(first >> v) << "value " << k * k;
    EXPECT_NEAR(v, k * k, 1e-10 * k * k);
  }
  double v = 0.0;
  EXPECT_FALSE(first >> v);
  ASSERT_TRUE(second >> v);
  EXPECT_NEAR(v, 1.0, 1e-10);
  EXPECT_FALSE(second >> v);
}

}  // namespace
}  // namespace kald::testing

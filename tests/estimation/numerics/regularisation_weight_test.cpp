#include "regularisation_weight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_reference.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "scratch_folder.h"
#include "unit_table.h"

namespace kald {
namespace {

using test::Dense;

// optwt_sl_ (or optwt_), svdmode and lsqrmode.
struct Route {
  bool sl;
  int svdmode;
  int lsqrmode;
};

// 4 observations (group 1), 2 prior-information rows in the regularisation group 2 and 2
// parameters; the model is linear, so the predicted outputs are exact.
class RegularisationWeightTest : public ::testing::Test {
 protected:
  const int nobs = 4;
  const int nxrow = 6;
  Dense j{6, 2};
  std::vector<double> base_weight = {1.0, 2.0, 0.5, 1.5, 1.0, 1.0};
  KaldArray<double> modval, boundscale;
  KaldArray<std::int32_t> status, regflags;
  WeightFactorWork work;
  RegularisationPart part;
  working_folder folder;  // the trials look for a stop file

  void SetUp() override {
    kald_data_reset();
    reset_model_interface_state();
    KaldData& d = kalddata;
    d.npar = d.nespar = 2;
    d.nobs = nobs;
    d.nprior = 2;
    d.nxrow = nxrow;
    d.nobsgp = 2;
    d.lsqr_atol = d.lsqr_btol = 1e-15;
    d.lsqr_conlim = 1e14;
    d.lsqr_itnlim = 50;
    ASSERT_TRUE(kald_allocate(d.itrans, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(d.oval, 1, nxrow, 0.0));
    ASSERT_TRUE(kald_allocate(d.owght, 1, nxrow, 0.0));
    ASSERT_TRUE(kald_allocate(d.nobgnm, 1, nxrow, 1));
    ASSERT_TRUE(kald_allocate(d.x, nxrow, 2, 0.0));
    const double jv[6][2] = {{1.0, 0.5},  {0.2, 1.0}, {1.0, 1.0},
                             {0.3, -0.4}, {1.0, 0.0}, {-1.0, 1.0}};
    const double ov[6] = {1.0, 2.0, 2.5, 0.1, 0.0, 0.0};
    for (int i = 1; i <= nxrow; ++i) {
      for (int c = 1; c <= 2; ++c) j(i, c) = d.x(i, c) = jv[i - 1][c - 1];
      d.oval(i) = ov[i - 1];
      if (i > nobs) d.nobgnm(i) = 2;
    }
    ASSERT_TRUE(modval.allocate(nxrow) && boundscale.allocate(1, 2, 1.0) &&
                status.allocate(1, 2, 0) && regflags.allocate(1, 2, 0));
    regflags(2) = 1;
    for (int i = 1; i <= nxrow; ++i) modval(i) = 0.1 * i;
    ASSERT_TRUE(allocate_weight_factor_work(work, nxrow, 2, 2));
    ASSERT_TRUE(part.normal.allocate(2, 2));
    set_factor(1.0);
  }
  void TearDown() override { kald_data_reset(); }

  void set_factor(double mu) {
    for (int i = 1; i <= nxrow; ++i)
      kalddata.owght(i) = base_weight[i - 1] * (i > nobs ? mu * mu : 1.0);
  }

  WeightFactorInputs inputs() const {
    return {modval, 1, status, regflags, nobs, nobs + 1, boundscale};
  }

  // The upgrade and phim with the regularisation rows at factor mu (the current weights being
  // at mu0), by LAPACK on the weighted stacked system.
  std::vector<double> reference_upgrade(double mu, double mu0) const {
    Dense a(nxrow, 2);
    std::vector<double> b(nxrow);
    for (int i = 1; i <= nxrow; ++i) {
      const double w = kalddata.owght(i) * (i > nobs ? (mu / mu0) * (mu / mu0) : 1.0);
      for (int c = 1; c <= 2; ++c) a(i, c) = std::sqrt(w) * j(i, c);
      b[i - 1] = std::sqrt(w) * (kalddata.oval(i) - modval(i));
    }
    return test::dgels_solution(a, b);
  }
  double phim_at(double mu, double mu0) const {
    const std::vector<double> u = reference_upgrade(mu, mu0);
    double phim = 0.0;
    for (int i = 1; i <= nobs; ++i) {
      const double r = modval(i) + j(i, 1) * u[0] + j(i, 2) * u[1] - kalddata.oval(i);
      phim += kalddata.owght(i) * r * r;
    }
    return phim;
  }

  WeightSearchSettings settings(double mu0, double target) const {
    WeightSearchSettings s;
    s.mu0 = mu0;
    s.phimlim = target;
    s.wffac = 1.5;
    s.wfmin = 1e-4;
    s.wfmax = 1e4;
    s.wftol = 1e-3;
    return s;
  }

  double run(const Route& route, const WeightSearchSettings& s, std::int32_t* combined = nullptr) {
    kalddata.svdmode = route.svdmode;
    kalddata.lsqrmode = route.lsqrmode;
    std::int32_t ifail = -1, nsing = -1, instability = -1, flag = -1;
    double wfnew = -1.0;
    if (route.sl) {
      optwt_sl_(ifail, s, inputs(), work, wfnew, nsing, instability);
    } else {
      part.formed = 0;
      optwt_(ifail, s, inputs(), 0, part, work, wfnew, nsing, instability, flag);
    }
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(nsing, 0);
    if (combined) *combined = flag;
    return wfnew;
  }
};

// optwt_ with Cholesky and SVD; optwt_sl_ with LSQR, Cholesky (scaled, and unscaled for
// svdmode 1) and the SVD of the weighted Jacobian.
const Route routes[] = {{false, 0, 0}, {false, 1, 0}, {true, 0, 1},
                        {true, 0, 0},  {true, 2, 0},  {true, 1, 0}};

TEST_F(RegularisationWeightTest, TargetMetAtTheCurrentFactorGivesTheWeightedSolution) {
  const double mu0 = 1.0;
  const std::vector<double> ref = reference_upgrade(mu0, mu0);
  const double target = phim_at(mu0, mu0) * (1.0 + 1e-4);
  for (const Route& route : routes) {
    std::int32_t combined = -1;
    EXPECT_EQ(run(route, settings(mu0, target), &combined), mu0)
        << route.sl << route.svdmode << route.lsqrmode;
    for (int k = 1; k <= 2; ++k)
      EXPECT_NEAR(work.upgrade(k), ref[k - 1], 1e-10 * std::fabs(ref[k - 1]) + 1e-12)
          << route.sl << route.svdmode << route.lsqrmode;
    if (route.sl) continue;
    EXPECT_EQ(combined, 1);
    for (int k = 1; k <= 2; ++k)
      for (int l = 1; l <= 2; ++l) {
        double s = 0.0;
        for (int i = 1; i <= nxrow; ++i) s += j(i, k) * kalddata.owght(i) * j(i, l);
        EXPECT_NEAR(work.normal_m(k, l), s, 1e-12);
      }
  }
}

// From a current factor of 1 and of 2 (the regularisation weights carrying its square): the
// factor found brings phim within the tolerance of the target, and optwt_ returns J'QJ at it.
TEST_F(RegularisationWeightTest, AllRoutesFindTheSameBracketedFactor) {
  for (const double mu0 : {1.0, 2.0}) {
    set_factor(mu0);
    const double target = phim_at(6.0, mu0);
    std::vector<double> found;
    for (const Route& route : routes) {
      std::int32_t combined = -1;
      found.push_back(run(route, settings(mu0, target), &combined));
      if (route.sl) continue;
      EXPECT_EQ(combined, 1);
      const double s = (found.back() / mu0) * (found.back() / mu0);
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) {
          double sum = 0.0;
          for (int i = 1; i <= nxrow; ++i)
            sum += j(i, k) * kalddata.owght(i) * (i > nobs ? s : 1.0) * j(i, l);
          EXPECT_NEAR(work.normal_m(k, l), sum, 1e-12 * std::fabs(sum)) << mu0;
        }
    }
    for (double f : found) EXPECT_NEAR(f, found[0], 1e-6 * found[0]) << mu0;
    EXPECT_NEAR(phim_at(found[0], mu0), target, 1e-3 * target) << mu0;
  }
}

// The predicted outputs do not change when the Jacobian is scaled, so neither does the factor,
// also when every singular value of the normal matrix lies below 1.
TEST_F(RegularisationWeightTest, ScaledJacobianGivesTheSameFactor) {
  const WeightSearchSettings s = settings(1.0, phim_at(6.0, 1.0));
  std::vector<double> unscaled;
  for (const Route& route : routes) unscaled.push_back(run(route, s));
  for (int i = 1; i <= nxrow; ++i)
    for (int c = 1; c <= 2; ++c) kalddata.x(i, c) *= 0.01;
  for (std::size_t r = 0; r < std::size(routes); ++r)
    EXPECT_NEAR(run(routes[r], s), unscaled[r], 1e-9 * unscaled[r]) << r;
}

// A weighted Jacobian of zeros has no singular value above 0: the factor stays at the start.
TEST_F(RegularisationWeightTest, ZeroJacobianDecomposedKeepsTheCurrentFactor) {
  set_factor(2.5);
  for (int i = 1; i <= nxrow; ++i)
    for (int c = 1; c <= 2; ++c) kalddata.x(i, c) = 0.0;
  EXPECT_EQ(run({true, 2, 0}, settings(2.5, 1.0)), 2.5);
}

// A compressed storage with no slot left for the products' end marker fails the call.
TEST_F(RegularisationWeightTest, FullCompressedStorageFailsTheCall) {
  KaldData& d = kalddata;
  ASSERT_TRUE(d.xc.allocate(1, 12, 0.0) && d.ixc.allocate(1, 12, 0));
  for (int c = 1; c <= 2; ++c)
    for (int i = 1; i <= nxrow; ++i) {
      d.ixc(++d.ncompdim) = i + (c - 1) * nxrow;
      d.xc(d.ncompdim) = j(i, c);
    }
  d.maxcompdim = d.ixc_dim = d.ncompdim;
  const WeightSearchSettings s = settings(1.0, phim_at(6.0, 1.0));
  std::int32_t ifail = 0, nsing = 0, instability = 0, combined = 0;
  double wfnew = -1.0;
  optwt_(ifail, s, inputs(), 0, part, work, wfnew, nsing, instability, combined);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(combined, 0);
  ifail = 0;
  optwt_sl_(ifail, s, inputs(), work, wfnew, nsing, instability);
  EXPECT_EQ(ifail, 1);
}

TEST_F(RegularisationWeightTest, ReusedRegularisationPartFollowsTheRescaledWeights) {
  const WeightSearchSettings first = settings(1.0, phim_at(3.0, 1.0));
  kalddata.linreg = 1;
  kalddata.iregadj = 0;
  std::int32_t ifail = 0, nsing = 0, instability = 0, combined = 0;
  double wfnew = 0.0;
  optwt_(ifail, first, inputs(), 1, part, work, wfnew, nsing, instability, combined);
  ASSERT_EQ(ifail, 0);
  ASSERT_EQ(part.formed, 1);

  // The driver rescales the regularisation weights to the new factor and calls again.
  const double mu1 = wfnew;
  set_factor(mu1);
  const WeightSearchSettings second = settings(mu1, phim_at(1.5, mu1));
  double reused = 0.0;
  optwt_(ifail, second, inputs(), 1, part, work, reused, nsing, instability, combined);
  ASSERT_EQ(ifail, 0);
  const Dense reused_matrix = [&] {
    Dense m(2, 2);
    for (int k = 1; k <= 2; ++k)
      for (int l = 1; l <= 2; ++l) m(k, l) = work.normal_m(k, l);
    return m;
  }();
  RegularisationPart fresh;
  ASSERT_TRUE(fresh.normal.allocate(2, 2));
  double formed = 0.0;
  optwt_(ifail, second, inputs(), 1, fresh, work, formed, nsing, instability, combined);
  EXPECT_NEAR(reused, formed, 1e-12 * formed);
  for (int k = 1; k <= 2; ++k)
    for (int l = 1; l <= 2; ++l) EXPECT_NEAR(reused_matrix(k, l), work.normal_m(k, l), 1e-12);
  EXPECT_DOUBLE_EQ(part.wf_formed, mu1);
}

TEST_F(RegularisationWeightTest, TargetBeyondTheUpperFactorGivesNoCombinedMatrix) {
  WeightSearchSettings s = settings(1.0, phim_at(1e6, 1.0) * 10.0);
  s.wfmax = 20.0;  // reached while phim still moves
  for (const Route& route : routes) {
    std::int32_t combined = -1;
    EXPECT_EQ(run(route, s, &combined), 20.0);
    if (!route.sl) {
      EXPECT_EQ(combined, 0);
    }
  }
}

TEST_F(RegularisationWeightTest, BoundScalingLeavesTheUndampedSolutionAndTheJacobianAlone) {
  kalddata.iboundscale = 1;
  boundscale(1) = 2.0;
  boundscale(2) = 0.25;
  const std::vector<double> ref = reference_upgrade(1.0, 1.0);
  const double target = phim_at(1.0, 1.0) * (1.0 + 1e-4);
  for (const Route& route : routes) {
    EXPECT_EQ(run(route, settings(1.0, target)), 1.0);
    for (int k = 1; k <= 2; ++k)
      EXPECT_NEAR(work.upgrade(k), ref[k - 1], 1e-10 * std::fabs(ref[k - 1]) + 1e-12)
          << route.sl << route.svdmode << route.lsqrmode;
    for (int i = 1; i <= nxrow; ++i)
      for (int c = 1; c <= 2; ++c) EXPECT_EQ(kalddata.x(i, c), j(i, c));
  }
}

TEST_F(RegularisationWeightTest, DampedLsqrTrialsSolveTheCholeskySystemWithAndWithoutBoundScaling) {
  // The factor ends at WFMAX, so the searches are repeated with lambda > 0: LSQR must damp
  // J'QJ by lambda / S_max^2 as the Cholesky trials do, whatever the bound scale factors.
  // Cases: lambda0 0.5 doubled at each retry; lambda 1 at every retry with the first column
  // shrunk, so that its scale factor is the largest.
  boundscale(1) = 20.0;
  boundscale(2) = 0.05;
  double column1[6];
  for (int i = 1; i <= nxrow; ++i) column1[i - 1] = j(i, 1);
  struct Case {
    double lambda0, rlamfac, column1;
    int bounds;
  };
  for (const Case c : {Case{0.5, 2.0, 1.0, 0}, Case{0.5, 2.0, 1.0, 1}, Case{1.0, 1.0, 0.1, 0},
                       Case{1.0, 1.0, 0.1, 1}}) {
    for (int i = 1; i <= nxrow; ++i) kalddata.x(i, 1) = j(i, 1) = column1[i - 1] * c.column1;
    WeightSearchSettings s = settings(1.0, phim_at(1e6, 1.0) * 10.0);
    s.wfmax = 20.0;
    s.lambda0 = c.lambda0;
    s.rlamfac = c.rlamfac;
    const int bounds = c.bounds;
    kalddata.iboundscale = bounds;
    std::vector<std::vector<double>> upgrades;
    for (const Route& route : {Route{false, 0, 0}, Route{true, 0, 0}, Route{true, 0, 1}}) {
      EXPECT_EQ(run(route, s), 20.0);
      upgrades.push_back({work.upgrade(1), work.upgrade(2)});
    }
    for (const std::vector<double>& u : upgrades)
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(u[k], upgrades[0][k], 1e-10 * std::fabs(upgrades[0][k]))
            << "bound scaling " << bounds;
    // Damping shortens the step against the undamped one at the same factor.
    const std::vector<double> undamped = reference_upgrade(20.0, 1.0);
    EXPECT_LT(std::hypot(upgrades[0][0], upgrades[0][1]), std::hypot(undamped[0], undamped[1]));
  }
}

TEST_F(RegularisationWeightTest, CompressedJacobianGivesTheSameFactor) {
  const WeightSearchSettings s = settings(1.0, phim_at(6.0, 1.0));
  std::vector<double> full;
  for (const Route& route : routes) full.push_back(run(route, s));
  KaldData& d = kalddata;
  d.maxcompdim = 20;
  d.ixc_dim = 20;
  ASSERT_TRUE(d.xc.allocate(1, 20, 0.0) && d.ixc.allocate(1, 20, 0));
  for (int c = 1; c <= 2; ++c)
    for (int i = 1; i <= nxrow; ++i) {
      if (j(i, c) == 0.0) continue;
      d.ixc(++d.ncompdim) = i + (c - 1) * nxrow;
      d.xc(d.ncompdim) = j(i, c);
    }
  d.x.deallocate();
  ASSERT_TRUE(d.x.allocate(1, 1));
  for (std::size_t r = 0; r < std::size(routes); ++r)
    EXPECT_NEAR(run(routes[r], s), full[r], 1e-12 * full[r]) << r;
}

// A parameter held out of the upgrade ahead of the free ones keeps its Jacobian column, so the
// free parameters take columns 2 and 3: every route, on the full array and the compressed
// storage, finds the factor and the upgrade of the case without the held parameter.
TEST_F(RegularisationWeightTest, HeldParameterAheadOfTheFreeOnesKeepsItsColumn) {
  const WeightSearchSettings s = settings(1.0, phim_at(6.0, 1.0));
  std::vector<double> free_factor;
  std::vector<std::vector<double>> free_upgrade;
  for (const Route& route : routes) {
    free_factor.push_back(run(route, s));
    free_upgrade.push_back({work.upgrade(1), work.upgrade(2)});
  }
  KaldData& d = kalddata;
  d.npar = d.nespar = 3;
  d.itrans.deallocate();
  ASSERT_TRUE(kald_allocate(d.itrans, 1, 3, 0));
  d.itrans(1) = -2000000;
  const double held[6] = {4.0, -3.0, 2.0, 5.0, 1.0, 1.0};
  d.x.deallocate();
  ASSERT_TRUE(kald_allocate(d.x, nxrow, 3, 0.0));
  for (int i = 1; i <= nxrow; ++i) {
    d.x(i, 1) = held[i - 1];
    for (int c = 1; c <= 2; ++c) d.x(i, c + 1) = j(i, c);
  }
  status.deallocate();
  boundscale.deallocate();
  ASSERT_TRUE(status.allocate(1, 3, 0) && boundscale.allocate(1, 3, 1.0));
  work = WeightFactorWork{};
  ASSERT_TRUE(allocate_weight_factor_work(work, nxrow, 3, 2));
  part.normal.deallocate();
  ASSERT_TRUE(part.normal.allocate(3, 3));
  const auto expect_free_case = [&](const char* storage) {
    for (std::size_t r = 0; r < std::size(routes); ++r) {
      EXPECT_NEAR(run(routes[r], s), free_factor[r], 1e-9 * free_factor[r]) << storage << r;
      for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR(work.upgrade(k), free_upgrade[r][k - 1], 1e-9) << storage << r;
    }
  };
  expect_free_case("full ");
  d.maxcompdim = d.ixc_dim = 30;
  ASSERT_TRUE(d.xc.allocate(1, 30, 0.0) && d.ixc.allocate(1, 30, 0));
  for (int c = 1; c <= 3; ++c)
    for (int i = 1; i <= nxrow; ++i) {
      if (d.x(i, c) == 0.0) continue;
      d.ixc(++d.ncompdim) = i + (c - 1) * nxrow;
      d.xc(d.ncompdim) = d.x(i, c);
    }
  d.x.deallocate();
  ASSERT_TRUE(d.x.allocate(1, 1));
  expect_free_case("compressed ");
}

TEST_F(RegularisationWeightTest, NoMeasurementWeightKeepsTheFactorWithoutTrials) {
  for (int i = 1; i <= nobs; ++i) kalddata.owght(i) = 0.0;
  for (const Route& route : routes) {
    work.upgrade(1) = 77.0;
    EXPECT_EQ(run(route, settings(2.5, 1.0)), 2.5);
    EXPECT_EQ(work.upgrade(1), 77.0);
  }
}

}  // namespace
}  // namespace kald

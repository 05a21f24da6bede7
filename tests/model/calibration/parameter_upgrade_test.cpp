// The members of the upgrade family that no search calls, on small linear least-squares
// problems whose upgrades are worked out by hand.

#include "parameter_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration_core.h"
#include "gml_normal_equations.h"

namespace {

// The linear model y = J·p with J rows (1, x) for x = 0..3, weights 1, 2, 1, 0.5, observed at
// p_true = (1.5, -0.5) and simulated at the current values p0: the Gauss-Newton step is
// p_true - p0 exactly. One prior item p1 + p2 = 1 (true at p_true) of weight 3 is stacked
// below the observations.
struct linear_case {
  KALDControlFile kcf;
  owned_dmatrix j{5, 2};   // observation rows, then the prior row
  owned_dmatrix w{5, 5};   // squared weights on the diagonal
  owned_dmatrix a{1, 2};   // prior coefficients
  owned_dmatrix wp{1, 1};  // squared prior weight

  explicit linear_case(double lambda, const double (&p0)[2] = {0.0, 0.0}) {
    const double weight[4] = {1.0, 2.0, 1.0, 0.5};
    const double p_true[2] = {1.5, -0.5};
    kcf.kaldmode = "estimation";
    kcf.npar = 2;
    kcf.nobs = 4;
    kcf.nprior = 1;
    kcf.rlambda1 = lambda;
    kcf.wfcurrent = 0.7;
    kcf.params.resize(3);
    for (int k = 1; k <= 2; ++k) {
      kcf.params[k].parnme = "p" + std::to_string(k);
      kcf.params[k].partrans = "none";
      kcf.params[k].parval = p0[k - 1];
    }
    kcf.obs.resize(5);
    w.fill(0.0);
    for (int i = 1; i <= 4; ++i) {
      const double x = i - 1.0;
      j[i][1] = 1.0;
      j[i][2] = x;
      kcf.obs[i].weight = weight[i - 1];
      kcf.obs[i].obsval = p_true[0] + x * p_true[1];
      kcf.obs[i].sim0 = p0[0] + x * p0[1];
      w[i][i] = weight[i - 1] * weight[i - 1];
    }
    kcf.prior.resize(2);
    kcf.prior[1].pival = 1.0;
    kcf.prior[1].weight = 3.0;
    j[5][1] = j[5][2] = a[1][1] = a[1][2] = 1.0;
    w[5][5] = wp[1][1] = 9.0;
    NumAdjustableParams(kcf);
  }
};

using member = int16_t (*)(linear_case&, double*);

struct member_case {
  const char* name;
  member solve;
};

const member_case kObservationMembers[] = {
    {"1a", [](linear_case& c,
              double* u) { return GMLParameterUpgrade1a(c.j.get(), c.w.get(), c.kcf, u); }},
    {"1aGeneral",
     [](linear_case& c, double* u) {
       return GMLParameterUpgrade1aGeneral(c.j.get(), 4, 2, c.w.get(), c.kcf, u);
     }},
    {"1a3", [](linear_case& c,
               double* u) { return GMLParameterUpgrade1a3(c.j.get(), c.w.get(), c.kcf, u); }},
    {"1aSVD", [](linear_case& c,
                 double* u) { return GMLParameterUpgrade1aSVD(c.j.get(), c.w.get(), c.kcf, u); }},
};

TEST(ObservationUpgradeMembers, GiveTheGaussNewtonStepAtZeroLambdaAndIgnorePriorRows) {
  for (const member_case& m : kObservationMembers) {
    linear_case c(0.0, {0.5, 0.25});
    double u[3] = {0.0, 99.0, 99.0};
    EXPECT_EQ(m.solve(c, u), 0);
    EXPECT_NEAR(u[1], 1.0, 1e-12) << m.name;
    EXPECT_NEAR(u[2], -0.75, 1e-12) << m.name;
  }
}

TEST(ObservationUpgradeMembers, DampTheNormalEquationsByLambdaTimesTheSmallestDiagonal) {
  // N = JᵀWJ = [[6.25, 6.75], [6.75, 10.25]], JᵀWr = (6, 5); lambda 0.4 gives lambda' = 0.4 ×
  // 6.25 = 2.5 and the system [[8.75, 6.75], [6.75, 12.75]]·u = (6, 5) of determinant 66.
  for (const member_case& m : kObservationMembers) {
    linear_case c(0.4);
    double u[3] = {};
    m.solve(c, u);
    EXPECT_NEAR(u[1], 42.75 / 66.0, 1e-12) << m.name;
    EXPECT_NEAR(u[2], 3.25 / 66.0, 1e-12) << m.name;
  }
}

TEST(ObservationUpgradeMembers, SvdDropsTheZeroSingularValueOfTwinColumns) {
  // J = (c, c) with c = (1, 2, 1) and r = (1, 1, 2): the least-norm step splits cᵀr / cᵀc =
  // 5/6 evenly.
  KALDControlFile k;
  k.npar = 2;
  k.nobs = 3;
  k.params.resize(3);
  for (int p = 1; p <= 2; ++p) k.params[p].partrans = "none";
  k.obs.resize(4);
  owned_dmatrix j(3, 2), w(3, 3);
  w.fill(0.0);
  const double column[3] = {1.0, 2.0, 1.0};
  const double residual[3] = {1.0, 1.0, 2.0};
  for (int i = 1; i <= 3; ++i) {
    j[i][1] = j[i][2] = column[i - 1];
    k.obs[i].obsval = residual[i - 1];
    k.obs[i].weight = 1.0;
    w[i][i] = 1.0;
  }
  NumAdjustableParams(k);
  double u[3] = {};
  GMLParameterUpgrade1aSVD(j.get(), w.get(), k, u);
  EXPECT_NEAR(u[1], 5.0 / 12.0, 1e-12);
  EXPECT_NEAR(u[2], 5.0 / 12.0, 1e-12);
}

// Observations o1..on of weight 1 and the given residuals; parameters p1..pm, all "none".
struct observation_case {
  KALDControlFile kcf;
  owned_dmatrix j;
  owned_dmatrix w;

  observation_case(const std::vector<std::vector<double>>& rows,
                   const std::vector<double>& residuals, double lambda)
      : j(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size())),
        w(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows.size())) {
    const int64_t n = static_cast<int64_t>(rows.size());
    const int64_t m = static_cast<int64_t>(rows[0].size());
    kcf.npar = m;
    kcf.nobs = n;
    kcf.rlambda1 = lambda;
    kcf.params.resize(m + 1);
    for (int64_t k = 1; k <= m; ++k) kcf.params[k].partrans = "none";
    kcf.obs.resize(n + 1);
    w.fill(0.0);
    for (int64_t i = 1; i <= n; ++i) {
      for (int64_t k = 1; k <= m; ++k) j[i][k] = rows[i - 1][k - 1];
      kcf.obs[i].obsval = residuals[i - 1];
      kcf.obs[i].weight = 1.0;
      w[i][i] = 1.0;
    }
    NumAdjustableParams(kcf);
  }
};

using observation_member = int16_t (*)(double**, double**, KALDControlFile&, double*);

const struct {
  const char* name;
  observation_member solve;
} kPlainMembers[] = {
    {"1a", GMLParameterUpgrade1a},
    {"1aGeneral",
     [](double** j, double** w, KALDControlFile& k, double* u) {
       return GMLParameterUpgrade1aGeneral(j, k.nobs, k.nadj, w, k, u);
     }},
    {"1a3", GMLParameterUpgrade1a3},
    {"1aSVD", GMLParameterUpgrade1aSVD},
};

TEST(ObservationUpgradeMembers, OneParameterTakesTheDampedGaussNewtonStep) {
  // J = (1, 2), r = (1, 1): JᵀWr = 3, N = 5, and lambda 0.5 gives 3 / (5 × 1.5).
  for (const auto& m : kPlainMembers) {
    observation_case c({{1.0}, {2.0}}, {1.0, 1.0}, 0.5);
    double u[2] = {0.0, 99.0};
    EXPECT_EQ(m.solve(c.j.get(), c.w.get(), c.kcf, u), 0);
    EXPECT_NEAR(u[1], 0.4, 1e-12) << m.name;
  }
}

TEST(ObservationUpgradeMembers, LuMembersLeaveTheUpgradeAtZeroWhenAColumnIsZero) {
  for (const auto& m : kPlainMembers) {
    if (std::string(m.name) == "1aSVD") continue;
    observation_case c({{1.0, 0.0}, {2.0, 0.0}}, {1.0, 1.0}, 0.5);
    double u[3] = {0.0, 99.0, 99.0};
    m.solve(c.j.get(), c.w.get(), c.kcf, u);
    EXPECT_EQ(u[1], 0.0) << m.name;
    EXPECT_EQ(u[2], 0.0) << m.name;
  }
}

TEST(ObservationUpgradeMembers, SvdDropsANearlyZeroSingularValueInTheLastPlace) {
  // Columns 2 and 3 differ by 1e-3 in one element; the scaled system's smallest singular value,
  // about 2e-8, comes last and is dropped, so they share about cᵀr / cᵀc = 0.6 instead of
  // taking the exact solution (1001, -1000). Column 1 fits the third residual alone.
  observation_case c({{0.0, 1.0, 1.0}, {0.0, 2.0, 2.001}, {1.0, 0.0, 0.0}}, {1.0, 1.0, 2.0}, 0.0);
  double u[4] = {};
  GMLParameterUpgrade1aSVD(c.j.get(), c.w.get(), c.kcf, u);
  EXPECT_NEAR(u[1], 2.0, 1e-9);
  EXPECT_NEAR(u[2], 0.3, 1e-3);
  EXPECT_NEAR(u[3], 0.3, 1e-3);
}

TEST(RegularisedUpgradeMembers, GiveTheGaussNewtonStepWhenThePriorHoldsAtTheSolution) {
  for (auto solve : {GMLParameterUpgrade1a2Reg, GMLParameterUpgrade1a2RegTemp}) {
    linear_case c(0.0, {0.5, 0.25});
    double u[3] = {};
    EXPECT_EQ(solve(c.j.get(), c.w.get(), c.a.get(), c.wp.get(), c.kcf, u), 0);
    EXPECT_NEAR(u[1], 1.0, 1e-12);
    EXPECT_NEAR(u[2], -0.75, 1e-12);
  }
}

TEST(RegularisedUpgradeMembers, WeighThePriorBlockByTheFactorSquaredOrUnsquared) {
  // One parameter at 0.5: observations 1 and 3 with J = (1, 2), prior 2·p = 3 of weight 2, so
  // JᵀWr = 7, JᵀWJ = 5, AᵀWpA = 16 and AᵀWp(3 - 2·0.5) = 16; factor 0.5, lambda 0.3.
  KALDControlFile k;
  k.npar = 1;
  k.nobs = 2;
  k.nprior = 1;
  k.rlambda1 = 0.3;
  k.wfcurrent = 0.5;
  k.params.resize(2);
  k.params[1].partrans = "none";
  k.params[1].parval = 0.5;
  k.obs.resize(3);
  k.obs[1].obsval = 1.0;
  k.obs[2].obsval = 3.0;
  k.prior.resize(2);
  k.prior[1].pival = 3.0;
  NumAdjustableParams(k);
  owned_dmatrix jo(2, 1), wo(2, 2), a(1, 1), wp(1, 1);
  jo[1][1] = 1.0;
  jo[2][1] = 2.0;
  wo.fill(0.0);
  wo[1][1] = wo[2][2] = 1.0;
  a[1][1] = 2.0;
  wp[1][1] = 4.0;
  double u[2] = {};
  GMLParameterUpgrade1a2Reg(jo.get(), wo.get(), a.get(), wp.get(), k, u);
  EXPECT_NEAR(u[1], (7.0 + 0.25 * 16.0) / (5.0 + 0.25 * 16.0 + 0.3), 1e-12);
  // Scaled: lambda' = lambda × (5 + 0.5 × 16).
  GMLParameterUpgrade1a2RegTemp(jo.get(), wo.get(), a.get(), wp.get(), k, u);
  EXPECT_NEAR(u[1], (7.0 + 0.5 * 16.0) / ((5.0 + 0.5 * 16.0) * 1.3), 1e-12);
}

TEST(OptimalUpgradeLengthReg, CountsOnlyTheObservationRowsOfTheStackedMatrix) {
  // The prior row (d = 3, residual 1, squared weight 9) changes the factor when counted.
  linear_case c(0.0);
  double u[3] = {0.0, 1.0, 2.0};
  // d = J·u = (1, 3, 5, 7); Σ w²·r·d = 1.5 + 4 × 3 + 0.5 × 5 + 0 = 16;
  // Σ (w·d)² = 1 + 36 + 25 + 12.25 = 74.25.
  OptimalUpgradeLengthReg(c.j.get(), c.kcf, u);
  EXPECT_NEAR(u[1], 16.0 / 74.25, 1e-12);
  EXPECT_NEAR(u[2], 2.0 * 16.0 / 74.25, 1e-12);
  double full[3] = {0.0, 1.0, 2.0};
  OptimalUpgradeLength(c.j.get(), c.a.get(), c.w.get(), c.kcf, full);
  EXPECT_NEAR(full[1], (16.0 + 27.0) / (74.25 + 81.0), 1e-12);
}

}  // namespace

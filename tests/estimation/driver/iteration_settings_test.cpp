#include "iteration_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "jacobian_step.h"
#include "upgrade_solution.h"
#include "straight_line_fixture.h"
#include "upgrade_fixture.h"

namespace kald::testing {
namespace {

// Three observations and three prior-information rows over three parameters.
class IterationSettingsTest : public UpgradeCaseTest {
 protected:
  void SetUp() override {
    UpgradeCaseTest::SetUp();
    set_case({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 2, 0}, {1, 0, 3}, {0, 4, 5}}, {1, 2, 3, 4, 5, 6},
             {1, 1, 1, 1, 1, 1}, {1.0, 1.0, 1.0});
    kalddata.nobs = 3;
    kalddata.nprior = 3;
  }
};

TEST_F(IterationSettingsTest, PriorInformationListsRunByColumnAndChainEachRow) {
  KaldData& d = kalddata;
  d.lsqrmode = 1;
  ASSERT_EQ(derive_solver_settings(state_, opt_), 0);
  ASSERT_EQ(d.pr_index, 1);
  ASSERT_EQ(d.npr_nonzero, 5);
  const std::vector<int> rows{5, 4, 6, 5, 6}, cols{1, 2, 2, 3, 3};
  for (int j = 1; j <= 5; ++j) {
    EXPECT_EQ(d.ixpr(j), rows[j - 1]);
    EXPECT_EQ(d.ixpc(j), cols[j - 1]);
    EXPECT_EQ(d.xpval(j), d.x(rows[j - 1], cols[j - 1]));
  }
  // Following ixp_first and ixp_right visits every coefficient of a prior item once.
  for (int r = 1; r <= 3; ++r) {
    int visited = 0;
    for (int j = d.ixp_first(r); j != 0; j = d.ixp_right(j)) {
      EXPECT_EQ(d.ixpr(j), d.nobs + r);
      ++visited;
    }
    int expected = 0;
    for (int c = 1; c <= 3; ++c) expected += d.x(d.nobs + r, c) != 0.0 ? 1 : 0;
    EXPECT_EQ(visited, expected) << "prior item " << r;
  }
  EXPECT_EQ(d.ies2ipar(3), 3);
  EXPECT_EQ(opt_.prediction_row, 0);  // no group "predict"
  // Without x(5, 3) the two coefficients of row 6 are neighbours in the list.
  d.x(5, 3) = 0.0;
  ASSERT_EQ(derive_solver_settings(state_, opt_), 0);
  ASSERT_EQ(d.npr_nonzero, 4);
  const std::vector<int> first{2, 1, 3}, right{0, 0, 4, 0};
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(d.ixp_first(r), first[r - 1]) << "prior item " << r;
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(d.ixp_right(j), right[j - 1]) << "coefficient " << j;
}

// One range per log-transformed or untransformed parameter, the last parameter included.
TEST_F(IterationSettingsTest, BoundsRangesSkipFixedParameters) {
  KaldData& d = kalddata;
  d.iboundscale = 1;
  d.itrans(1) = 1;
  d.parlbnd(1) = 0.01;
  d.parubnd(1) = 100.0;
  d.itrans(2) = -1000000;
  d.parlbnd(3) = -1.0;
  d.parubnd(3) = 2.0;
  ASSERT_EQ(derive_solver_settings(state_, opt_), 0);
  ASSERT_EQ(opt_.parameter_range.size(), 2u);
  EXPECT_NEAR(opt_.parameter_range[0], 4.0, 1e-15);
  EXPECT_EQ(opt_.parameter_range[1], 3.0);
}

TEST_F(IterationSettingsTest, RefusesCovarianceGroupMixingObservationsAndPriorInformation) {
  ASSERT_TRUE(assign_covariance_matrix(6, 0.0));
  EXPECT_EQ(check_covariance_groups(), 1);
  EXPECT_EQ(message(),
            "If a covariance matrix is supplied, then an observation group can pertain to "
            "observations or prior information, but not both.");
}

TEST_F(IterationSettingsTest, SensitivityReuseLimits) {
  KaldData& d = kalddata;
  d.dosenreuse = "senreuse";
  d.senmaxreuse = -1;
  ASSERT_EQ(derive_solver_settings(state_, opt_), 0);
  EXPECT_EQ(d.senmaxreuse, 1);  // NESPAR / 2
  d.senmaxreuse = 3;
  EXPECT_EQ(derive_solver_settings(state_, opt_), 1);
  EXPECT_NE(message().find("SENMAXREUSE must not be set higher"), std::string::npos);
}

TEST_F(IterationSettingsTest, CovarianceMatrixBecomesWeightsAndRotatedObservations) {
  KaldData& d = kalddata;
  d.nobs = d.nxrow = 3;
  d.nprior = 0;
  ASSERT_TRUE(assign_covariance_matrix(3, 0.0));
  Square_dmatrix& m = d.covar(1);
  m.order = 3;
  // Variances 4 and 1 on the diagonal, a correlated pair in the first two rows.
  const double c[3][3] = {{2.0, 1.0, 0.0}, {1.0, 2.0, 0.0}, {0.0, 0.0, 4.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m.values(i, j) = c[i - 1][j - 1];
  const double phi_before = [&] {
    // o' C^-1 o by hand: the inverse of the 2x2 block is [[2, -1], [-1, 2]] / 3.
    return (2 * 1 * 1 - 2 * 1 * 2 + 2 * 2 * 2) / 3.0 + 3.0 * 3.0 / 4.0;
  }();
  ASSERT_EQ(prepare_covariance_matrices(), 0);
  // Eigenvalues 1, 3, 4 ascend into the weights.
  EXPECT_NEAR(d.owght(1), 1.0, 1e-12);
  EXPECT_NEAR(d.owght(2), 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(d.owght(3), 0.25, 1e-12);
  double phi_after = 0.0;
  for (int k = 1; k <= 3; ++k) phi_after += d.owght(k) * d.oval(k) * d.oval(k);
  EXPECT_NEAR(phi_after, phi_before, 1e-12);  // the quadratic form is unchanged
}

TEST_F(IterationSettingsTest, RefusesCovarianceMatrixThatIsNotPositiveDefinite) {
  KaldData& d = kalddata;
  d.nobs = d.nxrow = 3;
  d.nprior = 0;
  // Positive diagonals throughout; the first has eigenvalues 3, -1 and 4, whose magnitudes
  // alone would pass, the second is singular (eigenvalue 0 for (1, -1, 0)).
  const double matrices[2][3][3] = {{{1.0, 2.0, 0.0}, {2.0, 1.0, 0.0}, {0.0, 0.0, 4.0}},
                                    {{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 4.0}}};
  for (const auto& c : matrices) {
    ASSERT_TRUE(assign_covariance_matrix(3, 0.0));
    d.covar(1).order = 3;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) d.covar(1).values(i, j) = c[i - 1][j - 1];
    EXPECT_EQ(prepare_covariance_matrices(), 1);
    EXPECT_EQ(message(),
              "Cannot calc eigenvalues of covariance matrix supplied for obs grp \"obsgp\".");
  }
}

TEST_F(IterationSettingsTest, SensitivityReuseSkipsTheLeastSensitiveParameters) {
  KaldData& d = kalddata;
  d.nobs = d.nxrow = 3;
  d.nprior = 0;
  d.dosenreuse = "senreuse";
  d.senmaxreuse = 1;
  d.senallcalcint = 3;
  d.senrelthresh = 0.5;
  d.x(3, 3) = 0.1;  // c is far less sensitive than a and b
  for (const int iteration : {1, 2, 3, 4, 7}) {
    state_.iteration_number = iteration;
    decide_sensitivity_reuse(state_, opt_);
    const bool operational = (iteration - 1) % 3 != 0;
    EXPECT_EQ(opt_.reuse_operational, operational) << "iteration " << iteration;
    if (!operational) continue;
    EXPECT_LT(opt_.reuse_sensitivity[0], -1.0e299);
    EXPECT_NEAR(opt_.reuse_sensitivity[2], 0.01, 1e-15);
    EXPECT_EQ(derivative_run_count(state_, opt_), 2);
  }
}

}  // namespace
}  // namespace kald::testing

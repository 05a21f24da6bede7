#include "regularisation_weight_adjustment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "build_variant.h"
#include "estimation_fixture.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// Two parameters; measurement rows in group 1, then regularisation rows (prior information) in
// the groups given; the Jacobian rows and weights as given.
class WeightAdjustmentTest : public WorkingFolderTest {
 protected:
  DriverState state;

  void set_case(const std::vector<std::vector<double>>& measurement,
                const std::vector<std::vector<double>>& regularisation,
                const std::vector<double>& reg_weights, const std::vector<int>& reg_groups) {
    reset_estimation_state();
    KaldData& d = kalddata;
    d.npar = d.nespar = 2;
    d.nobs = static_cast<int>(measurement.size());
    d.nprior = static_cast<int>(regularisation.size());
    d.nxrow = d.nobs + d.nprior;
    d.nobsgp = 3;
    d.maxcompdim = 1;
    d.wfmin = 1.0e-10;
    d.wfmax = 1.0e10;
    ASSERT_TRUE(kald_allocate(d.itrans, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(d.owght, 1, d.nxrow, 1.0));
    ASSERT_TRUE(kald_allocate(d.nobgnm, 1, d.nxrow, 1));
    ASSERT_TRUE(kald_allocate(d.x, d.nxrow, 2, 0.0));
    ASSERT_TRUE(kald_allocate(d.obgnme, 1, 3));
    d.obgnme(1) = "obsgp";
    d.obgnme(2) = "regul1";
    d.obgnme(3) = "regul2";
    for (int i = 1; i <= d.nxrow; ++i) {
      const bool reg = i > d.nobs;
      const auto k = static_cast<std::size_t>(reg ? i - d.nobs - 1 : i - 1);
      const std::vector<double>& row = reg ? regularisation[k] : measurement[k];
      d.x(i, 1) = row[0];
      d.x(i, 2) = row[1];
      if (reg) {
        d.owght(i) = reg_weights[k];
        d.nobgnm(i) = reg_groups[k];
      }
    }
    state.regularisation_group_flag = {0, 1, 1};
    ASSERT_EQ(kald_units().open(d.irec, "case.rec", FileAction::write), 0);
  }
  void TearDown() override {
    kald_units().close(kalddata.irec);
    WorkingFolderTest::TearDown();
  }
  double weight(int reg_row) const { return kalddata.owght(kalddata.nobs + reg_row); }
  double regularisation_sum() const {
    double s = 0.0;
    for (int r = kalddata.nobs + 1; r <= kalddata.nxrow; ++r) s += kalddata.owght(r);
    return s;
  }
};

// Group 1 ("regul1"): rows (1,0) weight 1 and (0,1) weight 4; group 2: one row of weight 1.
struct GroupCase {
  int iregadj;
  int iteration;
  std::vector<double> weak_row;
  std::vector<double> expected;  // the three regularisation weights after the adjustment
};

TEST_F(WeightAdjustmentTest, GroupsAreBalancedAgainstTheStrongest) {
  const std::vector<GroupCase> cases = {
      // S1 = sqrt(1) + sqrt(4) = 3, S2 = sqrt(2): ratio 9/2.
      {1, 1, {1.0, 1.0}, {1.0, 4.0, 4.5}},
      // S2 = 0.1: ratio 900 in the first iteration, cut to 10 later.
      {1, 1, {0.1, 0.0}, {1.0, 4.0, 900.0}},
      {1, 2, {0.1, 0.0}, {1.0, 4.0, 10.0}},
      // Square-root weights only: S1 = 3, S2 = 1, whatever the sensitivities.
      {2, 1, {0.1, 0.0}, {1.0, 4.0, 9.0}},
      // IREGADJ 3: the ratio of IREGADJ 1, then the reference weights sqrt(w) scaled to mean 1
      // (1, 2, 1 times 3/4).
      {3, 1, {1.0, 1.0}, {0.75, 6.0, 3.375}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IREGADJ " << c.iregadj << " iteration " << c.iteration);
    set_case({{1.0, 2.0}}, {{1.0, 0.0}, {0.0, 1.0}, c.weak_row}, {1.0, 4.0, 1.0}, {2, 2, 3});
    kalddata.iregadj = c.iregadj;
    state.iteration_number = c.iteration;
    store_reference_weights(state);
    ASSERT_EQ(adjust_regularisation_groups(state), 0);
    for (int r = 1; r <= 3; ++r) EXPECT_NEAR(weight(r), c.expected[r - 1], 1e-12) << r;
    EXPECT_EQ(kalddata.owght(1), 1.0);  // measurement rows untouched
  }
}

TEST_F(WeightAdjustmentTest, GroupAdjustmentRecordsTheSquareRootOfEachRatio) {
  // regul2 with weight 1 has ratio 9/2; with weight 0, or with no rows at all, it has nothing to
  // balance, keeps ratio 0 and is still listed; one 1e-35 times as strong as regul1 gets ratio 1.
  struct Case {
    double weak_weight;
    int weak_group;
    double weak_weight_after;
    std::string regul2_line;
  };
  const std::vector<Case> cases = {{1.0, 3, 4.5, "     regul2          2.12132    "},
                                   {0.0, 3, 0.0, "     regul2          0.00000    "},
                                   {1.0, 2, 1.0, "     regul2          0.00000    "},
                                   {1.0e-70, 3, 1.0e-70, "     regul2          1.00000    "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.weak_weight << " in group " << c.weak_group);
    set_case({{1.0, 2.0}}, {{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}, {1.0, 4.0, c.weak_weight},
             {2, 2, c.weak_group});
    kalddata.iregadj = 1;
    state.iteration_number = 1;
    ASSERT_EQ(adjust_regularisation_groups(state), 0);
    EXPECT_NEAR(weight(3), c.weak_weight_after, 1e-12 * c.weak_weight_after);
    kald_units().close(kalddata.irec);
    EXPECT_EQ(read_lines("case.rec"),
              (Lines{"", "    Regularisation weights adjustment....",
                     "    Group Name    Weights adjustment ratio from previous iteration",
                     "     regul1          1.00000    ", c.regul2_line}));
  }
}

TEST_F(WeightAdjustmentTest, FirstGroupCanBeTheReference) {
  // The groups of the case above in another order: regul1 is group 1 and the measurement group
  // is last. regul1 stays the reference and regul2 gets 9/2.
  set_case({{1.0, 2.0}}, {{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}, {1.0, 4.0, 1.0}, {1, 1, 2});
  kalddata.nobgnm(1) = 3;
  state.regularisation_group_flag = {1, 1, 0};
  kalddata.iregadj = 1;
  state.iteration_number = 1;
  ASSERT_EQ(adjust_regularisation_groups(state), 0);
  EXPECT_NEAR(weight(1), 1.0, 1e-12);
  EXPECT_NEAR(weight(2), 4.0, 1e-12);
  EXPECT_NEAR(weight(3), 4.5, 1e-12);
}

// Measurement Jacobian diag(1, 1e-5): only the first parameter direction is well determined.
class SubspaceEnhancementTest : public WeightAdjustmentTest {
 protected:
  void set_subspace_case(int iregadj, double ratio, std::vector<double> reg_weights = {1, 1, 1}) {
    set_case({{1.0, 0.0}, {0.0, 1.0e-5}}, {{2.0, 0.0}, {0.0, 3.0}, {1.0, 0.5}}, reg_weights,
             {2, 2, 3});
    KaldData& d = kalddata;
    d.iregadj = iregadj;
    d.noptregadj = 1;
    d.regweightrat = ratio;
    d.regsingthresh = 1.0 / std::sqrt(1.0e-4);
    state.iteration_number = 1;
    state.reg_weight_factor = 3.0;
    store_reference_weights(state);
  }
};

TEST_F(SubspaceEnhancementTest, RowsInsideTheRetainedSubspaceKeepUnitWeightUnderIregadj5) {
  set_subspace_case(5, 4.0);
  ASSERT_EQ(enhance_regularisation_subspace(state), 0);
  // Row 1 lies in the retained direction (F = 1), row 2 outside it (F = 0), row 3 mostly in
  // it (F = 0.8): weights 1, 16, 1 before the scaling to the factor 1.
  EXPECT_NEAR(weight(1), 1.0 / 18.0, 1e-12);
  EXPECT_NEAR(weight(2), 16.0 / 18.0, 1e-12);
  EXPECT_NEAR(weight(3), 1.0 / 18.0, 1e-12);
  EXPECT_NEAR(regularisation_sum(), 1.0, 1e-12);
  // The factor in force is saved and reset to 1 within the bounds.
  EXPECT_EQ(state.last_recalc_weight_factor, 3.0);
  EXPECT_EQ(state.reg_weight_factor, 1.0);
  // The next enhancement scales to the saved factor.
  ASSERT_EQ(enhance_regularisation_subspace(state), 0);
  EXPECT_NEAR(regularisation_sum(), 3.0, 1e-12);
}

TEST_F(SubspaceEnhancementTest, SpreadMapsRootWeightsOntoTheGivenRatio) {
  for (const double ratio : {10.0, -10.0}) {
    SCOPED_TRACE(ratio);
    set_subspace_case(4, ratio);
    ASSERT_EQ(enhance_regularisation_subspace(state), 0);
    // Row 1 inside (smallest weight), row 2 outside (largest), row 3 between.
    const double low = std::sqrt(weight(1));
    const double high = std::sqrt(weight(2));
    EXPECT_NEAR(high / low, std::fabs(ratio), 1e-9);
    EXPECT_GT(weight(3), weight(1));
    EXPECT_LT(weight(3), weight(2));
    // Before the spread: S = 1, 1e7 and 0.8 + 0.2^2 * 1e7 (F = 1, 0, 0.8). The linear spread
    // takes the roots from [1, sqrt(1e7)] onto [1, 10]; the logarithmic one raises them to
    // the power ln 10 / ln sqrt(1e7) = 2/7.
    const double s3 = 0.8 + 0.04 * 1.0e7;
    const double root3 = ratio > 0.0
                             ? 1.0 + 9.0 * (std::sqrt(s3) - 1.0) / (std::sqrt(1.0e7) - 1.0)
                             : std::pow(s3, 1.0 / 7.0);
    EXPECT_NEAR(weight(3) / weight(1), root3 * root3, 1e-9 * root3 * root3);
    EXPECT_NEAR(regularisation_sum(), 1.0, 1e-12);
    kald_units().close(kalddata.irec);
  }
}

TEST_F(SubspaceEnhancementTest, RowWithZeroReferenceWeightStaysZero) {
  set_subspace_case(5, 4.0, {1.0, 0.0, 1.0});
  ASSERT_EQ(enhance_regularisation_subspace(state), 0);
  EXPECT_EQ(weight(2), 0.0);
  EXPECT_NEAR(weight(1), 0.5, 1e-12);  // rows 1 and 3 both inside: equal weights
  EXPECT_NEAR(weight(3), 0.5, 1e-12);
}

TEST_F(SubspaceEnhancementTest, EnhancementRunsEveryNoptregadjIterations) {
  set_subspace_case(4, 10.0);
  kalddata.noptregadj = 3;
  std::vector<int> due;
  for (int n = 1; n <= 7; ++n) {
    state.iteration_number = n;
    if (subspace_enhancement_due(state)) due.push_back(n);
  }
  EXPECT_EQ(due, (std::vector<int>{1, 4, 7}));
}

// The MPI build announces the enhancement in its own wording.
TEST_F(SubspaceEnhancementTest, AnnouncementFollowsTheBuildVariant) {
  const struct {
    BuildVariant variant;
    const char* line;
  } rows[] = {
      {BuildVariant::serial, "    Undertaking Tikhonov regularisation subspace enhancement...."},
      {BuildVariant::mpi, "    Undertaking Tikhonov regularisation subspace enhancment...."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    set_subspace_case(5, 4.0);
    set_build_variant(row.variant);
    const std::int32_t flag = enhance_regularisation_subspace(state);
    set_build_variant(BuildVariant::serial);
    ASSERT_EQ(flag, 0);
    ASSERT_EQ(kald_units().close(kalddata.irec), 0);
    const Lines record = read_lines("case.rec");
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[0], "");
    EXPECT_EQ(record[1], row.line);
  }
}

}  // namespace
}  // namespace kald::testing

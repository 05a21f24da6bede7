/*
 * Checks the numeric helpers of the calibration on small control structures whose results can be
 * worked out by hand. The builders fill arrays that count from 1, with element 0 unused.
 * NumAdjustableParams classifies and counts the parameters first, and the index map, the tied
 * ratios and the critical distance are asked for after it. The weighted sum of squares is computed
 * before the prior information, which adds to the group sums it leaves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calibration_core.h"

namespace {

ParameterEntry parameter(const std::string& name, const std::string& trans, double value) {
  ParameterEntry p;
  p.parnme = name;
  p.partrans = trans;
  p.parval = value;
  return p;
}

KALDControlFile with_parameters(const std::vector<ParameterEntry>& params) {
  KALDControlFile k{};
  k.npar = static_cast<int64_t>(params.size());
  k.params.resize(params.size() + 1);
  // The list counts from 0 and the control structure from 1, hence the shift by one.
  for (std::size_t i = 0; i < params.size(); ++i) k.params[i + 1] = params[i];
  return k;
}

TEST(ParameterKinds, ClassifiesByExactLowerCaseWordAndCountsIwParameters) {
  KALDControlFile k = with_parameters({parameter("a", "none", 1), parameter("b", "log", 0),
                                       parameter("c", "fixed", 1), parameter("d", "tied", 1),
                                       parameter("e", "Fixed", 1), parameter("iw_f", "none", 1),
                                       parameter("iw_g", "fixed", 1)});
  // A leftover count is planted here to show that counting starts afresh and brings it back to 0.
  k.nfrozen = 4;
  NumAdjustableParams(k);
  // Kind 0 is adjustable, 1 fixed and 2 tied; the leading 0 only fills element 0. "Fixed" with a
  // capital matches no word and so counts as adjustable.
  const int64_t expected[] = {0, 0, 0, 1, 2, 0, 0, 1};
  for (int64_t i = 1; i <= 7; ++i) {
    int64_t kind = -1;
    AdjustableYesNo(k, i, kind);
    EXPECT_EQ(kind, expected[i]) << k.params[i].parnme;
  }
  // The adjustable ones are a, b, e and iw_f; c and iw_g are the two fixed ones.
  EXPECT_EQ(k.nadj, 4);
  EXPECT_EQ(k.nfixed, 2);
  EXPECT_EQ(k.ntied, 1);
  EXPECT_EQ(k.nfrozen, 0);
  EXPECT_EQ(k.niw, 1);  // a fixed "iw_" parameter is not counted
  EXPECT_EQ(k.params[6].is_iw, 1);
  EXPECT_EQ(k.params[6].iw_name, "f");
  EXPECT_EQ(k.params[7].is_iw, 0);

  int64_t map[5] = {};
  IndexMapping(k, map);
  // The map leads from the position among the adjustable parameters to the parameter's own index;
  // c and d are skipped, so position 3 holds parameter 5.
  EXPECT_EQ((std::vector<int64_t>(map + 1, map + 5)), (std::vector<int64_t>{1, 2, 5, 6}));
  int64_t position = 99;
  FindInIndexes(k, 5, map, position);
  EXPECT_EQ(position, 3);
  FindInIndexes(k, 4, map, position);
  EXPECT_EQ(position, 3);  // absent: unchanged
}

TEST(TiedParameters, RatioUsesNaturalValueOfParentAndFollowsIt) {
  KALDControlFile k = with_parameters({parameter("p", "log", std::log10(2.0)),
                                       parameter("t", "tied", 6.0), parameter("u", "tied", 5.0)});
  k.params[2].partied = "p";
  k.params[3].partied = "P";  // names are compared exactly
  NumAdjustableParams(k);
  DetermineTiedParamRatios(k);
  EXPECT_EQ(k.params[2].parent, 1);
  // The parent is stored as log10(2), so its natural value is 2 and the ratio is 6 / 2 = 3.
  EXPECT_NEAR(k.params[2].tied_ratio, 3.0, 1e-12);
  // "P" finds no parent, which leaves parent 0 and a ratio of 1.
  EXPECT_EQ(k.params[3].parent, 0);
  EXPECT_EQ(k.params[3].tied_ratio, 1.0);

  k.params[1].perturbed1 = 1.0;  // parent at 10 in slot 1
  refresh_tied_parameters(k, 1);
  // The stored 1.0 means 10 in natural terms, and 3 times 10 is 30. The parameter without a parent
  // is passed over and keeps its 0.
  EXPECT_NEAR(k.params[2].perturbed1, 30.0, 1e-12);
  EXPECT_EQ(k.params[3].perturbed1, 0.0);
}

KALDControlFile observations() {
  KALDControlFile k{};
  k.nobs = 3;
  k.nobsgp = 2;
  k.obsgroups.resize(3);
  k.obsgroups[1].obgnme = "g";
  k.obsgroups[2].obgnme = "h";
  k.obs.resize(4);
  // After the name come the observed value, the simulated values of slots 0 and 1, another number,
  // the weight and the group.
  k.obs[1] = {"o1", 10.0, 8.0, 9.0, 0.0, 0.5, "g"};
  k.obs[2] = {"o2", 1.0, 0.0, 3.0, 0.0, 2.0, "h"};
  k.obs[3] = {"o3", 5.0, 0.0, 0.0, 0.0, 1.0, "none of them"};
  return k;
}

TEST(ObjectiveFunction, SumsWeightedSquaresPerGroupForTheChosenSlot) {
  KALDControlFile k = observations();
  double phi = -1.0;
  ComputeChiSquare(k, 0, phi);
  // The weight is squared together with the residual: (0.5 · (10 - 8))² = 1 for g and (2 · (1 -
  // 0))² = 4 for h.
  EXPECT_DOUBLE_EQ(k.obsgroups[1].phi_contribution, 1.0);
  EXPECT_DOUBLE_EQ(k.obsgroups[2].phi_contribution, 4.0);
  EXPECT_DOUBLE_EQ(phi, 5.0);  // the observation outside every group adds nothing
  ComputeChiSquare(k, 1, phi);
  EXPECT_DOUBLE_EQ(phi, 0.25 + 16.0);
  // Slot 2 gives a sum of 0 and also clears the group sums that slot 1 left behind.
  ComputeChiSquare(k, 2, phi);
  EXPECT_EQ(phi, 0.0);
  EXPECT_EQ(k.obsgroups[1].phi_contribution, 0.0);
  k.obs[1].sim0 = std::nan("");
  ComputeChiSquare(k, 0, phi);
  EXPECT_TRUE(std::isnan(phi));  // an undelivered value never scores as a good fit
}

TEST(ObjectiveFunction, PriorInformationAddsToItsGroupAndTotal) {
  KALDControlFile k = observations();
  k.npar = 2;
  k.params.resize(3);
  k.params[1] = parameter("a", "none", 2.0);
  k.params[2] = parameter("b", "log", 1.0);
  NumAdjustableParams(k);
  k.nprior = 1;
  k.prior.resize(2);
  k.prior[1].pival = 10.0;
  k.prior[1].weight = 0.5;
  k.prior[1].obgnme = "h";
  double** m = dmatrix(1, 1, 1, 2);
  m[1][1] = 1.0;
  m[1][2] = 3.0;  // 2 + 3·1 = 5 on the stored (log) value
  double phi = 0.0;
  // This call sets the group sums anew, so it has to come before the prior information is added to
  // them.
  ComputeChiSquare(k, 0, phi);
  double prior_phi = -1.0;
  ComputeRegulObjFunc2(k, m, prior_phi);
  // The prior value is 10 and the equation gives 5, so the term is (0.5 · (10 - 5))² = 6.25, added
  // to the 4 already in group h.
  EXPECT_DOUBLE_EQ(prior_phi, 6.25);
  EXPECT_DOUBLE_EQ(k.obsgroups[2].phi_contribution, 4.0 + 6.25);
  EXPECT_DOUBLE_EQ(k.obsgroups[1].phi_contribution, 1.0);
  free_dmatrix(m, 1, 1, 1, 2);
}

TEST(MarquardtLambda, FollowsTheScheduleOfOneIteration) {
  struct step {
    double start, previous, lambda, latest;
    std::vector<double> trials;  // 1-based
    double new_previous, new_lambda;
    int64_t raised;
  };
  const std::vector<step> steps = {
      {10, 0, 10, 50, {0, 50}, 10, 5, 0},           // first trial lowers lambda
      {10, 10, 5, 40, {0, 50, 40}, 5, 2.5, 0},      // improved while falling: keep falling
      {10, 10, 5, 60, {0, 50, 60}, 5, 20, 1},       // worse below the start: restart above it
      {10, 5, 20, 30, {0, 50, 60, 30}, 20, 40, 0},  // improved while rising: keep rising
      {10, 20, 40, 35, {0, 0, 30, 35}, 40, 80, 0},  // worse above the start: keep rising
  };
  for (const step& s : steps) {
    KALDControlFile k{};
    // With a factor of 2, lowering halves lambda and raising doubles it. The third row restarts
    // from the starting value, 10 · 2 = 20, not from the current 5.
    k.rlamfac = 2;
    k.rlambda1 = s.lambda;
    double previous = s.previous;
    int64_t raised = 0;
    // Element 0 of the trials is unused, so the count passed is one less than the size.
    MarquardtLambdaUpdate(s.start, previous, raised, s.latest, s.trials.data(),
                          static_cast<int64_t>(s.trials.size()) - 1, k);
    // The lambda just tried becomes the previous one, which tells the next call whether lambda was
    // falling or rising.
    EXPECT_DOUBLE_EQ(previous, s.new_previous) << s.lambda << " " << s.latest;
    EXPECT_DOUBLE_EQ(k.rlambda1, s.new_lambda) << s.lambda << " " << s.latest;
    EXPECT_EQ(raised, s.raised) << s.lambda << " " << s.latest;
  }
}

TEST(StudentT, TableAnchorsAndLinearInterpolation) {
  const double table[31] = {0,     12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                            2.306, 2.262,  2.228, 2.201, 2.179, 2.160, 2.145, 2.131,
                            2.120, 2.110,  2.101, 2.093, 2.086, 2.080, 2.074, 2.069,
                            2.064, 2.060,  2.056, 2.052, 2.048, 2.045, 2.042};
  for (int64_t dof = 1; dof <= 30; ++dof) {
    double t = 0.0;
    Students_t_95(dof, t);
    EXPECT_EQ(t, table[dof]) << dof;
  }
  // Above 30 the value is interpolated between 30, 40, 60, 120 and 9999999 degrees of freedom. For
  // 35 it lies halfway between 2.042 and 2.021, which is 2.0315.
  const std::pair<int64_t, double> cases[] = {
      {31, 2.0399}, {35, 2.0315}, {40, 2.021}, {50, 2.0105}, {60, 2.0},
      {90, 1.99},   {120, 1.98},  {121, 1.98 - 0.02 / 9999879.0}, {9999999, 1.96}};
  for (const auto& [dof, expected] : cases) {
    double t = 0.0;
    Students_t_95(dof, t);
    EXPECT_NEAR(t, expected, 1e-12) << dof;
  }
  // Outside 1 to 9999999 the result is left as the caller set it, so the caller must give it a
  // value beforehand.
  for (const int64_t dof : {int64_t{0}, int64_t{-3}, int64_t{10000000}}) {
    double t = 7.0;
    Students_t_95(dof, t);
    EXPECT_EQ(t, 7.0) << dof;
  }
}

TEST(CriticalDistance, FollowsTheMlslFormula) {
  KALDControlFile k = with_parameters({parameter("a", "none", 1), parameter("b", "log", 0),
                                       parameter("c", "none", 1), parameter("d", "fixed", 1)});
  // Only the first three widths enter the product, 2 · 3 · 0.5 = 3; counting the fixed parameter
  // would make it 300.
  const double widths[] = {0, 2.0, 3.0, 0.5, 100.0};
  for (int i = 1; i <= 4; ++i) k.params[i].parubnd = widths[i];
  NumAdjustableParams(k);
  k.mlsl_sigma = 4.0;
  double r = -1.0;
  // With a single point the logarithm is 0, and so is the distance.
  EXPECT_EQ(alphak(k, 1, r), 0.0);
  EXPECT_EQ(r, 0.0);
  // Γ(2.5) = 3√π/4 for three adjustable parameters; the fixed one's range does not count.
  const double gamma = 0.75 * std::sqrt(std::numbers::pi);
  const double expected =
      std::pow(gamma * 3.0 * 4.0 * std::log(50.0) / 50.0, 1.0 / 3.0) / std::sqrt(std::numbers::pi);
  EXPECT_NEAR(alphak(k, 50, r), expected, 1e-9);
  EXPECT_NEAR(r, expected, 1e-9);
}

}  // namespace

#include "lambda_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "jacobian_step.h"
#include "straight_line_fixture.h"
#include "upgrade_fixture.h"
#include "upgrade_solution.h"

namespace kald::testing {
namespace {

TEST(LambdaFactor, AdaptiveFactorIsTheNthRootOfLambdaButAtLeastTwo) {
  struct row {
    double lambda, exponent, factor;
  };
  for (const row r : {row{1000.0, 3.0, 10.0}, row{1.0, 3.0, 2.0}, row{4.0, 3.0, 2.0},
                      row{1.0e-6, 3.0, 100.0}, row{1.0e8, 4.0, 100.0}}) {
    EXPECT_NEAR(adaptive_lambda_factor(r.lambda, r.exponent), r.factor, 1e-12 * r.factor)
        << "lambda " << r.lambda;
  }
}

TEST(LambdaBatch, FirstBatchAlternatesOrLowersTwiceAfterEachRaise) {
  const std::vector<double> partial = batch_lambda_order(10.0, 2.0, 7, false, true, false);
  EXPECT_EQ(partial, (std::vector<double>{10.0, 5.0, 20.0, 2.5, 1.25, 40.0, 0.625}));
  const std::vector<double> parallel = batch_lambda_order(10.0, 2.0, 7, true, true, false);
  EXPECT_EQ(parallel, (std::vector<double>{10.0, 5.0, 20.0, 2.5, 40.0, 1.25, 80.0}));
  EXPECT_EQ(batch_lambda_order(10.0, 2.0, 3, false, false, false),
            (std::vector<double>{10.0, 5.0, 2.5}));
  EXPECT_EQ(batch_lambda_order(10.0, 2.0, 3, false, false, true),
            (std::vector<double>{10.0, 20.0, 40.0}));
  EXPECT_EQ(batch_lambda_order(4.0e-20, 4.0, 2, false, true, false),
            (std::vector<double>{4.0e-20, 1.0e-20}));  // lowered lambdas stop at 1e-20
  EXPECT_TRUE(batch_lambda_order(10.0, 2.0, 0, false, true, false).empty());
}

TEST(SerialLambdas, LowersThenTurnsOnceToRaisingFromTheFirstLambda) {
  SerialLambdas s;
  s.lambda = s.start_lambda = 10.0;
  s.trial = 1;
  EXPECT_EQ(next_serial_lambda(s, 8.0, false, 0.03), "");
  EXPECT_EQ(s.lambda, 5.0);
  s.trial = 2;  // phi rises at the second trial: back to the first lambda times the factor
  s.first_phi = 8.0;
  EXPECT_EQ(next_serial_lambda(s, 9.0, false, 0.03), "");
  EXPECT_EQ(s.lambda, 20.0);
  EXPECT_EQ(s.raises, 1);
  s.trial = 3;  // compared with the first trial's phi, and falling: raise again
  EXPECT_EQ(next_serial_lambda(s, 7.0, false, 0.03), "");
  EXPECT_EQ(s.lambda, 40.0);
  EXPECT_EQ(s.raises, 2);
  s.trial = 4;
  EXPECT_EQ(next_serial_lambda(s, 7.5, false, 0.03), "No more lambdas: phi rising");
}

TEST(SerialLambdas, SmallReductionStopsUnlessTheTrialFailed) {
  SerialLambdas s;
  s.lambda = s.start_lambda = 1.0;
  s.trial = 2;
  s.previous_phi = 10.0;
  EXPECT_EQ(next_serial_lambda(s, 9.9, false, 0.03),
            "No more lambdas: relative phi reduction between lambdas less than 0.0300");
  s.previous_phi = 10.0;
  EXPECT_EQ(next_serial_lambda(s, 9.9, true, 0.03), "");
  EXPECT_EQ(s.lambda, 0.5);
  s.lambda = 1.5e-20;
  s.trial = 3;
  EXPECT_EQ(next_serial_lambda(s, 5.0, false, 0.03), "");
  EXPECT_EQ(s.lambda, 1.0e-20);  // lowered lambdas stop at 1e-20
  s.trial = 4;                   // a rise after the second trial while lowering ends the search
  EXPECT_EQ(next_serial_lambda(s, 6.0, false, 0.03), "No more lambdas: phi rising");
}

TEST(BendFactor, ReversedLimitingChangeBendsTheVector) {
  ChangeLimits before;
  before.parameter = {0, 1, 0, 0};
  before.ratio = {0.0, 2.0, 0.0, 0.0};
  before.factor = 0.5;
  ChangeLimits now = before;
  now.ratio[1] = -1.0;  // q = (-1 / 2) / 0.5 = -1
  EXPECT_DOUBLE_EQ(bend_factor(now, before, 2), 0.5);
  now.ratio[1] = -3.0;  // q = -3: 0.5 / 3
  EXPECT_DOUBLE_EQ(bend_factor(now, before, 2), 0.5 / 3.0);
  now.ratio[1] = 1.0;  // same direction: no bending
  EXPECT_DOUBLE_EQ(bend_factor(now, before, 2), 1.0);
  now.ratio[1] = -1.0;
  EXPECT_DOUBLE_EQ(bend_factor(now, before, 1), 1.0);  // first iteration
  now.parameter[1] = 2;
  EXPECT_DOUBLE_EQ(bend_factor(now, before, 2), 1.0);  // another limiting parameter
}

// The straight line y = a x + b at x = 1..5 with a = 2, b = 0.1 exactly.
class SearchStepTest : public UpgradeCaseTest {
 protected:
  void SetUp() override {
    UpgradeCaseTest::SetUp();
    set_case({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {2.1, 4.1, 6.1, 8.1, 10.1}, {1, 1, 1, 1, 1},
             {1.0, 1.0});
    std::int32_t flag = 0;
    ASSERT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
    ASSERT_EQ(solve_upgrade(state_, opt_, 0.0, 1, true, flag), SolveOutcome::solved);
  }
};

TEST_F(SearchStepTest, OptimumLengthRestoresAShortenedGaussNewtonStep) {
  const std::vector<double> exact = opt_.system.update;
  for (double& u : opt_.system.update) u *= 0.25;
  scale_to_optimum_length(opt_.system, state_.modval);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(opt_.system.update[i], exact[i], 1e-12);
  EXPECT_NEAR(kalddata.pval(1) + exact[0], 2.0, 1e-12);
  EXPECT_NEAR(kalddata.pval(2) + exact[1], 0.1, 1e-12);
}

TEST_F(SearchStepTest, UpvecbendClipsOnlyTheComponentBeyondItsLimit) {
  KaldData& d = kalddata;
  d.relparmax = 2.0;
  ASSERT_TRUE(opt_.reference_pval.allocate(1, 2, 1.0));
  for (const int bend : {1, 0}) {
    d.upvecbend = bend;
    opt_.system.update = {6.0, 0.1};  // ratios 3 x RELPARMAX and 0.1
    const ChangeLimits limits = limit_changes(opt_, 1, 0.0);
    EXPECT_EQ(limits.parameter[1], 1);
    if (bend == 1) {
      EXPECT_DOUBLE_EQ(opt_.system.update[0], 2.0);
      EXPECT_DOUBLE_EQ(opt_.system.update[1], 0.1);
      EXPECT_DOUBLE_EQ(limits.factor, 1.0);
    } else {  // the whole vector shrinks by 1/3
      EXPECT_DOUBLE_EQ(opt_.system.update[0], 2.0);
      EXPECT_DOUBLE_EQ(opt_.system.update[1], 0.1 / 3.0);
      EXPECT_DOUBLE_EQ(limits.factor, 1.0 / 3.0);
    }
  }
}

TEST_F(SearchStepTest, FactorAndAbsoluteLimitsScaleTheWholeVector) {
  KaldData& d = kalddata;
  ASSERT_TRUE(opt_.reference_pval.allocate(1, 2, 1.0));
  d.parchglim(1) = 1;  // factor limit 5: a may grow from 1 to 5 at most
  d.parchglim(2) = -1;
  d.absparmax(1) = 0.5;
  opt_.system.update = {8.0, 0.25};  // factor ratio 8 / 4 = 2, absolute ratio 0.5
  const ChangeLimits limits = limit_changes(opt_, 1, 5.0);
  EXPECT_DOUBLE_EQ(limits.ratio[2], 2.0);
  EXPECT_DOUBLE_EQ(limits.ratio[3], 0.5);
  EXPECT_DOUBLE_EQ(limits.factor, 0.5);
  EXPECT_DOUBLE_EQ(opt_.system.update[0], 4.0);
  EXPECT_DOUBLE_EQ(opt_.system.update[1], 0.125);
}

TEST_F(SearchStepTest, TrialValuesHonourBoundsLogCeilingTiedAndFixedParameters) {
  KaldData& d = kalddata;
  ASSERT_TRUE(opt_.reference_pval.allocate(1, 2, 1.0));
  d.itrans(1) = 1;
  d.parubnd(1) = 1.0e300;
  d.parlbnd(2) = 0.0;
  opt_.system.update = {400.0, -5.0};  // log10 beyond 290; b below its lower bound
  KaldArray<double> trial;
  form_trial_values(opt_, trial);
  EXPECT_EQ(trial(1), 1.0e290);
  EXPECT_EQ(trial(2), 0.0);
  d.parubnd(1) = 1.0e100;
  form_trial_values(opt_, trial);
  EXPECT_EQ(trial(1), 1.0e100);  // then clipped to the upper bound
  // b tied to a (reference ratio 2), then fixed at its reference value.
  opt_.reference_pval(2) = 2.0;
  d.itrans(2) = -1;
  opt_.system.update = {1.0, 0.0};
  form_trial_values(opt_, trial);
  EXPECT_DOUBLE_EQ(trial(1), 10.0);
  EXPECT_DOUBLE_EQ(trial(2), 20.0);
  d.itrans(2) = -1000000;
  form_trial_values(opt_, trial);
  EXPECT_DOUBLE_EQ(trial(2), 2.0);
}

TEST_F(SearchStepTest, BroydenUpdateReproducesTheTrialOutputsAndRefusesANullStep) {
  KaldData& d = kalddata;
  ASSERT_TRUE(opt_.start_pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.start_modval.allocate(1, 5, 0.0));
  for (int k = 1; k <= 5; ++k) opt_.start_modval(k) = state_.modval(k);
  ASSERT_TRUE(opt_.trial.pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.trial.modval.allocate(1, 5, 0.0));
  opt_.trial.pval(1) = 1.5;
  opt_.trial.pval(2) = 0.8;
  // A model that is not the linear one: the update must match its outputs along the step.
  for (int k = 1; k <= 5; ++k) opt_.trial.modval(k) = state_.modval(k) + 0.3 * k * k - 0.1;
  ASSERT_EQ(broyden_jacobian_update(state_, opt_), 0);
  EXPECT_EQ(opt_.broyden_count, 1);
  for (int k = 1; k <= 5; ++k) {
    const double jdp = d.x(k, 1) * 0.5 + d.x(k, 2) * (0.8 - 1.0);
    EXPECT_NEAR(jdp, opt_.trial.modval(k) - opt_.start_modval(k), 1e-12) << "row " << k;
  }
  for (int p = 1; p <= 2; ++p) opt_.trial.pval(p) = opt_.start_pval(p);
  EXPECT_EQ(broyden_jacobian_update(state_, opt_), 1);
  EXPECT_EQ(kalddata.errmsg.str().find("Set JACUPDATE to zero and re-commence KALD execution."),
            kalddata.errmsg.trimmed().size() - 53);
}

// A step in a alone whose outputs change by k at x = k: a's column becomes 2k, b's stays 1.
TEST_F(SearchStepTest, BroydenUpdateRebuildsTheSystemOfThePassFromTheNewColumns) {
  ASSERT_TRUE(opt_.start_pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.start_modval.allocate(1, 5, 0.0));
  ASSERT_TRUE(opt_.trial.pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.trial.modval.allocate(1, 5, 0.0));
  opt_.trial.pval(1) = 1.5;
  for (int k = 1; k <= 5; ++k) {
    opt_.start_modval(k) = state_.modval(k);
    opt_.trial.modval(k) = state_.modval(k) + k;
  }
  ASSERT_EQ(broyden_jacobian_update(state_, opt_), 0);
  const UpgradeSystem& sys = opt_.system;
  // Residuals k - 0.9: g' = (sum 2k (k - 0.9), sum (k - 0.9)) = (83, 10.5).
  EXPECT_NEAR(sys.scale[0], 1.0 / std::sqrt(220.0), 1e-14);
  EXPECT_NEAR(sys.scale[1], 1.0 / std::sqrt(5.0), 1e-14);
  EXPECT_NEAR(sys.gradient[0], -166.0, 1e-11);
  EXPECT_NEAR(sys.gradient[1], -21.0, 1e-11);
  EXPECT_NEAR(sys.gradient_norm, std::sqrt(166.0 * 166.0 + 21.0 * 21.0), 1e-11);
  EXPECT_NEAR(sys.rhs[0], 83.0 / std::sqrt(220.0), 1e-12);
  EXPECT_NEAR(sys.rhs[1], 10.5 / std::sqrt(5.0), 1e-12);
  const std::int32_t ld = kalddata.nespar;
  EXPECT_NEAR(sys.normal[1], 30.0 / std::sqrt(1100.0), 1e-14);  // lower triangle (2, 1)
  EXPECT_NEAR(sys.normal[static_cast<std::size_t>(ld)], 30.0 / std::sqrt(1100.0), 1e-14);
}

TEST_F(SearchStepTest, BroydenUpdateThatEmptiesAColumnStopsTheRun) {
  ASSERT_TRUE(opt_.start_pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.start_modval.allocate(1, 5, 0.0));
  ASSERT_TRUE(opt_.trial.pval.allocate(1, 2, 1.0));
  ASSERT_TRUE(opt_.trial.modval.allocate(1, 5, 0.0));
  opt_.trial.pval(1) = 1.5;  // a moves, the outputs do not: a's column becomes 0
  for (int k = 1; k <= 5; ++k) opt_.trial.modval(k) = opt_.start_modval(k) = state_.modval(k);
  EXPECT_EQ(broyden_jacobian_update(state_, opt_), 1);
  EXPECT_EQ(kalddata.errmsg.trimmed(),
            "Error encountered in implementing Broyden's Jacobian update. Set JACUPDATE to zero "
            "and re-commence KALD execution.");
  EXPECT_EQ(opt_.broyden_count, 0);
}

TEST_F(SearchStepTest, SummaryShowsLowestPhiOrNoneWhenEveryTrialFailed) {
  LambdaSearchResult result;
  result.trials_evaluated = 2;
  result.trials_failed = 2;
  result.best_phi = 1.0000000409184788e+35;  // the first failed trial's value
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(write_search_summary(result), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Lowest phi this iteration: none calculated.\n");
  result.any_success = true;
  result.best_phi = 0.107;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(write_search_summary(result), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Lowest phi this iteration:  0.10700    \n");
  kald_units().close(kalddata.irec);
  const Lines rec = read_lines("case.rec");
  ASSERT_EQ(rec.size(), 1u);  // nothing recorded for the failed iteration
  EXPECT_EQ(rec[0], "    Lowest phi this iteration:  0.10700    ");
}

TEST_F(SearchStepTest, StartOfIterationGluesFreesAndCarriesLambda) {
  KaldData& d = kalddata;
  d.iboundstick = 2;
  d.parlbnd(1) = 1.0;      // a sits on its lower bound
  d.itrans(2) = -2000000;  // b frozen last iteration
  d.rlambda1 = 0.0;
  state_.iteration_number = 1;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(state_.marquardt_lambda, 1.0e-8);  // serial testing starts at 1e-8 at least
  EXPECT_EQ(d.itrans(2), 0);
  EXPECT_EQ(opt_.bound_stick_count[0], 1);
  opt_.have_previous_best = true;
  opt_.previous_best_lambda = 10.0;
  state_.iteration_number = 2;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(state_.marquardt_lambda, 5.0);  // divided by RLAMFAC
  EXPECT_EQ(opt_.bound_stick_count[0], -1);
  opt_.previous_best_lambda = 3.0e-8;  // 1.5e-8 lies above the serial floor
  state_.iteration_number = 3;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_DOUBLE_EQ(state_.marquardt_lambda, 1.5e-8);
  kald_units().close(d.irec);
  const Lines rec = read_lines("case.rec");
  EXPECT_TRUE(has_line(rec, "    All frozen parameters freed."));
  EXPECT_TRUE(has_line(rec, "    Parameter \"a\" permanently glued to its lower bound."));
}

TEST_F(SearchStepTest, ParallelTestingStartsALambdaOfZeroAtTheSinglePrecisionTenToMinusFive) {
  KaldData& d = kalddata;
  d.rlambda1 = 0.0;
  d.rlamfac = 3.0;
  state_.parallel_lambdas = 1;
  state_.iteration_number = 1;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(state_.marquardt_lambda, 9.999999747378752e-06);
  // The factor turns adaptive with the exponent 3: the cube root of 1/lambda.
  EXPECT_EQ(d.rlamfac_adjust, 1);
  EXPECT_NEAR(d.rlamfac, std::cbrt(1.0 / 9.999999747378752e-06), 1e-9);
}

TEST_F(SearchStepTest, LineSearchStepBackFromABoundFreezesTheParameterThere) {
  // b on its lower bound; the lambda's scaled upgrade raises it, the phi gradient is negative.
  KaldData& d = kalddata;
  d.parlbnd(2) = 1.0;
  const std::vector<double> scaled = {1.0, 0.5};
  bool froze = true;
  ASSERT_EQ(line_search_update(opt_.system, scaled, 2.0, froze), 0);
  EXPECT_FALSE(froze);
  EXPECT_EQ(opt_.system.update, (std::vector<double>{2.0, 1.0}));
  // A backward step would take b below its bound: frozen there, a still moves.
  ASSERT_EQ(line_search_update(opt_.system, scaled, -0.5, froze), 0);
  EXPECT_TRUE(froze);
  EXPECT_EQ(d.itrans(2), -2000000);
  EXPECT_EQ(opt_.system.update, (std::vector<double>{-0.5, 0.0}));
  KaldArray<double> trial;
  form_trial_values(opt_, trial);
  EXPECT_DOUBLE_EQ(trial(1), 0.5);
  EXPECT_DOUBLE_EQ(trial(2), 1.0);
  // Later steps of the search keep it frozen, and freeze it only once.
  ASSERT_EQ(line_search_update(opt_.system, scaled, 1.0, froze), 0);
  EXPECT_FALSE(froze);
  EXPECT_EQ(d.itrans(2), -2000000);
  EXPECT_EQ(opt_.system.update, (std::vector<double>{1.0, 0.0}));
  kald_units().close(d.irec);
  const Lines rec = read_lines("case.rec");
  EXPECT_EQ(std::count(rec.begin(), rec.end(),
                       "        param \"b\" frozen: - update vector out of bounds"),
            1);
}

TEST_F(SearchStepTest, GluedParameterStrictlyInsideItsBoundsIsNoLongerGlued) {
  KaldData& d = kalddata;
  d.iboundstick = 1;
  d.parlbnd(1) = 1.0;  // a on its lower bound: glued at the first iteration start
  state_.iteration_number = 1;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  ASSERT_EQ(opt_.bound_stick_count[0], -1);
  state_.iteration_number = 2;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(opt_.bound_stick_count[0], -1);  // still on the bound: stays glued
  d.pval(1) = 1.5;
  state_.iteration_number = 3;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(opt_.bound_stick_count[0], 0);
  d.pval(1) = 1.0;  // back on the bound: counted afresh, glued again at the count of 1
  state_.iteration_number = 4;
  ASSERT_EQ(begin_iteration(state_, opt_), 0);
  EXPECT_EQ(opt_.bound_stick_count[0], -1);
  kald_units().close(d.irec);
  const Lines rec = read_lines("case.rec");
  EXPECT_EQ(std::count(rec.begin(), rec.end(),
                       "    Parameter \"a\" permanently glued to its lower bound."),
            2);
}

TEST_F(SearchStepTest, RelativeRatioTowardsZeroUsesTheValueWhenRelparmaxIsBelowOne) {
  // FACORIG 0.8 with |reference| 1: a value of magnitude 0.5 takes the denominator 0.8, except
  // when RELPARMAX < 1 and the change moves it towards zero, where it is |value| itself.
  KaldData& d = kalddata;
  d.facorig = 0.8;
  struct row {
    double value, reference, u, relparmax, ratio;
  };
  const row rows[] = {
      {0.5, 1.0, -0.2, 0.5, -0.4},     // towards zero: -0.2 / 0.5
      {0.5, 1.0, -0.2, 2.0, -0.25},    // RELPARMAX above 1: -0.2 / 0.8
      {0.5, 1.0, 0.2, 0.5, 0.25},      // away from zero: 0.2 / 0.8
      {-0.5, 1.0, 0.2, 0.5, 0.4},      // negative value raised towards zero
      {-0.5, -1.0, -0.2, 0.5, -0.25},  // negative value lowered, away from zero
      {-0.5, -1.0, 0.2, 2.0, 0.25},
      {2.0, 1.0, -0.2, 0.5, -0.1},  // |value| beyond FACORIG x |reference|: d = |value|
      {0.5, 1.0, -0.4, 0.5, -0.8},  // beyond the limit: shrunk by 0.5 / 0.8
      {-0.5, 1.0, 0.4, 0.5, 0.8},
  };
  ASSERT_TRUE(opt_.reference_pval.allocate(1, 2, 1.0));
  for (const row& r : rows) {
    for (const int bend : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "value " << r.value << " u " << r.u << " RELPARMAX "
                                        << r.relparmax << " UPVECBEND " << bend);
      d.upvecbend = bend;
      d.relparmax = r.relparmax;
      d.pval(1) = r.value;
      opt_.reference_pval(1) = r.reference;
      opt_.system.update = {r.u, 0.0};
      const ChangeLimits limits = limit_changes(opt_, 1, 0.0);
      const double shrink = std::min(1.0, r.relparmax / std::abs(r.ratio));
      EXPECT_EQ(limits.parameter[1], 1);
      // UPVECBEND clips the ratio itself; otherwise the whole vector takes the factor.
      EXPECT_DOUBLE_EQ(limits.ratio[1], bend == 1 ? r.ratio * shrink : r.ratio);
      EXPECT_DOUBLE_EQ(limits.factor, bend == 1 ? 1.0 : shrink);
      EXPECT_DOUBLE_EQ(opt_.system.update[0], r.u * shrink);
    }
  }
}

TEST_F(SearchStepTest, FreezingAtBoundsTestsGradientAndUpdateThenTheUpdateAlone) {
  // a has bounds [1, 2]; a value within |bound| x 1e-8 of a bound counts as on it.
  KaldData& d = kalddata;
  d.parlbnd(1) = 1.0;
  d.parubnd(1) = 2.0;
  d.lsqrmode = 1;  // without LSQRWRITE there is no LSQR record to write
  struct row {
    bool first_pass;
    double value, g, u;
    bool frozen;
    double after;
  };
  const row rows[] = {
      {true, 1.0, 1.0, -1.0, true, 1.0},  // on the lower bound, phi grows upwards, moving down
      {true, 0.5, 1.0, -1.0, true, 1.0},  // below the bound: set to it
      {true, 1.0 + 0.5e-8, 1.0, -1.0, true, 1.0},
      {true, 1.0 + 1.5e-8, 1.0, -1.0, false, 1.0 + 1.5e-8},  // beyond the tolerance
      {true, 1.0, -1.0, -1.0, false, 1.0},                   // gradient pulls it inside
      {false, 1.0, -1.0, -1.0, true, 1.0},                   // second pass: update alone
      {false, 1.0, 1.0, 1.0, false, 1.0},                    // moving inside
      {true, 2.0, -1.0, 1.0, true, 2.0},
      {true, 2.0 - 1.0e-8, -1.0, 1.0, true, 2.0},            // within 2 x 1e-8 of 2
      {true, 2.0 - 3.0e-8, -1.0, 1.0, false, 2.0 - 3.0e-8},  // beyond it
      {true, 2.0, 1.0, 1.0, false, 2.0},
      {false, 2.0, 1.0, 1.0, true, 2.0},
      {false, 2.5, 1.0, -1.0, false, 2.0},  // above the bound moving down: set to it, not frozen
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "first pass " << r.first_pass << " value " << r.value
                                      << " g " << r.g << " u " << r.u);
    d.itrans(1) = 0;
    d.pval(1) = r.value;
    opt_.system.update = {r.u, 0.0};
    opt_.system.gradient = {r.g, 0.0};
    bool froze = false;
    ASSERT_EQ(freeze_parameters_at_bounds(opt_.system, r.first_pass, froze), 0);
    EXPECT_EQ(froze, r.frozen);
    EXPECT_EQ(d.itrans(1), r.frozen ? -2000000 : 0);
    EXPECT_EQ(d.pval(1), r.after);
  }
  // The notice goes to the SVD record when SVDMODE is set, else to the LSQR record it is written.
  struct solver {
    int svdmode, lsqrwrite;
    bool first_pass;
    const char* text;
  };
  for (const solver& s : {solver{1, 0, true, " frozen: gradient and update vectors out of bounds"},
                          solver{0, 1, false, " frozen: - update vector out of bounds"}}) {
    d.svdmode = s.svdmode;
    d.lsqrwrite = s.lsqrwrite;
    ASSERT_EQ(kald_units().open(d.isdf, "case.solver", FileAction::write), 0);
    d.itrans(1) = 0;
    d.pval(1) = 1.0;
    opt_.system.update = {-1.0, 0.0};
    opt_.system.gradient = {1.0, 0.0};
    bool froze = false;
    ASSERT_EQ(freeze_parameters_at_bounds(opt_.system, s.first_pass, froze), 0);
    kald_units().close(d.isdf);
    EXPECT_EQ(read_lines("case.solver"), (Lines{"", std::string(" Param \"a\"") + s.text}))
        << "svdmode " << s.svdmode;
  }
  kald_units().close(d.irec);
  const Lines rec = read_lines("case.rec");
  EXPECT_EQ(std::count(rec.begin(), rec.end(),
                       "        param \"a\" frozen: gradient and update vectors out of bounds"),
            6);
  EXPECT_EQ(std::count(rec.begin(), rec.end(),
                       "        param \"a\" frozen: - update vector out of bounds"),
            3);
}

TEST_F(SearchStepTest, LargestRatioOfAKindLimitsTheVectorWhicheverParameterHoldsIt) {
  // Both relative, values and references 1: ratios 0.5 for a and -3 for b, limit RELPARMAX 2.
  KaldData& d = kalddata;
  d.relparmax = 2.0;
  ASSERT_TRUE(opt_.reference_pval.allocate(1, 2, 1.0));
  opt_.system.update = {0.5, -3.0};
  const ChangeLimits limits = limit_changes(opt_, 1, 0.0);
  EXPECT_EQ(limits.parameter[1], 2);
  EXPECT_DOUBLE_EQ(limits.ratio[1], -3.0);
  EXPECT_DOUBLE_EQ(limits.factor, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(opt_.system.update[0], 0.5 * 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(opt_.system.update[1], -2.0);
}

}  // namespace
}  // namespace kald::testing

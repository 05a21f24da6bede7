#include "predictive_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "final_run.h"
#include "kalddata.h"
#include "upgrade_fixture.h"
#include "upgrade_solution.h"

namespace kald::testing {
namespace {

// The straight line y = a x + b at x = 1..5 (observations 2.1, 3.9, 6.2, 7.8, 10.1) with the
// prediction y6 = 6a + b as a sixth row of weight 0. The least-squares optimum is (1.99, 0.05)
// with phi 0.107; with g = (6, 1), (J'J)^-1 g = (0.3, -0.7) and g'(J'J)^-1 g = 1.1, so the
// extremes of the prediction at phi = 1.207 are (1.99, 0.05) +- (0.3, -0.7).
class PredictiveUpgradeTest : public UpgradeCaseTest {
 protected:
  void set_prediction_case(std::vector<double> start, std::int32_t direction) {
    reset_estimation_state();
    state_.modval.deallocate();
    state_.predictive = PredictiveState{};
    opt_ = OptimisationState{};
    set_case({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, {2.1, 3.9, 6.2, 7.8, 10.1, 0.0},
             {1, 1, 1, 1, 1, 0}, start);
    kalddata.pd0 = 1.207;
    kalddata.pd1 = 1.25;
    state_.prediction_active = 1;
    state_.prediction_direction = direction;
  }
  // The Lagrange upgrade for lambda 0, before any scaling.
  std::vector<double> lagrange_upgrade() {
    std::int32_t flag = 0;
    EXPECT_EQ(form_upgrade_system(state_, opt_, false, flag), FormOutcome::formed);
    EXPECT_EQ(solve_upgrade(state_, opt_, 0.0, 1, true, flag), SolveOutcome::solved);
    return opt_.system.update;
  }
};

TEST_F(PredictiveUpgradeTest, LagrangeStepReachesTheConstrainedExtremeInEitherDirection) {
  for (const std::int32_t direction : {1, -1}) {
    SCOPED_TRACE(direction);
    set_prediction_case({1.0, 1.0}, direction);
    const std::vector<double> u = lagrange_upgrade();
    const double a = 1.0 + u[0];
    const double b = 1.0 + u[1];
    EXPECT_NEAR(a, 1.99 + direction * 0.3, 1e-9);
    EXPECT_NEAR(b, 0.05 - direction * 0.7, 1e-9);
    // The scaled step lands on phi = PD0 of the linear model too: at the larger root, which
    // is the Lagrange step itself (t1 = 1) when maximising from here.
    scale_to_target_phi(state_, opt_.system, state_.modval);
    const std::vector<double>& t = opt_.system.update;
    double phi = 0.0;
    for (int k = 1; k <= 5; ++k) {
      const double r = kalddata.oval(k) - ((1.0 + t[0]) * k + (1.0 + t[1]));
      phi += r * r;
    }
    EXPECT_NEAR(phi, 1.207, 1e-9);
    if (direction == 1) {
      EXPECT_NEAR(t[0], u[0], 1e-9);
      EXPECT_NEAR(t[1], u[1], 1e-9);
    } else {
      EXPECT_GT(t[0] / u[0], 1.0);
    }
  }
}

TEST_F(PredictiveUpgradeTest, ScalingLengthensTowardsPd0AndStopsAtTheMinimumWhenUnreachable) {
  // From the optimum, half of the step to the extreme: phi 0.107 lies below PD0, so the step
  // is lengthened to the root t1 = 2.
  set_prediction_case({1.99, 0.05}, 1);
  (void)lagrange_upgrade();
  opt_.system.update = {0.15, -0.35};
  scale_to_target_phi(state_, opt_.system, state_.modval);
  EXPECT_NEAR(opt_.system.update[0], 0.3, 1e-9);
  EXPECT_NEAR(opt_.system.update[1], -0.7, 1e-9);
  EXPECT_NEAR(state_.predictive.second_root, -2.0, 1e-9);
  // PD0 below the least attainable phi: no real root, so the step of least phi along u
  // (from (1, 1), the least-squares step itself) is taken.
  set_prediction_case({1.0, 1.0}, 1);
  kalddata.pd0 = 0.05;
  (void)lagrange_upgrade();
  opt_.system.update = {0.5 * 0.99, 0.5 * -0.95};
  scale_to_target_phi(state_, opt_.system, state_.modval);
  EXPECT_NEAR(opt_.system.update[0], 0.99, 1e-9);
  EXPECT_NEAR(opt_.system.update[1], -0.95, 1e-9);
  // Only the first two rows weighted and u = (-1, 2): the step changes y1 by exactly 1 and y2
  // not at all, so phi(t) = (t - 0.1)^2 + 0.81 and t1 = 0.1 + sqrt(PD0 - 0.81).
  set_prediction_case({1.0, 1.0}, 1);
  for (int k = 3; k <= 5; ++k) kalddata.owght(k) = 0.0;
  (void)lagrange_upgrade();
  opt_.system.update = {-1.0, 2.0};
  scale_to_target_phi(state_, opt_.system, state_.modval);
  const double t1 = 0.1 + std::sqrt(1.207 - 0.81);
  EXPECT_NEAR(opt_.system.update[0], -t1, 1e-9);
  EXPECT_NEAR(opt_.system.update[1], 2.0 * t1, 1e-9);
  EXPECT_NEAR(state_.predictive.second_root, 0.1 - std::sqrt(1.207 - 0.81), 1e-9);
}

TEST_F(PredictiveUpgradeTest, PriorInformationHeldInListsCountsInTheScaling) {
  // The half step of the test above, with rows 5 and 6 held as prior information in the
  // coefficient lists: row 5 still counts, so t1 is still 2.
  set_prediction_case({1.99, 0.05}, 1);
  (void)lagrange_upgrade();
  KaldData& d = kalddata;
  d.nobs = 4;
  d.nprior = 2;
  ASSERT_TRUE(kald_allocate(d.ixpr, 1, 4, 0));
  ASSERT_TRUE(kald_allocate(d.ixpc, 1, 4, 0));
  ASSERT_TRUE(kald_allocate(d.xpval, 1, 4, 0.0));
  d.pr_index = 1;
  d.npr_nonzero = 4;
  const int rows[] = {5, 5, 6, 6};
  const int cols[] = {1, 2, 1, 2};
  for (int j = 1; j <= 4; ++j) {
    d.ixpr(j) = rows[j - 1];
    d.ixpc(j) = cols[j - 1];
    d.xpval(j) = d.x(rows[j - 1], cols[j - 1]);
  }
  opt_.system.update = {0.15, -0.35};
  scale_to_target_phi(state_, opt_.system, state_.modval);
  EXPECT_NEAR(opt_.system.update[0], 0.3, 1e-9);
  EXPECT_NEAR(opt_.system.update[1], -0.7, 1e-9);
}

TEST_F(PredictiveUpgradeTest, TrialWithPhiAbovePd1NeverBeatsABestWithinPd1) {
  set_prediction_case({1.0, 1.0}, -1);  // minimised
  TrialRecord best, trial;
  best.phi = 1.2;
  state_.predictive.best_prediction = 11.0;
  trial.phi = 1.01 * kalddata.pd1;
  state_.predictive.trial_prediction = -1.0e10;
  EXPECT_FALSE(better_predictive_trial(state_, trial, best));
  trial.phi = kalddata.pd1;
  state_.predictive.trial_prediction = 10.9;
  EXPECT_TRUE(better_predictive_trial(state_, trial, best));
  // While the best phi is above PD1 only phi counts.
  best.phi = 5.0;
  trial.phi = 4.0;
  state_.predictive.trial_prediction = 1.0e10;
  EXPECT_TRUE(better_predictive_trial(state_, trial, best));
}

TEST_F(PredictiveUpgradeTest, ExtremePredictionKeptAndItsHistoryEndsTheRun) {
  set_prediction_case({1.0, 1.0}, 1);
  KaldData& d = kalddata;
  d.npredstp = 0;  // NPREDSTP 1: an empty history
  d.abspredstp = 0.0;
  d.relpredstp = 0.0;
  state_.current_phi = 30.31;
  state_.lowest_phi_history.assign(2, 1.0e300);
  start_prediction_tracking(state_);
  EXPECT_EQ(state_.predictive.extreme_prediction, -1.0e300);
  state_.lowest_phi = 30.31;
  // A lower phi above PD1 is a new best point without a prediction.
  state_.iteration_number = 1;
  state_.current_phi = 5.0;
  EXPECT_TRUE(keep_extreme_prediction(state_));
  EXPECT_EQ(state_.predictive.extreme_prediction, -1.0e300);
  // Within PD1 a better prediction is kept with the phi that goes with it.
  state_.iteration_number = 2;
  state_.current_phi = 1.207;
  state_.modval(6) = 13.09;
  EXPECT_TRUE(keep_extreme_prediction(state_));
  EXPECT_EQ(state_.predictive.extreme_prediction, 13.09);
  EXPECT_EQ(state_.lowest_phi, 1.207);
  EXPECT_EQ(state_.lowest_phi_iteration, 2);
  // A lower phi with a worse prediction is not.
  state_.iteration_number = 3;
  state_.current_phi = 0.5;
  state_.modval(6) = 12.0;
  EXPECT_FALSE(keep_extreme_prediction(state_));
  EXPECT_EQ(state_.lowest_phi_iteration, 2);
  EXPECT_TRUE(predictions_close(state_));
  const TerminationText text = predictive_termination_text(state_, 12);
  EXPECT_EQ(text.first, "the  1 most extreme predictions with phi less ");
  EXPECT_EQ(text.second,
            std::string(26, ' ') + "than  1.25     are within a distance of  0.00    ");
}

TEST_F(PredictiveUpgradeTest, FinalObjectiveHistoryLineCarriesTheNoiseOfTheOptimisedSet) {
  // The optimised set (1.99, 0.05) has phi 0.107 from the observations; with PREDNOISE its
  // noise contribution 0.5 belongs to its objective function as well.
  KaldData& d = kalddata;
  for (const std::int32_t noise : {1, 0}) {
    SCOPED_TRACE(noise);
    set_prediction_case({1.99, 0.05}, 1);
    d.jup_par_files = 1;
    d.j_outnam = "hist";
    d.prednoise = noise;
    d.noptmax = 5;
    for (int k = 1; k <= 6; ++k) d.modval_o(k) = 1.99 * k + 0.05;
    state_.current_phi = 0.107 + (noise != 0 ? 0.5 : 0.0);
    state_.lowest_phi = 30.31;
    state_.predictive.current_noise_phi = noise != 0 ? 0.5 : 0.0;
    state_.iteration_number = 2;
    ASSERT_TRUE(keep_extreme_prediction(state_));
    state_.predictive.current_noise_phi = 0.0;  // a later set, not the optimised one
    state_.termination_code = 4;
    ASSERT_EQ(kald_units().open(d.j_ss, "hist._ss", FileAction::write), 0);
    ASSERT_EQ(final_history_lines(state_), 0);
    kald_units().close(d.j_ss);
    const Lines ss = read_lines("hist._ss");
    ASSERT_EQ(ss.size(), 1u);
    std::istringstream fields(ss[0]);
    double count = 0.0, dependents = 0.0, prior = 0.0, total = 0.0;
    fields >> count >> dependents >> prior >> total;
    EXPECT_EQ(count, 2.0);
    EXPECT_NEAR(total, noise != 0 ? 0.607 : 0.107, 1e-6);
    EXPECT_NEAR(dependents, total, 1e-12);
    EXPECT_EQ(prior, 0.0);
  }
}

TEST(PredictionHistory, RelativeFormWhenTheAbsoluteTestFails) {
  kald_data_reset();
  DriverState state;
  state.prediction_direction = 1;
  kalddata.abspredstp = 0.1;
  kalddata.relpredstp = 0.01;
  state.predictive.extreme_prediction = 100.0;
  state.predictive.history = {99.5, 99.2};
  EXPECT_TRUE(predictions_close(state));
  EXPECT_EQ(state.predictive.close_form, 2);
  state.predictive.history = {99.5, 98.0};
  EXPECT_FALSE(predictions_close(state));
  state.predictive.extreme_prediction = 0.0;  // no relative test at zero
  state.predictive.history = {0.5};
  EXPECT_FALSE(predictions_close(state));
}

TEST(PredictiveSwitch, PhiTestsAbovePd1AndPredictionTestsWithin) {
  kald_data_reset();
  KaldData& d = kalddata;
  d.nobs = 1;
  d.pd1 = 1.25;
  d.noptswitch = 2;
  d.phiredswh = 0.1;
  d.relpredswh = 0.01;
  DriverState state;
  state.prediction_direction = 1;
  ASSERT_TRUE(state.modval.allocate(1, 1, 0.0));
  state.predictive.start_prediction = 10.0;
  const struct {
    const char* what;
    double phi0, phi1, prediction, abspredswh;
    std::int32_t iteration, reason;
  } rows[] = {
      {"phi rises above PD1, at once", 2.0, 3.0, 10.0, 0.5, 1, 1},
      {"small phi reduction above PD1", 2.0, 1.9, 10.0, 0.5, 2, 1},
      {"small phi reduction before NOPTSWITCH", 2.0, 1.9, 10.0, 0.5, 1, 0},
      {"large phi reduction", 5.0, 2.0, 10.0, 0.5, 2, 0},
      {"prediction not improved", 1.2, 1.2, 9.0, 0.5, 2, 2},
      {"small absolute improvement", 1.2, 1.2, 10.3, 0.5, 2, 3},
      {"small relative improvement", 1.2, 1.2, 10.05, 0.0, 2, 4},
      {"large improvement", 1.2, 1.2, 10.6, 0.5, 2, 0},
      {"within PD1 before NOPTSWITCH", 1.2, 1.2, 9.0, 0.5, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    d.abspredswh = row.abspredswh;
    state.modval(1) = row.prediction;
    EXPECT_EQ(predictive_switch_reason(state, row.phi0, row.phi1, row.iteration), row.reason);
  }
}

// PD0 1, PD1 2, PD2 10; the prediction is maximised unless a row says otherwise.
struct LambdaRow {
  std::string what;
  std::int32_t trial;
  std::int32_t raises;
  double previous_phi;
  double previous_prediction;
  double phi;
  double prediction;
  double best_phi;
  std::string stop;  // empty: the search goes on with `next_lambda`
  double next_lambda;
  bool maximise = true;
  double abspredlam = 0.5;
  double lambda = 10.0;
};

TEST(PredictiveLambdas, NextLambdaRules) {
  const LambdaRow rows[] = {
      {"phi rises at trial 2 while lowering: turn", 2, 0, 20.0, 5.0, 25.0, 5.0, 20.0, "", 20.0},
      {"phi rises later", 3, 0, 20.0, 5.0, 25.0, 5.0, 20.0, "No more lambdas: phi rising", 0.0},
      {"small reduction above PD2", 3, 0, 20.0, 5.0, 19.9, 5.0, 19.9,
       "No more lambdas: relative phi reduction between lambdas less than 0.0300", 0.0},
      {"small reduction of phi - PD0 below PD2", 3, 0, 5.0, 5.0, 4.95, 5.0, 4.95,
       "No more lambdas: rel. [phi-pd0] reduction between lambdas less than 0.0300", 0.0},
      {"reduction of phi - PD0 goes on lowering", 3, 0, 5.0, 5.0, 4.0, 5.0, 4.0, "", 5.0},
      {"phi above PD1 after the best came within", 3, 0, 1.5, 10.0, 2.5, 11.0, 1.5,
       "No more lambdas: phi has risen above target", 0.0},
      {"phi above PD1 at trial 2: turn", 2, 0, 1.5, 10.0, 2.5, 11.0, 1.5, "", 20.0},
      {"relative prediction change", 3, 0, 1.5, 100.0, 1.5, 100.5, 1.5,
       "No more lambdas: relative prediction change less than   0.0100", 0.0},
      {"absolute prediction change", 3, 0, 1.5, 10.0, 1.5, 10.3, 1.5,
       "No more lambdas: absolute prediction change less than   0.5000", 0.0},
      {"two predictions of 0", 3, 0, 1.5, 0.0, 1.5, 0.0, 1.5,
       "No more lambdas: no change in prediction", 0.0, true, 0.0},
      {"better prediction goes on raising", 3, 1, 1.5, 10.0, 1.5, 12.0, 1.5, "", 20.0},
      {"worse prediction, maximising", 3, 0, 1.5, 12.0, 1.5, 10.0, 1.5,
       "No more lambdas: prediction falling", 0.0},
      {"worse prediction, minimising", 3, 0, 1.5, 10.0, 1.5, 12.0, 1.5,
       "No more lambdas: prediction rising", 0.0, false},
      {"worse prediction at trial 2: turn", 2, 0, 1.5, 12.0, 1.5, 10.0, 1.5, "", 20.0},
      {"worse prediction coming down from above PD1", 3, 0, 3.0, 12.0, 1.5, 10.0, 1.5, "", 5.0},
      // The boundaries: a best phi of PD1 is within it, a phi of PD2 is not above it, a
      // reduction of exactly PHIREDLAM (0.1875 / 6.25) goes on, a comparison prediction of 1
      // still takes the relative test.
      {"best phi at PD1", 3, 0, 1.5, 100.0, 1.5, 100.5, 2.0,
       "No more lambdas: relative prediction change less than   0.0100", 0.0},
      {"phi at PD2", 3, 0, 10.2, 5.0, 10.0, 5.0, 20.0,
       "No more lambdas: rel. [phi-pd0] reduction between lambdas less than 0.0300", 0.0},
      {"phi - PD0 reduced by exactly PHIREDLAM", 3, 0, 7.25, 5.0, 7.0625, 5.0, 7.0625, "", 5.0},
      {"relative change from a prediction of 1", 3, 0, 1.5, 1.0, 1.5, 1.005, 1.5,
       "No more lambdas: relative prediction change less than   0.0100", 0.0},
      {"lowered lambda floored", 3, 0, 5.0, 5.0, 4.0, 5.0, 4.0, "", 1.0e-20, true, 0.5, 1.5e-20},
      // No trial to compare with (reset by a lambda raise for a matrix that is not positive
      // definite): this one counts as the first.
      {"no previous trial", 3, 0, no_phi_yet, 7.0, 4.0, 5.0, 4.0, "", 5.0},
  };
  for (const LambdaRow& row : rows) {
    SCOPED_TRACE(row.what);
    SerialLambdas s;
    s.lambda = row.lambda;
    s.start_lambda = 10.0;
    s.factor = 2.0;
    s.trial = row.trial;
    s.raises = row.raises;
    s.previous_phi = row.previous_phi;
    PredictiveState p;
    p.previous_prediction = row.previous_prediction;
    const PredictiveLambdaSettings settings{1.0,         2.0, 10.0, 0.03, 0.01, row.abspredlam,
                                            row.maximise};
    const std::string stop =
        next_predictive_lambda(s, p, row.phi, row.prediction, false, row.best_phi, settings);
    EXPECT_EQ(stop, row.stop);
    if (row.stop.empty()) {
      EXPECT_DOUBLE_EQ(s.lambda, row.next_lambda);
    }
    EXPECT_EQ(p.previous_prediction, row.prediction);
    if (row.previous_phi >= no_phi_yet) {
      EXPECT_EQ(p.first_prediction, row.prediction);
    }
  }
}

// PD0 1, PD1 3: the target phi is 2. Maximised.
LineSearchSettings search_settings(double mulschfac = 2.0) {
  LineSearchSettings s;
  s.pd0 = 1.0;
  s.pd1 = 3.0;
  s.mulschfac = mulschfac;
  s.nsearch = 6;
  return s;
}

class LineSearchDriving : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
  }
  // A runner that answers each factor with the next scripted (phi, prediction).
  LineSearchStepRunner scripted(std::vector<LineSearchStep> script) {
    return [this, script](double factor, LineSearchStep& step) -> std::int32_t {
      factors.push_back(factor);
      const std::size_t k = std::min(factors.size(), script.size()) - 1;
      step.phi = script[k].phi;
      step.prediction = script[k].prediction;
      return 0;
    };
  }
  std::vector<double> factors;
};

TEST_F(LineSearchDriving, SettledSearchStartsTheNextLambdaAtItsFactorOverRootMulschfac) {
  PredictiveState p;
  LineSearchSettings s = search_settings(4.0);
  s.abspredstp = 1.0;  // a change of 0.1 or less settles
  std::size_t chosen = 0;
  ASSERT_EQ(drive_line_search(p, s, 2.0, 4.0, 10.0, false, scripted({{2.5, 10.05, 0.0}}), chosen),
            0);
  EXPECT_EQ(factors, std::vector<double>{2.0});
  EXPECT_EQ(chosen, 1u);
  EXPECT_TRUE(p.last_search_settled);
  factors.clear();
  s.nsearch = 2;
  // The next lambda starts at 2 / sqrt(4); this one ends unsettled after NSEARCH steps.
  ASSERT_EQ(drive_line_search(p, s, 2.0, 4.0, 10.0, false,
                              scripted({{3.5, 11.0, 0.0}, {3.0, 12.0, 0.0}}), chosen),
            0);
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_DOUBLE_EQ(factors[0], 1.0);
  EXPECT_FALSE(p.last_search_settled);
  factors.clear();
  ASSERT_EQ(drive_line_search(p, s, 2.0, 4.0, 10.0, false, scripted({{2.5, 10.05, 0.0}}), chosen),
            0);
  EXPECT_DOUBLE_EQ(factors[0], 2.0);  // back to INITSCHFAC
}

TEST_F(LineSearchDriving, EqualPhisAboveTargetInBackwardModeEndWithoutANonFiniteStep) {
  PredictiveState p;
  std::size_t chosen = 0;
  // phi0 4 above T: the first step raises phi to 6, the step back (factor -1) gives 6 again.
  ASSERT_EQ(drive_line_search(p, search_settings(), 1.0, 4.0, 10.0, false,
                              scripted({{6.0, 11.0, 0.0}, {6.0, 10.5, 0.0}}), chosen),
            0);
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_DOUBLE_EQ(factors[1], 1.0 * (2.0 - 4.0) / (6.0 - 4.0));
  for (const double f : factors) EXPECT_TRUE(std::isfinite(f));
  EXPECT_EQ(chosen, 1u);  // no step within PD1: the lowest phi, the earliest on a tie
  EXPECT_FALSE(p.last_search_settled);
}

TEST_F(LineSearchDriving, RunnerFailureEndsTheSearchWithItsFlag) {
  PredictiveState p;
  std::size_t chosen = 7;
  const LineSearchStepRunner failing = [](double, LineSearchStep&) { return 1; };
  EXPECT_EQ(drive_line_search(p, search_settings(), 1.0, 4.0, 10.0, false, failing, chosen), 1);
  EXPECT_EQ(chosen, 0u);
}

}  // namespace
}  // namespace kald::testing

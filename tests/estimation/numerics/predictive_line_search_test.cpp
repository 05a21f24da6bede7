#include "predictive_line_search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kald::testing {
namespace {

// PD0 1, PD1 3: the target phi T is 2. The prediction is maximised.
LineSearchSettings settings() {
  LineSearchSettings s;
  s.pd0 = 1.0;
  s.pd1 = 3.0;
  s.relpredstp = 0.0;
  s.abspredstp = 0.0;
  s.mulschfac = 2.0;
  s.nsearch = 8;
  s.maximise = true;
  return s;
}

TEST(PredictiveLineSearch, FirstFactorFollowsASettledSearchOfThePreviousLambda) {
  EXPECT_DOUBLE_EQ(PredictiveLineSearch::first_factor(0.5, 4.0, true, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(PredictiveLineSearch::first_factor(0.5, 4.0, false, 2.0), 0.5);
  EXPECT_DOUBLE_EQ(PredictiveLineSearch::first_factor(0.5, 4.0, true, -2.0), 0.5);
  EXPECT_DOUBLE_EQ(PredictiveLineSearch::first_factor(0.5, 1.0, true, 2.0), 0.5);
}

TEST(PredictiveLineSearch, FirstStepRaisingPhiFromAboveTargetStepsBackThenBySecants) {
  PredictiveLineSearch search(settings(), 4.0, 10.0);  // above T = 2
  LineSearchNext n = search.next({6.0, 11.0, 1.0});
  ASSERT_EQ(n.exit, LineSearchExit::go_on);
  EXPECT_DOUBLE_EQ(n.factor, 1.0 * (2.0 - 4.0) / (6.0 - 4.0));  // -1
  n = search.next({3.0, 9.5, -1.0});
  ASSERT_EQ(n.exit, LineSearchExit::go_on);
  // Secant through (1, 6) and (-1, 3) to phi 2: f = -1 + (2 - 3) / (6 - 3) x (1 - -1).
  EXPECT_DOUBLE_EQ(n.factor, -1.0 + (2.0 - 3.0) / (6.0 - 3.0) * (1.0 - -1.0));
}

TEST(PredictiveLineSearch, EqualPhisInBackwardModeEndTheSearchUnsettled) {
  PredictiveLineSearch search(settings(), 4.0, 10.0);
  ASSERT_EQ(search.next({6.0, 11.0, 1.0}).exit, LineSearchExit::go_on);
  const LineSearchNext n = search.next({6.0, 10.5, -1.0});  // phi 2 = phi 1, above T
  EXPECT_EQ(n.exit, LineSearchExit::not_settled);
  EXPECT_TRUE(std::isfinite(n.factor));
}

TEST(PredictiveLineSearch, StepBelowTargetWithWorsePredictionInterpolatesLinearly) {
  PredictiveLineSearch search(settings(), 4.0, 10.0);
  const LineSearchNext n = search.next({1.0, 9.0, 2.0});  // below T, prediction worse
  ASSERT_EQ(n.exit, LineSearchExit::go_on);
  // Between factor 0 (phi 4) and factor 2 (phi 1): phi 2 at f = 2 x (4 - 2) / (4 - 1).
  EXPECT_DOUBLE_EQ(n.factor, 2.0 * 2.0 / 3.0);
  EXPECT_GT(n.factor, 0.0);
  EXPECT_LT(n.factor, 2.0);
}

TEST(PredictiveLineSearch, ParabolaThroughThreeStepsReachesTheTarget) {
  // phi = f^2 + 1 from the set at phi 1 (below T): the steps climb until phi passes T, and the
  // parabola through the three steps is solved for phi = T at f = 1.
  LineSearchSettings s = settings();
  s.mulschfac = 3.0;
  PredictiveLineSearch search(s, 1.0, 10.0);
  LineSearchNext n = search.next({1.0 + 0.25, 10.5, 0.5});
  ASSERT_EQ(n.exit, LineSearchExit::go_on);
  EXPECT_DOUBLE_EQ(n.factor, 1.5);
  n = search.next({1.0 + 2.25, 11.0, 1.5});  // above T: the bracket rule
  ASSERT_EQ(n.exit, LineSearchExit::go_on);
  EXPECT_NEAR(n.factor, 1.0, 1e-12);
  // From step 3 on a phi between T and PD1 settles the search.
  n = search.next({2.0 + 1e-3, 10.9, 1.0});
  EXPECT_EQ(n.exit, LineSearchExit::settled);
}

TEST(PredictiveLineSearch, SettlesOnASmallPredictionChangeAndStopsAfterNsearchSteps) {
  LineSearchSettings s = settings();
  s.abspredstp = 1.0;  // 0.1 x ABSPREDSTP
  PredictiveLineSearch settled(s, 4.0, 10.0);
  EXPECT_EQ(settled.next({3.0, 10.05, 1.0}).exit, LineSearchExit::settled);
  s.abspredstp = 0.0;
  s.nsearch = 1;
  PredictiveLineSearch limited(s, 4.0, 10.0);
  EXPECT_EQ(limited.next({3.5, 11.0, 1.0}).exit, LineSearchExit::not_settled);
}

TEST(PredictiveLineSearch, ChoiceTakesTheBestPredictionWithinPd1ElseTheLowestPhi) {
  PredictiveLineSearch search(settings(), 4.0, 10.0);
  (void)search.next({3.5, 11.0, 1.0});
  (void)search.next({2.5, 12.0, 2.0});
  (void)search.next({2.9, 12.0, 4.0});
  EXPECT_EQ(search.chosen(), 2u);  // 12 first reached at step 2, within PD1 3
  PredictiveLineSearch above(settings(), 9.0, 10.0);
  (void)above.next({8.0, 11.0, 1.0});
  (void)above.next({7.0, 12.0, 2.0});
  EXPECT_EQ(above.chosen(), 2u);
}

}  // namespace
}  // namespace kald::testing

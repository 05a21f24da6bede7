#include "weight_factor_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kald {
namespace {

// Synthetic objective functions of the factor, with a record of the trials.
struct Curves {
  std::function<double(double)> phim;
  std::function<double(double)> phir = [](double mu) { return 1.0 / mu; };
  std::function<bool(double)> singular = [](double) { return false; };
  std::vector<double> mus;
  std::vector<double> lambdas;
  weight_trial trial() {
    return [this](double mu, double lambda) {
      mus.push_back(mu);
      lambdas.push_back(lambda);
      WeightTrialResult r;
      if (singular(mu)) {
        r.outcome = WeightTrialOutcome::singular;
        return r;
      }
      r.phim = phim(mu);
      r.phir = phir(mu);
      r.phi = r.phim + mu * mu * r.phir;
      return r;
    };
  }
};

WeightSearchSettings settings(double mu0, double target) {
  WeightSearchSettings s;
  s.mu0 = mu0;
  s.phimlim = target;
  s.wffac = 2.0;
  s.wfmin = 1e-3;
  s.wfmax = 100.0;
  s.wftol = 0.01;
  return s;
}

TEST(WeightFactorSearchTest, TargetMetAtTheCurrentFactor) {
  Curves c;
  c.phim = [](double mu) { return 10.0 * mu; };
  const WeightSearchResult r = search_weight_factor(settings(1.0, 10.05), c.trial());
  EXPECT_EQ(r.end, WeightSearchEnd::found);
  EXPECT_EQ(r.mu, 1.0);
  EXPECT_EQ(c.mus.size(), 1u);
}

TEST(WeightFactorSearchTest, LinearCurveBracketedAfterTwoStepsIsSolvedByInterpolation) {
  for (double target : {15.0, 17.5}) {  // rising from below the target
    Curves c;
    c.phim = [](double mu) { return 10.0 * mu; };
    const WeightSearchResult r = search_weight_factor(settings(1.0, target), c.trial());
    ASSERT_EQ(c.mus.size(), 3u);
    EXPECT_EQ(c.mus[1], 2.0);
    EXPECT_NEAR(c.mus[2], target / 10.0, 1e-14);
    EXPECT_NEAR(r.mu, target / 10.0, 1e-14);
  }
  Curves down;  // falling from above: one step down brackets it
  down.phim = [](double mu) { return 10.0 * mu; };
  const WeightSearchResult r = search_weight_factor(settings(1.0, 7.0), down.trial());
  ASSERT_EQ(down.mus.size(), 3u);
  EXPECT_EQ(down.mus[1], 0.5);
  EXPECT_NEAR(r.mu, 0.7, 1e-14);
}

TEST(WeightFactorSearchTest, TargetBeyondReachEndsAtTheBounds) {
  Curves up;
  up.phim = [](double mu) { return mu; };  // always below the target, phir falling
  WeightSearchResult r = search_weight_factor(settings(1.0, 1e6), up.trial());
  EXPECT_EQ(r.mu, 100.0);
  EXPECT_TRUE(at_upper_factor(r.mu, 100.0));
  for (double l : up.lambdas) EXPECT_EQ(l, 0.0);

  Curves down;
  down.phim = [](double mu) { return 1e3 * mu; };  // always above, halving at each step
  r = search_weight_factor(settings(1.0, 1e-6), down.trial());
  EXPECT_EQ(r.mu, 1e-3);
  EXPECT_EQ(down.mus.back(), 1.0 / 512.0);
}

TEST(WeightFactorSearchTest, ResultAtUpperBoundRepeatsTheSearchWithDamping) {
  for (const double lambda0 : {0.5, 1.0}) {
    Curves c;
    c.phim = [](double mu) { return mu; };
    WeightSearchSettings s = settings(1.0, 1e6);
    s.lambda0 = lambda0;
    s.rlamfac = 3.0;
    const WeightSearchResult r = search_weight_factor(s, c.trial());
    EXPECT_EQ(r.mu, 100.0);
    std::vector<double> distinct;
    for (double l : c.lambdas)
      if (distinct.empty() || distinct.back() != l) distinct.push_back(l);
    std::vector<double> expected = {0.0};
    for (double l = lambda0; expected.size() < 6; l *= 3.0) expected.push_back(l);
    ASSERT_EQ(distinct.size(), expected.size()) << lambda0;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(distinct[i], expected[i]);
    EXPECT_EQ(r.trials, static_cast<std::int32_t>(c.mus.size()));
  }
}

// Searches that go down, each ending on a different rule (factor steps of 2, tolerance 0.01,
// so h = 0.005), with the trials and the result worked out by hand.
TEST(WeightFactorSearchTest, DownwardSearchesEndWhereTheirRulesSay) {
  struct Case {
    const char* name;
    std::function<double(double)> phim, phir;
    double target;
    std::vector<double> mus;
    double result;
  };
  const auto constant = [](double) { return 1.0; };
  const std::vector<Case> cases = {
      // phim above the target falls by less than the tolerance at the first step down.
      {"slow fall", [](double mu) { return 100.0 + 0.001 * mu; }, constant, 10.0, {1.0, 0.5}, 0.5},
      // 10, 5, then 4.99: within h of 5, and phir no lower, so the result is the newest factor.
      {"fall stalls",
       [](double mu) { return std::max(10.0 * mu, 4.99); },
       constant,
       1.0,
       {1.0, 0.5, 0.25},
       0.25},
      // Below the target with phim rising and phir level: down from the start to 0.5, where phim
      // falls clearly but phir does not, so the result is the factor before, 2.
      {"down from the start", [](double mu) { return mu; }, constant, 10.0, {1.0, 2.0, 0.5}, 2.0},
  };
  for (const Case& k : cases) {
    Curves c;
    c.phim = k.phim;
    c.phir = k.phir;
    const WeightSearchResult r = search_weight_factor(settings(1.0, k.target), c.trial());
    EXPECT_EQ(c.mus, k.mus) << k.name;
    EXPECT_EQ(r.mu, k.result) << k.name;
  }
}

TEST(WeightFactorSearchTest, SingularTrialsRestartAtTheLowerBoundThenStepUp) {
  Curves c;
  c.phim = [](double mu) { return 50.0 * mu; };
  c.singular = [](double mu) { return mu == 1.0 || mu == 1e-3; };
  const WeightSearchResult r = search_weight_factor(settings(1.0, 0.01), c.trial());
  ASSERT_GE(c.mus.size(), 3u);
  EXPECT_EQ(c.mus[0], 1.0);
  EXPECT_EQ(c.mus[1], 1e-3);
  EXPECT_EQ(c.mus[2], 2e-3);
  EXPECT_EQ(r.mu, 2e-3);  // above the target next to a failed point
  EXPECT_EQ(r.nsing, 1);

  Curves once;  // singular only at mu0: the restarted search goes on from the lower bound
  once.phim = [](double mu) { return 10.0 * mu; };
  once.singular = [](double mu) { return mu == 1.0; };
  const WeightSearchResult s = search_weight_factor(settings(1.0, 0.03), once.trial());
  EXPECT_EQ(once.mus[1], 1e-3);
  EXPECT_NEAR(s.mu, 3e-3, 1e-15);
}

TEST(WeightFactorSearchTest, TrialRequestsEndTheSearch) {
  for (auto outcome : {WeightTrialOutcome::stop, WeightTrialOutcome::failure,
                       WeightTrialOutcome::previous_and_return}) {
    const weight_trial trial = [outcome](double, double) {
      WeightTrialResult r;
      r.outcome = outcome;
      return r;
    };
    const WeightSearchResult r = search_weight_factor(settings(2.0, 1.0), trial);
    EXPECT_EQ(r.trials, 1);
    if (outcome == WeightTrialOutcome::previous_and_return) {
      EXPECT_EQ(r.end, WeightSearchEnd::returned);
      EXPECT_EQ(r.mu, 2.0);
    }
  }
}

}  // namespace
}  // namespace kald

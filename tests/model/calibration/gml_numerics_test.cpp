// The algebra of one local-search iteration on small records without model runs: upgrade
// direction and length, the bounds and freezing rules, the secant update, sensitivities and
// covariance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration_core.h"
#include "gml_normal_equations.h"
#include "jacobian.h"
#include "parameter_upgrade.h"
#include "sensitivities.h"

namespace {

// Parameters p1.. ("none", bounds -10 and 10, group g) and observations o1.. of weight 1
// whose residual (observed minus base simulated) is given.
KALDControlFile bare_record(int npar, const std::vector<double>& residuals) {
  // Everything in the record is one-based to match the numerical routines: groups, params,
  // obsgroups and obs each get one entry more than their count, and slot 0 is filler. Loops
  // therefore run from 1 to the count inclusive, and residuals[i - 1] feeds obs[i].
  KALDControlFile k{};
  k.kaldmode = "estimation";
  k.npar = npar;
  k.nobs = static_cast<int64_t>(residuals.size());
  k.npargp = 1;
  k.nobsgp = 1;
  k.groups.resize(2);
  k.groups[1].pargpnme = "g";
  k.groups[1].forcen = "always_2";
  k.params.resize(npar + 1);
  for (int i = 1; i <= npar; ++i) {
    ParameterEntry& p = k.params[i];
    p.parnme = "p" + std::to_string(i);
    p.partrans = "none";
    p.parlbnd = -10;
    p.parubnd = 10;
    p.pargp = "g";
  }
  k.obsgroups.resize(2);
  k.obsgroups[1].obgnme = "obs";
  k.obs.resize(residuals.size() + 1);
  for (size_t i = 1; i <= residuals.size(); ++i) {
    k.obs[i].obsnme = "o" + std::to_string(i);
    k.obs[i].obsval = residuals[i - 1];
    k.obs[i].weight = 1;
    k.obs[i].obgnme = "obs";
  }
  // Both calls depend on partrans and partied, so they come after the parameter loop. The matrices
  // helper takes its column count from k.nadj, so a test that ties or fixes a parameter afterwards
  // has to count again; switching "none" to "log" leaves the parameter adjustable and needs no
  // recount.
  NumAdjustableParams(k);
  DetermineTiedParamRatios(k);
  return k;
}

// Dense one-based inputs for the routines under test: j has the observation rows first and the
// prior rows after them, w is the square weight matrix over the same rows, and a holds the prior
// coefficients. Sizes are read from the record on construction, so nprior and the observation
// weights must be set before this is built. Dimensions that could be zero are raised to 1.
struct matrices {
  owned_dmatrix j;
  owned_dmatrix w;
  owned_dmatrix a;
  matrices(const KALDControlFile& k, const std::vector<std::vector<double>>& rows)
      : j(k.nobs + k.nprior, k.nadj > 0 ? k.nadj : 1),
        w(k.nobs + k.nprior, k.nobs + k.nprior),
        a(k.nprior > 0 ? k.nprior : 1, k.nadj > 0 ? k.nadj : 1) {
    // Zeroing first lets a test pass short or missing rows, and leaves w diagonal.
    j.fill(0.0);
    w.fill(0.0);
    a.fill(0.0);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Shifts the zero-based literals to one-based cells. There may be no more rows than nobs +
      // nprior and no more entries in a row than nadj.
      for (size_t c = 0; c < rows[i].size(); ++c) j[i + 1][c + 1] = rows[i][c];
    }
    // w carries squared weights, while the records carry plain ones. The diagonal cells of the
    // prior rows stay 0 here, so a test that wants a prior item to count through w sets that cell
    // itself, such as m.w[2][2] or m.w[4][4].
    for (int64_t i = 1; i <= k.nobs; ++i) w[i][i] = k.obs[i].weight * k.obs[i].weight;
  }
};

std::string file_text(std::FILE* f) {
  // A stream open for update needs a flush or a reposition between writing and reading. Reading
  // then stops at end of file, and the whole content since creation is returned.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  return text;
}

// Damping multiplies the diagonal by 1 + lambda instead of adding lambda to it: with N = 14 and
// lambda 0.5 the step is 9 / 21, whereas an additive term would give 9 / 14.5. The step also has
// to stay short, since this routine computes the damped step without stretching it to the best
// length.
TEST(ParameterUpgrade, OneParameterStepIsDampedGaussNewton) {
  for (double lambda : {0.0, 0.5, 10.0}) {
    KALDControlFile k = bare_record(1, {1.0, -2.0, 4.0});
    k.rlambda1 = lambda;
    matrices m(k, {{1.0}, {2.0}, {3.0}});
    double u[2] = {};
    GMLParameterUpgrade1a2(m.j.get(), m.a.get(), m.w.get(), k, u);
    // JᵀWr = 1 - 4 + 12, N = 14
    EXPECT_NEAR(u[1], 9.0 / (14.0 * (1.0 + lambda)), 1e-12) << lambda;
  }
}

// At the least-squares solution the remaining residual is orthogonal to each Jacobian column,
// which checks the solve without a second solver. Here N = [4 6; 6 14] and the right side is (2.5,
// 4.5), so u = (0.4, 0.15) and the remaining residuals 0.6, -0.05, -1.7, 1.15 sum to zero.
TEST(ParameterUpgrade, ZeroLambdaSolvesTheNormalEquations) {
  KALDControlFile k = bare_record(2, {1.0, 0.5, -1.0, 2.0});
  matrices m(k, {{1, 0}, {1, 1}, {1, 2}, {1, 3}});
  double u[3] = {};
  GMLParameterUpgrade1a2(m.j.get(), m.a.get(), m.w.get(), k, u);
  for (int c = 1; c <= 2; ++c) {
    double orthogonality = 0.0;
    for (int i = 1; i <= 4; ++i) {
      orthogonality += m.j[i][c] * (k.obs[i].obsval - m.j[i][1] * u[1] - m.j[i][2] * u[2]);
    }
    EXPECT_NEAR(orthogonality, 0.0, 1e-12);
  }
}

TEST(OptimalUpgradeLength, ScalesToTheMinimumAlongTheDirection) {
  // The minimum along (1, 1) of the residuals (3, 3) with J = I is the vector itself.
  const struct {
    double given;
    double expected;
  } cases[] = {{3.0, 3.0}, {6.0, 3.0}, {-1.5, 3.0}, {0.0, 0.0}};
  // The scale factor is (u·JᵀWr) / (uᵀNu). For 6 it is 36 / 72 = 0.5, and for -1.5 it is -9 / 4.5
  // = -2, so a direction pointing uphill is turned round. The zero vector would give 0 / 0 and has
  // to come back unchanged.
  for (const auto& c : cases) {
    KALDControlFile k = bare_record(2, {3.0, 3.0});
    matrices m(k, {{1, 0}, {0, 1}});
    double u[3] = {0.0, c.given, c.given};
    OptimalUpgradeLength(m.j.get(), m.a.get(), m.w.get(), k, u);
    EXPECT_DOUBLE_EQ(u[1], c.expected) << c.given;
    EXPECT_DOUBLE_EQ(u[2], c.expected) << c.given;
  }
}

// One call of UpdateParameters2 with its starting point and full outcome. All vectors have one
// entry per parameter and are zero-based, unlike the record.
struct bound_case {
  const char* name;
  std::vector<double> start;  // stored values of p1..pn
  std::vector<double> upgrade;
  std::vector<double> residuals;  // with J = I, descent component k is 2·residual k
  std::vector<double> expected;
  // What the upgrade vector must hold on return. It is rewritten to the step really taken, so a
  // cut or frozen parameter shows its shortened or zero step.
  std::vector<double> expected_upgrade;
  // Expected both on standard output and in the record file, in the order in which the parameters
  // freeze.
  std::string messages;
  int64_t frozen;
};

// p1 has upper bound 1 and p2 lower bound -1; the others keep -10 and 10.
void set_bounds(KALDControlFile& k) {
  k.params[1].parubnd = 1.0;
  // One case has a single parameter, and params[2] does not exist there.
  if (k.npar >= 2) k.params[2].parlbnd = -1.0;
}

class BoundsAndFreezing : public ::testing::TestWithParam<bound_case> {};

TEST_P(BoundsAndFreezing, ValueIsStartPlusUpgradeAndFreezesAreAnnounced) {
  const bound_case& t = GetParam();
  const int n = static_cast<int>(t.start.size());
  KALDControlFile k = bare_record(n, t.residuals);
  set_bounds(k);
  std::vector<std::vector<double>> identity(n, std::vector<double>(n, 0.0));
  // With J = I, unit weights and no damping set by the test, the reduced solve for a free
  // parameter yields simply its residual, so the expected values can be read off the case.
  for (int i = 0; i < n; ++i) identity[i][i] = 1.0;
  matrices m(k, identity);
  std::vector<int64_t> map = adjustable_map(k);
  for (int i = 1; i <= n; ++i) {
    ParameterEntry& p = k.params[i];
    p.parval = t.start[i - 1];
    // The flags describe the position before the step and are set by the caller. They separate a
    // parameter that already sits at its bound, which may freeze, from one that reaches it during
    // this step, which is merely cut.
    p.at_upper = p.parval >= p.parubnd;
    p.at_lower = p.parval <= p.parlbnd;
  }
  std::vector<double> u(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) u[i] = t.upgrade[i - 1];
  std::FILE* rec = std::tmpfile();
  ::testing::internal::CaptureStdout();
  UpdateParameters2(m.j.get(), m.a.get(), m.w.get(), k, u.data(), map.data(), rec);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, t.messages);
  EXPECT_EQ(file_text(rec), t.messages);
  std::fclose(rec);
  EXPECT_EQ(k.nfrozen, t.frozen);
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(k.params[i].parval, t.expected[i - 1], 1e-12) << "p" << i;
    EXPECT_NEAR(u[i], t.expected_upgrade[i - 1], 1e-12) << "p" << i;
    // A caller rejects a trial by subtracting u from parval, so the returned vector must explain
    // the whole move of a free parameter, including after a cut at the bound.
    if (k.params[i].frozen == 0) {
      EXPECT_NEAR(k.params[i].parval, t.start[i - 1] + u[i], 1e-12) << "p" << i;
    }
  }
}

// The text starts with the quote that closes the parameter name. This message belongs to a freeze
// where both the step and the descent direction point out of bounds.
const std::string kGradientOut = "\" frozen: gradient and update vectors out of bounds\n";
// The fallback message: the step leaves the bound but the descent direction does not, and no other
// parameter froze to trigger a new solve.
const std::string kUpdateOut = "\" frozen: update vectors out of bounds\n";

// A parameter at its bound freezes when step and descent both point outwards; the rest are then
// solved again, and the test repeats. In the two-freeze case p3 enters with 7.0 and leaves with
// its residual 0.25. A parameter pushed out while descent points in gets another chance if
// something else froze: with residual -1, p1 moves from 1 to 0. With nothing else frozen it
// freezes by the fallback. A zero descent component does not count as pointing out. An overshoot
// of 5e-9 is clamped, whereas 0.5 freezes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsAndFreezing,
    ::testing::Values(
        bound_case{"CrossedBoundCutsTheStep", {0.5}, {2.0}, {0.0}, {1.0}, {0.5}, "", 0},
        bound_case{"PushedOutWhileDescentPointsInFreezesByFallback",
                   {1.0, 0.0},
                   {0.5, 0.0},
                   {-1.0, 0.0},
                   {1.0, 0.0},
                   {0.0, 0.0},
                   "      parameter \"p1" + kUpdateOut,
                   1},
        bound_case{"TwoFreezesThenReducedSolve",
                   {1.0, -1.0, 0.0},
                   {0.5, -0.5, 7.0},
                   {1.0, -1.0, 0.25},
                   {1.0, -1.0, 0.25},
                   {0.0, 0.0, 0.25},
                   "      parameter \"p1" + kGradientOut + "      parameter \"p2" + kGradientOut,
                   2},
        bound_case{"PushedOutWhileDescentPointsInLeavesTheBoundInTheReducedSolve",
                   {1.0, -1.0},
                   {0.5, -0.5},
                   {-1.0, -1.0},
                   {0.0, -1.0},
                   {-1.0, 0.0},
                   "      parameter \"p2" + kGradientOut,
                   1},
        bound_case{"LowerCrossingCutsTheStepAtTheBound",
                   {0.0, 0.0},
                   {0.0, -3.0},
                   {0.0, 0.0},
                   {0.0, -1.0},
                   {0.0, -1.0},
                   "",
                   0},
        bound_case{"AtLowerBoundPushedOutWithDescentOutFreezesInTheFirstPass",
                   {1.0, -1.0},
                   {0.0, -0.5},
                   {0.0, -1.0},
                   {1.0, -1.0},
                   {0.0, 0.0},
                   "      parameter \"p2" + kGradientOut,
                   1},
        bound_case{"FreeParameterAtItsLowerBoundWithNoStepStaysFree",
                   {1.0, -1.0},
                   {0.5, 0.0},
                   {1.0, 0.0},
                   {1.0, -1.0},
                   {0.0, 0.0},
                   "      parameter \"p1" + kGradientOut,
                   1},
        bound_case{"DescentExactlyOnTheLowerBoundFreezesByFallback",
                   {0.0, -1.0},
                   {0.0, -0.5},
                   {0.0, 0.0},
                   {0.0, -1.0},
                   {0.0, 0.0},
                   "      parameter \"p2" + kUpdateOut,
                   1},
        bound_case{"ReducedSolvePushesALeftBoundBackOutAndFreezesIt",
                   {1.0, -1.0, 0.0},
                   {0.5, 0.5, 0.0},
                   {1.0, -1.0, 0.0},
                   {1.0, -1.0, 0.0},
                   {0.0, 0.0, 0.0},
                   "      parameter \"p1" + kGradientOut + "      parameter \"p2" + kGradientOut,
                   2},
        bound_case{"OvershootWithinTheToleranceIsClampedWithoutFreezing",
                   {0.0, -1.0},
                   {0.0, -5e-9},
                   {0.0, 0.0},
                   {0.0, -1.0},
                   {0.0, 0.0},
                   "",
                   0}),
    [](const ::testing::TestParamInfo<bound_case>& info) { return std::string(info.param.name); });

TEST(BoundsAndFreezingLog, LogParameterAtLowerBoundAndTiedChildOfLogParent) {
  KALDControlFile k = bare_record(3, {0.0, 0.0});
  ParameterEntry& parent = k.params[1];
  parent.partrans = "log";
  // For a "log" parameter the value and both bounds are stored as base-10 logarithms, so the start
  // lies exactly on the lower bound.
  parent.parval = std::log10(2.0);
  parent.parlbnd = std::log10(2.0);
  parent.parubnd = 3.0;
  k.params[3].partrans = "tied";
  k.params[3].partied = "p1";
  k.params[3].parval = 6.0;
  // bare_record counted three free parameters. With p3 tied, two remain, which matches the two
  // columns built below, and the ratio is taken on natural values: 6 / 2 = 3.
  NumAdjustableParams(k);
  DetermineTiedParamRatios(k);
  ASSERT_DOUBLE_EQ(k.params[3].tied_ratio, 3.0);
  matrices m(k, {{1, 0}, {0, 1}});
  std::vector<int64_t> map = adjustable_map(k);
  parent.at_lower = 1;
  // p1 is pushed below its bound with zero residuals, so descent gives no outward direction and
  // the fallback freezes it. The child p3 has no column and no entry in u.
  double u[3] = {0.0, -0.5, 0.0};
  std::FILE* rec = std::tmpfile();
  ::testing::internal::CaptureStdout();
  UpdateParameters2(m.j.get(), m.a.get(), m.w.get(), k, u, map.data(), rec);
  ::testing::internal::GetCapturedStdout();
  std::fclose(rec);
  EXPECT_DOUBLE_EQ(parent.parval, std::log10(2.0));
  EXPECT_EQ(parent.frozen, 1);
  EXPECT_NEAR(natural_value(parent, parent.parval), 2.0, 1e-12);
  // The child is recomputed from the parent's natural value, 3 × 2, and so stays where it was when
  // the parent freezes.
  EXPECT_NEAR(k.params[3].parval, 6.0, 1e-12);

  // A move of the parent inside its range carries the child with the natural value.
  parent.frozen = 0;
  // The flag and the counter describe the same state and are reset together.
  k.nfrozen = 0;
  parent.at_lower = 0;
  u[1] = 1.0;
  rec = std::tmpfile();
  UpdateParameters2(m.j.get(), m.a.get(), m.w.get(), k, u, map.data(), rec);
  std::fclose(rec);
  // Adding 1 to the stored logarithm multiplies the natural value by ten: 2 becomes 20 and the
  // child 60.
  EXPECT_NEAR(k.params[3].parval, 3.0 * 20.0, 1e-9);
}

// Lambda trials of one iteration, each undone by the caller as a rejected trial is: a zero step
// at a bound keeps the parameter at that bound, and a freeze is announced once.
TEST(BoundsAndFreezing, AtBoundFlagsOutlastAZeroStepAndAFreezeIsAnnouncedOnce) {
  const struct {
    double start[2];
    std::vector<double> residuals;
    double push[2];
    std::string message;
  } cases[] = {
      {{1.0, 0.0}, {1.0, 0.0}, {0.5, 0.0}, "      parameter \"p1" + kGradientOut},
      {{0.0, -1.0}, {0.0, -1.0}, {0.0, -0.5}, "      parameter \"p2" + kGradientOut},
  };
  for (const auto& c : cases) {
    KALDControlFile k = bare_record(2, c.residuals);
    set_bounds(k);
    matrices m(k, {{1, 0}, {0, 1}});
    std::vector<int64_t> map = adjustable_map(k);
    for (int i = 1; i <= 2; ++i) {
      ParameterEntry& p = k.params[i];
      p.parval = c.start[i - 1];
      p.at_upper = p.parval >= p.parubnd;
      p.at_lower = p.parval <= p.parlbnd;
    }
    std::FILE* rec = std::tmpfile();
    // Each call is one trial and its rejection. The undo restores values and flags but leaves
    // frozen and nfrozen alone, so a freeze lasts across the trials.
    auto trial = [&](double u1, double u2) {
      double u[3] = {0.0, u1, u2};
      ::testing::internal::CaptureStdout();
      UpdateParameters2(m.j.get(), m.a.get(), m.w.get(), k, u, map.data(), rec);
      const std::string out = ::testing::internal::GetCapturedStdout();
      for (int i = 1; i <= 2; ++i) {
        ParameterEntry& p = k.params[i];
        p.parval -= u[i];
        // A flag is dropped when the restored value lies strictly inside the bound. A parameter
        // that started on the bound comes back to it and keeps its flag.
        if (p.parval < p.parubnd) p.at_upper = 0;
        if (p.parval > p.parlbnd) p.at_lower = 0;
      }
      return out;
    };
    // A zero step must not clear the flag. If it did, the next outward push would count as a plain
    // crossing, be cut to zero and never freeze or print the message expected below.
    EXPECT_EQ(trial(0.0, 0.0), "");
    EXPECT_EQ(trial(c.push[0], c.push[1]), c.message);
    // The parameter is already frozen, so the same push is suppressed silently and nfrozen stays
    // at 1 instead of counting it twice.
    EXPECT_EQ(trial(c.push[0], c.push[1]), "");
    EXPECT_EQ(k.nfrozen, 1);
    EXPECT_DOUBLE_EQ(k.params[1].parval, c.start[0]);
    EXPECT_DOUBLE_EQ(k.params[2].parval, c.start[1]);
    std::fclose(rec);
  }
}

TEST(BoundsAndFreezing, InsensitiveParameterIsLeftOutAndTheStepScaledOverObservationsAndPrior) {
  // One observation (derivative 1, residual 2) and the prior item p1 = 1 of weight 1: with
  // lambda 1 the damped step 3 / (2·2) = 0.75 is stretched to the minimum along it, 1.5.
  KALDControlFile k = bare_record(2, {2.0});
  k.nprior = 1;
  k.prior.resize(2);
  k.prior[1].pival = 1.0;
  k.prior[1].weight = 1.0;
  k.rlambda1 = 1.0;
  matrices m(k, {{1, 0}, {1, 0}});
  // The helper fills the observation weights alone, so the prior item's squared weight and its
  // coefficient in a are entered by hand. The second Jacobian row is that prior item.
  m.w[2][2] = 1.0;
  m.a[1][1] = 1.0;
  // The held flag and nheld have to agree, as they would after CheckForInsensitiveParameters. With
  // a held parameter the incoming vector is discarded and solved again without it.
  k.params[2].held = 1;
  k.nheld = 1;
  std::vector<int64_t> map = adjustable_map(k);
  // Values that must not survive: if 99 were used as given, p1 would be cut at its bound of 10.
  double u[3] = {0.0, 99.0, 99.0};
  std::FILE* rec = std::tmpfile();
  UpdateParameters2(m.j.get(), m.a.get(), m.w.get(), k, u, map.data(), rec);
  std::fclose(rec);
  // Both rows must enter the scaling. JᵀWr = 2 + 1 = 3 and N = 2 give 3 / 2; with the observation
  // alone the minimum would lie at 2.
  EXPECT_NEAR(u[1], 1.5, 1e-12);
  EXPECT_EQ(u[2], 0.0);
  EXPECT_NEAR(k.params[1].parval, 1.5, 1e-12);
  EXPECT_EQ(k.params[2].parval, 0.0);
}

TEST(SecantUpdate, CorrectsObservationAndPriorRowsByTheRankOneFormula) {
  // d = (0.5, -0.5) in stored units (p1 is "log"), s = dᵀd = 0.5. Observation row (1, 2):
  // J·d = -0.5 against the change 1, e = 3, row (2.5, 0.5). Prior row (2, 0) against A = (1, 1):
  // A·d = 0, J·d = 1, e = -2, row (1, 1).
  KALDControlFile k = bare_record(2, {0.0});
  // The step is the difference of stored values, so this transform must not alter the arithmetic:
  // d stays 1.5 - 1.0 = 0.5 and is not taken between powers of ten.
  k.params[1].partrans = "log";
  k.nprior = 1;
  k.prior.resize(2);
  matrices m(k, {{1, 2}, {2, 0}});
  m.a[1][1] = m.a[1][2] = 1.0;
  // previous_value pairs with sim0 and parval with sim1; the update reads the old and new ends of
  // one step from these four fields.
  k.params[1].previous_value = 1.0;
  k.params[1].parval = 1.5;
  k.params[2].previous_value = 1.0;
  k.params[2].parval = 0.5;
  k.obs[1].sim0 = 10.0;
  k.obs[1].sim1 = 11.0;
  // The e of the comment above is already divided by s: (1 + 0.5) / 0.5 = 3. Each row then gains
  // e·d, here (1.5, -1.5). For the prior row (0 - 1) / 0.5 = -2, which adds (-1, 1).
  EXPECT_EQ(BroydenRankOneUpdate(k, m.j.get(), m.a.get()), 0);
  EXPECT_DOUBLE_EQ(m.j[1][1], 2.5);
  EXPECT_DOUBLE_EQ(m.j[1][2], 0.5);
  EXPECT_DOUBLE_EQ(m.j[2][1], 1.0);
  EXPECT_DOUBLE_EQ(m.j[2][2], 1.0);
}

TEST(SecantUpdate, MeetsTheSecantConditionAndKeepsUnmovedColumns) {
  KALDControlFile k = bare_record(3, {0.0, 0.0});
  matrices m(k, {{1, 2, 3}, {4, 5, 6}});
  // Slot 0 is filler so that the index matches the parameter. The zero for p3 is what must keep
  // its column unchanged.
  const double step[] = {0, 0.5, -0.25, 0.0};
  for (int i = 1; i <= 3; ++i) {
    k.params[i].previous_value = 1.0;
    k.params[i].parval = 1.0 + step[i];
  }
  k.obs[1].sim0 = 10;
  k.obs[1].sim1 = 12;
  k.obs[2].sim0 = -1;
  k.obs[2].sim1 = -3;
  BroydenRankOneUpdate(k, m.j.get(), m.a.get());
  for (int r = 1; r <= 2; ++r) {
    // After the update the Jacobian has to reproduce the observed change exactly. Row 1 goes from
    // (1, 2, 3) to (4.2, 0.4, 3), and 4.2 × 0.5 - 0.4 × 0.25 = 2 = 12 - 10.
    const double predicted = m.j[r][1] * step[1] + m.j[r][2] * step[2] + m.j[r][3] * step[3];
    EXPECT_NEAR(predicted, k.obs[r].sim1 - k.obs[r].sim0, 1e-12);
  }
  EXPECT_DOUBLE_EQ(m.j[1][3], 3.0);
  EXPECT_DOUBLE_EQ(m.j[2][3], 6.0);

  // No step at all leaves the Jacobian as it is.
  for (int i = 1; i <= 3; ++i) k.params[i].parval = k.params[i].previous_value;
  // The simulated values still differ, so the correction has a nonzero numerator over dᵀd = 0. The
  // routine must skip the update and still return 0.
  const double before = m.j[1][1];
  EXPECT_EQ(BroydenRankOneUpdate(k, m.j.get(), m.a.get()), 0);
  EXPECT_DOUBLE_EQ(m.j[1][1], before);
}

TEST(Sensitivities, CompositeSensitivityDividesByTheNumberOfTerms) {
  KALDControlFile k = bare_record(2, {0.0, 0.0, 0.0, 0.0});
  k.params[1].parnme = "ri";
  k.params[1].pargp = "rain";
  k.params[1].parval = 20.0;
  // Weights of zero and below are left out of both the sum and the count. Their derivatives of 100
  // would show at once if they entered; p1 should give sqrt(9 + 16) / 2 = 2.5.
  k.obs[3].weight = 0.0;
  k.obs[4].weight = -1.0;
  matrices m(k, {{3, 0}, {4, 0}, {100, 0}, {100, 0}});
  std::FILE* rec = std::tmpfile();
  std::FILE* sen = std::tmpfile();
  ::testing::internal::CaptureStdout();
  CheckForInsensitiveParameters(k, m.j.get(), m.a.get(), rec);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(k.params[1].sensitivity, 2.5);
  // The second column is zero throughout, so p2 is held and counted, and the message goes to both
  // the console and the record file.
  EXPECT_EQ(k.params[2].held, 1);
  EXPECT_EQ(k.nheld, 1);
  EXPECT_EQ(out, "   Parameter \"p2\" has no effect on observations.\n");
  EXPECT_EQ(file_text(rec), out);
  // With the sixth argument 0 this writes the per-iteration form, which at iteration 1 starts with
  // the case title. The tests below pass 1 and get the closing blocks.
  WriteSenFile(k, m.j.get(), m.a.get(), 1, sen, 0, FileWrite{"case", "", "", "", "", ""});
  const std::string text = file_text(sen);
  // rfind with position 0 matches at the start of the text and nowhere else, which makes it a
  // prefix test.
  EXPECT_EQ(text.rfind("                        PARAMETER SENSITIVITIES: CASE case\n\n\n", 0), 0u);
  EXPECT_NE(text.find("ri\train\t20.000000\t2.500000\n"), std::string::npos);
  std::fclose(rec);
  std::fclose(sen);
}

TEST(Sensitivities, ClosingBlocksPerGroupAndOverall) {
  KALDControlFile k = bare_record(1, {0.0, 0.0});
  k.nobsgp = 2;
  // No observation names this group, so its block must report that instead of dividing by a count
  // of zero.
  k.obsgroups.push_back(ObservationGroupEntry{"empty", 0.0});
  matrices m(k, {{3}, {4}});
  std::FILE* sen = std::tmpfile();
  WriteSenFile(k, m.j.get(), m.a.get(), 2, sen, 1, FileWrite{"case", "", "", "", "", ""});
  const std::string text = file_text(sen);
  std::fclose(sen);
  EXPECT_NE(text.find(" Composite sensitivities for observation group \"obs\" ----->\n\n"
                      " Number of observations with non-zero weight =\t2\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Composite sensitivities for observation group \"empty\" ----->\n\n\n"
                      " No observations/prior_info with non-zero weight belong to this group.\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Composite sensitivities for all observations/prior info ----->\n\n"),
            std::string::npos);
  // WriteSenFile computes sensitivities itself, as no earlier call has done so here. What remains
  // in the record is the overall value, not that of the empty group handled before it.
  EXPECT_DOUBLE_EQ(k.params[1].sensitivity, 2.5);
}

TEST(Sensitivities, PriorItemsEnterByModeAndEachGroupCountsItsOwnMembers) {
  // Observations of derivatives 3 (group obs) and 4 (group b); prior item 1 (group obs,
  // weight 0.5, Jacobian row 5, coefficient 1) and prior item 2 (group b, weight 0).
  KALDControlFile k = bare_record(1, {0.0, 0.0});
  k.nobsgp = 2;
  k.obsgroups.push_back(ObservationGroupEntry{"b", 0.0});
  k.obs[2].obgnme = "b";
  k.nprior = 2;
  k.prior.resize(3);
  k.prior[1].weight = 0.5;
  k.prior[1].obgnme = "obs";
  k.prior[2].weight = 0.0;
  k.prior[2].obgnme = "b";
  // Applies in the regularisation modes. In estimation mode the prior term is 0.5 × 5 = 2.5
  // without this factor.
  k.wfcurrent = 0.5;
  matrices m(k, {{3}, {4}, {5}, {7}});
  m.a[1][1] = 1.0;
  m.a[2][1] = 1.0;
  std::FILE* rec = std::tmpfile();
  // Estimation: (3² + 4² + (0.5 × 5)²) over three terms.
  EXPECT_EQ(CheckForInsensitiveParameters(k, m.j.get(), m.a.get(), rec), 0);
  EXPECT_DOUBLE_EQ(k.params[1].sensitivity, std::sqrt(31.25) / 3.0);
  // Regularisation: the prior item enters as (0.5 × 1 × 0.5)², whatever the Jacobian's row.
  for (const char* mode : {"regularisation", "regularization"}) {
    k.kaldmode = mode;
    CheckForInsensitiveParameters(k, m.j.get(), m.a.get(), rec);
    EXPECT_DOUBLE_EQ(k.params[1].sensitivity, std::sqrt(25.0625) / 3.0) << mode;
  }
  std::fclose(rec);

  // The loop left a regularisation mode behind, in which the prior item would add 0.0625 instead
  // of 6.25 to group obs.
  k.kaldmode = "estimation";
  std::FILE* sen = std::tmpfile();
  WriteSenFile(k, m.j.get(), m.a.get(), 3, sen, 1, FileWrite{"case", "", "", "", "", ""});
  const std::string header =
      " Parameter name    Group          Current value    Sensitivity       \n";
  // Each group divides by its own members. Group obs has one observation and prior item 1: sqrt(9
  // + 6.25) / 2 = 1.952562. Group b has one observation, as its prior item has weight 0: 4 / 1.
  // Overall, sqrt(31.25) / 3 = 1.863390.
  EXPECT_EQ(file_text(sen),
            "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n"
            " Composite sensitivities for observation group \"obs\" ----->\n\n"
            " Number of observations with non-zero weight =\t2\n" +
                header + "p1\tg\t0.000000\t1.952562\n\n\n" +
                " Composite sensitivities for observation group \"b\" ----->\n\n"
                " Number of observations with non-zero weight =\t1\n" +
                header + "p1\tg\t0.000000\t4.000000\n\n\n" +
                " Composite sensitivities for all observations/prior info ----->\n\n"
                " Number of observations with non-zero weight =\t3\n" +
                header + "p1\tg\t0.000000\t1.863390\n");
  std::fclose(sen);

  // The observation-only form: sqrt(3² + 4²) over the two positively weighted observations.
  k.params[1].sensitivity = -1.0;
  // Prior rows are ignored here, and the -1 set beforehand shows that the value is really written.
  // The sum 5 is divided by two terms.
  EXPECT_EQ(ComputeSensitivities(k, m.j.get(), m.w.get()), 0);
  EXPECT_DOUBLE_EQ(k.params[1].sensitivity, 2.5);
}

TEST(Covariance, OneParameterAndTooFewDegreesOfFreedom) {
  KALDControlFile k = bare_record(1, {0.0, 0.0, 0.0});
  k.obs[3].weight = 0.0;  // adds nothing and is not counted
  matrices m(k, {{3}, {4}, {50}});
  owned_dmatrix cov(1, 1), cor(1, 1);
  int16_t singular = 0;
  ParamCovMatrix(m.j.get(), m.w.get(), 2.0, cov.get(), k, singular);
  ASSERT_EQ(singular, 0);
  // phi over the degrees of freedom, times the inverse normal matrix: two weighted observations
  // less one parameter leave 1, and 3² + 4² = 25, so the variance is 0.08.
  EXPECT_DOUBLE_EQ(cov[1][1], 2.0 / 1.0 / 25.0);
  ParamCorCoeffMatrix(cov.get(), cor.get(), k);
  EXPECT_DOUBLE_EQ(cor[1][1], 1.0);

  // One weighted observation for one parameter leaves no degrees of freedom. w is not rebuilt and
  // still holds 1 for this row, so the count has to come from the weights in the record, and the
  // result is a distinct code instead of a division by zero.
  k.obs[2].weight = 0.0;
  ParamCovMatrix(m.j.get(), m.w.get(), 2.0, cov.get(), k, singular);
  EXPECT_EQ(singular, kTooFewDegreesOfFreedom);
}

TEST(Covariance, PriorRowsJoinTheNormalMatrixOnlyInEstimationMode) {
  // The line a + b x at x = 0, 1, 2 with the prior item b of weight 2 (row (0, 1), Q = 4) and
  // phi 6. Estimation: A = [3 3; 3 9], A^-1 = [9 -3; -3 3] / 18 over 3 + 1 - 2 degrees of
  // freedom. Regularisation: A = [3 3; 3 5], A^-1 = [5 -3; -3 3] / 6, the prior item still
  // counted. A prior weight of 0 adds nothing and is not counted.
  const struct {
    const char* mode;
    double prior_weight;
    double cov[3];  // [1][1], [1][2], [2][2]
  } cases[] = {{"estimation", 2.0, {1.5, -0.5, 0.5}},
               {"regularisation", 2.0, {2.5, -1.5, 1.5}},
               {"regularization", 2.0, {2.5, -1.5, 1.5}},
               {"estimation", 0.0, {5.0, -3.0, 3.0}}};
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.mode) + " " + std::to_string(t.prior_weight));
    KALDControlFile k = bare_record(2, {0.0, 0.0, 0.0});
    k.kaldmode = t.mode;
    k.nprior = 1;
    k.prior.resize(2);
    k.prior[1].weight = t.prior_weight;
    matrices m(k, {{1, 0}, {1, 1}, {1, 2}, {0, 1}});
    // w and prior[1].weight must agree: the first feeds the normal matrix, the second decides
    // whether the item is counted.
    m.w[4][4] = t.prior_weight * t.prior_weight;
    owned_dmatrix cov(2, 2), cor(2, 2);
    int16_t singular = 0;
    // With weight 2 the factor is 6 / (3 + 1 - 2) = 3, so in estimation mode cov[1][1] = 3 × 9 /
    // 18 = 1.5, and in the regularisation modes 3 × 5 / 6 = 2.5. With weight 0 one degree of
    // freedom is left and the factor is 6, giving 5.
    ParamCovMatrix(m.j.get(), m.w.get(), 6.0, cov.get(), k, singular);
    ASSERT_EQ(singular, 0);
    EXPECT_NEAR(cov[1][1], t.cov[0], 1e-12);
    EXPECT_NEAR(cov[1][2], t.cov[1], 1e-12);
    EXPECT_NEAR(cov[2][1], t.cov[1], 1e-12);
    EXPECT_NEAR(cov[2][2], t.cov[2], 1e-12);
    ParamCorCoeffMatrix(cov.get(), cor.get(), k);
    const double r = t.cov[1] / std::sqrt(t.cov[0] * t.cov[2]);
    EXPECT_NEAR(cor[1][2], r, 1e-12);
    EXPECT_NEAR(cor[2][1], r, 1e-12);
    EXPECT_NEAR(cor[1][1], 1.0, 1e-12);
    EXPECT_NEAR(cor[2][2], 1.0, 1e-12);
  }
}

// Three observations and two parameters leave one degree of freedom, so the failure comes from the
// zero column alone and is reported as 1.
TEST(Covariance, InsensitiveParameterMakesTheNormalMatrixSingular) {
  KALDControlFile k = bare_record(2, {0.0, 0.0, 0.0});
  matrices m(k, {{1, 0}, {2, 0}, {3, 0}});
  owned_dmatrix cov(2, 2), cor(2, 2);
  int16_t singular = 0;
  ParamCovMatrix(m.j.get(), m.w.get(), 1.0, cov.get(), k, singular);
  EXPECT_EQ(singular, 1);
  cov.fill(0.0);
  cov[1][1] = 4.0;
  // A zero variance would make the correlation 0 / 0. The routine must return 0 for that row and
  // column, its diagonal included, and still give 1 for p1.
  ParamCorCoeffMatrix(cov.get(), cor.get(), k);
  EXPECT_DOUBLE_EQ(cor[1][1], 1.0);
  EXPECT_DOUBLE_EQ(cor[2][2], 0.0);
  EXPECT_DOUBLE_EQ(cor[1][2], 0.0);
}

TEST(JacobianRefresh, SecantCyclicListRotatesOverAdjustableParameters) {
  KALDControlFile k = bare_record(6, {0.0});
  k.params[3].partrans = "fixed";
  NumAdjustableParams(k);
  k.method = 1;
  k.cyclic_columns = 3;
  int64_t position = 0;
  // An empty list means that every column is refreshed, as on the first iteration, where there is
  // no earlier Jacobian to update.
  EXPECT_TRUE(cyclic_refresh_list(k, 1, position).empty());
  // Lists are one-based with a filler 0 in front and hold parameter numbers. The fixed p3 is
  // skipped, and the next list wraps from 6 back to 1; position carries the place between calls.
  EXPECT_EQ(cyclic_refresh_list(k, 2, position), (std::vector<int64_t>{0, 1, 2, 4}));
  EXPECT_EQ(cyclic_refresh_list(k, 3, position), (std::vector<int64_t>{0, 5, 6, 1}));
  EXPECT_EQ(position, 1);

  // A poor iteration with full updating on refreshes every column instead.
  k.full_update = 1;
  k.full_update_threshold = 0.5;
  k.phi_ratio = 0.9;
  EXPECT_TRUE(cyclic_refresh_list(k, 4, position).empty());
  int64_t count = 0;
  // A null list counts all five adjustable parameters at one run each. "switch" with the second
  // argument 1 takes central differences, which doubles that to 10.
  NumberPerturbations(k, 0, nullptr, 4, count);
  EXPECT_EQ(count, 5);
  k.groups[1].forcen = "switch";
  NumberPerturbations(k, 1, nullptr, 4, count);
  EXPECT_EQ(count, 10);

  // A ratio at the threshold is not poor: the rotation goes on, two runs per central column.
  k.phi_ratio = 0.5;
  // The list starts at 2, directly after the last entry before the full refresh, so that refresh
  // did not move position.
  const std::vector<int64_t> list = cyclic_refresh_list(k, 5, position);
  EXPECT_EQ(list, (std::vector<int64_t>{0, 2, 4, 5}));
  NumberPerturbations(k, 1, list.data(), 5, count);
  EXPECT_EQ(count, 6);
}

}  // namespace

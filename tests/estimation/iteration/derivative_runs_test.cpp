/*
 * Runs the two calls of `derclc_` around a small model given as a function, and checks the stored
 * points and the resulting derivative column. Phase 1 writes shifted parameter sets to the
 * parameter register; the test then files the model's outputs under the same run numbers in the
 * observation register, and phase 2 turns them into derivatives. `set_case` has to come before
 * `set_group`, because it restores the group's default settings. The tests at the end call
 * `zinctest_` directly, which rounds a parameter set to its template field widths and tells
 * whether a change is left.
 */
#include "derivative_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "increment_rounding.h"
#include "model_interface_fixture.h"
#include "run_manager_state.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::parameter_spec;

KaldArray<double> values(std::initializer_list<double> list) {
  KaldArray<double> v;
  v.allocate(1, static_cast<int>(list.size()));
  int i = 0;
  for (double x : list) v(++i) = x;
  return v;
}

// A case of parameters in one group, with template tables, registers and a model y = f(p).
class DerivativeRunsTest : public ModelInterfaceTest {
 protected:
  using model_function = std::function<std::vector<double>(const KaldArray<double>&)>;

  void SetUp() override {
    ModelInterfaceTest::SetUp();
    if (HasFatalFailure()) return;
    int ifail = 0;
    parameters_.open(ifail, register_kind::parameters, kalddata.parregfile);
    ASSERT_EQ(ifail, 0) << message();
    observations_.open(ifail, register_kind::observations, kalddata.obsregfile);
    ASSERT_EQ(ifail, 0) << message();
  }

  // Parameters with bounds; every parameter in group 1, template fields of `width` columns.
  void set_case(std::initializer_list<parameter_spec> specs, double lower, double upper,
                int width = 23, int precis = 1) {
    set_parameters(specs);
    const int n = kalddata.npar;
    kalddata.parlbnd.deallocate();
    kalddata.parubnd.deallocate();
    kalddata.ipargp.deallocate();
    kalddata.parlbnd.allocate(1, n, lower);
    kalddata.parubnd.allocate(1, n, upper);
    kalddata.ipargp.allocate(1, n, 1);
    kalddata.dercom.allocate(1, n, 0);
    kalddata.precis = precis;
    kalddata.npargp = 1;
    // The default group: relative increment 0.01 without a lower limit, one forward point, and no
    // split-slope test. A test that needs something else changes it after this call, as the next
    // `set_case` puts all of it back.
    kalddata.inctyp.allocate(1, 1, 1);
    kalddata.derinc.allocate(1, 1, 0.01);
    kalddata.derinclb.allocate(1, 1, 0.0);
    kalddata.forcen.allocate(1, 1, 2);
    kalddata.derincmul.allocate(1, 1, 1.0);
    kalddata.dermthd.allocate(1, 1, 1);
    kalddata.splitthresh.allocate(1, 1, 0.0);
    kalddata.splitreldiff.allocate(1, 1, 0.0);
    kalddata.splitaction.allocate(1, 1, 0);
    lower_flags_.deallocate();
    lower_flags_.allocate(1, 1, 0);
    tables_.tplwidth.deallocate();
    tables_.tplword.deallocate();
    tables_.tplwidth.allocate(1, n, width);
    tables_.tplword.allocate(1, n);
    parset_.deallocate();
    parset_.allocate(1, n);
    run_codes_.deallocate();
    // Twenty run slots; a test that stores more runs has to enlarge these four arrays together.
    run_codes_.allocate(1, 20, 0);
    qorkald.runcom.deallocate();
    qorkald.run_reason.deallocate();
    qorkald.irefobs_runcom.deallocate();
    qorkald.runcom.allocate(1, 20, 0);
    qorkald.run_reason.allocate(1, 20, 0);
    qorkald.irefobs_runcom.allocate(1, 20, 0);
  }
  // As the tests use them, `inctyp` 1 is a fraction of the value, 2 an absolute step and 3 a
  // fraction of the group's largest magnitude; `forcen` 2, 3 and 5 give one, two and four points,
  // and 1 follows the current method. With two points, `dermthd` 1 fits a parabola, 2 a
  // least-squares line, and 3 is the outside points method.
  void set_group(int inctyp, double derinc, int forcen, double derincmul, int dermthd) {
    kalddata.inctyp(1) = inctyp;
    kalddata.derinc(1) = derinc;
    kalddata.forcen(1) = forcen;
    kalddata.derincmul(1) = derincmul;
    kalddata.dermthd(1) = dermthd;
  }
  void set_outputs(int nobs) {
    nobs_ = nobs;
    base_.deallocate();
    column_.deallocate();
    work_.deallocate();
    previous_.deallocate();
    base_.allocate(1, nobs, 0.0);
    column_.allocate(1, nobs, 0.0);
    work_.allocate(1, nobs, 0.0);
    previous_.allocate(1, nobs, 0.0);
  }

  // `counter` goes in as the number of the last run used and comes back advanced by the runs of
  // this parameter. `current_method` matters where `forcen` is 1: 2 gives a forward point, 3
  // central ones.
  int call(int ipar, int phase, int& counter, int current_method = 2) {
    int ifail = 0;
    derclc_(ifail, 0, current_method, ipar, kalddata.npar, nobs_, kalddata.precis, kalddata.nopnt,
            kalddata.pval, kalddata.parlbnd, kalddata.parubnd, kalddata.itrans, kalddata.scale,
            kalddata.offset, kalddata.ipargp, parset_, tables_.tplwidth, tables_.tplword,
            kalddata.apar, lower_flags_, base_, column_, work_, kalddata.cline.span(), counter,
            phase, run_codes_, done_, previous_, split_, parameters_, observations_);
    return ifail;
  }

  // The parameter values of run r as stored.
  std::vector<double> run_set(int r) {
    KaldArray<double> p;
    p.allocate(1, kalddata.npar);
    int ifail = 0;
    retrieve_parallel_register_(ifail, kalddata.npar, parameters_, r, p, kalddata.parregfile);
    EXPECT_EQ(ifail, 0);
    return std::vector<double>(p.data(), p.data() + kalddata.npar);
  }

  // Store call, the model on every stored run, compute call: the column of parameter `ipar`.
  std::vector<double> derivatives(int ipar, const model_function& model, int current_method = 2) {
    KaldArray<double> p0 = kalddata.pval;
    const std::vector<double> y0 = model(p0);
    // The outputs at the unshifted parameters serve as the middle or end point of the forward and
    // three-point formulas.
    for (int j = 1; j <= nobs_; ++j) base_(j) = y0[static_cast<std::size_t>(j - 1)];
    int counter = 0;
    EXPECT_EQ(call(ipar, 1, counter, current_method), 0) << message();
    stored_ = counter;
    // Takes the run manager's part: each stored set goes through the model and its outputs are
    // filed under the same run number, which is how the compute call pairs them.
    for (int r = 1; r <= counter; ++r) {
      KaldArray<double> p;
      p.allocate(1, kalddata.npar);
      int ifail = 0;
      retrieve_parallel_register_(ifail, kalddata.npar, parameters_, r, p, kalddata.parregfile);
      const std::vector<double> y = model(p);
      KaldArray<double> obs;
      obs.allocate(1, nobs_);
      for (int j = 1; j <= nobs_; ++j) obs(j) = y[static_cast<std::size_t>(j - 1)];
      store_parallel_register_(ifail, nobs_, observations_, r, obs, kalddata.obsregfile);
    }
    // The compute call counts through the same runs again, so the counter has to start where it
    // stood before the store call; starting from `stored_` would make it look for runs that were
    // not stored.
    counter = 0;
    done_ = 0;
    EXPECT_EQ(call(ipar, 2, counter, current_method), 0) << message();
    EXPECT_EQ(counter, stored_);
    EXPECT_EQ(done_, 1);
    return std::vector<double>(column_.data(), column_.data() + nobs_);
  }

  run_register parameters_;
  run_register observations_;
  template_tables tables_;
  KaldArray<std::int32_t> lower_flags_;
  KaldArray<std::int32_t> run_codes_;
  KaldArray<double> parset_, base_, column_, work_, previous_;
  int nobs_ = 0;
  int done_ = 0;
  int stored_ = 0;
  std::int32_t split_ = 0;
};

const auto square = [](const KaldArray<double>& p) { return std::vector<double>{p(1) * p(1)}; };

TEST_F(DerivativeRunsTest, ForwardPointAtTheUpperBoundIsReversed) {
  set_case({{"p1", 10.0}}, 0.0, 10.0);
  set_outputs(1);
  const std::vector<double> col = derivatives(1, square);
  ASSERT_EQ(stored_, 1);
  // 10 + 0.01 x 10 = 10.1 would pass the bound, so the step is turned to 9.9. The slope is (100 -
  // 98.01) / 0.1 = 19.9, not the exact 20, as one point gives a secant.
  EXPECT_DOUBLE_EQ(run_set(1)[0], 9.9);
  EXPECT_NEAR(col[0], 19.9, 1e-9);
  EXPECT_EQ(run_codes_(1), 1);
  EXPECT_EQ(qorkald.runcom(1), 1);
  EXPECT_EQ(qorkald.run_reason(1), 1);
}

TEST_F(DerivativeRunsTest, RunsCarryTheDerivativeCommandAndTheReReferencingMode) {
  struct row {
    std::int32_t dercom, irefobs, numcom, runcom, reref;
  };
  // A derivative command of 0 falls back to command 1. Re-referencing is passed on when `irefobs`
  // is set and there is a single command: {3, 1, 1} gives 1, {2, 1, 2} gives 0.
  for (const row r : {row{0, 0, 1, 1, 0}, row{3, 1, 1, 3, 1}, row{2, 1, 2, 2, 0},
                      row{0, 1, 3, 1, 0}}) {
    set_case({{"p1", 1.0}}, 0.0, 10.0);
    set_outputs(1);
    kalddata.dercom(1) = r.dercom;
    kalddata.irefobs = r.irefobs;
    kalddata.numcom = r.numcom;
    // Starting at 4 shows that the run is stored behind those already counted, in slot 5, and not
    // in slot 1.
    int counter = 4;
    ASSERT_EQ(call(1, 1, counter), 0) << message();
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(qorkald.runcom(5), r.runcom) << r.dercom;
    EXPECT_EQ(qorkald.irefobs_runcom(5), r.reref) << r.numcom;
    EXPECT_EQ(qorkald.run_reason(5), 1);
  }
}

TEST_F(DerivativeRunsTest, CentralParabolaIsExactOnAQuadratic) {
  set_case({{"p1", 10.0}}, 0.0, 10.0);
  set_group(1, 0.01, 3, 1.0, 1);
  set_outputs(1);
  const std::vector<double> col = derivatives(1, square);
  // `forcen` 3 asks for two points even though the current method is 2. With p at its upper bound
  // both go below, at 1 and 2 steps of 0.1.
  ASSERT_EQ(stored_, 2);
  EXPECT_DOUBLE_EQ(run_set(1)[0], 9.9);
  EXPECT_DOUBLE_EQ(run_set(2)[0], 9.8);
  EXPECT_NEAR(col[0], 20.0, 1e-9);
  EXPECT_EQ(run_codes_(2), -1);
}

TEST_F(DerivativeRunsTest, CentralMethodsAgreeOnALineAndSwitchFollowsTheCurrentMethod) {
  const auto line = [](const KaldArray<double>& p) {
    return std::vector<double>{3.0 * p(1) - 2.0};
  };
  for (int dermthd : {1, 2, 3}) {
    set_case({{"p1", 4.0}}, 0.0, 100.0);
    set_group(1, 0.01, 1, 2.0, dermthd);
    set_outputs(1);
    EXPECT_NEAR(derivatives(1, line, 3)[0], 3.0, 1e-9) << dermthd;
    EXPECT_EQ(stored_, 2) << dermthd;
    // The multiplier 2 widens the central step: 0.01 x 4 x 2 = 0.08 on each side.
    EXPECT_DOUBLE_EQ(run_set(1)[0], 4.08);
    EXPECT_DOUBLE_EQ(run_set(2)[0], 3.92);
  }
  set_case({{"p1", 4.0}}, 0.0, 100.0);
  set_group(1, 0.01, 1, 2.0, 1);
  set_outputs(1);
  EXPECT_NEAR(derivatives(1, line, 2)[0], 3.0, 1e-9);
  EXPECT_EQ(stored_, 1);
}

TEST_F(DerivativeRunsTest, RelativeIncrementIsCappedByTheRange) {
  // Relative 1 x 5 and absolute 5 both exceed the cap 10 / 3.21.
  for (const int inctyp : {1, 2}) {
    set_case({{"p1", 5.0}}, 0.0, 10.0);
    set_group(inctyp, inctyp == 1 ? 1.0 : 5.0, 2, 1.0, 1);
    set_outputs(1);
    derivatives(1, square);
    // 3.2100000381469727 is 3.21 in single precision; with a double 3.21 the result would differ
    // by about 4e-8 and fail this comparison. The point is about 8.115.
    EXPECT_DOUBLE_EQ(run_set(1)[0], 5.0 + 10.0 / 3.2100000381469727) << "inctyp " << inctyp;
  }
}

TEST_F(DerivativeRunsTest, CentralMethodsDifferWhenBothPointsLieBelowTheUpperBound) {
  // p0 = 10 at its upper bound: points 9.9 and 9.8 of y = p^2. The parabola through the three
  // points has the exact slope 20 at p0, and so has outside_pts (p0 not between the points);
  // the least-squares line through (9.8, 96.04), (9.9, 98.01), (10, 100) has slope
  // 2 x 9.9 = 19.8.
  struct row {
    int dermthd;
    double slope;
  };
  for (const row r : {row{1, 20.0}, row{2, 19.8}, row{3, 20.0}}) {
    set_case({{"p1", 10.0}}, 0.0, 10.0);
    set_group(1, 0.01, 3, 1.0, r.dermthd);
    set_outputs(1);
    EXPECT_NEAR(derivatives(1, square)[0], r.slope, 1e-9) << "dermthd " << r.dermthd;
  }
}

TEST_F(DerivativeRunsTest, CentralPointsAtTheLowerBoundBothLieAbove) {
  // p0 = 0 at its lower bound, absolute increment 0.1: points 0.1 and 0.2 of y = p^2 + 3p. The
  // parabola's slope at 0 is 3 (also for outside_pts); the least-squares line through (0, 0),
  // (0.1, 0.31), (0.2, 0.64) has slope 0.064 / 0.02 = 3.2.
  const auto curve = [](const KaldArray<double>& p) {
    return std::vector<double>{p(1) * p(1) + 3.0 * p(1)};
  };
  for (const auto& [dermthd, slope] : {std::pair{1, 3.0}, std::pair{2, 3.2}, std::pair{3, 3.0}}) {
    set_case({{"p1", 0.0}}, 0.0, 10.0);
    // The step has to be absolute: a fraction of p = 0 would be zero, which the store call refuses
    // without a lower limit. Going down would leave the bounds.
    set_group(2, 0.1, 3, 1.0, dermthd);
    set_outputs(1);
    EXPECT_NEAR(derivatives(1, curve)[0], slope, 1e-9) << "dermthd " << dermthd;
    EXPECT_DOUBLE_EQ(run_set(1)[0], 0.1);
    EXPECT_DOUBLE_EQ(run_set(2)[0], 0.2);
  }
}

TEST_F(DerivativeRunsTest, FivePointMaxprecIsExactOnAQuartic) {
  set_case({{"p1", 1.0}}, -100.0, 100.0);
  // The inner points lie one step h = 0.1 away and the outer ones h x (1 + 2) = 0.3, stored as
  // inner up, inner down, outer up, outer down. With the unshifted point, five values determine a
  // quartic, so the slope 4 p^3 = 4 comes out without truncation error.
  set_group(2, 0.1, 5, 2.0, 5);
  set_outputs(1);
  const auto quartic = [](const KaldArray<double>& p) {
    return std::vector<double>{std::pow(p(1), 4)};
  };
  split_ = 1;
  const std::vector<double> col = derivatives(1, quartic);
  ASSERT_EQ(stored_, 4);
  const double expected[] = {1.1, 0.9, 1.3, 0.7};
  const int codes[] = {1, -1, 10001, -10001};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_NEAR(run_set(r)[0], expected[r - 1], 1e-15) << r;
    EXPECT_EQ(run_codes_(r), codes[r - 1]) << r;
  }
  EXPECT_NEAR(col[0], 4.0, 1e-9);
  EXPECT_EQ(split_, 0);
}

TEST_F(DerivativeRunsTest, FivePointPointsAreRespacedInsideTheUpperBound) {
  set_case({{"p1", 1.0}}, 0.0, 1.2);
  set_group(2, 0.1, 5, 2.0, 4);
  set_outputs(1);
  const auto line = [](const KaldArray<double>& p) { return std::vector<double>{5.0 * p(1)}; };
  EXPECT_NEAR(derivatives(1, line)[0], 5.0, 1e-9);
  // The outer upper point 1.3 is pulled in to the bound 1.2 and the lower one stays at 0.7. The
  // inner points then split that range of 0.5 in thirds, at 0.867 and 1.033.
  EXPECT_DOUBLE_EQ(run_set(3)[0], 1.2);
  EXPECT_DOUBLE_EQ(run_set(4)[0], 0.7);
  EXPECT_NEAR(run_set(2)[0], 0.7 + 0.5 / 3.0, 1e-15);
  EXPECT_NEAR(run_set(1)[0], 0.7 + 1.0 / 3.0, 1e-15);
}

TEST_F(DerivativeRunsTest, VanishedIncrementIsDoubledUpToSixTimes) {
  set_case({{"p1", 1.0}}, 0.0, 1000.0, 4, 0);
  // In a field of 4 columns 1.00 and 1.01 are neighbours. Five doublings give 1 + 0.0032, still
  // written as 1.00; the sixth gives 1.0064, written as 1.01.
  set_group(1, 1e-4, 2, 1.0, 1);
  set_outputs(1);
  const auto line = [](const KaldArray<double>& p) { return std::vector<double>{2.0 * p(1)}; };
  // The slope 2 holds because the rounded step 0.01 is the divisor; the unrounded 0.0064 would
  // give 0.02 / 0.0064 = 3.125.
  EXPECT_NEAR(derivatives(1, line)[0], 2.0, 1e-6);
  EXPECT_DOUBLE_EQ(run_set(1)[0], 1.01);

  set_case({{"p1", 1.0}}, 0.0, 1000.0, 4, 0);
  // Six doublings reach 0.00064, which is still lost in the field, so the store call fails and
  // stores no run.
  set_group(1, 1e-5, 2, 1.0, 1);
  set_outputs(1);
  int counter = 0;
  EXPECT_EQ(call(1, 1, counter), 1);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(message(),
            "Cannot calculate derivative for parameter `p1`: parameter increment zero to precision "
            "allowed by parameter template field width.");
}

TEST_F(DerivativeRunsTest, TiedParameterMovesInProportion) {
  // An `itrans` of -1 ties p2 to parameter 1. Its ratio 6 / 2 = 3 is kept as p1 moves, so the
  // slope of the sum is 1 + 3 = 4 and counts the tied parameter's share.
  set_case({{"p1", 2.0}, {"p2", 6.0, -1}}, 0.0, 100.0);
  set_outputs(1);
  const auto sum = [](const KaldArray<double>& p) { return std::vector<double>{p(1) + p(2)}; };
  EXPECT_NEAR(derivatives(1, sum)[0], 4.0, 1e-9);
  const std::vector<double> set = run_set(1);
  EXPECT_DOUBLE_EQ(set[0], 2.02);
  EXPECT_DOUBLE_EQ(set[1], 3.0 * 2.02);
  // The first parameter tied to the second.
  set_case({{"p1", 6.0, -2}, {"p2", 2.0}}, 0.0, 100.0);
  set_outputs(1);
  EXPECT_NEAR(derivatives(2, sum)[0], 4.0, 1e-9);
  const std::vector<double> tied = run_set(1);
  EXPECT_DOUBLE_EQ(tied[0], 3.0 * 2.02);
  EXPECT_DOUBLE_EQ(tied[1], 2.02);
}

TEST_F(DerivativeRunsTest, LogTransformedDerivativeIsWithRespectToTheLogarithm) {
  set_case({{"p1", 2.0, 1}}, 0.01, 100.0);
  set_outputs(1);
  const auto line = [](const KaldArray<double>& p) { return std::vector<double>{7.0 * p(1)}; };
  // dy/dlog10(p) = dy/dp x p x ln 10, here 7 x 2 x 2.3026 = 32.24.
  EXPECT_NEAR(derivatives(1, line)[0], 7.0 * 2.0 * std::log(10.0), 1e-8);
}

TEST_F(DerivativeRunsTest, ZeroValuedParametersNameTheFailure) {
  struct failure_case {
    std::int32_t itrans;
    const char* text;
  };
  const failure_case cases[] = {
      {1,
       "Cannot calculate derivative for parameter `p1`: log-transformed parameter is zero or "
       "negative."},
      {0,
       "Cannot calculate derivative for parameter `p1`: parameter zero so increment "
       "(calculated as fraction of parameter) is zero. No increment lower limit provided."},
  };
  for (const failure_case& c : cases) {
    set_case({{"p1", 0.0, c.itrans}}, -10.0, 10.0);
    set_outputs(1);
    int counter = 0;
    EXPECT_EQ(call(1, 1, counter), 1);
    EXPECT_EQ(message(), c.text);
  }
  // With a lower limit the increment is the limit itself.
  set_case({{"p1", 0.0}}, -10.0, 10.0);
  // The limit and its flag are set together, and after `set_case`, which clears both.
  kalddata.derinclb(1) = 0.5;
  lower_flags_(1) = 1;
  set_outputs(1);
  const auto line = [](const KaldArray<double>& p) { return std::vector<double>{p(1)}; };
  EXPECT_NEAR(derivatives(1, line)[0], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(run_set(1)[0], 0.5);
}

TEST_F(DerivativeRunsTest, SplitSlopeTestNeedsOneSlopeAtTheThresholdAndARelativeDifference) {
  // Central points 1.1 and 0.9 about a kink at p = 1 with slope `left` below it and `right`
  // above it: s1 = right (the first point), s2 = left. The slopes are split (the smaller one
  // taken, s1 when they are equal) when |s1| >= t or |s2| >= t, and
  // |s2 - s1| / min(|s1|, |s2|) > 0.5; otherwise the parabola through the three points gives
  // (left + right) / 2.
  struct row {
    double left, right, threshold;
    double expected;
  };
  const row rows[] = {
      {10.0, 1.0, 5.0, 1.0},   // only s2 reaches t
      {10.0, 1.0, 10.0, 1.0},  // s2 exactly at t
      {1.0, 10.0, 20.0, 5.5},  // neither: the parabola
      {-1.0, 1.0, 0.5, 1.0},   // |-1 - 1| / 1 = 2: split, equal magnitudes take s1
      {0.1, 0.2, 0.15, 0.1},   // |0.1 - 0.2| / 0.1 = 1 > 0.5
      {2.0, 2.5, 1.0, 2.25},   // |0.5| / 2 = 0.25: not split
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "slopes " << r.left << " " << r.right << " t " << r.threshold);
    set_case({{"p1", 1.0}}, -10.0, 10.0);
    set_group(2, 0.1, 3, 1.0, 1);
    kalddata.splitthresh(1) = r.threshold;
    kalddata.splitreldiff(1) = 0.5;
    kalddata.splitaction(1) = 1;
    set_outputs(1);
    // Passed by reference and possibly changed by a call, as the five-point test shows, so it is
    // set again for each row.
    split_ = 1;
    const auto kink = [&r](const KaldArray<double>& p) {
      const double x = p(1) - 1.0;
      return std::vector<double>{x < 0.0 ? r.left * x : r.right * x};
    };
    EXPECT_NEAR(derivatives(1, kink)[0], r.expected, 1e-9);
  }
}

TEST_F(DerivativeRunsTest, SplitSlopeActionTakesTheSmallerSlope) {
  set_case({{"p1", 1.0}}, -10.0, 10.0);
  set_group(2, 0.1, 3, 1.0, 1);
  kalddata.splitthresh(1) = 1e-3;
  kalddata.splitreldiff(1) = 0.5;
  kalddata.splitaction(1) = 1;
  set_outputs(1);
  split_ = 1;
  // A kink at p = 1: slope 1 on the left, 10 on the right.
  const auto kink = [](const KaldArray<double>& p) {
    const double x = p(1) - 1.0;
    return std::vector<double>{x < 0.0 ? x : 10.0 * x};
  };
  // |10 - 1| / 1 = 9 exceeds 0.5, so the slopes are split; the parabola would have given 5.5.
  EXPECT_NEAR(derivatives(1, kink)[0], 1.0, 1e-9);
}

TEST_F(DerivativeRunsTest, RelToMaxIncrementIsAFractionOfTheGroupsLargestMagnitude) {
  // p1 = 0.25 is differentiated; p2 sets the group's largest magnitude M. The model is
  // y = 3 p1 + p2, so every column is 3.
  const auto line = [](const KaldArray<double>& p) {
    return std::vector<double>{3.0 * p(1) + p(2)};
  };
  const double cap = 2000.0 / 3.2100000381469727;  // bounds -1000 and 1000
  struct row {
    double p2, derinc, lower;
    int forcen;
    std::vector<double> points;
  };
  const row rows[] = {
      // M = |-1| = 1 exactly: h = 0.01 x 1 (a relative increment would be 0.0025).
      {-1.0, 0.01, 0.0, 2, {0.26}},
      {4.0, 0.01, 0.0, 2, {0.25 + 0.04}},
      // 1 x 1000 exceeds the cap C: f = C / M and h = C.
      {1000.0, 1.0, 0.0, 2, {0.25 + cap}},
      // Five points, h = 0.1 x M with multiplier 2: p1 +- 0.1 and p1 +- 0.3.
      {-1.0, 0.1, 0.0, 5, {0.35, 0.15, 0.55, -0.05}},
      // M = 0 (p1 is 0 too) with a lower limit: h is the limit, 0.5.
      {0.0, 0.01, 0.5, 2, {0.5}},
      {0.0, 0.1, 0.5, 5, {0.5, -0.5, 1.5, -1.5}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "p2 " << r.p2 << " forcen " << r.forcen);
    const double p1 = r.p2 == 0.0 ? 0.0 : 0.25;
    set_case({{"p1", p1}, {"p2", r.p2}}, -1000.0, 1000.0);
    // The multiplier 2 has no part in the forward rows, whose point lies one step away; in the
    // five-point rows it puts the outer points at 3 steps.
    set_group(3, r.derinc, r.forcen, 2.0, 5);
    if (r.lower > 0.0) {
      kalddata.derinclb(1) = r.lower;
      lower_flags_(1) = 1;
    }
    set_outputs(1);
    EXPECT_NEAR(derivatives(1, line)[0], 3.0, 1e-9);
    ASSERT_EQ(stored_, static_cast<int>(r.points.size()));
    for (int k = 1; k <= stored_; ++k) EXPECT_NEAR(run_set(k)[0], r.points[k - 1], 1e-13) << k;
  }
  // p2 holds the group's largest value itself: h = 0.01 x 4, and p1 keeps its value.
  set_case({{"p1", 0.25}, {"p2", 4.0}}, -1000.0, 1000.0);
  set_group(3, 0.01, 2, 2.0, 5);
  set_outputs(1);
  EXPECT_NEAR(derivatives(2, line)[0], 1.0, 1e-9);
  EXPECT_EQ(run_set(1), (std::vector<double>{0.25, 4.04}));
  // M = 0 without a lower limit, for both kinds of point.
  for (const int forcen : {2, 5}) {
    set_case({{"p1", 0.0}, {"p2", 0.0}}, -1000.0, 1000.0);
    set_group(3, 0.01, forcen, 2.0, 5);
    set_outputs(1);
    int counter = 0;
    EXPECT_EQ(call(1, 1, counter), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(message(),
              "Cannot calculate derivative for parameter `p1`: increment calculated as fraction of "
              "maximum parameter in group, which is zero. No increment lower limit provided.");
  }
}

TEST_F(DerivativeRunsTest, FivePointForgivenessZeroesOnlyTheObservationOfAFailedPoint) {
  // Points 1.1, 0.9, 1.3, 0.7 (absolute 0.1, multiplier 2) of y = (5 p, 7 p); the run at point k
  // fails for the first observation only. With DERFORGIVE that entry is 0 and the other is
  // still the exact slope 7.
  kalddata.derforgive = 1;
  const double points[] = {1.1, 0.9, 1.3, 0.7};
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(::testing::Message() << "failed point " << failing);
    set_case({{"p1", 1.0}}, -100.0, 100.0);
    set_group(2, 0.1, 5, 2.0, 5);
    set_outputs(2);
    const auto model = [&](const KaldArray<double>& p) {
      const bool failed = std::abs(p(1) - points[failing - 1]) < 1e-12;
      // The large negative value marks the output as failed; it must not enter the formula, where
      // it would swamp the other points.
      return std::vector<double>{failed ? -1.1e300 : 5.0 * p(1), 7.0 * p(1)};
    };
    const std::vector<double> col = derivatives(1, model);
    EXPECT_EQ(col[0], 0.0);
    EXPECT_NEAR(col[1], 7.0, 1e-9);
  }
}

// zinctest_ on its own: a set rounded to its fields in place.
class IncrementRoundingTest : public ModelInterfaceTest {
 protected:
  // `index` above 0 rounds and tests that parameter alone, -1 takes the whole set; the return
  // value is 1 when no change is left after rounding. `point` and `comparison` add a second value
  // that counts as no change.
  int test(int index, KaldArray<double>& next, const KaldArray<double>& current,
           std::initializer_list<int> widths, int point = 1, double comparison = 0.0) {
    KaldArray<std::int32_t> w;
    w.allocate(1, static_cast<int>(widths.size()));
    int i = 0;
    for (int x : widths) w(++i) = x;
    KaldArray<Text23> words;
    words.allocate(1, kalddata.npar);
    int izero = -1;
    ifail_ = -1;
    zinctest_(ifail_, izero, kalddata.npar, 0, 0, w, index, next, current, kalddata.scale,
              kalddata.offset, words, kalddata.apar, kalddata.cline.span(), point, comparison);
    return izero;
  }
  int ifail_ = 0;
};

TEST_F(IncrementRoundingTest, IncrementLostInANarrowFieldIsZero) {
  set_parameters({{"p1", 1.2346}});
  KaldArray<double> next = values({1.23461});
  // 1.23461 is written as 1.2346 in 6 columns, which is the current value, so the step is gone.
  // The array gets the rounded value back.
  EXPECT_EQ(test(1, next, kalddata.pval, {6}), 1);
  EXPECT_EQ(ifail_, 0);
  EXPECT_EQ(next(1), 1.2346);
  // Point 2 also counts the comparison value as no change.
  KaldArray<double> second = values({1.23471});
  // 1.23471 rounds to 1.2347. That differs from the current value but equals the comparison value,
  // so two points would coincide; for point 1 the same comparison value is ignored.
  EXPECT_EQ(test(1, second, kalddata.pval, {6}, 2, 1.2347), 1);
  KaldArray<double> third = values({1.23471});
  EXPECT_EQ(test(1, third, kalddata.pval, {6}, 1, 1.2347), 0);
}

TEST_F(IncrementRoundingTest, ScaledValueKeptReproducesTheWrittenNumber) {
  set_parameters({{"p1", 0.0, 0, 2.0, 1.0}});
  KaldArray<double> next = values({1.23461});
  KaldArray<double> current = values({0.0});
  EXPECT_EQ(test(1, next, current, {6}), 0);
  // The number written is 1.23461 x 2 + 1 = 3.46922, rounded to 3.4692 by the field. The stored
  // value is worked back from that, so it is 1.2346, the value the written number stands for.
  EXPECT_EQ(next(1), (3.4692 - 1.0) / 2.0);
}

TEST_F(IncrementRoundingTest, WholeVectorTestNeedsOneSurvivingChange) {
  // The scale -1e37 marks `iw_x` as a parameter that is not written to a template.
  set_parameters({{"p1", 1.0}, {"iw_x", 5.0, 0, -1e37}, {"p3", 2.0}});
  KaldArray<double> same = values({1.00001, 5.0, 2.00001});
  // 1.00001 and 2.00001 both round to their current values in 4 columns, so nothing survives. With
  // 2.01 in the third place one change does, and that is enough.
  EXPECT_EQ(test(-1, same, kalddata.pval, {4, 4, 4}), 1);
  EXPECT_EQ(same(1), 1.0);
  KaldArray<double> changed = values({1.00001, 5.0, 2.01});
  EXPECT_EQ(test(-1, changed, kalddata.pval, {4, 4, 4}), 0);
  // An unwritten parameter is not rounded but still compared.
  KaldArray<double> unwritten = values({1.0, 5.00001, 2.0});
  EXPECT_EQ(test(0, unwritten, kalddata.pval, {4, 4, 4}), 0);
  EXPECT_EQ(unwritten(2), 5.00001);
}

TEST_F(IncrementRoundingTest, ValueThatDoesNotFitFailsNamingItsParameter) {
  set_parameters({{"p1", 1.0}, {"p2", 1.0}, {"p3", 1.0}});
  KaldArray<double> next = values({1.00001, 123456.0, 1.00001});
  test(-1, next, kalddata.pval, {4, 3, 4});
  EXPECT_EQ(ifail_, 1);
  EXPECT_NE(message().find("`p2`"), std::string::npos) << message();
  EXPECT_EQ(next(1), 1.0);
  // Parameters are taken in order and the call stops at the one that does not fit, so a failed
  // call leaves the set partly rounded: the first is 1.0, the third still 1.00001.
  EXPECT_EQ(next(3), 1.00001);
}

}  // namespace
}  // namespace kald

/*
 * Checks how many runs the derivatives need and when their calculation switches to a higher order.
 * Both tests write settings into the shared kalddata, state_ and opt_, call the function and
 * compare its result. The fixture's SetUp must run first, because it sizes the group arrays the
 * tests index.
 */
#include "jacobian_step.h"

#include <gtest/gtest.h>

#include "straight_line_fixture.h"
#include "upgrade_fixture.h"

namespace kald::testing {
namespace {

// Two parameters in two groups whose FORCEN the tests set.
class JacobianStepTest : public UpgradeCaseTest {
 protected:
  void SetUp() override {
    UpgradeCaseTest::SetUp();
    set_case({{1, 1}, {2, 1}, {3, 1}}, {1, 2, 3}, {1, 1, 1}, {1.0, 1.0});
    KaldData& d = kalddata;
    d.npargp = 2;
    ASSERT_TRUE(d.forcen.allocate(1, 2, 1));
    ASSERT_TRUE(d.splitthresh.allocate(1, 2, 0.0));
    // Gives the second parameter its own group, so forcen(2) can differ from forcen(1).
    d.ipargp(2) = 2;
  }
};

TEST_F(JacobianStepTest, RunCountFollowsForcenAndTheDerivativeOrder) {
  KaldData& d = kalddata;
  struct row {
    int forcen1, forcen2, state, runs;
  };
  for (const row r : {row{1, 1, 2, 2}, row{1, 1, 3, 4}, row{4, 2, 2, 2}, row{4, 2, 3, 5},
                      row{3, 5, 2, 6}, row{5, 5, 0, 8}}) {
    d.forcen(1) = r.forcen1;
    d.forcen(2) = r.forcen2;
    state_.derivative_state = r.state;
    EXPECT_EQ(derivative_run_count(state_, opt_), r.runs) << r.forcen1 << " " << r.forcen2;
  }
  // The last row left FORCEN 5 in both groups, 4 runs per parameter, so excluding one parameter
  // drops 8 to 4.
  d.itrans(2) = -2000000;  // frozen: no runs
  EXPECT_EQ(derivative_run_count(state_, opt_), 4);
  d.itrans(2) = 0;
  opt_.bound_stick_count = {-1, 0};  // glued: no runs
  EXPECT_EQ(derivative_run_count(state_, opt_), 4);
}

TEST_F(JacobianStepTest, DerivativesSwitchWhenPhiRisesOrFallsTooLittle) {
  KaldData& d = kalddata;
  d.noptswitch = 2;
  d.phiredswh = 0.1;
  struct row {
    int iteration;
    double phi0, phi1;
    bool switched;
  };
  // With PHIREDSWH 0.1, 10 to 9.5 is a reduction of 0.05 and switches, while 10 to 5 is 0.5 and
  // does not. A rise switches at iteration 2 but not at 1, since NOPTSWITCH is 2.
  for (const row r : {row{2, 10.0, 11.0, true}, row{1, 10.0, 11.0, false}, row{3, 10.0, 9.5, true},
                      row{3, 10.0, 5.0, false}}) {
    state_.derivative_state = 2;
    state_.derivative_switch_allowed = 1;
    // Reset for each row, so a match with the iteration can only come from this call.
    state_.switch_iteration = -1;
    state_.iteration_number = r.iteration;
    bool restore = false;
    ASSERT_EQ(derivative_switch_test(state_, opt_, r.phi0, r.phi1, true, restore), 0);
    EXPECT_EQ(state_.derivative_state == 3, r.switched) << "iteration " << r.iteration;
    EXPECT_EQ(state_.switch_iteration == r.iteration, r.switched);
  }
  kald_units().close(d.irec);
  const Lines rec = read_lines("case.rec");
  EXPECT_TRUE(
      has_line(rec, "    Relative phi reduction between optimisation iterations less than 0.1000"));
  EXPECT_TRUE(has_line(rec, "    Switch to higher order derivatives calculation"));
}

}  // namespace
}  // namespace kald::testing

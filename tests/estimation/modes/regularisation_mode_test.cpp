#include "regularisation_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../support/captured_stdout.h"
#include "estimation_fixture.h"
#include "iteration_record.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// Parameters a (1) and iw_regul2 (2). Row 1 observes a (group "obsgp"); row 2 holds a to 0
// (group "regul2", whose weights iw_regul2 governs); row 3 holds iw_regul2 (group "regulw").
class RegularisationModeTest : public WorkingFolderTest {
 protected:
  DriverState state;

  void SetUp() override {
    WorkingFolderTest::SetUp();
    if (HasFatalFailure()) return;
    KaldData& d = kalddata;
    d.kaldmode = 3;
    d.npar = d.nespar = 2;
    d.nobs = 1;
    d.nprior = 2;
    d.nxrow = 3;
    d.nobsgp = 3;
    d.maxcompdim = 1;
    d.noptmax = -1;  // no weight-factor search
    d.iregadj = 0;
    d.wfmin = 1.0e-10;
    d.wfmax = 1.0e10;
    ASSERT_TRUE(kald_allocate(d.itrans, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(d.pval, 1, 2, 1.0));
    ASSERT_TRUE(kald_allocate(d.scale, 1, 2, 1.0));
    ASSERT_TRUE(kald_allocate(d.offset, 1, 2, 0.0));
    ASSERT_TRUE(kald_allocate(d.apar, 1, 2));
    d.apar(1) = "a";
    d.apar(2) = "iw_regul2";
    d.scale(2) = -1.0e37;
    d.offset(2) = 2.0;
    ASSERT_TRUE(kald_allocate(d.oval, 1, 3, 0.0));
    ASSERT_TRUE(kald_allocate(d.owght, 1, 3, 1.0));
    ASSERT_TRUE(kald_allocate(d.nobgnm, 1, 3, 1));
    d.nobgnm(2) = 2;
    d.nobgnm(3) = 3;
    ASSERT_TRUE(kald_allocate(d.x, 3, 2, 0.0));
    d.x(1, 1) = 10.0;
    d.x(2, 1) = 1.0;
    d.x(3, 2) = 1.0;
    ASSERT_TRUE(kald_allocate(d.obgnme, 1, 3));
    d.obgnme(1) = "obsgp";
    d.obgnme(2) = "regul2";
    d.obgnme(3) = "regulw";
    ASSERT_TRUE(kald_allocate(state.modval, 1, 3, 0.0));
    ASSERT_TRUE(kald_allocate(state.group_phi, 1, 4, 0.0));
    state.regularisation_active = 1;
    state.regularisation_group_flag = {0, 1, 1};
    state.inverse_weight_count = 1;
    state.inverse_weight_prior_row = {0, 3};
    state.iw_base_weight = {1.0};
    state.reg_weight_factor = 1.0;
    ASSERT_EQ(kald_units().open(d.irec, "case.rec", FileAction::write), 0);
  }
  void TearDown() override {
    kald_units().close(kalddata.irec);
    WorkingFolderTest::TearDown();
  }
  // The block of iteration n after its header.
  void iteration(int n) {
    state.iteration_number = n;
    std::int32_t header = -1;
    (void)captured([&] { header = write_iteration_header(state); });
    ASSERT_EQ(header, 0);
    ASSERT_EQ(regularisation_block(state, OptimisationState{}, false), 0);
  }
};

TEST_F(RegularisationModeTest, AdaptiveStepWeighsTheGroupPhisOfTheIterationHeader) {
  KaldData& d = kalddata;
  // Iteration 1: iw_regul2 = 1 sets the weight of row 2 to 1; the target 0 of row 3 lies below
  // its model value 1, which moves nothing in the first iteration.
  state.modval(1) = 1.0;
  state.modval(2) = 1.0;
  state.modval(3) = 1.0;
  iteration(1);
  EXPECT_EQ(d.owght(2), 1.0);
  EXPECT_EQ(d.oval(3), 0.0);
  // Its sensitivities: iw_regul2 sqrt(1)/3 against a sqrt(10^2 + 1)/3, well below half.
  EXPECT_NEAR(state.iw_relative_sensitivity[1], 1.0 / 3.0, 1e-7);
  EXPECT_NEAR(state.mean_relative_sensitivity, std::sqrt(101.0) / 3.0, 1e-12);
  // The factor 3 applied before the lambda trials, and the upgrade to iw_regul2 = 2.
  d.owght(2) *= 9.0;
  d.owght(3) *= 9.0;
  d.pval(2) = 2.0;
  state.modval(3) = 2.0;

  // Iteration 2. The header sees regul2 at 9 * 1^2 = 9 and regulw at 9 * 2^2 = 36, so
  // R = 45 and 0.95 R > 36; with the new weight 1/2^2 of row 2, regul2 would give 0.25 and
  // 0.95 * 36.25 < 36.
  iteration(2);
  EXPECT_EQ(state.group_phi(2), 9.0);
  EXPECT_EQ(state.group_phi(3), 36.0);
  EXPECT_EQ(d.owght(2), 0.25);
  EXPECT_EQ(state.reg_weight_factor, 1.0);
  // The target moves 1.3 (single precision) times its distance below the model value.
  EXPECT_DOUBLE_EQ(d.oval(3), 2.0 - 2.0 * static_cast<double>(1.3f));
}

// Columns 1-4 of four parameters: one held out of the upgrade, one fixed (no column), one tied
// (no column), one free. The free ones take the ranges of their own columns.
using FreeParameterRanges = ScratchFolderTest<>;

TEST_F(FreeParameterRanges, HeldParameterKeepsItsColumnRange) {
  KaldData& d = kalddata;
  d.npar = 5;
  ASSERT_TRUE(kald_allocate(d.itrans, 1, 5, 0));
  d.itrans(1) = 1 - 2000000;  // log-transformed, held for now
  d.itrans(2) = -1000000;     // fixed
  d.itrans(3) = 0;
  d.itrans(4) = -3;  // tied to parameter 3
  d.itrans(5) = 1;
  EXPECT_EQ(free_parameter_ranges({4.0, 2.0, 3.0}), (std::vector<double>{2.0, 3.0}));
  d.itrans(1) = 0;
  EXPECT_EQ(free_parameter_ranges({4.0, 2.0, 3.0}), (std::vector<double>{4.0, 2.0, 3.0}));
}

TEST_F(RegularisationModeTest, AdaptiveTargetsMoveTowardsTheModelValue) {
  struct Case {
    int iteration;
    double model;
    double target;
    double q;  // relative sensitivity of iw_regul2
    double expected;
  };
  const double lower = static_cast<double>(0.667f);
  const std::vector<Case> cases = {
      // At or above the model value: the integer just below it, in any iteration.
      {1, 3.4, 5.0, 1.0, 3.0},
      {1, 3.0, 5.0, 1.0, 2.0},
      {2, 3.0, 3.0, 1.0, 2.0},
      // A sensitive inverse weight (q > 2G) comes within 0.667 of the distance, 0.3 at least.
      {2, 2.0, 1.0, 5.0, 2.0 - lower},
      {2, 2.0, 1.9, 5.0, 1.7},
      {1, 2.0, 1.0, 5.0, 1.0},
      // Between 0.5 G and 2 G nothing moves.
      {2, 2.0, 1.0, 1.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "iteration " << c.iteration << " model " << c.model
                                      << " target " << c.target << " q " << c.q);
    kalddata.oval(3) = c.target;
    state.modval(3) = c.model;
    state.iw_relative_sensitivity = {0.0, c.q};
    state.mean_relative_sensitivity = 1.0;
    iteration(c.iteration);
    EXPECT_DOUBLE_EQ(kalddata.oval(3), c.expected);
  }
}

TEST_F(RegularisationModeTest, InverseWeightWithoutItsPriorItemStopsTheRun) {
  state.inverse_weight_prior_row = {0, 0};
  state.iteration_number = 1;
  EXPECT_EQ(regularisation_block(state, OptimisationState{}, false), 1);
  EXPECT_EQ(message(),
            "Incorrect adaptive regularisation information supplied in KALD control file; check "
            "this file with TIRSOK.");
}

// Measurement phi of the case: row 1 with weight 1; regularisation phi at unit factor: rows 2
// and 3 over the square of the factor in force.
class RegularisationBestTest : public RegularisationModeTest {
 protected:
  void SetUp() override {
    RegularisationModeTest::SetUp();
    if (HasFatalFailure()) return;
    state.base_phimlim = 1.0;
    state.phimaccept_ratio = 1.5;  // PHIMACCEPT 1.5
    state.lowest_phi_meas = 1.0;
    state.lowest_phi_reg = 1.0;
    state.reg_weight_factor = 2.0;
    state.lowest_phi_weight_factor = 3.0;
    kalddata.owght(2) = kalddata.owght(3) = 4.0;
  }
  // Residuals giving measurement phi `meas` and unit-factor regularisation phi `reg`.
  void outputs(double meas, double reg) {
    state.modval(1) = std::sqrt(meas);
    state.modval(2) = std::sqrt(reg);
    state.modval(3) = 0.0;
  }
};

TEST_F(RegularisationBestTest, NewBestNeedsLowerMeasurementPhiOrLowerRegularisationWithinAccept) {
  struct Case {
    double meas;
    double reg;
    bool best;
  };
  const std::vector<Case> cases = {
      {0.81, 4.0, true},    // lower measurement phi, whatever the regularisation phi
      {1.21, 0.25, true},   // within PHIMACCEPT and a lower regularisation phi
      {1.0, 0.25, true},    // equal measurement phi, lower regularisation phi
      {1.21, 1.0, false},   // regularisation phi equal: strictly lower is needed
      {1.69, 0.25, false},  // above PHIMACCEPT
      {1.0, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "meas " << c.meas << " reg " << c.reg);
    state.lowest_phi_meas = 1.0;
    state.lowest_phi_reg = 1.0;
    state.lowest_phi_weight_factor = 3.0;
    outputs(c.meas, c.reg);
    EXPECT_EQ(keep_regularisation_best(state), c.best);
    EXPECT_NEAR(state.current_phi_meas, c.meas, 1e-12);
    EXPECT_NEAR(state.current_phi_reg, c.reg, 1e-12);
    EXPECT_NEAR(state.lowest_phi_meas, c.best ? c.meas : 1.0, 1e-12);
    EXPECT_NEAR(state.lowest_phi_reg, c.best ? c.reg : 1.0, 1e-12);
    EXPECT_EQ(state.lowest_phi_weight_factor, c.best ? 2.0 : 3.0);
  }
}

TEST_F(RegularisationBestTest, BestWeightsAreSavedRestoredAndMadeFinal) {
  KaldData& d = kalddata;
  d.iregadj = 1;
  d.wfinit = 1.0;
  ASSERT_EQ(prepare_regularisation_weights(state), 0);
  // Nothing saved yet: the final weights stay as they are.
  apply_final_weights(state);
  EXPECT_EQ(std::vector<double>({d.owght(1), d.owght(2), d.owght(3)}),
            std::vector<double>({1.0, 4.0, 4.0}));
  d.owght(1) = 1.0;
  d.owght(2) = 4.0;
  d.owght(3) = 8.0;
  outputs(0.25, 0.5);
  ASSERT_TRUE(keep_regularisation_best(state));
  d.owght(1) = d.owght(2) = d.owght(3) = 7.0;
  restore_regularisation_best(state);
  EXPECT_EQ(std::vector<double>({d.owght(1), d.owght(2), d.owght(3)}),
            std::vector<double>({1.0, 4.0, 8.0}));
  EXPECT_EQ(state.current_phi_meas, 0.25);
  EXPECT_NEAR(state.current_phi_reg, 0.5, 1e-12);
  EXPECT_EQ(state.reg_weight_factor, 2.0);
  d.owght(1) = d.owght(2) = d.owght(3) = 7.0;
  apply_final_weights(state);
  EXPECT_EQ(std::vector<double>({d.owght(1), d.owght(2), d.owght(3)}),
            std::vector<double>({1.0, 4.0, 8.0}));
  EXPECT_EQ(state.reg_weight_factor, 2.0);
}

TEST_F(RegularisationBestTest, FinalWeightsWithoutAdjustmentCarryTheFactorOfTheBest) {
  KaldData& d = kalddata;
  d.iregadj = 0;
  // Factor 2 in force, 3 at the best: the regularisation rows times (3/2)^2.
  apply_final_weights(state);
  EXPECT_EQ(d.owght(1), 1.0);
  EXPECT_EQ(d.owght(2), 9.0);
  EXPECT_EQ(d.owght(3), 9.0);
  EXPECT_EQ(state.reg_weight_factor, 2.0);
}

TEST_F(RegularisationBestTest, EndNotesTellAnUnmetTargetOnTheScreenOnly) {
  KaldData& d = kalddata;
  const std::string unmet = "    Target measurement objective function not achieved.\n";
  const std::string lower = "    Consider reducing regularisation weight factor lower limit.\n";
  struct Case {
    int noptmax;
    double lowest_meas;
    double wfmin;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {5, 1.6, 3.0, unmet + lower},
      {5, 1.6, 3.00002, unmet + lower},  // within 1e-5 relative of WFMIN
      {5, 1.6, 2.0, unmet},
      {5, 1.5, 3.0, ""},  // at PHIMACCEPT
      {-1, 1.6, 3.0, ""},
      {-2, 1.6, 3.0, ""},
      {-3, 1.6, 3.0, ""},
  };
  d.phimaccept = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "noptmax " << c.noptmax << " phim " << c.lowest_meas << " wfmin " << c.wfmin);
    d.noptmax = c.noptmax;
    d.wfmin = c.wfmin;
    state.lowest_phi_meas = c.lowest_meas;
    EXPECT_EQ(captured([&] { write_regularisation_end_notes(state); }), c.screen);
  }
  kald_units().close(d.irec);
  EXPECT_TRUE(read_lines("case.rec").empty());
}

}  // namespace
}  // namespace kald::testing

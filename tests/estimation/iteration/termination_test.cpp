// The stopping tests of the optimisation loop, their texts, the lowest-phi history and the
// largest parameter changes of an iteration.

#include "termination.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "iteration_record.h"
#include "kalddata.h"

namespace kald::testing {
namespace {

// The stopping tests read their settings from the global kalddata and the progress of the run from
// state_. Both must be set up together, and a test changes only the values that matter to it.
class TerminationTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    fresh();
  }

  // The settings and the state of an iteration that meets none of the tests.
  void fresh() {
    // The reset comes first, because it would wipe out settings made before it. The table test
    // calls fresh() once per row, so phiabandon must be ready for a new allocation each time.
    kald_data_reset();
    KaldData& d = kalddata;
    d.kaldmode = 1;
    d.noptmax = 5;
    d.nphistp = 1;
    d.nphinored = 3;
    d.phiredstp = 0.01;
    d.relparstp = 0.01;
    d.nrelpar = 3;
    // Index 0 belongs to the initial run and 1 to 5 to the iterations up to noptmax. An entry of
    // 0.0 sets no limit: phi 10 lies above it, yet the run goes on.
    ASSERT_TRUE(d.phiabandon.allocate(0, 5, 0.0));
    // The huge entry stands for a lowest phi not yet found. Its relative distance from 10 is
    // practically 1, far above phiredstp, so an unfilled history cannot stop the run.
    state_.lowest_phi_history.assign(1, 1.0e300);
    state_.current_phi = state_.lowest_phi = 10.0;
    state_.iteration_number = 1;
    state_.lowest_phi_iteration = 1;
    state_.successful_trials = 1;
    state_.failed_trials = 0;
    state_.small_change_count = 0;
  }

  DriverState state_;
};

TEST_F(TerminationTest, TextsOfTheCodesAsTheReportPrintsThem) {
  KaldData& d = kalddata;
  d.noptmax = 2;
  d.phiredstp = 0.999;
  d.nphinored = 1;
  d.relparstp = 1.0;
  d.nrelpar = 1;
  d.phiabandon(0) = 10.0;
  // With 26 blanks the continuation text starts in column 27.
  const std::string at27(26, ' ');
  const struct {
    std::int32_t code;
    std::int32_t noptmax;
    std::string first;
    std::string second;
  } rows[] = {
      {1, 2, "the  2 lowest phi's are within a relative distance", at27 + "of eachother of 0.999"},
      {2, 2, "phi is zero", ""},
      {3, 2, "optimisation iteration limit of   2 realized.", ""},
      {3, -1, "optimisation iteration limit of   0 realized.", ""},
      {8, 2, "  1 optimisation iterations have elapsed since lowest", at27 + "phi was achieved."},
      {9, 2, "relative parameter change less than  1.000", at27 + "over  1 successive iterations."},
      {10, 2, "user-initiated termination.", ""},
      {11, -1, "NOPTMAX supplied as -1 indicating that statistics",
       at27 + "for initial parameter set only are required."},
      {11, -2, "NOPTMAX supplied as -2 indicating that only the",
       at27 + "Jacobian for the initial parameter set is required."},
      {14, 2, "objective function less than PHISTOPTHRESH.", ""},
      {15, 2, "objective function greater than PHIABANDON (10.000).", ""},
      {17, 2, "too many model run failures.", ""},
      {31, -3, "", ""},
  };
  for (const auto& row : rows) {
    // The text depends on noptmax as well as on the code: code 3 prints a limit of 0 for -1, and
    // code 11 has different texts for -1 and -2.
    d.noptmax = row.noptmax;
    // The second argument picks the phiabandon entry to print, here phiabandon(0) = 10.
    const TerminationText text = termination_text(row.code, 0);
    EXPECT_EQ(std::string(trim_right(text.first)), row.first) << row.code;
    EXPECT_EQ(std::string(trim_right(text.second)), row.second) << row.code;
  }
}

TEST_F(TerminationTest, EndOfIterationTestsInTheirOrder) {
  const struct {
    std::string what;
    std::function<void(KaldData&, DriverState&)> set;
    // 0 means that no test is met and the iterations go on.
    std::int32_t code;
  } rows[] = {
      {"nothing met", [](KaldData&, DriverState&) {}, 0},
      {"phi exactly zero", [](KaldData&, DriverState& s) { s.current_phi = 0.0; }, 2},
      {"PHISTOPTHRESH met by equality", [](KaldData& d, DriverState&) { d.phistopthresh = 10.0; },
       14},
      {"PHIABANDON met by equality, and before the small-change test",
       [](KaldData& d, DriverState& s) {
         // The entry has to be that of the current iteration, 1. The next row sets entry 2 to 5.0,
         // below phi, and nothing happens.
         d.phiabandon(1) = 10.0;
         // The count equals nrelpar, which is enough for code 9 by itself. As phiabandon is met
         // too, the expected 15 fixes which of the two wins.
         s.small_change_count = 3;
       },
       15},
      {"PHIABANDON of another iteration", [](KaldData& d, DriverState&) { d.phiabandon(2) = 5.0; },
       0},
      {"small changes", [](KaldData&, DriverState& s) { s.small_change_count = 3; }, 9},
      {"lowest phis close", [](KaldData&, DriverState& s) { s.lowest_phi_history = {10.05}; }, 1},
      {"lowest phis not close", [](KaldData&, DriverState& s) { s.lowest_phi_history = {10.2}; },
       0},
      {"lowest phis exactly PHIREDSTP apart",
       [](KaldData& d, DriverState& s) {
         // The distance is taken relative to the older, larger phi: (16 - 12) / 16 = 0.25, which
         // meets the limit by equality. Dividing by 12 would give 0.333 and no stop. These values
         // are exact in binary, so rounding cannot upset the comparison.
         d.phiredstp = 0.25;
         s.lowest_phi_history = {16.0};
         s.current_phi = s.lowest_phi = 12.0;
       },
       1},
      {"no improvement for NPHINORED iterations",
       [](KaldData&, DriverState& s) {
         // 4 - 1 = 3 iterations without a lower phi reaches nphinored = 3, while 4 is still below
         // the limit noptmax = 5.
         s.iteration_number = 4;
         s.lowest_phi_iteration = 1;
       },
       8},
      {"every trial failed",
       [](KaldData&, DriverState& s) {
         // Code 17 needs a failed trial as well as the absence of a successful one, as the next
         // row shows with both counts at zero.
         s.successful_trials = 0;
         s.failed_trials = 2;
       },
       17},
      {"no trial at all is no run failure",
       [](KaldData&, DriverState& s) { s.successful_trials = 0; }, 0},
      {"iteration limit",
       [](KaldData& d, DriverState& s) {
         d.noptmax = 3;
         s.iteration_number = 3;
         // The lowest phi belongs to the current iteration, which keeps the no-improvement test
         // out of this row.
         s.lowest_phi_iteration = 3;
       },
       3},
  };
  for (const auto& row : rows) {
    // Each row starts from the neutral state, or the settings of earlier rows would add up.
    fresh();
    row.set(kalddata, state_);
    // Cleared first, so that the 1 found afterwards comes from the call. It is set even when the
    // result is 0.
    state_.rei_before_final = 0;
    EXPECT_EQ(end_of_iteration_tests(state_, false), row.code) << row.what;
    EXPECT_EQ(state_.rei_before_final, 1) << row.what;
  }
}

TEST_F(TerminationTest, SwitchIterationSkipsOnlyTheNoImprovementAndFailureTests) {
  // This state meets the conditions of both code 8 (4 - 1 = 3) and code 17 (one failure, no
  // success), yet a switch iteration returns 0.
  state_.iteration_number = 4;
  state_.lowest_phi_iteration = 1;
  state_.successful_trials = 0;
  state_.failed_trials = 1;
  EXPECT_EQ(end_of_iteration_tests(state_, true), 0);
  kalddata.noptmax = 4;
  EXPECT_EQ(end_of_iteration_tests(state_, true), 3);
}

TEST_F(TerminationTest, InitialRunTests) {
  KaldData& d = kalddata;
  state_.current_phi = 0.0;
  EXPECT_EQ(initial_run_tests(state_), 2);
  d.noptmax = -1;
  EXPECT_EQ(initial_run_tests(state_), 0);  // neither zero phi nor PHISTOPTHRESH for -1
  d.phistopthresh = 1.0;
  EXPECT_EQ(initial_run_tests(state_), 0);
  d.noptmax = 5;
  state_.current_phi = 1.0;
  EXPECT_EQ(initial_run_tests(state_), 14);
  // Phi 1.0 would still meet the threshold of 1.0, so it is withdrawn to let the phiabandon test
  // decide.
  d.phistopthresh = not_supplied;
  d.phiabandon(0) = 1.0;
  // The earlier calls that returned 2 and 14 left lastrun at 1. Stopping with 15 is what clears
  // it.
  EXPECT_EQ(d.lastrun, 1);
  EXPECT_EQ(initial_run_tests(state_), 15);
  EXPECT_EQ(d.lastrun, 0);
  EXPECT_EQ(state_.rei_before_final, 0);
}

TEST_F(TerminationTest, SmallChangeCountNeedsAChangeStrictlyBelowRelparstp) {
  count_small_change(state_, 0.005);
  count_small_change(state_, 0.005);
  EXPECT_EQ(state_.small_change_count, 2);
  // A change equal to relparstp is not small, and it sets the count back to zero instead of
  // leaving it at 2, so small changes must follow one another without a break.
  count_small_change(state_, 0.01);
  EXPECT_EQ(state_.small_change_count, 0);
}

TEST_F(TerminationTest, NewLowestPhiShiftsTheHistory) {
  state_.lowest_phi_history = {1.0e300, 1.0e300, 1.0e300};
  state_.iteration_number = 2;
  state_.current_phi = 10.0;
  EXPECT_FALSE(keep_lowest_phi(state_));  // equal is no improvement
  state_.current_phi = 4.0;
  EXPECT_TRUE(keep_lowest_phi(state_));
  state_.iteration_number = 3;
  state_.current_phi = 2.0;
  EXPECT_TRUE(keep_lowest_phi(state_));
  EXPECT_EQ(state_.lowest_phi, 2.0);
  EXPECT_EQ(state_.lowest_phi_iteration, 3);
  // The history holds the earlier lowest values, newest first, without the current one. Phi 4
  // pushes 10 in front, then phi 2 pushes 4, and the oldest entries drop off so that the length
  // stays 3.
  EXPECT_EQ(state_.lowest_phi_history, (std::vector<double>{4.0, 10.0, 1.0e300}));
}

class ParameterChangesTest : public WorkingFolderTest {
 protected:
  // Parameters with these values before and after, transformations and change-limit types.
  void set(const std::vector<double>& p, const std::vector<double>& q,
           const std::vector<int>& itrans, const std::vector<int>& limits) {
    KaldData& d = kalddata;
    d.npar = static_cast<int>(p.size());
    // A test may call set() again with another number of parameters, so the old arrays are
    // released before the new allocation.
    for (KaldArray<double>* a : {&p_, &q_}) a->deallocate();
    d.itrans.deallocate();
    d.parchglim.deallocate();
    d.apar.deallocate();
    ASSERT_TRUE(p_.allocate(1, d.npar) && q_.allocate(1, d.npar) && d.itrans.allocate(1, d.npar) &&
                d.parchglim.allocate(1, d.npar) && d.apar.allocate(1, d.npar));
    for (int j = 1; j <= d.npar; ++j) {
      // The vectors count from 0, the KaldArray members from 1.
      const auto i = static_cast<std::size_t>(j - 1);
      p_(j) = p[i];
      q_(j) = q[i];
      d.itrans(j) = itrans[i];
      d.parchglim(j) = limits[i];
      d.apar(j) = "p" + std::to_string(j);
    }
  }
  KaldArray<double> p_;
  KaldArray<double> q_;
};

TEST_F(ParameterChangesTest, LargestChangesOfEachKind) {
  // p1 relative, p2 from zero, p3 factor-limited shrinking, p4 absolute(2), p5 frozen, p6 fixed.
  set({2.0, 0.0, 4.0, 1.0, 1.0, 1.0}, {3.0, 0.5, 1.0, -2.0, 100.0, 100.0},
      {0, 0, 1, 0, -2000000, -1000000}, {0, 0, 1, -2, 0, 0});
  const ParameterChanges c = largest_parameter_changes(p_, q_);
  // A relative change from zero has no finite value, so p2 takes 1.0e30 and outranks p1 with |3 -
  // 2| / 2 = 0.5.
  EXPECT_EQ(c.relative, 1.0e30);
  EXPECT_EQ(c.relative_parameter, 2);
  EXPECT_EQ(c.relative_limited, 1.0e30);
  EXPECT_DOUBLE_EQ(c.factor, 4.0);  // 1/|1/4|
  EXPECT_EQ(c.factor_parameter, 3);
  // Limit type -2 means absolute(2), stored at index 1: |-2 - 1| = 3. No parameter uses
  // absolute(1), so its parameter number at index 0 stays 0.
  EXPECT_DOUBLE_EQ(c.absolute[1], 3.0);
  EXPECT_EQ(c.absolute_parameter[1], 4);
  EXPECT_EQ(c.absolute_parameter[0], 0);
}

TEST_F(ParameterChangesTest, LinesFollowTheKindsOfLimit) {
  KaldData& d = kalddata;
  ASSERT_EQ(kald_units().open(d.irec, "case.rec", FileAction::write), 0);
  set({2.0, 4.0}, {3.0, 1.0}, {0, 1}, {0, 1});
  // With both kinds of limit present three lines appear: p2 has factor 4 / 1 = 4 and relative
  // change 3 / 4 = 0.75, the largest of all, while p1 leads the relative-limited ones with 0.5.
  ASSERT_EQ(write_largest_changes(largest_parameter_changes(p_, q_)), 0);
  set({2.0}, {1.98}, {0}, {0});
  // With relative limits alone a single line is enough: |1.98 - 2| / 2 = 0.01.
  ASSERT_EQ(write_largest_changes(largest_parameter_changes(p_, q_)), 0);
  kald_units().close(d.irec);
  EXPECT_EQ(read_lines("case.rec"),
            (Lines{"    Maximum   factor change (  factor-limited params):  4.000     [\"p2\"]",
                   "    Maximum relative change (relative-limited params): 0.5000     [\"p1\"]",
                   "    Maximum relative change (      all        params): 0.7500     [\"p2\"]",
                   "    Maximum relative change: 1.0000E-02 [\"p1\"]"}));
}

TEST_F(ParameterChangesTest, HistoryLinesCountCompletedIterations) {
  KaldData& d = kalddata;
  d.jup_par_files = 1;
  d.j_outnam = "hist";
  set({1.0, 2.5, 7.0}, {1.0, 2.5, 7.0}, {0, -2000001, -1000000}, {0, 0, 0});
  ASSERT_TRUE(d.pval.allocate(1, 3));
  d.pval(1) = 1.0;
  d.pval(2) = 2.5;
  d.pval(3) = 7.0;
  ASSERT_EQ(kald_units().open(d.j_pe, "hist._pe", FileAction::write), 0);
  ASSERT_EQ(kald_units().open(d.j_ss, "hist._ss", FileAction::write), 0);
  ASSERT_EQ(write_parameter_history(0), 0);
  // The first value column is the difference of the two arguments, 30.31 - 0.31 = 30, followed by
  // 0.31 and the total 30.31.
  ASSERT_EQ(write_objective_history(0, 30.31, 0.31), 0);
  kald_units().close(d.j_pe);
  kald_units().close(d.j_ss);
  // The frozen parameter keeps its column; the fixed one has none.
  EXPECT_EQ(read_lines("hist._pe"), (Lines{"        0     1.000000       2.500000      "}));
  EXPECT_EQ(read_lines("hist._ss"),
            (Lines{"          0            30.00000                    0.3100000    "
                   "                 30.31000    "}));
}

}  // namespace
}  // namespace kald::testing

/*
 * Drives `aui_test` one decision at a time and checks its answer: repeat the upgrade with one more
 * parameter held, end with a reason, or do nothing. The fixture keeps the hold marks, loop
 * counters and iteration facts between calls, so a chain of `test` calls plays the passes of one
 * iteration in order. Settings come from the shared `kalddata`, which is why table rows start from
 * `reset`. The last test works without the fixture and checks how holds become scale factors and
 * are zeroed in an upgrade system.
 */
#include "automatic_user_intervention.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "held_parameters.h"
#include "kalddata.h"
#include "optimisation_state.h"

namespace kald::testing {
namespace {

const std::string none_attempted = "    No automatic user intervention attempted:-";
const std::string no_more = "    No more automatic user intervention iterations:-";
const std::string repeating =
    "    Automatic user intervention: repeating parameter upgrade process...";
const std::string accepted =
    "    Phi less than AUPHIRATACCEPT of accepted phi - new parameters accepted.";
const std::string rejected =
    "    Phi greater than AUIPHIRATACCEPT of accepted phi - new params not accepted.";

Lines ended(const std::string& first, std::int32_t reason) {
  return {"", first, "    " + std::string(aui_reason_text(reason)), ""};
}

// Four free parameters p1..p4 with sensitivities 8, 4, 2, 1 and the settings of DOAUI "aui"
// as the control file's section would give them.
class AuiTest : public ::testing::Test {
 public:
  void SetUp() override {
    reset_estimation_state();
    reset();
  }
  // The start of every case, also between the rows of a table.
  void reset() {
    // Only the fields set below go back to their start values. A setting outside this list, such
    // as `phimlim`, keeps what a row gave it until `TearDown`, so a new row that changes another
    // setting needs a line here.
    KaldData& d = kalddata;
    holds = HoldState{};
    loop = AuiLoop{};
    facts = AuiFacts{};
    d.npar = 4;
    d.kaldmode = 1;
    d.doaui = "aui";
    d.maxaui = 3;
    d.auistartopt = 1;
    // With these limits the default phi of 9.5 against a start of 10 gives 0.95, above both 0.9
    // and 0.3, so a case that changes nothing goes on to hold a parameter.
    d.noauiphirat = 0.9;
    d.phiratsuf = 0.3;
    d.auiphiratsuf = 0.8;
    d.auiphirataccept = 0.99;
    d.nauinoaccept = 2;
    d.auinumfree = 1;
    d.auisensrat = 1.5;
    d.auiholdmaxchg = 0;
    d.auirestitn = 0;
    d.regcontinue = 0;
    holds.active = true;
    // A mark of 0 leaves a parameter a candidate, a positive mark is the number of the pass that
    // held it, and -1 marks a hold made for another reason; index 0 is parameter 1.
    holds.mark.assign(4, 0);
    holds.sensitivity = {8.0, 4.0, 2.0, 1.0};
    facts.iteration = 2;
    facts.start_phi = 10.0;
    facts.best_phi = 9.5;
    facts.best_meas_phi = 9.5;
    facts.free.assign(4, true);
  }
  void TearDown() override { reset_estimation_state(); }
  AuiDecision test(double best_phi) {
    facts.best_phi = best_phi;
    facts.best_meas_phi = best_phi;
    return aui_test(holds, loop, facts);
  }

  HoldState holds;
  AuiLoop loop;
  AuiFacts facts;
};

TEST_F(AuiTest, AcceptedThenRejectedPassesEndWithTheAcceptedOneRestored) {
  AuiDecision d = test(9.5);  // k = 1: the first pass is the accepted state
  EXPECT_EQ(d.action, AuiAction::repeat);
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.hold, 4);  // least sensitive
  EXPECT_EQ(holds.mark[3], 1);
  EXPECT_EQ(d.lines, (Lines{"", repeating}));
  EXPECT_EQ(holds.first_hold_iteration, 2);

  d = test(9.0);  // 9.0 / 9.5 <= 0.99: accepted, p3 held next
  EXPECT_EQ(d.action, AuiAction::repeat);
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.hold, 3);
  EXPECT_EQ(holds.mark[2], 2);
  EXPECT_EQ(d.lines, (Lines{"", accepted, "", repeating}));
  EXPECT_NEAR(loop.accepted_ratio, 9.0 / 9.5, 1e-15);

  // 8.95 / 9.5 is not below 0.99 x the accepted ratio: rejected, and no blank line before the
  // repeat line that follows a rejection.
  d = test(8.95);
  // In numbers, 8.95 / 9.5 is 0.9421 and 0.99 x 0.9474 is 0.9379. A small gain over the accepted
  // 9.0 is thus still a rejection, yet another parameter is held because one rejection is below
  // NAUINOACCEPT 2.
  EXPECT_EQ(d.action, AuiAction::repeat);
  EXPECT_FALSE(d.save);
  EXPECT_EQ(d.hold, 2);
  EXPECT_EQ(d.lines, (Lines{"", rejected, repeating}));
  EXPECT_NEAR(loop.accepted_ratio, 9.0 / 9.5, 1e-15);  // kept through the rejection

  d = test(9.9);  // the second rejection in a row reaches NAUINOACCEPT 2
  EXPECT_EQ(d.action, AuiAction::end);
  // Three holds have used up MAXAUI 3 as well, so the expected 7 also fixes which reason is
  // reported when both apply. The state restored is the one saved at phi 9.0, since neither
  // rejection asked for a save.
  EXPECT_EQ(d.reason, 7);
  EXPECT_TRUE(d.restore);
  EXPECT_FALSE(d.save);
  EXPECT_EQ(d.lines, (Lines{"", rejected, no_more, "    " + std::string(aui_reason_text(7)), ""}));
}

TEST_F(AuiTest, EachReasonEndsTheTestWithItsLines) {
  struct Row {
    std::string what;
    std::function<void(AuiTest&)> setup;
    double best_phi;
    std::int32_t reason;
    bool first;  // on the first test of the iteration
  };
  // NOAUIPHIRAT and PHIRATSUF count on the first test of an iteration. After a pass, 7.9 / 10 =
  // 0.79 ends with reason 2 by AUIPHIRATSUF 0.8, and 9.0 / 10 does not bring reason 9 but runs on
  // to the MAXAUI limit.
  const std::vector<Row> rows = {
      {"difficulties", [](AuiTest& t) { t.facts.ended_without_upgrade = true; }, 9.5, 1, true},
      {"below PHIRATSUF", [](AuiTest&) {}, 2.0, 9, true},
      {"below NOAUIPHIRAT", [](AuiTest&) {}, 8.9, 9, true},
      {"below AUIPHIRATSUF", [](AuiTest& t) { (void)t.test(9.5); }, 7.9, 2, false},
      {"MAXAUI passes",
       [](AuiTest& t) {
         kalddata.maxaui = 1;
         (void)t.test(9.5);
       },
       9.0, 3, false},
      {"two candidates, AUINUMFREE 2",
       [](AuiTest& t) {
         t.holds.mark = {0, 0, -1, 1};
       },
       9.5, 4, true},
      {"sensitivity ratio",
       [](AuiTest& t) {
         t.holds.sensitivity = {8.0, 7.0, 6.0, 6.0};
       },
       9.5, 6, true},
      {"one candidate left",
       [](AuiTest& t) {
         // A single candidate also fails to exceed AUINUMFREE 1 and has a sensitivity ratio of 1,
         // so this row fixes that reason 10 goes before 4 and 6.
         t.facts.free = {true, false, false, false};
       },
       9.5, 10, true},
      {"ratio at NOAUIPHIRAT", [](AuiTest&) {}, 9.0, 9, true},  // 9 / 10 is 0.9 exactly
      {"ratio at PHIRATSUF", [](AuiTest&) { kalddata.noauiphirat = 0.1; }, 3.0, 9, true},
      {"measurement phi at PHIMLIM",
       [](AuiTest& t) {
         // Mode 3 needs DOAUI "auid" here, since with "aui" it runs no test at all. A phi equal to
         // PHIMLIM already counts as having reached the target.
         kalddata.doaui = "auid";
         kalddata.kaldmode = 3;
         kalddata.phimlim = 9.5;
         t.facts.measurement_ratio = true;
       },
       9.5, 11, true},
  };
  for (const Row& r : rows) {
    reset();
    if (r.what == "two candidates, AUINUMFREE 2") kalddata.auinumfree = 2;
    r.setup(*this);
    const AuiDecision d = test(r.best_phi);
    EXPECT_EQ(d.action, AuiAction::end) << r.what;
    EXPECT_EQ(d.reason, r.reason) << r.what;
    // An end after a pass asks for the saved state back even when the last pass was accepted, as
    // 7.9 after 9.5 is; on the first test there is no pass to undo.
    EXPECT_EQ(d.restore, !r.first) << r.what;
    const Lines tail = ended(r.first ? none_attempted : no_more, r.reason);
    ASSERT_GE(d.lines.size(), tail.size()) << r.what;
    // Just the last four lines are compared, because an end after a pass prints an accepted or
    // rejected line before them.
    EXPECT_EQ(Lines(d.lines.end() - 4, d.lines.end()), tail) << r.what;
  }
}

TEST(AuiReasons, TextsByCode) {
  const std::vector<std::string> texts = {
      "",
      "Difficulties encountered in calculating new parameters.",
      "Objective function less than AUIPHIRATSUF of starting phi.",
      "MAXAUI automatic user intervention iterations carried out.",
      "Unheld/unfrozen params with non-zero sensit. would not exceed AUINUMFREE.",
      "Maximum sensitivity of unheld and unfrozen parameters is zero.",
      "Max/min sens. ratio of unheld and unfrozen params less than AUISENSRAT.",
      "NAUINOACCEPT AUI iterations since phi improvement of AUIPHIRATACCEPT.",
      "Rest iteration for automatic user intervention.",
      "New/old objective function ratio less than NOAUIPHIRAT and/or PHIRATSUF.",
      "There are no free parameters left to hold.",
      "Measurement objective function less than target.",
      "",
  };
  for (std::int32_t code = 0; code <= 12; ++code) {
    EXPECT_EQ(aui_reason_text(code), texts[static_cast<std::size_t>(code)]) << code;
  }
}

TEST_F(AuiTest, NoTestAndNoLinesOutsideItsConditions) {
  struct Row {
    std::string what;
    std::function<void(AuiTest&)> setup;
  };
  const std::vector<Row> rows = {
      {"predictive mode", [](AuiTest&) { kalddata.kaldmode = 2; }},
      {"regularisation with aui", [](AuiTest&) { kalddata.kaldmode = 3; }},
      {"MAXAUI 0", [](AuiTest&) { kalddata.maxaui = 0; }},
      {"before AUISTARTOPT", [](AuiTest&) { kalddata.auistartopt = 3; }},
      {"starting phi zero", [](AuiTest& t) { t.facts.start_phi = 0.0; }},
  };
  for (const Row& r : rows) {
    reset();
    r.setup(*this);
    const AuiDecision d = test(9.5);
    EXPECT_EQ(d.action, AuiAction::none) << r.what;
    EXPECT_TRUE(d.lines.empty()) << r.what;
    EXPECT_EQ(holds.pass, 0) << r.what;
  }
  reset();
  const AuiDecision d = test(1.0e300);  // no usable run: ends without a line
  EXPECT_EQ(d.action, AuiAction::end);
  EXPECT_TRUE(d.lines.empty());
}

TEST_F(AuiTest, RestIterationsFollowTheFirstAutomaticHold) {
  // With the first hold at iteration 2 and AUIRESTITN 3, an iteration rests when (n - 2) mod 3 is
  // 2: 4, 7 and 10, so two working iterations come before each rest.
  for (int n = 2; n <= 11; ++n) {
    reset();
    kalddata.auirestitn = 3;
    holds.first_hold_iteration = 2;
    facts.iteration = n;
    const AuiDecision d = test(9.5);
    const bool rest = n == 4 || n == 7 || n == 10;
    EXPECT_EQ(d.reason == 8, rest) << "iteration " << n;
    EXPECT_EQ(d.action, rest ? AuiAction::end : AuiAction::repeat) << "iteration " << n;
  }
  // AUIRESTITN 2 rests every second iteration; 1 never rests.
  for (const std::int32_t every : {1, 2}) {
    reset();
    kalddata.auirestitn = every;
    holds.first_hold_iteration = 2;
    facts.iteration = 3;
    // For 2, (3 - 2) mod 2 = 1 makes iteration 3 a rest. For 1 the same count would make every
    // iteration a rest, so that setting has to be excluded on its own.
    EXPECT_EQ(test(9.5).reason == 8, every == 2) << "AUIRESTITN " << every;
  }
}

TEST_F(AuiTest, AuidHoldsTheMostSensitiveAndCountsPassesWithoutImprovement) {
  kalddata.doaui = "auid";
  kalddata.nauinoaccept = 2;
  AuiDecision d = test(9.5);
  EXPECT_EQ(d.hold, 1);  // most sensitive
  // The first comparison improves on the start value of the previous ratio.
  d = test(9.4);
  EXPECT_EQ(loop.no_improvement, 0);
  EXPECT_NEAR(holds.previous_ratio, 0.94, 1e-15);
  EXPECT_EQ(d.action, AuiAction::repeat);
  EXPECT_EQ(d.hold, 2);
  d = test(9.4);  // 0.99 x 0.94 is not above 0.94
  EXPECT_EQ(loop.no_improvement, 1);
  EXPECT_EQ(d.action, AuiAction::repeat);
  d = test(9.4);
  EXPECT_EQ(d.action, AuiAction::end);
  EXPECT_EQ(d.reason, 7);
}

TEST_F(AuiTest, ChoiceSkipsZeroSensitivitiesAndTakesTheFirstOfEqualOnes) {
  struct Row {
    std::string doaui;
    std::vector<double> sensitivity;
    std::int32_t hold;
  };
  // The parameter number counts from 1. Rows with the sensitivities out of order make sure the
  // choice goes by size and not by position: {2, 1, 8, 4} holds parameter 2 under "aui", {1, 4, 8,
  // 2} holds 3 under "auid".
  const std::vector<Row> rows = {
      {"aui", {8.0, 4.0, 2.0, 0.0}, 3},  // no effect on any observation: never a candidate
      {"aui", {8.0, 4.0, 1.0, 1.0}, 3},
      {"aui", {3.0, 2.0, 2.0, 2.0}, 2},  // d_max / d_min at AUISENSRAT 1.5 goes on
      {"auid", {8.0, 8.0, 2.0, 1.0}, 1},
      {"aui", {2.0, 1.0, 8.0, 4.0}, 2},
      {"auid", {1.0, 4.0, 8.0, 2.0}, 3},
  };
  for (const Row& r : rows) {
    reset();
    kalddata.doaui = r.doaui;
    holds.sensitivity = r.sensitivity;
    const AuiDecision d = test(9.5);
    EXPECT_EQ(d.action, AuiAction::repeat) << r.doaui << " " << r.hold;
    EXPECT_EQ(d.hold, r.hold) << r.doaui;
  }
}

TEST_F(AuiTest, HoldMaxChangePrefersTheParameterAtItsChangeLimit) {
  facts.relative_limited = 2;  // d_max / d_2 = 2 >= AUISENSRAT 1.5
  EXPECT_EQ(test(9.5).hold, 2);
  reset();
  facts.relative_limited = 1;  // d_max / d_1 = 1 < 1.5: the least sensitive instead
  EXPECT_EQ(test(9.5).hold, 4);
  reset();
  holds.sensitivity = {2.0, 8.0, 4.0, 1.0};
  facts.factor_limited = 1;  // d_max / d_1 = 4
  EXPECT_EQ(test(9.5).hold, 1);
}

TEST(HeldScale, MarksAndFileOrdersHoldWithTheirLines) {
  reset_estimation_state();
  KaldData& d = kalddata;
  d.npar = 3;
  d.npargp = 1;
  d.apar.deallocate();
  d.ipargp.deallocate();
  ASSERT_TRUE(d.apar.allocate(1, 3) && d.ipargp.allocate(1, 3, 1));
  d.apar(1) = "a";
  d.apar(2) = "b";
  d.apar(3) = "c";
  HoldState h;
  h.active = true;
  h.mark = {0, 0, 2};
  h.sensitivity.assign(3, 0.0);
  h.manual = {0, 1, 0};
  h.group_value = {0.5};  // threshold per weighted item
  h.pass = 2;
  DriverLines lines;
  // The size is the reciprocal of the third argument, 1 / 4. A held parameter keeps that size with
  // a minus sign, so that the count rule further down can still rank it.
  EXPECT_DOUBLE_EQ(held_scale(h, 1, 4.0, 2, true, true, lines), 0.25);    // 4 / 2 above 0.5
  EXPECT_DOUBLE_EQ(held_scale(h, 1, 1.0, 2, true, true, lines), -1.0);    // 1 / 2 at 0.5
  EXPECT_DOUBLE_EQ(held_scale(h, 2, 4.0, 2, true, true, lines), -0.25);   // file order
  EXPECT_DOUBLE_EQ(held_scale(h, 3, 4.0, 2, false, true, lines), -0.25);  // pass 2's hold
  EXPECT_EQ(h.mark, (std::vector<std::int32_t>{-1, -1, 2}));
  EXPECT_DOUBLE_EQ(h.sensitivity[2], 4.0);

  // "lowest 2": the two largest |scale factors|, the held one among them.
  UpgradeSystem sys;
  sys.n = 3;
  sys.parameter = {1, 2, 3};
  sys.scale = {0.5, -0.25, 0.1};
  // A negative group value is a count instead of a threshold. Scale factors are reciprocals of
  // sensitivity, so the largest sizes, 0.5 and 0.25, belong to the two least sensitive parameters,
  // and these are set to 0.
  h.group_value = {-2.0};
  h.mark = {0, 0, 0};
  apply_group_count_holds(h, sys, true, lines);
  EXPECT_EQ(sys.scale, (std::vector<double>{0.0, 0.0, 0.1}));
  EXPECT_EQ(h.mark, (std::vector<std::int32_t>{-1, -1, 0}));
  clear_automatic_holds(h);
  reset_estimation_state();
}

}  // namespace
}  // namespace kald::testing

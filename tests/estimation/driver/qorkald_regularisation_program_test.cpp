// qorkald in regularisation mode end to end on loopback: the straight line y = a x + b held
// towards a = 1 by one prior item, whose regularised solution at measurement phi 1.107 is known
// in closed form; the weight-factor lines, FRACPHIM, the IREGADJ adjustments, the start-up
// refusals, inverse-weight parameters, and a run stopped or killed and resumed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../support/program_runner.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// The regularisation settings of the case.
struct Regularisation {
  std::string counts = "2 5 1 1 2";
  Lines groups = {"regul"};
  Lines prior = {"pr1 1.0 * a = 1.0 1.0 regul"};
  std::string line1 = "1.107 1.15";
  std::string line2 = "1.0 1.0e-10 1.0e10";
  std::string line3 = "1.3 1.0e-6";
  Lines parameters;  // added after b
};

Edit regularised(const Regularisation& r) {
  return [r](Lines& l) {
    l[2] = "norestart regularisation";
    l[3] = r.counts;
    l.insert(l.begin() + 17, r.groups.begin(), r.groups.end());
    l.insert(l.begin() + 15, r.parameters.begin(), r.parameters.end());
    l.push_back("* prior information");
    l.insert(l.end(), r.prior.begin(), r.prior.end());
    l.insert(l.end(), {"* regularisation", r.line1, r.line2, r.line3});
  };
}

Lines without_trailing_blanks(Lines lines) {
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return lines;
}

// The text with every run of blanks and line ends as one blank, so that a framed message that
// wraps matches its one-line form.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out.push_back(blank ? ' ' : c);
  }
  return out;
}

// Indices of the lines that start with `start`.
std::vector<std::size_t> where(const Lines& lines, const std::string& start) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with(start)) at.push_back(i);
  return at;
}

// The iteration (1-based) in which record line i lies.
int iteration_of(const Lines& lines, std::size_t i) {
  int n = 0;
  for (std::size_t k = 0; k < i && k < lines.size(); ++k)
    n += lines[k].starts_with(" OPTIMISATION ITERATION NO.") ? 1 : 0;
  return n;
}

// Group targets: 0.5 for obsgp (y1, y2) and, with the group "obsg2 0.6" added, y3-y5 in obsg2.
const Edit group_targets = [](Lines& l) {
  for (std::string& line : l) {
    if (line == "obsgp") line = "obsgp 0.5";
    for (const char* y : {"y3 ", "y4 ", "y5 "}) {
      if (line.starts_with(y)) line.replace(line.rfind("obsgp"), 5, "obsg2");
    }
  }
};

const std::string new_factor =
    "    Re-calculated regularisation weight factor               :   2.1664";

class QorkaldRegularisation : public QorkaldDriver {
 protected:
  Outcome run(const Regularisation& r, const Edit& more = {}) {
    write_cases(more ? both(regularised(r), more) : regularised(r));
    return run_pair({"case"});
  }
  Lines rec() const { return without_trailing_blanks(record()); }
  Lines screen(const Outcome& o) const { return without_trailing_blanks(split(o.out)); }
};

TEST_F(QorkaldRegularisation, ReachesTheRegularisedSolutionAtTheTargetMeasurementPhi) {
  const Outcome o = run({});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines par = read_lines((m() / "case.par").string());
  // a = 1.99 - sqrt(0.1), b = 6.02 - 3a at weight factor sqrt(10 (1.99 - a)/(a - 1)).
  const double a = 1.99 - std::sqrt(0.1);
  EXPECT_NEAR(parameter_value(par, "a"), a, 1e-6);
  EXPECT_NEAR(parameter_value(par, "b"), 6.02 - 3.0 * a, 2e-6);
  EXPECT_TRUE(in_order(
      rec(),
      {"", new_factor, "    New starting objective function for this itn. (ie. phi)  :   30.310",
       "     Meas. fn. =   1.1070", "    Regul. fn. =  0.45397"}));
  EXPECT_TRUE(in_order(screen(o),
                       {"    Calculating optimal regularisation weight factor .....", new_factor}));
  // The linear case meets PHIMLIM in one iteration (phim lands within WFTOL just below it).
  EXPECT_TRUE(
      in_order(rec(), {"    Optimisation complete: measurement obj. fn. lower than PHIMLIM."}));
  EXPECT_TRUE(
      in_order(rec(), {"   Optimised regularisation weight factor                    =   2.1664"}));
}

TEST_F(QorkaldRegularisation, NextIterationStartsFromTheNewFactor) {
  Regularisation r;
  r.line2 = "1.0 1.0e-10 1.0e10 continue";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines lines = rec();
  EXPECT_TRUE(
      in_order(lines, {" OPTIMISATION ITERATION NO.        : 2",
                       "    Current regularisation weight factor                     :   2.1664",
                       "    Current value of measurement objective function          :   1.1070"}));
  const std::vector<std::size_t> found = where(lines, new_factor);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(iteration_of(lines, found[0]), 1);
  EXPECT_EQ(iteration_of(lines, found[1]), 2);
  for (const std::size_t i : found) EXPECT_EQ(lines[i - 1], "");
}

TEST_F(QorkaldRegularisation, FracphimRaisesTheTargetAboveItsFloor) {
  Regularisation r;
  r.line1 = "1.107 1.15 0.3";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  // 0.3 times the initial measurement phi 30.31.
  const std::string line =
      "    FRACPHIM-adjusted target measurement objective function  :   9.0930";
  EXPECT_TRUE(in_order(screen(o), {line}));
  EXPECT_TRUE(in_order(rec(), {" OPTIMISATION ITERATION NO.        : 1", line}));
}

TEST_F(QorkaldRegularisation, SubspaceEnhancementRunsEveryNoptregadjIterations) {
  Regularisation r;
  r.line2 = "1.0 1.0e-10 1.0e10 continue";
  r.line3 = "1.3 1.0e-6 4 2 10";
  const Outcome o = run(r, set_line(9, "4 0.0 3 30 0.0 3"));
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines lines = rec();
  std::vector<int> iterations;
  for (const std::size_t i : where(lines, "    Undertaking Tikhonov regularisation subspace"))
    iterations.push_back(iteration_of(lines, i));
  EXPECT_EQ(iterations, (std::vector<int>{1, 3}));
  EXPECT_EQ(where(lines, "    Regularisation weights have been re-calculated.").size(), 2u);
  EXPECT_EQ(where(screen(o), "    Undertaking Tikhonov regularisation subspace").size(), 2u);
}

TEST_F(QorkaldRegularisation, GroupAdjustmentBalancesTwoRegularisationGroups) {
  Regularisation r;
  r.counts = "2 5 1 2 3";
  r.groups = {"regul1", "regul2"};
  r.prior = {"pr1 1.0 * a = 1.0 1.0 regul1", "pr2 1.0 * b = 1.0 1.0 regul2"};
  r.line3 = "1.3 1.0e-6 1";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(rec(), {" OPTIMISATION ITERATION NO.        : 1", "",
                               "    Regularisation weights adjustment....",
                               "    Group Name    Weights adjustment ratio from previous iteration",
                               "     regul1          1.00000", "     regul2          1.00000"}));
}

TEST_F(QorkaldRegularisation, GroupTargetsRescaleTheMeasurementGroupsEveryIteration) {
  Regularisation r;
  r.counts = "2 5 1 1 3";
  r.groups = {"obsg2 0.6", "regul"};
  r.line2 = "1.0 1.0e-10 1.0e10 continue";
  const Outcome o = run(r, group_targets);
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines lines = rec();
  std::vector<int> adjusted;
  for (const std::size_t i :
       where(lines, "    Measurement weights adjusted for fitting individual group phi targets."))
    adjusted.push_back(iteration_of(lines, i));
  EXPECT_EQ(adjusted, (std::vector<int>{1, 2}));
  std::vector<int> original;
  for (const std::size_t i : where(lines, "    Measurement objective functions with original"))
    original.push_back(iteration_of(lines, i));
  // From the second iteration on, and once more in the final results.
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(original.front(), 2);
  EXPECT_TRUE(in_order(lines, {" OPTIMISATION ITERATION NO.        : 2",
                               "    Measurement objective functions with original weights:-"}));
  EXPECT_EQ(where(lines, "    Measurement phi for observation group \"regul\"").size(), 0u);
}

TEST_F(QorkaldRegularisation, StartUpRefusesRegularisationGroupsItCannotUse) {
  struct Case {
    Regularisation r;
    std::string message;
  };
  Regularisation no_group;
  no_group.groups = {"prior"};
  no_group.prior = {"pr1 1.0 * a = 1.0 1.0 prior"};
  Regularisation zero_weights;
  zero_weights.prior = {"pr1 1.0 * a = 1.0 0.0 regul"};
  const std::vector<Case> cases = {
      {no_group,
       "A regularisation group was not found in `* observation groups` section of KALD control "
       "file case.kld."},
      {zero_weights,
       "All observations belonging to regularisation groups have weights of zero in KALD control "
       "file case.kld."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_cases(regularised(c.r));
    const auto result = run_alone("case");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(squeezed(result.out).find(c.message), std::string::npos) << result.out;
    EXPECT_NE(squeezed(read_file((m() / "case.rec").string())).find(c.message), std::string::npos);
    EXPECT_EQ(calls("m"), 0);
  }
}

TEST_F(QorkaldRegularisation, InverseWeightParameterAtZeroStopsTheRun) {
  Regularisation r;
  r.counts = "3 5 1 1 2";
  r.parameters = {"iw_obsgp none relative 0.0 0.0 10.0 g1 1.0 0.0"};
  write_cases(regularised(r));
  for (const auto& dir : {m(), s()}) {
    write_lines((dir / "in.tpl").string(),
                {"ktf $", "$a                    $ $b                    $ $iw_obsgp         $"});
  }
  const Outcome o = run_pair({"case"});
  EXPECT_EQ(o.master, 1);
  const std::string message =
      "Inverse weight (\"iw_\") parameter iw_obsgp has reached zero; the weights of its group "
      "cannot be computed.";
  EXPECT_NE(squeezed(o.out).find(message), std::string::npos) << o.out;
  EXPECT_TRUE(in_order(rec(), {" OPTIMISATION ITERATION NO.        : 1"}));

  // Away from zero the same bounds pass start-up and the iterations begin.
  r.parameters = {"iw_obsgp none relative 1.0 0.0 10.0 g1 1.0 0.0"};
  write_cases(regularised(r));
  for (const auto& dir : {m(), s()}) {
    write_lines((dir / "in.tpl").string(),
                {"ktf $", "$a                    $ $b                    $ $iw_obsgp         $"});
  }
  const Outcome again = run_pair({"case"});
  EXPECT_EQ(squeezed(again.out).find(message), std::string::npos);
  EXPECT_TRUE(in_order(rec(), {" OPTIMISATION ITERATION NO.        : 1"})) << again.out;
}

// The weight factor at which the regularised line meets the target measurement phi T:
// phi_m(a) = 0.107 + 10 (1.99 - a)^2 and mu = sqrt(10 (1.99 - a)/(a - 1)).
std::string factor_line(const std::string& value) {
  return "    Re-calculated regularisation weight factor               :   " + value;
}
std::string target_line(const std::string& value) {
  return "    FRACPHIM-adjusted target measurement objective function  :   " + value;
}

TEST_F(QorkaldRegularisation, FracphimTargetsFallToTheirFloorWithTheFactorOfEachTarget) {
  Regularisation r;
  r.line1 = "1.107 1.15 0.3";
  const Outcome o = run(r, set_line(9, "5 0.01 3 3 0.01 3"));
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines lines = rec();
  // 0.3 of the initial 30.31, then 0.3 of iteration 1's 9.093; 0.3 of iteration 2's best (above
  // 2.7279, as its lambda trials fall short of the target) is below the floor PHIMLIM.
  const Lines wanted = {target_line("9.0930"), factor_line("15.014"), target_line("2.7279"),
                        factor_line("3.2725"), target_line("1.1070"), factor_line("2.1664")};
  EXPECT_TRUE(in_order(lines, wanted));
  EXPECT_TRUE(in_order(screen(o), wanted));
  const std::vector<std::size_t> targets = where(lines, "    FRACPHIM-adjusted target");
  ASSERT_EQ(targets.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(iteration_of(lines, targets[k]), int(k) + 1);
  const Lines par = read_lines((m() / "case.par").string());
  const double a = 1.99 - std::sqrt(0.1);
  EXPECT_NEAR(parameter_value(par, "a"), a, 1e-6);
  EXPECT_NEAR(parameter_value(par, "b"), 6.02 - 3.0 * a, 2e-6);
}

TEST_F(QorkaldRegularisation, FactorAtItsUpperBoundWarnsOnScreenAndRecord) {
  Regularisation r;
  r.line1 = "1.107 1.15 0.3";
  r.line2 = "1.0 1.0e-10 1.5";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  // Target 9.093 wants a factor of 15.014, above WFMAX.
  const Lines wanted = {target_line("9.0930"), factor_line("1.5000"),
                        "    ***Warning: weight factor at its upper bound***",
                        "    ***Consider lowering FRACPHIM***"};
  EXPECT_TRUE(in_order(screen(o), wanted));
  EXPECT_TRUE(in_order(rec(), wanted));
  EXPECT_TRUE(where(rec(), "    ***Warning: near singular normal matrix***").empty());
  // The best result and its weights are those of the factor 1.5: a = (19.9 + 1.5^2)/(10 + 1.5^2).
  const Lines par = read_lines((m() / "case.par").string());
  const double a = 22.15 / 12.25;
  EXPECT_NEAR(parameter_value(par, "a"), a, 1e-6);
  EXPECT_NEAR(parameter_value(par, "b"), 6.02 - 3.0 * a, 2e-6);
  EXPECT_TRUE(
      in_order(rec(), {"   Optimised regularisation weight factor                    =   1.5000"}));
}

TEST_F(QorkaldRegularisation, FactorAtItsLowerBoundLeavesTheTargetUnmet) {
  Regularisation r;
  r.line2 = "5.0 5.0 1.0e10";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  // Target 1.107 wants 2.1664, below WFMIN; at 5 the measurement phi is 5.1075, above
  // PHIMACCEPT.
  const std::string lower = "    ***Warning: weight factor at its lower bound***";
  EXPECT_TRUE(in_order(screen(o), {factor_line("5.0000"), lower}));
  EXPECT_TRUE(in_order(rec(), {factor_line("5.0000"), lower}));
  const Lines notes = {"    Target measurement objective function not achieved.",
                       "    Consider reducing regularisation weight factor lower limit."};
  EXPECT_TRUE(in_order(screen(o), notes));
  for (const std::string& note : notes) EXPECT_TRUE(where(rec(), note).empty()) << note;
  const Lines par = read_lines((m() / "case.par").string());
  const double a = 44.9 / 35.0;
  EXPECT_NEAR(parameter_value(par, "a"), a, 1e-6);
  EXPECT_NEAR(parameter_value(par, "b"), 6.02 - 3.0 * a, 2e-6);
}

TEST_F(QorkaldRegularisation, InstabilityHalvesTheTargetUntilTheSearchSettles) {
  Regularisation r;
  r.line1 = "1.107 1.15 0.9";
  const Outcome o = run(r);
  ASSERT_EQ(o.master, 0) << o.out;
  // 0.9 of 30.31 and its half lie above 9.908, the measurement phi of a = 1: the search steps
  // up by 1.3 from 1 until phi_m stops moving, at 1.3^35. A quarter, 6.8197, is met at 6.9283.
  const std::string unstable =
      "    Instability in weight factor calc. - reducing target meas. obj. fn.";
  const Lines wanted = {target_line("27.279"), factor_line("9727.9"), unstable,
                        target_line("13.639"), factor_line("9727.9"), unstable,
                        target_line("6.8197"), factor_line("6.9283")};
  EXPECT_TRUE(in_order(screen(o), wanted));
  EXPECT_TRUE(in_order(rec(), wanted));
  EXPECT_EQ(where(rec(), unstable).size(), 2u);
}

// Fixture R over two iterations with restart data, and serial lambdas so that every run of it is
// repeatable; its model stops or kills the master once its call count reaches ../trigger.
class QorkaldRegularisationRestart : public QorkaldDriver {
 protected:
  void write_restart_case(Regularisation r = {}, const Edit& more = {}) const {
    std::filesystem::remove_all(m());
    std::filesystem::remove_all(s());
    r.line2 = "1.0 1.0e-10 1.0e10 continue";
    Edit edit = both(both(regularised(r), set_line(3, "restart regularisation")),
                     set_line(6, "10.0 2.0 0.3 0.03 3"));
    if (more) edit = both(edit, more);
    write_cases(edit, triggered_model(straight_line_outputs));
    write_lines((m() / "case.rmf").string(), {"x", "1 0 0 0"});
  }
  // The master with the restart switch `sw` (or none) and a fresh slave; `trigger` for the model.
  Outcome run(const std::string& sw, const std::string& trigger = "") const {
    std::filesystem::remove(s() / "calls.log");
    if (!trigger.empty()) write_lines((folder_ / "trigger").string(), {trigger});
    std::vector<std::string> args = {"case"};
    if (!sw.empty()) args.push_back(sw);
    return run_pair(args);
  }
  std::string par() const { return read_file((m() / "case.par").string()); }
};

// Calls 1-9: the initial run, Jacobian runs 2-3 and lambda trial 4 (iteration 1), Jacobian runs
// 5-6 and lambda trials 7-8 (iteration 2), the final run. A stopped run ends at the top of the next
// iteration, whose case.rst is newer than case.jac, so /j repeats the iteration before from
// case.jst; a master killed in the lambda search leaves both of the same iteration.
TEST_F(QorkaldRegularisationRestart, InterruptedRunResumedEndsAsTheUninterruptedRun) {
  write_restart_case();
  const Outcome through = run("");
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_par = par();
  const std::string through_total = total_calls(record());
  const int through_calls = calls();
  ASSERT_FALSE(through_total.empty());
  // The header of iteration 2: model calls, weight factor and the two phi parts.
  const Lines through_lines = without_trailing_blanks(record());
  const std::vector<std::size_t> second =
      where(through_lines, " OPTIMISATION ITERATION NO.        : 2");
  ASSERT_EQ(second.size(), 1u);
  ASSERT_GE(through_lines.size(), second[0] + 5);
  const Lines through_second_header(
      through_lines.begin() + static_cast<std::ptrdiff_t>(second[0]),
      through_lines.begin() + static_cast<std::ptrdiff_t>(second[0] + 5));
  ASSERT_TRUE(through_second_header[2].starts_with("    Current regularisation weight factor"));
  struct Case {
    std::string sw;
    std::string trigger;
    int calls_saved;  // model calls the resumed run does not repeat; -1: not checked
  };
  for (const Case& c : {Case{"/r", "4 stop", -1}, Case{"/s", "3 kill", 2}, Case{"/j", "5 stop", 3},
                        Case{"/j", "7 kill", 6}}) {
    SCOPED_TRACE(c.sw + " after " + c.trigger);
    write_restart_case();
    const Outcome stopped = run("", c.trigger);
    if (c.trigger.ends_with("stop")) {
      EXPECT_EQ(stopped.master, 0) << stopped.out;
    }
    ASSERT_TRUE(total_calls(record()).empty());
    const Outcome resumed = run(c.sw);
    ASSERT_EQ(resumed.master, 0) << resumed.out;
    EXPECT_EQ(par(), through_par);
    EXPECT_EQ(total_calls(record()), through_total);
    if (c.calls_saved >= 0) {
      EXPECT_EQ(calls(), through_calls - c.calls_saved);
    }
    if (c.sw == "/r") {
      // Iteration 2 resumes with the factor and the phi parts the run had reached.
      const Lines lines = without_trailing_blanks(record());
      const std::vector<std::size_t> mark = where(lines, std::string(30, ' ') + ".....RESTART");
      ASSERT_EQ(mark.size(), 1u);
      EXPECT_TRUE(in_order(Lines(lines.begin() + static_cast<std::ptrdiff_t>(mark[0]), lines.end()),
                           through_second_header));
    }
    if (c.sw == "/j") {
      // The saved factor is taken as it is: no search in the resumed iteration.
      const Lines lines = without_trailing_blanks(split(resumed.out));
      const std::vector<std::size_t> found = where(lines, new_factor);
      ASSERT_FALSE(found.empty());
      EXPECT_TRUE(where(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(found[0])),
                        "    Calculating optimal regularisation weight factor")
                      .empty());
    }
  }
}

// Two regularisation groups balanced against each other and measurement groups with targets, over
// four iterations: the weights of the top of an iteration are adjusted again in the resumed one.
TEST_F(QorkaldRegularisationRestart, ResumedIterationAdjustsTheWeightsAgain) {
  Regularisation r;
  r.counts = "2 5 1 2 4";
  r.groups = {"obsg2 0.6", "regul1", "regul2"};
  r.prior = {"pr1 1.0 * a = 1.0 1.0 regul1", "pr2 1.0 * b = 1.0 1.0 regul2"};
  r.line3 = "1.3 1.0e-6 1";
  const Edit targets = both(set_line(9, "4 0.0 3 30 0.0 3"), group_targets);
  write_restart_case(r, targets);
  const Outcome through = run("");
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_par = par();
  const std::string through_total = total_calls(record());
  ASSERT_FALSE(through_total.empty());
  // A stop in iteration 1's lambda search (/j repeats it from case.jst), a master killed in
  // iteration 2's (case.rst of the same iteration), a stop in iteration 2's. Each stop is seen
  // while its run is going.
  for (const auto& [sw, trigger] : std::vector<std::pair<std::string, std::string>>{
           {"/j", "4 stop 2"}, {"/j", "9 kill"}, {"/r", "8 stop 2"}}) {
    SCOPED_TRACE(sw + " after " + trigger);
    write_restart_case(r, targets);
    (void)run("", trigger);
    ASSERT_TRUE(total_calls(record()).empty());
    const Outcome resumed = run(sw);
    ASSERT_EQ(resumed.master, 0) << resumed.out;
    EXPECT_EQ(par(), through_par);
    EXPECT_EQ(total_calls(record()), through_total);
  }
}

TEST_F(QorkaldRegularisationRestart, JacobianRestartTakesTheFactorOfTheAppendedRecord) {
  write_restart_case();
  (void)run("", "7 kill");
  // The last record of case.rst: the weight factor as one float64 between its byte counts.
  const std::string name = (m() / "case.rst").string();
  std::string rst = read_file(name);
  ASSERT_GE(rst.size(), 16u);
  std::int32_t before = 0;
  std::int32_t after = 0;
  double factor = 0.0;
  std::memcpy(&before, rst.data() + rst.size() - 16, 4);
  std::memcpy(&factor, rst.data() + rst.size() - 12, 8);
  std::memcpy(&after, rst.data() + rst.size() - 4, 4);
  ASSERT_EQ(before, 8);
  ASSERT_EQ(after, 8);
  EXPECT_NEAR(factor, 2.1664, 1e-4);
  factor = 3.0;
  std::memcpy(rst.data() + rst.size() - 12, &factor, 8);
  program_runner::write_file(name, rst);
  const Outcome resumed = run("/j");
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_TRUE(
      in_order(without_trailing_blanks(record()),
               {" OPTIMISATION ITERATION NO.        : 2",
                "    Re-calculated regularisation weight factor               :   3.0000"}));
}

}  // namespace
}  // namespace kald::testing

#endif

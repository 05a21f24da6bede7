// qorkald in predictive analysis on the straight line with a sixth output y6 = 6a + b as the
// prediction: maximised and minimised with phi held at PD0, and stopped and resumed.
//
// The constrained extreme of 6a + b with phi = PD0 = 1.207 lies at
// p + s (J'J)^-1 g sqrt((PD0 - 0.107) / g'(J'J)^-1 g), p = (1.99, 0.05) the least-squares
// optimum, g = (6, 1), (J'J)^-1 g = (0.3, -0.7), g'(J'J)^-1 g = 1.1: s = +1 gives (2.29, -0.65)
// and 13.09, s = -1 gives (1.69, 0.75) and 10.89. The model is linear, so the Lagrange step
// reaches the extreme in the first iteration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

const std::string line_of_six =
    "awk '{ for (x = 1; x <= 6; x++) printf \"%.17g\\n\", $1 * x + $2 }' in.dat > out.dat";

// Fixture P; `direction` is NPREDMAXMIN, `restart` the word of line 3.
Edit prediction_case(const std::string& direction, const std::string& restart = "norestart",
                     const std::string& lambda_line = "0.0 0.005") {
  Edit edit = both(set_line(3, restart + " prediction"),
                   both(set_line(4, "2 6 1 0 2"), set_line(9, "6 0.01 3 3 0.01 3")));
  // From the end backwards, so that the earlier line numbers hold.
  edit = both(edit, [direction, lambda_line](Lines& l) {
    l.insert(l.end(), {"* predictive analysis", direction, "1.207 1.25 2.0", lambda_line,
                       "0.0 0.05", "4 0.0 0.005 4"});
  });
  edit = both(edit, insert_before(24, {"y6 0.0 1.0 predict"}));
  return both(edit, insert_before(18, {"predict"}));
}

Lines stripped(Lines lines) {
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

std::string at_column_62(const std::string& head, const std::string& rest) {
  return head + std::string(61 - head.size(), ' ') + rest;
}

class QorkaldPredictive : public QorkaldDriver {
 protected:
  void write_prediction_case(const std::string& direction, const std::string& restart = "norestart",
                             const std::string& lambda_line = "0.0 0.005") const {
    write_cases(prediction_case(direction, restart, lambda_line), triggered_model(line_of_six));
    for (const fs::path& dir : {m(), s()}) {
      write_lines((dir / "out.ins").string(),
                  {"kif @", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!", "l1 !y6!"});
    }
  }
  Lines par() const { return read_lines((m() / "case.par").string()); }
};

TEST_F(QorkaldPredictive, MaximisedPredictionReachesTheConstrainedExtreme) {
  write_prediction_case("1");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_NEAR(parameter_in(par(), "a"), 2.29, 1e-6);
  EXPECT_NEAR(parameter_in(par(), "b"), -0.65, 1e-6);
  const Lines screen = stripped(split(o.out));
  EXPECT_TRUE(in_order(
      screen, {" Recording run statistics .....", "", " Maximum prediction value =   13.0900"}))
      << o.out;
  const std::string head = "    Maximum prediction so far for phi less than PD1";
  const Lines rec = stripped(record());
  EXPECT_TRUE(in_order(
      rec, {" OPTIMISATION ITERATION NO.        : 1", at_column_62(head, ": min phi > PD1"),
            " OPTIMISATION ITERATION NO.        : 2", at_column_62(head, ":   13.090")}))
      << o.out;
  // Iteration 1 ends at the target phi with the extreme prediction.
  EXPECT_TRUE(
      in_order(rec, {"    Prediction =   13.090", "    Best  phi  this  iteration    :   1.2070",
                     "    Best prediction this iteration:   13.090"}))
      << o.out;
  // The prediction's group has no phi line of its own; the initial prediction is 6 + 1.
  EXPECT_FALSE(in_order(rec, {"    Contribution to phi from observation group \"predict\""}));
  EXPECT_TRUE(in_order(
      rec, {" INITIAL CONDITIONS:", "    Sum of squared weighted residuals (ie phi) =   30.310",
            "    Prediction                                 =   7.0000"}))
      << o.out;
  // Nor is it among the interim residuals.
  const Lines rei = read_lines((m() / "case.rei").string());
  EXPECT_TRUE(std::any_of(rei.begin(), rei.end(),
                          [](const std::string& l) { return l.starts_with(" y5 "); }));
  for (const std::string& line : rei) EXPECT_FALSE(line.starts_with(" y6 ")) << line;
}

TEST_F(QorkaldPredictive, MinimisedPredictionReachesTheOtherExtreme) {
  write_prediction_case("-1");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_NEAR(parameter_in(par(), "a"), 1.69, 1e-6);
  EXPECT_NEAR(parameter_in(par(), "b"), 0.75, 1e-6);
  EXPECT_TRUE(in_order(stripped(split(o.out)), {"", " Minimum prediction value =   10.8900"}))
      << o.out;
  EXPECT_TRUE(in_order(
      stripped(record()),
      {" OPTIMISATION ITERATION NO.        : 2",
       at_column_62("    Minimum prediction so far for phi less than PD1", ":   10.890")}));
}

TEST_F(QorkaldPredictive, StoppedRunResumedWithRestartSwitchEndsAsTheUninterruptedRun) {
  write_prediction_case("1", "restart");
  const Outcome through = run_pair({"case"});
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_par = read_file((m() / "case.par").string());
  const std::string through_total = total_calls(record());
  // The restart data of the last iteration, predictive record included.
  const std::string through_jst = read_file((m() / "case.jst").string());
  ASSERT_FALSE(through_jst.empty());
  // Call 3 is a derivative run of iteration 1; call 6 one of iteration 2, which resumes with
  // the extreme prediction of iteration 1 from the restart data.
  for (const int call : {3, 6}) {
    SCOPED_TRACE(call);
    fs::remove_all(m());
    fs::remove_all(s());
    write_prediction_case("1", "restart");
    write_lines((folder_ / "trigger").string(), {std::to_string(call) + " stop"});
    const Outcome stopped = run_pair({"case"});
    ASSERT_EQ(stopped.master, 0) << stopped.out;
    const std::size_t before = record().size();
    EXPECT_TRUE(total_calls(record()).empty()) << stopped.out;

    fs::remove_all(s() / "calls.log");
    const Outcome resumed = run_pair({"case", "/r"});
    ASSERT_EQ(resumed.master, 0) << resumed.out;
    EXPECT_EQ(read_file((m() / "case.par").string()), through_par);
    EXPECT_EQ(total_calls(record()), through_total);
    EXPECT_TRUE(read_file((m() / "case.jst").string()) == through_jst);
    const Lines rec = stripped(record());
    const std::string header = call == 3 ? " OPTIMISATION ITERATION NO.        : 1"
                                         : " OPTIMISATION ITERATION NO.        : 2";
    const std::string extreme = call == 3 ? ": min phi > PD1" : ":   13.090";
    EXPECT_TRUE(in_order(Lines(rec.begin() + static_cast<std::ptrdiff_t>(before), rec.end()),
                         {header, at_column_62("    Maximum prediction so far for phi less "
                                               "than PD1",
                                               extreme)}))
        << resumed.out;
    EXPECT_TRUE(in_order(stripped(split(resumed.out)), {" Maximum prediction value =   13.0900"}))
        << resumed.out;
  }
}

TEST_F(QorkaldPredictive, LineSearchStepsAreTheOnlyTrialRuns) {
  // From the least-squares optimum (phi 0.107, below PD2) every lambda searches along its
  // upgrade: INITSCHFAC 0.5, MULSCHFAC 2, NSEARCH 5. The chosen step is never run again.
  write_prediction_case("1", "norestart", "0.0 0.005 0.5 2.0 5");
  for (const fs::path& dir : {m(), s()}) {
    Lines control = read_lines((dir / "case.kld").string());
    control[13] = "a none relative 1.99 -10.0 10.0 g1 1.0 0.0";
    control[14] = "b none relative 0.05 -10.0 10.0 g1 1.0 0.0";
    write_lines((dir / "case.kld").string(), control);
  }
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines screen = split(o.out);
  const auto count = [&screen](const std::string& start) {
    return std::count_if(screen.begin(), screen.end(),
                         [&start](const std::string& l) { return l.starts_with(start); });
  };
  const auto iterations = count(" OPTIMISATION ITERATION NO.");
  const auto steps = count("          Line search factor = ");
  EXPECT_GT(steps, iterations) << "a search of more than one step";
  EXPECT_EQ(calls(), 1 + 2 * iterations + steps + 1) << o.out;
  // No later iteration betters the prediction of the second.
  EXPECT_TRUE(in_order(stripped(record()),
                       {"    Optimisation complete:   4 optimisation iterations have elapsed since "
                        "most",
                        "                           extreme prediction was achieved."}))
      << o.out;
}

TEST_F(QorkaldPredictive, PredictiveNoiseSharesPd0WithTheParameters) {
  // PREDNOISE with weight 1: the extreme of 6a + b + e with phi + e^2 = PD0 adds
  // sqrt(1.1 x (1.1 + 1)) = 1.51987 to 11.99, the error term e being sqrt(1.1 / 2.1) = 0.72375
  // and the parameters (1.99, 0.05) + e (0.3, -0.7); the model's own y6 is 13.50987 - e.
  write_prediction_case("1 1");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const double e = std::sqrt(1.1 / 2.1);
  EXPECT_NEAR(parameter_in(par(), "a"), 1.99 + 0.3 * e, 1e-6);
  EXPECT_NEAR(parameter_in(par(), "b"), 0.05 - 0.7 * e, 1e-6);
  EXPECT_TRUE(in_order(stripped(split(o.out)), {" Maximum prediction value =   12.7861",
                                                "  Predictive error         =  0.723747"}))
      << o.out;
  // Iteration 1 reaches it: phi 1.207 is the parameters' 0.683 and the noise's e^2.
  EXPECT_TRUE(in_order(stripped(record()),
                       {" OPTIMISATION ITERATION NO.        : 1", "    Prediction =   13.510",
                        "   Pred. error =  0.72375", "    Best  phi  this  iteration    :   1.2070",
                        " OPTIMISATION ITERATION NO.        : 2",
                        "    Contribution to phi from predictive error                :  0.52381"}))
      << o.out;
  // The opening part shows the prediction's weight from the control file, not the zero that
  // takes it out of the measurement objective function.
  const auto setting = [](std::string label, const std::string& value) {
    label.resize(65, ' ');
    return label + ": " + value;
  };
  EXPECT_TRUE(in_order(stripped(record()),
                       {" Extra settings for predictive analysis:-", "",
                        setting("    Search for maximum or minimum prediction", "maximum"),
                        setting("    Phi defining calibration acceptance", " 1.2070"),
                        setting("    Maximum acceptable phi", " 1.2500"),
                        setting("    Phi at which relative phi reduction calculation changes",
                                " 2.0000"),
                        setting("    Include effect of predictive noise", "yes"),
                        setting("    Predictive noise weight", " 1.0000"), ""}));
}

TEST_F(QorkaldPredictive, ParallelLambdaBatchKeepsTheNoiseTermOfEachLambda) {
  // From the least-squares optimum (phi 0.107, below PD0) with PREDNOISE and no line search,
  // RLAMBDA1 10: the lambdas 10 and 5 open the search of iteration 1, one after the other on one
  // slave, as one batch on two. Each lambda's error term goes with its own trial, so the batch
  // reports what the serial trials report.
  const auto error_lines = [](const std::string& out) {
    Lines found;
    for (const std::string& line : split(out)) {
      if (line.starts_with("   Pred. error = ")) found.push_back(line);
      if (line.starts_with(" OPTIMISATION ITERATION NO.        : 2")) break;
    }
    return found;
  };
  std::vector<Lines> errors;
  for (const std::vector<std::string>& slaves :
       {std::vector<std::string>{"s"}, std::vector<std::string>{"s1", "s2"}}) {
    fs::remove_all(m());
    for (const std::string& slave : slaves) fs::remove_all(folder_ / slave);
    write_cases(both(set_line(6, "10.0 2.0 0.3 0.03 10"),
                     prediction_case("1 1", "norestart", "0.0 0.005 1.0 2.0 1")),
                line_of_six, slaves);
    std::vector<fs::path> dirs = {m()};
    for (const std::string& slave : slaves) dirs.push_back(folder_ / slave);
    for (const fs::path& dir : dirs) {
      write_lines((dir / "out.ins").string(),
                  {"kif @", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!", "l1 !y6!"});
      Lines control = read_lines((dir / "case.kld").string());
      control[13] = "a none relative 1.99 -10.0 10.0 g1 1.0 0.0";
      control[14] = "b none relative 0.05 -10.0 10.0 g1 1.0 0.0";
      write_lines((dir / "case.kld").string(), control);
    }
    const Outcome o = run_pair({"case"}, "", slaves);
    ASSERT_EQ(o.master, 0) << o.out;
    const bool batch =
        o.out.find("    Partial parallelisation of lambda search: running model 2 times.....") !=
        std::string::npos;
    EXPECT_EQ(batch, slaves.size() == 2) << o.out;
    errors.push_back(error_lines(o.out));
    ASSERT_GE(errors.back().size(), 2u) << o.out;
  }
  EXPECT_NE(errors[1][0], errors[1][1]);
  EXPECT_EQ(errors[1][0], errors[0][0]);
  EXPECT_EQ(errors[1][1], errors[0][1]);
}

// The lambda search of the minimised prediction when the factorisation fails at its second
// lambda: a and c enter the model only as their sum (identical Jacobian columns) and b only as
// b / 256, so that the lambda term of a and c vanishes at the lowered lambda 1e-11. The raise
// to 1e11 resets the best-prediction tracker; its trial predicts more than the first, so the
// first stands at the end, with its prediction: that of the parameters kept,
// 6 (a + c) + b / 256.
TEST_F(QorkaldPredictive, BestBeforeARaiseStandsWithItsPrediction) {
  const std::string model =
      "echo run >> calls.log\n"
      "awk '{ for (x = 1; x <= 6; x++) printf \"%.17g\\n\", ($1 + $3) * x + $2 / 256 }' "
      "in.dat > out.dat";
  write_cases(
      [](Lines& l) {
        l.insert(l.end(), {"* predictive analysis", "-1", "1.207 1.25 2.0", "0.0 0.005", "0.0 0.05",
                           "4 0.0 0.005 4"});
        l.insert(l.begin() + 23, "y6 0.0 1.0 predict");
        l.insert(l.begin() + 17, "predict");
        l.insert(l.begin() + 15, "c none relative 1.0 -10.0 10.0 g1 1.0 0.0");
        l[2] = "norestart prediction";
        l[3] = "3 6 1 0 2";
        l[5] = "1.0 1e11 0.0 0.03 2";
        l[8] = "1 0.01 3 3 0.01 3";
        l[11] = "g1 absolute 0.5 0.0 switch 2.0 parabolic";
        l[14] = "b none relative 256.0 -1e4 1e4 g1 1.0 0.0";
      },
      model);
  for (const fs::path& dir : {m(), s()}) {
    write_lines(
        (dir / "in.tpl").string(),
        {"ktf $", "$a                    $ $b                    $ $c                    $"});
    write_lines((dir / "out.ins").string(),
                {"kif @", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!", "l1 !y6!"});
  }
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines rec = stripped(record());
  EXPECT_TRUE(in_order(rec, {"        normal matrix not positive definite: cannot solve for "
                             "update direction",
                             "        Lambda =  1.00000E+11 ----->"}))
      << ::testing::PrintToString(rec);
  const std::string best = "    Best prediction this iteration:";
  const auto at = std::find_if(rec.begin(), rec.end(),
                               [&](const std::string& line) { return line.starts_with(best); });
  ASSERT_NE(at, rec.end()) << ::testing::PrintToString(rec);
  const double kept = 6.0 * (parameter_in(par(), "a") + parameter_in(par(), "c")) +
                      parameter_in(par(), "b") / 256.0;
  EXPECT_NEAR(std::stod(at->substr(best.size())), kept, 1e-3) << *at;
}

// Maximising with PD1 1.22: trial 1 (lambda 0.01) reaches PD0; the factorisations of counters 2
// and 3 fail, raising lambda to 100 and then 1e6. The near-gradient upgrades of 1e6 and 100
// cannot bring phi down to PD1, so after the raise the best phi of the search is above PD1 and a
// lower phi lets the search go on lowering lambda, back to 0.01. Had the best phi kept trial 1's
// value, trial 100 would end the search with "phi has risen above target".
TEST_F(QorkaldPredictive, LambdaRaiseRestartsTheBestPhiThatSteersTheSearch) {
  const FailedFactorisations fail("2,3");
  const Edit pd1 = [](Lines& l) {
    *std::find(l.begin(), l.end(), "1.207 1.25 2.0") = "1.207 1.22 2.0";
  };
  write_cases(both(both(prediction_case("1"), pd1),
                   both(set_line(6, "0.01 1e4 0.0 0.0 4"), set_line(9, "1 0.01 3 3 0.01 3"))),
              triggered_model(line_of_six));
  for (const fs::path& dir : {m(), s()}) {
    write_lines((dir / "out.ins").string(),
                {"kif @", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!", "l1 !y6!"});
  }
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines rec = stripped(record());
  std::vector<double> phis;
  for (const std::string& line : rec)
    if (line.starts_with("           Phi = ")) phis.push_back(std::stod(line.substr(17, 12)));
  ASSERT_EQ(phis.size(), 4u) << ::testing::PrintToString(rec);
  EXPECT_NEAR(phis[0], 1.207, 1e-4);
  EXPECT_GT(phis[1], 1.22);
  EXPECT_GT(phis[2], 1.22);
  EXPECT_LT(phis[2], phis[1]);
  EXPECT_EQ(phis[3], phis[0]);
  EXPECT_TRUE(in_order(
      rec, {"        Lambda =  1.00000E-02 ----->",
            "        normal matrix not positive definite: cannot solve for update direction",
            "        Lambda =  1.00000E+06 ----->", "        Lambda =   100.00     ----->",
            "        Lambda =  1.00000E-02 ----->",
            "    No more lambdas: allowed lambdas per iteration =  4",
            "    Best  phi  this  iteration    :   1.2070"}))
      << ::testing::PrintToString(rec);
  EXPECT_FALSE(in_order(rec, {"    No more lambdas: phi has risen above target"}));
}

}  // namespace
}  // namespace kald::testing

#endif

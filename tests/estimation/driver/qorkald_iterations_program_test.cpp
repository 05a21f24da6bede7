// qorkald estimating end to end on loopback: the iterations of the straight line, its final
// statistics and iteration files, the last run on the master, every way the loop ends, the
// exponential decay of the worked example, lambda search settings, the four upgrade routes and
// the stop file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "edit_format.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

std::size_t count_lines(const Lines& lines, const std::string& start) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

bool has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

Edit edits(std::vector<Edit> all) {
  return [all](Lines& lines) {
    for (const Edit& e : all) e(lines);
  };
}

const std::string header = " OPTIMISATION ITERATION NO.";

class QorkaldIterations : public QorkaldDriver {
 protected:
  // `lines` written as `name` in m/ and the slave folders.
  void write_everywhere(const std::string& name, const Lines& lines,
                        const std::vector<std::string>& slaves = {"s"}) const {
    write_lines((m() / name).string(), lines);
    for (const std::string& s : slaves) write_lines((folder_ / s / name).string(), lines);
  }
  Lines screen(const Outcome& o) const { return split(o.out); }
  Lines file(const std::string& name) const { return read_lines((m() / name).string()); }
};

TEST_F(QorkaldIterations, StraightLineEstimatesEndToEnd) {
  write_cases(set_line(10, "1 1 1 reisaveitn parsaveitn"));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_EQ(o.slave, 0);
  const Lines rec = record();
  EXPECT_TRUE(in_order(
      rec,
      {"    Sum of squared weighted residuals (ie phi) =   30.310    ",
       " OPTIMISATION ITERATION NO.        : 1", "    Model calls so far             : 1",
       "    Starting phi for this iteration:   30.310    ", "        Lambda =  1.00000E-08 ----->",
       "           Phi =  0.10700      (  0.004 of starting phi)",
       "    No more lambdas: allowed lambdas per iteration =  1",
       "    Lowest phi this iteration:  0.10700    ",
       "    Maximum relative change: 0.9900     [\"a\"]", " OPTIMISATION ITERATION NO.        : 2",
       "    Starting phi for this iteration:  0.10700    ",
       "    Optimisation complete: optimisation iteration limit of   2 realized.",
       "    Total model calls:      7",
       "    The model has been run one final time using best parameters. ",
       "   Sum of squared weighted residuals (ie phi)                =  0.1070    "}));
  // The least-squares line through the five points.
  const Lines par = file("case.par");
  EXPECT_NEAR(parameter_value(par, "a"), 1.99, 2e-8);
  EXPECT_NEAR(parameter_value(par, "b"), 0.05, 5e-10);
  EXPECT_EQ(calls(), 8);  // initial, 2 x (2 derivative runs and 1 trial), final
  EXPECT_TRUE(in_order(screen(o), {" See file case.rec for full run details.",
                                   " See file case.sen for parameter sensitivities.",
                                   " See file case.seo for observation sensitivities.",
                                   " See file case.res for residuals."}))
      << o.out;
  EXPECT_TRUE(no_register_files());

  // Final statistics: s2 = 0.107 / 3, (J'J)^-1 = [[0.1, -0.3], [-0.3, 1.1]], t = 3.182.
  for (const std::string line :
       {"  a               1.99000            1.79997           2.18003    ",
        "  b              5.000000E-02      -0.580272          0.680272    ",
        "   AIC   =  -13.22182    ", "   KIC   =  -11.29682    ",
        " a              3.5667E-03  -1.0700E-02"}) {
    EXPECT_TRUE(has(rec, line)) << line;
  }
  const Lines sen = file("case.sen");
  EXPECT_TRUE(in_order(sen, {" OPTIMISATION ITERATION NO.  1 ----->",
                             " Parameter name    Group          Current value    Sensitivity",
                             "   a               g1               1.00000          1.48324    ",
                             "                        COMPLETION OF OPTIMISATION PROCESS",
                             "   a               g1               1.99000          1.48324    "}));
  EXPECT_TRUE(has(file("case.seo"),
                  " y1                    obsgp          2.100000          2.040000         "
                  "0.7071068    "));
  EXPECT_TRUE(in_order(file("case.mtt"),
                       {" OPTIMISATION ITERATION NUMBER  2",
                        " a                 g1               1.99000         5.972158E-02"}));

  // Iteration outputs.
  EXPECT_TRUE(in_order(rmr(), {" OPTIMISATION ITERATION NO.  1 ----->",
                               " Calculating Jacobian matrix: running model 2 times .....",
                               " Testing parameter upgrades .....",
                               " RUNNING MODEL ONE LAST TIME WITH BEST PARAMETERS  -----> "}));
  EXPECT_TRUE(has(file("jacob.runs"), " OPTIMISATION ITERATION NO.   1 ----->"));
  const Lines cnd = file("case.cnd");
  EXPECT_TRUE(
      in_order(cnd, {" " + std::string(78, '-'), " OPTIMISATION ITERATION NO.        :    1",
                     " CURRENT VALUE OF MARQUARDT LAMBDA =    1.000E-08"}));
  EXPECT_EQ(count_lines(cnd, "           MATRIX CONDITION NUMBER = "), 2u);
  const Lines rei = file("case.rei");
  ASSERT_GE(rei.size(), 2u);
  EXPECT_EQ(rei[0], "");
  EXPECT_EQ(rei[1], " MODEL OUTPUTS AT END OF OPTIMISATION ITERATION NO.   2:-");
  for (const char* f : {"case.rei.1", "case.rei.2", "case.par.1", "case.par.2"}) {
    EXPECT_TRUE(fs::exists(m() / f)) << f;
  }
  EXPECT_NEAR(parameter_value(file("case.par.1"), "a"), 1.99, 2e-8);
}

TEST_F(QorkaldIterations, TrialPhiTakesTheSinglePriorItemAtTheTrialValues) {
  // The prior item a = 2.5 (weight 1) joins the five points. From a = b = 1 the starting phi is
  // 30.31 + (2.5 - 1)^2 = 32.56. At lambda 1e-8 the trial is the least-squares solution of the
  // six equations: [56 15; 15 5] (a, b) = (112.7, 30.1), so a = 112 / 55 = 2.03636 and
  // b = -4.9 / 55 = -0.0890909; its residuals 0.152727, -0.0836364, 0.18, -0.256364, 0.0072727
  // and 2.5 - a = 0.463636 give phi 0.343455, 0.011 of the starting phi.
  write_cases(edits({set_line(4, "2 5 1 1 1"), set_line(9, "1 0.01 3 3 0.01 3"), [](Lines& l) {
                       l.insert(l.end(), {"* prior information", "pi1 1.0 * a = 2.5 1.0 obsgp"});
                     }}));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(
      record(), {"    Starting phi for this iteration                          :   32.560    ",
                 "           Phi =  0.34345      (  0.011 of starting phi)",
                 "    Lowest phi this iteration:  0.34345    "}))
      << ::testing::PrintToString(record());
  const Lines par = file("case.par");
  EXPECT_NEAR(parameter_value(par, "a"), 112.0 / 55.0, 1e-6);
  EXPECT_NEAR(parameter_value(par, "b"), -4.9 / 55.0, 1e-6);
}

TEST_F(QorkaldIterations, LastRunOnTheMasterWithL) {
  write_cases();
  const Outcome o = run_pair({"case", "/l"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(has(screen(o), " Doing last run on MASTER")) << o.out;
  EXPECT_EQ(calls("m"), 1);
  EXPECT_EQ(calls("s"), 7);
}

// The final run on the master is not repeated when it fails.
TEST_F(QorkaldIterations, FailedLastRunOnTheMasterIsNotRepeated) {
  write_cases();
  write_model(m(), "model.sh", "echo run >> calls.log\nexit 1");
  const Outcome o = run_pair({"case", "/l"});
  EXPECT_NE(o.master, 0) << o.out;
  EXPECT_TRUE(has(screen(o), " Doing last run on MASTER")) << o.out;
  EXPECT_EQ(calls("m"), 1);
  EXPECT_EQ(o.out.find("repeating model run"), std::string::npos) << o.out;
}

// One run per way the loop ends: the case edits, the model, the answers to the prompts, the
// lines expected in order in the record and on the screen, the iteration headers and the
// slave's model calls (-1: not counted).
struct Ending {
  std::string what;
  Edit edit;
  std::string model = straight_line_model;
  std::string input;
  Lines record;
  Lines screen;
  int iterations = -1;
  int calls = -1;
  Lines instructions = {};  // out.ins in place of the straight line's
};

const std::string at27(27, ' ');
const std::string complete = "    Optimisation complete: ";

// The model without output once parameter a exceeds 1.5.
const std::string failing_model =
    "echo run >> calls.log\n"
    "if awk '{ exit !($1 > 1.5) }' in.dat; then rm -f out.dat; exit 0; fi\n"
    "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 }' in.dat > out.dat";

Edit observations(const std::vector<std::string>& values) {
  return [values](Lines& l) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      l[18 + i] = "y" + std::to_string(i + 1) + " " + values[i] + " 1.0 obsgp";
    }
  };
}

Edit parameters(const std::string& start, const std::string& bounds) {
  return [start, bounds](Lines& l) {
    l[13] = "a none relative " + start + " " + bounds + " g1 1.0 0.0";
    l[14] = "b none relative " + start + " " + bounds + " g1 1.0 0.0";
  };
}

TEST_F(QorkaldIterations, EveryEndingOfTheLoopIsReported) {
  const std::vector<Ending> endings = {
      {"1 lowest phis close",
       set_line(9, "2 0.999 2 3 0.01 3"),
       straight_line_model,
       "",
       {complete + "the  2 lowest phi's are within a relative distance",
        at27 + "of eachother of 0.999"},
       {},
       1},
      {"2 phi is zero",
       edits({observations({"3", "5", "7", "9", "11"}),
              [](Lines& l) {
                l[13] = "a none relative 2.0 -10.0 10.0 g1 1.0 0.0";
                l[14] = "b none relative 1.0 -10.0 10.0 g1 1.0 0.0";
              }}),
       straight_line_model,
       "",
       {complete + "phi is zero",
        "    The model has been run one final time using best parameters. ",
        " No optimisation iterations carried out so Jacobian never calculated."},
       {},
       0,
       2},
      {"3 NOPTMAX 0",
       set_line(9, "0 0.01 3 3 0.01 3"),
       straight_line_model,
       "y\n",
       {complete + "optimisation iteration limit of   0 realized.",
        "    Total model calls:      1"},
       {" Recording run statistics ....."},
       0,
       1},
      {"4 all parameters at their limits",
       edits({parameters("1.0", "0.0 1.0"), observations({"5", "8", "11", "14", "17"})}),
       straight_line_model,
       "",
       {"        param \"a\" frozen: gradient and update vectors out of bounds",
        "       all parameters frozen", complete + "all parameters at their limits."},
       {},
       1},
      {"5 phi gradient zero",
       {},
       "echo run >> calls.log\nprintf '1\\n2\\n3\\n4\\n5\\n' > out.dat",
       "",
       {"    phi gradient zero in non-frozen parameter space", complete + "phi gradient zero"},
       {},
       1},
      {"8 no improvement",
       both(set_line(6, "0.0 2.0 0.3 0.03 1 lamforgive"), set_line(9, "2 0.01 3 1 0.01 3")),
       failing_model,
       "",
       {"           Phi = cannot be calculated: model run failure",
        complete + "  1 optimisation iterations have elapsed since lowest",
        at27 + "phi was achieved."},
       {"    Lowest phi this iteration: none calculated."},
       1},
      {"17 run failures",
       both(set_line(6, "0.0 2.0 0.3 0.03 1 lamforgive"), set_line(9, "2 0.01 3 2 0.01 3")),
       failing_model,
       "",
       {"           Phi = cannot be calculated: model run failure",
        complete + "too many model run failures."},
       {"    Lowest phi this iteration: none calculated."},
       1},
      {"6 parameter update vector zero",
       edits({[](Lines& l) {
                l[3] = "2 2 1 0 1";
                l.erase(l.begin() + 18, l.begin() + 23);
                l.insert(l.begin() + 18, {"y1 1.0 2.0 obsgp", "y2 3.0 1.0 obsgp"});
              },
              insert_after(10, {"* singular value decomposition", "1", "1 5e-7", "0"})}),
       "echo run >> calls.log\nawk '{ printf \"%.17g\\n%.17g\\n\", $1, $2 }' in.dat > out.dat",
       "",
       {"       parameter update vector zero", complete + "parameter update vector zero."},
       {},
       1,
       -1,
       {"kif @", "l1 !y1!", "l1 !y2!"}},
      {"9 small relative changes",
       set_line(9, "2 0.01 3 3 1.0 1"),
       straight_line_model,
       "",
       {complete + "relative parameter change less than  1.000",
        at27 + "over  1 successive iterations."},
       {},
       1},
      {"11 NOPTMAX -1",
       set_line(9, "-1 0.01 3 3 0.01 3"),
       straight_line_model,
       "",
       {complete + "NOPTMAX supplied as -1 indicating that statistics",
        at27 + "for initial parameter set only are required.", "    Total model calls:      3",
        "    The model has been run one final time using best parameters. ",
        "  a               1.00000           -2.19840           4.19840    "},
       {},
       1,
       4},
      {"11 NOPTMAX -2",
       set_line(9, "-2 0.01 3 3 0.01 3"),
       straight_line_model,
       "",
       {complete + "NOPTMAX supplied as -2 indicating that only the",
        at27 + "Jacobian for the initial parameter set is required.",
        "    Total model calls:      3"},
       {},
       1,
       3},
      {"14 PHISTOPTHRESH",
       set_line(9, "2 0.01 3 3 0.01 3 50"),
       straight_line_model,
       "",
       {" INITIAL CONDITIONS: ", complete + "objective function less than PHISTOPTHRESH."},
       {},
       0,
       2},
      {"15 PHIABANDON",
       set_line(9, "2 0.01 3 3 0.01 3 0 1 10"),
       straight_line_model,
       "",
       {complete + "objective function greater than PHIABANDON (10.000)."},
       {" Last model run not undertaken as LASTRUN control variable set to 0."},
       0,
       1},
  };
  for (const Ending& e : endings) {
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(e.edit, e.model);
    if (!e.instructions.empty()) write_everywhere("out.ins", e.instructions);
    const Outcome o = run_pair({"case"}, e.input);
    EXPECT_EQ(o.master, 0) << e.what << "\n" << o.out;
    const Lines rec = record();
    EXPECT_TRUE(in_order(rec, e.record)) << e.what << "\n" << ::testing::PrintToString(rec);
    EXPECT_TRUE(in_order(screen(o), e.screen)) << e.what << "\n" << o.out;
    if (e.iterations >= 0) {
      EXPECT_EQ(count_lines(rec, header), static_cast<std::size_t>(e.iterations)) << e.what;
    }
    if (e.calls >= 0) {
      EXPECT_EQ(calls(), e.calls) << e.what;
    }
    if (e.what.starts_with("8")) {
      EXPECT_TRUE(fs::exists(m() / "###error.par.1"));
    }
    if (e.what.starts_with("8") || e.what.starts_with("17")) {
      // No trial succeeded: the record has no summary line of the search.
      EXPECT_EQ(count_lines(rec, "    Lowest phi this iteration"), 0u) << e.what;
    }
    if (e.what.starts_with("5")) {
      EXPECT_TRUE(has(file("case.sen"),
                      " Phi gradient zero:-   all parameter sensitivities are zero or near-zero."));
    }
    if (e.what == "11 NOPTMAX -2") {
      EXPECT_TRUE(fs::exists(m() / "case.jco"));
      EXPECT_FALSE(has(screen(o), " Recording run statistics .....")) << o.out;
    }
    if (e.what.starts_with("3")) {
      EXPECT_FALSE(has(rec, "    The model has been run one final time using best parameters. "));
    }
  }
}

TEST_F(QorkaldIterations, NoptmaxMinusTwoWithoutJacobianFileEndsAfterTheMatrices) {
  write_cases(both(set_line(9, "-2 0.01 3 3 0.01 3"), set_line(10, "1 1 1 nojcosave")));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_FALSE(fs::exists(m() / "case.jco"));
  EXPECT_EQ(
      count_lines(file("case.mtt"), " Not requested: NOPTMAX in KALD control file set to -2."), 3u);
  EXPECT_FALSE(has(screen(o), " Recording run statistics .....")) << o.out;
}

// Each statistical matrix asked for alone (ICOV, ICOR, IEIG) still comes from the normal matrix of
// the iteration: at a = b = 1, s2 = 30.31 / 3 and (J'J)^-1 = [[0.1, -0.3], [-0.3, 1.1]]; the
// correlation of a and b is -15 / sqrt(5 55); the eigenvalues of s2 (J'J)^-1 smallest first.
TEST_F(QorkaldIterations, EachStatisticalMatrixAloneIsOfTheIterationsNormalMatrix) {
  const double s2 = 30.31 / 3.0;
  const double tr = s2 * 1.2;
  const double det = s2 * s2 * (0.1 * 1.1 - 0.3 * 0.3);
  const double disc = std::sqrt(tr * tr / 4.0 - det);
  const std::string row = "(1X,A12,1X,1X,1PG11.4,1X,1X,1PG11.4)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 0 0", edit_text(row, {FixedText<12>("a"), s2 * 0.1, s2 * -0.3})},
      {"0 1 0", edit_text(row, {FixedText<12>("a"), 1.0, -15.0 / std::sqrt(5.0 * 55.0)})},
      {"0 0 1", edit_text("(14X,1X,1PG11.4,1X,1X,1PG11.4)", {tr / 2.0 - disc, tr / 2.0 + disc})}};
  for (const auto& [switches, line] : cases) {
    SCOPED_TRACE(switches);
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(edits({set_line(9, "1 0.01 3 3 0.01 3"), set_line(10, switches)}));
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    const Lines mtt = file("case.mtt");
    EXPECT_TRUE(in_order(mtt, {" OPTIMISATION ITERATION NUMBER  1", line}))
        << ::testing::PrintToString(mtt);
  }
}

// a and c enter the model only as their sum, so their columns of the Jacobian are the same: with
// the increments absolute 0.5 both are exactly x, and the scaled normal matrix holds 1 beside
// the diagonal. b counts only 1/k, so its scale makes the lambda term of a and c
// lambda 5 / (55 k^2): once that vanishes beside 1 the factorisation fails. With k = 256 it
// fails at the lowered second lambda 1e-11 after none before, and the search starts again from
// the first lambda times RLAMFAC (1e11). With k = 65536 it fails at the first lambda 1e-8 and
// again at 1e-8 RLAMFAC, so the first lambda solved is 1e-8 RLAMFAC^2 = 1e-4.
TEST_F(QorkaldIterations, FailedFactorisationRaisesLambdaByTheRulesOfItsTrial) {
  struct Case {
    std::string k, lambdas, evaluated_before, next;
  };
  for (const Case& c :
       {Case{"256", "1.0 1e11 0.0 0.03 3", "        Lambda =   1.0000     ----->",
             "        Lambda =  1.00000E+11 ----->"},
        Case{"65536", "1e-8 100 0.0 0.03 3", "", "        Lambda =  1.00000E-04 ----->"}}) {
    SCOPED_TRACE(c.k);
    fs::remove_all(m());
    fs::remove_all(s());
    const std::string model =
        "echo run >> calls.log\n"
        "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", ($1 + $3) * x + $2 / " +
        c.k + " }' in.dat > out.dat";
    write_cases(
        [&c](Lines& l) {
          l[3] = "3 5 1 0 1";
          l[5] = c.lambdas;
          l[8] = "1 0.01 3 3 0.01 3";
          l[11] = "g1 absolute 0.5 0.0 switch 2.0 parabolic";
          l[14] = "b none relative " + c.k + ".0 -1e6 1e6 g1 1.0 0.0";
          l.insert(l.begin() + 15, "c none relative 1.0 -10.0 10.0 g1 1.0 0.0");
        },
        model);
    write_everywhere("in.tpl", {"ktf $",
                                "$a                    $ $b                    $ $c     "
                                "               $"});
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    const std::string failed =
        "        normal matrix not positive definite: cannot solve for update direction";
    const Lines rec = record();
    const auto at = std::find(rec.begin(), rec.end(), failed);
    ASSERT_NE(at, rec.end()) << ::testing::PrintToString(rec);
    ASSERT_GE(rec.end() - at, 3);
    const auto iteration = std::find(rec.begin(), at, " OPTIMISATION ITERATION NO.        : 1");
    const auto lambda = std::find_if(iteration, at, [](const std::string& line) {
      return line.starts_with("        Lambda =");
    });
    EXPECT_EQ(lambda == at ? "" : *lambda, c.evaluated_before);
    EXPECT_EQ(*(at + 2), c.next);
    EXPECT_TRUE(has(screen(o), failed)) << o.out;
  }
}

// The worked example: y = c exp(-k t), t = 0..5, fitted to exact points of c = 5, k = 0.3.
class ExponentialDecay : public QorkaldIterations {
 protected:
  void write_decay(const std::vector<std::string>& slaves) const {
    const Edit edit = [](Lines& l) {
      l[3] = "2 6 1 0 1";
      l[5] = "10.0 2.0 0.3 0.03 10";
      l[8] = "30 0.0 3 30 0.0 3 1e-12";
      l[11] = "g1 relative 0.01 0.0 always_3 2.0 parabolic";
      l[13] = "c none relative 10.0 0.1 100.0 g1 1.0 0.0";
      l[14] = "k none relative 0.5 0.001 10.0 g1 1.0 0.0";
      const char* values[] = {"5",           "3.704091103", "2.74405818",
                              "2.032848299", "1.50597106",  "1.115650801"};
      Lines obs;
      for (int i = 0; i < 6; ++i) {
        obs.push_back("y" + std::to_string(i) + " " + values[i] + " 1.0 obsgp");
      }
      l.erase(l.begin() + 18, l.begin() + 23);
      l.insert(l.begin() + 18, obs.begin(), obs.end());
    };
    const std::string model =
        "echo run >> calls.log\n"
        "awk '{ for (t = 0; t <= 5; t++) printf \"%.17g\\n\", $1 * exp(-$2 * t) }' in.dat > "
        "out.dat";
    write_cases(edit, model, slaves);
    write_everywhere("in.tpl", {"ktf $", "$c                    $ $k                    $"},
                     slaves);
    write_everywhere("out.ins",
                     {"kif @", "l1 !y0!", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!"},
                     slaves);
  }

  void expect_solution() const {
    const Lines par = file("case.par");
    EXPECT_NEAR(parameter_value(par, "c"), 5.0, 1e-6);
    EXPECT_NEAR(parameter_value(par, "k"), 0.3, 1.5e-7);
  }
};

TEST_F(ExponentialDecay, SerialLambdasConvergeByPhistopthresh) {
  write_decay({"s"});
  write_lines((m() / "case.rmf").string(), {"x", "1 0 0 0"});
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines rec = record();
  EXPECT_TRUE(in_order(
      rec, {"    Sum of squared weighted residuals (ie phi) =   31.599    ",
            "        Lambda =   10.000     ----->",
            "           Phi =   21.997      (  0.696 of starting phi)",
            "        Lambda =   5.0000     ----->",
            "           Phi =   15.698      (  0.497 of starting phi)",
            "        Lambda =   2.5000     ----->",
            "           Phi =   8.1789      (  0.259 of starting phi)",
            "    No more lambdas: phi is less than 0.3000 of starting phi",
            "    Lowest phi this iteration:   8.1789    ", " OPTIMISATION ITERATION NO.        : 2",
            "        Lambda =   1.2500     ----->",
            "    Optimisation complete: objective function less than PHISTOPTHRESH.",
            "    Total model calls:     39"}))
      << ::testing::PrintToString(rec);
  EXPECT_EQ(count_lines(rec, header), 7u);
  EXPECT_EQ(count_lines(rec, "        Lambda = "), 10u);
  EXPECT_EQ(count_lines(rec, "   Sum of squared weighted residuals (ie phi)"), 1u);
  const auto final_phi = std::find_if(rec.begin(), rec.end(), [](const std::string& l) {
    return l.starts_with("   Sum of squared weighted residuals (ie phi)");
  });
  ASSERT_NE(final_phi, rec.end());
  // Any phi at or below 1e-12 puts c and k within the tolerances.
  EXPECT_LE(std::stod(final_phi->substr(final_phi->find('=') + 1)), 1e-12);
  expect_solution();
}

TEST_F(ExponentialDecay, PartlyParallelLambdasOnTwoSlaves) {
  write_decay({"s1", "s2"});
  const Outcome o = run_pair({"case"}, "", {"s1", "s2"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_NE(o.out.find("    Partial parallelisation of lambda search: running model "),
            std::string::npos)
      << o.out;
  EXPECT_GT(calls("s1"), 0);
  EXPECT_GT(calls("s2"), 0);
  EXPECT_TRUE(has(record(), complete + "objective function less than PHISTOPTHRESH."));
  expect_solution();
}

TEST_F(QorkaldIterations, FreezeInAParallelLambdaBatchKeepsTheBatch) {
  // b starts on its lower bound 1 and the least-squares step lowers it: the first lambda of the
  // batch (0.01) freezes b. NUMLAM -3 on two slaves: a batch of two lambdas (the adaptive factor
  // makes the second 0.001), which is solved again for
  // a alone (1.7309, the least-squares slope through (x, y - 1)) and run as one batch; the
  // search then ends by the parallel rules, not by the serial PHIRATSUF stop that its phi ratio
  // of 0.03 would give.
  // The batch holds one run for each idle slave whose last run took at most twice the fastest
  // one's (at least a second), and a slave retries its connection after up to two seconds: runs
  // of 1.2 s each let both slaves in before the search and keep both of them fast.
  write_cases(edits({set_line(6, "0.01 2.0 0.3 0.03 -3"), set_line(9, "1 0.01 3 3 0.01 3"),
                     set_line(15, "b none relative 1.0 1.0 10.0 g1 1.0 0.0")}),
              "sleep 1.2\n" + straight_line_model, {"s1", "s2"});
  const Outcome o = run_pair({"case"}, "", {"s1", "s2"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines rec = record();
  EXPECT_TRUE(
      in_order(rec, {" OPTIMISATION ITERATION NO.        : 1",
                     "        param \"b\" frozen: - update vector out of bounds",
                     "        Lambda =  1.00000E-02 ----->", "        Lambda =  1.00000E-03 ----->",
                     "    No more lambdas: allowed lambdas per iteration =  2"}))
      << ::testing::PrintToString(rec);
  EXPECT_EQ(count_lines(rec, "        Lambda = "), 2u);
  EXPECT_EQ(count_lines(rec, "    No more lambdas: phi is less than"), 0u);
  EXPECT_TRUE(has(screen(o),
                  "    Partial parallelisation of lambda search: running model 2 "
                  "times....."))
      << o.out;
  const Lines par = file("case.par");
  EXPECT_NEAR(parameter_value(par, "a"), 95.2 / 55.0, 1e-6);
  EXPECT_DOUBLE_EQ(parameter_value(par, "b"), 1.0);
}

TEST_F(QorkaldIterations, SerialLambdaSearchStopsOnPhiratsuf) {
  write_cases(set_line(6, "10.0 2.0 0.3 0.03 10"));
  write_lines((m() / "case.rmf").string(), {"x", "1 0 0 0"});
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(record(),
               {" OPTIMISATION ITERATION NO.        : 1", "        Lambda =   10.000     ----->",
                "           Phi =   1.2124      (  0.040 of starting phi)",
                "    No more lambdas: phi is less than 0.3000 of starting phi",
                " OPTIMISATION ITERATION NO.        : 2", "        Lambda =   5.0000     ----->"}));
}

TEST_F(QorkaldIterations, ParameterWithoutEffectStaysAndLeavesTheMatrixSingular) {
  const Edit edit = [](Lines& l) {
    l[3] = "3 5 1 0 1";
    l.insert(l.begin() + 15, "c none relative 1.0 -10.0 10.0 g1 1.0 0.0");
  };
  write_cases(edit);
  write_everywhere("in.tpl", {"ktf $", "$a                    $ $b                    $ $c     $"});
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string no_effect = "    Parameter \"c\" has no effect on observations.";
  EXPECT_TRUE(has(record(), no_effect));
  EXPECT_TRUE(has(screen(o), no_effect)) << o.out;
  EXPECT_TRUE(has(record(), " Normal matrix nearly singular; cannot be inverted."));
  EXPECT_EQ(parameter_value(file("case.par"), "c"), 1.0);
  EXPECT_NEAR(parameter_value(file("case.par"), "a"), 1.99, 2e-8);
}

TEST_F(QorkaldIterations, EveryUpgradeRouteReachesTheLeastSquaresLine) {
  const struct {
    std::string what;
    Lines section;
  } routes[] = {
      {"svd of the normal matrix", {"* singular value decomposition", "1", "2 5e-7", "0"}},
      {"svd of the weighted jacobian", {"* singular value decomposition", "2", "2 5e-7", "0"}},
      {"lsqr", {"* lsqr", "1", "-1 -1 -1 100", "0"}},
  };
  for (const auto& route : routes) {
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(insert_after(10, route.section));
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << route.what << "\n" << o.out;
    const Lines par = file("case.par");
    EXPECT_NEAR(parameter_value(par, "a"), 1.99, 2e-8) << route.what;
    EXPECT_NEAR(parameter_value(par, "b"), 0.05, 5e-10) << route.what;
    const Lines rec = record();
    EXPECT_TRUE(
        has(rec, " Some form or regularisation was implemented so these are not applicable."))
        << route.what;
    EXPECT_TRUE(has(rec, " Use the MUSKARO utility to obtain a full posterior covariance matrix."))
        << route.what;
    if (route.what == "svd of the normal matrix") {
      const Lines svd = file("case.svd");
      ASSERT_FALSE(svd.empty());
      EXPECT_EQ(svd[0], " RECORD OF SVD CALCULATIONS: CASE case");
      EXPECT_TRUE(
          in_order(svd, {" CURRENT VALUE OF MARQUARDT LAMBDA =    1.000E-08 ----->",
                         " SINGULAR VALUES:-", " Number of singular values used in solution = 2"}));
      EXPECT_TRUE(has(screen(o), " See file case.svd for history of SVD process.")) << o.out;
    }
  }
}

TEST_F(QorkaldIterations, LsqrAndCholeskyAgreeWhenAFrozenParameterPrecedesPriorInformation) {
  // y = a x + b + c x^2 with b first and frozen at its lower bound 0.5, prior information on a
  // and c: the columns of a and c follow the frozen one.
  const double y[5] = {2.1, 3.9, 6.2, 7.8, 10.1};
  const double b = 0.5, a_prior = 1.99, c_prior = 0.0;
  // Closed form with b fixed: the 2 x 2 normal equations of a and c, unit weights throughout.
  double saa = 1.0, sac = 0.0, scc = 1.0, ra = a_prior, rc = c_prior;
  for (int x = 1; x <= 5; ++x) {
    const double r = y[x - 1] - b;
    saa += x * x;
    sac += x * x * x;
    scc += x * x * x * x;
    ra += x * r;
    rc += x * x * r;
  }
  const double det = saa * scc - sac * sac;
  const double a = (ra * scc - sac * rc) / det;
  const double c = (saa * rc - sac * ra) / det;
  ASSERT_NEAR(a, 1.728249, 1e-6);
  ASSERT_NEAR(c, 0.035147, 1e-6);

  const Edit three_parameters = [](Lines& l) {
    l[3] = "3 5 1 2 2";
    l[8] = "10 0.01 3 3 0.01 3";
    l[13] = "b none relative 1.0 0.5 10.0 g1 1.0 0.0";
    l[14] = "a none relative 1.0 -10.0 10.0 g1 1.0 0.0";
    l.insert(l.begin() + 15, "c none relative 0.5 -10.0 10.0 g1 1.0 0.0");
    l.insert(l.begin() + 18, "pgrp");
    l.insert(l.end(),
             {"* prior information", "pr1 1.0 * a = 1.99 1.0 pgrp", "pr2 1.0 * c = 0.0 1.0 pgrp"});
  };
  const std::string model =
      "echo run >> calls.log\n"
      "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 + $3 * x * x }' "
      "in.dat > out.dat";
  for (const bool lsqr : {false, true}) {
    SCOPED_TRACE(lsqr ? "lsqr" : "cholesky");
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(lsqr
                    ? both(three_parameters, insert_after(10, {"* lsqr", "1", "-1 -1 -1 100", "0"}))
                    : three_parameters,
                model);
    write_everywhere("in.tpl", {"ktf $",
                                "$a                    $ $b                    $ "
                                "$c                    $"});
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    const Lines par = file("case.par");
    EXPECT_EQ(parameter_value(par, "b"), b);
    EXPECT_NEAR(parameter_value(par, "a"), a, 1e-6);
    EXPECT_NEAR(parameter_value(par, "c"), c, 1e-6);
  }
}

// The straight-line model that writes `value` to the master's stop file at its call `call`,
// then waits `pause` seconds so that the master sees the file while the run is going.
std::string stopping_model(int call, const std::string& value, const std::string& pause = "0") {
  return "echo run >> calls.log\n"
         "[ \"$(wc -l < calls.log)\" -eq " +
         std::to_string(call) + " ] && echo " + value + " > ../m/kald.stp && sleep " + pause +
         "\n" + straight_line_model.substr(straight_line_model.find('\n') + 1);
}

TEST_F(QorkaldIterations, StopFileEndsTheRun) {
  // The fifth model call is a Jacobian run of iteration 2.
  const auto stopping_model = [](const std::string& value) {
    return kald::testing::stopping_model(5, value);
  };
  write_cases({}, stopping_model("2"));
  Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  Lines rec = record();
  EXPECT_TRUE(in_order(rec, {complete + "user-initiated termination.",
                             std::string(29, ' ') + "OPTIMISATION RESULTS"}));
  EXPECT_FALSE(has(rec, "    The model has been run one final time using best parameters. "));
  EXPECT_TRUE(in_order(
      screen(o), {" Cannot run model one last time with optimised parameter values when stopping",
                  " Parallel KALD manually. Use VASKIN utility with KALD to run model once ",
                  " with optimised parameters."}))
      << o.out;
  EXPECT_GE(calls(), 5);
  EXPECT_LE(calls(), 6);

  fs::remove_all(m());
  fs::remove_all(s());
  write_cases({}, stopping_model("1"));
  o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  rec = record();
  EXPECT_EQ(count_lines(rec, complete), 0u);
  EXPECT_FALSE(has(rec, std::string(29, ' ') + "OPTIMISATION RESULTS"));
}

TEST_F(QorkaldIterations, StopDuringTheLambdaRunEndsTheSearchWithUserTermination) {
  // The fourth model call is the lambda run of iteration 1: a trial run of its own when
  // RLAMBDA1 is 0 (no batches), the one run of a lambda batch on the single slave otherwise.
  for (const std::string rlambda1 : {"0.0", "0.01"}) {
    SCOPED_TRACE("RLAMBDA1 " + rlambda1);
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(set_line(6, rlambda1 + " 2.0 0.3 0.03 1"), stopping_model(4, "2", "0.6"));
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    EXPECT_EQ(o.out.find("    Partial parallelisation of lambda search: running model 1 times") !=
                  std::string::npos,
              rlambda1 != "0.0")
        << o.out;
    const Lines rec = record();
    EXPECT_TRUE(in_order(
        rec, {" OPTIMISATION ITERATION NO.        : 1", complete + "user-initiated termination."}))
        << ::testing::PrintToString(rec);
    EXPECT_FALSE(has(rec, " OPTIMISATION ITERATION NO.        : 2"));
    EXPECT_EQ(calls(), 4);
  }
}

TEST_F(QorkaldIterations, BestTrialFromBeforeALambdaRaiseOutlivesWorseAndFailedTrials) {
  // Trial 1 at lambda 10 runs; the factorisation of trial 2 (lambda 5) fails, so lambda is
  // raised to 20 and the best phi starts afresh. Trial 3, worse or a failed run, takes the reset
  // best, but at the end the better trial 1 stands.
  const FailedFactorisations fail("2");
  const std::string fifth_run_fails =
      "echo run >> calls.log\n"
      "if [ $(wc -l < calls.log) -eq 5 ]; then rm -f out.dat; exit 0; fi\n" +
      straight_line_outputs;
  const struct {
    std::string what, model, third_phi;
  } cases[] = {
      {"worse trial after the raise", straight_line_model, ""},
      {"failed run after the raise", fifth_run_fails,
       "           Phi = cannot be calculated: model run failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(
        both(set_line(6, "10.0 2.0 0.0 0.0 2 lamforgive"), set_line(9, "1 0.01 3 3 0.01 3")),
        c.model);
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    const Lines rec = record();
    std::vector<std::string> phis;
    for (const std::string& l : rec)
      if (l.starts_with("           Phi = ")) phis.push_back(l);
    ASSERT_EQ(phis.size(), 2u) << o.out;
    EXPECT_TRUE(in_order(rec, {"        Lambda =   10.000     ----->", phis[0],
                               "        normal matrix not positive definite: cannot solve for "
                               "update direction",
                               "        Lambda =   20.000     ----->", phis[1]}));
    if (!c.third_phi.empty()) {
      EXPECT_EQ(phis[1], c.third_phi);
    } else {
      EXPECT_GT(std::stod(phis[1].substr(17, 12)), std::stod(phis[0].substr(17, 12)));
    }
    // The summary and the next iteration take trial 1's phi.
    EXPECT_TRUE(in_order(rec, {"    Lowest phi this iteration: " + phis[0].substr(17, 12)}));
  }
}

}  // namespace
}  // namespace kald::testing

#endif

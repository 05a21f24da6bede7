// The SCE-UA search on known functions through its criterion seam, its input checks, and the
// population operations it is built from.

#include "optim_sce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "fixture_c.h"
#include "open_descriptors.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// An input file of the given settings lines and parameter triples; the project file exists so
// that its folder can be looked up.
void write_input(const std::string& settings, const std::string& triples) {
  write_file("p.prj", "VESKAPROJECT\n");
  write_file("sce.in", "p.prj\nlist.par\nobs.txt\n" + settings + triples);
}

// Reads sce.in into `sce` and returns what it printed.
std::string init(optim_sce& sce) {
  testing::internal::CaptureStdout();
  sce.init_sce("sce.in", "sce_output.out", 1, 1);
  return testing::internal::GetCapturedStdout();
}

int64_t search(optim_sce& sce, std::function<double(const double*, int64_t)> criterion) {
  init(sce);
  sce.set_criterion(std::move(criterion));
  testing::internal::CaptureStdout();
  const int64_t counter = sce.run_sceua();
  testing::internal::GetCapturedStdout();
  return counter;
}

double goldstein_price(const double* x, int64_t) {
  const double a = x[1];
  const double b = x[2];
  const double first = 1.0 + std::pow(a + b + 1.0, 2) * (19.0 - 14.0 * a + 3.0 * a * a - 14.0 * b +
                                                         6.0 * a * b + 3.0 * b * b);
  const double second =
      30.0 + std::pow(2.0 * a - 3.0 * b, 2) *
                 (18.0 - 32.0 * a + 12.0 * a * a + 48.0 * b - 36.0 * a * b + 27.0 * b * b);
  return first * second;
}

double rosenbrock(const double* x, int64_t) {
  return 100.0 * std::pow(x[2] - x[1] * x[1], 2) + std::pow(1.0 - x[1], 2);
}

int count_of_loops(const std::string& out) {
  int loops = 0;
  for (std::size_t at = out.find(" ***  Evolution Loop Number "); at != std::string::npos;
       at = out.find(" ***  Evolution Loop Number ", at + 1)) {
    ++loops;
  }
  return loops - 1;  // loop 0 is announced before the first population
}

using fixture_c::count_lines;

TEST(SceSearch, FindsTheKnownMinimaOfTestFunctions) {
  const struct {
    const char* name;
    double (*f)(const double*, int64_t);
    double value, x1, x2, value_tolerance;
  } cases[] = {
      {"Goldstein-Price", goldstein_price, 3.0, 0.0, -1.0, 1e-3},
      {"Rosenbrock", rosenbrock, 0.0, 1.0, 1.0, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    working_folder folder;
    write_input("5000 10 0.01 5 1969 0 2\n0 0 0 0 0 0\n", "1 -2 2\n1 -2 2\n");
    optim_sce sce;
    const int64_t counter = search(sce, c.f);
    EXPECT_GT(counter, 1);
    EXPECT_LT(counter, 2000);
    EXPECT_NEAR(sce.best_value(), c.value, c.value_tolerance);
    double best[3] = {};
    sce.get_best(best);
    EXPECT_NEAR(best[1], c.x1, 0.01);
    EXPECT_NEAR(best[2], c.x2, 0.01);
    // The counter is one more than the trials logged under the heading.
    EXPECT_EQ(count_lines(read_file("sce_log_file.txt")), counter);
  }
}

TEST(SceSearch, LogsAndReportsTheSearchInTheirLayouts) {
  working_folder folder;
  std::string triples;
  for (int j = 1; j <= 10; ++j) triples += std::to_string(j) + " 0 20\n";
  // Two complexes of three points, the initial set first, the population printed every loop.
  write_input("40 5 1 2 7 1 10\n3 2 1 2 1 1\n", triples);
  optim_sce sce;
  const int64_t counter = search(sce, [](const double* x, int64_t n) {
    double sum = 0.0;
    for (int64_t j = 1; j <= n; ++j) sum += (x[j] - 3.0) * (x[j] - 3.0);
    return sum;
  });
  const std::string log = read_file("sce_log_file.txt");
  EXPECT_EQ(log.rfind("Sim No.   Cost     Minimum Cost:  Parameter Values\n1       145.0000  "
                      "145.0000  :  1.000000e+00 2.000000e+00 3.000000e+00",
                      0),
            0u)
      << log;
  const std::regex trial(
      R"([0-9]+ *  [ 0-9]{3}[0-9]\.[0-9]{4} [ 0-9]{3}[0-9]\.[0-9]{4}  : ( [0-9]\.[0-9]{6}e[+-][0-9]{2}){10}\n)");
  std::istringstream lines(log.substr(log.find('\n') + 1));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line + "\n", trial)) << line;
  }

  const std::string out = read_file("sce_output.out");
  EXPECT_EQ(out.rfind("ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n    1 ", 0), 0u) << out;
  const std::string num = R"( *-?[0-9]+\.[0-9]{3} )";
  const std::string num5 = R"( *-?[0-9]+\.[0-9]{5} )";
  std::string point;
  for (int k = 0; k < 9; ++k) point += num5;
  // Loop line, parameters 1-8, parameters 9-10, the population of six points whose parameters
  // 9 and 10 run on into the next point's line.
  std::string loop = R"( +1 +[0-9]+ +2 +[0-9.]+ +[0-9.]+ +[0-9.]+\n)";
  for (int k = 0; k < 8; ++k) loop += num;
  loop += "\n" + num + num + "\n POPULATION AT LOOP 1\n";
  for (int p = 0; p < 6; ++p) loop += (p == 0 ? "" : num + num) + point + "\n";
  EXPECT_TRUE(std::regex_search(out, std::regex("GLOBAL SEARCH\n" + loop))) << out;
  EXPECT_NE(out.find(" *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n"),
            std::string::npos);
  EXPECT_EQ(count_lines(log), counter);
}

// A flat criterion stops on the criterion-change rule after kstop + 1 loops; a criterion of 0
// never does (its relative change is not a number) and the search runs into the trial limit.
TEST(SceSearch, StopsOnTheCriterionChangeOrTheTrialLimit) {
  const struct {
    double value;
    std::string report;  // in the output file, or on stdout for the trial limit
    bool on_stdout;
  } cases[] = {
      {1.0,
       " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n CHANGED  1.00 PERCENT "
       "IN     3 SHUFFLING LOOPS ***\n",
       false},
      {0.0,
       " *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE MAXIMUM NUMBER OF TRIALS 60 "
       "EXCEEDED.  SEARCH WAS STOPPED AT\n SUB-COMPLEX 5 OF COMPLEX 2 IN SHUFFLING LOOP ",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    working_folder folder;
    write_input("60 3 1 2 5 0 2\n0 0 0 0 0 0\n", "1 -2 2\n1 -2 2\n");
    const std::size_t before = open_descriptor_count();
    std::string out;
    int64_t counter = 0;
    {
      optim_sce sce;
      init(sce);
      sce.set_criterion([&c](const double*, int64_t) { return c.value; });
      testing::internal::CaptureStdout();
      counter = sce.run_sceua();
      out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(open_descriptor_count(), before);
    const std::string report = c.on_stdout ? out : read_file("sce_output.out");
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    if (c.on_stdout) {
      EXPECT_GE(counter, 60);
    } else {
      // Ten points, then four loops of at most three trials in each of five steps of two
      // complexes.
      EXPECT_EQ(count_of_loops(out), 4);
    }
  }
}

TEST(SceInput, CorrectsInvalidSettingsWithWarnings) {
  working_folder folder;
  std::string triples;
  for (int j = 1; j <= 10; ++j) triples += "1 0 2\n";
  write_input("5000 10 0.01 100 1969 0 10\n0 0 0 0 0 0\n", triples);
  optim_sce sce;
  const std::string out = init(sce);
  EXPECT_NE(out.find(" **WARNING** THE NUMBER OF POINTS IN A COMPLEX 21 IS NOT\n"
                     " A VALID CHOICE, SET IT TO DEFAULT"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION 2100 EXCEED\n"
                     " THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS"),
            std::string::npos);
  EXPECT_NE(out.find(" *** TOTAL NUMBER OF WARNING MESSAGES IS 2\n"), std::string::npos);
  EXPECT_TRUE(sce.ready());
  EXPECT_EQ(sce.ngs, 2);
  EXPECT_EQ(sce.npg, 21);
  EXPECT_EQ(sce.nps, 11);
  EXPECT_EQ(sce.nspl, 21);
  EXPECT_EQ(sce.mings, 100);

  write_input("5000 25 0.01 2 0 0 1\n0 0 0 0 0 0\n", "1 0 2\n");
  optim_sce kstop;
  const std::string warned = init(kstop);
  EXPECT_NE(warned.find(" **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE"
                        " MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = 25 WAS\n"
                        " WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD."),
            std::string::npos)
      << warned;
  EXPECT_NE(warned.find(" *** TOTAL NUMBER OF WARNING MESSAGES IS 1\n"), std::string::npos);
  EXPECT_EQ(kstop.kstop, 5);
  EXPECT_EQ(kstop.iseed, 3737);
  EXPECT_DOUBLE_EQ(kstop.pcento, 0.0001);
}

TEST(SceInput, RefusesInputsItCannotSearch) {
  const struct {
    std::string settings, triples, message;
  } cases[] = {
      {"300 5 0.01 2 1969 0 1\n0 0 0 0 0 0\n", "20 60 60\n",
       "ERROR:  Lower bound is greater than upper bound for varialbe 1\n"},
      {"300 5 0.01 2 1969\n", "",
       "Error in your input file. The first line must have 7 parameters."},
      {"300 5 0.01 1320 1969 0 1\n0 0 0 0 0 0\n", "20 10 60\n",
       " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION 1320 IS NOT A VALID CHOICE\n"},
      {"300 5 0.01 2 1969 0 2\n0 0 0 0 0 0\n", "20 10 60\n",
       "Error in your input file. The initial value and bounds of variable 2 are missing.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    working_folder folder;
    write_input(c.settings, c.triples);
    optim_sce sce;
    EXPECT_NE(init(sce).find(c.message), std::string::npos);
    EXPECT_FALSE(sce.ready());
    testing::internal::CaptureStdout();
    EXPECT_EQ(sce.run_sceua(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: unable to successufully setup SCE-UA. Unable to run.");
  }
  // Too few trials for the first population.
  working_folder folder;
  write_input("4 5 0.01 2 1969 0 1\n0 0 0 0 0 0\n", "20 10 60\n");
  optim_sce sce;
  init(sce);
  sce.set_criterion(rosenbrock);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sce.run_sceua(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: maximum number of function calls is less than the number of points in "
                "the initial populationIncrease the number of function calls to at least 6\n"),
            std::string::npos);
}

// A hand population of three complexes of two points, point i holding the value i.
TEST(ScePopulation, DroppingAComplexKeepsTheMembersOfTheOthers) {
  optim_sce sce;
  sce.nopt = 1;
  sce.npg = 2;
  sce.ngs = 2;  // after the drop from 3
  optim_sce::point_set x;
  x.resize(6, 1);
  std::vector<double> f(7, 0.0);
  for (int64_t i = 1; i <= 6; ++i) {
    x.point(i)[1] = static_cast<double>(i);
    f[static_cast<std::size_t>(i)] = static_cast<double>(i);
  }
  sce.comp(3, x, f);
  // Complex k of the old arrangement held points k and k + 3.
  const double expected[] = {0, 1, 2, 4, 5};
  for (int64_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(x.point(i)[1], expected[i]);
    EXPECT_EQ(f[static_cast<std::size_t>(i)], expected[i]);
  }
}

TEST(ScePopulation, ConvergenceTestMeasuresSpreadAgainstTheBounds) {
  optim_sce sce;
  sce.nopt = 1;
  sce.bl = {0, 0};
  sce.bu = {0, 10};
  sce.bound = {0, 10};
  optim_sce::point_set x;
  x.resize(4, 1);
  for (int64_t i = 1; i <= 4; ++i) x.point(i)[1] = 2.0 * static_cast<double>(i);
  EXPECT_FALSE(sce.parstt(4, x));
  EXPECT_NEAR(sce.gnrng, 0.6, 1e-12);
  EXPECT_NEAR(sce.xnstd[1], std::sqrt(5.0) / 10.0, 1e-12);
  for (int64_t i = 1; i <= 4; ++i) x.point(i)[1] = 5.0;
  EXPECT_TRUE(sce.parstt(4, x));
  EXPECT_NEAR(sce.xnstd[1], 1e-11, 1e-20);
}

TEST(ScePopulation, SortOrdersPointsByValueAndRandomPointsStayInBounds) {
  optim_sce sce;
  sce.nopt = 2;
  sce.bl = {0, -1, 5};
  sce.bu = {0, 1, 6};
  optim_sce::point_set x;
  x.resize(5, 2);
  std::vector<double> f = {0, 4, 1, 5, 2, 3};
  for (int64_t i = 1; i <= 5; ++i) x.point(i)[1] = f[static_cast<std::size_t>(i)];
  sce.sort(5, x, f);
  for (int64_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(f[static_cast<std::size_t>(i)], static_cast<double>(i));
    EXPECT_EQ(x.point(i)[1], static_cast<double>(i));
  }
  // Normal points about a corner with a wide spread are redrawn until inside.
  const double spread[] = {0, 3, 3};
  const double corner[] = {0, 1, 6};
  double point[3] = {};
  for (int k = 0; k < 500; ++k) {
    sce.getpnt(2, point, spread, corner);
    ASSERT_FALSE(sce.chkcst(point, 2));
    ASSERT_GE(point[1], -1.0);
    ASSERT_LE(point[2], 6.0);
  }
}

}  // namespace

namespace {

TEST(SceInput, TakesTheSecondLineWhenAskedAndKstopUpToNineteen) {
  // ideflt 1: npg 4, nps 3, nspl 2, mings 1, iniflg 1, iprint 0 as written; kstop 19 stands.
  working_folder folder;
  write_input("5000 19 0.01 2 1969 1 2\n4 3 2 1 1 0\n", "1 -2 2\n1 -2 2\n");
  optim_sce sce;
  const std::string out = init(sce);
  EXPECT_EQ(out.find("**WARNING**"), std::string::npos) << out;
  EXPECT_EQ(out.find("TOTAL NUMBER OF WARNING MESSAGES"), std::string::npos) << out;
  EXPECT_TRUE(sce.ready());
  EXPECT_EQ(sce.kstop, 19);
  EXPECT_EQ(sce.npg, 4);
  EXPECT_EQ(sce.nps, 3);
  EXPECT_EQ(sce.nspl, 2);
  EXPECT_EQ(sce.mings, 1);
  EXPECT_EQ(sce.iniflg, 1);
  EXPECT_EQ(sce.iprint, 0);

  write_input("5000 20 0.01 2 1969 0 2\n0 0 0 0 0 0\n", "1 -2 2\n1 -2 2\n");
  optim_sce twenty;
  EXPECT_NE(init(twenty).find("kstop = 20 WAS\n WAS SPECIFIED.  BUT kstop = 5 WILL BE USED"),
            std::string::npos);
  EXPECT_EQ(twenty.kstop, 5);
}

TEST(SceInput, SubComplexAsLargeAsTheComplexAndAFullPopulationAreAccepted) {
  // nps = npg = 3; 2 complexes of 660 points fill the 1320-point limit exactly; nps may be 50.
  struct row {
    const char* settings;
    int64_t ngs, npg, nps;
  };
  for (const row r : {row{"5000 5 0.01 2 1969 1 2\n3 3 3 2 0 0\n", 2, 3, 3},
                      row{"5000 5 0.01 2 1969 1 2\n660 3 5 2 0 0\n", 2, 660, 3},
                      row{"5000 5 0.01 2 1969 1 2\n50 50 5 2 0 0\n", 2, 50, 50}}) {
    working_folder folder;
    write_input(r.settings, "1 -2 2\n1 -2 2\n");
    optim_sce sce;
    const std::string out = init(sce);
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_EQ(sce.ngs, r.ngs);
    EXPECT_EQ(sce.npg, r.npg);
    EXPECT_EQ(sce.nps, r.nps);
  }
}

TEST(ScePopulation, NormalDeviatesHaveUnitVarianceAboutZero) {
  optim_sce sce;
  const int n = 40000;
  double sum = 0.0, squares = 0.0;
  int within_one = 0;
  for (int k = 0; k < n; ++k) {
    const double z = sce.gasdevb();
    sum += z;
    squares += z * z;
    if (std::fabs(z) < 1.0) ++within_one;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.03);
  EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.05);
  EXPECT_NEAR(static_cast<double>(within_one) / n, 0.6827, 0.01);
}

TEST(SceSearch, SubComplexOfTheWholeComplexOrASingleComplexStillFindsTheMinimum) {
  // nps = npg: every evolution step takes the whole complex as its sub-complex; with one
  // complex that complex alone must evolve.
  for (const char* settings :
       {"3000 5 0.01 2 1969 1 2\n3 3 3 2 0 0\n", "3000 5 0.01 1 1969 0 2\n0 0 0 0 0 0\n"}) {
    SCOPED_TRACE(settings);
    working_folder folder;
    write_input(settings, "0 -2 2\n0 -2 2\n");
    optim_sce sce;
    search(sce, [](const double* x, int64_t) {
      return (x[1] - 1.5) * (x[1] - 1.5) + (x[2] + 1.0) * (x[2] + 1.0) + 2.0;
    });
    EXPECT_NEAR(sce.best_value(), 2.0, 1e-3);
    double best[3] = {};
    sce.get_best(best);
    EXPECT_NEAR(best[1], 1.5, 0.05);
    EXPECT_NEAR(best[2], -1.0, 0.05);
  }
}

}  // namespace

namespace {

// The first normal deviate of a generator started from seed 1 (u = 0.41599935685098144,
// 0.09196489075755929; v = 2u - 1 = -0.16800128629803712, -0.81607021848488140;
// r = v1^2 + v2^2 = 0.69419503369575710; sqrt(-2 ln r / r) = 1.02546788699937070):
// v2 * 1.0254678869993707 = -0.8368538025928062, and the one it keeps is
// v1 * 1.0254678869993707 = -0.17227992407322446.
constexpr double kFirstDeviate = -0.8368538025928062;
constexpr double kSecondDeviate = -0.17227992407322446;

// The kept normal deviate is shared by the process; leave none kept, whatever ran before.
void drop_kept_deviate() {
  optim_sce probe;  // seed 0: its first draw restarts the generator from seed 1
  if (std::fabs(probe.gasdevb() - kFirstDeviate) < 1e-15) probe.gasdevb();
}

TEST(SceSteps, TriangularChoiceFavoursTheBetterMembers) {
  // position = 1 + trunc(npg + 0.5 - sqrt((npg + 0.5)^2 - npg (npg + 1) u)), so position i
  // is drawn for u in [(i - 1)(2 npg + 2 - i) / (npg (npg + 1)), i (2 npg + 1 - i) / ...):
  // npg 3: u < 0.5 -> 1, u < 5/6 -> 2, else 3 (chances 3/6, 2/6, 1/6);
  // npg 5: borders 10/30, 18/30, 24/30, 28/30 (chances 5/15 .. 1/15).
  const struct {
    int64_t npg;
    double u;
    int64_t position;
  } cases[] = {
      {3, 0.0, 1},    {3, 0.4999, 1},     {3, 0.5001, 2}, {3, 0.8333, 2},
      {3, 0.8334, 3}, {3, 0.99999988, 3}, {5, 0.3333, 1}, {5, 0.3334, 2},
      {5, 0.5999, 2}, {5, 0.6001, 3},     {5, 0.7999, 3}, {5, 0.8001, 4},
      {5, 0.9333, 4}, {5, 0.9334, 5},     {2, 0.6666, 1}, {2, 0.6667, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optim_sce::triangular_position(c.npg, c.u), c.position)
        << "npg " << c.npg << " u " << c.u;
  }
}

// One evolution step on a hand sub-complex of three points in two parameters, sorted best
// first: (0, 0) of value 0, (2, 0) of 1 and the worst (1, 2) of 5. The centroid of all but
// the worst is (1, 0); the reflection ce + (ce - sw) = (1, -2); the contraction
// ce - 0.5 (ce - sw) = (1, 1). A normal point about the best (0, 0) with spreads
// (0.1, 0.05) is (0.1 z1 w, 0.05 z2 w), w = bu - bl, z1, z2 the first two deviates.
TEST(SceSteps, EvolutionStepReflectsContractsOrDrawsAboutTheBest) {
  struct point2 {
    double x1, x2;
  };
  const point2 normal6 = {0.6 * kFirstDeviate, 0.3 * kSecondDeviate};  // w = 6
  const point2 normal4 = {0.4 * kFirstDeviate, 0.2 * kSecondDeviate};  // w = 4
  const struct {
    const char* what;
    double low;                  // both bounds low..3
    std::vector<double> values;  // the criterion's answers in order
    std::vector<point2> trials;  // the points it is asked for
    double best;                 // the best value after the step (started at 10)
  } cases[] = {
      // A reflection as bad as the worst is kept: only a worse one is contracted.
      {"reflection kept", -3.0, {5.0}, {{1, -2}}, 5.0},
      {"contraction kept", -3.0, {6.0, 4.9}, {{1, -2}, {1, 1}}, 4.9},
      {"both worse, normal point", -3.0, {6.0, 6.0, 7.0}, {{1, -2}, {1, 1}, normal6}, 6.0},
      // (1, -2) lies below the bound -1: the normal point takes the reflection's place.
      {"reflection outside", -1.0, {2.0}, {normal4}, 2.0},
      // (1, -2) on the bound -2 lies within it and is kept.
      {"reflection on the bound", -2.0, {5.0}, {{1, -2}}, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    working_folder folder;
    drop_kept_deviate();
    optim_sce sce;
    sce.nopt = 2;
    sce.nps = 3;
    sce.bl = {0, c.low, c.low};
    sce.bu = {0, 3, 3};
    sce.xnstd = {0, 0.1, 0.05};
    std::vector<point2> asked;
    sce.set_criterion([&](const double* x, int64_t) {
      asked.push_back({x[1], x[2]});
      return c.values[std::min(asked.size(), c.values.size()) - 1];
    });
    optim_sce::point_set s;
    s.resize(3, 2);
    const double start[4][2] = {{0, 0}, {0, 0}, {2, 0}, {1, 2}};
    for (int64_t i = 1; i <= 3; ++i) {
      s.point(i)[1] = start[i][0];
      s.point(i)[2] = start[i][1];
    }
    std::vector<double> sf = {0, 0, 1, 5};
    int64_t counter = 1;
    double best = 10.0;
    sce.cce(s, sf, counter, best);
    ASSERT_EQ(asked.size(), c.trials.size());
    for (std::size_t t = 0; t < asked.size(); ++t) {
      EXPECT_DOUBLE_EQ(asked[t].x1, c.trials[t].x1) << "trial " << t;
      EXPECT_DOUBLE_EQ(asked[t].x2, c.trials[t].x2) << "trial " << t;
    }
    // The last point asked for replaces the worst, whatever its value; the others stay.
    EXPECT_DOUBLE_EQ(s.point(3)[1], c.trials.back().x1);
    EXPECT_DOUBLE_EQ(s.point(3)[2], c.trials.back().x2);
    EXPECT_EQ(sf[3], c.values.back());
    EXPECT_EQ(s.point(2)[1], 2.0);
    EXPECT_EQ(sf[2], 1.0);
    EXPECT_EQ(counter, 1 + static_cast<int64_t>(c.trials.size()));
    EXPECT_EQ(best, c.best);
    // One log line a trial (the heading is the search's).
    EXPECT_EQ(count_lines(read_file("sce_log_file.txt")), static_cast<int>(c.trials.size()));
  }
}

TEST(SceSteps, ConvergenceLimitIsAThousandthOfTheBoxByGeometricMean) {
  // gnrng = exp(mean_j ln(range_j / bound_j)); converged when gnrng <= 0.001.
  const struct {
    std::vector<double> ranges;  // of parameters over bounds of 1000
    double gnrng;
    bool converged;
  } cases[] = {
      {{0.999}, 0.000999, true},
      {{1.001}, 0.001001, false},
      // sqrt(0.5 * 0.02) = 0.1: a mean of the logarithms, not of the ranges (0.26).
      {{500.0, 20.0}, 0.1, false},
      // sqrt(0.0005 * 0.0018) = 0.00094868: converged although one range is above 0.001.
      {{0.5, 1.8}, 0.00094868329805051, true},
  };
  for (const auto& c : cases) {
    optim_sce sce;
    sce.nopt = static_cast<int64_t>(c.ranges.size());
    sce.bound.assign(c.ranges.size() + 1, 1000.0);
    optim_sce::point_set x;
    x.resize(3, sce.nopt);
    for (int64_t j = 1; j <= sce.nopt; ++j) {
      const double range = c.ranges[static_cast<std::size_t>(j - 1)];
      x.point(1)[j] = 10.0;
      x.point(2)[j] = 10.0 + range;
      x.point(3)[j] = 10.0 + 0.25 * range;
    }
    EXPECT_EQ(sce.parstt(3, x), c.converged) << c.gnrng;
    EXPECT_NEAR(sce.gnrng, c.gnrng, 1e-12 + 1e-9 * c.gnrng);
  }
}

// A criterion of 1/n for its n-th call always improves on every point, so each evolution
// step makes one trial and a loop makes ngs * nspl; the best value after loop L is
// 1/(npt + trials so far).
TEST(SceSteps, CriterionChangeRuleAndFallingComplexCountFollowTheTrialBudget) {
  const struct {
    const char* what;
    const char* settings;
    std::vector<std::string> loop_lines;  // "loop counter ngs" of each loop's report
    int64_t counter;
  } cases[] = {
      // One complex of 3, nspl 1: the best after loop L is 1/(3 + L). Over kstop = 2 loops
      // the change is |1/(L+1) - 1/(L+3)| / ((1/(L+1) + 1/(L+3)) / 2) = 2/(L+2): 0.25 at
      // loop 6, 0.2222 < 0.24 at loop 7, so the search stops there (without the halving of
      // the mean, 1/(L+2) < 0.24 would stop it at loop 3).
      {"change below 24 percent",
       "1000 2 24 1 5 1 1\n3 2 1 1 0 0\n",
       {"    1     5       1", "    2     6       1", "    3     7       1", "    4     8       1",
        "    5     9       1", "    6    10       1", "    7    11       1"},
       11},
      // kstop 0 compares the best value with itself: no change, stop after the first loop.
      {"kstop 0", "1000 0 1 1 5 1 1\n3 2 1 1 0 0\n", {"    1     5       1"}, 5},
      // Three complexes of two points down to mings 1, one complex fewer after each loop; a
      // pcento of 0 never stops, the limit of 14 trials does: 6 points, then 3, 2, 1, 1.
      {"complexes dropped to mings",
       "14 5 0 3 5 1 1\n2 2 1 1 0 0\n",
       {"    1    10       3", "    2    12       2", "    3    13       1", "    4    14       1"},
       14},
      // mings 2 keeps two complexes: 6 points, then 3, 2, 2, 2 trials.
      {"complexes kept at mings",
       "14 5 0 3 5 1 1\n2 2 1 2 0 0\n",
       {"    1    10       3", "    2    12       2", "    3    14       2"},
       14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    working_folder folder;
    write_input(c.settings, "0 -2 2\n");
    optim_sce sce;
    int calls = 0;
    EXPECT_EQ(search(sce, [&calls](const double*, int64_t) { return 1.0 / ++calls; }), c.counter);
    const std::string out = read_file("sce_output.out");
    std::vector<std::string> loops;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // Loop lines are the ones of six numbers; the parameter line has one.
      if (std::count(line.begin(), line.end(), '.') == 3) loops.push_back(line.substr(0, 19));
    }
    EXPECT_EQ(loops, c.loop_lines) << out;
    EXPECT_DOUBLE_EQ(sce.best_value(), 1.0 / static_cast<double>(c.counter - 1));
  }
}

// A short search of cos(9x) + x on [-1, 1], worked out step by step from the generator's
// definition (Park-Miller 16807 mod 2147483647 with a 32-entry shuffle, seed -3737 since
// iseed 0 stands for 3737). Two complexes of three points, sub-complexes of two, two steps
// per complex, mings 1, at most 14 trials. With two points the centroid is the better
// point b, so the reflection is 2b - w and the contraction (b + w) / 2.
TEST(SceSearch, ShortSearchFollowsTheTrialSequenceWorkedOutFromTheGenerator) {
  // Draws u1..u6 = 0.3340743045946929, 0.3492514394918696, 0.5895965521175398,
  // 0.4696260911736759, 0.1256698305372474, 0.6113030480273548 make the points -1 + 2u.
  // Loop 1, complex 1 = sorted points 1, 3, 5 (-0.33185, 0.22261, -0.74866):
  //   u7 0.1451 -> position 1, u8 0.6271 -> 2: reflection 2(-0.33185) - 0.22261 (trial 7).
  //   u9 0.7894 -> 2, u10 0.7861 -> 2 again (drawn anew), u11 0.8694 -> 3: members 2 and 3
  //   (-0.88631, -0.74866); the reflection -1.02396 lies outside, so a normal point about
  //   -0.88631: u12, u13 give z = 1.039575713608806 (keeping -0.6532762248797251), and
  //   -0.88631 + 0.1666174961879111 z 2 (xnstd of the first population) is trial 8.
  // Complex 2 = sorted points 2, 4, 6 (-0.30150, 0.17919, -0.06075 by value order):
  //   u14 -> 1, u15 -> 2: reflection (trial 9); u16 -> 2, u17 -> 1: members 1, 2, the
  //   reflection 0.17919 is worse than the worst (trial 10), the contraction (trial 11) not.
  // ngs falls to 1; loop 2 takes points 1, 3, 5 of the sorted population of six:
  //   u18 -> 2, u19 -> 1: reflection (12) and contraction (13) both worse, so the kept
  //   deviate -0.65328 gives -0.33185 + 0.12815524149067187 (-0.65328) 2 (trial 14);
  //   u20 -> 2, u21 -> 1: reflection (15) worse, contraction (16) kept. 16 trials: 17.
  const double expected[] = {
      -0.3318513908106142, -0.3014971210162608, 0.17919310423507961,  -0.06074781765264825,
      -0.7486603389255052, 0.2226060960547096,  -0.886308877675938,   -0.5398858726774176,
      -0.7821873462676012, 0.17919310423507961, -0.5418422336419311,  0.2226060960547096,
      -0.6090801342432761, -0.4992929355297655, -0.16440984609146292, -0.41557216317018986,
  };
  working_folder folder;
  write_input("14 5 1 2 0 1 1\n3 2 2 1 0 0\n", "0 -1 1\n");
  drop_kept_deviate();
  optim_sce sce;
  std::vector<double> asked;
  EXPECT_EQ(search(sce,
                   [&asked](const double* x, int64_t) {
                     asked.push_back(x[1]);
                     return std::cos(9.0 * x[1]) + x[1];
                   }),
            17);
  ASSERT_EQ(asked.size(), std::size(expected));
  for (std::size_t t = 0; t < asked.size(); ++t) {
    EXPECT_NEAR(asked[t], expected[t], 1e-13) << "trial " << t + 1;
  }
  // cos(9 (-0.33185)) - 0.33185 = -1.31987 stays the best; the worst of the six after loop 1
  // is 0.79348 (point 4), of the three after loop 2 -0.37839 (trial 11); gnrng 0.41278 and
  // 0.10500.
  const std::string out = read_file("sce_output.out");
  EXPECT_NE(out.find("    1    12       2     -1.320      0.793      0.413\n    -0.332 \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    2    17       1     -1.320     -0.378      0.105\n    -0.332 \n"),
            std::string::npos)
      << out;
  double best[2] = {};
  sce.get_best(best);
  EXPECT_DOUBLE_EQ(best[1], expected[0]);
}

}  // namespace

namespace {

TEST(SceInput, LaterRulesSeeTheSettingsLeftByEarlierOnes) {
  // ideflt 1, two parameters (defaults npg 5, nps 3). Each corrected setting counts once;
  // nspl 0 takes npg without a message.
  const struct {
    const char* settings;
    const char* printed;
    int64_t npg, nps, nspl, mings;
  } cases[] = {
      // mings 5 above ngs 3, nps 60 above npg 7: two warnings.
      {"5000 5 0.01 3 1969 1 2\n7 60 0 5 0 0\n",
       " **WARNING** THE MINIMUM NUMBER OF COMPLEXES 5 IS NOT A VALID CHOICE.\n SET IT TO "
       "DEFAULT **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX 60 IS NOT\n A VALID CHOICE, "
       "SET IT TO DEFAULT *** TOTAL NUMBER OF WARNING MESSAGES IS 2\n",
       7, 3, 7, 3},
      // npg 1 becomes 5 first, so nps 4 stands although it exceeds the npg of the file.
      {"5000 5 0.01 2 1969 1 2\n1 4 3 0 0 0\n",
       " **WARNING** THE MINIMUM NUMBER OF COMPLEXES 0 IS NOT A VALID CHOICE.\n SET IT TO "
       "DEFAULT **WARNING** THE NUMBER OF POINTS IN A COMPLEX 1 IS NOT\n A VALID CHOICE, SET IT "
       "TO DEFAULT *** TOTAL NUMBER OF WARNING MESSAGES IS 2\n",
       5, 4, 3, 2},
      // A sub-complex of 51 points is one more than the method allows.
      {"5000 5 0.01 2 1969 1 2\n60 51 5 2 0 0\n",
       " **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX 51 IS NOT\n A VALID CHOICE, SET IT TO "
       "DEFAULT *** TOTAL NUMBER OF WARNING MESSAGES IS 1\n",
       60, 3, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    working_folder folder;
    write_input(c.settings, "1 -2 2\n1 -2 2\n");
    optim_sce sce;
    const std::string out = init(sce);
    // The checks print after the reader's heading and the project lookup's lines.
    EXPECT_EQ(out.substr(std::min(out.find(" **WARNING**"), out.size())), c.printed) << out;
    EXPECT_TRUE(sce.ready());
    EXPECT_EQ(sce.npg, c.npg);
    EXPECT_EQ(sce.nps, c.nps);
    EXPECT_EQ(sce.nspl, c.nspl);
    EXPECT_EQ(sce.mings, c.mings);
  }
}

TEST(SceSearch, StopsWhenThePopulationHasConvergedIntoAThousandthOfTheBox) {
  // A pcento of 0 never stops on the criterion change; |x - 0.3| draws the points together.
  working_folder folder;
  write_input("100000 5 0 2 1969 0 1\n0 0 0 0 0 0\n", "0 -1 1\n");
  optim_sce sce;
  const int64_t counter =
      search(sce, [](const double* x, int64_t) { return std::fabs(x[1] - 0.3); });
  EXPECT_LT(counter, 100000);
  EXPECT_LE(sce.gnrng, 0.001);
  const std::string out = read_file("sce_output.out");
  const std::string report = c_format(
      " *** OPTIMIZATION TERMINATED BECAUSE THE POPULATION HAS CONVERGED INTO\n    %5.2lf "
      "PERCENT OF THE FEASIBLE SPACE ***\n *** PRINT THE FINAL PARAMETER ESTIMATE",
      sce.gnrng * 100.0);
  EXPECT_NE(out.find(report), std::string::npos) << out;
  double best[2] = {};
  sce.get_best(best);
  EXPECT_NEAR(best[1], 0.3, 0.002);
}

// A stand-in model whose trials cost -(1 + (x - 0.25)^2), as a score can be negative, and add
// the run's record as the model's scoring does.
struct negative_cost_model : calibration_model {
  mutable std::vector<std::string> calls;
  mutable std::vector<double> points;
  struct trial : calibration_trial {
    const negative_cost_model* model;
    replace_io layer;
    explicit trial(const negative_cost_model* m) : model(m) {}
    double main_calib(const char* list, const char* project, const double* values,
                      observed_data* observed, int64_t count, const char* mode,
                      int64_t run) override {
      model->calls.push_back(c_format("%s %s %ld %s %ld", list, project, count, mode, run));
      model->points.push_back(values[1]);
      observed->compute_results(simulated_events{}, run, count, values);
      return -(1.0 + (values[1] - 0.25) * (values[1] - 0.25));
    }
    replace_io& replacement_layer() override { return layer; }
  };
  std::unique_ptr<calibration_trial> make_simulation() const override {
    return std::make_unique<trial>(this);
  }
};

TEST(SceSearch, ModelTrialsScoreTheAbsoluteCostAndPrintEachRunsRecordAlone) {
  working_folder folder;
  write_input("60 3 0 2 5 0 1\n0 0 0 0 0 0\n", "0.5 -1 1\n");
  negative_cost_model model;
  optim_sce sce;
  init(sce);
  testing::internal::CaptureStdout();
  sce.read_obs();  // no observed file: no observations, the records are still kept
  sce.set_veska_model(&model);
  const int64_t counter = sce.run_sceua();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(static_cast<int64_t>(model.points.size()), counter - 1);
  EXPECT_EQ(model.calls.front(), "list.par p.prj 1 temp 0");
  // The smallest |cost| is 1, at 0.25; minimising the signed cost would run to a bound.
  EXPECT_NEAR(sce.best_value(), 1.0, 0.01);
  double best[2] = {};
  sce.get_best(best);
  EXPECT_NEAR(best[1], 0.25, 0.1);
  // One record a trial, in trial order, under one heading: each printing holds only its run.
  std::istringstream lines(read_file("results_all.out"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("--Cost--\t", 0), 0u);
  std::size_t row = 0;
  for (; std::getline(lines, line); ++row) {
    ASSERT_LT(row, model.points.size());
    const std::string tail = c_format(": %-6.4lf  ", model.points[row]);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  }
  EXPECT_EQ(row, model.points.size());
}

}  // namespace

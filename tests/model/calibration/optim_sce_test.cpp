// The SCE-UA search on known functions through its criterion seam, its input checks, and the
// population operations it is built from.

#include "fixture_c.h"
#include "optim_sce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "open_descriptors.h"
#include "program_runner.h"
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

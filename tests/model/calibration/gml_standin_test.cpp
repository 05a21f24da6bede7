// The local search and the perturbation Jacobian with stand-in models behind the model-run
// hook: a straight line, a parabola and a plane whose outlet discharge is ri / 1000, each of
// which can be told to fail (write no output) on chosen calls.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "c_format.h"
#include "fixture_c.h"
#include "jacobian.h"
#include "scratch_folder.h"

namespace {

using fixture_c::calibration_case;
using program_runner::read_file;
using program_runner::write_file;

constexpr double kX[] = {0, 1, 2, 3, 4, 5};

// The least squares line through (kX[i], y[i - 1]), its sums and its sum of squared residuals.
struct gml_line_fit {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  double slope = 0, intercept = 0, phi = 0;
  explicit gml_line_fit(const std::vector<double>& y) {
    for (int i = 1; i <= 5; ++i) {
      sx += kX[i];
      sy += y[i - 1];
      sxx += kX[i] * kX[i];
      sxy += kX[i] * y[i - 1];
    }
    slope = (5 * sxy - sx * sy) / (5 * sxx - sx * sx);
    intercept = (sy - slope * sx) / 5;
    for (int i = 1; i <= 5; ++i) phi += std::pow(y[i - 1] - slope * kX[i] - intercept, 2);
  }
};

int g_calls = 0;
std::set<int> g_failing_calls;

std::vector<double> read_values() {
  std::vector<double> v;
  std::FILE* in = std::fopen("values.in", "r");
  if (in == nullptr) return v;
  for (double x = 0; std::fscanf(in, "%lf", &x) == 1;) v.push_back(x);
  std::fclose(in);
  return v;
}

bool this_call_fails() { return g_failing_calls.count(++g_calls) != 0; }

int64_t line_model(const char*, const char*) {
  if (this_call_fails()) return 1;
  const std::vector<double> v = read_values();
  // A one-parameter case passes the slope alone: its line goes through the origin.
  const double intercept = v.size() > 1 ? v[1] : 0.0;
  std::string text;
  for (int i = 1; i <= 5; ++i) text += c_format("%.17g\n", v[0] * kX[i] + intercept);
  write_file("line.out", text);
  return 0;
}

int64_t parabola_model(const char*, const char*) {
  if (this_call_fails()) return 1;
  const double p = read_values()[0];
  std::string text;
  for (int i = 1; i <= 5; ++i) text += c_format("%.17g\n", kX[i] * p * p);
  write_file("line.out", text);
  return 0;
}

// y = a·x^b; once the restart file exists, asks for a stop on its g_stop_after-th call.
int g_stop_after = 0;

int64_t power_model(const char*, const char*) {
  ++g_calls;
  if (g_stop_after > 0 && std::filesystem::exists("case.rst") && --g_stop_after == 0) {
    write_file("kald.stp", "1\n");
  }
  const std::vector<double> v = read_values();
  std::string text;
  for (int i = 1; i <= 5; ++i) text += c_format("%.17g\n", v[0] * std::pow(kX[i], v[1]));
  write_file("line.out", text);
  return 0;
}

int64_t plane_standin(const char*, const char*) {
  if (this_call_fails()) return 1;
  const double q = read_values()[0] / 1000.0;
  std::string text = "header\n";
  for (int m = 0; m <= 60; ++m) text += c_format("%d 0 %.10f\n", m, q);
  write_file("plane.hyd", text);
  return 0;
}

// Five observations of a straight or curved line in one parameter group.
KALDControlFile line_record(const std::vector<double>& observed, const char* forcen,
                            const char* dermthd) {
  KALDControlFile k = fixture_c::record_r();
  k.nobs = 5;
  k.noptmax = 1;
  k.numlam = 1;
  k.rlambda1 = 0;
  k.postrun_command.clear();
  k.groups[1].forcen = forcen;
  k.groups[1].dermthd = dermthd;
  k.params[1].parnme = "a";
  k.params[1].parval = 0.5;
  k.params[1].parlbnd = -100;
  k.params[1].parubnd = 100;
  k.obs.assign(6, ObservationEntry{});
  for (int i = 1; i <= 5; ++i) {
    k.obs[i].obsnme = "y" + std::to_string(i);
    k.obs[i].obsval = observed.empty() ? 0.0 : observed[i - 1];
    k.obs[i].weight = 1;
    k.obs[i].obgnme = "flow";
  }
  k.instructions[1] = {"line.ins", "line.out"};
  return k;
}

// The same line with its intercept b as a second parameter, starting at 0 (so it steps by 0.01).
KALDControlFile two_parameter_line(const std::vector<double>& observed, const char* forcen) {
  KALDControlFile k = line_record(observed, forcen, "parabolic");
  k.npar = 2;
  k.params.push_back(k.params[1]);
  k.params[2].parnme = "b";
  k.params[2].parval = 0.0;
  return k;
}

class GmlStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_stop_after = 0;
    g_failing_calls.clear();
    write_file("line.ins", "kif @\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !y4!\nl1 !y5!\n");
    write_file("plane.ins", fixture_c::kInstructions);
    fixture_c::write_post_run(folder.path(), fixture_c::kPostRun);
  }

  // The search of `c` with the model calls in `failing` writing no output, counted from its
  // first call; returns its screen lines.
  static std::string search(calibration_case& c, std::set<int> failing = {}, int16_t status = 0) {
    g_calls = 0;
    g_failing_calls = std::move(failing);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(c.gml(), status);
    return ::testing::internal::GetCapturedStdout();
  }

  working_folder folder;
};

TEST_F(GmlStandinTest, OneGaussNewtonIterationReachesTheLeastSquaresLine) {
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  calibration_case c(two_parameter_line(y, "always_2"), &line_model);
  search(c);

  const gml_line_fit fit(y);
  EXPECT_NEAR(c.kcf.params[1].parval, fit.slope, 1e-9);
  EXPECT_NEAR(c.kcf.params[2].parval, fit.intercept, 1e-9);
  // initial, two perturbations, one trial and the uncounted final run
  EXPECT_EQ(g_calls, 5);
  // The sensitivity file: the iteration's block under the case heading, then the closing ones.
  const std::string sen = read_file("case.sen");
  EXPECT_EQ(sen.rfind("                        PARAMETER SENSITIVITIES: CASE case\n\n\n"
                      " OPTIMISATION ITERATION NO.\t1 ----->\n",
                      0),
            0u)
      << sen;
  EXPECT_LT(sen.find("ITERATION NO."), sen.find("COMPLETION OF OPTIMISATION PROCESS"));
}

TEST_F(GmlStandinTest, MarquardtTrialOfTheLineIsTheDampedStepAtItsOptimalLength) {
  // From a = 0.5, b = 0 with lambda 10: (N + 10 min(N_jj) I) u = J'r with N = J'J of the
  // columns (x, 1), then u scaled by beta = u'J'r / u'Nu. The one trial is kept.
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  KALDControlFile k = two_parameter_line(y, "always_2");
  k.rlambda1 = 10;
  calibration_case c(std::move(k), &line_model);
  const std::string out = search(c);
  EXPECT_NE(out.find("\tLambda = 1.000000E+01 ----->\n"), std::string::npos);

  double n11 = 0, n12 = 0, n22 = 5, g1 = 0, g2 = 0;
  for (int i = 1; i <= 5; ++i) {
    const double r = y[i - 1] - 0.5 * kX[i];
    n11 += kX[i] * kX[i];
    n12 += kX[i];
    g1 += kX[i] * r;
    g2 += r;
  }
  const double damping = 10.0 * std::min(n11, n22);
  const double det = (n11 + damping) * (n22 + damping) - n12 * n12;
  const double u1 = ((n22 + damping) * g1 - n12 * g2) / det;
  const double u2 = ((n11 + damping) * g2 - n12 * g1) / det;
  const double beta = (u1 * g1 + u2 * g2) / (n11 * u1 * u1 + 2 * n12 * u1 * u2 + n22 * u2 * u2);
  EXPECT_NEAR(c.kcf.params[1].parval, 0.5 + beta * u1, 1e-9);
  EXPECT_NEAR(c.kcf.params[2].parval, beta * u2, 1e-9);
}

// The five-row, one-column Jacobian of a first iteration and what its refresh printed.
struct one_parameter_jacobian {
  double cells[6][2] = {};
  double* rows[6];
  int64_t calls = 0;
  std::string out;

  one_parameter_jacobian() {
    for (int i = 0; i < 6; ++i) rows[i] = cells[i];
  }
  int16_t run(calibration_case& c, int64_t three_point) {
    std::vector<int64_t> map = {0, 1};
    int64_t cyclic = 0;
    return ModelSensitivityMatrix(c.kcf, map.data(), rows, calls, three_point, c.tpl, c.fw, c.ins,
                                  1, cyclic, c.argv.data());
  }
  int16_t refresh(calibration_case& c, int64_t three_point) {
    ::testing::internal::CaptureStdout();
    const int16_t status = run(c, three_point);
    out = ::testing::internal::GetCapturedStdout();
    return status;
  }
};

struct three_point_case {
  const char* name;
  const char* method;
  double lower;
  double upper;
  bool at_lower_bound;
  bool at_upper_bound;
  double factor;  // derivative / (x·p); 2 is the exact one
};

class ThreePointTest : public GmlStandinTest,
                       public ::testing::WithParamInterface<three_point_case> {};

TEST_P(ThreePointTest, DerivativeOfQuadraticResponse) {
  const three_point_case t = GetParam();
  KALDControlFile k = line_record({}, "always_3", t.method);
  k.params[1].parval = 3.0;
  k.params[1].parlbnd = t.lower;
  k.params[1].parubnd = t.upper;
  k.params[1].at_lower = t.at_lower_bound;
  k.params[1].at_upper = t.at_upper_bound;
  calibration_case c(std::move(k), &parabola_model);
  c.run_base();
  one_parameter_jacobian j;
  ASSERT_EQ(j.refresh(c, 1), 0);
  const std::string& out = j.out;
  const auto& rows = j.rows;
  EXPECT_EQ(j.calls, 2);
  EXPECT_NE(out.find("Calculating Jacobian matrix: running model 2 times ...\n"),
            std::string::npos);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(rows[i][1], t.factor * kX[i] * 3.0, 1e-6) << i;
}

// The outside points of p = 3 and their quotient of x·p^2: +-1 % gives 6 exactly; at the
// upper bound, or when +1 % passes it, 2.97 and 2.94 give 5.91; at the lower bound, or when
// -1 % passes it, 3.03 and 3.06 give 6.09.
INSTANTIATE_TEST_SUITE_P(
    Methods, ThreePointTest,
    ::testing::Values(
        three_point_case{"parabolic", "parabolic", 1, 100, false, false, 2.0},
        three_point_case{"parabolic_at_lower_bound", "parabolic", 3, 100, true, false, 2.0},
        three_point_case{"parabolic_at_upper_bound", "parabolic", 1, 3, false, true, 2.0},
        three_point_case{"outside_pts", "outside_pts", 1, 100, false, false, 2.0},
        three_point_case{"outside_pts_at_lower_bound", "outside_pts", 3, 100, true, false,
                         6.09 / 3},
        three_point_case{"outside_pts_at_upper_bound", "outside_pts", 1, 3, false, true, 5.91 / 3},
        three_point_case{"outside_pts_up_step_passes_upper", "outside_pts", 1, 3.02, false, false,
                         5.91 / 3},
        three_point_case{"outside_pts_down_step_passes_lower", "outside_pts", 2.98, 100, false,
                         false, 6.09 / 3}),
    [](const ::testing::TestParamInfo<three_point_case>& info) { return info.param.name; });

struct two_point_case {
  const char* name;
  const char* partrans;
  double value;  // natural
  double lower;  // natural
  double upper;  // natural
  bool at_upper_bound;
  double x1;  // the natural perturbed value
};

class TwoPointTest : public GmlStandinTest, public ::testing::WithParamInterface<two_point_case> {};

// The forward difference of y = x·p^2 at its perturbed value, J = x (p1^2 - p0^2) / (t1 - t0)
// with t the stored (log10 for "log") values.
TEST_P(TwoPointTest, ForwardDifferenceOfQuadraticResponse) {
  const two_point_case t = GetParam();
  const bool log = std::string(t.partrans) == "log";
  auto stored = [log](double v) { return log ? std::log10(v) : v; };
  KALDControlFile k = line_record({}, "always_2", "parabolic");
  ParameterEntry& p = k.params[1];
  p.partrans = t.partrans;
  p.parval = stored(t.value);
  p.parlbnd = stored(t.lower);
  p.parubnd = stored(t.upper);
  p.at_upper = t.at_upper_bound;
  calibration_case c(std::move(k), &parabola_model);
  c.run_base();
  one_parameter_jacobian j;
  ASSERT_EQ(j.refresh(c, 0), 0);
  EXPECT_EQ(j.calls, 1);
  EXPECT_NE(j.out.find("Calculating Jacobian matrix: running model 1 times ...\n"),
            std::string::npos);
  EXPECT_NEAR(natural_value(c.kcf.params[1], c.kcf.params[1].perturbed1), t.x1, 1e-12);
  // A step that leaves the value where it is gives no quotient; its column is 0.
  const double slope =
      t.x1 == t.value ? 0.0 : (t.x1 * t.x1 - t.value * t.value) / (stored(t.x1) - stored(t.value));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(j.rows[i][1], slope * kX[i], 1e-7 * std::fabs(slope * kX[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TwoPointTest,
    ::testing::Values(two_point_case{"up", "none", 3, 1, 100, false, 3.03},
                      two_point_case{"up_passes_upper", "none", 3, 1, 3.02, false, 2.97},
                      two_point_case{"at_upper", "none", 3, 1, 3, true, 2.97},
                      two_point_case{"at_upper_down_passes_lower", "none", 3, 2.98, 3, true, 2.98},
                      two_point_case{"zero", "none", 0, -1, 1, false, 0.01},
                      two_point_case{"zero_at_upper", "none", 0, -1, 0, true, -0.01},
                      two_point_case{"zero_up_passes_upper", "none", 0, -1, 0.005, false, 0.0},
                      two_point_case{"log_up", "log", 3, 1, 100, false, 3.03},
                      two_point_case{"log_up_passes_upper", "log", 3, 1, 3.02, false, 2.97},
                      two_point_case{"log_at_upper", "log", 3, 1, 3, true, 2.97},
                      two_point_case{"log_at_1e-8", "log", 1e-8, 1e-12, 100, false, 1.01e-8},
                      two_point_case{"log_below_1e-8", "log", 1e-9, 1e-12, 100, false, 0.01}),
    [](const ::testing::TestParamInfo<two_point_case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(GmlStandinTest, TiedChildMovesWithBothPointsOfAThreePointDerivative) {
  // b = 2a, so the line is a (x + 2) and both three-point forms give dy/da = x + 2.
  for (const char* method : {"outside_pts", "parabolic"}) {
    SCOPED_TRACE(method);
    KALDControlFile k = two_parameter_line({}, "always_3");
    k.groups[1].dermthd = method;
    k.params[2].parval = 1.0;
    k.params[2].partrans = "tied";
    k.params[2].partied = "a";
    calibration_case c(std::move(k), &line_model);
    c.run_base();
    one_parameter_jacobian j;
    ASSERT_EQ(j.refresh(c, 1), 0);
    EXPECT_EQ(j.calls, 2);
    EXPECT_NEAR(c.kcf.params[2].perturbed1, 2.0 * 0.505, 1e-12);
    EXPECT_NEAR(c.kcf.params[2].perturbed2, 2.0 * 0.495, 1e-12);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(j.rows[i][1], kX[i] + 2.0, 1e-7) << i;
  }
}

TEST_F(GmlStandinTest, ThreePointStepsOfALogParameterWorkOnItsNaturalValue) {
  // y = x p^2 with p held as log10 p: the outside points are natural steps of p, the quotient
  // is over their log10 values. Below 1e-8 at the lower bound the points are 0.01 and 0.02.
  const struct {
    double p, lower, upper;
    bool at_lower, at_upper;
    double p1, p2;
  } cases[] = {{3, 1, 100, false, false, 3.03, 2.97},
               {3, 1, 3, false, true, 2.97, 2.94},
               {1e-9, 1e-9, 100, true, false, 0.01, 0.02}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.p1);
    KALDControlFile k = line_record({}, "always_3", "outside_pts");
    ParameterEntry& p = k.params[1];
    p.partrans = "log";
    p.parval = std::log10(t.p);
    p.parlbnd = std::log10(t.lower);
    p.parubnd = std::log10(t.upper);
    p.at_lower = t.at_lower;
    p.at_upper = t.at_upper;
    calibration_case c(std::move(k), &parabola_model);
    c.run_base();
    one_parameter_jacobian j;
    ASSERT_EQ(j.refresh(c, 1), 0);
    const double slope = (t.p1 * t.p1 - t.p2 * t.p2) / (std::log10(t.p1) - std::log10(t.p2));
    for (int i = 1; i <= 5; ++i) {
      EXPECT_NEAR(j.rows[i][1], slope * kX[i], 1e-7 * std::fabs(slope * kX[i])) << i;
    }
  }
}

TEST_F(GmlStandinTest, InterimWeightColumnIsZeroAndTakesNoRun) {
  // The line a·x + b with b an "iw_" parameter: only a is perturbed, and b's column is cleared.
  KALDControlFile k = two_parameter_line({}, "always_2");
  k.params[2].parnme = "iw_b";
  calibration_case c(std::move(k), &line_model);
  c.run_base();
  double cells[6][3];
  double* rows[6];
  for (int i = 0; i < 6; ++i) {
    rows[i] = cells[i];
    for (double& cell : cells[i]) cell = 7.0;
  }
  std::vector<int64_t> map = {0, 1, 2};
  int64_t calls = 0;
  int64_t cyclic = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ModelSensitivityMatrix(c.kcf, map.data(), rows, calls, 0, c.tpl, c.fw, c.ins, 1, cyclic,
                                   c.argv.data()),
            0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Calculating Jacobian matrix: running model 1 times ...\n"),
            std::string::npos);
  EXPECT_EQ(calls, 1);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(rows[i][1], kX[i], 1e-9) << i;
    EXPECT_EQ(rows[i][2], 0.0) << i;
  }
}

TEST_F(GmlStandinTest, BestFitThreePointMethodFailsBeforeAnyRun) {
  calibration_case c(line_record({}, "always_3", "best_fit"), &parabola_model);
  c.prepare();
  one_parameter_jacobian j;
  EXPECT_EQ(j.refresh(c, 0), 1);
  EXPECT_NE(j.out.find("The toolbox does not support the 'best_fit' method\n"), std::string::npos);
  EXPECT_EQ(j.calls, 0);
  EXPECT_EQ(g_calls, 0);
}

TEST_F(GmlStandinTest, StopRequestAfterAPerturbationRunFollowsItsProgressLine) {
  // The progress line of a run is printed before its outputs are read and the stop file is
  // tested, so a stop request there leaves it on the screen.
  calibration_case c(line_record({}, "always_2", "parabolic"), &parabola_model);
  c.run_base();
  write_file("kald.stp", "2");
  EXPECT_EXIT(
      {
        if (std::freopen("screen.txt", "w", stdout) == nullptr) std::_Exit(3);
        one_parameter_jacobian j;
        j.run(c, 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(read_file("screen.txt")
                .find("1 runs completed." + std::string(17, '\b') +
                      "\n\nThe toolbox does not currently support\n"),
            std::string::npos);
}

TEST_F(GmlStandinTest, CyclicRefreshRunsOnlyTheListedColumnAndKeepsTheOthers) {
  // The secant method with one column per iteration: iteration 2 refreshes a (dy/da = x) and
  // keeps b's column, iteration 3 refreshes b (dy/db = 1) and keeps a's.
  KALDControlFile k = two_parameter_line({}, "always_2");
  k.method = 1;
  k.cyclic_columns = 1;
  calibration_case c(std::move(k), &line_model);
  c.run_base();
  double cells[6][3];
  double* rows[6];
  for (int i = 0; i < 6; ++i) {
    rows[i] = cells[i];
    for (double& cell : cells[i]) cell = 7.0;
  }
  std::vector<int64_t> map = {0, 1, 2};
  int64_t calls = 0;
  int64_t position = 0;
  for (int64_t iteration : {2, 3}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ModelSensitivityMatrix(c.kcf, map.data(), rows, calls, 0, c.tpl, c.fw, c.ins,
                                     iteration, position, c.argv.data()),
              0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Calculating Jacobian matrix: running model 1 times ...\n"),
              std::string::npos);
    EXPECT_EQ(calls, iteration - 1);
    EXPECT_EQ(position, iteration - 1);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_NEAR(rows[i][1], kX[i], 1e-9) << iteration << " " << i;
      EXPECT_NEAR(rows[i][2], iteration == 2 ? 7.0 : 1.0, 1e-9) << iteration << " " << i;
    }
  }
}

TEST_F(GmlStandinTest, FailedLambdaTrialIsNeverChosen) {
  calibration_case c(fixture_c::record_r(), &plane_standin);
  c.observe(36.0);
  search(c, {3});  // initial run, perturbation, then the first lambda trial
  double estimate = 0.0;
  ASSERT_EQ(std::sscanf(read_file("case.par").c_str(), "%lf", &estimate), 1);
  EXPECT_NEAR(estimate, 36.0, 1e-3);
  double d = 0.0;
  ASSERT_EQ(std::sscanf(read_file("jac.txt").c_str(), "%lf", &d), 1);
  EXPECT_NEAR(d, 0.001, 1e-5);
  EXPECT_NE(read_file("case.rec").find("Optimization complete:"), std::string::npos);
}

TEST_F(GmlStandinTest, UnreadableInitialRunEndsTheSearch) {
  calibration_case c(fixture_c::record_r(), &plane_standin);
  c.observe(36.0);
  const std::string out = search(c, {1}, 1);
  const std::string message =
      "Error: model output file plane.hyd could not be read after the initial model run.\n";
  EXPECT_NE(out.find(message), std::string::npos);
  EXPECT_NE(read_file("case.rec").find(message), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("jac.txt"));
  EXPECT_EQ(g_calls, 1);
}

TEST_F(GmlStandinTest, UnreadableInitialRunNamesTheOutputFileThatIsMissing) {
  // y5 comes from a second output file that the model never writes.
  KALDControlFile k = line_record({3.1, 4.9, 7.2, 8.8, 11.1}, "always_2", "parabolic");
  k.ninsfle = 2;
  k.instructions.resize(3);
  k.instructions[2] = {"other.ins", "other.out"};
  write_file("line.ins", "kif @\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !y4!\n");
  write_file("other.ins", "kif @\nl1 !y5!\n");
  calibration_case c(std::move(k), &line_model);
  const std::string out = search(c, {}, 1);
  EXPECT_NE(out.find("Error: model output file other.out could not be read after the initial "
                     "model run.\n"),
            std::string::npos)
      << out;
}

TEST_F(GmlStandinTest, IterationWithoutAnyReadableTrialEndsAtItsStart) {
  // Every lambda trial fails: the best point is the start, and the final statistics come from
  // the first iteration's Jacobian, dQ/di = 0.001.
  calibration_case c(fixture_c::record_r(), &plane_standin);
  c.observe(36.0);
  c.kcf.noptmax = 1;
  c.kcf.numlam = 3;
  search(c, {3, 4, 5});  // every lambda trial
  EXPECT_DOUBLE_EQ(c.kcf.params[1].parval, 20.0);
  EXPECT_EQ(read_file("case.par"), "20.000000\n");
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("Total Model Calls:\t5\n"), std::string::npos);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.kcf.obs[i].sim0, 0.020, 1e-9);
  EXPECT_EQ(g_calls, 6);
  EXPECT_EQ(rec.find("Normal matrix nearly singular"), std::string::npos);
  EXPECT_NE(rec.find("Parameter        Estimated         95 percent confidence limits\n"),
            std::string::npos);
}

TEST_F(GmlStandinTest, LambdaRaisedInAnIterationWithoutReadableTrialsStaysRaised) {
  // Trials at 10, 5 (no gain, so lambda is raised to 10 x 2) and 20 all fail; the iteration
  // ends with lambda 40 and the raise still set. The next iteration's first trial at 40
  // reaches the exact fit of the linear stand-in and is taken; the raise keeps its lambda
  // rather than halving it.
  calibration_case c(fixture_c::record_r(), &plane_standin);
  c.observe(36.0);
  c.kcf.noptmax = 2;
  c.kcf.numlam = 3;
  const std::string out = search(c, {3, 4, 5});
  std::string lambdas;
  for (size_t at = out.find("\tLambda = "); at != std::string::npos;
       at = out.find("\tLambda = ", at + 1)) {
    lambdas += out.substr(at + 10, 12) + " ";
  }
  EXPECT_EQ(lambdas, "1.000000E+01 5.000000E+00 2.000000E+01 4.000000E+01 ");
  EXPECT_DOUBLE_EQ(c.kcf.rlambda1, 40.0);
  EXPECT_NEAR(c.kcf.params[1].parval, 36.0, 1e-6);
}

// Two parameters of a power law, a search of several iterations with a restart file.
KALDControlFile power_record() {
  std::vector<double> y;
  for (int i = 1; i <= 5; ++i) y.push_back(2.0 * std::pow(kX[i], 0.7) + (i % 2 ? 0.01 : -0.01));
  KALDControlFile k = line_record(y, "always_2", "parabolic");
  k.rstfle = "restart";
  k.noptmax = 10;
  k.numlam = 10;
  k.rlambda1 = 10;
  k.phiredstp = 1e-6;
  k.relparstp = 1e-6;
  k.params[1].parval = 1.0;
  k.params[1].parlbnd = 0.1;
  k.params[1].parubnd = 10;
  k.npar = 2;
  k.params.push_back(k.params[1]);
  k.params[2].parnme = "b";
  k.params[2].parval = 1.5;
  return k;
}

class StopAndRestartTest : public GmlStandinTest, public ::testing::WithParamInterface<int> {};

// Stops on the first and second perturbation runs of the second iteration and on its lambda
// trials; the resumed search ends where the uninterrupted one does.
TEST_P(StopAndRestartTest, ResumedSearchEndsWhereTheUninterruptedOneDoes) {
  std::vector<double> uninterrupted;
  {
    calibration_case c(power_record(), &power_model);
    search(c);
    uninterrupted = {c.kcf.params[1].parval, c.kcf.params[2].parval};
    ASSERT_NE(read_file("case.rec").find("OPTIMIZATION ITERATION NO.\t\t\t\t: 3\n"),
              std::string::npos);
  }
  {
    calibration_case c(power_record(), &power_model);
    c.open();
    g_stop_after = GetParam();
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "w", stdout);
          c.gml();
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    g_stop_after = 0;
  }
  ASSERT_TRUE(std::filesystem::exists("case.rst"));
  std::filesystem::remove("kald.stp");

  calibration_case c(power_record(), &power_model);
  c.words.push_back("/r");
  c.open("a");
  search(c);
  EXPECT_NE(read_file("case.rec").find("\n\n                             .....RESTART.....\n\n"),
            std::string::npos);
  EXPECT_NEAR(c.kcf.params[1].parval, uninterrupted[0], 1e-9);
  EXPECT_NEAR(c.kcf.params[2].parval, uninterrupted[1], 1e-9);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));
}

INSTANTIATE_TEST_SUITE_P(StopPoints, StopAndRestartTest, ::testing::Values(1, 2, 3, 4));

TEST_F(GmlStandinTest, SecantSearchWithCyclicRefreshReachesTheFullJacobianFit) {
  std::vector<double> full_fit;
  for (int64_t method : {0, 1}) {
    KALDControlFile k = power_record();
    k.rstfle = "norestart";
    k.noptmax = 30;
    k.method = method;
    k.cyclic_columns = 1;
    calibration_case c(std::move(k), &power_model);
    const std::string out = search(c);
    if (method == 0) {
      full_fit = {c.kcf.params[1].parval, c.kcf.params[2].parval};
      continue;
    }
    // After the first iteration one column per iteration is refreshed by a run.
    EXPECT_NE(out.find("Calculating Jacobian matrix: running model 1 times ...\n"),
              std::string::npos);
    EXPECT_NEAR(c.kcf.params[1].parval, full_fit[0], 1e-3);
    EXPECT_NEAR(c.kcf.params[2].parval, full_fit[1], 1e-3);
  }
}

TEST_F(GmlStandinTest, SecantUpdateOfTheSecondIterationTurnsTheColumnIntoTheSecant) {
  // y = x p^2 from p = 3 towards 1 under the secant method with no refreshes after the first
  // Jacobian: the one trial of iteration 2, from p2 to p3, leaves the column of the single
  // parameter at the secant x (p3^2 - p2^2) / (p3 - p2) = x (p2 + p3), which iteration 3
  // writes to jac.txt.
  KALDControlFile k = line_record({1, 2, 3, 4, 5}, "always_2", "parabolic");
  k.params[1].parval = 3.0;
  k.noptmax = 3;
  k.method = 1;
  calibration_case c(std::move(k), &parabola_model);
  const std::string out = search(c);
  EXPECT_NE(out.find("Calculating Jacobian matrix: running model 0 times ...\n"),
            std::string::npos);
  const std::string rec = read_file("case.rec");
  const std::string head =
      "      Current parameter values                 Previous parameter values\n";
  const size_t second = rec.find(head, rec.find(head) + 1);
  ASSERT_NE(second, std::string::npos) << rec;
  double p3 = 0.0;
  double p2 = 0.0;
  ASSERT_EQ(std::sscanf(rec.c_str() + second + head.size(), " a %lf a %lf", &p3, &p2), 2);
  EXPECT_GT(p2 - p3, 0.1);
  std::FILE* jac = std::fopen("jac.txt", "r");
  ASSERT_NE(jac, nullptr);
  for (int i = 1; i <= 5; ++i) {
    double cell = 0.0;
    ASSERT_EQ(std::fscanf(jac, "%lf", &cell), 1);
    EXPECT_NEAR(cell, kX[i] * (p2 + p3), 1e-5 * kX[i] * (p2 + p3)) << i;
  }
  std::fclose(jac);
}

TEST_F(GmlStandinTest, FinalSensitivitiesComeFromTheJacobianKeptWithTheBestPoint) {
  // y = x p^2 from p = 3 towards 1 by Gauss-Newton steps p0 -> p1 -> p2, each lowering phi.
  // The best point p2 keeps the Jacobian its iteration started from, the forward difference at
  // p1: x ((1.01 p1)^2 - p1^2) / (0.01 p1) = 2.01 p1 x, whether the search ends at its limit
  // of two iterations or stops at the start of the third on the relative parameter change.
  // Its composite sensitivity is sqrt(sum (2.01 p1 x)^2) / 5.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    KALDControlFile k = line_record({1, 2, 3, 4, 5}, "always_2", "parabolic");
    k.params[1].parval = 3.0;
    k.noptmax = stop ? 10 : 2;
    k.relparstp = 1e9;
    k.nrelpar = 2;
    calibration_case c(std::move(k), &parabola_model);
    search(c);
    const std::string rec = read_file("case.rec");
    EXPECT_EQ(rec.find("relative parameter change less than") != std::string::npos, stop);
    const std::string head =
        "      Current parameter values                 Previous parameter values\n";
    const size_t first = rec.find(head);
    ASSERT_NE(first, std::string::npos) << rec;
    double p1 = 0.0;
    ASSERT_EQ(std::sscanf(rec.c_str() + first + head.size(), " a %lf", &p1), 1);
    EXPECT_LT(p1, 2.0);
    const std::string sen = read_file("case.sen");
    const size_t line = sen.find("\na\t", sen.find("COMPLETION OF OPTIMISATION PROCESS"));
    ASSERT_NE(line, std::string::npos) << sen;
    double css = 0.0;
    ASSERT_EQ(std::sscanf(sen.c_str() + line, "\na\train\t%*f\t%lf", &css), 1);
    EXPECT_NEAR(css, 2.01 * p1 * std::sqrt(55.0) / 5.0, 2e-6);
  }
}

int64_t flat_model(const char*, const char*) {
  ++g_calls;
  write_file("line.out", "1\n1\n1\n1\n1\n");
  return 0;
}

TEST_F(GmlStandinTest, ParameterWithoutEffectEndsTheSearchAtItsLimits) {
  // The outputs do not depend on the parameter: it is insensitive, so no trial is run and the
  // search ends after the initial run, one perturbation and the final run.
  calibration_case c(line_record({}, "always_2", "parabolic"), &flat_model);
  const std::string out = search(c);
  EXPECT_EQ(g_calls, 3);
  EXPECT_EQ(out.find("\tLambda ="), std::string::npos);
  EXPECT_NE(out.find("Optimisation complete: all parameters at their limits.\n"
                     "Total Model Calls:\t2\n"),
            std::string::npos)
      << out;
}

TEST_F(GmlStandinTest, JacobianOnlySearchReportsStatisticsAtTheStart) {
  KALDControlFile k = power_record();
  k.rstfle = "norestart";
  k.noptmax = -1;
  k.nphinored = 0;  // the stopping tests, were they applied, would end the search at once
  calibration_case c(std::move(k), &power_model);
  const std::string out = search(c);
  EXPECT_EQ(g_calls, 3);  // the initial run and one perturbation per parameter
  EXPECT_EQ(out.find("\tLambda ="), std::string::npos);
  EXPECT_EQ(out.find("Running model one last time"), std::string::npos);
  EXPECT_DOUBLE_EQ(c.kcf.params[1].parval, 1.0);
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("Parameter covariance matrix ----->\n"), std::string::npos);
  EXPECT_EQ(rec.find("Optimization complete"), std::string::npos);
  EXPECT_NE(read_file("case.sen").find("COMPLETION OF OPTIMISATION PROCESS"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(GmlStandinTest, PriorInformationJoinsTheLeastSquaresFitAndItsObjective) {
  // Prior information (a or b) = 1 with weight 2 adds the row 2 e_j to the line's least
  // squares: 4 joins N_jj of [Sxx Sx; Sx n] and 4 joins the j-th entry of (Sxy, Sy).
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  for (int j : {1, 2}) {
    SCOPED_TRACE(j);
    KALDControlFile k = two_parameter_line(y, "always_2");
    k.nprior = 1;
    k.prior.resize(2);
    k.prior[1].pilbl = "pi1";
    k.prior[1].nterms = 1;
    k.prior[1].factors = {0.0, 1.0};
    k.prior[1].term_names[1] = j == 1 ? "a" : "b";
    k.prior[1].pival = 1.0;
    k.prior[1].weight = 2.0;
    k.prior[1].obgnme = "flow";
    calibration_case c(std::move(k), &line_model);
    search(c);

    const gml_line_fit fit(y);
    double n[2][2] = {{fit.sxx, fit.sx}, {fit.sx, 5.0}};
    double rhs[2] = {fit.sxy, fit.sy};
    n[j - 1][j - 1] += 4.0;
    rhs[j - 1] += 4.0;
    const double det = n[0][0] * n[1][1] - n[0][1] * n[1][0];
    const double a = (rhs[0] * n[1][1] - n[0][1] * rhs[1]) / det;
    const double b = (n[0][0] * rhs[1] - n[1][0] * rhs[0]) / det;
    EXPECT_NEAR(c.kcf.params[1].parval, a, 1e-9);
    EXPECT_NEAR(c.kcf.params[2].parval, b, 1e-9);
    double phi = 4.0 * std::pow((j == 1 ? a : b) - 1.0, 2);
    for (int i = 1; i <= 5; ++i) phi += std::pow(y[i - 1] - a * kX[i] - b, 2);
    const std::string rec = read_file("case.rec");
    const std::string heading = "Sum of squared weighted residuals (ie phi)\t\t: ";
    const size_t at = rec.rfind(heading);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::atof(rec.c_str() + at + heading.size()) / phi, 1.0, 1e-5);
    // Both rows of the covariance reach the correlation and eigenvalue tables.
    EXPECT_NE(rec.find("Eigenvalues ----->"), std::string::npos);
    EXPECT_EQ(rec.find("nan"), std::string::npos) << rec;
  }
}

TEST_F(GmlStandinTest, RelativeParameterChangeIsTheChangeOverTheStartValue) {
  // y = a x with y - 2x = (1, -2, 0, 2, -1): one Gauss-Newton step takes a from 0.5 to 2, a
  // relative change of 1.5 / 0.5 = 3, at least RELPARSTP 1, so iteration 2 runs; it changes
  // nothing, and iteration 3 stops on the small change after 1 + 2 + 2 model calls.
  KALDControlFile k = two_parameter_line({3, 2, 6, 10, 9}, "always_2");
  k.params[2].partrans = "fixed";
  k.noptmax = 3;
  k.relparstp = 1.0;
  k.nrelpar = 1;
  calibration_case c(std::move(k), &line_model);
  search(c);
  EXPECT_NEAR(c.kcf.params[1].parval, 2.0, 1e-9);
  const std::string rec = read_file("case.rec");
  const size_t second = rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n");
  ASSERT_NE(second, std::string::npos) << rec;
  EXPECT_EQ(rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 3\n"), std::string::npos);
  EXPECT_NE(rec.find("Optimization complete: relative parameter change less than 1.000000\n"
                     "                       over 1 successive iterations.\n"
                     "Total Model Calls:\t5\n",
                     second),
            std::string::npos)
      << rec;
}

TEST_F(GmlStandinTest, SwitchGroupTurnsToThreePointDerivativesOnceThePhiFallsSlowly) {
  // With a reduction threshold of 1 every second iteration switches: two runs per parameter.
  KALDControlFile k = power_record();
  k.rstfle.clear();
  k.groups[1].forcen = "switch";
  k.phiredswh = 1.0;
  calibration_case c(std::move(k), &power_model);
  const std::string out = search(c);
  const std::string two = "Calculating Jacobian matrix: running model 2 times ...\n";
  const std::string four = "Calculating Jacobian matrix: running model 4 times ...\n";
  const size_t first = out.find(two);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find(four), out.find("Calculating Jacobian matrix", first + 1));
}

}  // namespace

namespace {

TEST_F(GmlStandinTest, SearchRunsAllItsIterationsUpToTheLimit) {
  KALDControlFile k = power_record();
  k.rstfle.clear();
  k.noptmax = 2;
  calibration_case c(std::move(k), &power_model);
  search(c);
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n"), std::string::npos);
  EXPECT_EQ(rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 3\n"), std::string::npos);
  EXPECT_NE(rec.find("Maximum number of optimization iterations completed"), std::string::npos);
}

TEST_F(GmlStandinTest, JacobianOnlyCovarianceOfTheLineAtItsStart) {
  // At a = 0.5, b = 0: phi = 174.66 over 5 - 2 degrees of freedom, and (J'J)^-1 of the columns
  // (x, 1) is [0.1 -0.3; -0.3 1.1].
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  KALDControlFile k = two_parameter_line(y, "always_2");
  k.noptmax = -1;
  calibration_case c(std::move(k), &line_model);
  search(c);
  const std::string rec = read_file("case.rec");
  const size_t at = rec.find("Parameter covariance matrix ----->\n");
  ASSERT_NE(at, std::string::npos);
  double m[4] = {};
  ASSERT_EQ(std::sscanf(rec.c_str() + at,
                        "Parameter covariance matrix ----->\n\t\ta\tb\na\t%lf\t%lf\nb\t%lf\t%lf",
                        &m[0], &m[1], &m[2], &m[3]),
            4)
      << rec.substr(at, 200);
  const double s2 = 174.66 / 3.0;
  const double expected[4] = {0.1 * s2, -0.3 * s2, -0.3 * s2, 1.1 * s2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[i], expected[i], 1e-4) << i;
  // Eigenvalues s2 (0.6 -+ sqrt(0.34)) of the same matrix.
  const size_t eig = rec.find("Eigenvalues ----->\n\n\t");
  ASSERT_NE(eig, std::string::npos);
  double e[2] = {};
  ASSERT_EQ(std::sscanf(rec.c_str() + eig + 20, "%lf\t%lf", &e[0], &e[1]), 2);
  EXPECT_NEAR(std::min(e[0], e[1]), s2 * (0.6 - std::sqrt(0.34)), 1e-4);
  EXPECT_NEAR(std::max(e[0], e[1]), s2 * (0.6 + std::sqrt(0.34)), 1e-4);
}

}  // namespace

namespace {

// A straight line a·x + b in a switch group, searched by Gauss-Newton steps (lambda 0) with
// one trial per iteration; the model runs numbered in `bad_calls` answer 100 too high everywhere.
KALDControlFile worse_trial_record(const std::vector<double>& y, int64_t iterations) {
  KALDControlFile k = two_parameter_line(y, "switch");
  k.noptmax = iterations;
  return k;
}

std::set<int> g_worse_trial_bad_calls;

int64_t worse_trial_line_model(const char*, const char*) {
  const double offset = g_worse_trial_bad_calls.count(++g_calls) != 0 ? 100.0 : 0.0;
  const std::vector<double> v = read_values();
  std::string text;
  for (int i = 1; i <= 5; ++i) text += c_format("%.17g\n", v[0] * kX[i] + v[1] + offset);
  write_file("line.out", text);
  return 0;
}

// Jacobian run counts of the iterations, in order, as printed.
std::vector<int> worse_trial_jacobian_runs(const std::string& out) {
  std::vector<int> runs;
  const std::string head = "Calculating Jacobian matrix: running model ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    runs.push_back(std::atoi(out.c_str() + at + head.size()));
  }
  return runs;
}

TEST_F(GmlStandinTest, WorseFirstTrialOfASwitchGroupRestartsFromTheStartWithThreePoints) {
  // Iteration 1: perturbation runs 2 and 3, then the trial (run 4) comes back worse than the
  // start: the search turns to three-point derivatives and goes back to the start values and
  // the start's simulated values, so iteration 2's Gauss-Newton step lands on the fit.
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  calibration_case c(worse_trial_record(y, 2), &worse_trial_line_model);
  g_worse_trial_bad_calls = {4};
  const std::string out = search(c);
  EXPECT_EQ(worse_trial_jacobian_runs(out), (std::vector<int>{2, 4}));
  const gml_line_fit fit(y);
  EXPECT_NEAR(c.kcf.params[1].parval, fit.slope, 1e-7);
  EXPECT_NEAR(c.kcf.params[2].parval, fit.intercept, 1e-7);
  // Iteration 2 starts from the starting phi: sum (y - 0.5 x)^2.
  double start_phi = 0;
  for (int i = 1; i <= 5; ++i) start_phi += std::pow(y[i - 1] - 0.5 * kX[i], 2);
  const std::string rec = read_file("case.rec");
  const std::string head = "Starting objective function value for this iteration\t: ";
  const size_t second = rec.find(head, rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n"));
  ASSERT_NE(second, std::string::npos);
  EXPECT_NEAR(std::atof(rec.c_str() + second + head.size()) / start_phi, 1.0, 1e-5);
  EXPECT_EQ(g_calls, 10);  // initial, 2 + 1, 4 + 1 and the final run
}

TEST_F(GmlStandinTest, WorseTrialsOfTheFirstIterationHandTheFirstTrialsLambdaOn) {
  // Both trials of iteration 1 (runs 4 and 5, at lambda 10 and 10 / 2) come back worse than
  // the start: iteration 2 goes back to the start with the lambda of the first trial.
  KALDControlFile k = worse_trial_record({3.1, 4.9, 7.2, 8.8, 11.1}, 2);
  k.rlambda1 = 10;
  k.numlam = 2;
  calibration_case c(std::move(k), &worse_trial_line_model);
  g_worse_trial_bad_calls = {4, 5};
  search(c);
  const std::string rec = read_file("case.rec");
  const size_t second = rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n");
  ASSERT_NE(second, std::string::npos) << rec;
  EXPECT_NE(rec.find("\tLambda = 5.000000E+00 ----->\n"), std::string::npos);
  EXPECT_EQ(rec.find("\tLambda = ", second), rec.find("\tLambda = 1.000000E+01 ----->\n", second));
}

TEST_F(GmlStandinTest, WorseLaterTrialOfASwitchGroupKeepsTheBestPoint) {
  // Iteration 1 reaches the fit; its phi fell by more than PHIREDSWH, so iteration 2 keeps
  // two-point derivatives. Its trial (run 7) comes back worse: the search returns to the best
  // point and its simulated values, so iteration 3 starts from the fit's phi and, as that phi
  // no longer falls, with three-point derivatives.
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  calibration_case c(worse_trial_record(y, 3), &worse_trial_line_model);
  g_worse_trial_bad_calls = {7};
  const std::string out = search(c);
  EXPECT_EQ(worse_trial_jacobian_runs(out), (std::vector<int>{2, 2, 4}));
  const gml_line_fit fit(y);
  const std::string rec = read_file("case.rec");
  const std::string head = "Starting objective function value for this iteration\t: ";
  const size_t third = rec.find(head, rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 3\n"));
  ASSERT_NE(third, std::string::npos);
  EXPECT_NEAR(std::atof(rec.c_str() + third + head.size()) / fit.phi, 1.0, 1e-5);
  EXPECT_NEAR(c.kcf.params[1].parval, fit.slope, 1e-7);
  EXPECT_NEAR(c.kcf.params[2].parval, fit.intercept, 1e-7);
}

TEST_F(GmlStandinTest, StoppedSearchReportsTheObjectiveOfTheFinalRunAtTheBestPoint) {
  // The one trial of iteration 1 (run 4) answers 100 too high and is kept as the only one, so
  // iteration 2 starts above the starting phi and the stop test ends the search there (two
  // iterations since the lowest phi, NPHINORED 1). The final run is made at the start values,
  // and the results give its objective, sum (y - 0.5 x)^2, not that of the kept trial.
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  KALDControlFile k = two_parameter_line(y, "always_2");
  k.noptmax = 5;
  k.nphinored = 1;
  calibration_case c(std::move(k), &worse_trial_line_model);
  g_worse_trial_bad_calls = {4};
  const std::string out = search(c);
  EXPECT_NE(out.find("Running model one last time with best parameters..."), std::string::npos);
  EXPECT_EQ(g_calls, 5);
  EXPECT_DOUBLE_EQ(c.kcf.params[1].parval, 0.5);
  EXPECT_DOUBLE_EQ(c.kcf.params[2].parval, 0.0);
  double start_phi = 0;
  for (int i = 1; i <= 5; ++i) start_phi += std::pow(y[i - 1] - 0.5 * kX[i], 2);
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("optimization iterations have elapsed since lowest"), std::string::npos);
  const std::string heading = "Sum of squared weighted residuals (ie phi)\t\t: ";
  const size_t at = rec.rfind(heading);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::atof(rec.c_str() + at + heading.size()) / start_phi, 1.0, 1e-5);
}

TEST_F(GmlStandinTest, IterationOfOneTrialLeavesLambdaDividedByItsFactor) {
  // A single trial that ends the iteration did not raise lambda, so one more lambda step
  // follows: 10 / RLAMFAC 2.
  const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
  KALDControlFile k = worse_trial_record(y, 1);
  k.groups[1].forcen = "always_2";
  k.rlambda1 = 10;
  calibration_case c(std::move(k), &line_model);
  const std::string out = search(c);
  EXPECT_NE(out.find("\tLambda = 1.000000E+01 ----->\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(c.kcf.rlambda1, 5.0);
}

}  // namespace

namespace {

TEST_F(GmlStandinTest, TrialTakenBackFromItsBoundIsOnlyCutThereAgain) {
  // y = x·p^2 observed at p = 1 from p = 3 with the lower bound 2.9: the Gauss-Newton step
  // (about -1.33) is cut at the bound. That trial lowers phi only to 54.9 / 64 of the start,
  // so it is taken back, and the value, back inside its bounds, is no longer at its bound: the
  // second trial is cut at the bound the same way, nothing is frozen and the relative phi
  // reduction of 0 between the two ends the iteration at the bound. The same upwards from
  // p = 3 towards 5 with the upper bound 3.1, also from 1.5e-8 below that bound, which is
  // not close enough to count as at the bound; there the model sees the bound and the start
  // as the same seven-digit value, so the best point stays the start.
  const struct {
    double observed_p;
    double start;
    double lower;
    double upper;
    double result;
  } cases[] = {{1, 3, 2.9, 100, 2.9}, {5, 3, 1, 3.1, 3.1}, {5, 3.1 - 1.5e-8, 1, 3.1, 3.1 - 1.5e-8}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.start);
    std::vector<double> y;
    for (int i = 1; i <= 5; ++i) y.push_back(kX[i] * t.observed_p * t.observed_p);
    KALDControlFile k = line_record(y, "always_2", "parabolic");
    k.params[1].parval = t.start;
    k.params[1].parlbnd = t.lower;
    k.params[1].parubnd = t.upper;
    k.numlam = 3;
    calibration_case c(std::move(k), &parabola_model);
    const std::string out = search(c);
    EXPECT_EQ(out.find("frozen"), std::string::npos) << out;
    EXPECT_EQ(out.find("all parameters at their limits"), std::string::npos);
    EXPECT_NE(out.find("No more lambdas: relative phi reduction between lambdas less than"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(c.kcf.params[1].parval, t.result);
    EXPECT_EQ(g_calls, 5);  // initial, perturbation, two trials and the final run
  }
}

}  // namespace

namespace {

TEST_F(GmlStandinTest, TiedParameterFollowsItsParentThroughTheSearch) {
  // b starts at 1 tied to a at 0.5, so b = 2a throughout and the line is a (x + 2): one
  // Gauss-Newton step of the linear model reaches a = sum y (x + 2) / sum (x + 2)^2
  // = (3.1*3 + 4.9*4 + 7.2*5 + 8.8*6 + 11.1*7) / (9 + 16 + 25 + 36 + 49) = 195.4 / 135.
  // When the one trial (the third run) fails, both go back to their start.
  const double fitted = 195.4 / 135.0;
  const struct {
    std::set<int> failing;
    int64_t numlam;
    double lambda;
    double a;
  } cases[] = {{{}, 1, 0.0, fitted}, {{3}, 1, 0.0, 0.5}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.numlam * 10 + static_cast<int64_t>(t.failing.size()));
    const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1};
    KALDControlFile k = two_parameter_line(y, "always_2");
    k.numlam = t.numlam;
    k.rlambda1 = t.lambda;
    k.params[2].parval = 1.0;
    k.params[2].partrans = "tied";
    k.params[2].partied = "a";
    calibration_case c(std::move(k), &line_model);
    search(c, t.failing);
    const double a = c.kcf.params[1].parval;
    EXPECT_NEAR(a, t.a, 1e-9);
    EXPECT_NEAR(c.kcf.params[2].parval, 2.0 * a, 1e-9);
    // The final run at the values written to seven digits: a (5 + 2) at x = 5.
    EXPECT_NEAR(c.kcf.obs[5].sim0, 7.0 * a, 1e-6);
  }
}

}  // namespace

// qorkald with observation covariance matrices, master and slave on loopback: a diagonal matrix
// fits as the weights 1/sqrt(variance) do, a full matrix gives the generalised least-squares
// estimates, and a matrix file that cannot serve stops the run with a message naming it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "decay_restart_case.h"
#include "dense_reference.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"
#include "lapack.h"
#include "straight_line_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;
using kald::test::Dense;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

Lines matrix_rows(const Dense& c) {
  Lines rows;
  for (int i = 1; i <= c.rows; ++i) {
    std::string row;
    for (int j = 1; j <= c.cols; ++j) row += (j > 1 ? " " : "") + number(c(i, j));
    rows.push_back(row);
  }
  return rows;
}

// Whitespace runs made single blanks, so that a message wrapped over lines can be found.
std::string flattened(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const bool blank = ch == ' ' || ch == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : ch;
  }
  return out;
}

// The closing statistics of a run record without the observation listing and the lines that
// name observations, which a covariance group shows in its own way.
Lines closing_statistics(const Lines& rec) {
  Lines out;
  bool closing = false;
  bool listing = false;
  for (const std::string& line : rec) {
    if (line.find("OPTIMISATION RESULTS") != std::string::npos) closing = true;
    if (!closing) continue;
    if (line == " Observations ----->") listing = true;
    if (line == " Objective function ----->") listing = false;
    if (listing || line.find("residual [observation") != std::string::npos ||
        line.find("All residuals") != std::string::npos) {
      continue;
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// y = a + b x + c x^2 at x = 1..6, observed with correlated errors.
constexpr int quadratic_rows = 6;
const double quadratic_observed[quadratic_rows] = {2.71, 4.18, 6.83, 9.31, 13.22, 16.94};

// Standard deviations s_i and correlation 0.6^|i-j|: dense and positive definite.
Dense correlated_covariance() {
  const double s[quadratic_rows] = {0.5, 1.0, 0.8, 1.2, 0.6, 1.5};
  Dense c(quadratic_rows, quadratic_rows);
  for (int i = 1; i <= quadratic_rows; ++i)
    for (int j = 1; j <= quadratic_rows; ++j)
      c(i, j) = s[i - 1] * s[j - 1] * std::pow(0.6, std::abs(i - j));
  return c;
}

struct Generalised {
  std::vector<double> estimates;
  std::vector<double> modelled;
  double phi = 0.0;
};

// Solves (X'C^-1 X) b = X'C^-1 y through Cholesky factors of C and of the normal matrix.
Generalised generalised_least_squares(const Dense& covariance) {
  const int n = quadratic_rows;
  const int p = 3;
  Dense x(n, p);
  Dense y(n, 1);
  for (int i = 1; i <= n; ++i) {
    x(i, 1) = 1.0;
    x(i, 2) = i;
    x(i, 3) = double(i) * i;
    y(i, 1) = quadratic_observed[i - 1];
  }
  Dense factor = covariance;
  int info = 0;
  dpotrf_("L", &n, factor.data(), &n, &info, 1);
  EXPECT_EQ(info, 0);
  Dense cx = x;  // C^-1 X
  Dense cy = y;  // C^-1 y
  dpotrs_("L", &n, &p, factor.data(), &n, cx.data(), &n, &info, 1);
  const int one = 1;
  dpotrs_("L", &n, &one, factor.data(), &n, cy.data(), &n, &info, 1);
  Dense normal = kald::test::multiply(x, cx, true);
  Dense rhs = kald::test::multiply(x, cy, true);
  dpotrf_("L", &p, normal.data(), &p, &info, 1);
  EXPECT_EQ(info, 0);
  dpotrs_("L", &p, &one, normal.data(), &p, rhs.data(), &p, &info, 1);
  Generalised g;
  g.estimates = {rhs(1, 1), rhs(2, 1), rhs(3, 1)};
  Dense residual(n, 1);
  for (int i = 1; i <= n; ++i) {
    const double m = rhs(1, 1) + rhs(2, 1) * i + rhs(3, 1) * i * i;
    g.modelled.push_back(m);
    residual(i, 1) = y(i, 1) - m;
  }
  Dense cr = residual;
  dpotrs_("L", &n, &one, factor.data(), &n, cr.data(), &n, &info, 1);
  for (int i = 1; i <= n; ++i) g.phi += residual(i, 1) * cr(i, 1);
  return g;
}

class QorkaldCovariance : public QorkaldDriver {
 protected:
  // The straight line with its group given the covariance file cov.mat holding `rows`.
  void write_straight_line_with_matrix(const Lines& rows) const {
    write_cases(set_line(17, "obsgp cov.mat"));
    write_lines((m() / "cov.mat").string(), rows);
  }

  // The quadratic case in m/ and s/, its group given cov.mat with `covariance` in the master's
  // folder; lambda 0 makes the first upgrade the least-squares solution.
  void write_quadratic_case(const Dense& covariance) const {
    Lines control = {"kcf",
                     "* control data",
                     "norestart estimation",
                     "3 6 1 0 1",
                     "1 1 double point",
                     "0.0 2.0 0.3 0.03 1",
                     "5.0 5.0 0.001",
                     "0.1",
                     "3 0.01 3 3 0.01 3",
                     "1 1 1",
                     "* parameter groups",
                     "g1 relative 0.01 0.0 always_2 2.0 parabolic",
                     "* parameter data",
                     "a none relative 1.0 -10.0 10.0 g1 1.0 0.0",
                     "b none relative 1.0 -10.0 10.0 g1 1.0 0.0",
                     "c none relative 1.0 -10.0 10.0 g1 1.0 0.0",
                     "* observation groups",
                     "obsgp cov.mat",
                     "* observation data"};
    for (int i = 1; i <= quadratic_rows; ++i) {
      control.push_back("y" + std::to_string(i) + " " + number(quadratic_observed[i - 1]) +
                        " 1.0 obsgp");
    }
    control.insert(control.end(), {"* model command line", "sh model.sh", "* model input/output",
                                   "in.tpl in.dat", "out.ins out.dat"});
    write_cases([&](Lines& l) { l = control; },
                "awk '{ for (x = 1; x <= 6; x++) printf \"%.17g\\n\", $1 + $2 * x + $3 * x * x }'"
                " in.dat > out.dat");
    Lines instructions = {"kif @"};
    for (int i = 1; i <= quadratic_rows; ++i)
      instructions.push_back("l1 !y" + std::to_string(i) + "!");
    for (const fs::path& dir : {m(), s()}) {
      write_lines((dir / "in.tpl").string(), {"ktf $",
                                              "$a                    $ $b                    $ "
                                              "$c                    $"});
      write_lines((dir / "out.ins").string(), instructions);
    }
    write_lines((m() / "cov.mat").string(), matrix_rows(covariance));
  }
};

// The decay case with the correlated matrix.
class QorkaldCovarianceRestart : public QorkaldCovariance {
 protected:
  void write_decay_case() const {
    const Lines control = decay_restart_control(
        "obsgp cov.mat", {"y0 5.1 1.0 obsgp", "y1 3.6 1.0 obsgp", "y2 2.8 1.0 obsgp",
                          "y3 2.0 1.0 obsgp", "y4 1.52 1.0 obsgp", "y5 1.1 1.0 obsgp"});
    write_cases([&](Lines& l) { l = control; }, triggered_model(decay_outputs));
    for (const fs::path& dir : {m(), s()}) write_decay_interface(dir);
    write_lines((m() / "cov.mat").string(), matrix_rows(correlated_covariance()));
    write_lines((m() / "case.rmf").string(), {"x", "1 0 0 0"});
  }

  Outcome run(const std::string& args, const std::string& trigger = "") const {
    fs::remove_all(s() / "calls.log");
    if (!trigger.empty()) write_lines((folder_ / "trigger").string(), {trigger});
    std::vector<std::string> all = {"case"};
    if (!args.empty()) all.push_back(args);
    return run_pair(all);
  }

  std::string par() const { return read_file((m() / "case.par").string()); }
  // The composite sensitivities of the optimised parameters at the end of case.sen.
  Lines final_sensitivities() const {
    const Lines sen = read_lines((m() / "case.sen").string());
    auto at = std::find_if(sen.begin(), sen.end(), [](const std::string& l) {
      return l.find("COMPLETION OF OPTIMISATION PROCESS") != std::string::npos;
    });
    return Lines(at, sen.end());
  }
};

TEST_F(QorkaldCovarianceRestart, StoppedRunResumesWithItsRotatedGroup) {
  write_decay_case();
  const Outcome through = run("");
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_par = par();
  const std::string through_total = total_calls(record());
  const Lines through_sen = final_sensitivities();
  const int through_calls = calls();
  ASSERT_GT(through_calls, 8);
  // /r after a stop half-way; /j after a stop at the first lambda trial (six runs in).
  const struct {
    std::string sw;
    std::string trigger;
  } cases[] = {{"/r", std::to_string(through_calls / 2) + " stop"}, {"/j", "6 stop"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sw);
    fs::remove_all(m());
    fs::remove_all(s());
    write_decay_case();
    const Outcome stopped = run("", c.trigger);
    ASSERT_EQ(stopped.master, 0) << stopped.out;
    const Outcome resumed = run(c.sw);
    ASSERT_EQ(resumed.master, 0) << resumed.out;
    EXPECT_EQ(par(), through_par);
    EXPECT_EQ(total_calls(record()), through_total);
    EXPECT_EQ(final_sensitivities(), through_sen);
  }
}

TEST_F(QorkaldCovariance, DiagonalMatrixFitsAsWeightsOfOneOverTheStandardDeviation) {
  write_straight_line_with_matrix(
      {"1 0 0 0 0", "0 4 0 0 0", "0 0 0.25 0 0", "0 0 0 1 0", "0 0 0 0 9"});
  const Outcome covariance = run_pair({"case", "/po"});
  ASSERT_EQ(covariance.master, 0) << covariance.out;
  EXPECT_EQ(covariance.slave, 0);
  const Lines covariance_par = read_lines((m() / "case.par").string());
  // The outputs saved beside the parameters are the model's, a x + b, in observation order.
  const double a = parameter_in(covariance_par, "a");
  const double b = parameter_in(covariance_par, "b");
  const Lines parobs = read_lines((m() / "case.parobs").string());
  for (int x = 1; x <= 5; ++x) {
    EXPECT_NEAR(parameter_in(parobs, "y" + std::to_string(x)), a * x + b, 1e-12 * (a * x + b)) << x;
  }
  const Lines covariance_rec = record();
  const Lines covariance_sen = read_lines((m() / "case.sen").string());

  fs::remove_all(m());
  fs::remove_all(s());
  write_cases([](Lines& l) {
    l[19] = "y2 3.9 0.5 obsgp";
    l[20] = "y3 6.2 2.0 obsgp";
    l[22] = "y5 10.1 0.33333333333333333 obsgp";
  });
  const Outcome weighted = run_pair({"case"});
  ASSERT_EQ(weighted.master, 0) << weighted.out;
  const Lines weighted_par = read_lines((m() / "case.par").string());

  for (const std::string name : {"a", "b"}) {
    const double expected = parameter_in(weighted_par, name);
    EXPECT_NEAR(parameter_in(covariance_par, name), expected, 1e-10 * std::abs(expected)) << name;
  }
  // Phi, confidence limits, residual analysis, information criteria and the parameter
  // matrices alike; the final composite sensitivities too.
  const Lines statistics = closing_statistics(covariance_rec);
  EXPECT_TRUE(has_line(statistics,
                       "   Sum of squared weighted residuals (ie phi)        "
                       "        =  0.1290    "));
  EXPECT_EQ(statistics, closing_statistics(record()));
  EXPECT_EQ(covariance_sen, read_lines((m() / "case.sen").string()));
  // The group lists its matrix in place of weights.
  EXPECT_TRUE(has_line(covariance_rec,
                       "  y2                      3.90000         Cov. Mat.    obsgp       "));
  EXPECT_TRUE(has_line(covariance_rec, " Covariance matrix for observation group \"obsgp\" ---->"));
}

TEST_F(QorkaldCovariance, FullMatrixGivesTheGeneralisedLeastSquaresEstimates) {
  const Dense covariance = correlated_covariance();
  const Generalised expected = generalised_least_squares(covariance);
  write_quadratic_case(covariance);
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_EQ(o.slave, 0);
  const Lines par = read_lines((m() / "case.par").string());
  const char* names[] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k) {
    const double b = expected.estimates[static_cast<std::size_t>(k)];
    EXPECT_NEAR(parameter_in(par, names[k]), b, 1e-8 * std::abs(b)) << names[k];
  }
  // The residuals file shows measured and modelled values as observed and as the model gives
  // them; the rotated residuals file holds the independent items whose squares sum to phi.
  const Lines res = read_lines((m() / "case.res").string());
  const Lines rsr = read_lines((m() / "case.rsr").string());
  ASSERT_EQ(res.size(), quadratic_rows + 1u);
  ASSERT_EQ(rsr.size(), quadratic_rows + 1u);
  double phi = 0.0;
  for (int i = 1; i <= quadratic_rows; ++i) {
    const std::vector<std::string> row = words(res[static_cast<std::size_t>(i)]);
    ASSERT_GE(row.size(), 7u);
    EXPECT_EQ(row[0], "y" + std::to_string(i));
    EXPECT_NEAR(std::stod(row[2]), quadratic_observed[i - 1], 1e-6 * quadratic_observed[i - 1]);
    const double modelled = expected.modelled[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(std::stod(row[3]), modelled, 1e-6 * modelled) << row[0];
    EXPECT_EQ(row[5] + " " + row[6], "Cov. Mat.");
    const std::vector<std::string> rotated = words(rsr[static_cast<std::size_t>(i)]);
    ASSERT_GE(rotated.size(), 9u);
    EXPECT_EQ(rotated[0], "y" + std::to_string(i) + "_r");
    phi += std::pow(std::stod(rotated[8]), 2);
  }
  EXPECT_NEAR(phi, expected.phi, 1e-5 * expected.phi);
}

// A parameter value file run at the generalised least-squares estimates: its phi, like that of
// every run, compares the rotated outputs with the rotated observations.
TEST_F(QorkaldCovariance, ParameterValueFileRunTakesItsPhiInTheRotatedSpace) {
  const Dense covariance = correlated_covariance();
  const Generalised expected = generalised_least_squares(covariance);
  write_quadratic_case(covariance);
  Lines par = {"double point"};
  const char* names[] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k) {
    par.push_back(std::string(names[k]) + " " + number(expected.estimates[static_cast<std::size_t>(k)]) +
                  " 1.0 0.0");
  }
  write_lines((m() / "pv1.par").string(), par);
  const Outcome o = run_pair({"case", "/f"}, "pv\n1\n1\n1\nruns.rrf\n");
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string head = "    Sum of squared weighted residuals (ie phi) = ";
  double phi = -1.0;
  for (const std::string& line : record()) {
    if (line.rfind(head, 0) == 0) phi = std::stod(line.substr(head.size()));
  }
  EXPECT_NEAR(phi, expected.phi, 1e-4 * expected.phi);
}

TEST_F(QorkaldCovariance, MatrixFileThatCannotServeStopsNamingTheFile) {
  const struct {
    const char* what;
    Lines rows;  // none: no file
    std::string message;
  } cases[] = {
      {"missing", {}, "Cannot open covariance matrix file cov.mat."},
      {"unreadable",
       {"1 0 0 0 0", "0 4 0 0 0", "0 0 one 0 0", "0 0 0 1 0", "0 0 0 0 9"},
       "Error reading covariance matrix file cov.mat."},
      {"too small",
       {"1 0 0 0", "0 4 0 0", "0 0 1 0", "0 0 0 1"},
       "Unexpected end encountered to covariance matrix file cov.mat."},
      {"too large",
       {"1 0 0 0 0 0", "0 4 0 0 0 0", "0 0 1 0 0 0", "0 0 0 1 0 0", "0 0 0 0 9 0", "0 0 0 0 0 1"},
       "Covariance matrix file cov.mat holds rows of more elements than the 5 observations of "
       "observation group \"obsgp\" to which it is assigned."},
      {"matrix file of other order",
       {"4 4 1", "1 0 0 0", "0 4 0 0", "0 0 1 0", "0 0 0 1", "* row names"},
       "File cov.mat appears to be in KALD or DORVEL matrix file format. The dimensions of the "
       "matrix contained in it are not the same as the number of observations in the "
       "observation group to which it is assigned."},
      {"zero variance",
       {"1 0 0 0 0", "0 0 0 0 0", "0 0 1 0 0", "0 0 0 1 0", "0 0 0 0 9"},
       "File cov.mat contains an illegal covariance matrix."},
      {"not positive definite",
       {"1 2 0 0 0", "2 1 0 0 0", "0 0 1 0 0", "0 0 0 1 0", "0 0 0 0 9"},
       "Cannot calc eigenvalues of covariance matrix supplied for obs grp \"obsgp\"."},
      // Eigenvalues 2.2 and -0.2: the negative one is also the smallest in magnitude.
      {"negative eigenvalue of the smallest magnitude",
       {"1 1.2 0 0 0", "1.2 1 0 0 0", "0 0 1 0 0", "0 0 0 1 0", "0 0 0 0 9"},
       "Cannot calc eigenvalues of covariance matrix supplied for obs grp \"obsgp\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m());
    fs::remove_all(s());
    write_straight_line_with_matrix(c.rows);
    if (c.rows.empty()) fs::remove(m() / "cov.mat");
    const auto result = run_alone("case");
    EXPECT_EQ(result.status, 1);
    const std::string frame = flattened(through_frame(result.out));
    EXPECT_NE(frame.find("Error condition prevents continued KALD execution:- " + c.message),
              std::string::npos)
        << result.out;
    EXPECT_EQ(calls("m"), 0);
  }
}

}  // namespace
}  // namespace kald::testing

#endif

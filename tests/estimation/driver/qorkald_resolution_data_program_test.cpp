// qorkald's resolution data file on loopback: what the straight-line case leaves in case.rsd at
// the end of its last iteration, on each upgrade route and under SVD-assist, when no file is
// written, and how a file that cannot be opened ends the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// Items 1 to 9 of the file, read in their order.
struct ResolutionFile {
  std::int32_t nespar = 0, nxrow = 0, nobsgp = 0;
  std::int32_t regularisation_rows = 0, nonzero_regularisation_rows = 0;
  std::int32_t regularisation = 0, svdmode = 0, svda = 0, lsqrmode = 0;
  std::int32_t numlam = 0;
  double rlambda1 = 0.0, lambda = 0.0, scaled_lambda = 0.0;
  std::int32_t singular_values = 0;
  std::int32_t covariance_matrices = 0;
  double phi_meas = 0.0, phi_reg = 0.0;
  std::vector<double> weights;
  std::vector<std::int32_t> groups;
  std::vector<std::int32_t> group_flags;
  std::size_t end = 0;  // bytes read
};

class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : bytes_(bytes) {}
  template <typename T>
  T next() {
    T v{};
    if (at_ + sizeof v > bytes_.size()) {
      ADD_FAILURE() << "resolution data file ends at byte " << bytes_.size();
      return v;
    }
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string text(std::size_t n) {
    if (at_ + n > bytes_.size()) return {};
    at_ += n;
    return bytes_.substr(at_ - n, n);
  }
  std::size_t at() const { return at_; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

ResolutionFile read_items(Bytes& in) {
  ResolutionFile r;
  r.nespar = in.next<std::int32_t>();
  r.nxrow = in.next<std::int32_t>();
  r.nobsgp = in.next<std::int32_t>();
  r.regularisation_rows = in.next<std::int32_t>();
  r.nonzero_regularisation_rows = in.next<std::int32_t>();
  r.regularisation = in.next<std::int32_t>();
  r.svdmode = in.next<std::int32_t>();
  r.svda = in.next<std::int32_t>();
  r.lsqrmode = in.next<std::int32_t>();
  r.numlam = in.next<std::int32_t>();
  r.rlambda1 = in.next<double>();
  r.lambda = in.next<double>();
  r.scaled_lambda = in.next<double>();
  r.singular_values = in.next<std::int32_t>();
  r.covariance_matrices = in.next<std::int32_t>();
  r.phi_meas = in.next<double>();
  r.phi_reg = in.next<double>();
  for (std::int32_t i = 0; i < r.nxrow && i < 1000; ++i) r.weights.push_back(in.next<double>());
  for (std::int32_t i = 0; i < r.nxrow && i < 1000; ++i)
    r.groups.push_back(in.next<std::int32_t>());
  for (std::int32_t g = 0; g < r.nobsgp && g < 1000; ++g)
    r.group_flags.push_back(in.next<std::int32_t>());
  r.end = in.at();
  return r;
}

// Bytes of items 1 to 9 for nxrow rows and nobsgp groups: 12 ints, 5 reals, then the arrays.
std::size_t items_size(std::size_t nxrow, std::size_t nobsgp) {
  return 12 * 4 + 5 * 8 + nxrow * (8 + 4) + nobsgp * 4;
}

// The observations of the straight line at x = 1..5.
const double observed[5] = {2.1, 3.9, 6.2, 7.8, 10.1};

// The smallest weighted sum of squared residuals of a straight line through the observations
// with squared weights w, from the normal equations.
double least_squares_phi(const double (&w)[5]) {
  double sw = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int i = 0; i < 5; ++i) {
    const double x = i + 1;
    sw += w[i];
    sx += w[i] * x;
    sxx += w[i] * x * x;
    sy += w[i] * observed[i];
    sxy += w[i] * x * observed[i];
  }
  const double a = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
  const double b = (sy - a * sx) / sw;
  double phi = 0.0;
  for (int i = 0; i < 5; ++i) {
    const double r = observed[i] - (a * (i + 1) + b);
    phi += w[i] * r * r;
  }
  return phi;
}

// Line 10 of the control file with IRES (its fourth item) set.
Edit ires(const std::string& value) { return set_line(10, "1 1 1 " + value); }

// The control file's weights of y2 and y4 changed to 0.5 and 2.0.
void reweight(Lines& lines) {
  for (std::string& line : lines) {
    if (line == "y2 3.9 1.0 obsgp") line = "y2 3.9 0.5 obsgp";
    if (line == "y4 7.8 1.0 obsgp") line = "y4 7.8 2.0 obsgp";
  }
}

// The lambda of the last "Lambda = " line of the run record.
double last_record_lambda(const Lines& rec) {
  double lambda = std::nan("");
  for (const std::string& line : rec) {
    if (line.starts_with("        Lambda = ")) lambda = std::stod(line.substr(17));
  }
  return lambda;
}

class QorkaldResolutionData : public QorkaldDriver {
 protected:
  std::string rsd() const { return read_file((m() / "case.rsd").string()); }
  // Items 1 to 9 of case.rsd, which must be `size` bytes long.
  void read_rsd(std::size_t size, ResolutionFile& r) const {
    const std::string bytes = rsd();
    ASSERT_EQ(bytes.size(), size);
    Bytes in(bytes);
    r = read_items(in);
  }
  void fresh() const {
    fs::remove_all(m());
    fs::remove_all(s());
  }
};

// One lambda per iteration, so the best lambda is the last one tried; on the Cholesky route the
// scaled lambda divides it by the largest squared scale factor, 1 / (sum of b's weights).
TEST_F(QorkaldResolutionData, HoldsTheLastIterationsBestLambdaObjectiveAndWeights) {
  write_cases(both(ires("1"), reweight));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  ResolutionFile r;
  ASSERT_NO_FATAL_FAILURE(read_rsd(items_size(5, 1), r));
  EXPECT_EQ(r.end, items_size(5, 1));  // every byte read
  EXPECT_EQ(r.nespar, 2);
  EXPECT_EQ(r.nxrow, 5);
  EXPECT_EQ(r.nobsgp, 1);
  EXPECT_EQ(r.regularisation_rows, 0);
  EXPECT_EQ(r.nonzero_regularisation_rows, 0);
  EXPECT_EQ(r.regularisation, 0);
  EXPECT_EQ(r.svdmode, 0);
  EXPECT_EQ(r.svda, 0);
  EXPECT_EQ(r.lsqrmode, 0);
  EXPECT_EQ(r.numlam, 1);
  EXPECT_EQ(r.rlambda1, 0.0);
  const double lambda = last_record_lambda(record());
  ASSERT_GT(lambda, 0.0);
  EXPECT_NEAR(r.lambda, lambda, 1e-5 * lambda);
  const double w[5] = {1.0, 0.25, 1.0, 4.0, 1.0};
  EXPECT_NEAR(r.scaled_lambda, r.lambda * 7.25, 1e-9 * r.lambda);
  EXPECT_EQ(r.singular_values, 0);
  EXPECT_EQ(r.covariance_matrices, 0);
  EXPECT_NEAR(r.phi_meas, least_squares_phi(w), 1e-9);
  EXPECT_EQ(r.phi_reg, 0.0);
  EXPECT_EQ(r.weights, std::vector<double>(std::begin(w), std::end(w)));
  EXPECT_EQ(r.groups, std::vector<std::int32_t>(5, 1));
  EXPECT_EQ(r.group_flags, std::vector<std::int32_t>{0});
}

// Regularisation towards a = 1 (pr1), beside a prior of weight 0 on b = 0 (pr2) that leaves the
// regularised solution a = 1.99 - sqrt(0.1), b = 6.02 - 3a alone; IRES is 1 there by default.
TEST_F(QorkaldResolutionData, RegularisationModeCountsItsRowsAndSplitsTheObjective) {
  write_cases([](Lines& l) {
    l[2] = "norestart regularisation";
    l[3] = "2 5 1 2 2";
    l.insert(std::find(l.begin(), l.end(), "obsgp") + 1, "regul");
    l.insert(l.end(),
             {"* prior information", "pr1 1.0 * a = 1.0 1.0 regul", "pr2 1.0 * b = 0.0 0.0 regul",
              "* regularisation", "1.107 1.15", "1.0 1.0e-10 1.0e10", "1.3 1.0e-6"});
  });
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  ResolutionFile r;
  ASSERT_NO_FATAL_FAILURE(read_rsd(items_size(7, 2), r));
  EXPECT_EQ(r.nxrow, 7);
  EXPECT_EQ(r.nobsgp, 2);
  EXPECT_EQ(r.regularisation, 1);
  EXPECT_EQ(r.regularisation_rows, 2);
  EXPECT_EQ(r.nonzero_regularisation_rows, 1);
  const double a = 1.99 - std::sqrt(0.1);
  const double b = 6.02 - 3.0 * a;
  double phi_meas = 0.0;
  for (int i = 0; i < 5; ++i) phi_meas += std::pow(observed[i] - (a * (i + 1) + b), 2);
  EXPECT_NEAR(r.phi_meas, phi_meas, 1e-5);
  EXPECT_NEAR(r.phi_reg, (a - 1.0) * (a - 1.0), 1e-5);
  EXPECT_EQ(r.groups, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(r.group_flags, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(r.weights.size(), 7u);
  EXPECT_EQ(r.weights[0], 1.0);
  EXPECT_EQ(r.weights[6], 0.0);
}

// A batch of lambdas is solved before its runs and taken in another order: the best trial keeps
// its own solution's scaled lambda, 5 times its lambda at unit weights.
TEST_F(QorkaldResolutionData, BatchOfLambdasKeepsTheBestTrialsSolution) {
  write_cases(both(ires("1"), set_line(6, "10.0 2.0 0.3 0.03 10")));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  ASSERT_NE(o.out.find("    Partial parallelisation of lambda search: running model "),
            std::string::npos)
      << o.out;
  ResolutionFile r;
  ASSERT_NO_FATAL_FAILURE(read_rsd(items_size(5, 1), r));
  EXPECT_EQ(r.numlam, 10);
  EXPECT_EQ(r.rlambda1, 10.0);
  EXPECT_GT(r.lambda, 0.0);
  EXPECT_NEAR(r.scaled_lambda, 5.0 * r.lambda, 1e-9 * r.lambda);
}

TEST_F(QorkaldResolutionData, EachUpgradeRouteRecordsWhatItsSolutionUsed) {
  const struct {
    std::string what;
    Lines section;
    std::int32_t svdmode, lsqrmode, singular_values;
    double scale;  // scaled lambda over lambda, the same for every route
  } routes[] = {
      // MAXSING 1 keeps one of the two singular values; unit weights give b's column 5.
      {"svd of the normal matrix",
       {"* singular value decomposition", "1", "1 5e-7", "0"},
       1,
       0,
       1,
       5.0},
      {"svd of the weighted jacobian",
       {"* singular value decomposition", "2", "2 5e-7", "0"},
       2,
       0,
       2,
       5.0},
      {"lsqr", {"* lsqr", "1", "-1 -1 -1 100", "0"}, 0, 1, 0, 5.0},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.what);
    fresh();
    write_cases(both(ires("1"), insert_before(11, route.section)));
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    ResolutionFile r;
    ASSERT_NO_FATAL_FAILURE(read_rsd(items_size(5, 1), r));
    EXPECT_EQ(r.svdmode, route.svdmode);
    EXPECT_EQ(r.lsqrmode, route.lsqrmode);
    EXPECT_EQ(r.singular_values, route.singular_values);
    EXPECT_GT(r.lambda, 0.0);
    EXPECT_NEAR(r.scaled_lambda, route.scale * r.lambda, 1e-9 * r.lambda);
  }
}

TEST_F(QorkaldResolutionData, NoFileWithoutIresOrInParetoMode) {
  const struct {
    std::string what;
    Edit edit;
    std::string written;  // a file the run does write
  } cases[] = {
      {"IRES 0", ires("0"), "case.par"},
      {"IRES not given, estimation mode", {}, "case.par"},
      {"Pareto mode",
       both(ires("1"),
            [](Lines& l) {
              // y4 and y5 form the Pareto group g2.
              l[2] = "norestart pareto";
              l[3] = "2 5 1 0 2";
              l[8] = "50 0.01 3 3 0.01 3 0 0";
              for (std::string& line : l) {
                if (line.starts_with("y4 ") || line.starts_with("y5 "))
                  line.replace(line.size() - 5, 5, "g2");
              }
              l.insert(std::find(l.begin(), l.end(), "obsgp") + 1, "g2");
              l.insert(l.end(), {"* pareto", "g2", "1.0 2.0 1", "1 1 1", "0", "0"});
            }),
       "case.pod"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    write_cases(c.edit);
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    EXPECT_TRUE(fs::exists(m() / c.written));
    EXPECT_FALSE(fs::exists(m() / "case.rsd"));
  }
}

// The model puts a folder where the file goes, after the fresh start has removed any old file.
TEST_F(QorkaldResolutionData, FileThatCannotBeOpenedEndsTheRunWithTheOpenersMessage) {
  write_cases(ires("1"), "mkdir -p ../m/case.rsd/in\n" + straight_line_model);
  const Outcome o = run_pair({"case"});
  EXPECT_EQ(o.master, 1) << o.out;
  EXPECT_NE(o.out.find(framed("Cannot open file case.rsd for output.")), std::string::npos)
      << o.out;
  EXPECT_TRUE(fs::is_directory(m() / "case.rsd"));
  EXPECT_TRUE(fs::exists(m() / "case.par"));
}

// The base case's items follow the super case's: its sizes, codes, weights, scale factors,
// names and the temporary base Jacobian's name, each of fixed size.
TEST_F(QorkaldResolutionData, SvdAssistedRunAddsTheBaseCase) {
  write_super_cases("2");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string bytes = rsd();
  ASSERT_EQ(bytes.size(), items_size(5, 1) + 5 * 4 + 2 * 4 + 5 * 8 + 2 * 8 + 2 * 12 + 200);
  Bytes in(bytes);
  const ResolutionFile r = read_items(in);
  EXPECT_EQ(r.svda, 1);
  EXPECT_EQ(r.nespar, 2);
  EXPECT_EQ(in.next<std::int32_t>(), 2);  // bnpar
  EXPECT_EQ(in.next<std::int32_t>(), 2);  // bnespar
  EXPECT_EQ(in.next<std::int32_t>(), 5);  // bnxrow
  in.next<std::int32_t>();                // scale adjustment
  EXPECT_EQ(in.next<std::int32_t>(), 0);  // external definition
  EXPECT_EQ(in.next<std::int32_t>(), 0);  // a untransformed
  EXPECT_EQ(in.next<std::int32_t>(), 0);  // b untransformed
  for (int i = 0; i < 5; ++i) EXPECT_EQ(in.next<double>(), 1.0);
  in.next<double>();
  in.next<double>();
  EXPECT_EQ(in.text(12), "a" + std::string(11, ' '));
  EXPECT_EQ(in.text(12), "b" + std::string(11, ' '));
  EXPECT_EQ(in.at() + 200, bytes.size());
}

}  // namespace
}  // namespace kald::testing

#endif

// qorkald holding parameters on loopback: the orders of the user-intervention file and the
// automatic user intervention of the straight line y = a x + b (and of a third, weak term).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

class QorkaldHolds : public QorkaldDriver {
 protected:
  Lines par() const { return read_lines((m() / "case.par").string()); }

  // y = a x + b + c x^2 / 100 with automatic user intervention; `outputs` writes the outputs.
  void write_three_term_case(const std::string& model) const {
    write_cases(
        [](Lines& l) {
          l.insert(l.begin() + 15, "c none relative 1.0 -10.0 10.0 g1 1.0 0.0");
          l.insert(l.begin() + 10,
                   {"* automatic user intervention", "1 1 0.9 0", "5.0 0 1", "0.8 0.99 3"});
          l[3] = "3 5 1 0 1";
          l[7] = "0.1 aui";
        },
        model);
    for (const std::filesystem::path& dir : {m(), s()}) {
      write_lines(
          (dir / "in.tpl").string(),
          {"ktf $", "$a                    $ $b                    $ $c                    $"});
    }
  }
};

const std::string three_term_outputs =
    "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 + $3 * x * x / 100 }' "
    "in.dat > out.dat";

TEST_F(QorkaldHolds, HoldFileKeepsParameterAtItsValue) {
  struct Case {
    std::string order;
    std::string echo;
  };
  // b has the smaller composite sensitivity (sqrt 5 against sqrt 55), so "lowest 1" holds it;
  // the least determined direction of J'J = [[55, 15], [15, 5]] is mostly b.
  const std::vector<Case> cases = {
      {"hold parameter b", "       Hold parameter \"b\" at present value."},
      {"hold group g1 lowest 1",
       "       Hold least sensitive parameter of group \"g1\" at present value."},
      // The covariance matrix's largest eigenvalue has the eigenvector (1, -3.6...) / norm.
      {"hold eigenvector 1 highest 1",
       "       Hold largest component of eigenvector corresponding to largest"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(m());
    std::filesystem::remove_all(s());
    write_cases();
    write_lines((m() / "case.hld").string(), {c.order});
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << c.order << "\n" << o.out;
    const std::string held = "    Parameter \"b\" held through manual intervention.";
    EXPECT_TRUE(
        in_order(record(), {"    File case.hld detected - user intervention:-", c.echo, held}))
        << c.order;
    EXPECT_TRUE(in_order(split(o.out), {held})) << c.order;
    // Least squares with b fixed at 1: a = sum x (y - 1) / sum x^2 = 95.2 / 55.
    EXPECT_NEAR(parameter_in(par(), "b"), 1.0, 1e-12) << c.order;
    EXPECT_NEAR(parameter_in(par(), "a"), 95.2 / 55.0, 1e-6) << c.order;
  }
}

TEST_F(QorkaldHolds, EmptyHoldFileHoldsNothing) {
  write_cases();
  write_lines((m() / "case.hld").string(), {"hold parameter nosuch"});
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(record(), {"    File case.hld detected - user intervention:-",
                                  "    File empty or in error: no user intervention."}));
  EXPECT_NEAR(parameter_in(par(), "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(par(), "b"), 0.05, 1e-6);
}

TEST_F(QorkaldHolds, AutomaticInterventionReportsWhyItIsNotAttempted) {
  write_cases(set_line(8, "0.1 aui"));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string none = "    No automatic user intervention attempted:-";
  const Lines expected = {
      " OPTIMISATION ITERATION NO.        : 1",
      "",
      none,
      "    New/old objective function ratio less than NOAUIPHIRAT and/or PHIRATSUF.",
      "",
      " OPTIMISATION ITERATION NO.        : 2",
      "",
      none,
      "    Unheld/unfrozen params with non-zero sensit. would not exceed AUINUMFREE.",
      ""};
  EXPECT_TRUE(in_order(record(), expected));
  EXPECT_TRUE(in_order(split(o.out), Lines(expected.begin() + 1, expected.end()))) << o.out;
  EXPECT_NEAR(parameter_in(par(), "a"), 1.99, 1e-6);
}

// y = a x + b + c x^2 / 100: c is the least sensitive. In iteration 2, at the optimum, holding
// c cannot lower phi, so the repeated pass is rejected and the accepted one restored.
TEST_F(QorkaldHolds, RejectedRepeatedPassRestoresTheAcceptedOne) {
  write_three_term_case("echo run >> calls.log\n" + three_term_outputs);
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(
      record(), {" OPTIMISATION ITERATION NO.        : 2", "",
                 "    Automatic user intervention: repeating parameter upgrade process...",
                 "    Parameter \"c\" now held through automatic user intervention.", "",
                 "    Phi greater than AUIPHIRATACCEPT of accepted phi - new params not accepted.",
                 "    No more automatic user intervention iterations:-",
                 "    MAXAUI automatic user intervention iterations carried out.", ""}));

  // The least-squares fit of the three terms, by the normal equations (Cramer's rule).
  const std::array<double, 5> y = {2.1, 3.9, 6.2, 7.8, 10.1};
  std::array<std::array<double, 3>, 3> n{};
  std::array<double, 3> r{};
  for (int x = 1; x <= 5; ++x) {
    const std::array<double, 3> f = {double(x), 1.0, x * x / 100.0};
    for (int i = 0; i < 3; ++i) {
      r[i] += f[i] * y[x - 1];
      for (int k = 0; k < 3; ++k) n[i][k] += f[i] * f[k];
    }
  }
  const auto det = [](const std::array<std::array<double, 3>, 3>& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(n);
  const std::array<std::string, 3> names = {"a", "b", "c"};
  for (int j = 0; j < 3; ++j) {
    auto nj = n;
    for (int i = 0; i < 3; ++i) nj[i][j] = r[i];
    EXPECT_NEAR(parameter_in(par(), names[j]), det(nj) / d, 1e-5) << names[j];
  }
}

// Call 10 is the lambda trial of the repeated pass of iteration 2 (1 initial run, then per
// iteration 3 Jacobian runs and 1 trial); a stop file of 2 written then ends the run as a user
// stop, with the report and results but no last run.
TEST_F(QorkaldHolds, UserStopDuringARepeatedPassEndsTheRunWithTheAcceptedOne) {
  write_three_term_case(triggered_model(three_term_outputs));
  write_lines((folder_ / "trigger").string(), {"10 stop 1 2"});
  const Outcome o = run_pair({"case"});
  EXPECT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(
      record(), {" OPTIMISATION ITERATION NO.        : 2", "",
                 "    Automatic user intervention: repeating parameter upgrade process...",
                 "    Optimisation complete: user-initiated termination.",
                 "    Total model calls:     10", " Parameters ----->"}))
      << ::testing::PrintToString(record());
  EXPECT_EQ(calls(), 10);
}

}  // namespace
}  // namespace kald::testing

#endif

// qorkald estimating super parameters on loopback: a base run of the straight line writes its
// Jacobian, the super case defines sp1 and sp2 from it, and every model run goes through the
// base-parameter stand-in script before the straight-line model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

class QorkaldSvdAssist : public QorkaldDriver {
 protected:
  Lines bpa() const { return read_lines((m() / "base.bpa").string()); }
  // The reference value (sval) of base parameter `name` in the master's veltra.tpl (NaN when
  // absent).
  double template_reference(const std::string& name) const {
    bool in_base = false;
    for (const std::string& line : read_lines((m() / "veltra.tpl").string())) {
      if (line.starts_with("* ")) {
        in_base = line == "* base parameter data";
        continue;
      }
      std::istringstream items(line);
      std::string word;
      int code = 0;
      double sval = 0.0;
      if (in_base && items >> word >> code >> sval && word == name) return sval;
    }
    return std::nan("");
  }
};

TEST_F(QorkaldSvdAssist, StatisticsRunTakesEverythingFromTheBaseRun) {
  write_super_cases("-1");
  const program_runner::program_result r = run_alone("case");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(in_order(split(r.out),
                       {" No need to run model - model results obtained from base KALD run.", "",
                        "    Calculating Jacobian matrix from base parameter sensitivities.....",
                        "    Optimisation complete: NOPTMAX supplied as -1 indicating that "
                        "statistics"}))
      << r.out;
  EXPECT_EQ(total_calls(record()), "    Total model calls:      0");
  const Lines base = bpa();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base[0], "single point");
  EXPECT_DOUBLE_EQ(parameter_in(base, "a"), 1.0);
  EXPECT_DOUBLE_EQ(parameter_in(base, "b"), 1.0);
  const Lines tpl = read_lines((m() / "veltra.tpl").string());
  ASSERT_GE(tpl.size(), 3u);
  EXPECT_EQ(tpl[2], "           2           2           2           0");
}

// Iteration 1 needs no derivative runs (the base Jacobian gives them); each iteration's trial
// and iteration 2's two super derivatives make the four calls, and no last run follows.
TEST_F(QorkaldSvdAssist, SuperParametersReachTheBaseLeastSquaresOptimum) {
  write_super_cases("2");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_EQ(calls(), 4);
  EXPECT_FALSE(fs::exists(m() / "base.bpa.0"));
  const std::string stars = " " + std::string(78, '*');
  EXPECT_TRUE(
      in_order(split(o.out),
               {"", stars, "", " Note carefully:-", "",
                " When SVD-assist functionality is operative, the model cannot be run one last",
                " time with optimised parameters.", "",
                " Optimised base parameters are recorded in file base.bpa.", "",
                " Use VASKIN with this file, together with base KALD control file, to build a",
                " new KALD control file with these optimised parameters.", "",
                " Then set NOPTMAX in this file to zero and run KALD.", "", stars}))
      << o.out;
  const Lines manager = rmr();
  EXPECT_TRUE(std::none_of(manager.begin(), manager.end(), [](const std::string& line) {
    return line.find("ONE LAST TIME") != std::string::npos;
  }));
  const Lines base = bpa();
  EXPECT_NEAR(parameter_in(base, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(base, "b"), 0.05, 1e-6);
  // Iteration 2 defined the super parameters anew about the optimum iteration 1 reached.
  EXPECT_NEAR(template_reference("a"), 1.99, 1e-6);
  EXPECT_NEAR(template_reference("b"), 0.05, 1e-6);
}

// Super parameters with offsets of their own in the control file (the first and the last): the
// slave writes them with those offsets, so the reference values it gets must be in that frame and
// the run reaches the same base optimum.
TEST_F(QorkaldSvdAssist, SuperParameterOffsetsOfTheControlFileKeepTheBaseOptimum) {
  write_super_cases("2", [](Lines& l) {
    ASSERT_TRUE(l[17].starts_with("sp1 "));
    ASSERT_TRUE(l[18].starts_with("sp2 "));
    l[17] = "sp1 none relative 1.0 -1e10 1e10 sp 1.0 2.5";
    l[18] = "sp2 none relative 1.0 -1e10 1e10 sp 1.0 -1.5";
  });
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines base = bpa();
  EXPECT_NEAR(parameter_in(base, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(base, "b"), 0.05, 1e-6);
}

// With NOPTMAX 1 the first outputs come from the base run as well: one call, the trial of
// iteration 1.
TEST_F(QorkaldSvdAssist, SingleIterationTakesItsFirstOutputsFromTheBaseRun) {
  write_super_cases("1");
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(split(o.out), {" No need to run model - model results obtained from base KALD run."}))
      << o.out;
  EXPECT_EQ(calls(), 1);
  // The optimum goes to the base parameter file alone: without SVDA_MULBPA no numbered copy.
  EXPECT_NEAR(parameter_in(bpa(), "a"), 1.99, 1e-6);
  EXPECT_FALSE(fs::exists(m() / "base.bpa.1"));
}

// NOPTMAX 0 takes the outputs from the base run too (the reader has turned it into -1 up to the
// termination report) and ends without the note.
TEST_F(QorkaldSvdAssist, NoptmaxZeroEndsWithoutTheNote) {
  write_super_cases("0");
  const Outcome o = run_pair({"case"}, "y\n");
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_EQ(calls(), 0);
  EXPECT_TRUE(
      in_order(split(o.out), {" No need to run model - model results obtained from base KALD run.",
                              "    Total model calls:      0"}))
      << o.out;
  EXPECT_EQ(o.out.find("Note carefully"), std::string::npos) << o.out;
}

// With SVDA_MULBPA 1 the start-up writes copy 0 and the definition of iteration 2 copy 1, as
// iteration 1 found a new best set.
TEST_F(QorkaldSvdAssist, NumberedBaseParameterFilesFollowTheDefinitions) {
  write_super_cases("2", [](Lines& l) { l[13] = "1 0 0 1"; });
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines start = read_lines((m() / "base.bpa.0").string());
  EXPECT_DOUBLE_EQ(parameter_in(start, "a"), 1.0);
  EXPECT_DOUBLE_EQ(parameter_in(start, "b"), 1.0);
  const Lines first = read_lines((m() / "base.bpa.1").string());
  EXPECT_NEAR(parameter_in(first, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(first, "b"), 0.05, 1e-6);
}

// With SVDA_MULBPA 1 and one iteration, the optimum found there is due at the end and goes to
// the copy numbered with that iteration as well.
TEST_F(QorkaldSvdAssist, NumberedCopyAtTheEndCarriesTheLastIteration) {
  write_super_cases("1", [](Lines& l) { l[13] = "1 0 0 1"; });
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  const Lines last = read_lines((m() / "base.bpa.1").string());
  EXPECT_NEAR(parameter_in(last, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(last, "b"), 0.05, 1e-6);
  EXPECT_EQ(last, bpa());
}

// Stopped through the stop file by the third call (a super derivative run of iteration 2) and
// resumed with /r, the run keeps the stored definition and ends with the same files.
TEST_F(QorkaldSvdAssist, StoppedRunResumesToTheSameFiles) {
  const auto restart = [](Lines& l) { l[2] = "restart estimation"; };
  write_super_cases("2", restart, triggered_model(straight_line_outputs));
  const Outcome whole = run_pair({"case"});
  ASSERT_EQ(whole.master, 0) << whole.out;
  const Lines par = read_lines((m() / "case.par").string());
  const Lines base = bpa();

  fs::remove_all(m());
  fs::remove_all(s());
  write_super_cases("2", restart, triggered_model(straight_line_outputs));
  write_lines((folder_ / "trigger").string(), {"3 stop"});
  const Outcome stopped = run_pair({"case"});
  EXPECT_TRUE(in_order(split(stopped.out), {" KALD execution has been STOPPED: tidying up....."}))
      << stopped.out;
  ASSERT_EQ(calls(), 3);
  // The record goes on; the resumed start-up only counts its definition call, so the offsets of
  // the fresh start are not moved (and recorded) again.
  const auto offsets = [this] {
    const Lines rec = record();
    return std::count_if(rec.begin(), rec.end(), [](const std::string& line) {
      return line.starts_with("    Offset for super parameter ");
    });
  };
  EXPECT_EQ(offsets(), 2);
  const Outcome resumed = run_pair({"case", "/r"});
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_EQ(read_lines((m() / "case.par").string()), par);
  EXPECT_EQ(bpa(), base);
  EXPECT_EQ(offsets(), 2);
}

}  // namespace
}  // namespace kald::testing

#endif

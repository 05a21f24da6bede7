// qorkald in Pareto mode on loopback: the straight line y = a x + b with y1-y3 in group g1 and
// y4-y5 in group g2, whose weights step from factor 1 to factor 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// Factor 1 for two iterations, then factor 2 for two; nothing reported, no threshold.
const Lines two_factors = {"* pareto", "g2", "1.0 2.0 1", "2 1 2", "0", "0"};

// The straight-line case in Pareto mode with the section `section`; NOPTMAX `noptmax`.
Edit pareto_case(const Lines& section, const std::string& rstfle = "norestart",
                 const std::string& noptmax = "50") {
  return [=](Lines& lines) {
    lines[2] = rstfle + " pareto";
    lines[3] = "2 5 1 0 2";
    lines[8] = noptmax + " 0.01 3 3 0.01 3 0 0";
    for (std::string& line : lines) {
      if (line == "obsgp") line = "g1";
      for (const char* far : {"y4 ", "y5 "})
        if (line.starts_with(far)) line.replace(line.size() - 5, 5, "g2");
      if (line.ends_with(" obsgp")) line.replace(line.size() - 5, 5, "g1");
    }
    const auto groups = std::find(lines.begin(), lines.end(), "g1");
    lines.insert(groups + 1, "g2");
    lines.insert(lines.end(), section.begin(), section.end());
  };
}

class QorkaldPareto : public QorkaldDriver {
 protected:
  std::string pod() const { return read_file((m() / "case.pod").string()); }
  std::string ppd() const { return read_file((m() / "case.ppd").string()); }
  std::string par() const { return read_file((m() / "case.par").string()); }
};

std::int32_t int_at(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
double real_at(const std::string& bytes, std::size_t at) {
  double v = 0.0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

TEST_F(QorkaldPareto, ScheduleEndsTheRunAndBothFilesHoldEverySet) {
  write_cases(pareto_case(two_factors));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(split(o.out), {" OPTIMISATION ITERATION NO.        : 4",
                              "    Optimisation complete: end of user-specified Pareto weights "
                              "adjustment."}));
  EXPECT_FALSE(in_order(split(o.out), {" OPTIMISATION ITERATION NO.        : 5"}));
  EXPECT_TRUE(in_order(record(), {"   Pareto weight factor for observation group \"g2\"           "
                                  "=   1.0000    ",
                                  "    Pareto weight factor for observation group \"g2\"          "
                                  ":   2.0000    "}));
  // Factor 1 gives the least-squares line; factor 2 the fit with g2's weights times 4, while
  // g2 is reported at its control-file weights.
  EXPECT_EQ(pod(), " " + std::string(10, ' ') + "g1  " + std::string(10, ' ') +
                       "g2  \n"
                       "      5.66000       24.6500  \n"
                       " 5.290000E-02  5.410000E-02  \n"
                       " 5.290000E-02  5.410000E-02  \n"
                       " 7.103784E-02  4.627405E-02  \n"
                       " 7.103784E-02  4.627405E-02  \n");

  // H1-H7 (92 bytes), then five sets of two group phis and the two parameters.
  const std::string bytes = ppd();
  ASSERT_EQ(bytes.size(), 252u);
  EXPECT_EQ(int_at(bytes, 0), 2);
  EXPECT_EQ(bytes.substr(36, 24), "a           b           ");
  EXPECT_EQ(int_at(bytes, 60), 2);
  EXPECT_EQ(bytes.substr(64, 24), "g1          g2          ");
  EXPECT_EQ(int_at(bytes, 88), 0);
  EXPECT_DOUBLE_EQ(real_at(bytes, 92), 5.66);
  EXPECT_DOUBLE_EQ(real_at(bytes, 108), 1.0);
  EXPECT_NEAR(real_at(bytes, 236), 2.0036082474, 1e-9);
  EXPECT_NEAR(real_at(bytes, 244), -0.0319587629, 1e-9);
  // The parameter value file follows the last set.
  EXPECT_NEAR(parameter_in(split(par()), "a"), real_at(bytes, 236), 1e-12);
}

TEST_F(QorkaldPareto, ObservationBelowThresholdEndsTheRunAndIsReported) {
  write_cases(
      pareto_case({"* pareto", "g2", "1.0 2.0 1", "2 1 2", "1", "y5 below 10.05 2", "1", "y5"}));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  // y5 = 10.0 at the least-squares line from iteration 1 on.
  EXPECT_TRUE(in_order(split(o.out),
                       {" OPTIMISATION ITERATION NO.        : 2",
                        "    Optimisation complete: observation \"y5\" below threshold of 10.0500",
                        std::string(27, ' ') + "on 2 successive occasions."}));
  EXPECT_FALSE(in_order(split(o.out), {" OPTIMISATION ITERATION NO.        : 3"}));
  const Lines lines = split(pod());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " " + std::string(10, ' ') + "g1  " + std::string(10, ' ') + "g2  " +
                          std::string(18, ' ') + "y5  ");
  EXPECT_EQ(lines[1].substr(28), std::string(14, ' ') + "6.00000  ");
  EXPECT_EQ(lines[3].substr(28), std::string(14, ' ') + "10.0000  ");
  // The report adds a 20-byte name to the header and one output to each of the three sets.
  EXPECT_EQ(ppd().size(), 112u + 3u * 40u);
}

TEST_F(QorkaldPareto, NoptmaxZeroRunsInEstimationModeWithoutParetoFiles) {
  write_cases(pareto_case(two_factors, "norestart", "0"));
  const Outcome o = run_pair({"case"}, "y\n");
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(in_order(split(o.out), {" KALD is running in Pareto mode.",
                                      " Mode changed to estimation as NOPTMAX set to  0."}));
  EXPECT_FALSE(fs::exists(m() / "case.pod"));
  EXPECT_FALSE(fs::exists(m() / "case.ppd"));
}

class QorkaldParetoRestart : public QorkaldPareto {
 protected:
  void write_restart_case() const {
    write_cases(pareto_case(two_factors, "restart"), triggered_model(straight_line_outputs));
  }
  // A run stopped through the stop file at the third model call, in iteration 1.
  void run_stopped() const {
    write_restart_case();
    write_lines((folder_ / "trigger").string(), {"3 stop"});
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    ASSERT_EQ(split(pod()).size(), 2u) << o.out;
  }
};

TEST_F(QorkaldParetoRestart, ResumedRunAppendsAndRebuildsTheFilesOfTheUninterruptedRun) {
  write_restart_case();
  const Outcome through = run_pair({"case"});
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_pod = pod();
  const std::string through_ppd = ppd();
  const std::string through_par = par();
  fs::remove_all(m());
  fs::remove_all(s());

  run_stopped();
  const Outcome resumed = run_pair({"case", "/r"});
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_EQ(pod(), through_pod);
  EXPECT_EQ(ppd(), through_ppd);
  EXPECT_EQ(par(), through_par);
  EXPECT_FALSE(fs::exists(m() / "t###.###"));
}

TEST_F(QorkaldParetoRestart, ResumeRefusesFilesItCannotContinue) {
  struct Case {
    const char* name;
    std::function<void()> change;
    Lines message;
  };
  const std::vector<Case> cases = {
      {"one more reported observation than the stopped run wrote",
       [this] {
         Lines control = read_lines((m() / "case.kld").string());
         control.back() = "y3";
         control.insert(control.end() - 1, "1");
         write_lines((m() / "case.kld").string(), control);
       },
       {"Cannot retrieve Pareto parameter values from previous KALD run."}},
      {"objective function file gone",
       [this] { fs::remove(m() / "case.pod"); },
       {"Cannot open file case.pod to continue recording of Pareto objective function ", "data."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m());
    fs::remove_all(s());
    run_stopped();
    const std::string before = ppd();
    c.change();
    const auto r = run_alone("case /r");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(through_frame(r.out).ends_with(framed(c.message))) << r.out;
    EXPECT_EQ(ppd(), before);
  }
}

TEST_F(QorkaldParetoRestart, PlantedScratchLinkIsNotFollowed) {
  run_stopped();
  write_lines((folder_ / "target").string(), {"kept"});
  fs::create_symlink(folder_ / "target", m() / "t###.###");
  const auto r = run_alone("case /r");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(through_frame(r.out).ends_with(
      framed("Cannot retrieve Pareto parameter values from previous KALD run.")))
      << r.out;
  EXPECT_EQ(read_file((folder_ / "target").string()), "kept\n");
  EXPECT_TRUE(fs::is_symlink(m() / "t###.###"));
}

// Under SVD-assist the parameter blocks hold the base parameters: the first set its starting
// values, each later set the values that the next definition (or the end of the run) appends.
TEST_F(QorkaldParetoRestart, SvdAssistedSetsCarryTheBaseValuesThroughARestart) {
  const Edit pareto = pareto_case(two_factors, "restart");
  write_super_cases("50", pareto, triggered_model(straight_line_outputs));
  const Outcome through = run_pair({"case"});
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string bytes = ppd();
  ASSERT_EQ(bytes.size(), 252u);
  EXPECT_EQ(bytes.substr(36, 24), "a           b           ");
  EXPECT_DOUBLE_EQ(real_at(bytes, 108), 1.0);
  EXPECT_NEAR(real_at(bytes, 236), 2.0036082474, 1e-9);
  EXPECT_NEAR(real_at(bytes, 244), -0.0319587629, 1e-9);
  const std::string through_pod = pod();

  fs::remove_all(m());
  fs::remove_all(s());
  write_super_cases("50", pareto, triggered_model(straight_line_outputs));
  write_lines((folder_ / "trigger").string(), {"3 stop"});
  const Outcome stopped = run_pair({"case"});
  ASSERT_EQ(stopped.master, 0) << stopped.out;
  ASSERT_LT(split(pod()).size(), 6u);
  const Outcome resumed = run_pair({"case", "/r"});
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_EQ(ppd(), bytes);
  EXPECT_EQ(pod(), through_pod);
}

// A run killed at the top of iteration 2, after case.rst but before the definition that appends
// the base values of the set of iteration 1 to the .ppd file and writes base.bpa.1: /r keeps
// that set. The kill comes with the first Jacobian run of iteration 2, just after that
// definition; what the definition wrote is taken back to leave the files as they were before it.
TEST_F(QorkaldParetoRestart, SvdAssistedSetStoppedBeforeItsDefinitionIsKeptByARestart) {
  const Edit pareto = pareto_case(two_factors, "restart");
  write_super_cases("50", pareto, triggered_model(straight_line_outputs));
  const Outcome through = run_pair({"case"});
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_ppd = ppd();
  const std::string through_pod = pod();
  const std::string through_copy = read_file((m() / "base.bpa.1").string());
  ASSERT_FALSE(through_copy.empty());

  fs::remove_all(m());
  fs::remove_all(s());
  write_super_cases("50", pareto, triggered_model(straight_line_outputs));
  write_lines((folder_ / "trigger").string(), {"2 kill"});
  (void)run_pair({"case"});
  const std::string killed = ppd();
  ASSERT_EQ(killed.size(), through_ppd.substr(0, killed.size()).size());
  ASSERT_GT(killed.size(), 16u);
  program_runner::write_file((m() / "case.ppd").string(), killed.substr(0, killed.size() - 16));
  fs::remove(m() / "base.bpa.1");

  const Outcome resumed = run_pair({"case", "/r"});
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_EQ(ppd(), through_ppd);
  EXPECT_EQ(pod(), through_pod);
  EXPECT_EQ(read_file((m() / "base.bpa.1").string()), through_copy);
}

}  // namespace
}  // namespace kald::testing

#endif

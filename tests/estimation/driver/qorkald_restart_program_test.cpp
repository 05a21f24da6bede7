// qorkald stopped or killed during an estimation and resumed with /r, /s or /j: the resumed run
// ends with the parameters and the model-call total of a run that went through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "decay_restart_case.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// The decay case fitted to exact points.
class QorkaldRestart : public QorkaldDriver {
 protected:
  void write_decay_case() const {
    const Lines control =
        decay_restart_control("obsgp", {"y0 5 1.0 obsgp", "y1 3.704091103 1.0 obsgp",
                                        "y2 2.74405818 1.0 obsgp", "y3 2.032848299 1.0 obsgp",
                                        "y4 1.50597106 1.0 obsgp", "y5 1.115650801 1.0 obsgp"});
    for (const fs::path& dir : {m(), s()}) {
      fs::create_directories(dir);
      write_lines((dir / "case.kld").string(), control);
      write_decay_interface(dir);
      write_model(dir, "model.sh", triggered_model(decay_outputs));
    }
    write_lines((m() / "case.rmf").string(), {"x", "1 0 0 0"});
  }

  // The master with `args` and a fresh slave; `trigger` (when not empty) for the model.
  Outcome run(const std::string& args, const std::string& trigger = "") const {
    fs::remove_all(s() / "calls.log");
    if (!trigger.empty()) write_lines((folder_ / "trigger").string(), {trigger});
    const int port = free_loopback_port();
    std::vector<std::string> all = {"case"};
    if (!args.empty()) all.push_back(args);
    all.insert(all.end(), {"/h", ":" + std::to_string(port)});
    background_program master(m(), all);
    write_lines((folder_ / "master.pid").string(), {std::to_string(master.pid())});
    master.close_input();
    background_program slave(s(), {"case", "/h", "127.0.0.1:" + std::to_string(port)});
    Outcome o;
    o.master = master.wait();
    o.slave = slave.wait();
    o.out = master.out();
    return o;
  }

  std::string par() const { return read_file((m() / "case.par").string()); }
  Lines sen() const { return read_lines((m() / "case.sen").string()); }

  // The uninterrupted run: its parameter file, its total line and its slave's model calls.
  void run_through() {
    write_decay_case();
    const Outcome o = run("");
    ASSERT_EQ(o.master, 0) << o.out;
    through_par_ = par();
    through_total_ = total_calls(record());
    through_calls_ = calls();
    through_sen_ = sen();
    ASSERT_FALSE(through_total_.empty());
    fs::remove_all(m());
    fs::remove_all(s());
    write_decay_case();
  }

  std::string through_par_;
  std::string through_total_;
  int through_calls_ = 0;
  Lines through_sen_;
};

TEST_F(QorkaldRestart, FinishedRunLeavesTheEndMarkAndRefusesRestart) {
  write_decay_case();
  const Outcome o = run("");
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string rst = read_file((m() / "case.rst").string());
  ASSERT_EQ(rst.size(), 36u);
  std::int32_t v[9];
  std::memcpy(v, rst.data(), 36);
  const std::int32_t wanted[9] = {28, -6, 2, 0, 0, 0, 0, 1, 28};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(v[k], wanted[k]) << k;
  EXPECT_TRUE(fs::exists(m() / "case.jst"));
  EXPECT_TRUE(fs::exists(m() / "case.jac"));

  const auto r = program_runner::run(m(), QORKALD_BIN, "case /r /h " + master_hostport());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(through_frame(r.out).ends_with(
      framed("Cannot restart: previous KALD run was not halted prematurely.")))
      << r.out;
}

TEST_F(QorkaldRestart, StoppedRunResumedWithRestartSwitchEndsAsTheUninterruptedRun) {
  run_through();
  const Outcome stopped = run("", std::to_string(through_calls_ / 2) + " stop");
  ASSERT_EQ(stopped.master, 0) << stopped.out;
  EXPECT_FALSE(in_order(record(), {"    Optimisation complete: optimisation iteration limit of   "
                                   "6 realized."}));
  Lines before = record();
  std::string last_header;
  for (const std::string& line : before)
    if (line.starts_with(" OPTIMISATION ITERATION NO.")) last_header = line;

  const Outcome resumed = run("/r");
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_EQ(par(), through_par_);
  EXPECT_EQ(total_calls(record()), through_total_);
  const Lines rec = record();
  EXPECT_TRUE(in_order(Lines(rec.begin() + static_cast<std::ptrdiff_t>(before.size()), rec.end()),
                       {"", "", std::string(30, ' ') + ".....RESTART.....", last_header}));
}

TEST_F(QorkaldRestart, KilledMasterResumesFromTheRunResultsOfItsBatch) {
  run_through();
  // Killed during the second derivative run of iteration 1.
  for (const std::string sw : {"/s", "/r"}) {
    SCOPED_TRACE(sw);
    fs::remove_all(m());
    write_decay_case();
    (void)run("", "3 kill");
    const Outcome resumed = run(sw);
    ASSERT_EQ(resumed.master, 0) << resumed.out;
    EXPECT_EQ(par(), through_par_);
    EXPECT_EQ(total_calls(record()), through_total_);
    // /s takes the first derivative run back from case.prf; /r repeats the initial run only.
    EXPECT_EQ(calls(), through_calls_ - (sw == "/s" ? 2 : 1));
  }
}

TEST_F(QorkaldRestart, JacobianRestartTakesTheSavedJacobian) {
  run_through();
  // Stopped at the first lambda trial of iteration 1, after four derivative runs.
  (void)run("", "6 stop");
  const Outcome resumed = run("/j");
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  EXPECT_TRUE(in_order(split(resumed.out), {"    Jacobian already calculated."}));
  EXPECT_TRUE(in_order(rmr(), {"    Jacobian already calculated."}));
  EXPECT_TRUE(in_order(
      record(), {"", "", std::string(14, ' ') + ".....RESTART: UPGRADING PARAMETERS AGAIN....."}));
  EXPECT_EQ(calls(), through_calls_ - 5);
  EXPECT_EQ(par(), through_par_);
  EXPECT_EQ(total_calls(record()), through_total_);
  // The stopped run wrote the sensitivities of iteration 1: the resumed one adds only the
  // restart mark before those of iteration 2.
  Lines wanted = through_sen_;
  const auto second =
      std::find(wanted.begin(), wanted.end(), " OPTIMISATION ITERATION NO.  2 ----->");
  ASSERT_NE(second, wanted.end());
  wanted.insert(second - 2,
                {"", "", std::string(14, ' ') + ".....RESTART: UPGRADING PARAMETERS AGAIN....."});
  EXPECT_EQ(sen(), wanted);
}

}  // namespace
}  // namespace kald::testing

#endif

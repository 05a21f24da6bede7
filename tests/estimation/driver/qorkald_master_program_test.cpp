/*
 * Runs the qorkald binary as a TCP master in a scratch folder and checks its exit status, its
 * console output and the events it writes to case.rmr. The other end is a second qorkald process,
 * a fake_slave object, or nobody where the test is about waiting or refusing to start. Tests write
 * the case folders first, start the master before its slave, and wait for the master to exit
 * before they read its record, which could otherwise be incomplete.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../support/program_runner.h"
#include "estimation_fixture.h"
#include "raw_peer.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// The reference case ended by PHIABANDON right after its initial run, without a last run.
const Edit abandons_after_initial_run = set_line(9, "30 0.01 3 3 0.01 3 0 1 1e-30");
// The limit 1e-30 set in the edit above, as the console prints it; the two have to change
// together.
const std::string abandoned =
    "    Optimisation complete: objective function greater than PHIABANDON (1.00000E-30).";

// qorkald as the master of a case in "master/" on a free loopback port.
class QorkaldMaster : public ScratchFolderTest<> {
 protected:
  std::filesystem::path master_dir() const { return folder_ / "master"; }
  std::filesystem::path slave_dir() const { return folder_ / "slave"; }

  std::vector<std::string> master_args() const {
    return {"case", "/h", ":" + std::to_string(port_)};
  }
  std::vector<std::string> slave_args() const {
    return {"case", "/h", "127.0.0.1:" + std::to_string(port_)};
  }

  // The record's event texts (after the stamp and ":- "), in order.
  Lines events() const {
    Lines out;
    // A line such as "   05 Mar 12:34:56.78:- model run 1 completed on node 1." yields the text
    // after ":- ". Headings and statistics carry no stamp, and regex_match needs the whole line to
    // fit, so they are dropped.
    const std::regex stamped(R"(^   \d\d [A-Z][a-z]{2} \d\d:\d\d:\d\d\.\d\d:- (.*)$)");
    for (const std::string& line : read_lines((master_dir() / "case.rmr").string())) {
      std::smatch m;
      if (std::regex_match(line, m, stamped)) out.push_back(m[1]);
    }
    return out;
  }

  // Chosen once per fixture object, so that the master's and the slave's arguments agree on it.
  const int port_ = free_loopback_port();
};

TEST_F(QorkaldMaster, RunsTheInitialValuesOnceOnASlave) {
  write_slave_case(master_dir(), 3, abandons_after_initial_run);
  write_slave_case(slave_dir());
  background_program master(master_dir(), master_args());
  background_program slave(slave_dir(), slave_args());
  ASSERT_EQ(master.wait(), 0) << master.err();
  EXPECT_EQ(slave.wait(), 0) << slave.err();
  const std::string out = master.out();
  EXPECT_NE(out.find(abandoned), std::string::npos) << out;
  EXPECT_NE(slave.out().find(" Slave execution terminated by master."), std::string::npos)
      << slave.out();

  const Lines record = read_lines((master_dir() / "case.rmr").string());
  ASSERT_GT(record.size(), 16u);
  EXPECT_EQ(record[0], std::string(20, ' ') + " KALD RUN MANAGEMENT RECORD: CASE case");
  EXPECT_EQ(record[5], " COMMUNICATIONS PROTOCOL = TCP.");
  EXPECT_EQ(record[15], " SLOW RUN DECLARATION FACTOR   : 2.5000");
  const Lines e = events();
  // Exactly one assignment, one start and one completion: a repeated run would add events and
  // break the count.
  ASSERT_EQ(e.size(), 3u) << ::testing::PrintToString(record);
  EXPECT_TRUE(e[0].starts_with("index of 1 assigned to node at working directory \"")) << e[0];
  EXPECT_EQ(e[1], "model run 1 commencing on node 1.");
  EXPECT_EQ(e[2], "model run 1 completed on node 1.");
  const auto stats = std::find(record.begin(), record.end(), " QORSTATS:-");
  ASSERT_NE(stats, record.end());
  EXPECT_EQ(*(stats - 1), "");
}

TEST_F(QorkaldMaster, ModelThatWritesNothingFailsTwiceAndEndsTheRun) {
  write_slave_case(master_dir());
  // The model command "true" succeeds but leaves no output file, so the failure comes from the
  // absent results. The first failure gives the retry event, the second ends the master with
  // status 1.
  write_slave_case(slave_dir(), 3, {}, "true");
  background_program master(master_dir(), master_args());
  background_program slave(slave_dir(), slave_args());
  ASSERT_EQ(master.wait(), 1) << master.err();
  slave.wait();
  const Lines e = events();
  EXPECT_NE(std::find(e.begin(), e.end(),
                      "model run failure on node 1; will attempt model run 1 one more time."),
            e.end());
  const std::string out = master.out();
  EXPECT_NE(out.find(" Model run failure has occurred on node 1 identified as \""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" of pertinent slave for error message details.\n"), std::string::npos) << out;
}

TEST_F(QorkaldMaster, StopFileEndsTheWaitWithoutError) {
  write_slave_case(master_dir());
  background_program master(master_dir(), master_args());
  // The driver removes an old stop file at its start; this one comes while it waits.
  for (int i = 0; i < 1000 && master.out().find("Waiting for at least one slave") == std::string::npos;
       ++i) {
    // At most 1000 waits of 10 ms, about 10 seconds; if the text never shows, the stop file is
    // written anyway and the checks below decide.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  write_lines((master_dir() / "kald.stp").string(), {"1"});
  EXPECT_EQ(master.wait(), 0) << master.out();
  EXPECT_NE(master.out().find(" KALD execution has been STOPPED: tidying up....."),
            std::string::npos);
}

TEST_F(QorkaldMaster, RunManagementFileFaultsEndTheRunBeforeTheRecord) {
  // The first line has a space where the equals sign belongs. The second sits exactly on the
  // limit, which shows that 1.2 itself is refused.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"1 0 0 0 run_slow_fac 3",
       "Error encountered in reading \"run_slow_fac=F.d\" string from run management \n file."},
      {"1 0 0 0 run_slow_fac=1.2",
       "Run_slow_fac variable must be greater than 1.2 in run management file."},
  };
  for (const auto& c : cases) {
    write_slave_case(master_dir());
    write_lines((master_dir() / "case.rmf").string(), {"prf", c.line});
    const auto result =
        program_runner::run(master_dir(), QORKALD_BIN, "case /h :" + std::to_string(port_));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(through_frame(result.out).ends_with(framed(c.message))) << result.out;
    EXPECT_FALSE(std::filesystem::exists(master_dir() / "case.rmr"));
  }
}

TEST_F(QorkaldMaster, RawPeerSlaveServesTheInitialRun) {
  write_slave_case(master_dir(), 3, abandons_after_initial_run);
  background_program master(master_dir(), master_args());
  fake_slave_options o;
  o.description = "peer";
  fake_slave peer(port_, o);
  peer.start();
  ASSERT_EQ(master.wait(), 0) << master.err();
  // Joined before its run count and stop flag are read, so that both are final.
  peer.join();
  EXPECT_EQ(peer.runs(), 1);
  EXPECT_TRUE(peer.stopped());
  EXPECT_NE(master.out().find(abandoned), std::string::npos) << master.out();
}

}  // namespace
}  // namespace kald::testing

#endif

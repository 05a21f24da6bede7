/*
 * Runs whole batches through runmaster_ with a master in this process and slaves connected to its
 * port. A test adds slaves, prepares the per-run arrays and parameter sets, calls batch(), and
 * then judges the result by the event lines in case.rmr, the captured screen, message() and the
 * observations register. Since batch() blocks, tests that lose a slave midway stop it from a
 * second thread. Speeds and delays are chosen so that the order of dispatch is known. The last
 * part, built only with QORKALD_BIN, repeats this with real slave programs and adds a Jacobian.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "derivative_runs.h"
#include "estimation_fixture.h"
#include "model_interface_state.h"
#include "raw_peer.h"
#include "run_manager.h"
#include "run_manager_fixture.h"
#include "run_manager_state.h"
#include "run_scheduler.h"
#include "scripted_clock.h"
#include "slave_waiting.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::fake_slave;
using testing::fake_slave_options;
using testing::Lines;
using testing::read_lines;
using testing::scripted_clock;
using testing::test_master;
using testing::WorkingFolderTest;
using testing::write_lines;

// A lower speed figure means a faster slave, which is given a run first. The delay keeps a slave
// busy with its run, so that a test knows what the other nodes can do meanwhile.
fake_slave_options slave(float speed, int delay_ms = 0) {
  fake_slave_options o;
  o.speed = speed;
  o.delay_ms = delay_ms;
  return o;
}

// The size of the value tells the master what went wrong: -1.01e300 is a failed model run, while
// values near 1e299, 1e298 and 1e297 stand for the set-up faults listed in
// SlaveSetUpMismatchesEndTheBatch.
fake_slave_options failing(double value) {
  fake_slave_options o;
  o.failure = value;
  return o;
}

// A master of two parameters and three observations in this process, with fake slaves that
// answer observation i = i * (p1 + p2), and the run management record open.
class MasterBatchTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be asked
    // for here.
    if (HasFatalFailure()) return;
    case_block() = "case";
    kalddata.npar = 2;
    kalddata.nobs = 3;
    kalddata.apar.allocate(1, 2);
    kalddata.apar(1) = "p1";
    kalddata.apar(2) = "p2";
    // Scale 1 and offset 0 leave the parameters as they are, which the values of expected() rely
    // on.
    kalddata.scale.allocate(1, 2, 1.0);
    kalddata.offset.allocate(1, 2, 0.0);
    ASSERT_EQ(kald_units().open(kalddata.irmr, "case.rmr", FileAction::write), 0);
    master_ = std::make_unique<test_master>(2, 3);
  }
  void TearDown() override {
    // The slaves stop while the master still exists. The node tables are cleared last, so that the
    // next test numbers its nodes from 1 again.
    for (auto& s : slaves_) s->stop();
    slaves_.clear();
    master_.reset();
    qorrun_data = QorRunData{};
    WorkingFolderTest::TearDown();
  }

  // A fake slave, registered before the call returns: it becomes the next node.
  fake_slave& add_slave(const fake_slave_options& o) {
    // The vector holds pointers, so the reference returned here stays good when later slaves make
    // it grow.
    slaves_.push_back(std::make_unique<fake_slave>(master_->port(), o));
    slaves_.back()->start();
    const int expected = static_cast<int>(slaves_.size());
    // Waiting for each registration in turn ties the node number to the order of the calls: the
    // slave in slaves_[0] is node 1.
    EXPECT_EQ(master_->wait_for_slaves(expected), expected);
    return *slaves_.back();
  }

  // Runs 1..n of the batch: set r is (r, 10 r); command line `command`.
  void prepare(int n, std::int32_t command = 1, std::int32_t reason = 0) {
    KaldArray<double> p;
    p.allocate(1, 2);
    int ifail = 0;
    for (int r = 1; r <= n; ++r) {
      // Run 3, for example, gets the set (3, 30).
      p(1) = r;
      p(2) = 10.0 * r;
      store_parallel_register_(ifail, 2, master_->parameters(), r, p, kalddata.parregfile);
    }
    prepare_arrays(n, command, reason);
  }

  // The per-run arrays of a batch of n runs.
  void prepare_arrays(int n, std::int32_t command = 1, std::int32_t reason = 0) {
    for (KaldArray<std::int32_t>* a :
         {&qorkald.runcom, &qorkald.run_reason, &qorkald.irefobs_runcom}) {
      // Freed first, because one test may prepare several batches of different sizes.
      a->deallocate();
      a->allocate(1, n, 0);
    }
    for (int r = 1; r <= n; ++r) {
      qorkald.runcom(r) = command;
      qorkald.run_reason(r) = reason;
    }
    fail_count_.deallocate();
    fail_count_.allocate(1, n, 0);
    obs_work_.deallocate();
    obs_work_.allocate(1, 3, 0.0);
  }

  // slow_fac sets when a run is overdue: at an average of 0.1 s, the default 2.5 gives 0.25 s.
  // nrefwait is the number of reference runs that must finish before the others start.
  int batch(int n, double slow_fac = 2.5, std::int32_t accept_failed = 0, std::int32_t nrefwait = 0,
            std::int32_t package_index = 1) {
    std::int32_t ifail = 0;
    std::int32_t restart = 0;
    ::testing::internal::CaptureStdout();
    runmaster_(master_->parameters(), master_->observations(), n, ifail, restart, 0, 0, "", 0,
               obs_work_, accept_failed, package_index, fail_count_, nrefwait, slow_fac);
    // Holds only what was printed during this one batch.
    screen_ = ::testing::internal::GetCapturedStdout();
    return ifail;
  }

  // Run 2 has the parameters 2 and 20, so observation 3 is 3 * 22 = 66, the same as 3 * 11 * 2.
  static double expected(int r, int i) { return i * 11.0 * r; }

  // Every run 1..n has one "commencing" and one "completed" line, and its right outputs.
  void expect_each_run_once(int n) {
    const Lines e = events();
    for (int r = 1; r <= n; ++r) {
      const std::regex done("model run " + std::to_string(r) + " completed on node \\d+\\.");
      // Counting all matches, instead of stopping at the first, makes a run that is stored twice
      // fail as well as one that is never finished.
      int completed = 0;
      for (const std::string& line : e) completed += std::regex_match(line, done);
      EXPECT_EQ(completed, 1) << r;
      const std::vector<double> y = master_->stored_observations(r, 3);
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i - 1)], expected(r, i));
    }
  }

  // The record's event texts (after the stamp and ":- "), in order.
  static Lines events() {
    (void)kald_units().flush(kalddata.irmr);
    // The flush has to come first, because the record is still open for writing while it is read
    // here through its name.
    Lines out;
    for (const std::string& line : read_lines("case.rmr")) {
      const std::size_t at = line.find(":- ");
      // Both conditions are needed: the heading " Current slave stats:-" has no space after its
      // dash, and the rows of that table have no ":- " at all.
      if (line.starts_with("   ") && at != std::string::npos) out.push_back(line.substr(at + 3));
    }
    return out;
  }
  static bool has_event(const std::string& text) {
    const Lines e = events();
    return std::find(e.begin(), e.end(), text) != e.end();
  }
  static std::size_t event_index(const std::string& text) {
    const Lines e = events();
    // A missing text gives the number of events. In a "less than" check a missing right-hand event
    // would therefore pass, which is why such tests also compare that index with events().size().
    return static_cast<std::size_t>(std::find(e.begin(), e.end(), text) - e.begin());
  }

  // Waits until `condition` holds (a few seconds at most).
  static void wait_until(const std::function<bool()>& condition) {
    // At the deadline the function just returns, so a helper thread goes on and can still be
    // joined; the test's own expectations then show what did not happen. The steady clock is not
    // touched by a scripted_clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<test_master> master_;
  std::vector<std::unique_ptr<fake_slave>> slaves_;
  KaldArray<std::int32_t> fail_count_;
  KaldArray<double> obs_work_;
  std::string screen_;
};

TEST_F(MasterBatchTest, BatchOnTwoSlavesStoresEveryRunOnce) {
  add_slave(slave(0.5, 5));
  add_slave(slave(0.5, 5));
  prepare(6);
  // The counter is global and outlives a batch, so only its increase can be checked.
  const std::int32_t before = modcal[1];
  ASSERT_EQ(batch(6), 0) << message();
  EXPECT_EQ(modcal[1], before + 6);
  expect_each_run_once(6);
  const std::regex stamped(
      R"(^   \d\d [A-Z][a-z]{2} \d\d:\d\d:\d\d\.\d\d:- model run 3 completed on node [12]\.$)");
  int matches = 0;
  // The regular expression covers the whole line, stamp included, which events() would have cut
  // off.
  for (const std::string& line : read_lines("case.rmr")) matches += std::regex_match(line, stamped);
  EXPECT_EQ(matches, 1);
  for (int r = 1; r <= 6; ++r) {
    const std::regex starts("model run " + std::to_string(r) + " commencing on node [12]\\.");
    int n = 0;
    for (const std::string& line : events()) n += std::regex_match(line, starts);
    EXPECT_EQ(n, 1) << r;
  }
  EXPECT_GE(qorkald.qor_run_start_count, 6);
}

TEST_F(MasterBatchTest, ParameterFilesAndCommandIndexAreRecorded) {
  add_slave(slave(0.5));
  kalddata.parsaverun = 1;
  // With more than one command the event text names the command index; tests that leave this
  // setting alone match the shorter text.
  kalddata.numcom = 2;
  prepare(4, 2);
  ASSERT_EQ(batch(4), 0) << message();
  const Lines record = read_lines("case.rmr");
  const auto at = std::find(record.begin(), record.end(), "   Run package index = 1");
  ASSERT_NE(at, record.end());
  // The heading is set off by a blank line.
  EXPECT_EQ(*(at - 1), "");
  EXPECT_TRUE(has_event("model run 2 commencing on node 1. Model command index = 2."));
  const Lines par = read_lines("case.par.1_4");
  ASSERT_EQ(par.size(), 3u);
  EXPECT_NE(par[1].find("p1"), std::string::npos);
  // Run 4 has the set (4, 40), so the value of p2 on the third line has to show 40.
  EXPECT_NE(par[2].find("40"), std::string::npos) << par[2];
}

TEST_F(MasterBatchTest, FasterSpeedTestGetsTheFirstRun) {
  // The slower slave registers first, so node order alone would give it run 1. The 200 ms delay
  // keeps node 2 busy, which leaves run 2 to node 1.
  add_slave(slave(2.0f, 200));
  add_slave(slave(1.0f, 200));
  prepare(2);
  ASSERT_EQ(batch(2), 0) << message();
  EXPECT_LT(event_index("model run 1 commencing on node 2."),
            event_index("model run 2 commencing on node 1."));
  // Proves that the right-hand event of the comparison above is really there.
  EXPECT_LT(event_index("model run 2 commencing on node 1."), events().size());
}

TEST_F(MasterBatchTest, LostSlaveHandsItsRunToAnother) {
  // Node 1 has the better speed figure, so it takes run 1 and holds it for 1.5 s. Node 2 needs
  // about 60 ms for the two runs that the killer waits for, so the loss falls within run 1.
  fake_slave& first = add_slave(slave(0.2f, 1500));
  fake_slave& second = add_slave(slave(0.5f, 30));
  prepare(8);
  std::thread killer([&] {
    wait_until([&] { return second.runs() >= 2; });
    first.stop();
  });
  // The factor of 1000 keeps any run from becoming overdue, so the loss of the node is the only
  // cause for passing run 1 on.
  ASSERT_EQ(batch(8, 1000.0), 0) << message();
  killer.join();
  EXPECT_TRUE(has_event(
      "communications failure on node 1; model run 1 will be re-assigned to another node."));
  expect_each_run_once(8);
}

TEST_F(MasterBatchTest, OverdueRunCompletedElsewhereIsNotQueuedAgainWhenItsNodeIsLost) {
  fake_slave& first = add_slave(slave(0.2f, 2000));
  fake_slave& second = add_slave(slave(0.5f, 150));
  prepare(8);
  std::thread killer([&] {
    // Four runs of 150 ms take about 0.6 s, well inside the 2 s that node 1 spends on run 1.
    wait_until([&] { return second.runs() >= 4; });
    first.stop();
  });
  // With runs of about 150 ms and a factor of 1.3, run 1 is overdue after roughly 0.2 s and goes
  // to node 2 while node 1 is still at work.
  ASSERT_EQ(batch(8, 1.3), 0) << message();
  killer.join();
  EXPECT_TRUE(has_event("overdue run on node 1; model run 1 may be re-assigned to another node."));
  EXPECT_TRUE(has_event("model run 1 completed on node 2."));
  // The text ends after the node number: run 1 is already complete, so the loss must not put it in
  // the queue again.
  EXPECT_TRUE(has_event("communications failure on node 1."));
  expect_each_run_once(8);
}

TEST_F(MasterBatchTest, OverdueRunWaitingForANodeIsStillReassignedWhenItsNodeIsLost) {
  // Runs of 0.1 s so far: both runs are overdue after 0.25 s and wait for a free node.
  qorkald.average_walltime = average_time_(0.1);
  qorkald.average_walltime = average_time_(0.1);
  // Both nodes are busy when the runs become overdue at 0.25 s, node 1 for 5 s and node 2 for 0.8
  // s, so no node is free to take run 1 over.
  fake_slave& first = add_slave(slave(0.2f, 5000));
  fake_slave& second = add_slave(slave(0.5f, 800));
  prepare(2);
  std::thread killer([&] {
    // 600 ms lies between the overdue mark and the end of node 2's run, so node 1 is lost while
    // run 1 is only waiting. The wait must not make the master forget that the run still needs a
    // node.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    first.stop();
    second.set_delay(50);
  });
  ASSERT_EQ(batch(2), 0) << message();
  killer.join();
  EXPECT_TRUE(has_event("overdue run on node 1; model run 1 may be re-assigned to another node."));
  EXPECT_TRUE(has_event(
      "communications failure on node 1; model run 1 will be re-assigned to another node."));
  expect_each_run_once(2);
}

TEST_F(MasterBatchTest, ModelFailureIsRetriedOnceThenEndsTheBatch) {
  add_slave(failing(-1.01e300));
  prepare(1);
  // The only slave fails at the first attempt and again at the retry, which ends the batch with an
  // error.
  EXPECT_EQ(batch(1), 1);
  EXPECT_TRUE(has_event("model run failure on node 1; will attempt model run 1 one more time."));
  EXPECT_EQ(message(),
            "Model run failure has occurred on node 1 identified as \"test client\". See screen "
            "printout of pertinent slave for error message details.");
  // Two attempts failed, but the count stands at 1 when the batch ends.
  EXPECT_EQ(fail_count_(1), 1);
}

TEST_F(MasterBatchTest, AcceptedFailuresAreStoredAtTheFirstAttempt) {
  add_slave(failing(-1.01e300));
  prepare(1);
  EXPECT_EQ(batch(1, 2.5, 1), 0) << message();
  // The failure value itself is stored, so whoever reads the register has to recognise it.
  EXPECT_EQ(master_->stored_observations(1, 3)[0], -1.01e300);
  // The second way to accept a failure: derforgive together with a run reason of 1, with
  // accept_failed left at 0.
  kalddata.derforgive = 1;
  prepare(1, 1, 1);
  EXPECT_EQ(batch(1), 0) << message();
  // The record holds the events of both batches, so this rules out a retry in either of them.
  EXPECT_FALSE(has_event("model run failure on node 1; will attempt model run 1 one more time."));
}

TEST_F(MasterBatchTest, SlaveSetUpMismatchesEndTheBatch) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {-1.01e299,
       "The KALD control file employed by the master has a different NUMCOM setting from that "
       "employed by the slave on node 1. This slave was asked to use a model command with an "
       "out-of-range index according to the KALD control file which it is using."},
      {-1.1e298,
       "The KALD control file employed by the master activates observation re-referencing. "
       "However the slave employed by node 1 does not activate observation re-referencing."},
      {-1.01e297,
       "Instruction set failure has occurred on node 1 identified as \"test client\". See "
       "screen printout of pertinent slave for error message details. Check KALD input dataset "
       "with TIRSOK."},
  };
  for (const auto& c : cases) {
    // Each case starts with a new master and empty node tables; otherwise the new slave would not
    // be node 1, as the messages expect.
    for (auto& s : slaves_) s->stop();
    slaves_.clear();
    master_.reset();
    qorrun_data = QorRunData{};
    master_ = std::make_unique<test_master>(2, 3);
    add_slave(failing(c.value));
    prepare(1);
    EXPECT_EQ(batch(1), 1);
    EXPECT_EQ(message(), c.text);
  }
}

TEST_F(MasterBatchTest, HeldBackNodeTakesTheRetryWhenTheOtherNodeDies) {
  fake_slave& failing_slave = add_slave([] {
    fake_slave_options o = failing(-1.01e300);
    // The better speed figure sends run 1 to the failing slave, while run 2 keeps the other one
    // busy for a second.
    o.speed = 0.2f;
    return o;
  }());
  fake_slave& slow = add_slave(slave(0.5f, 1000));
  prepare(2);
  std::thread killer([&] {
    wait_until([&] { return failing_slave.runs() >= 1; });
    // Gives the failure time to reach the master, so that node 1 is already held back when node 2
    // is lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    slow.stop();
  });
  // With node 2 gone, only the held-back node is left for the retry. It fails again, which ends
  // the batch with 1.
  EXPECT_EQ(batch(2), 1);
  killer.join();
  EXPECT_TRUE(has_event("model run failure on node 1; will attempt model run 1 one more time."));
  // The 39 characters end just before the node number, so the check does not depend on the node.
  EXPECT_EQ(message().substr(0, 39), "Model run failure has occurred on node ");
}

TEST_F(MasterBatchTest, StopFileCullsIdleSlaves) {
  fake_slave& one = add_slave(slave(0.9f));
  fake_slave& two = add_slave(slave(0.9f));
  add_slave(slave(0.1f, 2000));
  // A negative number asks for that many slaves to be kept: with three nodes and -1, two are
  // culled. Node 3 has the best speed figure and is busy with the only run for 2 s, so the idle
  // nodes 1 and 2 go.
  write_lines("kald.stp", {"-1"});
  prepare(1);
  ASSERT_EQ(batch(1), 0) << message();
  // The master removes the file once it has acted on it, so the request counts only once.
  EXPECT_FALSE(std::filesystem::exists("kald.stp"));
  const Lines record = read_lines("case.rmr");
  const auto at = std::find(record.begin(), record.end(),
                            " QORKALD has been instructed to reduce number of active slaves to 1.");
  ASSERT_NE(at, record.end());
  EXPECT_EQ(*(at - 1), "");
  // The eight lines after the heading are the whole status table, with the count and the closing
  // blank line.
  const Lines stats(at + 1, at + 9);
  const Lines expected = {" Current slave stats:-",       " ---------------------",
                          "   Node            Status",    "     1             idle",
                          "     2             idle",      "     3             working",
                          " 2 slaves need to be culled.", ""};
  EXPECT_EQ(stats, expected);
  EXPECT_TRUE(has_event("slave on node 1 culled."));
  EXPECT_TRUE(has_event("slave on node 2 culled."));
  EXPECT_NE(screen_.find("\n\n QORKALD has been instructed to reduce number of active slaves to "
                         "1.\n 2 slaves need to be culled.\n\n\n    - culling slave on node 1...\n"
                         "    - culling slave on node 2...\n"),
            std::string::npos)
      << screen_;
  // The slave's thread must have ended before stopped() is asked, or the answer could come too
  // early.
  one.join();
  two.join();
  EXPECT_TRUE(one.stopped());
  EXPECT_TRUE(two.stopped());
  expect_each_run_once(1);
}

TEST_F(MasterBatchTest, CullRequestBeyondTheSlavesCullsNone) {
  add_slave(slave(0.9f));
  add_slave(slave(0.1f, 1200));
  // Five slaves are to be kept and only two exist, so the number to cull must not go below zero.
  write_lines("kald.stp", {"-5"});
  prepare(1);
  ASSERT_EQ(batch(1), 0) << message();
  EXPECT_NE(screen_.find(" No slaves need to be culled.\n\n"), std::string::npos) << screen_;
  EXPECT_FALSE(has_event("slave on node 1 culled."));
}

TEST_F(MasterBatchTest, CullRequestForNoSlaveCullsABusySlaveOnceItsResultIsIn) {
  fake_slave& busy = add_slave(slave(0.5f, 1200));
  // This value is taken as a request to keep 0 slaves, as the screen text below shows.
  write_lines("kald.stp", {"-1000000"});
  prepare(1);
  ASSERT_EQ(batch(1), 0) << message();
  EXPECT_NE(screen_.find(" QORKALD has been instructed to reduce number of active slaves to 0.\n"
                         " 1 slaves need to be culled.\n\n"),
            std::string::npos)
      << screen_;
  EXPECT_NE(screen_.find("\n\n    - culling slave on node 1...\n"), std::string::npos) << screen_;
  // A busy slave is culled only after its result has been taken in, so the run is not lost.
  EXPECT_LT(event_index("model run 1 completed on node 1."),
            event_index("slave on node 1 culled."));
  // Without this check, a missing cull event would still pass the comparison above.
  EXPECT_LT(event_index("slave on node 1 culled."), events().size());
  busy.join();
  EXPECT_TRUE(busy.stopped());
  expect_each_run_once(1);
}

TEST_F(MasterBatchTest, StopRequestEndsTheBatchWithoutError) {
  add_slave(slave(0.5f, 1000));
  write_lines("kald.stp", {"1"});
  prepare(2);
  const std::int32_t before = modcal[1];
  EXPECT_EQ(batch(2), 0);
  // ifail stays 0 after a stop request, so sstop is what tells a caller that the batch was ended
  // early.
  EXPECT_EQ(sstop, 1);
  // The counter rises by the size of the batch, 2, although the batch was stopped.
  EXPECT_EQ(modcal[1], before + 2);
}

TEST_F(MasterBatchTest, RereferencingRunsComeFirstAndThenThePause) {
  // Declared before the guard that installs it, so it is still alive when the guard is destroyed.
  scripted_clock clock;
  scoped_kald_clock use(clock);
  // Runs 1 and 2 come back at once, the third reference run only later.
  add_slave(slave(0.1f, 5));
  add_slave(slave(0.2f, 5));
  // The slowest figure gives this node run 3. During its 400 ms the other two nodes are idle, so
  // run 4 could start too soon if the master did not wait for all the reference runs.
  add_slave(slave(0.3f, 400));
  kalddata.irefobs = 1;
  kalddata.irefobs_pause = 2;
  prepare(6);
  // A mark of -1 makes runs 1 to 3 reference runs; their number has to agree with the 3 passed to
  // batch().
  for (int r = 1; r <= 3; ++r) qorkald.irefobs_runcom(r) = -1;
  ASSERT_EQ(batch(6, 2.5, 0, 3), 0) << message();
  EXPECT_NE(screen_.find("\n    Observation re-referencing runs completed. Waiting 2 seconds...\n"),
            std::string::npos)
      << screen_;
  // One sleep of exactly the configured 2 seconds, made through the replaced clock.
  EXPECT_EQ(clock.sleeps, std::vector<int>{2});
  const Lines e = events();
  std::size_t last_reference = 0;
  // Starts past the end. If run 4 never started, the comparison would pass, but
  // expect_each_run_once would then fail.
  std::size_t first_other = e.size();
  for (std::size_t i = 0; i < e.size(); ++i) {
    for (int r = 1; r <= 3; ++r) {
      if (e[i].starts_with("model run " + std::to_string(r) + " completed")) last_reference = i;
    }
    if (e[i].starts_with("model run 4 commencing")) first_other = std::min(first_other, i);
  }
  EXPECT_LT(last_reference, first_other);
  const std::regex reference(R"(model run 1 commencing on node \d\. Model command prefix = "r_"\.)");
  EXPECT_TRUE(std::any_of(e.begin(), e.end(),
                          [&](const std::string& line) { return std::regex_match(line, reference); }));
  expect_each_run_once(6);
}

// fastslaves_ over registered fake slaves.
class FastSlavesTest : public MasterBatchTest {};

TEST_F(FastSlavesTest, AfterDispatchesIdleSlavesNearTheFastestCount) {
  add_slave(slave(1.0f));
  add_slave(slave(1.0f));
  prepare(2);
  // A finished batch gives the nodes measured durations, which fastslaves_ then uses instead of
  // waiting for slaves to register.
  ASSERT_EQ(batch(2), 0) << message();
  const struct {
    double a, b;
    // Next to 30, a duration of 50 counts as fast and 70 does not. Next to 0.4, even 2.0 counts,
    // five times as long, but 2.1 does not, so short durations are not judged by their ratio
    // alone.
    std::int32_t count;
  } cases[] = {{30.0, 50.0, 2}, {30.0, 70.0, 1}, {0.4, 2.0, 2}, {0.4, 2.1, 1}};
  for (const auto& c : cases) {
    // Replaces the durations measured in the batch with the figures of the case.
    putqorwall_(1, c.a);
    putqorwall_(2, c.b);
    std::int32_t count = -1;
    fastslaves_(count, 0);
    EXPECT_EQ(count, c.count) << c.a << " " << c.b;
  }
}

TEST_F(FastSlavesTest, BeforeAnyBatchItWaitsForTheSlavesToSettle) {
  scripted_clock clock;
  scoped_kald_clock use(clock);
  add_slave(slave(1.0f));
  add_slave(slave(2.5f));
  add_slave(slave(3.5f));
  std::int32_t count = -1;
  ::testing::internal::CaptureStdout();
  fastslaves_(count, 0);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  // No run has been made, so the speed figures decide: next to 1.0, 2.5 counts as fast and 3.5
  // does not.
  EXPECT_EQ(count, 2);
  // The parentheses matter: this is seven sleeps of 10, whereas braces would give a list of the
  // two numbers 7 and 10.
  EXPECT_EQ(clock.sleeps, std::vector<int>(7, 10));
  EXPECT_EQ(screen.substr(0, 68),
            "\n The first parallel model runs are for testing parameter upgrades.\n");
}

TEST_F(FastSlavesTest, SlaveThatRegistersDuringTheWaitRestartsIt) {
  scripted_clock clock;
  scoped_kald_clock use(clock);
  add_slave(slave(1.0f));
  std::unique_ptr<fake_slave> late;
  clock.on_sleep = [&](int) {
    // Acts on one sleep only, so that a single slave joins in the middle of the wait.
    if (clock.sleeps.size() != 3) return;
    late = std::make_unique<fake_slave>(master_->port(), slave(1.5f));
    late->start();
    // The slave connects before the master looks again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  std::int32_t count = -1;
  ::testing::internal::CaptureStdout();
  fastslaves_(count, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count, 2);
  // Two sleeps more than the 7 of an undisturbed wait, because the new slave makes the count start
  // again.
  EXPECT_EQ(clock.sleeps.size(), 9u);
  // This slave is not in slaves_, so TearDown would not stop it.
  late->stop();
}

#ifdef QORKALD_BIN
// The test master with two qorkald slaves whose model computes a*a + a*b, 3*b*b - a and a + b.
class RealSlavesTest : public MasterBatchTest {
 protected:
  void start_slaves() {
    const auto edit = [](Lines& l) {
      // The indices count the lines of the control file from 0.
      l[11] = "g1 relative 0.01 0.0 always_3 1.0 parabolic";
      l[13] = "p1 none relative 2.0 0.1 10.0 g1 1.0 0.0";
      l[14] = "p2 none relative 3.0 0.1 10.0 g1 1.0 0.0";
    };
    // Takes a from the first line of m.in and b from the second, and must stay the same formula as
    // model() below.
    const std::string model =
        "awk 'NR==1{a=$1} NR==2{b=$1} END{printf \"%.12g\\n%.12g\\n%.12g\\n\", a*a+a*b, "
        "3*b*b-a, a+b}' m.in > m.out";
    for (const char* dir : {"s1", "s2"}) {
      testing::write_slave_case(folder_ / dir, 3, edit, model);
      programs_.push_back(std::make_unique<testing::background_program>(
          folder_ / dir, std::vector<std::string>{"case", "/h", master_->address()}));
    }
    // Real programs take longer to start and register than fake slaves, hence the 30 s limit.
    ASSERT_EQ(master_->wait_for_slaves(2, 30000), 2);
  }
  void TearDown() override {
    // The programs are ended before the base class takes the master away.
    for (auto& p : programs_) p->kill();
    programs_.clear();
    MasterBatchTest::TearDown();
  }
  static std::vector<double> model(double a, double b) {
    return {a * a + a * b, 3 * b * b - a, a + b};
  }

  std::vector<std::unique_ptr<testing::background_program>> programs_;
};

TEST_F(RealSlavesTest, BatchAndJacobianOnTwoSlaves) {
  start_slaves();
  prepare(6);
  const std::int32_t before = modcal[1];
  ASSERT_EQ(batch(6), 0) << message();
  EXPECT_EQ(modcal[1], before + 6);
  for (int r = 1; r <= 6; ++r) {
    // An exact comparison works because the outputs are whole numbers, which twelve digits hold
    // without loss: run 1, with a = 1 and b = 10, gives 11, 299 and 11.
    EXPECT_EQ(master_->stored_observations(r, 3), model(r, 10.0 * r)) << r;
  }

  // The Jacobian at a = 2, b = 3: a base run, then both columns from one batch of four runs.
  KaldData& d = kalddata;
  d.pval.allocate(1, 2);
  d.pval(1) = 2.0;
  d.pval(2) = 3.0;
  d.parlbnd.allocate(1, 2, 0.1);
  d.parubnd.allocate(1, 2, 10.0);
  d.itrans.allocate(1, 2, 0);
  d.ipargp.allocate(1, 2, 1);
  d.dercom.allocate(1, 2, 0);
  d.inctyp.allocate(1, 1, 1);
  d.derinc.allocate(1, 1, 0.01);
  d.derinclb.allocate(1, 1, 0.0);
  d.forcen.allocate(1, 1, 3);
  d.derincmul.allocate(1, 1, 1.0);
  d.dermthd.allocate(1, 1, 1);
  d.splitthresh.allocate(1, 1, 0.0);
  d.splitreldiff.allocate(1, 1, 0.0);
  d.splitaction.allocate(1, 1, 0);
  int ifail = 0;
  store_parallel_register_(ifail, 2, master_->parameters(), 1, d.pval, d.parregfile);
  // The base run is a batch of its own, so the arrays shrink to one run.
  prepare_arrays(1);
  ASSERT_EQ(batch(1), 0) << message();
  KaldArray<double> base;
  base.allocate(1, 3);
  // Copied out now, because the batch of four reuses place 1 of the register.
  retrieve_parallel_register_(ifail, 3, master_->observations(), 1, base, d.obsregfile);

  template_tables tables;
  tables.tplwidth.allocate(1, 2, 14);
  tables.tplword.allocate(1, 2);
  KaldArray<std::int32_t> flags, codes;
  flags.allocate(1, 1, 0);
  codes.allocate(1, 4, 0);
  // Four runs are needed: two varied values for each of the two parameters.
  prepare_arrays(4);
  KaldArray<double> parset, work, previous;
  parset.allocate(1, 2);
  work.allocate(1, 3);
  previous.allocate(1, 3);
  // Entry 0 is only there so that the index equals the parameter number.
  KaldArray<double> columns[3];
  for (auto& c : columns) c.allocate(1, 3, 0.0);
  std::int32_t split = 0;
  // Phase 1 stores the varied parameter sets and counts the runs, the batch makes them, and phase
  // 2 turns the results into columns. The counter starts again at 0 so that phase 2 goes through
  // the same run numbers.
  for (int phase = 1; phase <= 2; ++phase) {
    int counter = 0;
    for (int ipar = 1; ipar <= 2; ++ipar) {
      int done = 0;
      derclc_(ifail, 0, 3, ipar, 2, 3, 0, 0, d.pval, d.parlbnd, d.parubnd, d.itrans, d.scale,
              d.offset, d.ipargp, parset, tables.tplwidth, tables.tplword, d.apar, flags, base,
              columns[ipar], work, d.cline.span(), counter, phase, codes, done, previous, split,
              master_->parameters(), master_->observations());
      ASSERT_EQ(ifail, 0) << message();
    }
    EXPECT_EQ(counter, 4);
    if (phase == 1) {
      ASSERT_EQ(batch(4), 0) << message();
    }
  }
  // At a = 2 and b = 3 the derivatives by a are 2a + b = 7, -1 and 1, and those by b are a = 2, 6b
  // = 18 and 1. The outputs are at most quadratic, so a parabola through three points is exact but
  // for rounding.
  const double expected[3][3] = {{0, 0, 0}, {7.0, -1.0, 1.0}, {2.0, 18.0, 1.0}};
  for (int ipar = 1; ipar <= 2; ++ipar) {
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(columns[ipar](j), expected[ipar][j - 1], 1e-9) << ipar << " " << j;
  }

  ::testing::internal::CaptureStdout();
  qorfin_();
  const std::string stats = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(stats.find("Speedup"), std::string::npos) << stats;
  for (auto& p : programs_) {
    // qorfin_ has to end the slaves in an orderly way: each program must leave by itself with
    // status 0 within 20 s.
    EXPECT_EQ(p->wait(20000), 0) << p->err();
  }
  const Lines record = read_lines("case.rmr");
  EXPECT_NE(std::find(record.begin(), record.end(), " QORSTATS:-"), record.end());
}
#endif

}  // namespace
}  // namespace kald

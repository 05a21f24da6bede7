/*
 * Drives the file-based run scheduler from start-up to collected results with two shell scripts
 * acting as slaves. Parameter sets go into one register, doruns_ hands them to the slaves through
 * files in s1/ and s2/, and the outputs come back through a second register. No process runs in
 * the background: the scripted clock calls both scripts whenever the master sleeps, so the order
 * of events is repeatable. Marker files such as hang and fail_once make a slave misbehave, and the
 * tests then read the run management record to see how the master reacted.
 */
#include "file_run_scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "interface_check.h"
#include "model_interface_fixture.h"
#include "model_interface_state.h"
#include "run_clock.h"
#include "run_management_file.h"
#include "run_manager_state.h"
#include "scripted_clock.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::Lines;
using testing::ModelInterfaceTest;
using testing::read_file;
using testing::read_lines;
using testing::scripted_clock;
using testing::write_lines;

// Two fake slaves in "s1/" and "s2/" that act whenever the master waits.
class FileRunSchedulerTest : public ModelInterfaceTest {
 protected:
  void SetUp() override {
    ModelInterfaceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked for here.
    if (HasFatalFailure()) return;
    for (const char* dir : {"s1", "s2"}) {
      std::filesystem::create_directory(dir);
      std::filesystem::copy_file(std::string(SUITE_TEST_DIR) + "/fake_kslave.sh",
                                 std::string(dir) + "/fake_kslave.sh");
    }
    // One sleep of the master gives each slave one turn, s1 before s2, and both scripts have ended
    // before the master goes on. The ASSERT inside leaves only this lambda; the test itself
    // continues with the failure recorded.
    clock_.on_sleep = [](int) {
      for (const char* dir : {"s1", "s2"}) {
        const std::string command = std::string("cd ") + dir + " && sh fake_kslave.sh";
        ASSERT_EQ(std::system(command.c_str()), 0);
      }
    };
    case_block() = "case";
    // A model with one parameter and one observation: the template puts p1 into model.in, and the
    // instruction reads o1 after "y=" in model.out.
    set_parameters({{"p1", 1.5}});
    set_observations({"o1"});
    set_templates({{"m.tpl", "model.in"}});
    set_instructions({{"m.ins", "model.out"}});
    write_lines("m.tpl", {"ktf #", "#p1                 #"});
    write_lines("m.ins", {"kif @", "@y=@ !o1!"});
    kalddata.precis = 1;
    int ifail = 0;
    // Fills tables_ and set_ from the files written above; run_batch later passes both on to the
    // scheduler.
    ioctl_(ifail, 0, tables_, set_);
    ASSERT_EQ(ifail, 0) << message();
    parameters_.open(ifail, register_kind::parameters, kalddata.parregfile);
    observations_.open(ifail, register_kind::observations, kalddata.obsregfile);
    std::int32_t seconds = 0;
    getsecs_(seconds, 1);
  }

  // The file-based start-up on "case.rmf" with slaves s1 and s2; the screen output.
  std::string start_up() {
    // The 2 is the number of slaves, each with a name and a folder. The 0 after it means that no
    // file lists follow, so they are built from the folder and the model's file names, for example
    // s2/ and model.in.
    write_lines("case.rmf", {"prf", "2 0 1", "s1 s1", "s2 s2", "1 1"});
    std::int32_t slaves = 0, filelist = 0;
    int ifail = 0;
    // The order matters: this call yields the slave count and the file-list setting, slavdat2_
    // uses the count to fill table_ and opens the record file, and the later calls work on the
    // filled table.
    slavdat1_(ifail, slaves, filelist, kalddata.cline.span(), 1, parlam_, runrepeat_, slow_fac_);
    EXPECT_EQ(ifail, 0) << message();
    ::testing::internal::CaptureStdout();
    slavdat2_(ifail, slaves, table_, kalddata.cline.span(), "case.rmr");
    const std::string screen = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ifail, 0) << message();
    build_slave_file_lists(ifail, filelist, table_, kalddata.cline.span());
    EXPECT_EQ(ifail, 0);
    writslv2_(ifail, slaves, parlam_, runrepeat_, table_, kalddata.cline.span(), slow_fac_);
    EXPECT_EQ(ifail, 0) << message();
    return screen;
  }

  // A batch of the parameter sets `sets`; ifail.
  int run_batch(const std::vector<double>& sets) {
    KaldArray<double> p;
    p.allocate(1, 1);
    int ifail = 0;
    // Runs are numbered from 1, in the parameter register as well as in the observation register
    // that output() reads.
    for (std::size_t r = 1; r <= sets.size(); ++r) {
      p(1) = sets[r - 1];
      store_parallel_register_(ifail, 1, parameters_, static_cast<int>(r), p, kalddata.parregfile);
    }
    file_batch batch;
    batch.nrun = static_cast<std::int32_t>(sets.size());
    file_run_context context{set_, tables_, parameters_, observations_};
    ::testing::internal::CaptureStdout();
    doruns_(ifail, batch, completed_, table_, runs_, slow_fac_, runrepeat_, context,
            kalddata.cline.span());
    // The screen text is kept for the tests, and ifail is returned unchecked so that the caller
    // can show message() with it.
    screen_ = ::testing::internal::GetCapturedStdout();
    return ifail;
  }

  // Fetches the result of run r from the observation register. The fake model returns the square
  // of its parameter, so a set of 2.0 should give 4.0.
  double output(int r) {
    KaldArray<double> y;
    y.allocate(1, 1);
    int ifail = 0;
    retrieve_parallel_register_(ifail, 1, observations_, r, y, kalddata.obsregfile);
    EXPECT_EQ(ifail, 0);
    return y(1);
  }

  // Record lines after the stamp that hold `text`.
  int record_count(const std::string& text) {
    (void)kald_units().flush(kalddata.irmr);
    int n = 0;
    for (const std::string& line : read_lines("case.rmr")) {
      // The stamp is three blanks and eleven characters of time, such as hh:mm:ss.ss, 14 in all.
      // The length is tested first because substr throws when its start lies beyond the end of the
      // string.
      n += line.size() > 14 && line.substr(14) == text;
    }
    return n;
  }

  std::vector<file_slave> table_;
  file_run_tables runs_;
  std::int32_t completed_ = 0;
  std::int32_t parlam_ = 0;
  std::int32_t runrepeat_ = 0;
  double slow_fac_ = 0.0;
  std::string screen_;
  scripted_clock clock_;
  // Declared after clock_ because it refers to it; members are destroyed in reverse order, so the
  // scripted clock outlives its use.
  scoped_kald_clock use_{clock_};
  template_tables tables_;
  instruction_set set_;
  run_register parameters_;
  run_register observations_;
};

TEST_F(FileRunSchedulerTest, TwoScriptedSlavesCompleteABatch) {
  const std::string screen = start_up();
  EXPECT_EQ(waitint, 100);
  EXPECT_NE(screen.find(" - slave \"s1\" has been detected.\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n All slaves are alive.\n"), std::string::npos) << screen;
  // The ready file passes the wait interval on to the slave, right-aligned in ten columns.
  EXPECT_EQ(read_file("s1/kald.rdy"), "       100\n");
  EXPECT_EQ(table_[1].input_files[0].trimmed(), "s2/model.in");

  // Opened before the batch because the scheduler reports its progress on this unit.
  ASSERT_EQ(kald_units().open(kalddata.ijrf, "jacob.runs", FileAction::write), 0);
  const std::vector<double> sets = {1.5, 2.0, 3.25};
  ASSERT_EQ(run_batch(sets), 0) << message();
  EXPECT_EQ(completed_, 3);
  EXPECT_EQ(modcal[1], 3);
  for (int r = 1; r <= 3; ++r) EXPECT_DOUBLE_EQ(output(r), sets[r - 1] * sets[r - 1]) << r;
  // Everything is closed before the files are read, so that buffered lines are on disk.
  kald_units().close_all();
  EXPECT_EQ(read_lines("jacob.runs").back(), "    3 Jacobian runs completed.");
  const Lines record = read_lines("case.rmr");
  // Either slave may take any of the runs, so the pattern accepts both names. Three matches for
  // three runs also show that no run was started twice.
  const std::regex commencing(
      R"(^   \d\d:\d\d:[ \d]\d\.\d\d:- slave "s[12]" commencing model run\.$)");
  int starts = 0;
  for (const std::string& line : record) starts += std::regex_match(line, commencing);
  EXPECT_EQ(starts, 3);
  EXPECT_NE(std::find(record.begin(), record.end(), " - slave \"s2\" has been detected."),
            record.end());
  EXPECT_NE(std::find(record.begin(), record.end(), " REPEAT TROUBLESOME MODEL RUNS : yes"),
            record.end());
}

TEST_F(FileRunSchedulerTest, FaultyRunManagementFileNamesItsLine) {
  struct file_case {
    Lines lines;
    std::string message;
  };
  // slavdat1_ accepts both files; the faults appear only in the steps after it. The huge count has
  // to end in a message about the file's end, reached after four lines.
  const file_case cases[] = {
      // Lines 1 and 2, two slave lines and the run times: the file lists begin at line 6.
      {{"prf", "2 3 1", "s1 s1", "s2 s2", "1 1", "in.1", " ", "in.2", "out.2"},
       "Error reading line 7 of file case.rmf: incorrect data type or data missing."},
      // A slave count far beyond the file's lines ends at the file's end.
      {{"prf", "2000000000 0 1", "s1 s1", "s2 s2"}, "Unexpected end to file case.rmf: data missing."},
  };
  for (const file_case& c : cases) {
    write_lines("case.rmf", c.lines);
    std::int32_t slaves = 0, filelist = 0;
    int ifail = 0;
    slavdat1_(ifail, slaves, filelist, kalddata.cline.span(), 1, parlam_, runrepeat_, slow_fac_);
    ASSERT_EQ(ifail, 0) << message();
    ::testing::internal::CaptureStdout();
    slavdat2_(ifail, slaves, table_, kalddata.cline.span(), "case.rmr");
    // Called only if the table was filled, so that it cannot replace the first failure's ifail.
    if (ifail == 0) build_slave_file_lists(ifail, filelist, table_, kalddata.cline.span());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(message(), c.message);
    // The next case writes and opens the same file names again.
    kald_units().close_all();
  }
}

TEST_F(FileRunSchedulerTest, OverdueSlaveIsOvertakenAndItsLateResultIgnored) {
  start_up();
  // The marker keeps s1 from finishing, so the single run can be completed only by s2.
  write_lines("s1/hang", {});
  ASSERT_EQ(run_batch({2.0}), 0) << message();
  EXPECT_DOUBLE_EQ(output(1), 4.0);
  EXPECT_EQ(record_count(":- slave \"s1\" commencing model run."), 1);
  EXPECT_EQ(record_count(":- slave \"s2\" commencing model run because slave \"s1\" is overdue."),
            1);
  // The slave still busy must announce itself again before it gets another run.
  EXPECT_EQ(table_[0].status, -999);
  // s1 can now finish its old run with parameter 2.0. If that late result were taken for a run of
  // the new batch, 4.0 would appear in place of 9.0 or 16.0.
  std::filesystem::remove("s1/hang");
  ASSERT_EQ(run_batch({3.0, 4.0}), 0) << message();
  EXPECT_DOUBLE_EQ(output(1), 9.0);
  EXPECT_DOUBLE_EQ(output(2), 16.0);
}

TEST_F(FileRunSchedulerTest, ResultThatCannotBeReadIsRetriedThenRunAgain) {
  start_up();
  write_lines("s1/fail_once", {});
  // With s2 held up, the result has to come from s1, including the repeated run.
  write_lines("s2/hang", {});
  ASSERT_EQ(run_batch({2.0}), 0) << message();
  EXPECT_DOUBLE_EQ(output(1), 4.0);
  EXPECT_EQ(
      record_count(
          ":- problem (either model or communications) in reading results from slave \"s1\"."),
      2);
  EXPECT_EQ(record_count(":- problems continuing with run on slave \"s1\". Will run model again."),
            1);
  EXPECT_NE(screen_.find("  Will carry out run again.\n"), std::string::npos) << screen_;
  // Two failed readings of the same result count as one failure of run 1; the index is the run
  // number.
  EXPECT_EQ(runs_.fail_count[1], 1);
}

TEST_F(FileRunSchedulerTest, AfterAFailedReadingTheOtherSlavesAreCheckedFirst) {
  start_up();
  // Only s1 misbehaves here, so s2 has its result ready while s1's is being tried again.
  write_lines("s1/fail_once", {});
  ASSERT_EQ(run_batch({2.0, 3.0}), 0) << message();
  EXPECT_DOUBLE_EQ(output(1), 4.0);
  EXPECT_DOUBLE_EQ(output(2), 9.0);
  (void)kald_units().flush(kalddata.irmr);
  // The group captures the text after the stamp, which leaves the times out of the comparison.
  // Start-up lines carry no stamp, so they do not match and are skipped.
  const std::regex stamped(R"(^   \d\d:\d\d:[ \d]\d\.\d\d(:- .*)$)");
  Lines events;
  std::smatch m;
  for (const std::string& line : read_lines("case.rmr")) {
    if (std::regex_match(line, m, stamped)) events.push_back(m[1]);
  }
  // The whole sequence is compared, so an additional event or a changed order fails the test too.
  // The slaves act in a fixed order, which makes such an exact list possible.
  const Lines expected = {
      ":- slave \"s1\" commencing model run.",
      ":- slave \"s2\" commencing model run.",
      ":- slave \"s1\" finished execution; reading results.",
      ":- problem (either model or communications) in reading results from slave \"s1\".",
      ":- problem (either model or communications) in reading results from slave \"s1\".",
      ":- problems continuing with run on slave \"s1\". Will run model again.",
      // s2's result, ready meanwhile, is taken before run 1 goes out again.
      ":- slave \"s2\" finished execution; reading results.",
      ":- slave \"s1\" commencing model run.",
      ":- slave \"s1\" finished execution; reading results.",
  };
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace kald

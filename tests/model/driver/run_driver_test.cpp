// The run driver and its handler, through a simulation object whose start-up or one time-loop
// member acts as a test case needs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "event_cycle.h"
#include "model_state.h"
#include "run_results.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_messages.h"
#include "veska_sim.h"

namespace {

namespace fs = std::filesystem;

using veska_messages::kPremature;

using small_watershed::kRunnableProject;

// What the first pass prints when the event starts: the project gives no duration, which is
// warned about, so the event is over at once.
const std::string kNoLength =
    "Warning: TOT_TIME is not given or is 0 minutes: the run has no length.\n";
// Built from kNoLength, which must therefore be defined above it: constants of one source file are
// initialised in the order they stand.
const std::string kEventStart = "Initialized Arrays\nsimulation duration 0 minutes\n" + kNoLength;
// Printed later in the same pass than the outlet-peak member, so cases that stop the run at that
// member expect kEventStart without these lines.
const std::string kEventLines =
    "event  1 elapsed time     0.00   6/01/2005 00:00:00 Qout=      0.00000000 cms\n"
    "Event   1 is over due to single event criteria \n";

// What a run prints after its start-up lines.
std::string after_startup(const std::string& out) {
  // Anchored at the start of the output, so the length of the match is also the offset where the
  // rest begins.
  static const std::regex kStartup(
      "^reading run parameters from project file: p\\.prj\n\nfinished reading project "
      "file\n"
      "reading watershed mask from file: m\\.asc\nnumber of grid cells in watershed: 4\n"
      "reading elevation map from file: e\\.asc\noutlet is in grid cell: 3\n"
    "building cell to cell connectivity information\n"
      "total time to init\\(s\\): +[0-9]+\\.[0-9]\n");
  std::smatch found;
  // Unmatched output comes back whole, so the caller's comparison fails with the full text in view
  // instead of an empty string.
  if (!std::regex_search(out, found, kStartup)) return out;
  return out.substr(found.length(0));
}

using action = std::function<void(veska_sim&)>;

// Finds a loop step by its function, so the tests do not depend on its position in the table. An
// unknown member fails the test and yields 0, a valid index, so that the caller can go on.
std::size_t member_index(void (veska_sim::*member)()) {
  for (std::size_t k = 0; k < veska_sim::kLoopMemberCount; ++k) {
    if (veska_sim::kLoopSteps[k].member == member) return k;
  }
  ADD_FAILURE() << "member not in the loop";
  return 0;
}

// Runs the real simulation and lets a test step in at two points: after start-up and after one
// chosen loop member. It also records the analyzer phases and counts the calls of the finish
// output, so a test can tell which way the driver ended the run.
class scripted_sim : public veska_sim {
 public:
  action after_init;
  // Has no effect while member_action is empty, so the default of 0 does not touch the first
  // member.
  std::size_t acting_member = 0;
  action member_action;
  std::vector<int64_t> analyzer_phases;
  int finish_output_calls = 0;

  void main_veska_init(const char* project_file, run_results* sink, const char* mode) override {
    veska_sim::main_veska_init(project_file, sink, mode);
    // Called inside the overridden start-up, so whatever the action throws or stores reaches the
    // driver as if start-up itself had done it.
    if (after_init) after_init(*this);
  }
  void do_analyzers(int64_t phase) override {
    // Noted before the real call, so a phase that throws is still on record; the finish counter
    // below does the same.
    analyzer_phases.push_back(phase);
    veska_sim::do_analyzers(phase);
  }
  void main_finish_output() override {
    ++finish_output_calls;
    veska_sim::main_finish_output();
  }

 protected:
  void run_loop_member(std::size_t index) override {
    veska_sim::run_loop_member(index);
    // Acts after the real member, so a code or flag it sets is not overwritten by that member. It
    // acts again on each further pass.
    if (index == acting_member && member_action) member_action(*this);
  }
};

// Each test runs in a fresh folder, where the finish appends to out_time.out.
class RunDriverTest : public ::testing::Test {
 protected:
  // Must stay above dir_, which is initialised from it. SetUp writes p.prj by a relative name and
  // the maps through dir_, so both have to mean the same folder.
  working_folder folder_;
  const fs::path dir_ = folder_.path();

  void SetUp() override {
    std::ofstream("p.prj") << kRunnableProject;
    small_watershed::write_maps(dir_);
  }

  // A missing file gives an empty string, which the line pattern then rejects.
  std::string out_time() {
    std::ifstream in(dir_ / "out_time.out");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The process number leads the run-time line when the run has several threads.
const std::regex kDriverRunEnd(
    "(0: )?Run time: [ 0-9]{3}\\.[0-9]{2}\\(s\\) \nVESKA Terminated\\.\n");
// Used with regex_match, which must cover the whole text: a second line in the file would fail the
// check.
const std::regex kOutTimeLine("total time \\(s\\): [ 0-9]{5}\\.[0-9]{2}\n");

// One row per way a step can report. Thrown values, a stop request and a stored positive code end
// the run early, with the premature line and no finish; a warning and a negative code let it go on
// to the finish.
TEST_F(RunDriverTest, HandlesEveryWayOfReporting) {
  // One way of reporting and its expected traces. The phases leave out the leading 8, which the
  // loop below adds.
  struct report_case {
    const char* name;
    bool in_startup;  // else the outlet-peak member acts
    action act;
    std::string printed;  // after "Running...." for loop members
    bool finished;        // the finish ran: run-time line and out_time.out line
    int64_t code;
    std::vector<int64_t> phases;
    int finish_outputs;
  };
  const std::vector<report_case> cases = {
      {"warning in start-up",
       true,
       [](veska_sim& s) {
         // A warning handled by main_err prints its text and the run carries on, ending with code
         // 0 and not 55.
         s.err.code = 55;
         s.err.main_err();
       },
       "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\nRunning...." +
           kEventStart + kEventLines,
       true,
       0,
       {4, 1, 16},
       1},
      {"free text and 400",
       false,
       [](veska_sim& s) {
         // With code 400 the text already placed in the message is what gets printed, after an
         // empty line.
         s.err.message << "Error: boom\n";
         throw 400;
       },
       "Running...." + kEventStart + "\nError: boom\n" + kPremature,
       false,
       400,
       {},
       0},
      {"thrown integer code",
       false,
       [](veska_sim&) { throw 147; },
       "Running...." + kEventStart +
           "\nPremature end-of-file in the lowspot input file.\n"
           "No SPOT cards encountered before end of file.\n" +
           kPremature,
       false,
       147,
       {},
       0},
      {"thrown copy of own record",
       false,
       [](veska_sim&) {
         // A record separate from the simulation's own: its code and text must both come through
         // the throw.
         err_struct own;
         own.code = 400;
         own.message << "Error: x\n";
         throw own;
       },
       "Running...." + kEventStart + "\nError: x\n" + kPremature,
       false,
       400,
       {},
       0},
      {"thrown record without a code",
       true,
       [](veska_sim&) {
         // The code is left unset, so the driver has to supply the general 400. Thrown in
         // start-up, it also shows that "Running...." has not been printed by then.
         err_struct own;
         own.message << "lost\n";
         throw own;
       },
       "\nlost\n" + kPremature,
       false,
       400,
       {},
       0},
      {"stored code with stop request",
       false,
       [](veska_sim& s) {
         // No text is given, so just an empty line comes before the premature line, and the code
         // is returned unchanged.
         s.err.code = 4000;
         s.err.stop = 1;
       },
       "Running...." + kEventStart + "\n" + kPremature,
       false,
       4000,
       {},
       0},
      {"smallest code stored without stop request",
       false,
       [](veska_sim& s) { s.err.code = 1; },
       "Running...." + kEventStart + "\nError: Can't open file debug.out\n" + kPremature,
       false,
       1,
       {},
       0},
      {"thrown -1 with nothing stored",
       false,
       [](veska_sim&) { throw -1; },
       "Running...." + kEventStart + kPremature,
       false,
       400,
       {},
       0},
      {"thrown boolean", true, [](veska_sim&) { throw false; }, kPremature, false, 400, {}, 0},
      {"memory exhausted",
       false,
       [](veska_sim&) { throw std::bad_alloc(); },
       "Running...." + kEventStart + "\nError: not enough memory to continue the run.\n" +
           kPremature,
       false,
       400,
       {},
       0},
      {"negative code without stop",
       false,
       [](veska_sim& s) { s.err.code = -2; },
       "Running...." + kEventStart + kEventLines,
       true,
       -2,
       {4, 1, 32},
       0},
  };
  // This member runs once the event has started but before the end-of-event check, which gives the
  // failing rows a fixed point in the output.
  const std::size_t peak = member_index(&veska_sim::mainloop_trap_hyd_peak);
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the line of the case before; otherwise the file's presence would say nothing about
    // this run.
    fs::remove(dir_ / "out_time.out");
    int64_t code = 0;
    std::vector<int64_t> phases;
    int finish_outputs = 0;
    ::testing::internal::CaptureStdout();
    {
      // Lives in an inner block so that it is destroyed before the output is collected: text
      // printed by its destructor would count too. The results are therefore copied out first.
      scripted_sim sim;
      if (c.in_startup) {
        sim.after_init = c.act;
      } else {
        sim.acting_member = peak;
        sim.member_action = c.act;
      }
      code = sim.main_veska("p.prj", nullptr, "p.prj");
      phases = sim.analyzer_phases;
      finish_outputs = sim.finish_output_calls;
    }
    const std::string out = after_startup(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(code, c.code);
    // Start-up always runs the analyzers' phase 8.
    std::vector<int64_t> expected_phases = {8};
    expected_phases.insert(expected_phases.end(), c.phases.begin(), c.phases.end());
    EXPECT_EQ(phases, expected_phases);
    EXPECT_EQ(finish_outputs, c.finish_outputs);
    if (c.finished) {
      // Must be an ASSERT: substr on the next line throws when the output is shorter than the
      // expected start. The rfind from position 0 tests for a prefix.
      ASSERT_EQ(out.rfind(c.printed, 0), 0u) << out;
      EXPECT_TRUE(std::regex_match(out.substr(c.printed.size()), kDriverRunEnd)) << out;
      EXPECT_TRUE(std::regex_match(out_time(), kOutTimeLine)) << out_time();
    } else {
      // A failed run is compared in full, so a run-time line or a second message would show up
      // here.
      EXPECT_EQ(out, c.printed);
      EXPECT_FALSE(fs::exists(dir_ / "out_time.out"));
    }
  }
}

// Checks the value a shell would see. 400 - 256 = 144 and 4000 - 15 x 256 = 160, while -2 wraps to
// 254. 256, 512 and -256 have a low byte of zero, which would read as success, so they become 1.
TEST(ExitStatus, KeepsTheLowEightBitsButNeverZeroForAFailedRun) {
  const std::pair<int64_t, int> rows[] = {{0, 0},      {1, 1},    {55, 55}, {300, 44}, {400, 144},
                                          {4000, 160}, {-2, 254}, {256, 1}, {512, 1},  {-256, 1}};
  for (const auto& [code, status] : rows) EXPECT_EQ(exit_status_of(code), status) << code;
}

// Holds the run flag by hand for 100 passes, since the project's event would end in the first one,
// and checks that the timer table appears once and just in the talkative case.
TEST_F(RunDriverTest, LoopRunsWhileTheRunFlagIsHeldAndPrintsTheTimersAtPass100) {
  struct quiet_case {
    const char* name;
    int64_t quiet;
    int64_t super_quiet;
    bool timers_printed;
  };
  const quiet_case cases[] = {
      {"talkative", 0, 0, true}, {"quiet", 1, 0, false}, {"super quiet", 0, 1, false}};
  // Seven rows of three timers and a last row of two: 23 entries. Adding or removing a timed loop
  // member changes this shape.
  const std::regex timer_table(
      "Main Loop:\n"
      "(( ?[0-9]{1,2}: [0-9]+\\.[0-9]{6}\t){3}\n){7}"
      "( ?[0-9]{1,2}: [0-9]+\\.[0-9]{6}\t){2}\n");
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t passes = 0;
    ::testing::internal::CaptureStdout();
    {
      scripted_sim sim;
      sim.after_init = [&](veska_sim& s) {
        // Set after start-up, so the start-up lines are printed alike in all three cases and
        // after_startup can cut them off.
        s.state->quiet = c.quiet;
        s.state->super_quiet = c.super_quiet;
      };
      sim.acting_member = member_index(&veska_sim::mainloop_check_end_of_event);
      // Replaces the verdict of the end-of-event check. The flag stays 1 up to pass 99 and drops
      // to 0 at pass 100, so the loop ends after exactly 100 passes.
      sim.member_action = [](veska_sim& s) { s.state->run_flag = s.pass_count < 100 ? 1 : 0; };
      EXPECT_EQ(sim.main_veska("p.prj", nullptr, "p.prj"), 0);
      passes = sim.pass_count;
      EXPECT_EQ(sim.state->pass_count, 100);
    }
    const std::string out = after_startup(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(passes, 100);
    std::smatch table;
    const bool found = std::regex_search(out, table, timer_table);
    EXPECT_EQ(found, c.timers_printed) << out;
    if (found) {
      // The search goes on just past the first table; a second one would mean the timers were
      // printed at more than one pass.
      EXPECT_EQ(out.find("Main Loop:", table.position() + 1), std::string::npos);
    }
    // The progress word must open the remaining output in the talkative and quiet cases; super
    // quiet removes it.
    EXPECT_EQ(out.find("Running...."), c.super_quiet ? std::string::npos : 0u);
  }
}

TEST_F(RunDriverTest, CalibrationSwitchesMakeTheRunCalibrationQuiet) {
  struct mode_case {
    const char* mode;
    int64_t quiet;
  };
  // The switch has to match as a whole: "-slmx" and "-s" resemble "-slm" but leave the run
  // talkative, as do a project name and a null mode.
  const mode_case cases[] = {{"-slm", 1},  {"-ms", 1}, {"-tr", 1},   {"-mlsl", 1},
                             {"-slmx", 0}, {"-s", 0},  {"p.prj", 0}, {nullptr, 0}};
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.mode != nullptr ? c.mode : "(none)");
    ::testing::internal::CaptureStdout();
    veska_sim sim;
    sim.main_veska("p.prj", nullptr, c.mode);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The setting is held twice, in the model state and in the simulation object, and the two must
    // agree.
    EXPECT_EQ(sim.state->calibration_quiet, c.quiet);
    EXPECT_EQ(sim.calib_quiet, c.quiet);
    // Calibration-quiet runs print neither the progress word nor the run time; the warning of
    // a run of no length and why the event ended are printed in every run.
    EXPECT_EQ(
        out == kNoLength + "Event   1 is over due to single event criteria \nVESKA Terminated.\n",
        c.quiet == 1)
        << out;
  }
}

TEST_F(RunDriverTest, BorrowedSinkIsNeverFreedByTheRun) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing run" : "successful run");
    // The test owns this sink on the heap. Both a successful and a failing run must leave it alive
    // for the delete at the end.
    auto* sink = new run_results;
    ::testing::internal::CaptureStdout();
    {
      scripted_sim sim;
      sim.after_init = [&](veska_sim& s) {
        // Checked from within the run, after start-up: the caller's sink is in use, optimising is
        // switched on and the object does not count the sink as its own.
        EXPECT_EQ(s.state->calib_results, sink);
        EXPECT_EQ(s.state->optimize, 1);
        EXPECT_FALSE(s.sink_owned);
      };
      if (failing) {
        sim.acting_member = member_index(&veska_sim::mainloop_Do_Time_Step);
        sim.member_action = [](veska_sim&) { throw 400; };
      }
      EXPECT_EQ(sim.main_veska("p.prj", sink, "-slm"), failing ? 400 : 0);
      // On both paths the state has let go of the sink when the run ends, before the simulation
      // object is destroyed.
      EXPECT_EQ(sim.state->calib_results, nullptr);
    }
    ::testing::internal::GetCapturedStdout();
    delete sink;  // a second release would be reported by the address sanitizer
  }
}

// Covers init and finalize called separately, without main_veska. Success returns true with the
// code back at 0, even after a warning; failure leaves as a thrown bool, with the details in the
// error record.
TEST_F(RunDriverTest, InitAndFinalizeReportFailureByThrowingFalse) {
  ::testing::internal::CaptureStdout();
  {
    scripted_sim warned;
    warned.after_init = [](veska_sim& s) {
      s.err.code = 55;
      s.err.main_err();
    };
    EXPECT_TRUE(warned.init_veska("p.prj", nullptr, "p.prj"));
    EXPECT_EQ(warned.err.code, 0);
    EXPECT_TRUE(warned.finalize_veska());
    EXPECT_EQ(warned.err.code, 0);
  }
  {
    scripted_sim failed;
    failed.after_init = [](veska_sim&) {
      err_struct own;
      own.message << "Error: bad map\n";
      throw own;
    };
    EXPECT_THROW(failed.init_veska("p.prj", nullptr, "p.prj"), bool);
    // The thrown record carried no code, so the simulation's own record holds the general 400 for
    // the caller to read after the exception.
    EXPECT_EQ(failed.err.code, 400);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nError: bad map\n"), std::string::npos) << out;
  // The text of the error is printed, but the premature line is not: on this path the caller
  // decides what happens next.
  EXPECT_EQ(out.find("VESKA ending prematurely"), std::string::npos) << out;
}

TEST_F(RunDriverTest, RunTimeFileIsNamedThroughTheReplacementLayer) {
  ::testing::internal::CaptureStdout();
  {
    veska_sim sim;
    // Batch mode and number are set before the run, which then writes its run-time file under a
    // four-digit prefix: 3 gives 0003_. The plain name must not appear beside it.
    sim.replace.SetBatchMode(1);
    sim.replace.SetBatchNum(3);
    EXPECT_EQ(sim.main_veska("p.prj", nullptr, "p.prj"), 0);
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(dir_ / "0003_out_time.out"));
  EXPECT_FALSE(fs::exists(dir_ / "out_time.out"));
}

// Guards against state shared between objects: each starts at pass 0, makes one pass and has a
// replacement layer that reports to its own error record.
TEST_F(RunDriverTest, SimulationObjectsBuiltOneAfterAnotherAreIndependent) {
  ::testing::internal::CaptureStdout();
  for (int run = 0; run < 3; ++run) {
    veska_sim sim;
    EXPECT_EQ(sim.pass_count, 0);
    EXPECT_EQ(sim.replace.err, &sim.err);
    EXPECT_EQ(sim.main_veska("p.prj", nullptr, "p.prj"), 0);
    EXPECT_EQ(sim.pass_count, 1);
    // The timers are gone once the run has ended, while the object itself still exists.
    EXPECT_EQ(sim.step_timers, nullptr);
  }
  ::testing::internal::GetCapturedStdout();
  std::ifstream in(dir_ / "out_time.out");
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  // The file is appended to, not rewritten, so three runs in the same folder leave three lines.
  EXPECT_EQ(lines, 3);
}

}  // namespace

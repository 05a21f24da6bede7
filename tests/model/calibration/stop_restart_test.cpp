/*
 * Checks how a calibration run ends and how it resumes. Tables of phi histories drive the stopping
 * rules for the whole search and for the lambdas of one iteration, comparing the decision with the
 * text sent to both screen and record file. The restart tests write the search state, read it into
 * a fresh record and compare, then try a truncated, an uncreatable and a missing file. The
 * stop-file tests work on a file in the current folder, so they need a scratch working folder.
 * Paths that end the process run as death tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration_core.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// Baseline limits for the tables below, whose expected results depend on these numbers; a test
// overrides single fields on its own copy. The braces zero the plain fields not set here.
KALDControlFile stop_settings() {
  KALDControlFile k{};
  k.nphistp = 3;
  k.phiredstp = 0.01;
  k.nphinored = 3;
  k.relparstp = 0.005;
  k.nrelpar = 3;
  k.numlam = 10;
  k.phiratsuf = 0.3;
  k.phiredlam = 0.01;
  return k;
}

// Runs a test with its screen text captured and returns both the screen and record texts.
struct captured {
  std::string screen;
  std::string record;
};

// Hands the body an open record file and collects what it prints. Calls cannot be nested, because
// googletest allows one stdout capture at a time.
template <class F>
captured capture(F&& body) {
  scratch_folder folder;
  std::FILE* rec = std::fopen(folder.file("case.rec").c_str(), "w");
  ::testing::internal::CaptureStdout();
  body(rec);
  captured out;
  out.screen = ::testing::internal::GetCapturedStdout();
  // Closing flushes the buffered text; reading the file before this could miss some of it.
  std::fclose(rec);
  out.record = read_file(folder.file("case.rec"));
  return out;
}

// The table also fixes the priority of the criteria. The first case meets the close-phis rule,
// (5.02 - 5.0) / 5.02 = 0.004 against 0.01, and the small-change rule, 5 against 3, yet only the
// zero message may appear. Its phi of 1e-31 shows that a tiny value counts as zero.
TEST(StopCheck, ReportsOnlyTheFirstCriterionThatHolds) {
  struct test_case {
    const char* what;
    int64_t iteration, lowest_iteration, small_changes;
    std::vector<double> history;  // 1-based
    double lowest, phi;
    int64_t stop;
    std::string message;
  };
  const std::string calls = "Total Model Calls:\t17\n";
  // Two pairs of cases pin the limits. Iteration 7 with the lowest phi at 3 is a gap of 4 and
  // stops, while a lowest at 4 is a gap of 3, equal to nphinored, and goes on. A small-change
  // count of 3 equals nrelpar and stops, while 2 goes on.
  const std::vector<test_case> cases = {
      {"zero objective first",
       4,
       4,
       5,
       {0, 10, 5.02, 5.01, 5.0},
       5.0,
       1e-31,
       1,
       "Optimization complete: the objective function equals zero\n" + calls},
      {"lowest phis close",
       4,
       4,
       0,
       {0, 10, 5.02, 5.01, 5.0},
       5.0,
       5.0,
       1,
       "Optimization complete: the  3 lowest phi's are within a relative distance\n"
       "                       of each other of 0.010000\n" +
           calls},
      {"no reduction since lowest",
       7,
       3,
       0,
       {0, 10, 9, 1, 2, 3, 4, 5},
       1.0,
       5.0,
       1,
       "Optimization complete:   3 optimization iterations have elapsed since lowest\n"
       "                       phi was achieved.\n" +
           calls},
      {"reduction recent enough", 7, 4, 0, {0, 10, 9, 8, 1, 3, 4, 5}, 1.0, 5.0, 0, ""},
      {"small parameter changes",
       2,
       2,
       3,
       {0, 10, 5},
       5.0,
       5.0,
       1,
       "Optimization complete: relative parameter change less than 0.005000\n"
       "                       over 3 successive iterations.\n" +
           calls},
      {"go on", 2, 2, 2, {0, 10, 5}, 5.0, 5.0, 0, ""},
  };
  for (const test_case& c : cases) {
    KALDControlFile k = stop_settings();
    // Starts at a value the function never returns here, so an expected 0 proves that it was
    // written.
    int64_t stop = -1;
    const captured out = capture([&](std::FILE* rec) {
      StopCheck(rec, c.iteration, c.lowest_iteration, c.small_changes, c.history.data(), c.lowest,
                c.phi, k, stop, 17);
    });
    EXPECT_EQ(stop, c.stop) << c.what;
    EXPECT_EQ(out.screen, c.message) << c.what;
    EXPECT_EQ(out.record, c.message) << c.what;
  }

  // A relative distance equal to PHIREDSTP counts: (10 - 5) / 10 = 0.5.
  KALDControlFile k = stop_settings();
  k.nphistp = 2;
  k.phiredstp = 0.5;
  const double history[] = {0.0, 10.0, 5.0};
  int64_t stop = -1;
  const captured out =
      capture([&](std::FILE* rec) { StopCheck(rec, 2, 2, 0, history, 5.0, 5.0, k, stop, 17); });
  EXPECT_EQ(stop, 1);
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(out.record.rfind("Optimization complete: the  2 lowest phi's", 0), 0u) << out.record;
}

// A best of 0 means that more lambdas should be tried; otherwise it is the 1-based trial to keep.
// After 100, 90, 95 the rise ends the iteration and trial 2 is kept, not the latest one.
TEST(CheckToEndCurrentIteration, ChoosesTheTrialThatEndsTheLambdas) {
  struct test_case {
    const char* what;
    std::vector<double> trials;  // 1-based
    double phiredlam;
    int64_t best;
    std::string screen, record;
  };
  // The starting phi is 100, so phi must fall below 0.3 × 100 = 30 to be sufficient: 29 ends the
  // iteration and 50 does not. The step from 100 to 96 is a relative reduction of 0.04, which ends
  // it only because that case raises phiredlam to 0.05.
  const std::vector<test_case> cases = {
      {"one rise does not end", {0, 100, 120}, 0.01, 0, "", ""},
      {"rising after a fall",
       {0, 100, 90, 95},
       0.01,
       2,
       "No more lambdas: phi rising\n\n",
       "No more lambdas: phi rising\n\n"},
      {"small reduction",
       {0, 100, 96},
       0.05,
       2,
       "No more lambdas: relative phi reduction between lambdas less than 0.050000\n\n",
       "No more lambdas: relative phi reduction between lambdas less than 0.050000\n\n"},
      {"sufficient reduction",
       {0, 100, 29},
       0.01,
       2,
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n",
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n"},
      {"undelivered trials are never chosen", {0, NAN, 100, NAN}, 0.01, 0, "", ""},
      {"first trial sufficient",
       {0, 29},
       0.01,
       1,
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n",
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n"},
      {"large reduction between lambdas goes on", {0, 100, 50}, 0.01, 0, "", ""},
  };
  for (const test_case& c : cases) {
    KALDControlFile k = stop_settings();
    k.phiredlam = c.phiredlam;
    int64_t best = -1;
    const captured out = capture([&](std::FILE* rec) {
      // Slot 0 of the trials is unused, so the count passed is one less than the vector's size.
      CheckToEndCurrentIteration(rec, 100.0, static_cast<int64_t>(c.trials.size()) - 1,
                                 c.trials.data(), k, best);
    });
    EXPECT_EQ(best, c.best) << c.what;
    EXPECT_EQ(out.screen, c.screen) << c.what;
    EXPECT_EQ(out.record, c.record) << c.what;
  }
}

TEST(CheckToEndCurrentIteration, LastAllowedLambdaTakesLowestFiniteTrial) {
  const std::string message = "No more lambdas: allowed lambdas per iteration =  3\n\n";
  struct test_case {
    std::vector<double> trials;
    int64_t best;
  };
  // The third trial reaches numlam, so each case must end with the same message, even when no
  // trial is usable and best stays 0. A value of 2e30 is finite but is still treated as unusable.
  // In the first case the repeated 70 is a reduction of 0, below phiredlam, yet the message about
  // the limit is the one expected.
  for (const test_case& c : std::vector<test_case>{{{0, 80, 70, 70}, 3},  // last of equal ones
                                                   {{0, 80, NAN, 90}, 1},
                                                   {{0, NAN, 2e30, NAN}, 0}}) {
    KALDControlFile k = stop_settings();
    k.numlam = 3;
    // No positive phi lies below 0 times the starting phi, which keeps the sufficient-reduction
    // rule out of this test.
    k.phiratsuf = 0.0;
    int64_t best = -1;
    const captured out = capture([&](std::FILE* rec) {
      CheckToEndCurrentIteration(rec, 100.0, 3, c.trials.data(), k, best);
    });
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(out.record, message);
  }
}

// A record of two observations, one prior item, two parameters (one adjustable) and one group.
KALDControlFile restart_record() {
  // Writer and reader both start from this record so that their dimensions agree. Arrays hold one
  // element more than their count because index 0 is unused. The adjustable count is set directly,
  // not derived from the parameters.
  KALDControlFile k{};
  k.npar = 2;
  k.nobs = 2;
  k.nprior = 1;
  k.nobsgp = 1;
  k.nadj = 1;
  k.params.resize(3);
  k.obs.resize(3);
  k.obsgroups.resize(2);
  return k;
}

// Owns two matrices of three rows (two observations, then the prior item) by one adjustable
// column, both 1-based. The restart values only borrow the pointers, so they must not be used
// after the fixture is gone.
struct restart_fixture {
  double** jac = dmatrix(1, 3, 1, 1);
  double** perturbed = dmatrix(1, 3, 1, 1);
  restart_values v;
  restart_fixture() {
    v.jacobian = jac;
    v.jacobian_perturbed = perturbed;
    for (int i = 1; i <= 3; ++i) jac[i][1] = perturbed[i][1] = 0.0;
  }
  ~restart_fixture() {
    // The bounds must be the same as those given to dmatrix.
    free_dmatrix(jac, 1, 3, 1, 1);
    free_dmatrix(perturbed, 1, 3, 1, 1);
  }
  // A copy would free the same matrices a second time.
  restart_fixture(const restart_fixture&) = delete;
  restart_fixture& operator=(const restart_fixture&) = delete;
};

TEST(RestartFile, RoundTripRestoresSearchStateAndRecordFields) {
  working_folder folder;
  FileWrite fw;
  fw.rst_name = "case.rst";
  KALDControlFile k = restart_record();
  k.full_update_threshold = 0.25;
  k.cyclic_columns = 2;
  k.method = 1;
  k.phi_ratio = 0.5;
  k.rlambda1 = 2.5;
  k.params[1].parval = 1.0 / 3.0;
  k.params[2].parval = -7.0;
  k.obs[1].sim0 = 0.1;
  k.obs[2].sim0 = 0.2;
  k.obs[1].sim1 = 1.1;
  k.obs[2].sim1 = 1.2;
  k.obsgroups[1].phi_contribution = 8.0;
  restart_fixture out;
  for (int i = 1; i <= 3; ++i) {
    out.jac[i][1] = 0.001 * i;
    out.perturbed[i][1] = -0.5 * i;
  }
  out.v.iteration = 2;
  out.v.phi = 3.0;
  out.v.phi_start = 4.0;
  // Holds one phi for each of the two iterations after the unused slot 0; the reader takes the
  // length from the iteration number.
  out.v.phi_history = {0, 9.0, 3.0};
  out.v.best_params = {0, 20.0, 1.0};
  out.v.best_sims = {0, 0.02, 0.03};
  out.v.lowest_phi = 3.0;
  out.v.lowest_iteration = 2;
  out.v.three_point = 1;
  out.v.max_relative_change = 0.125;
  out.v.small_change_count = 1;
  out.v.last_relative_change = 0.0625;
  out.v.previous_adjustable = {0, 18.0};
  out.v.model_calls = 11;
  out.v.cyclic_position = 1;
  WriteRSTFile(out.v, k, fw);

  const std::string text = read_file("case.rst");
  // The file is a bare sequence of values without names, so their order is the format. Changing it
  // would make existing restart files read into the wrong fields.
  EXPECT_EQ(text.rfind("1\n0\n0.250000000000000000\n2\n0.500000000000000000\n", 0), 0u);
  EXPECT_NE(text.find("0.001000000000000000\t\n0.002000000000000000\t\n"), std::string::npos);

  KALDControlFile back = restart_record();
  // The vectors in this fixture are not sized beforehand; the reader has to give them their
  // lengths.
  restart_fixture in;
  ReadRSTFile(in.v, back, fw);
  EXPECT_EQ(back.method, 1);
  EXPECT_EQ(back.cyclic_columns, 2);
  EXPECT_EQ(back.full_update_threshold, 0.25);
  // The file carries 0.5, but phi 3.0 over phi_start 4.0 gives 0.75, which replaces it.
  EXPECT_DOUBLE_EQ(back.phi_ratio, 0.75);  // recomputed from the objectives
  EXPECT_EQ(back.rlambda1, 2.5);
  // Neighbouring doubles near 1/3 are about 5.6e-17 apart, so this tolerance accepts only the
  // exact value. Eighteen decimals are enough to restore it.
  EXPECT_NEAR(back.params[1].parval, 1.0 / 3.0, 1e-17);
  EXPECT_EQ(back.params[2].parval, -7.0);
  EXPECT_EQ(back.obs[2].sim0, 0.2);
  EXPECT_EQ(back.obs[2].sim1, 1.2);
  EXPECT_EQ(back.obsgroups[1].phi_contribution, 8.0);
  for (int i = 1; i <= 3; ++i) {
    // Near 0.001 doubles lie about 2e-19 apart, closer than eighteen decimals can tell, so the
    // value may come back a few units off in the last place. The comparison allows four.
    EXPECT_DOUBLE_EQ(in.jac[i][1], 0.001 * i);
    EXPECT_DOUBLE_EQ(in.perturbed[i][1], -0.5 * i);
  }
  EXPECT_EQ(in.v.iteration, 2);
  EXPECT_EQ(in.v.phi_history, out.v.phi_history);
  EXPECT_EQ(in.v.best_params, out.v.best_params);
  EXPECT_EQ(in.v.best_sims, out.v.best_sims);
  EXPECT_EQ(in.v.lowest_iteration, 2);
  EXPECT_EQ(in.v.three_point, 1);
  EXPECT_EQ(in.v.max_relative_change, 0.125);
  EXPECT_EQ(in.v.small_change_count, 1);
  EXPECT_EQ(in.v.last_relative_change, 0.0625);
  EXPECT_EQ(in.v.previous_adjustable, out.v.previous_adjustable);
  EXPECT_EQ(in.v.model_calls, 11);
  EXPECT_EQ(in.v.cyclic_position, 1);
}

TEST(RestartFile, ShortFileLeavesTheRestAndLongHistoryGrowsOnlyWithData) {
  working_folder folder;
  FileWrite fw;
  fw.rst_name = "case.rst";
  // Nine items of a much larger claimed history, then the file ends.
  write_file("case.rst",
             "0\n1\n0.5\n3\n0.9\n1\t\n2\t\n3\t\n4\t\n5\t\n6\t\n999999999999\n2\n4\n7.5\n");
  KALDControlFile k = restart_record();
  // This and the model call count are set beforehand to show that fields beyond the end of the
  // file keep their values.
  k.rlambda1 = 42.0;
  restart_fixture in;
  in.v.model_calls = 5;
  ReadRSTFile(in.v, k, fw);
  EXPECT_EQ(k.full_update, 1);
  EXPECT_EQ(in.v.iteration, 999999999999);
  // Slot 0 and the single 7.5 that was present. Sizing the vector from the claimed iteration
  // number would ask for terabytes of memory.
  ASSERT_EQ(in.v.phi_history.size(), 2u);
  EXPECT_EQ(in.v.phi_history[1], 7.5);
  EXPECT_EQ(in.v.model_calls, 5);
  EXPECT_EQ(k.rlambda1, 42.0);
  // The 0.9 read earlier is replaced by the ratio of the two objectives, 2 / 4.
  EXPECT_EQ(k.phi_ratio, 0.5);
}

TEST(RestartFile, UncreatableFileIsReportedAndSkipped) {
  scratch_folder folder;
  FileWrite fw;
  // The subfolder does not exist, so opening the file for writing fails. The run is meant to
  // survive this: the call returns 0 and prints a message, whereas a failed read ends the process.
  fw.rst_name = folder.file("missing/case.rst");
  KALDControlFile k = restart_record();
  restart_fixture v;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(WriteRSTFile(v.v, k, fw), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n\nError opening the restart file for writing.\n");
}

TEST(RestartFileDeathTest, MissingFileOnRestartEndsWithFailure) {
  scratch_folder folder;
  FileWrite fw;
  fw.rst_name = folder.file("case.rst");
  KALDControlFile k = restart_record();
  // No matrices are attached, since the process must exit before anything is read into them.
  restart_values v;
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the screen messages, where the test sees them
        ReadRSTFile(v, k, fw);
      },
      ::testing::ExitedWithCode(1),
      "^\n\nError opening the restart file.\nPossibly previous run was not halted "
      "prematurely.\n\n$");
}

// Each code runs in a child process, because the call exits; googletest matches the pattern
// against the child's stderr. Code 1 must end silently, and the codes are accepted with or without
// a newline.
TEST(StopFileDeathTest, CodesOneToThreeEndTheRunWithSuccess) {
  working_folder folder;
  struct test_case {
    const char* content;
    const char* screen;
  };
  for (const test_case& c :
       {test_case{"1\n", "^$"}, test_case{"2", "toolbox does not currently support\nceasing"},
        test_case{"3", "does not currently support pausing execution"}}) {
    write_file("kald.stp", c.content);
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          CheckSTPFile();
        },
        ::testing::ExitedWithCode(0), c.screen);
    // The child shares this folder, so the check shows that exiting on a code leaves the stop file
    // in place.
    EXPECT_TRUE(std::filesystem::exists("kald.stp")) << c.content;
  }
}

TEST(StopFile, OtherContentIsDeletedAndTheRunGoesOn) {
  working_folder folder;
  // With no stop file present the check returns 0, the same as after discarding unknown content.
  EXPECT_EQ(CheckSTPFile(), 0);
  for (const char* content : {"5\n", "", "stop"}) {
    write_file("kald.stp", content);
    EXPECT_EQ(CheckSTPFile(), 0);
    EXPECT_FALSE(std::filesystem::exists("kald.stp")) << content;
  }
}

}  // namespace

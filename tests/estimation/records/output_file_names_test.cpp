/*
 * Puts small files into a working folder, calls the functions that name, clean, announce and open
 * a run's output, and checks what is left on disk, on the screen and in the shared settings. Input
 * goes in through the global kalddata and a DriverState made in the test; a restart_kind of 2 in
 * the latter narrows the cleaning to the doubly numbered parameter files. The naming and opening
 * functions return 0 on success. Where a test walks a table of rows, the settings a row may have
 * changed are assigned again before the next call.
 */
#include "output_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_name.h"
#include "estimation_fixture.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

using OutputFileNames = WorkingFolderTest;

TEST_F(OutputFileNames, ErrorParameterFilesStopAtTheFirstMissingNumber) {
  // The search goes up from 1 and ends at the first number without a file: 2 is missing, so 3 is
  // never reached.
  for (const char* f : {"###error.par.1", "###error.par.3"}) write_lines(f, {"x"});
  remove_error_parameter_files();
  EXPECT_FALSE(std::filesystem::exists("###error.par.1"));
  EXPECT_TRUE(std::filesystem::exists("###error.par.3"));
}

TEST_F(OutputFileNames, NumberedFilesAreFoundAcrossAGapOfNineButNotTen) {
  // From 0 to 10 the nine numbers 1 to 9 are empty and the search goes on; from 10 to 21 the ten
  // numbers 11 to 20 are empty and it ends. The result counts the files removed, here 0 and 10.
  for (const char* f : {"c.par.0", "c.par.10", "c.par.21"}) write_lines(f, {"x"});
  EXPECT_EQ(remove_numbered_files("c.par.", 0, 10), 2);
  EXPECT_FALSE(std::filesystem::exists("c.par.10"));
  EXPECT_TRUE(std::filesystem::exists("c.par.21"));
}

TEST_F(OutputFileNames, FreshStartRemovesStaleFilesOfTheCase) {
  kalddata.ctlfile = "case.kld";
  // Two of these must stay: case.par, which carries no number, and other.rei, which belongs to
  // another case.
  for (const char* f : {"case.rei", "case.par.0", "case.par.9", "case.par.1_0", "case.jco",
                        "case.rst", "case.par", "other.rei"}) {
    write_lines(f, {"x"});
  }
  DriverState state;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_EQ(case_block().trimmed(), "case");
  EXPECT_EQ(kalddata.run_results_file.trimmed(), "case.rrf");
  for (const char* f :
       {"case.rei", "case.par.0", "case.par.9", "case.par.1_0", "case.jco", "case.rst"}) {
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
  }
  EXPECT_TRUE(std::filesystem::exists("case.par"));
  EXPECT_TRUE(std::filesystem::exists("other.rei"));
}

TEST_F(OutputFileNames, KeepsTheJacobianNamedAtTheIPrompt) {
  kalddata.ctlfile = "case.kld";
  // The name held here exempts that file from the cleaning; in the fresh start above, where it is
  // not set, case.jco is removed.
  kalddata.jcofirstfile = "case.jco";
  write_lines("case.jco", {"x"});
  DriverState state;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_TRUE(std::filesystem::exists("case.jco"));
}

TEST_F(OutputFileNames, JacobianRestartRemovesOnlyDoublyNumberedParameterFiles) {
  kalddata.ctlfile = "case.kld";
  for (const char* f : {"case.rei", "case.drf", "case.par.2_3"}) write_lines(f, {"x"});
  DriverState state;
  state.restart_kind = 2;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_TRUE(std::filesystem::exists("case.rei"));
  EXPECT_TRUE(std::filesystem::exists("case.drf"));
  EXPECT_FALSE(std::filesystem::exists("case.par.2_3"));
}

// The i search counts the numbers since the last one with a file, that one included, and ends
// at ten: eight empty numbers are crossed, nine are not.
TEST_F(OutputFileNames, DoublyNumberedParameterFilesEndAfterNineEmptyFirstNumbers) {
  kalddata.ctlfile = "case.kld";
  // First number 9 follows the eight empty numbers 1 to 8 and is reached; 19 follows nine, 10 to
  // 18, and is not. Under 9, the second number 5 is found although 0 to 4 are empty.
  for (const char* f : {"case.par.0_0", "case.par.9_5", "case.par.19_0"}) write_lines(f, {"x"});
  DriverState state;
  state.restart_kind = 2;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_FALSE(std::filesystem::exists("case.par.0_0"));
  EXPECT_FALSE(std::filesystem::exists("case.par.9_5"));
  EXPECT_TRUE(std::filesystem::exists("case.par.19_0"));
}

// The announcement on the screen, the mode flags it sets and the switch from Pareto mode.
TEST_F(OutputFileNames, AnnouncesTheRunModeAndLeavesParetoModeWhenNoptmaxAllowsNoIteration) {
  struct Case {
    std::int32_t mode, noptmax, stop_flag, lastrun;
    // For modes 1 to 3 this is the whole screen text; for mode 4 it is just the number that ends
    // the change notice, right-aligned in three columns.
    const char* screen;
    std::int32_t mode_after, prediction, regularisation, lastrun_after;
  };
  const std::string pareto = "\n KALD is running in Pareto mode.\n";
  const std::string changed = " Mode changed to estimation as NOPTMAX set to";
  const Case cases[] = {
      {1, 5, 0, 1, "\n KALD is running in parameter estimation mode.\n", 1, 0, 0, 1},
      {2, 5, 0, 7, "\n KALD is running in predictive analysis mode.\n", 2, 1, 0, 1},
      {3, 5, 0, -1, "\n KALD is running in regularisation mode.\n", 3, 0, 1, 0},
      {4, 1, 0, 0, "", 4, 0, 0, 0},
      {4, -2, 0, 0, " -2.\n", 1, 0, 0, 0},
      {4, -1, 0, 0, " -1.\n", 1, 0, 0, 0},
      // A control file's NOPTMAX of 0, held as -1 by the reader, is shown as 0.
      {4, -1, 1, 0, "  0.\n", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The last two rows both give 399 here; they differ in the stop flag alone.
    SCOPED_TRACE(c.mode * 100 + c.noptmax);
    KaldData& d = kalddata;
    d.kaldmode = c.mode;
    d.noptmax = c.noptmax;
    d.ifinstopflag = c.stop_flag;
    d.lastrun = c.lastrun;
    // The predictive row must overwrite this value and the next one, and the other rows must keep
    // them, so both are set afresh for each row.
    d.lamforgive = 1;
    d.phistopthresh = 0.5;
    DriverState state;
    ::testing::internal::CaptureStdout();
    announce_run_mode(state);
    const std::string screen = ::testing::internal::GetCapturedStdout();
    if (c.mode == 4) {
      EXPECT_EQ(screen, pareto + (c.screen[0] == '\0' ? "" : changed + c.screen));
    } else {
      EXPECT_EQ(screen, c.screen);
    }
    EXPECT_EQ(d.kaldmode, c.mode_after);
    EXPECT_EQ(state.prediction_active, c.prediction);
    EXPECT_EQ(state.regularisation_active, c.regularisation);
    EXPECT_EQ(d.lastrun, c.lastrun_after);
    EXPECT_EQ(d.lamforgive, c.prediction != 0 ? 0 : 1);
    EXPECT_EQ(d.phistopthresh, c.prediction != 0 ? -1.1e100 : 0.5);
  }
}

// IRES: never in predictive analysis; a value other than 0 or 1 asks for the resolution data
// when regularisation, SVD or SVD-assist can give them.
TEST_F(OutputFileNames, ResolutionDataSettingIsNormalisedWhenTheRecordsOpen) {
  struct Case {
    std::int32_t mode, ires, svdmode, svda, ires_after;
  };
  // Predictive analysis turns 1 into 0 even with SVD on. Outside it 0 and 1 stay as they are,
  // whatever the solver, while 5 becomes 1 with regularisation, SVD or SVD-assist and 0 without
  // them.
  const Case cases[] = {{2, 1, 1, 0, 0}, {1, 1, 0, 0, 1}, {1, 0, 1, 0, 0}, {1, 5, 0, 0, 0},
                        {3, 5, 0, 0, 1}, {1, 5, 1, 0, 1}, {1, 5, 0, 1, 1}};
  kalddata.ctlfile = "case.kld";
  // Set by hand, because the step that derives the case name from the control file name is not
  // called in this test.
  case_block() = "case";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.ires * 100 + c.svdmode * 10 + c.svda);
    KaldData& d = kalddata;
    d.kaldmode = c.mode;
    d.ires = c.ires;
    d.svdmode = c.svdmode;
    d.svda = c.svda;
    d.noptmax = 1;
    DriverState state;
    ASSERT_EQ(open_record_files(state, "17.0"), 0) << message();
    EXPECT_EQ(d.ires, c.ires_after);
    // Both units must be closed here, since the next row opens the records of the same case again.
    ASSERT_EQ(kald_units().close(d.irec), 0);
    ASSERT_EQ(kald_units().close(d.isns), 0);
  }
}

// Regularisation mode takes back the kept matrix switches; memory saving then clears the kept
// ones in every mode.
TEST_F(OutputFileNames, SolverRecordStepRestoresAndClearsTheKeptMatrixSwitches) {
  for (const std::int32_t regularisation : {0, 1}) {
    KaldData& d = kalddata;
    d.noptmax = -3;
    d.memsave = 1;
    d.icov = d.icor = d.ieig = 1;
    DriverState state;
    state.regularisation_active = regularisation;
    // This differs from the 1 set in kalddata above, so icov shows whether the saved switches were
    // taken back: 0 with regularisation, 1 without.
    state.icov_saved = 0;
    state.icor_saved = 1;
    state.ieig_saved = 1;
    ASSERT_EQ(open_solver_record_file(state), 0);
    EXPECT_EQ(d.icov, regularisation != 0 ? 0 : 1);
    // In regularisation mode this holds only if the saved switch is taken back before memory
    // saving clears it; in the other order it would come back as 0.
    EXPECT_EQ(d.icor, 1);
    EXPECT_EQ(state.icor_saved + state.ieig_saved + state.icov_saved, 0);
  }
}

}  // namespace
}  // namespace kald::testing

// qorkald as master and slave on loopback: the driver's start-up, its record files and the
// initial model runs of each source.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "estimation_fixture.h"
#include "driver_program_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// The case ended by PHIABANDON right after its initial run, without a last run.
const Edit ends_after_initial_run = set_line(9, "2 0.01 3 3 0.01 3 0 1 1e-30");

// The run results file of the fixture's initial run: a = b = 1, outputs a*x + b for x = 1..5.
const Lines initial_run_results = {
    "* case dimensions", "         2         5", "* parameter names", "a", "b",
    "* observation names", "y1", "y2", "y3", "y4", "y5", "* parameter set index ", "1",
    "* parameter values source", "initial model run", "* parameter values", "  1.000000    ",
    "  1.000000    ", "* model output values", "  2.000000    ", "  3.000000    ",
    "  4.000000    ", "  5.000000    ", "  6.000000    "};

// With the starting values a = b = 1 the model gives 2, 3, 4, 5, 6 for x = 1..5, and the misfit of
// these to the observations is the 30.310 expected on the screen and again in the run record. The
// same figure serves the /p1 and /ii tests, so a change to the fixture's observations or starting
// values has to be carried through all three.
TEST_F(QorkaldDriver, SingleInitialRunIsRecordedUnderInitialConditions) {
  write_cases(ends_after_initial_run);
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_EQ(o.slave, 0);
  EXPECT_TRUE(
      in_order(split(o.out),
               {" KALD is running in parameter estimation mode.", " KALD run record: case case",
                " (See file case.rec for full details.)", " Model command line: ", " sh model.sh",
                " RUNNING MODEL FOR FIRST TIME .....", "    Running model 1 time....",
                "    Sum of squared weighted residuals (ie phi) =   30.310    "}))
      << o.out;

  const Lines rec = record();
  // Fatal on purpose: the checks below index up to rec[6], and a run that stopped early would
  // leave a shorter record to read past.
  ASSERT_GT(rec.size(), 7u);
  EXPECT_EQ(rec[0], std::string(24, ' ') + "KALD RUN RECORD: CASE case");
  EXPECT_EQ(rec[1], "");
  EXPECT_EQ(rec[3], " QORKALD Version: 17.0");
  EXPECT_EQ(rec[4], "");
  EXPECT_EQ(rec[6], " KALD run mode:-");
  EXPECT_TRUE(
      in_order(rec, {std::string(29, ' ') + "OPTIMISATION RECORD", "", "", " INITIAL CONDITIONS: ",
                     "    Sum of squared weighted residuals (ie phi) =   30.310    ", "",
                     "       Current parameter values", "       a                1.00000    ",
                     "       b                1.00000    "}));
  const Lines r = rmr();
  ASSERT_GT(r.size(), 16u);
  EXPECT_EQ(Lines(r.begin(), r.begin() + 8),
            (Lines{std::string(20, ' ') + " KALD RUN MANAGEMENT RECORD: CASE case", "", "",
                   " " + std::string(40, '*'), " RUN MANAGEMENT UNDERTAKEN USING QORKALD.",
                   " COMMUNICATIONS PROTOCOL = TCP.", " " + std::string(40, '*'), ""}));
  // The reason given for the altered setting rests on the fixture's lambda line, whose first value
  // is zero. The tests that want a parallel lambda search replace that line with one starting at
  // 10.0.
  EXPECT_TRUE(in_order(
      r, {"", " QORKALD was either not able to find a run management file in the current",
          " working directory or did not find a value for PARLAM in that file.", "",
          " QORKALD PARLAM behaviour is as follows:-", " PARALLELISE LAMBDA SEARCH     : no",
          " (Altered from \"yes\" because RLAMBDA1 is zero.)",
          " SLOW RUN DECLARATION FACTOR   : 2.5000", " RUNNING MODEL FOR FIRST TIME  -----> ",
          " Running model 1 time...."}));
  EXPECT_EQ(read_lines((m() / "case.sen").string())[0],
            std::string(24, ' ') + "PARAMETER SENSITIVITIES: CASE case");
  EXPECT_EQ(read_lines((m() / "case.cnd").string())[0],
            " RECORD OF \"NORMAL MATRIX\" CONDITION NUMBERS: CASE case");
  // Each row holds the value, then scale 1 and offset 0. The values are still the starting ones
  // because the run ends before any upgrade.
  EXPECT_EQ(read_lines((m() / "case.par").string()),
            (Lines{"  double point",
                   "             a     1.000000000000000         1.000000         0.000000    ",
                   "             b     1.000000000000000         1.000000         0.000000    "}));
  EXPECT_TRUE(read_lines((m() / "jacob.runs").string()).empty());
  // One call is the whole cost of this run, so neither Jacobian runs nor a last run may have been
  // added.
  EXPECT_EQ(calls(), 1);
  EXPECT_TRUE(no_register_files());
  // A run results file appears only on request; the rrfsave test makes the same run with that word
  // added and expects the file.
  EXPECT_FALSE(fs::exists(m() / "case.rrf"));
}

TEST_F(QorkaldDriver, RunReferenceTextFollowsTheVersionLine) {
  write_cases();
  end_before_model_runs();
  // No slave is started here, so the master has to end by itself, which is why
  // end_before_model_runs comes first. The quotes around abc are part of the argument and are
  // expected back in the record.
  const auto result =
      program_runner::run(m(), QORKALD_BIN, "case /t \"abc\" /h " + master_hostport());
  const Lines rec = record();
  ASSERT_GT(rec.size(), 4u) << result.out;
  // Index 4 is the line that stays empty in a run without /t, as the single initial run test
  // checks.
  EXPECT_EQ(rec[4], " User-supplied run reference text: \"abc\"");
}

TEST_F(QorkaldDriver, RrfsaveRecordsTheInitialRun) {
  // The two edits change different lines of the control file, 9 and 10, so neither undoes the
  // other.
  write_cases(both(ends_after_initial_run, set_line(10, "1 1 1 rrfsave")));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  // The whole file is compared, headings and number formats included, because the /ii test feeds
  // these same lines back as input.
  EXPECT_EQ(read_lines((m() / "case.rrf").string()), initial_run_results);
}

// Five parameter value files go through in packets of at most two, 2 + 2 + 1, which makes the
// three packets announced on the screen.
TEST_F(QorkaldDriver, ParameterValueFilesRunInPacketsToTheEnd) {
  write_cases();
  for (int i = 5; i <= 9; ++i) {
    write_lines((m() / ("pv" + std::to_string(i) + ".par")).string(),
                {"double point", "a 1.0 1.0 0.0", "b 1.0 1.0 0.0"});
  }
  // The answers on standard input are, in order, the base name of the files, the first and last
  // index, the packet size and the name of the results file to write.
  const Outcome o = run_pair({"case", "/f"}, "pv\n5\n9\n2\nruns.rrf\n");
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(split(o.out),
               {" Parallel run packet number 1----->", " Parallel run packet number 2----->",
                " Parallel run packet number 3----->", " Run results file runs.rrf written ok."}))
      << o.out;
  const Lines rec = record();
  Lines wanted = {" RUN RESULTS FOLLOW:-"};
  for (int i = 5; i <= 9; ++i) {
    wanted.push_back(
        " Objective function details for parameters read from parameter value file --->");
    wanted.push_back(" File = \"pv" + std::to_string(i) + ".par\"");
  }
  EXPECT_TRUE(in_order(rec, wanted));
  // Guards the rec.end() - 4 below, which would point before the start of a shorter record.
  ASSERT_GE(rec.size(), 4u);
  EXPECT_EQ(Lines(rec.end() - 4, rec.end()),
            (Lines{"", "", " KALD run complete: all parameter sets processed.",
                   " Total model calls:      5"}));
  const Lines rrf = read_lines((m() / "runs.rrf").string());
  Lines sources;
  // Stopping one short of the end keeps rrf[i + 1] valid even if a heading is the last line.
  for (std::size_t i = 0; i + 1 < rrf.size(); ++i) {
    if (rrf[i] == "* parameter values source") sources.push_back(rrf[i + 1]);
    // In each set the index heading comes before the source heading, so sources holds only the
    // earlier sets at this point: with none collected the index must be 1, after pv5.par it must
    // be 2, and so on.
    if (rrf[i] == "* parameter set index ") {
      EXPECT_EQ(rrf[i + 1], std::to_string(sources.size() + 1));
    }
  }
  EXPECT_EQ(sources, (Lines{"file \"pv5.par\"", "file \"pv6.par\"", "file \"pv7.par\"",
                            "file \"pv8.par\"", "file \"pv9.par\""}));
  // This mode only evaluates the given parameter sets, so the sensitivity and condition number
  // records of an estimation run must not appear.
  EXPECT_FALSE(fs::exists(m() / "case.sen"));
  EXPECT_FALSE(fs::exists(m() / "case.cnd"));
  EXPECT_EQ(calls(), 5);
  EXPECT_TRUE(no_register_files());
}

// The three runs are the initial one plus one for each of the two parameters. They go out
// together, so all three are made although the case is abandoned as soon as phi is known.
TEST_F(QorkaldDriver, P1RunsTheFirstJacobianWithTheInitialRun) {
  write_cases(ends_after_initial_run);
  const Outcome o = run_pair({"case", "/p1"});
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string announce =
      " RUNNING MODEL WITH INITIAL PARAMETER VALUES AND FOR FIRST JACOBIAN.....";
  EXPECT_TRUE(
      in_order(split(o.out), {announce, "    Running model 3 times....",
                              "    Sum of squared weighted residuals (ie phi) =   30.310    "}))
      << o.out;
  EXPECT_TRUE(in_order(rmr(), {announce, " Running model 3 times...."}));
  EXPECT_EQ(calls(), 3);
}

TEST_F(QorkaldDriver, IiTakesTheInitialOutputsFromARunResultsFile) {
  write_cases(ends_after_initial_run);
  const Lines& rrf = initial_run_results;
  write_lines((m() / "first.rrf").string(), rrf);
  // A single x is enough as the Jacobian file here, since the run ends successfully on the phi
  // taken from the results file.
  write_lines((m() / "case0.jco").string(), {"x"});
  const Outcome o = run_pair({"case", "/ii"}, "case0.jco\nfirst.rrf\n");
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(split(o.out), {"    Reading outcomes of initial model run from RRF file...",
                              "    Sum of squared weighted residuals (ie phi) =   30.310    "}))
      << o.out;
  // The missing call log shows that the outputs came from the file and the slave never ran the
  // model.
  EXPECT_FALSE(fs::exists(s() / "calls.log"));

  Lines other = rrf;
  // Element 16 is the value of a, the first line after the parameter values heading. At 1.5 it no
  // longer matches the starting value 1, so the file's only set has to be rejected.
  other[16] = "  1.500000    ";
  write_lines((m() / "first.rrf").string(), other);
  const Outcome refused = run_pair({"case", "/ii"}, "case0.jco\nfirst.rrf\n");
  EXPECT_EQ(refused.master, 1);
  EXPECT_TRUE(
      through_frame(refused.out)
          .ends_with(framed(
              Lines{"Parameter set corresponding to initial KALD parameter set not found in file ",
                    "first.rrf. Hence KALD cannot read outcomes of initial model run from this ",
                    "file."})))
      << refused.out;
}

// The planted files each hold just an x, so their removal depends on their names and not on their
// content.
TEST_F(QorkaldDriver, FreshStartRemovesStaleFilesAndNamesTheCaseFromTheLastPoint) {
  write_cases();
  end_before_model_runs();
  for (const char* f : {"###error.par.1", "###error.par.3", "case.rei", "case.par.0", "case.par.9",
                        "case.par.1_0", "case.jco"}) {
    write_lines((m() / f).string(), {"x"});
  }
  (void)run_alone("case");
  for (const char* f :
       {"###error.par.1", "case.rei", "case.par.0", "case.par.9", "case.par.1_0", "case.jco"}) {
    EXPECT_FALSE(fs::exists(m() / f)) << f;
  }
  // Only the numbered error file 1 is expected to go; number 3 marks the limit of the clean-up and
  // must survive.
  EXPECT_TRUE(fs::exists(m() / "###error.par.3"));

  // With two points in the name the case must be x.y and not x. That name is one character shorter
  // than case, and its heading starts one blank further right, at 25 instead of 24.
  fs::copy_file(m() / "case.kld", m() / "x.y.kld");
  (void)run_alone("x.y.kld");
  EXPECT_EQ(read_lines((m() / "x.y.rec").string())[0],
            std::string(25, ' ') + "KALD RUN RECORD: CASE x.y");
}

TEST_F(QorkaldDriver, LongCaseNameKeepsItsFullRunManagementRecordName) {
  write_cases();
  end_before_model_runs();
  // With its extension the record name comes to 90 characters, so a shorter fixed-length name
  // buffer would cut it and the file would not be found under its full name.
  const std::string name(86, 'n');
  fs::copy_file(m() / "case.kld", m() / (name + ".kld"));
  (void)run_alone(name + ".kld");
  EXPECT_TRUE(fs::exists(m() / (name + ".rmr")));
  EXPECT_TRUE(no_register_files());
}

TEST_F(QorkaldDriver, RefusalsLeaveNoRunRecord) {
  const struct {
    Edit edit;
    std::string args;
    Lines message;
  } rows[] = {
      {set_line(6, "0.0 2.0 0.3 0.03 1 run_abandon_fac=1.0"),
       "case",
       {"The RUN_ABANDON_FAC variable cannot appear in a KALD control file unless the ",
        "SORVAN version of KALD is being used, or unless serial KALD is being run ",
        "using the \"/svstart\" switch."}},
      {{}, "case /d", {"\"/d\" switch cannot be used for restart with Parallel KALD."}},
      {{}, "case /r",
       {"Cannot restart: KALD was not instructed to record restart file on previous ", "run."}},
  };
  // Every row is written afresh and run without a slave, as each refusal has to come before any
  // model run is needed. An empty edit leaves the fixture's control file as it is.
  for (const auto& row : rows) {
    write_cases(row.edit);
    const auto result = run_alone(row.args);
    EXPECT_EQ(result.status, 1) << row.args;
    EXPECT_TRUE(through_frame(result.out).ends_with(framed(row.message))) << result.out;
    EXPECT_FALSE(fs::exists(m() / "case.rec")) << row.args;
    EXPECT_TRUE(no_register_files());
  }
  write_cases();
  // A directory with something in it cannot be deleted as a file is, which forces the failure on
  // any platform without touching permissions.
  fs::create_directories(m() / "kald.stp" / "x");
  const auto result = run_alone("case");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(through_frame(result.out).ends_with(framed("Cannot delete file kald.stp.")))
      << result.out;
  EXPECT_FALSE(fs::exists(m() / "case.rec"));
}

// The sign of NUMLAM decides the outcome: 10 turns the parallel search on with PARLAM 1, while -5
// gives PARLAM -9999 and a limit of 5 slaves. In the last row the setting comes from the run
// management file instead.
TEST_F(QorkaldDriver, RunManagementSettingsFollowNumlamAndTheRunManagementFile) {
  const struct {
    Edit edit;
    Lines rmf;
    Lines wanted;
  } rows[] = {
      {set_line(6, "10.0 2.0 0.3 0.03 10"),
       {},
       {"", " PARLAM has been assigned a value of 1. Hence Marquardt lambda search runs ",
        " will be parallelized."}},
      {set_line(6, "10.0 2.0 0.3 0.03 -5"),
       {},
       {" NUMLAM in the KALD control file was set to a negative number.",
        " PARLAM has therefore been set to -9999.", " MAX SLAVES IN LAMDBA SEARCH   : 5"}},
      {{},
       {"x", "1 0 0 0"},
       {" QORKALD found a run management file for current case in the current directory.",
        " PARALLELISE LAMBDA SEARCH     : no"}},
  };
  for (const auto& row : rows) {
    write_cases(row.edit ? both(ends_after_initial_run, row.edit) : ends_after_initial_run);
    // Keeps a run management file of one row from deciding the next, whatever the order of the
    // rows; removing a file that is not there is no error.
    fs::remove(m() / "case.rmf");
    if (!row.rmf.empty()) write_lines((m() / "case.rmf").string(), row.rmf);
    const Outcome o = run_pair({"case"});
    EXPECT_EQ(o.master, 0) << o.out;
    EXPECT_TRUE(in_order(rmr(), row.wanted)) << ::testing::PrintToString(rmr());
    if (!row.rmf.empty()) {
      // The run mode is announced before the settings reach the screen.
      EXPECT_TRUE(in_order(split(o.out), {" KALD is running in parameter estimation mode.", "",
                                          " QORKALD found a run management file for current "
                                          "case in the current directory.",
                                          " A value for PARLAM was read from that file."}))
          << o.out;
    }
  }
}

TEST_F(QorkaldDriver, RunManagementRefusalsFrameTheirMessages) {
  // The value -1 is refused, whereas -5 is accepted in the settings test above.
  write_cases(set_line(6, "10.0 2.0 0.3 0.03 -1"));
  auto result = run_alone("case");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(" If NUMLAM is set to less than zero in the KALD control file"),
            std::string::npos)
      << result.out;
  write_cases();
  // 1.1 lies below the 1.2 that the message gives as the bound.
  write_lines((m() / "case.rmf").string(), {"x", "run_slow_fac=1.1"});
  result = run_alone("case");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(through_frame(result.out)
                  .ends_with(framed(
                      "Run_slow_fac variable must be greater than 1.2 in run management file.")))
      << result.out;
  // NUMLAM is judged before a failed reading of the run management file is reported.
  write_cases(set_line(6, "10.0 2.0 0.3 0.03 -1"));
  write_lines((m() / "case.rmf").string(), {"x", "run_slow_fac=1.1"});
  result = run_alone("case");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(" If NUMLAM is set to less than zero in the KALD control file"),
            std::string::npos)
      << result.out;
}

TEST_F(QorkaldDriver, SecondRunInTheFolderStopsBeforeTouchingTheFirst) {
  write_cases(ends_after_initial_run);
  const int port = free_loopback_port();
  // Started without a slave, the first run has no one to make its model run, so it stays alive and
  // keeps its hold on the folder while the second is tried.
  background_program first(m(), {"case", "/h", ":" + std::to_string(port)});
  // Polls for up to 4 seconds, 400 waits of 10 ms, until the first run has created its record.
  for (int i = 0; i < 400 && !fs::exists(m() / "case.rec"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The record exists before it is fully written. The pause lets the first run reach its wait for
  // a slave, so that the later comparison does not pick up its own late lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Lines before = record();
  const auto second = run_alone("case");
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(
      through_frame(second.out)
          .ends_with(framed(
              Lines{"Cannot open parameter parallel run queue file kald####.dap: another KALD run ",
                    "in this folder is using it."})))
      << second.out;
  // The second run uses the same case name, so opening the record before noticing the conflict
  // would have overwritten it.
  EXPECT_EQ(record(), before);
  // Only now does the first run get its slave. Its normal end shows that the refused run did not
  // disturb it.
  background_program slave(s(), {"case", "/h", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(slave.wait(), 0);
  EXPECT_TRUE(no_register_files());
}

}  // namespace
}  // namespace kald::testing

#endif

// qorkald_mpi under mpiexec: rank 0 the master in m/, ranks 1 and up the slaves in m/run1,
// m/run2, ..., on the straight-line case with rrfsave; each job is bounded by a timeout so that
// a rank left waiting fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"
#include "run_manager_fixture.h"

#if defined(QORKALD_BIN) && defined(QORKALD_MPI_BIN)

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

const Edit rrfsave = set_line(10, "1 1 1 rrfsave");

std::vector<std::string> slave_folders(int slaves) {
  std::vector<std::string> folders;
  for (int k = 1; k <= slaves; ++k) folders.push_back("m/run" + std::to_string(k));
  return folders;
}

class QorkaldMpi : public QorkaldDriver {
 protected:
  void SetUp() override {
#ifndef MPIEXEC_BIN
    GTEST_SKIP() << "mpiexec was not found when the build was configured";
#else
    if (!fs::exists(MPIEXEC_BIN)) GTEST_SKIP() << "mpiexec not found at " << MPIEXEC_BIN;
#endif
  }

  void write_job(int slaves, const Edit& edit = rrfsave,
                 const std::string& model = straight_line_model) const {
    write_cases(edit, model, slave_folders(slaves));
  }

  // `ranks` processes of qorkald_mpi in m/ with `args`. MPICH's dynamically loaded modules
  // leak at exit with no symbol to suppress, so leak checks are off in the ranks.
  program_runner::program_result job(int ranks, const std::string& args = "case /m run") const {
#ifdef MPIEXEC_BIN
    return program_runner::run(m(), "timeout",
                               "60 '" + std::string(MPIEXEC_BIN) + "' -n " + std::to_string(ranks) +
                                   " '" + QORKALD_MPI_BIN + "' " + args,
                               "ASAN_OPTIONS=detect_leaks=0");
#else
    (void)ranks;
    (void)args;
    return {};
#endif
  }

  // A run declared overdue on a loaded machine goes out once more to an idle node.
  static int overdue_runs(const Lines& management) {
    return static_cast<int>(
        std::count_if(management.begin(), management.end(), [](const std::string& line) {
          return line.find("overdue run on node") != std::string::npos;
        }));
  }

  static int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
      ++n;
    }
    return n;
  }
};

TEST_F(QorkaldMpi, EstimatesTheStraightLineWithTwoSlaveRanks) {
  write_job(2);
  const program_runner::program_result r = job(3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Lines par = read_lines((m() / "case.par").string());
  EXPECT_NEAR(parameter_value(par, "a"), 1.99, 1e-7);
  EXPECT_NEAR(parameter_value(par, "b"), 0.05, 1e-7);
  const Lines management = rmr();
  EXPECT_EQ(calls("m/run1") + calls("m/run2"), 8 + overdue_runs(management));
  EXPECT_GT(calls("m/run1"), 0);
  EXPECT_GT(calls("m/run2"), 0);
  EXPECT_TRUE(no_register_files());
  ASSERT_GE(record().size(), 4u);
  EXPECT_EQ(record()[3], " QORKALD Version: 14.02");
  EXPECT_NE(std::find(management.begin(), management.end(), " COMMUNICATIONS PROTOCOL = MPI."),
            management.end());
  const auto stats = std::find(management.begin(), management.end(), " QORSTATS:-");
  ASSERT_GE(management.end() - stats, 6);
  EXPECT_TRUE(stats[1].starts_with("   Node   1") && stats[1].ends_with("run1")) << stats[1];
  EXPECT_TRUE(stats[2].starts_with("   Node   2") && stats[2].ends_with("run2")) << stats[2];
  EXPECT_TRUE(stats[3].starts_with("   Total CPU time"));
  EXPECT_TRUE(stats[5].starts_with("   Speedup"));
  EXPECT_NE(std::find_if(management.begin(), management.end(),
                         [](const std::string& line) {
                           return line.ends_with(
                               ":- index of 2 assigned to node at working directory \"run2\".");
                         }),
            management.end());
  EXPECT_EQ(occurrences(r.out, " Slave execution terminated by master."), 2);
}

// The MPI build's run results file names the control file, groups and transformations, and
// closes every record with its objective functions.
TEST_F(QorkaldMpi, RunResultsFileCarriesNamesAndObjectiveFunctions) {
  write_job(2);
  const program_runner::program_result r = job(3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Lines rrf = read_lines((m() / "case.rrf").string());
  for (std::string& line : rrf) line.erase(line.find_last_not_of(' ') + 1);
  const Lines expected = {"* KALD control file",
                          "\"case.kld\"",
                          "* case dimensions",
                          "         2         5         1         0         1",
                          "* parameter group names",
                          "g1",
                          "* parameter names and transformations",
                          "a" + std::string(32, ' ') + "0",
                          "b" + std::string(32, ' ') + "0",
                          "* observation group names",
                          "obsgp",
                          "* observation names",
                          "y1",
                          "y2",
                          "y3",
                          "y4",
                          "y5",
                          "* parameter set index",
                          "1",
                          "* parameter values source",
                          "initial model run",
                          "* parameter values",
                          "  1.000000",
                          "  1.000000",
                          "* model output values",
                          "  2.000000",
                          "  3.000000",
                          "  4.000000",
                          "  5.000000",
                          "  6.000000",
                          "* total objective function",
                          "  30.31000",
                          "* observation group objective functions",
                          "  30.31000",
                          "* parameter set index",
                          "2",
                          "* parameter values source",
                          "marquardt lambda search during iteration 1",
                          "* parameter values",
                          "  1.990000"};
  ASSERT_GE(rrf.size(), expected.size() + 2);
  EXPECT_EQ(Lines(rrf.begin(), rrf.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // b of the first trial, within the derivatives' rounding of the exact 0.05.
  EXPECT_NEAR(std::stod(rrf[expected.size()]), 0.05, 1e-6) << rrf[expected.size()];
  EXPECT_EQ(rrf[expected.size() + 1], "* model output values");
  const auto total = std::find(rrf.begin() + 40, rrf.end(), "* total objective function");
  ASSERT_GE(rrf.end() - total, 4);
  EXPECT_EQ(total[1], " 0.1070000");
  EXPECT_EQ(total[3], " 0.1070000");
  EXPECT_EQ(std::count(rrf.begin(), rrf.end(), "* prior information values"), 0);
}

// A stop file written by a slave's model into the master's folder stops the run; /r resumes it
// to the same estimate, and the run results file is appended to with its records numbered on.
TEST_F(QorkaldMpi, StoppedRunResumesWithRestartSwitch) {
  const Edit restartable = [](Lines& lines) {
    rrfsave(lines);
    lines[2] = "restart estimation";
  };
  write_job(2, restartable);
  write_model(
      m() / "run1", "model.sh",
      "echo run >> calls.log\n"
      "if [ \"$(wc -l < calls.log)\" -eq 2 ]; then echo 1 > ../kald.stp; fi\n"
      "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 }' in.dat > out.dat");
  const program_runner::program_result stopped = job(3);
  ASSERT_EQ(stopped.status, 0) << stopped.out << stopped.err;
  ASSERT_LT(calls("m/run1") + calls("m/run2"), 8);
  const program_runner::program_result resumed = job(3, "case /r /m run");
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  const Lines par = read_lines((m() / "case.par").string());
  EXPECT_NEAR(parameter_value(par, "a"), 1.99, 1e-7);
  EXPECT_NEAR(parameter_value(par, "b"), 0.05, 1e-7);
  const Lines rrf = read_lines((m() / "case.rrf").string());
  EXPECT_EQ(std::count(rrf.begin(), rrf.end(), "* KALD control file"), 1);
  int expected_index = 1;
  for (std::size_t i = 0; i + 1 < rrf.size(); ++i) {
    if (rrf[i] != "* parameter set index ") continue;
    EXPECT_EQ(rrf[i + 1], std::to_string(expected_index));
    ++expected_index;
  }
  EXPECT_GT(expected_index, 3);
}

TEST_F(QorkaldMpi, FourRanksDescribeThreeSlaveFolders) {
  write_job(3);
  const program_runner::program_result r = job(4);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Lines management = rmr();
  const auto stats = std::find(management.begin(), management.end(), " QORSTATS:-");
  ASSERT_GE(management.end() - stats, 7);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(stats[k].ends_with("run" + std::to_string(k))) << stats[k];
  }
  EXPECT_TRUE(stats[4].starts_with("   Total CPU time"));
  EXPECT_EQ(calls("m/run1") + calls("m/run2") + calls("m/run3"), 8 + overdue_runs(management));
}

TEST_F(QorkaldMpi, OneRankStopsWithoutARecord) {
  write_job(0);
  const program_runner::program_result r = job(1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("STOP Cannot run QorKALD/MPI with one node\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(m() / "case.rec"));
}

// A rank that ends outside the orderly path ends the whole job, with its status, instead of
// leaving the others waiting for it.
TEST_F(QorkaldMpi, SlaveWithoutControlFileEndsTheJob) {
  write_job(2);
  fs::remove(m() / "run2" / "case.kld");
  const program_runner::program_result r = job(3);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE((r.out + r.err).find("Cannot open KALD control file case.kld."), std::string::npos)
      << r.out << r.err;
}

TEST_F(QorkaldMpi, MasterRefusalBeforeTheBroadcastEndsTheJob) {
  write_job(2, [](Lines& lines) {
    rrfsave(lines);
    lines[5] += " run_abandon_fac=1.0";
  });
  const program_runner::program_result r = job(3);
  EXPECT_EQ(r.status, 1);
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find(" Error condition prevents continued KALD execution:-"), std::string::npos)
      << all;
  EXPECT_NE(all.find("The RUN_ABANDON_FAC variable cannot appear"), std::string::npos) << all;
}

// Each build refuses a peer of the other: the versions differ over TCP as well.
TEST_F(QorkaldMpi, TcpSlaveRefusesMasterOfTheOtherBuild) {
  write_job(0, rrfsave);
  write_cases(rrfsave, straight_line_model, {"s"});
  const int port = free_loopback_port();
  background_program master(m(), {"case", "/h", ":" + std::to_string(port)});
  master.close_input();
  const program_runner::program_result slave = program_runner::run(
      folder_ / "s", QORKALD_MPI_BIN, "case /h 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(slave.status, 1);
  EXPECT_NE(slave.err.find("QorKALD versions differ.  Expected 14.02 but got 17.0"),
            std::string::npos)
      << slave.out << slave.err;
  EXPECT_NE(slave.out.find(" QorKALD Version 14.02."), std::string::npos);
}

// Switches of the serial build only: unrecognised words in the MPI build, which therefore
// shows its usage, while qorkald takes them.
TEST_F(QorkaldMpi, SerialBuildSwitchesGiveTheUsage) {
  write_job(0);
  end_before_model_runs();
  const std::string usage = " QORKALD is run using the command:- ";
  for (const char* word : {"/ii", "/po"}) {
    SCOPED_TRACE(word);
    const program_runner::program_result mpi = program_runner::run(
        m(), QORKALD_MPI_BIN, std::string("case ") + word + " /h " + master_hostport());
    EXPECT_EQ(mpi.status, 1);
    EXPECT_NE(mpi.out.find(usage), std::string::npos) << mpi.out;
    const program_runner::program_result serial = run_alone(std::string("case ") + word);
    EXPECT_EQ(serial.out.find(usage), std::string::npos) << serial.out;
  }
}

// The MPI build shares qorkald's command line and TCP transport.
TEST_F(QorkaldMpi, RefusesAPortBeyond65535AndAWordBehindTheHostPort) {
  write_job(0);
  end_before_model_runs();
  const program_runner::program_result port =
      program_runner::run(m(), QORKALD_MPI_BIN, "case /h :65536");
  EXPECT_EQ(port.status, 1);
  EXPECT_NE(port.err.find("\n Invalid host:port :65536\n"), std::string::npos) << port.err;
  const program_runner::program_result extra =
      program_runner::run(m(), QORKALD_MPI_BIN, "case /h " + master_hostport() + " extra");
  EXPECT_EQ(extra.status, 1);
  EXPECT_NE(extra.out.find(" QORKALD is run using the command:- "), std::string::npos) << extra.out;
}

// PHISTOPTHRESH reached by the first trial ends qorkald's lambda search at once; the MPI build
// searches on, and both end the run at the end of the iteration with the same criterion.
TEST_F(QorkaldMpi, PhistopthreshEndsOnlyTheSerialLambdaSearch) {
  const Edit edit = [](Lines& lines) {
    lines[5] = "0.01 2.0 0.0001 0.03 10";
    lines[8] = "2 0.01 3 3 0.01 3 1.0";
  };
  const std::string stop = "    No more lambdas: PHISTOPTHRESH limit reached.";
  const std::string complete =
      "    Optimisation complete: objective function less than PHISTOPTHRESH.";
  write_job(2, edit);
  const program_runner::program_result r = job(3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Lines mpi = record();
  EXPECT_EQ(std::count(mpi.begin(), mpi.end(), stop), 0);
  EXPECT_TRUE(in_order(mpi, {"        Lambda =  1.00000E-02 ----->",
                             "        Lambda =  5.00000E-03 ----->", complete}));
  write_cases(edit, straight_line_model, {"s"});
  const Outcome serial = run_pair({"case"});
  ASSERT_EQ(serial.master, 0) << serial.out;
  EXPECT_TRUE(in_order(record(), {"        Lambda =  1.00000E-02 ----->", stop, complete}));
}

// Control files that qorkald reads (or refuses later, with `serial`) and the MPI build's reader
// refuses.
TEST_F(QorkaldMpi, ReaderRefusesWhatOnlyTheSerialBuildReads) {
  struct Row {
    const char* name;
    Edit edit;
    std::string message;
    std::string serial = "";
  };
  const std::vector<Row> rows = {
      {"parsaverun", set_line(10, "1 1 1 parsaverun"),
       "PARSAVERUN can only be set when using QORKALD."},
      {"separate model file sections",
       [](Lines& lines) {
         const auto at = std::find(lines.begin(), lines.end(), "* model input/output");
         ASSERT_NE(at, lines.end());
         *at = "* model input";
         lines.insert(at + 2, "* model output");
       },
       "Cannot find \"model input/output\" section header in KALD control file case.kld."},
      {"later edition's variable", set_line(6, "0.0 2.0 0.3 0.03 1 win_mrun_hours=1"),
       "Illegal entry on line 6 of file case.kld. Check with TIRSOK.",
       "The WIN_MRUN_HOURS variable cannot appear in a KALD control file"},
      {"trailing comment", set_line(9, "2 0.01 3 3 0.01 3 # note"),
       "Illegal entry on line 9 of file case.kld. Check with TIRSOK."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_job(0, row.edit);
    end_before_model_runs();
    const program_runner::program_result mpi =
        program_runner::run(m(), QORKALD_MPI_BIN, "case /h " + master_hostport());
    EXPECT_EQ(mpi.status, 1);
    EXPECT_NE((mpi.out + mpi.err).find(row.message), std::string::npos) << mpi.out << mpi.err;
    const program_runner::program_result serial = run_alone("case");
    EXPECT_EQ((serial.out + serial.err).find(row.message), std::string::npos) << serial.out;
    EXPECT_NE(serial.out.find(row.serial.empty() ? "in.tpl" : row.serial), std::string::npos)
        << serial.out;
  }
}

// What the MPI build reads it refuses as qorkald does: RUN_ABANDON_FAC at the start-up checks,
// and /p1 with /i once the Jacobian file is named.
TEST_F(QorkaldMpi, BothBuildsRefuseRunAbandonFacAndP1WithI) {
  const struct {
    const char* name;
    Edit edit;
    std::string args;
    std::string message;
  } rows[] = {
      {"RUN_ABANDON_FAC", set_line(6, "0.0 2.0 0.3 0.03 1 run_abandon_fac=1.0"), "case",
       "The RUN_ABANDON_FAC variable cannot appear in a KALD control file"},
      {"/p1 with /i", {}, "case /i /p1",
       "\"/p1\" switch cannot be used in conjunction with \"/i\" switch."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_job(0, row.edit);
    write_lines((m() / "first.jco").string(), {"unread"});
    for (const std::string& program : {std::string(QORKALD_MPI_BIN), std::string(QORKALD_BIN)}) {
      const program_runner::program_result r = program_runner::run(
          m(), program, row.args + " /h " + master_hostport(), "", "first.jco\n");
      EXPECT_EQ(r.status, 1) << program;
      EXPECT_NE(r.out.find(row.message), std::string::npos) << program << r.out;
    }
  }
}

#ifdef PRIMITIVES_HARNESS_BIN

class MpiPrimitives : public QorkaldMpi {
 protected:
  Lines harness(int ranks, const std::string& args, int& status) const {
#ifdef MPIEXEC_BIN
    const program_runner::program_result r =
        program_runner::run(folder_, "timeout",
                            "90 '" + std::string(MPIEXEC_BIN) + "' -n " + std::to_string(ranks) +
                                " '" + PRIMITIVES_HARNESS_BIN + "' " + args,
                            "ASAN_OPTIONS=detect_leaks=0");
    status = r.status;
    if (r.status != 0) ADD_FAILURE() << r.out << r.err;
    Lines lines = split(r.out);
    std::erase_if(lines, [](const std::string& line) {
      return !line.starts_with("MASTER") && !line.starts_with("SLAVE");
    });
    return lines;
#else
    (void)ranks;
    (void)args;
    status = -1;
    return {};
#endif
  }

  static Lines of(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }
};

// What the master sends for one run is what the slave receives, item for item, and the
// results come back into the node's buffers; a second poll does not count the run again, and
// the stop reaches the slave that never had a run.
TEST_F(MpiPrimitives, OneRunCrossesItemForItemAndEverySlaveIsStopped) {
  int status = -1;
  const Lines lines = harness(3, "sequence 3", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(of(lines, "SLAVE 1"),
            (Lines{"SLAVE 1 header 3 2 0 0", "SLAVE 1 run 2 -1 1 0", "SLAVE 1 par 1.5",
                   "SLAVE 1 par 3", "SLAVE 1 par 4.5", "SLAVE 1 stopped"}));
  EXPECT_EQ(of(lines, "SLAVE 2"), (Lines{"SLAVE 2 header 3 2 0 0", "SLAVE 2 stopped"}));
  EXPECT_EQ(
      of(lines, "MASTER"),
      (Lines{"MASTER first poll 1 count 1", "MASTER second poll 1 count 1", "MASTER par 3",
             "MASTER par 6", "MASTER par 9", "MASTER obs 7", "MASTER obs 8", "MASTER finished"}));
}

TEST_F(MpiPrimitives, NoParametersSendsTheCommandAndRunIntegersOnly) {
  int status = -1;
  const Lines lines = harness(2, "sequence 0", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(of(lines, "SLAVE 1"),
            (Lines{"SLAVE 1 header 0 2 0 0", "SLAVE 1 run 2 -1 1 0", "SLAVE 1 stopped"}));
  EXPECT_EQ(of(lines, "MASTER obs"), (Lines{"MASTER obs 7", "MASTER obs 8"}));
}

// The shutdown receives a result still on its way before it stops the slave.
TEST_F(MpiPrimitives, ShutdownWaitsForARunStillInProgress) {
  int status = -1;
  const Lines lines = harness(2, "pending", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(of(lines, "SLAVE 1 stopped"), Lines{"SLAVE 1 stopped"});
  EXPECT_EQ(of(lines, "MASTER finished"), Lines{"MASTER finished"});
}

#endif

}  // namespace
}  // namespace kald::testing

#endif

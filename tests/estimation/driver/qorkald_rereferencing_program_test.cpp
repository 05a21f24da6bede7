// qorkald with observation re-referencing on loopback: a reference run leads every Jacobian
// batch, and the derivatives are taken against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// The straight line with `shift` added to every output, logging the script's name.
std::string shifted_line(const std::string& name, const std::string& shift) {
  return "echo " + name + " >> calls.log\n" +
         "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 + " + shift +
         " }' in.dat > out.dat";
}

class QorkaldRereferencing : public QorkaldDriver {
 protected:
  // A re-referenced case whose first estimation left its Jacobian in first.jco, with the
  // slave's call log emptied.
  void write_first_jacobian() {
    write_cases(
        [](Lines& l) {
          l[4] = "1 1 double point obsreref";
          std::replace(l.begin(), l.end(), std::string("sh model.sh"), std::string("model.sh"));
        },
        shifted_line("model.sh", "0"));
    write_model(s(), "r_model.sh", shifted_line("r_model.sh", "0"));
    write_model(s(), "d_model.sh", shifted_line("d_model.sh", "0"));
    ASSERT_EQ(run_pair({"case"}).master, 0);
    std::filesystem::copy_file(m() / "case.jco", m() / "first.jco");
    std::filesystem::remove(s() / "calls.log");
  }
};

// The slave runs "r_" + the command for reference runs and "d_" + the command for derivative
// runs. Both here see outputs shifted by 1000 from the plain runs, as a model drifting between
// runs would: only derivatives taken against the reference run are right.
TEST_F(QorkaldRereferencing, DerivativesAreTakenAgainstTheReferenceRun) {
  const std::string runs = "    Runs for observation re-referencing and Jacobian calculation.";
  const std::string count = "    Running model 3 times.....";
  const std::string rmr_line =
      " Running model 3 times for Jacobian calculation and observation re-referencing.....";
  struct Case {
    std::vector<std::string> args;
    Lines screen;
    Lines rmr;
  };
  // With /p1 the first reference run leads the initial batch (reference, 2 derivative runs and
  // the initial run); its Jacobian is announced by the re-referencing lines alone, with none in
  // the run management record.
  const std::vector<Case> cases = {
      {{"case"}, {runs, count, runs, count}, {rmr_line, rmr_line}},
      {{"case", "/p1"},
       {" RUNNING MODEL WITH INITIAL PARAMETER VALUES AND FOR FIRST JACOBIAN",
        " AND FOR INITIAL OBSERVATION RE-REFERENCING.....", "    Running model 4 times....", "",
        runs, count, "", runs, count},
       {" RUNNING MODEL WITH INITIAL PARAMETER VALUES AND FOR FIRST JACOBIAN",
        " AND FOR INITIAL OBSERVATION RE-REFERENCING.....", " Running model 4 times....",
        rmr_line}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(m());
    std::filesystem::remove_all(s());
    write_cases(
        [](Lines& l) {
          l[4] = "1 1 double point obsreref";
          std::replace(l.begin(), l.end(), std::string("sh model.sh"), std::string("model.sh"));
        },
        shifted_line("model.sh", "0"));
    write_model(s(), "r_model.sh", shifted_line("r_model.sh", "1000"));
    write_model(s(), "d_model.sh", shifted_line("d_model.sh", "1000"));
    const Outcome o = run_pair(c.args);
    ASSERT_EQ(o.master, 0) << o.out;
    const Lines screen = split(o.out);
    EXPECT_TRUE(in_order(screen, c.screen)) << o.out;
    EXPECT_EQ(std::count(screen.begin(), screen.end(), runs), 2) << o.out;
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                            [](const std::string& l) {
                              return l.starts_with("    Calculating Jacobian matrix");
                            }),
              0)
        << o.out;
    const Lines management = rmr();
    EXPECT_TRUE(in_order(management, c.rmr)) << c.args.size();
    EXPECT_EQ(std::count(management.begin(), management.end(), rmr_line),
              std::count(c.rmr.begin(), c.rmr.end(), rmr_line));
    const Lines log = read_lines((s() / "calls.log").string());
    EXPECT_EQ(std::count(log.begin(), log.end(), "model.sh"), 4);  // initial, 2 trials, final
    EXPECT_EQ(std::count(log.begin(), log.end(), "d_model.sh"), 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "r_model.sh"), 2);
    const Lines par = read_lines((m() / "case.par").string());
    EXPECT_NEAR(parameter_in(par, "a"), 1.99, 1e-6) << c.args.size();
    EXPECT_NEAR(parameter_in(par, "b"), 0.05, 1e-6) << c.args.size();
  }
}

// With /i the first Jacobian comes from a file: only the reference run is made for it.
TEST_F(QorkaldRereferencing, JacobianFromAFileMakesOnlyTheReferenceRun) {
  ASSERT_NO_FATAL_FAILURE(write_first_jacobian());
  const Outcome o = run_pair({"case", "/i"}, "first.jco\n");
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string once = "Runing model once to obtain reference observations....";
  EXPECT_TRUE(in_order(split(o.out), {"    Jacobian matrix read from file first.jco", "    " + once,
                                      "    Runs for observation re-referencing and Jacobian "
                                      "calculation."}))
      << o.out;
  EXPECT_TRUE(in_order(rmr(), {"", " " + once}));
  const Lines log = read_lines((s() / "calls.log").string());
  EXPECT_EQ(std::count(log.begin(), log.end(), "d_model.sh"), 2);  // iteration 2 only
  EXPECT_EQ(std::count(log.begin(), log.end(), "r_model.sh"), 2);
}

// With /ii every Jacobian comes from the file: the first iteration announces only its reference
// run; the later ones announce their runs as any re-referenced Jacobian does (the derivative runs
// counted, though only the reference run is made) before the reference run's own lines.
TEST_F(QorkaldRereferencing, JacobianFromAFileEveryIterationAnnouncesTheLaterOnes) {
  ASSERT_NO_FATAL_FAILURE(write_first_jacobian());
  const Outcome o = run_pair({"case", "/ii"}, "first.jco\n\n");
  ASSERT_EQ(o.master, 0) << o.out;
  const std::string runs = "    Runs for observation re-referencing and Jacobian calculation.";
  const std::string read = "    Jacobian matrix read from file first.jco";
  const std::string once = "Runing model once to obtain reference observations....";
  const Lines screen = split(o.out);
  EXPECT_TRUE(in_order(
      screen, {read, "    " + once, "", runs, "    Running model 3 times.....",
               "    Reading Jacobian matrix from file first.jco....", read, "    " + once}))
      << o.out;
  EXPECT_EQ(std::count(screen.begin(), screen.end(), runs), 1) << o.out;
  EXPECT_TRUE(in_order(rmr(), {"", " " + once, "",
                               " Running model 3 times for Jacobian calculation and observation "
                               "re-referencing.....",
                               "", " " + once}));
  const Lines log = read_lines((s() / "calls.log").string());
  EXPECT_EQ(std::count(log.begin(), log.end(), "d_model.sh"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "r_model.sh"), 2);
}

// With two commands, b's derivatives use command 2, whose runs (reference ones included) see
// outputs shifted by 1000: one reference run, for command 2, serves b; a's derivatives are taken
// against the iteration's own outputs.
TEST_F(QorkaldRereferencing, SeveralCommandsHaveAReferenceRunPerDerivativeCommand) {
  write_cases(
      [](Lines& l) {
        l[4] = "1 1 double point 2 0 0 obsreref";
        l[14] += " 2";
        const auto at = std::find(l.begin(), l.end(), std::string("sh model.sh"));
        *at = "model.sh";
        l.insert(at + 1, "model2.sh");
      },
      shifted_line("model.sh", "0"));
  write_model(s(), "model2.sh", shifted_line("model2.sh", "1000"));
  write_model(s(), "r_model2.sh", shifted_line("r_model2.sh", "1000"));
  const Outcome o = run_pair({"case"});
  ASSERT_EQ(o.master, 0) << o.out;
  EXPECT_TRUE(
      in_order(split(o.out), {"    Running model 3 times.....", "    Running model 3 times....."}));
  const Lines log = read_lines((s() / "calls.log").string());
  EXPECT_EQ(std::count(log.begin(), log.end(), "model.sh"), 6);  // with a's derivative runs
  EXPECT_EQ(std::count(log.begin(), log.end(), "model2.sh"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "r_model2.sh"), 2);
  const Lines par = read_lines((m() / "case.par").string());
  EXPECT_NEAR(parameter_in(par, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(par, "b"), 0.05, 1e-6);
}

// Stopped through the master's stop file by the third model call (a derivative run of iteration
// 1) and resumed with /r, the run ends where the uninterrupted one does: the same estimates, model
// calls and restart data of its last iteration (the reference outputs among them).
TEST_F(QorkaldRereferencing, StoppedRunResumesToTheSameEstimatesAndRestartData) {
  const auto write = [this](bool stopping) {
    std::filesystem::remove_all(m());
    std::filesystem::remove_all(s());
    write_cases(
        [](Lines& l) {
          l[2] = "restart estimation";
          l[4] = "1 1 double point obsreref";
          std::replace(l.begin(), l.end(), std::string("sh model.sh"), std::string("model.sh"));
        },
        shifted_line("model.sh", "0"));
    write_model(s(), "r_model.sh", shifted_line("r_model.sh", "1000"));
    write_model(s(), "d_model.sh",
                std::string(stopping ? "if [ \"$(wc -l < calls.log)\" -eq 2 ]; then echo 1 > "
                                       "../m/kald.stp; fi\n"
                                     : "") +
                    shifted_line("d_model.sh", "1000"));
  };
  write(false);
  const Outcome through = run_pair({"case"});
  ASSERT_EQ(through.master, 0) << through.out;
  const std::string through_par = read_file((m() / "case.par").string());
  const std::string through_jst = read_file((m() / "case.jst").string());
  const std::string through_total = total_calls(record());
  ASSERT_FALSE(through_jst.empty());

  write(true);
  const Outcome stopped = run_pair({"case"});
  ASSERT_LT(calls(), 10) << stopped.out;  // the whole run makes 10
  EXPECT_TRUE(in_order(split(stopped.out), {" KALD execution has been STOPPED: tidying up....."}))
      << stopped.out;
  const Outcome resumed = run_pair({"case", "/r"});
  ASSERT_EQ(resumed.master, 0) << resumed.out;
  const Lines par = read_lines((m() / "case.par").string());
  EXPECT_NEAR(parameter_in(par, "a"), 1.99, 1e-6);
  EXPECT_NEAR(parameter_in(par, "b"), 0.05, 1e-6);
  EXPECT_EQ(read_file((m() / "case.par").string()), through_par);
  EXPECT_EQ(total_calls(record()), through_total);
  EXPECT_TRUE(read_file((m() / "case.jst").string()) == through_jst);
}

}  // namespace
}  // namespace kald::testing

#endif

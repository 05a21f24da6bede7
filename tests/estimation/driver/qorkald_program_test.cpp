// qorkald run as a program in a fresh folder: its command line, its control-file messages in the
// error frame, and the master's questions.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "estimation_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// The driver's start without a slave: its run-mode announcement; the case's model files do not
// exist, so its start-up check of them ends the run.
const std::string estimation_stand_in = "\n\n KALD is running in parameter estimation mode.\n";

// The returned edit holds its own copy of the lines, so a temporary list may be passed in. It adds
// at the end, which leaves the numbers of the lines already there unchanged for any set_line it is
// combined with.
Edit append(Lines added) {
  return [added](Lines& lines) { lines.insert(lines.end(), added.begin(), added.end()); };
}

// Each test writes its input files into folder_, runs the real program there and compares its text
// and exit status. Use run when the program is expected to end before the driver starts or when
// its whole output matters, and run_to_driver when it should get past the control file and the
// questions. Files must be written before the run that reads them.
class QorkaldProgram : public ScratchFolderTest<> {
 protected:
  // Every call starts again from the reference lines, so edits do not pile up when a test writes
  // several cases under one name; the later file replaces the earlier one.
  void write_case(const Edit& edit = {}, const std::string& name = "case.kld") const {
    Lines lines = reference_lines();
    // Calling an empty std::function throws, so the default Edit means the reference case
    // unchanged.
    if (edit) edit(lines);
    write_lines((folder_ / name).string(), lines);
  }
  void write_file(const std::string& name, const std::string& text) const {
    program_runner::write_file(folder_ / name, text);
  }

  // Only the standard output goes through through_frame; err and status stay as the program left
  // them. `input` holds the answers to the program's questions, one per line.
  program_runner::program_result run(const std::string& arguments,
                                     const std::string& input = "") const {
    program_runner::program_result result =
        program_runner::run(folder_, QORKALD_BIN, arguments, "", input);
    result.out = through_frame(result.out);
    return result;
  }
  // As run, up to the driver's run-mode announcement.
  program_runner::program_result run_to_driver(const std::string& arguments,
                                               const std::string& input = "") const {
    program_runner::program_result result = run(arguments, input);
    const std::size_t at = result.out.find(estimation_stand_in);
    // Whatever follows the announcement is cut off and so not checked by the callers. Without an
    // announcement the output stays whole, so a failed comparison shows what the program wrote
    // instead.
    if (at != std::string::npos) result.out.resize(at + estimation_stand_in.size());
    return result;
  }
};

TEST_F(QorkaldProgram, WritesTheUsageTextWithoutArguments) {
  const auto result = run("");
  // The whole usage text is compared only here; the refusal cases below check just its beginning.
  EXPECT_EQ(result.out, banner +
                            "\n"
                            " QORKALD is run using the command:- \n"
                            "\n"
                            " QORKALD kaldfile [/r] [/j] [/s] [/d] [/i] [/p1] [/t] [/f] /h "
                            "[masterhost]:port\n"
                            "\n"
                            " where \n"
                            "\n"
                            " kaldfile is the name of a KALD control file and /r /j /s /d /i /p1 "
                            "/t /f\n"
                            " are restart and control switches.\n"
                            "\n"
                            " Omit masterhost to run as QOR-master; include to run as "
                            "QOR-slave.\n");
  EXPECT_EQ(result.status, 1);
}

// No control file is written here, yet no case expects a "Cannot open" message: a bad command line
// has to be refused before the file is looked for. In "/h :4004 case" the control file is there
// but not in first place, and the answer is the same as when "/h" is absent.
TEST_F(QorkaldProgram, RefusesCommandLinesItCannotUse) {
  const std::string usage_start = banner + "\n QORKALD is run using the command:- \n";
  const struct {
    std::string arguments;
    std::string out;  // after the banner; a whole usage text when it starts like one
    std::string err;  // the stop text, when one is due
  } cases[] = {
      {"case", "\n QORKALD needs control file and \"/h\" or \"/m\" on command line.\n", ""},
      {"/h :4004 case", "\n QORKALD needs control file and \"/h\" or \"/m\" on command line.\n",
       ""},
      {"case /h a:1 /m d", "", "STOP /H and /M are mutually exclusive\n"},
      {"case /m d", "", "STOP Compiled without MPI\n"},
      {"case /h", "", "STOP Missing host:port\n"},
      {"case /m", "", "STOP Missing directory\n"},
      {"case /h " + master_hostport() + " /i /ii",
       "\n \"/i\" and \"/ii\" cannot appear on the same command line.\n", ""},
      {"case /h " + master_hostport() + " /t",
       "\n If \"/t\" switch is used, it must be followed by text enclosed in double quotes.\n", ""},
      {"case /h /t title",
       "\n QORKALD - missing host:port\n\n or\n\n If \"/t\" switch is used, it must be followed by "
       "text enclosed in double quotes.\n",
       ""},
      {"case /h " + master_hostport() + " /svstart",
       "\n QORKALD cannot be run using the \"/svstart\" option. Use serial KALD\n (or OSTRIL) "
       "instead.\n",
       ""},
      {"case /h " + master_hostport() + " /r /d", "usage", ""},
      {"case /h " + master_hostport() + " /Rr", "usage", ""},
      {"case /x /h " + master_hostport(), "usage", ""},
      {"case /h " + master_hostport() + " extra", "usage", ""},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    // "usage" is a marker, not expected output: the usage text must then come straight after the
    // banner. Any other value, the empty one included, must match everything after the banner
    // exactly.
    if (c.out == "usage") {
      EXPECT_TRUE(result.out.starts_with(usage_start)) << c.arguments << "\n" << result.out;
    } else {
      EXPECT_EQ(result.out, banner + c.out) << c.arguments;
    }
    // An empty err means that standard error is not checked, not that it must be empty.
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err) << c.arguments;
    }
    EXPECT_EQ(result.status, 1) << c.arguments;
  }
}

// None of these files exists, so the refusal shows the name the program tried. The extension is
// added unless the name already ends in it in either case: "case.ctl" becomes "case.ctl.kld" while
// "CASE.KLD" stays. A bare ".kld" counts as a name without extension and becomes ".kld.kld". An
// unquoted name may hold a blank, as "my missing" does.
TEST_F(QorkaldProgram, CompletesTheControlFileNameBeforeOpeningIt) {
  const struct {
    std::string arguments;
    // The name as the message prints it, so one with a blank carries its double quotes.
    const char* opened;
  } cases[] = {
      {"missing /h " + master_hostport(), "missing.kld"},
      {"case.ctl /h " + master_hostport(), "case.ctl.kld"},
      {"CASE.KLD /h " + master_hostport(), "CASE.KLD"},
      {".kld /h " + master_hostport(), ".kld.kld"},
      {"my missing /h " + master_hostport(), "\"my missing.kld\""},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.out,
              banner + framed("Cannot open KALD control file " + std::string(c.opened) + "."))
        << c.arguments;
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(QorkaldProgram, ReadsTheReferenceCaseAndReachesTheDriver) {
  write_case();
  const auto result = run_to_driver("case /h " + master_hostport());
  EXPECT_EQ(result.out, banner + estimation_stand_in);
  // The control file was accepted; the status of 1 comes from the driver's later check for the
  // model files.
  EXPECT_EQ(result.status, 1);
}

TEST_F(QorkaldProgram, ReadsAControlFileWhoseNameHoldsABlank) {
  write_case(set_line(6, "10.0 1.0 0.3 0.03 10"), "my case.kld");
  const auto result = run("my case /h " + master_hostport());
  // The frame wraps at blanks, and here the wrap falls inside the quoted file name.
  EXPECT_EQ(result.out, banner + framed("The absolute value of RLAMFAC must be greater than 1.0 "
                                        "at line 6 of file \"my \n case.kld\"."));
  write_case({}, "my case.kld");
  // The same file, now valid, is also found when its full name is given in quotes with the
  // extension.
  EXPECT_EQ(run_to_driver("\"my case.kld\" /h " + master_hostport()).out,
            banner + estimation_stand_in);
}

TEST_F(QorkaldProgram, FramesTheControlFileFaults) {
  const struct {
    const char* what;
    // Left empty for the switch conflicts, which must be refused even though the control file is
    // good.
    Edit edit;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"f_with_restart",
       {},
       "case /h " + master_hostport() + " /f /r",
       "KALD cannot be restarted if run with the \"/f\" switch. See KALD documentation \n"
       " for other ways in which a prematurely-terminated \"/f-switch\" run can be \n"
       " restarted."},
      {"f_with_ii",
       {},
       "case /h " + master_hostport() + " /f /ii",
       "KALD cannot be started with both the \"/f\" and \"/i\" switches."},
      {"f_with_i",
       {},
       "case /h " + master_hostport() + " /f /i",
       "KALD cannot be run with both the \"/i\" and \"/f\" switches."},
      {"f_with_p1",
       {},
       "case /h " + master_hostport() + " /f /p1",
       "KALD cannot be run with both the \"/f\" and \"/p1\" switches."},
      {"f_with_two_commands", set_line(5, "1 1 single point 2 0 0"),
       "case /h " + master_hostport() + " /f",
       "Illegal entry on line 24 of file case.kld. Check with TIRSOK."},
      {"no_model_files", [](Lines& lines) { lines.resize(23); }, "case /h " + master_hostport(),
       "Cannot find \"* model input(/output)\" section in file case.kld."},
      {"prior_on_master",
       both(set_line(4, "2 3 1 1 1"), append({"* prior information", "pi1 2*p1 = 1 1 obsgp"})),
       "case /h " + master_hostport(),
       "Error reading prior information from line 28 of file case.kld"},
  };
  for (const auto& c : cases) {
    // Rewriting case.kld on each pass keeps one case's fault from reaching the next.
    write_case(c.edit);
    const auto result = run(c.arguments);
    EXPECT_EQ(result.out, banner + framed(c.message)) << c.what;
    EXPECT_EQ(result.status, 1) << c.what;
  }
}

TEST_F(QorkaldProgram, SlavePassesOverThePriorInformation) {
  write_case(both(set_line(4, "2 3 1 1 1"), append({"* prior information", "pi1 2*p1 = 1 1 obsgp"})));
  write_instructions(folder_, 3);
  const auto result = run_slave_of_fake_master(folder_, "case");
  EXPECT_TRUE(result.out.ends_with("\n Slave execution terminated by master.\n\n")) << result.out;
  EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(QorkaldProgram, AsksWhetherToRunWithNoptmaxZero) {
  write_case(set_line(9, "0 0.01 3 3 0.01 3"));
  const std::string question =
      "\n NOPTMAX is set to zero.\n"
      " Are you sure you want to run QORKALD? [y/n]: ";
  // An answer that does not fit repeats this line alone, without the NOPTMAX notice. As the
  // answers are not echoed, it follows the first prompt on the same output line.
  const std::string prompt = " Are you sure you want to run QORKALD? [y/n]: ";

  // "x" is asked again, then "n" ends the run; declining counts as a normal end, so the status is
  // 0.
  auto declined = run("case /h " + master_hostport(), "x\nn\n");
  EXPECT_EQ(before_statistics(declined.out), banner + question + prompt);
  EXPECT_EQ(declined.status, 0);

  // A capital "Y" is accepted. The status of 1 is again the driver stopping for want of model
  // files.
  auto accepted = run_to_driver("case /h " + master_hostport(), "Y\n");
  EXPECT_EQ(accepted.out, banner + question + estimation_stand_in);
  EXPECT_EQ(accepted.status, 1);

  // "maybe" brings one repeat of the prompt, and then the input is used up. That must end the run
  // with an error rather than repeat the question for ever.
  auto ended = run("case /h " + master_hostport(), "maybe\n");
  EXPECT_EQ(ended.out, banner + question + prompt +
                           framed("Standard input ended before the question was answered."));
  EXPECT_EQ(ended.status, 1);

  write_instructions(folder_, 3);
  const auto slave = run_slave_of_fake_master(folder_, "case");
  EXPECT_EQ(slave.out.find("NOPTMAX"), std::string::npos) << "a slave asks nothing";
  EXPECT_TRUE(slave.out.ends_with("\n Slave execution terminated by master.\n\n")) << slave.out;
}

// This ends with two prompts on one line because the answer to the first is not echoed. It
// therefore fits only runs whose first answer, the filename base, is accepted at once.
const std::string f_introduction =
    "\n"
    " KALD has been called with the \"/f\" switch.\n"
    "\n"
    " KALD will run the model repeatedly, using parameter values recorded\n"
    " in a sequence of parameter value files. It will record all model-calculated\n"
    " observations in a run results file.\n"
    "\n"
    " Enter filename base of parameter value files: "
    " Enter first index to use: ";

TEST_F(QorkaldProgram, EndsTheFileSuiteAtAMissingParameterValueFile) {
  write_case();
  // The answers are base "p", first index 3 and last index 3. Base, index and ".par" make p3.par,
  // which is absent, so the run ends before the packet size is asked for. Equal indices are a
  // valid range of one file.
  const auto result = run("case /h " + master_hostport() + " /f", "p\n3\n3\n");
  EXPECT_EQ(before_statistics(result.out), banner + f_introduction +
                            " Enter last index to use: \n"
                            " At least one indexed parameter value file cannot be opened.\n"
                            " Missing file = p3.par\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(QorkaldProgram, AsksTheFileSuiteQuestionsAgainUntilTheAnswersFit) {
  write_case();
  // With first and last index both 3, this is the one file that must exist for the later questions
  // to be reached.
  write_file("p3.par", "single point\n");
  // In order: "three" is no number and is asked again without a remark, then 3 is taken; last
  // index 2 is below 3, then 3 fits; packet size 0 is refused, then 10 fits; "out.txt" has the
  // wrong extension, while "out.RRF" passes because case does not matter.
  const auto result = run_to_driver("case /h " + master_hostport() + " /f",
                                    "p\nthree\n3\n2\n3\n0\n10\nout.txt\nout.RRF\n");
  EXPECT_EQ(result.out, banner + f_introduction + " Enter first index to use: " +
                            " Enter last index to use: \n"
                            " *** Must be greater than first index - try again ***\n"
                            "\n"
                            " Enter last index to use: \n"
                            " Enter parallel run packet size: "
                            " *** Must be greater than zero - try again ***\n"
                            "\n"
                            " Enter parallel run packet size: \n"
                            " Enter name for run results file: \n"
                            " Run record file must have an extension of \".rrf\" - try again.\n"
                            "\n"
                            " Enter name for run results file: " +
                            estimation_stand_in);
  EXPECT_EQ(result.status, 1);
}

TEST_F(QorkaldProgram, AsksForTheFilesOfTheFirstIteration) {
  // "/ii" needs two-point derivatives in every group.
  write_case(set_line(12, "g1 relative 0.01 0.0 always_2 2.0 parabolic"));
  // One character of content is enough here, since the run is compared only up to the driver's
  // announcement.
  write_file("first.jco", "x");
  write_file("first run.rrf", "x");
  const std::string jco = " Enter name of JCO file for first iteration sensitivities: ";
  const std::string rrf = " Name of RRF file to get first iteration results (<Enter> if none): ";
  const std::string missing = "  *** File does not exist - try again ***\n";
  // Each question gets a missing file first and an existing one second. The answers also show that
  // a leading blank is dropped and that single or double quotes are removed, so a name with a
  // blank can be given.
  const auto result = run_to_driver("case /h " + master_hostport() + " /ii",
                                    "none.jco\n first.jco\n'none.rrf'\n\"first run.rrf\"\n");
  EXPECT_EQ(result.out, banner + "\n" + jco + missing + jco + "\n" + rrf + missing + "\n" + rrf +
                            estimation_stand_in);
  // With "/i" only the JCO file is asked for, so one answer line is enough.
  const auto without = run_to_driver("case /h " + master_hostport() + " /i", "first.jco\n");
  EXPECT_EQ(without.out, banner + "\n" + jco + estimation_stand_in);
  write_instructions(folder_, 3);
  // The slave is given "/i" too but has no answers to offer, so the switch must not make it ask.
  const auto slave = run_slave_of_fake_master(folder_, "case /i");
  EXPECT_EQ(slave.out.find(jco), std::string::npos) << "a slave asks nothing";
  EXPECT_TRUE(slave.out.ends_with("\n Slave execution terminated by master.\n\n")) << slave.out;
}

}  // namespace
}  // namespace kald::testing

#endif

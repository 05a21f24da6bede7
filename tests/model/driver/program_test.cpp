// Whole-program tests: the built veska runs in a fresh temporary folder and what it prints and
// writes is compared byte for byte where the text is fixed. "\xE1" is the single raw version
// byte, not a UTF-8 sequence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "event_cycle.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_messages.h"

namespace {

namespace fs = std::filesystem;

// The thread count is part of the text, so this banner fits only runs with OMP_NUM_THREADS=2; runs
// on one thread compare with kBanner1. A hex escape takes in every hex digit that follows it, so
// the character after \xE1 must not be one; here the bracket ends it.
const std::string kBanner2 =
    "Parallel version of VESKA (8.0\xE1) with SCE (OpenMP), 2 total threads.\n";
using veska_messages::kBanner1;

const std::string kUsage =
    "\nUsage: veska [-option] [inputfile]\n\n"
    " where -option is one of:\n"
    "      -c = SCE calibration mode (input file is the calibration control file)\n"
    "      -m = Monte Carlo calibration mode (input file is the calibration control file)\n"
    "      -b = batch mode (input file is the batch control file)\n"
    "      -s = sensitivity mode (input file is the sensitivity control file)\n"
    "      -v = display version information (no project will be run)\n"
    "  The c, m, b, and v commands are optional and if not present the input file is\n"
    " treated as the project file\n\n"
    "  For the -b option, the command line should be:\n"
    "      veska -b[num_batch] veska_inputfile\n\n"
    "  For the -c option, the command line should be:\n"
    "      veska -c sce_inputfile\n\n"
    "  For the -m option, the command line should be:\n"
    "      veska -m[num_batch] mc_inputfile\n\n"
    "  For the -s option, the command line should be:\n"
    "      veska -s sen_inputfile\n\n"
    "  For the -t option (and -tv), the command line should be:\n"
    "      veska -t[v]\n\n"
    "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input "
    "file, mc_intputfile is\n"
    "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n\n";

// The head leaves a paragraph open for the page text and kWebTail closes it. A decoded form is
// followed by a line end, but kWebFormError is not, which is why the cases below spell out their
// own "\n".
const std::string kWebHead =
    "Content-Type:text/text;charset=iso-8859-1\r\n\n"
    "<title>VESKA Test Case</title><body><P> Web version of VESKA (8.0\xE1) with SCE "
    "starting...</P><P>";
const std::string kWebFormError = "<P>Error in invocation - wrong FORM probably.";
const std::string kWebTail = "</P></body>\n";

using program_runner::program_result;
using program_runner::read_file;
using program_runner::write_file;

// GoogleTest builds a new fixture object for each test, so tests share no files, while several
// runs inside one test see what the earlier ones left behind.
class ProgramTest : public ::testing::Test {
 protected:
  // This must stay declared before dir_: members are initialised in order of declaration, and dir_
  // takes its path from this object.
  scratch_folder folder_;
  const fs::path dir_ = folder_.path();

  // Runs `program` (veska unless named) in the test's folder with `args`, the environment
  // settings `env` (CONTENT_LENGTH is removed unless set there) and `input` on standard input.
  program_result run(const std::string& args, const std::string& env = "",
                     const std::string& input = "", const std::string& program = VESKA_BIN) {
    return program_runner::run(dir_, program, args, env, input);
  }

  // Web mode goes by the name the program is started under: the same binary with the same switch
  // prints the plain banner as veska and the page through this link, even without CONTENT_LENGTH.
  std::string web_program() {
    const fs::path link = dir_ / "veska_web";
    // Creating a link that already exists throws, so a second call in one test only returns the
    // path.
    if (!fs::exists(link)) fs::create_symlink(VESKA_BIN, link);
    return link.string();
  }
};

// The output is the same in all three cases and only the status tells them apart: 0 without
// arguments, 1 for a first word that is no known switch, with or without a dash.
TEST_F(ProgramTest, PrintsBannerAndUsageWithoutRunAndFailsOnAnUnknownSwitch) {
  const struct {
    std::string args;
    int status;
  } cases[] = {{"", 0}, {"-zz f", 1}, {"x y", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const program_result r = run(c.args, "OMP_NUM_THREADS=2");
    EXPECT_EQ(r.out, kBanner2 + kUsage);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(ProgramTest, HelpSwitchPrintsBannerAlone) {
  const program_result r = run("-h f", "OMP_NUM_THREADS=2");
  EXPECT_EQ(r.out, kBanner2);
  EXPECT_EQ(r.status, 0);
}

TEST_F(ProgramTest, VersionSwitchPrintsVersionLine) {
  const program_result r = run("-v x", "OMP_NUM_THREADS=2");
  EXPECT_EQ(r.out, kBanner2 + "\n    -- VESKA version 8.00\xE1 --\n \n");
  EXPECT_EQ(r.status, 0);
}

// A lone argument is taken as a file name even when it begins with a dash, so the version switch
// needs a second word, as in "-v x" above.
TEST_F(ProgramTest, SingleArgumentDashVIsAProjectFileNotTheVersion) {
  const program_result r = run("-v", "OMP_NUM_THREADS=1");
  EXPECT_EQ(r.out.find("VESKA version"), std::string::npos);
  const std::string ending =
      "Error getting new filename from -v\n\nError opening project file named: -v\n"
      "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of showing what was printed.
  ASSERT_GE(r.out.size(), ending.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending) << r.out;
  EXPECT_EQ(r.status, 144);
}

using small_watershed::kRunnableProject;
// What start-up prints for the smallest project, as a pattern.
const std::string kStartupLines =
    "reading run parameters from project file: p\\.prj\n\nfinished reading project file\n"
    "reading watershed mask from file: m\\.asc\nnumber of grid cells in watershed: 4\n"
    "reading elevation map from file: e\\.asc\noutlet is in grid cell: 3\n"
    "building cell to cell connectivity information\n"
    "total time to init\\(s\\): [ 0-9]{6}\\.[0-9]\n";

// Two runs in one folder show that out_time.out is added to: a file written afresh each time would
// hold one line and fail the pattern, which asks for exactly two.
TEST_F(ProgramTest, SingleRunPrintsRunTimeAndAppendsOneLineToOutTimePerRun) {
  write_file(dir_ / "p.prj", kRunnableProject);
  small_watershed::write_maps(dir_);
  // The number patterns fix the printed width as well as the digits, with blanks as padding: "
  // 1.25" fits the run time, "1.25" does not.
  const std::regex one_thread(kStartupLines + "Running\\.\\.\\.\\." +
                              event_cycle::event_start("0") + event_cycle::kEventLinesPattern +
                              "Run time: [ 0-9]{3}\\.[0-9]{2}\\(s\\) \nVESKA Terminated\\.\n");
  for (int run_number = 1; run_number <= 2; ++run_number) {
    const program_result r = run("p.prj", "OMP_NUM_THREADS=1");
    // The banner is compared as plain text and then cut off, since its brackets and dots would
    // need escaping in a pattern. It has to be an assertion, because the cut is only right if the
    // banner is there. regex_match then has to account for all the remaining output.
    ASSERT_EQ(r.out.rfind(kBanner1, 0), 0u) << r.out;
    EXPECT_TRUE(std::regex_match(r.out.substr(kBanner1.size()), one_thread)) << r.out;
    EXPECT_EQ(r.status, 0);
  }
  const std::regex two_lines("(total time \\(s\\): [ 0-9]{5}\\.[0-9]{2}\n){2}");
  EXPECT_TRUE(std::regex_match(read_file(dir_ / "out_time.out"), two_lines));
}

// The screen output differs from the one-thread run in the banner and in the "0: " before the run
// time.
TEST_F(ProgramTest, SingleRunOnTwoThreadsNamesTheProcessInTheRunTimeLine) {
  write_file(dir_ / "p.prj", kRunnableProject);
  small_watershed::write_maps(dir_);
  const program_result r = run("p.prj", "OMP_NUM_THREADS=2");
  const std::regex two_threads(kStartupLines + "Running\\.\\.\\.\\." +
                               event_cycle::event_start("0") + event_cycle::kEventLinesPattern +
                               "0: Run time: [ 0-9]{3}\\.[0-9]{2}\\(s\\) \nVESKA Terminated\\.\n");
  ASSERT_EQ(r.out.rfind(kBanner2, 0), 0u) << r.out;
  EXPECT_TRUE(std::regex_match(r.out.substr(kBanner2.size()), two_threads)) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Only -slm builds its file name from the argument, x giving x.kld; the other three look for a
// fixed name whatever the argument is. The message goes to standard error, after the banner on
// standard output.
TEST_F(ProgramTest, ControlFileCalibrationsWithoutTheirInputNameItAndExitOne) {
  const struct {
    std::string args;
    std::string missing;
  } cases[] = {{"-slm x", "Cannot open x.kld \n"},
               {"-ms x", "Cannot open ms.in \n"},
               {"-tr x", "Cannot open tr.in \n"},
               {"-mlsl x", "Cannot open mlsl.in \n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const program_result r = run(c.args, "OMP_NUM_THREADS=1");
    EXPECT_EQ(r.out.rfind(kBanner1, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.missing), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
  }
}

// A name of 2056 characters is the shortest one over the limit, and it is refused both alone and
// after a switch. In "-b-1" the number follows the switch directly, so it reads as -1 runs.
TEST_F(ProgramTest, RefusedCommandLinesFailWithTheirMessage) {
  const std::string too_long(2056, 'f');
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"-b-1 x", "Error: the number of batch runs must be at least 1.\n"},
      {too_long, "Error: the input file name has more than 2055 characters.\n"},
      {"-c " + too_long, "Error: the input file name has more than 2055 characters.\n"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 8 characters so that a failure does not print the 2056-character name.
    SCOPED_TRACE(c.args.substr(0, 8));
    const program_result r = run(c.args, "OMP_NUM_THREADS=1");
    EXPECT_EQ(r.out, kBanner1 + c.message);
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(ProgramTest, WebModeWritesTheFormPage) {
  struct web_case {
    const char* name;
    std::string env;
    std::string input;
    std::string page_text;  // what follows the page head
  };
  // The longest form accepted. The case of exactly 1024 sends "tail" after it to show that reading
  // stops at the length, and one more byte in the length is refused even though the input supplies
  // it.
  const std::string form_1024(1024, 'a');
  // CONTENT_LENGTH counts the encoded characters, so "a+b%21" is 6 although it decodes to the four
  // of "a b!". Entities are made after decoding: "%3C" becomes "<" and then "&lt;". A percent sign
  // without a hex digit after it gives "?", and in "%zzab" it takes the two characters behind it
  // along, while a single digit at the end counts as the whole value.
  const std::vector<web_case> cases = {
      {"decodes plus and percent", "CONTENT_LENGTH=6", "a+b%21", "a b!\n"},
      {"no length", "", "a+b", kWebFormError},
      {"negative length", "CONTENT_LENGTH=-1", "a", kWebFormError},
      {"length not a number", "CONTENT_LENGTH=abc", "a", kWebFormError},
      {"length over 1024", "CONTENT_LENGTH=1025", form_1024 + "a", kWebFormError},
      {"form of exactly 1024", "CONTENT_LENGTH=1024", form_1024 + "tail", form_1024 + "\n"},
      {"reads no more than the length", "CONTENT_LENGTH=3", "abcdef", "abc\n"},
      {"stops after a line end", "CONTENT_LENGTH=5", "ab\ncd", "ab\n\n"},
      {"percent at the end", "CONTENT_LENGTH=3", "ab%", "ab?\n"},
      {"percent and one digit at the end", "CONTENT_LENGTH=4", "ab%4", "ab\x04\n"},
      {"percent without digits", "CONTENT_LENGTH=5", "%zzab", "?ab\n"},
      {"markup becomes entities", "CONTENT_LENGTH=7", "%3Cb%3E", "&lt;b&gt;\n"},
      {"quotes and ampersand become entities", "CONTENT_LENGTH=9", "%26%22%27",
       "&amp;&quot;&#39;\n"},
  };
  const std::string web = web_program();
  for (const web_case& c : cases) {
    SCOPED_TRACE(c.name);
    // -h adds nothing of its own to the page, so the output is the head, the text and the tail
    // alone. A form error still ends with status 0.
    const program_result r = run("-h x", c.env, c.input, web);
    EXPECT_EQ(r.out, kWebHead + c.page_text + kWebTail);
    EXPECT_EQ(r.status, 0);
  }
}

// The command's output comes between the page text and the tail, and no banner is printed in web
// mode.
TEST_F(ProgramTest, WebModeRunsTheCommandLineAfterThePage) {
  const program_result r = run("-v x", "CONTENT_LENGTH=1", "a", web_program());
  EXPECT_EQ(r.out, kWebHead + "a\n" + "\n    -- VESKA version 8.00\xE1 --\n \n" + kWebTail);
}

// The example is copied so that the run writes its files into the test's folder and not into the
// source tree. In that fresh folder out_time.out must hold exactly one line.
TEST_F(ProgramTest, ShippedExampleWatershedRunsAsFarAsTheProgramGoes) {
  fs::copy(fs::path(SUITE_SOURCE_DIR) / "examples" / "watershed", dir_,
           fs::copy_options::recursive);
  const program_result r = run("example.prj", "OMP_NUM_THREADS=1");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind(kBanner1, 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("VESKA Terminated.\n")) << r.out;
  EXPECT_TRUE(std::regex_match(read_file(dir_ / "out_time.out"),
                               std::regex("total time \\(s\\): [ 0-9]{5}\\.[0-9]{2}\n")));
}

}  // namespace

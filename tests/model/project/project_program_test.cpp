// Whole-program tests of project-file reading: the built veska runs on small projects in a fresh
// temporary folder; what the reader prints and the exit status are compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

// Cards without which start-up refuses a project (no grid, no summary file, no rain, no outlet
// slope).
const std::string kRunnable =
    small_watershed::kCards +
    "SUMMARY s.out\nTIMESTEP 10\nHYD_FREQ 15\nMAP_FREQ 60\nOUTSLOPE 0.001\nMANNING_N 0.05\n"
    "RAIN_DURATION 30\n"
    "RAIN_INTENSITY 10\n";

// Closing text of a run that stops on an error, with no line break between its two sentences. The
// tests append it to the expected message and compare with ends_with, so nothing may be printed
// after it.
const std::string kPremature =
    "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";

// Starts the built program in a folder that already holds the small watershed's maps, which
// kRunnable's cards rely on. A test's own cards come after the header and kRunnable, so a
// replacement card in them cannot affect the base cards.
class ProjectProgramTest : public program_folder_test {
 protected:
  void SetUp() override { small_watershed::write_maps(dir_); }
  program_result run(const std::string& args) { return run_in_folder(VESKA_BIN, args); }
  // Rewrites p.prj on each call, while other files in the folder stay. A loop can therefore change
  // the cards and go on using one pars.in and vals.in.
  program_result run_project(const std::string& cards) {
    write("p.prj", "VESKAPROJECT\n" + kRunnable + cards);
    return run("p.prj");
  }
};


// Each line must appear, in this order.
void expect_in_order(const std::string& out, const std::vector<std::string>& lines) {
  // The search resumes after the end of the previous match, so a line listed twice must be printed
  // twice. Other output may stand between the lines.
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = out.find(line, at);
    // ASSERT_NE returns from this helper only. The calling test carries on with its remaining
    // checks after a failure here.
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << out;
    at = found + line.size();
  }
}

// The header must match to the letter: a carriage return before the line feed, lower case and an
// empty file are each refused. No other cards are written, as the run ends at the header.
TEST_F(ProjectProgramTest, RefusesProjectFilesWithoutTheHeaderLine) {
  const std::string refusal =
      "\nFile p.prj does not Appear to be a Valid VESKA/TAVRIN Project file\n"
      "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix machine?\n" +
      kPremature;
  for (const std::string first : {"VESKAPROJECT\r\n", "veskaproject\n", ""}) {
    SCOPED_TRACE(first);
    write("p.prj", first);
    const program_result r = run("p.prj");
    EXPECT_TRUE(r.out.ends_with(refusal)) << r.out;
    // The reader's error code is 400, but an exit status keeps only the low eight bits: 400 - 256
    // = 144.
    EXPECT_EQ(r.status, 144);
  }
  // The second accepted header. With the runnable cards behind it the run must reach its normal
  // end.
  write("p.prj", "TAVRINPROJECT\n" + kRunnable);
  EXPECT_EQ(run("p.prj").status, 0);
}

TEST_F(ProjectProgramTest, MissingProjectFileEndsTheRunWithItsName) {
  for (const std::string name : {"nope.prj", "-v"}) {
    SCOPED_TRACE(name);
    const program_result r = run(name);
    EXPECT_TRUE(r.out.ends_with("Error getting new filename from " + name +
                                     "\n\nError opening project file named: " + name + "\n" +
                                     kPremature))
        << r.out;
    EXPECT_EQ(r.status, 144);
  }
}

// VUL, metric and Simulation_Input are passed over in silence, while FooBar is warned about under
// its lower-case name. A thread count of 0 is reported and the reading goes on, so the next card
// can still set 3.
TEST_F(ProjectProgramTest, IgnoresCommentsAndBlankLinesAndWarnsOfUnknownCards) {
  const program_result r = run_project(
      "# comment [x]\n\n , ,\nVUL\nmetric 3\nSimulation_Input x\nFooBar 1\nNUM_THREADS 0\n"
      "num_threads 3\n");
  expect_in_order(r.out, {"Warning: unknown card found in the project file: foobar\n",
                          "WARNING: unable to set the thread level to 0.\n",
                          "Setting the thread level to 3.\n"});
  // The warning's text comes before the card name, so a search that starts just past the start of
  // "foobar" can only find a later warning.
  EXPECT_EQ(r.out.find("unknown card", r.out.find("foobar") + 1), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(ProjectProgramTest, ReplacesParameterTagsFromTheChosenValueLine) {
  write("pars.in", "2\n[A] \"%6.2lf\"\n[B] \"%ld\"\n");
  write("vals.in", "1.5 7\n2.5 4\n");
  const std::string params = "REPLACE_PARAMS pars.in\n";
  const struct {
    std::string cards;
    std::string expected;
  } cases[] = {
      {params + "REPLACE_LINE 2\nREPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 4.\n"},
      {params + "REPLACE_LINE 9\nREPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 4.\n"},
      {params + "REPLACE_VALS vals.in\nREPLACE_LINE 2\nNUM_THREADS [B]\n",
       "Setting the thread level to 7.\n"},
      {params + "REPLACE_VALS vals.in\nNUM_THREADS [B]\n", "Setting the thread level to 7.\n"},
      {params + "REPLACE_LINE 2\nNUM_THREADS [B]\nREPLACE_VALS vals.in\n",
       "WARNING: unable to set the thread level to 0.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const program_result r = run_project(c.cards);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
  }
  // [C] is not in pars.in. Once values are loaded, an unmatched tag ends the run, even on a card
  // that would otherwise only cause a warning.
  const program_result r = run_project(params + "REPLACE_VALS vals.in\nNUM_THREADS [B]\nFOO [C]\n");
  EXPECT_TRUE(r.out.ends_with("\nError: unable to match replace pair: \nFOO [C]\n" + kPremature))
      << r.out;
  EXPECT_EQ(r.status, 144);
}

// The cases are a conversion that is not accepted (e), a list that promises 3 parameters but holds
// 1, and a count that is not a number. REPLACE_PARAMS alone triggers the refusal, so no value file
// is needed.
TEST_F(ProjectProgramTest, RefusesMalformedParameterLists) {
  const struct {
    std::string list;
    std::string ending;
  } cases[] = {
      {"1\n[A] \"%4.2e\"\n",
       "\nError: Improperly formatted line in the replacement parameter file\nline:[A] "
       "\"%4.2e\"\n---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n"},
      {"3\n[A] \"%6.2lf\"\n",
       "\nError: unexpected end of parameter list file after 1 parameters. Expecting 3\n"},
      {"x\n", "\nError: unable to read the number of parameters in the parameter list file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    write("pars.in", c.list);
    const program_result r = run_project("REPLACE_PARAMS pars.in\n");
    EXPECT_TRUE(r.out.ends_with(c.ending + kPremature)) << r.out;
    EXPECT_EQ(r.status, 144);
  }
}

// Text outside the VESKA_TS to END_TS blocks is skipped, and quotes let a series name hold a
// blank.
TEST_F(ProjectProgramTest, ReadsTimeSeriesFilesAndGoesOnPastAMissingOne) {
  write("ts.dat",
        "notes before the first block\nVESKA_TS\nA\nABSOLUTE\n2000 1 1 0 0 1.0\n"
        "2000 1 2 0 0 3.0\nEND_TS\ntext between blocks\nVESKA_TS\n   \"B b\"\nRELATIVE\n"
        "0 0 0 0 0 5.0\n0 0 1 6 0 7.0\nEND_TS\n");
  const program_result r =
      run_project("TIME_SERIES_FILE ts.dat\nTIME_SERIES_FILE x.dat\nNUM_THREADS 2\n");
  // The thread message comes last in the list to show that the cards after the file that cannot be
  // opened are still read.
  expect_in_order(
      r.out, {"Read time series A\n", "Read time series B b\n",
              "2 time series read from file ts.dat\n", "Error getting new filename from x.dat\n",
              "Error: Time series file not found [x.dat]\n", "Setting the thread level to 2.\n"});
  EXPECT_EQ(r.status, 0);

  // Tags are replaced inside the series file as well. The quotes in vals.in keep the two words
  // together as one value, and the replacement cards must precede TIME_SERIES_FILE because that
  // file is read when its card is met.
  write("pars.in", "1\n[N] \"%s\"\n");
  write("vals.in", "\"Rain gauge\"\n");
  write("n.dat", "VESKA_TS\n[N]\nABSOLUTE\n2000 1 1 0 0 1.0\nEND_TS\n");
  const program_result named =
      run_project("REPLACE_PARAMS pars.in\nREPLACE_VALS vals.in\nTIME_SERIES_FILE n.dat\n");
  EXPECT_NE(named.out.find("Read time series Rain gauge\n"), std::string::npos) << named.out;
}

TEST_F(ProjectProgramTest, PrintingCardsPrintTheirValuesInCardOrder) {
  const program_result r = run_project(
      "UNITS 1\nALPHA 0.5\nBETA 2\nTHETA 0.75\nCHANNEL_GRIDSIZE 30\nCHANNEL_DELTAT 5\n"
      "DRAIN_TIME 7.9\nQ_MIN 0.25\nN_LINKS 12\nMAX_NODES 3\n");
  expect_in_order(
      r.out,
      {"Units flag = 1\n", "Alpha = 0.500000\n", "Beta = 2.000000\n", "Theta = 0.750000\n",
       "Channel grid size = 30.000000\n", "Channel time step = 5\n", "Drainage time = 7\n",
       "Minimum channel flow = 0.250000\n", "Number of links = 12\n", "Number of nodes = 3\n"});
  EXPECT_EQ(r.out.find("unknown card"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Under the sanitizer build a leaked nutrient object would also fail these runs.
TEST_F(ProjectProgramTest, CardErrorsEndTheRunWithTheirCodes) {
  // Nutrient cards need NUTRIENTS before them. The calibration words must match exactly, so
  // lower-case daily and RMSE with a trailing blank are refused. The last case gives NUTRIENTS
  // twice and then fails, so a nutrient object is both replaced and abandoned on an error.
  const struct {
    std::string cards;
    std::string ending;
    int status;
  } cases[] = {
      {"AQ_ENV aq.dat\n",
       "\nError: The NUTRIENTS card in the project file must be specified before the AQ_ENV "
       "card\n",
       79},
      {"OUT_HYD_DO d.out\n",
       "\nError: The NUTRIENTS card in the project file must be specified before the "
       "OUT_HYD_XXX card\n",
       79},
      {"CALIB_COMP_DATA daily\n",
       "\nError: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. "
       "\n",
       103},
      {"CALIB_OBJ_FUNC RMSE \n",
       "\nError: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n",
       104},
      {"NUTRIENTS\nNO2_KOC 3.0\nNUTRIENTS\nCALIB_COMP_DATA daily\n",
       "\nError: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. "
       "\n",
       103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const program_result r = run_project(c.cards);
    EXPECT_TRUE(r.out.ends_with(c.ending + kPremature)) << r.out;
    EXPECT_EQ(r.status, c.status) << r.err;
  }
  // The same two cards are accepted once the word is in upper case and has no trailing blank.
  EXPECT_EQ(run_project("CALIB_OBJ_FUNC RMSE\nCALIB_COMP_DATA EVENT\n").status, 0);
  // The nutrient cards read; start-up sizes the overland nutrient state once and the run
  // goes on without species values.
  write("aq.dat", "AQUATIC_ENV_DLV10\nOV_MAP m.asc\nNUM_IDS 1\nids\n1\nDEFAULT\n");
  const program_result nutrients = run_project("NUTRIENTS\nAQ_ENV aq.dat\n");
  const std::string line = "\nAllocating memory for overland DLV...Done\n";
  const std::size_t at = nutrients.out.find(line);
  EXPECT_NE(at, std::string::npos) << nutrients.out;
  // Starting one character past the first match finds only a second copy of the line.
  EXPECT_EQ(nutrients.out.find(line, at + 1), std::string::npos) << "printed once";
  EXPECT_EQ(nutrients.out.find("Error"), std::string::npos) << nutrients.out;
  EXPECT_EQ(nutrients.status, 0) << nutrients.err;
}

// A mapping table that cannot be opened stops the run, unlike a time series file, which is only
// reported.
TEST_F(ProjectProgramTest, StreamMappingTableThatDoesNotOpenEndsTheRun) {
  const program_result r = run_project("ST_MAPPING_TABLE nope.cmt\n");
  EXPECT_TRUE(r.out.ends_with("\nUnable to open Mapping Table file: nope.cmt\n" + kPremature))
      << r.out;
  EXPECT_EQ(r.status, 64);
}

// The expected starting volume is 0.005 m * 2500 m2 = 12.5 m3 for each cell, and 33 cells give
// 412.5 m3. In the sewer check, rfind with position 0 can match only at the very start of the
// file, so the header must come first.
TEST_F(ProjectProgramTest, ShippedExampleReadsWithoutWarnings) {
  for (const auto& entry :
       fs::directory_iterator(fs::path(SUITE_SOURCE_DIR) / "examples/watershed")) {
    // The example runs from a copy, so its output files land in the temporary folder and not in
    // the source tree.
    fs::copy(entry.path(), dir_ / entry.path().filename());
  }
  const program_result r = run("example.prj");
  // Leaving out the first letter lets one search find both "Warning" and "warning".
  EXPECT_EQ(r.out.find("arning"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
  // It starts wet: 5 mm on each of its 33 cells of 2500 m2.
  EXPECT_NE(read("example.sum").find("Initial volume on surface=                              "
                                     "412.50 \n"),
            std::string::npos);
  // Its storm sewer writes one line per call after the header.
  EXPECT_EQ(read("superlink_flows.out").rfind("Call# VtoSL VtoVESKA   QtoSL    QtoVESKA \n0 ", 0),
            0u);
}

}  // namespace

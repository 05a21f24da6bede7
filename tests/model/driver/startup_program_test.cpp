// Whole-program tests of start-up: the built veska runs small projects in a fresh folder; the
// refusals, the presence list of a mapping table and the summary's start-up section are
// compared byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "err_struct.h"
#include "error_catalogue.h"
#include "event_cycle.h"
#include "grid_fixture.h"
#include "presence_list.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_messages.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

// The hex escape ends at the closing parenthesis, so the banner holds the single raw byte 0xE1.
// The text also names one thread, so these comparisons need the program to start with one.
const std::string kBanner =
    "Parallel version of VESKA (8.0\xE1) with SCE (OpenMP), 1 total threads.\n";
const std::string kReading = "reading run parameters from project file: p.prj\n";
using veska_messages::kFinished;
using veska_messages::kPremature;
const std::string kSummaryHeader =
    "\n\n_________VESKA start-up information________\n"
    "Run parameters read from VUL project file: p.prj\n";

// Holds no rain card, so a case built on it alone is refused with code 11. Cases add cards behind
// it, and two tests cut a card out by its exact text, so changing a line here can break them.
const std::string kBase =
    small_watershed::kCards +
    "SUMMARY s.out\nTIMESTEP 10\nHYD_FREQ 15\nMAP_FREQ 60\nOUTSLOPE 0.001\nMANNING_N 0.05\n"
    "RAIN_DURATION 30\n";
// Kept apart from kBase so that a test can leave the rain out, or give the intensity through a
// replacement key instead of a number.
const std::string kRain = "RAIN_INTENSITY 10\n";

using grid_fixture::message_of;


// Each test gets its own watershed maps in dir_, writes whatever extra files its cards name, and
// then starts the built program one or more times through run_project.
class StartupProgramTest : public program_folder_test {
 protected:
  void SetUp() override { small_watershed::write_maps(dir_); }
  std::string summary() { return read("s.out"); }
  // The summary of an earlier run in the same test is removed first. Otherwise a project refused
  // before its summary is opened would still find the old s.out, and the checks that the file is
  // absent would fail.
  program_result run_project(const std::string& cards) {
    fs::remove(dir_ / "s.out");
    write("p.prj", "VESKAPROJECT\n" + cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  // A 1 x 1 index map, so that a mapping table's index map exists.
  void write_index_map(const std::string& name) {
    // The header spans 20 by 20 with one row and one column, so the single cell has the value 1.
    write(name, "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 1\n1\n");
  }
};

// The project gives no duration, so its single event is over at the first pass.
const std::regex kRunTail("total time to init\\(s\\): [ 0-9]{6}\\.[0-9]\nRunning\\.\\.\\.\\." +
                          event_cycle::event_start("0") + event_cycle::kEventLinesPattern +
                          "Run time: [ 0-9]{3}\\.[0-9]{2}\\(s\\) \nVESKA Terminated\\.\n");

// The start of the output is fixed text and is compared exactly. The rest holds timings that
// differ from run to run, so it is matched against kRunTail.
TEST_F(StartupProgramTest, WholeStartUpPrintsItsLinesAndWritesTheSummaryHeader) {
  const program_result r = run_project(kBase + kRain);
  const std::string head = kBanner + kReading + kFinished + small_watershed::kReadingLines +
                           small_watershed::kConnectivityLine;
  // rfind with position 0 tests for a prefix. It is an assertion that ends the test because substr
  // on the next line throws when the output is shorter than head.
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  EXPECT_TRUE(std::regex_match(r.out.substr(head.size()), kRunTail)) << r.out;
  EXPECT_EQ(r.status, 0);
  // The summary repeats the reading lines but not the connectivity line, which goes to the screen
  // alone. The rain line shows the cards' 10 mm/h for 30 minutes.
  EXPECT_EQ(summary(), kSummaryHeader + small_watershed::kReadingLines + "Running.... \n\n" +
                           event_cycle::empty_event_report("  10.0 mm/h for   30.0") +
                           event_cycle::kZeroTotals);
}

TEST_F(StartupProgramTest, SummaryListsReplacementValuesAndHowOftenTheyWereUsed) {
  // The format given beside the key shapes the summary's list: 1.5 under %6.2lf becomes two blanks
  // and 1.50.
  write("pars.in", "1\n[A] \"%6.2lf\"\n");
  write("vals.in", "1.5\n");
  // The key [A] stands in one card, so the summary must count one replacement and answer Yes for
  // it. The event report then shows 1.5 mm/h, which proves that the value reached the rain input
  // and not just the list.
  const program_result r =
      run_project(kBase + "REPLACE_PARAMS pars.in\nREPLACE_VALS vals.in\nRAIN_INTENSITY [A]\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(summary(), kSummaryHeader +
                           "\nUsing replacement values:\n  [A]            =   1.50\n\n" +
                           small_watershed::kReadingLines +
                           "\nTotal times a value was replaced: 1\n\n\n"
                           "Was replacement value used?:\n  [A]            = Yes\n\n"
                           "Running.... \n\n" +
                           event_cycle::empty_event_report("   1.5 mm/h for   30.0") +
                           event_cycle::kZeroTotals);
}

// Refused before any file is opened: no summary is written.
TEST_F(StartupProgramTest, RefusesOptionCombinationsTheModelCannotRun) {
  // Serves the evapotranspiration table of the second passing case further down; the refused cases
  // do not name mt.cmt.
  write_index_map("et.asc");
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"et.asc\" \"ET\"\nEVAPOTRANSPIRATION \"ET\"\n");
  // The long-term runs open their hydrometeorological file and maps before the basin position
  // stops them.
  write("met.txt", "");
  write("a.asc", "");
  write("sm.asc", "");
  // Leaves out the infiltration method and the albedo, so each case can add one of them and meet a
  // different check: Green-Ampt gives 20, redistribution without albedo gives 21.
  const std::string long_term = "LONG_TERM\nET_CALC_DEARDORFF\nHMET_ASCII met.txt\n";
  // Gives every vegetation map of the Penman method except the vegetation height, so the check for
  // that one is the first to fail, with code 22.
  const std::string penman =
      "LONG_TERM\nHMET_ASCII met.txt\nINF_REDIST\nMOISTURE sm.asc\nET_CALC_PENMAN\nALBEDO a.asc\n"
      "TCOEFF t.asc\nCANOPY c.asc\nWILTING_POINT w.asc\n";
  // The first case needs just a ROUGHNESS card to clash, since kBase already gives a uniform
  // MANNING_N.
  const struct {
    const char* name;
    std::string cards;
    int64_t code;
  } cases[] = {
      {"both roughness cards", kBase + kRain + "MANNING_N 0.05\nROUGHNESS r.asc\n", 6},
      {"no rain", kBase, 11},
      {"implicit channels", kBase + kRain + "CHAN_DRAIN\n", 35},
      {"long term with Green-Ampt", kBase + kRain + long_term + "GREEN_AMPT\n", 20},
      {"long term without albedo", kBase + kRain + long_term + "INF_REDIST\n", 21},
      {"Penman without vegetation height", kBase + kRain + penman, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const program_result r = run_project(c.cards);
    // The message must follow the finished line directly and be followed directly by the closing
    // line, so any further warning or error in between fails the case.
    EXPECT_TRUE(r.out.ends_with(kFinished + message_of(c.code) + kPremature)) << r.out;
    // The exit status can be compared with the code as it stands because all the codes in this
    // table are below 256.
    EXPECT_EQ(r.status, c.code);
    EXPECT_FALSE(fs::exists(dir_ / "s.out"));
  }
  // The loop takes its expected text from message_of, the same catalogue for every case. Spelling
  // one message out here ties that catalogue to fixed bytes.
  EXPECT_EQ(message_of(6),
            "\nError: You have specified both spatially-varied and uniform Manning roughness\n"
            "using both the ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may "
            "be specified.  Select only one option.\n");

  // The porosity warning is issued at once and the Sacramento error still stops the run.
  const program_result warned =
      run_project(kBase + kRain +
                  "WATER_TABLE wt.asc\nGW_SIMULATION\nGW_POROSITY_MAP p.asc\nGW_UNIF_POROSITY 0.3\n"
                  "GW_HYCOND_MAP k.asc\nSACRAMENTO s.par\n");
  // Both messages appear in the order of the checks: 38 is the warning, 42 the error. The exit
  // status below is the error's code, so a warning does not become the result of the run.
  EXPECT_TRUE(warned.out.ends_with(kFinished + message_of(38) + message_of(42) + kPremature))
      << warned.out;
  EXPECT_EQ(warned.status, 42);
  EXPECT_FALSE(fs::exists(dir_ / "s.out"));

  // These pass the checks; the long-term ones then stop at the basin position (57).
  const struct {
    const char* name;
    std::string cards;
    int status;
  } passing[] = {
      {"long term with albedo", kBase + kRain + long_term + "INF_REDIST\nALBEDO a.asc\n", 57},
      {"Penman with an evapotranspiration table", kBase + kRain + penman + "MAPPING_TABLE mt.cmt\n",
       57},
  };
  // Neither project gives a latitude or longitude, so reaching message 57 shows that the option
  // checks let it through. In the second case the table's evapotranspiration entry stands in for
  // the missing vegetation height card.
  for (const auto& c : passing) {
    SCOPED_TRACE(c.name);
    const program_result r = run_project(c.cards);
    EXPECT_TRUE(r.out.ends_with(message_of(57) + kPremature)) << r.out;
    EXPECT_EQ(r.status, c.status);
  }

  write_index_map("lu.asc");
  write("rough.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"lu.asc\" \"LANDUSE\"\nROUGHNESS \"LANDUSE\"\n");
  // A uniform value together with a roughness table is accepted, unlike a uniform value together
  // with a ROUGHNESS map card, which is code 6.
  const program_result uniform =
      run_project(kBase + kRain + "MANNING_N 0.05\nMAPPING_TABLE rough.cmt\n");
  EXPECT_TRUE(uniform.out.ends_with("VESKA Terminated.\n")) << uniform.out;
  // The search also catches the line that starts with Error when an input file is missing, so
  // lu.asc has to exist for this check to pass.
  EXPECT_EQ(uniform.out.find("Error"), std::string::npos) << uniform.out;
  EXPECT_EQ(uniform.status, 0);
}

TEST_F(StartupProgramTest, RefusesUnusableRunVariablesAlsoInTheSummary) {
  std::string no_slope = kBase + kRain;
  // The count 15 is the length of the card with its line end: 8 for the keyword, 1 blank, 5 for
  // 0.001 and 1 newline. If kBase no longer held this text, find would return npos and replace
  // would throw.
  no_slope.replace(no_slope.find("OUTSLOPE 0.001\n"), 15, "");
  write("met.txt", "");
  write("a.asc", "");
  // The latitude is valid here, so the longitude alone decides the position check. With longitude
  // 90 that check passes and the missing GMT offset is met next, as code 58.
  const std::string long_term = kBase + kRain +
                                "LONG_TERM\nET_CALC_DEARDORFF\nHMET_ASCII met.txt\nINF_REDIST\n"
                                "ALBEDO a.asc\nLATITUDE 40\n";
  const struct {
    const char* name;
    std::string cards;
    std::string message;
    int64_t code;
  } cases[] = {
      {"time step of 0.001 s", kBase + kRain + "TIMESTEP 0.001\n",
       "\nError: Time step is 0 seconds.\n", 52},
      {"no outlet slope", no_slope,
       "\nError: Outlet slope not specified, is zero, or is negative.\n", 56},
      {"negative longitude", long_term + "LONGITUDE -90\nGMT -5\n",
       "\nError: Latitude and longitude of basin centroid required for long-term simulations.\n"
       "Specify these in the project file using keywords 'latitude' and 'longitude'\n",
       57},
      {"no GMT offset", long_term + "LONGITUDE 90\n",
       "\nError: GMT time offset required for long-term simulations.\n"
       "Specify the offset in the project file using keyword 'GMT'\n",
       58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const program_result r = run_project(c.cards);
    EXPECT_TRUE(r.out.ends_with(c.message + kPremature)) << r.out;
    EXPECT_EQ(r.status, c.code);
    // These refusals come after the summary has been opened, so the file exists and holds its
    // header and the message, but no reading lines, since the grid has not been read yet.
    EXPECT_EQ(summary(), kSummaryHeader + c.message);
  }
  // The next value above the refused 0.001 s that is tried. The added card overrides the TIMESTEP
  // 10 in kBase.
  EXPECT_EQ(run_project(kBase + kRain + "TIMESTEP 0.0011\n").status, 0);
}

// The grid's size comes from the project file, so a grid too large to hold is bad input, not a
// crash.
TEST_F(StartupProgramTest, RefusesAGridTooLargeToAllocate) {
  // Each count passes the limit on a single dimension, but their product is 1e22 cells, beyond the
  // 9.2e18 of a signed 64-bit integer. The refusal must therefore come from the allocation of the
  // first grid.
  const program_result r = run_project(kBase + kRain + "ROWS 100000000000\nCOLS 100000000000\n");
  const std::string message = "\nError allocating memory for variable mask\n";
  EXPECT_TRUE(r.out.ends_with(message + kPremature)) << r.out;
  // The system keeps the low eight bits of an exit status, so code 400 arrives as 144.
  EXPECT_EQ(r.status, 400 % 256);
  EXPECT_EQ(summary(), kSummaryHeader + message);
}

// Numbers too large for the date and grid arithmetic are refused by name before they are used.
TEST_F(StartupProgramTest, RefusesNumbersTooLargeForTheirArithmetic) {
  // The oversized number stands in the hour column. The series is named A, which is the name the
  // expected message shows in brackets.
  write("ts.dat", "VESKA_TS\nA\nABSOLUTE\n2000 1 1 9223372036854775807 0 1.0\nEND_TS\n");
  // The ROWS value does not fit 64 bits and is reported as the largest signed 64-bit number, so
  // reading clamps it instead of wrapping. The COLS value is one below that number and is reported
  // unchanged.
  const struct {
    std::string cards;
    std::string message;
  } cases[] = {
      {"START_TIME 13 9223372036854775807\n",
       "\nError: the START_TIME card gives a time out of range: 13 9223372036854775807\n"},
      {"START_TIME 0 -9223372036854775808\n",
       "\nError: the START_TIME card gives a time out of range: 0 -9223372036854775808\n"},
      {"START_DATE 9223372036854775807 6 1\n",
       "\nError: the START_DATE card gives a date out of range: 9223372036854775807 6 1\n"},
      {"ROWS 99999999999999999999\n",
       "\nError: ROWS 9223372036854775807 is more than a grid can hold.\n"},
      {"COLS 9223372036854775806\n",
       "\nError: COLS 9223372036854775806 is more than a grid can hold.\n"},
      {"TIME_SERIES_FILE ts.dat\n",
       "\nError: the date of a data line of time series [A] in file ts.dat is out of range:\n"
       "2000 1 1 9223372036854775807 0 1.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const program_result r = run_project(kBase + kRain + c.cards);
    EXPECT_TRUE(r.out.ends_with(c.message + kPremature)) << r.out;
    EXPECT_EQ(r.status, 400 % 256);
  }
}

// Time and size cards that are not finite or lie outside what a run can use are refused by
// name before they become step counts, dates or areas; values that mean "not given" are not.
TEST_F(StartupProgramTest, RefusesTimeAndSizeCardsThatAreNotFiniteOrOutOfRange) {
  // Sixty minutes are 3600 s, the bound for the step: 3601 is refused in the table and 3600 runs
  // at the end of the test.
  const std::string hour = "TOT_TIME 60\n";
  // Real values are printed with six significant digits, so 9223372036854775807 shows as
  // 9.22337e+18, while whole-number cards print in full. The two upper limits agree: 6e+09 seconds
  // are the 100000000 minutes allowed for a run.
  const struct {
    std::string cards;
    std::string message;
  } cases[] = {
      {hour + "TIMESTEP inf\n", "\nError: TIMESTEP inf is not a finite number of seconds.\n"},
      {hour + "TIMESTEP nan\n", "\nError: TIMESTEP nan is not a finite number of seconds.\n"},
      {hour + "TIMESTEP 1e308\n",
       "\nError: TIMESTEP 1e+308 seconds is longer than the run (TOT_TIME 60 minutes).\n"},
      {hour + "TIMESTEP 9223372036854775807\n",
       "\nError: TIMESTEP 9.22337e+18 seconds is longer than the run (TOT_TIME 60 minutes).\n"},
      {hour + "TIMESTEP 3601\n",
       "\nError: TIMESTEP 3601 seconds is longer than the run (TOT_TIME 60 minutes).\n"},
      // Without a run length the date arithmetic still bounds the step.
      {"TIMESTEP 1e308\n",
       "\nError: TIMESTEP 1e+308 seconds is out of range: at most 6e+09 seconds.\n"},
      {"ST_TIME_STEP -inf\n", "\nError: ST_TIME_STEP -inf is not a finite number of seconds.\n"},
      {"TOT_TIME -60\n",
       "\nError: TOT_TIME -60 minutes is out of range: 0 to 100000000 minutes.\n"},
      {"TOT_TIME 9223372036854775807\n",
       "\nError: TOT_TIME 9223372036854775807 minutes is out of range: 0 to 100000000 "
       "minutes.\n"},
      {"HYD_FREQ nan\n", "\nError: HYD_FREQ nan is not a finite number of minutes.\n"},
      {"HYD_FREQ 1e300\n",
       "\nError: HYD_FREQ 1e+300 minutes is out of range: at most 1e+08 minutes.\n"},
      {"MAP_FREQ -5\n", "\nError: MAP_FREQ -5 minutes is out of range: 0 to 100000000 minutes.\n"},
      {"MAP_FREQ 9223372036854775807\n",
       "\nError: MAP_FREQ 9223372036854775807 minutes is out of range: 0 to 100000000 minutes.\n"},
      {"GRIDSIZE inf\n", "\nError: GRIDSIZE inf is not a finite number of metres.\n"},
      {"GRIDSIZE -10\n",
       "\nError: GRIDSIZE -10 metres is out of range: a cell size is greater than 0.\n"},
      {"GRIDSIZE 1e300\n",
       "\nError: GRIDSIZE 1e+300 metres is out of range: at most 1e+06 metres.\n"},
      {"ROWS 0\n", "\nError: ROWS 0 is less than 1: a grid has at least one row and one column.\n"},
      {"COLS -3\n",
       "\nError: COLS -3 is less than 1: a grid has at least one row and one column.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    // The later card of a kind wins, so each case overrides the base project's value.
    const program_result r = run_project(kBase + kRain + c.cards);
    EXPECT_TRUE(r.out.ends_with(c.message + kPremature)) << r.out;
    EXPECT_EQ(r.status, 400 % 256);
    EXPECT_TRUE(summary().ends_with(c.message)) << summary();
  }
  // A step as long as the run, and a negative hydrograph interval (the hourly default), run.
  EXPECT_EQ(run_project(kBase + kRain + hour + "TIMESTEP 3600\n").status, 0);
  // A negative interval is accepted here although a negative MAP_FREQ is refused above.
  EXPECT_EQ(run_project(kBase + kRain + "HYD_FREQ -1\n").status, 0);
}

TEST_F(StartupProgramTest, MissingHydrographIntervalWarnsAtEveryCheckAndTheRunGoesOn) {
  std::string cards = kBase + kRain;
  // Twelve characters are the whole card: 8 for the keyword, 1 blank, 2 digits and the newline.
  // Taking it out leaves the interval unset, which is what triggers the warning.
  cards.replace(cards.find("HYD_FREQ 15\n"), 12, "");
  const program_result r = run_project(cards);
  const std::string warning =
      "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
  // Issued at every check: two before the grid is read, sixteen after, of which three come
  // before the connectivity start-up.
  std::string before;
  std::string after;
  for (int k = 0; k < 2; ++k) before += warning;
  // The counts 2 and 16 are part of the expected output. Adding or removing a check in the
  // start-up sequence changes them and has to be followed here.
  for (int k = 0; k < 16; ++k) after += warning;
  const std::string repeated = before + small_watershed::kReadingLines + after;
  const std::size_t three = 3 * warning.size();
  // The screen shows the connectivity line after the third of the later warnings. The summary does
  // not carry that line, so it is compared with the unsplit text in repeated.
  const std::string printed = before + small_watershed::kReadingLines + after.substr(0, three) +
                              small_watershed::kConnectivityLine + after.substr(three);
  ASSERT_EQ(r.out.rfind(kBanner + kReading + kFinished + printed, 0), 0u) << r.out;
  EXPECT_TRUE(
      std::regex_match(r.out.substr((kBanner + kReading + kFinished + printed).size()), kRunTail))
      << r.out;
  // The defaulted hour at the 10 s step makes 3600 / 10 = 360 steps, and MAP_FREQ 60 gives the
  // same number.
  EXPECT_EQ(summary(), kSummaryHeader + repeated + "Running.... \n\n" +
                           event_cycle::empty_event_report("  10.0 mm/h for   30.0", "360", "360") +
                           event_cycle::kZeroTotals);
  EXPECT_EQ(r.status, 0);
}

TEST_F(StartupProgramTest, TrofMapTypeStopsBeforeTheProjectIsFinished) {
  const program_result r = run_project(kBase + kRain + "MAP_TYPE 4\n");
  // The whole output is compared, which shows that the finished line is missing: the refusal
  // happens while the cards are still being read.
  EXPECT_EQ(r.out, kBanner + kReading +
                       "\nError: VESKA not compiled with TROF, but TROF file format specified\n" +
                       kPremature);
  EXPECT_EQ(r.status, 5);
}

TEST_F(StartupProgramTest, PrintsThePresenceListOfTheMappingTable) {
  // The table below names lu.asc as well, which is left out on purpose so that the list also shows
  // the line for an index map that cannot be opened.
  write_index_map("soils.asc");
  const std::string table =
      "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\nINDEX_MAP \"lu.asc\" "
      "\"LANDUSE\"\nROUGHNESS \"LANDUSE\"\nGREEN_AMPT_INFILTRATION \"SOILS\"\nSEDIMENTS\n";
  ASSERT_EQ(std::size(presence_list::kLabels), 35u);
  // With NUM_SED 0 the SEDIMENTS entry is still in the table but must not be listed as present; a
  // table without any sediment counts as none.
  for (const int sediments : {2, 0}) {
    SCOPED_TRACE(sediments);
    write("mt.cmt", table + "NUM_SED " + std::to_string(sediments) + "\n");
    std::string list =
        "\nChecking for presence and consistency of 2D grid mapping tables in the mapping "
        "table file...\n"
        // The replacement layer says so when a file opened for reading is missing.
        "Error getting new filename from lu.asc\n";
    list += sediments > 0 ? presence_list::lines({"G&A Infiltration", "Sediments"})
                          : presence_list::lines({"G&A Infiltration"});
    const program_result r = run_project(kBase + kRain + "MAPPING_TABLE mt.cmt\n");
    EXPECT_EQ(r.out.rfind(kBanner + kReading + list + kFinished, 0), 0u) << r.out;
    // The missing lu.asc is reported but does not stop the run, which has its uniform roughness
    // from kBase.
    EXPECT_EQ(r.status, 0);
  }

  fs::remove(dir_ / "mt.cmt");
  const program_result missing = run_project(kBase + kRain + "MAPPING_TABLE mt.cmt\n");
  const std::string unable = "\nUnable to open Mapping Table file: mt.cmt\n";
  // The table is tried twice. The first failure, while the project is read, is just reported, and
  // the finished line still follows; the second one ends the run with code 64.
  EXPECT_EQ(missing.out, kBanner + kReading + "Error getting new filename from mt.cmt\n" + unable +
                             kFinished + unable + "Unable to open Mapping Table file: mt.cmt\n" +
                             kPremature);
  EXPECT_EQ(missing.status, 64);
}

}  // namespace

// Whole-program tests of the start time and the precipitation events: the built veska runs the
// small watershed with uniform rain or a rain-gage file and its output and status are compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "grid_fixture.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

// Both texts must match grid_fixture::kProject byte for byte, line ends included. They are cut out
// with without(), which hands the project back unchanged when it finds no copy, so a rain-file run
// would then keep its uniform rain cards too.
const std::string kUniformRain = "RAIN_INTENSITY 10\nRAIN_DURATION 30\n";
const std::string kStartCards = "START_DATE 2005 6 1\nSTART_TIME 0 0\n";

// The text with every copy of `part` taken out.
std::string without(std::string text, const std::string& part) {
  // The search starts again from the front after each erase, so a copy formed by joining the two
  // sides of a cut goes too. `part` must not be empty: an empty string is found at 0 every time
  // and the loop would not end.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part)) {
    text.erase(at, part.size());
  }
  return text;
}


// One gage block of three records a quarter of an hour apart.
std::string gage_block(const std::string& title, const std::string& day,
                       const std::string& values = "0 2 1", const std::string& kind = "GAGES") {
  // One slot per record; each space moves on to the next slot, so "0 3 2" gives "0", "3" and "2".
  // `values` must hold two single spaces and no more, because a third would index past the array.
  std::string v[3];
  std::size_t k = 0;
  for (char c : values) {
    if (c == ' ') {
      ++k;
    } else {
      v[k] += c;
    }
  }
  // The records stand at 0:00, 0:15 and 0:30 of the given June day. `kind` is the card name on all
  // three, so "ACCUM" turns the same numbers into running totals.
  return "EVENT \"" + title + "\"\nNRGAG 1\nNRPDS 3\nCOORD 520 985\n" + kind + " 2005 6 " + day +
         " 0 0 " + v[0] + "\n" + kind + " 2005 6 " + day + " 0 15 " + v[1] + "\n" + kind +
         " 2005 6 " + day + " 0 30 " + v[2] + "\n";
}

const std::string kFourBlocks = gage_block("storm 1", "1") + gage_block("storm 2", "2") +
                                gage_block("storm 3", "3") + gage_block("storm 4", "4");

class PrecipProgramTest : public program_folder_test {
 protected:
  // Project G with `cards` appended; with `rain_file` its uniform rain becomes that file.
  program_result run(const std::string& cards, const std::string& rain_file = "") {
    small_watershed::write_maps(dir_);
    std::string project = grid_fixture::kProject;
    // A rain file takes the place of the uniform rain, while the start date cards stay in. `cards`
    // goes last in either case, behind everything the project already sets.
    if (!rain_file.empty())
      project = without(project, kUniformRain) + "PRECIP_FILE " + rain_file + "\n";
    write("p.prj", project + cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  program_result run_without_start() {
    small_watershed::write_maps(dir_);
    write("p.prj", without(grid_fixture::kProject, kStartCards));
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  std::string summary() { return read("s.out"); }
};

// The second run differs only in having the start cards, so its status 0 ties the failure to their
// absence.
TEST_F(PrecipProgramTest, UniformRainNeedsAStartDate) {
  const program_result r = run_without_start();
  EXPECT_TRUE(r.out.ends_with(
                        "\nYou did not specify the starting date and time in the\n"
                        "project file.  You must do this for simulations with\n"
                        "uniform precipitation using the START_DATE and START_TIME\n"
                        "cards.  Edit the project file.   Program terminated.\n" +
                            grid_fixture::kPremature))
      << r.out;
  EXPECT_EQ(r.status, 144);
  EXPECT_EQ(run("").status, 0);
}

// The expected lines put the scan of the whole file, with its count of 4 events, before
// "Running....", and the reading of the first event directly after it.
TEST_F(PrecipProgramTest, RainFileIsScannedAtStartUpAndItsFirstEventReadOnTheFirstPass) {
  write("rain.gag", kFourBlocks);
  const program_result r = run("", "rain.gag");
  EXPECT_EQ(r.status, 0);
  const std::string lines[] = {"using precipitation data from file: rain.gag\n",
                               "End of precipitation input file reached.\n",
                               "Precip. file contains 4 events, simulating first event only\n",
                               "because LONG_TERM project file card not set in project file.\n",
                               "Running....reading precip data from file: rain.gag\n"};
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // Each search begins where the previous line ended, so the lines must come in this order,
    // though other output may stand between them. The assertion has to stop the test on a miss,
    // before npos goes into the next offset.
    const std::size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << r.out;
    at = found + line.size();
  }
  const std::string s = summary();
  EXPECT_NE(s.find("using precipitation data from file: rain.gag\n"), std::string::npos);
  EXPECT_NE(s.find("reading precip data from file: rain.gag\n\n\n"), std::string::npos);

  // QUIET drops the start-up notice from both the screen and the summary, but the notice printed
  // when the event is read stays on the screen.
  const program_result quiet = run("QUIET\n", "rain.gag");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("using precipitation data"), std::string::npos);
  EXPECT_NE(quiet.out.find("reading precip data from file: rain.gag\n"), std::string::npos);
  EXPECT_EQ(summary().find("using precipitation data"), std::string::npos);
}

// The cases are a second event cut off after its gage count, a time that goes back from 0:15 to
// 0:00, an accumulated depth that falls from 3 to 2, and an empty file. The "line no." in the
// messages counts the event's records, not lines of the file: the 0:00 record is number 2 but
// stands on the sixth line.
TEST_F(PrecipProgramTest, BadRainFilesEndTheRun) {
  const std::string first = gage_block("storm 1", "1");
  struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {first + "EVENT \"storm 2\"\nNRGAG 1\n",
       "\nUnexpected end of file in rain gage data file.\nCheck the format of the data file.\n"
       "Program terminated.Check rain event 2, event after 2005 6 1 \n" +
           grid_fixture::kPremature},
      {"EVENT \"storm 1\"\nNRGAG 1\nNRPDS 3\nCOORD 520 985\nGAGES 2005 6 1 0 15 0\n"
       "GAGES 2005 6 1 0 0 2\nGAGES 2005 6 1 0 30 1\n",
       "On line no. 2, the given time of the recorded data is:    2005/6/1 0:00\n"
       "Which is earlier than the date/time on the previous line:  2005/6/1 0:15\n"},
      {gage_block("storm 1", "1", "0 3 2", "ACCUM"),
       "On line no. 3, the accumulated precip. for gage number 1 is:  2.00000 mm\n"
       "Which is less than the accumulated precip. on the previous line:  3.00000 mm\n"},
      {"", "\nError: Premature end of file found for rain gauge data, file [rain.gag].\n" +
               grid_fixture::kPremature},
  };
  for (const auto& c : cases) {
    write("rain.gag", c.file);
    const program_result r = run("", "rain.gag");
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // The time and depth messages are listed without the closing text, so it is checked here for
    // every case.
    EXPECT_TRUE(r.out.ends_with(grid_fixture::kPremature)) << r.out;
    EXPECT_EQ(r.status, 144);
  }
  // An empty file does not stop the start-up scan, which reports 0 events; the run ends with the
  // premature-end error of the last case.
  write("rain.gag", "");
  EXPECT_NE(
      run("", "rain.gag").out.find("Precip. file contains 0 events, simulating first event only\n"),
      std::string::npos);
}

// Both gages stand at the same far point. The nearest-gage search gives up on them with status
// 160, not the 144 of the bad-file cases, while inverse-distance weighting accepts the same file.
TEST_F(PrecipProgramTest, GagesOutOfReachStopTheNearestGageSearch) {
  write("rain.gag",
        "EVENT \"far\"\nNRGAG 2\nNRPDS 3\nCOORD 5000000 5000000\nCOORD 5000000 5000000\n"
        "GAGES 2005 6 1 0 0 0 0\nGAGES 2005 6 1 0 15 2 2\nGAGES 2005 6 1 0 30 1 1\n");
  const program_result r = run("RAIN_THIESSEN\n", "rain.gag");
  const std::string failure =
      "Failure to identify closest raingauge in find_neighbor\n"
      "check rain gage data file, particularly gage coordinates\n";
  EXPECT_TRUE(r.out.ends_with(failure + "\n" + grid_fixture::kPremature)) << r.out;
  // The first and last positions agree only if the message is printed once; the check above has
  // already shown that it is there.
  EXPECT_EQ(r.out.find(failure), r.out.rfind(failure));
  EXPECT_EQ(r.status, 160);
  EXPECT_EQ(run("RAIN_INV_DISTANCE\n", "rain.gag").status, 0);
}

// With NRGAG 0 the block has no COORD line and its records end after the minute. Both ways of
// spreading rain over the grid must cope with an empty gage list and report a zero total.
TEST_F(PrecipProgramTest, AnEventWithoutGagesRunsDry) {
  write("rain.gag",
        "EVENT \"dry\"\nNRGAG 0\nNRPDS 3\nGAGES 2005 6 1 0 0\nGAGES 2005 6 1 0 15\n"
        "GAGES 2005 6 1 0 30\n");
  for (const char* method : {"RAIN_THIESSEN\n", "RAIN_INV_DISTANCE\n"}) {
    SCOPED_TRACE(method);
    const program_result r = run(method, "rain.gag");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(summary().find("Total amount of precip=                                   0.00\n"),
              std::string::npos)
        << summary();
  }
}

// From 10:00 on 1 March to 9:00 on 3 March is 47 hours, beyond the one-day limit in the message.
// The warning gives the earlier record's date, day first, and does not stop the run. The start
// cards are set to that first record's time.
TEST_F(PrecipProgramTest, LongRecordGapIsWarnedAndTakenWhole) {
  write("rain.gag",
        "EVENT \"gap\"\nNRGAG 1\nNRPDS 2\nCOORD 520 985\nGAGES 2005 3 1 10 0 0\n"
        "GAGES 2005 3 3 9 0 47\n");
  const program_result r = run("START_DATE 2005 3 1\nSTART_TIME 10 0\n", "rain.gag");
  EXPECT_NE(r.out.find("WARNING: you have a long delta t in your precip file (>1 day) "
                       "[Time: 1  3 2005]\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

// Event number 0 asks for a list of the events instead of a simulation, and a number above the
// count is refused. Both end with status 144, so the status alone does not tell a written list
// from an error.
TEST_F(PrecipProgramTest, FrameworkGetsTheEventSummaryOrTheRequestedEvent) {
  write("r3.gag",
        "EVENT \"a\"\nNRGAG 1\nNRPDS 1\nCOORD 520 985\nGAGES 2005 5 20 6 0 0\n"
        "EVENT \"b\"\nNRGAG 1\nNRPDS 1\nCOORD 520 985\nGAGES 2005 6 1 0 0 0\n"
        "EVENT \"c\"\nNRGAG 1\nNRPDS 1\nCOORD 520 985\nGAGES 2005 6 10 12 30 0\n");
  const std::string yrm = "YRM\nPURV pv\n";

  const program_result missing = run(yrm + "YRM_EVENT_NUM 0\n", "r3.gag");
  EXPECT_TRUE(missing.out.ends_with(
                        "\nError: Can't open YRM precipitation summary file "
                        "[exchange/YRM_PRECIP.SUM]\n" +
                            grid_fixture::kPremature))
      << missing.out;

  // The program does not create this folder itself, as the run above shows, so it must be made
  // only after that run.
  fs::create_directory(dir_ / "exchange");
  const program_result r = run(yrm + "YRM_EVENT_NUM 0\n", "r3.gag");
  const std::string reading =
      "\n\nReading precip file to write YRM summary in file: YRM_PRECIP.SUM\n";
  EXPECT_NE(r.out.find(reading), std::string::npos) << r.out;
  // The list holds the number of events, then the date and time of each event's first record, with
  // month, day, hour and minute padded to two places.
  EXPECT_EQ(program_runner::read_file(dir_ / "exchange" / "YRM_PRECIP.SUM"),
            "3\n2005  5 20  6  0\n2005  6  1  0  0\n2005  6 10 12 30\n");
  EXPECT_TRUE(r.out.ends_with(
                        "\nVESKA wrote precipitation data event summary to file: "
                        "exchange/YRM_PRECIP.SUM\nNo simulations performed.  VESKA "
                        "terminated.\n\n" +
                            grid_fixture::kPremature))
      << r.out;
  EXPECT_EQ(r.status, 144);

  const program_result five = run(yrm + "YRM_EVENT_NUM 5\n", "r3.gag");
  EXPECT_TRUE(five.out.ends_with(
                        "\n\n\nYRM has requested that VESKA run event 5.\nThe precip file "
                        "specified in the project file: r3.gag\ncontains only 3 events.\n\n" +
                            grid_fixture::kPremature))
      << five.out;
  EXPECT_EQ(five.status, 144);
  // Event 5 of 3 is refused without the list being written again.
  EXPECT_EQ(five.out.find(reading), std::string::npos);
}

}  // namespace

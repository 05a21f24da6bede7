// Whole-program tests of the opening of the run's files: the built veska runs the small
// watershed with cards that make one file fail to open.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

// There is no newline between the two sentences: the program prints them on one line, and the
// tests compare the end of its output literally.
const std::string kPremature =
    "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";

// Settings shared by the runs: a 60 minute run with rain in its first 30 minutes. There is no card
// for the outlet hydrograph here, which lets one test leave it out.
const std::string kProject =
    "SUMMARY s.out\nTIMESTEP 10\nTOT_TIME 60\nHYD_FREQ 15\nMAP_FREQ 60\nOUTSLOPE 0.001\n"
    "MANNING_N 0.05\nRAIN_INTENSITY 10\n"
    "RAIN_DURATION 30\n";


// Builds the message from the role of the file and its name. An empty name, as for a card that was
// not given, leaves "(File: )".
std::string unable_to_open(const std::string& kind, const std::string& name) {
  return "\n\nError: Unable to open " + kind + " file.\n  (File: " + name + ")\n";
}

class OpeningProgramTest : public program_folder_test {
 protected:
  void SetUp() override { small_watershed::write_maps(dir_); }
  // The cards of a test come last, after the shared ones, so the project of one test differs from
  // that of another only at its end. Calling it again overwrites p.prj in the same folder.
  program_result run_project(const std::string& cards) {
    write("p.prj", "VESKAPROJECT\n" + small_watershed::kCards + kProject + cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  std::string summary() { return read("s.out"); }
};

TEST_F(OpeningProgramTest, ProjectWithoutOptionalCardsCreatesOnlyTheSummaryAndHydrograph) {
  const program_result r = run_project("");
  ASSERT_EQ(r.status, 0) << r.out;
  // A set makes the comparison independent of the order in which the directory is listed, and an
  // unexpected extra file fails it as well as a missing one.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    files.insert(entry.path().filename().string());
  }
  // The runner's own files aside.
  for (const char* runner : {"stdin.txt", "stdout.txt", "stderr.txt"}) files.erase(runner);
  // Every run ends with its saturated-source map.
  EXPECT_EQ(files, (std::set<std::string>{"e.asc", "m.asc", "maskmap", "out_time.out", "p.prj",
                                          "q.out", "s.out", "satsource_file"}));
  EXPECT_TRUE(read("q.out").starts_with("    0.00       0.00000000\n"));
}

TEST_F(OpeningProgramTest, MissingMaskOrElevationEndsTheRunBeforeTheSummaryExists) {
  for (const auto& [file, kind] : {std::pair<std::string, std::string>{"m.asc", "watershed mask"},
                                   {"e.asc", "elevation data"}}) {
    SCOPED_TRACE(file);
    // Puts back the file the previous case removed; otherwise the second case would stop at the
    // mask and never reach the elevation.
    small_watershed::write_maps(dir_);
    fs::remove(dir_ / file);
    const program_result r = run_project("");
    EXPECT_TRUE(r.out.ends_with(unable_to_open(kind, file) + kPremature)) << r.out;
    EXPECT_EQ(r.status, 4);
    // Mask and elevation are opened before the summary, so their failure can only be reported on
    // the console.
    EXPECT_FALSE(fs::exists(dir_ / "s.out"));
  }
}

TEST_F(OpeningProgramTest, MissingOutletHydrographCardIsReportedAlsoInTheSummary) {
  // Written out by hand because small_watershed::kCards brings the outlet hydrograph card, which
  // has to be absent here.
  write("p.prj",
        "VESKAPROJECT\nWATERSHED_MASK m.asc\nELEVATION e.asc\nGRIDSIZE 10\nROWS 3\n"
        "COLS 4\nOUTROW 2\nOUTCOL 4\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n" +
            kProject);
  const program_result r = program_runner::run(dir_, VESKA_BIN, "p.prj", "OMP_NUM_THREADS=1");
  const std::string text = unable_to_open("output hydrograph", "");
  EXPECT_TRUE(r.out.ends_with(text + kPremature)) << r.out;
  EXPECT_EQ(r.status, 4);
  // By now the summary is open, and the message goes to it as well as to the console.
  EXPECT_TRUE(summary().ends_with(text)) << summary();
}

TEST_F(OpeningProgramTest, ThetaLocationOutputThatCannotBeCreatedNamesBothFiles) {
  // The input file exists, so the run gets as far as the output, whose folder "no" is missing.
  write("t.loc", "1\n2 4\n");
  const program_result r = run_project("IN_THETA_LOCATION t.loc\nOUT_THETA_LOCATION no/th.out\n");
  const std::string text =
      "\nError: Can't open theta location output file: no/th.out (out_theta_location_file)\n"
      "You specify the name of the output file which will contain the soil moisture\n"
      "ordinates at the points specified in the file t.loc\n"
      "This is done by using the OUT_THETA_LOCATION card in the project file.\n";
  EXPECT_TRUE(r.out.ends_with(text + kPremature)) << r.out;
  EXPECT_EQ(r.status, 48);
}

// In the first run both files are missing and the output ends with the later one, hl.loc. In the
// second only the hotstart is missing and it is named after all. Its failure is thus held back
// until the remaining files have been tried.
TEST_F(OpeningProgramTest, FailedOverlandHotstartIsReportedOnlyWhenNoLaterFileFails) {
  program_result r = run_project("READ_OV_HOTSTART h.asc\nIN_HYD_LOCATION hl.loc\n");
  EXPECT_TRUE(r.out.ends_with(unable_to_open("hydrograph location", "hl.loc") + kPremature))
      << r.out;
  EXPECT_EQ(r.status, 4);

  r = run_project("READ_OV_HOTSTART h.asc\n");
  EXPECT_TRUE(r.out.ends_with(unable_to_open("overland hotstart", "h.asc") + kPremature)) << r.out;
  EXPECT_EQ(r.status, 4);
}

TEST_F(OpeningProgramTest, RedistributionWritesTheEvaporationHeaderWithTheLayerColumns) {
  // Only the header of evap_out is of interest, so the result of the run is not looked at.
  run_project("INF_REDIST\n");
  EXPECT_EQ(program_runner::read_file(dir_ / "evap_out"),
            "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  "
            "CFGI         temp(C) gridded_temp(C) soil_temp(C)   avg_theta_L1  avg_theta_L2\n");
}

}  // namespace

// Whole-program run of the valley V with its channel split in three: the middle link is a weir
// between the upper and the lower reach.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "program_folder_test.h"
#include "valley_project.h"

namespace {

std::string reach(long link, double first_bed) {
  std::string text = "LINK " + std::to_string(link) +
                     "\nDX 10\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV ";
  char bed[32];
  std::snprintf(bed, sizeof bed, "%.2f", first_bed);
  text += std::string(bed) + "\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  for (int j = 2; j <= 4; ++j) {
    std::snprintf(bed, sizeof bed, "NODE %d\nELEV %.2f\n", j, first_bed - 0.1 * (j - 1));
    text += bed;
  }
  return text;
}

double after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

class ChannelStructureProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    valley_project::write_inputs(dir_);
    write("chan.chn",
          "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\nCONNECT 1 2 0\n"
          "CONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
              reach(1, 99.05) +
              "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\n"
              "CREST_LOW_ELEV 98.8\nDISCHARGE_COEFF_FORWARD 1.0\nDISCHARGE_COEFF_REVERSE 1.0\n" +
              reach(3, 98.75));
    std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
    for (int r = 1; r <= 6; ++r) {
      gst += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE " +
             std::to_string(r <= 3 ? 1 : 3) + " " + std::to_string(r <= 3 ? r : r - 3) + " 1.0\n";
    }
    write("chan.gst", gst);
    write("valley.prj", valley_project::kProject);
  }
};

TEST_F(ChannelStructureProgramTest, WeirPassesTheUpperReachToTheOutletAndTheChannelCloses) {
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  number of trapezoidal links:           2\n"), std::string::npos);
  EXPECT_NE(r.out.find("  number of hydraulic structure links:   1\n"), std::string::npos);
  EXPECT_NE(r.out.find("    total no. of hydr. structure elements: 1\n"), std::string::npos);

  // Screen lines from 90 to 119.83 minutes: at equilibrium the valley's 18 cells of 100 m2
  // under 36 mm/h give 0.018 m3/s.
  int checked = 0;
  for (std::size_t at = 0; (at = r.out.find("elapsed time", at)) != std::string::npos;) {
    const std::size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    at = end;
    const double elapsed = std::stod(line.substr(12));
    if (elapsed < 90.0 || elapsed > 119.83 + 1e-9) continue;
    EXPECT_NEAR(std::stod(line.substr(line.find("Qout=") + 5)), 0.018, 0.018 * 0.005) << line;
    ++checked;
  }
  EXPECT_GT(checked, 100) << r.out;

  const std::string summary = read("valley.sum");
  const double lateral = after(summary, "Total lateral inflow into channels=");
  const double discharge = after(summary, "Total amount of discharge=");
  const double channel = after(summary, "Final volume in channels=");
  EXPECT_NEAR(lateral, discharge + channel, 0.02) << summary;
  const std::size_t at = summary.find("Overall mass balance error =");
  ASSERT_NE(at, std::string::npos) << summary;
  std::istringstream error(summary.substr(at + 28));
  std::string word;
  error >> word;
  EXPECT_TRUE(word == "0.000000" || word == "-0.000000") << summary;
}

bool zero_percent(const std::string& summary, const std::string& label) {
  const std::size_t at = summary.find(label);
  if (at == std::string::npos) return false;
  std::istringstream value(summary.substr(at + label.size()));
  std::string word;
  value >> word;
  return word == "0.000000" || word == "-0.000000";
}

// The lake behind a weir of the valley.
TEST_F(ChannelStructureProgramTest, LakeBehindAWeirFillsFromTheGridAndTheTotalsClose) {
  valley_project::write_lake_behind_weir(dir_);
  const program_runner::program_result one = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_NE(one.out.find("Initial Water Surface Elevation Lake #1: 100.05\n"), std::string::npos);
  const std::string summary = read("valley.sum");
  // The lake starts over the middle cell of the top row, 0.05 m deep.
  EXPECT_NEAR(after(summary, "Initial volume in perennial lakes"), 5.0, 1e-9) << summary;
  EXPECT_GT(after(summary, "Volume of overland flow into lakes="), 0.0) << summary;
  EXPECT_TRUE(zero_percent(summary, "Overall mass balance error =")) << summary;
  EXPECT_TRUE(zero_percent(summary, "Mass balance error of surface components =")) << summary;

  const program_runner::program_result four =
      run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=4");
  ASSERT_EQ(four.status, 0) << four.out;
  const std::string summary4 = read("valley.sum");
  EXPECT_EQ(summary4.substr(summary4.find("SIMULATION TOTALS")),
            summary.substr(summary.find("SIMULATION TOTALS")));
}

}  // namespace

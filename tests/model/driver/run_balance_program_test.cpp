// Whole runs of the shipped lumped example, on its Sacramento basin and on conceptual stores in
// its place: the event report and the end-of-run balances must find every drop again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "program_folder_test.h"

namespace {

// Labels up to the equals sign; number_after looks them up to read the figure that follows, so the
// wording must match the summary exactly.
const char* const kSurfaceLine = "Mass balance error of surface components =";
const char* const kOverallLine = "Overall mass balance error =";

class RunBalanceProgramTest : public program_folder_test {
 protected:
  // Keeps the unchanged project text in shipped_, because run_project writes its variant over
  // lumped.prj and a test may run several variants in a row.
  void SetUp() override {
    copy_example("lumped");
    shipped_ = read("lumped.prj");
  }
  // The example run for `minutes`, dry or under 36 mm/h for `rain_minutes`.
  std::string run_project(std::string project, const std::string& minutes,
                          const std::string& rain_minutes) {
    // Works by text replacement, so it relies on the shipped project holding exactly this card;
    // for "60" the card is replaced by itself.
    project = program_text::replaced(project, "TOT_TIME 60", "TOT_TIME " + minutes);
    if (!rain_minutes.empty()) {
      // Puts uniform rain in place of the gage file card. At 36 mm/h, 30 minutes give 18 mm and 90
      // minutes give 54 mm.
      project =
          program_text::replaced(project, "PRECIP_FILE \"zero.gag\"\n",
                                 "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION " + rain_minutes +
                                     "\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n");
    }
    write("lumped.prj", project);
    // The status is checked with EXPECT because an ASSERT cannot be used in a function that
    // returns a value; the summary is read either way.
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "lumped.prj");
    EXPECT_EQ(r.status, 0) << r.out;
    return read("lumped.sum");
  }
  // Compares input with output relative to the input, then asks the printed errors to be zero. A
  // relative bound of 1e-9 keeps the check equally strict for dry runs and for wet ones with far
  // more water.
  static void expect_closed(const std::string& summary) {
    const double in = program_text::number_after(summary, "Mass input + original mass:");
    EXPECT_NEAR(program_text::number_after(summary, "Mass output + final mass:"), in, 1e-9 * in)
        << summary;
    // Printed with six decimals: round-off prints as 0.000000 or -0.000000.
    EXPECT_EQ(std::fabs(program_text::number_after(summary, "mass conservation error:")), 0.0)
        << summary;
    // These two errors are printed as percentages with six decimals, so an exact zero here admits
    // errors up to about 0.0000005 percent.
    EXPECT_EQ(std::fabs(program_text::number_after(summary, kSurfaceLine)), 0.0) << summary;
    EXPECT_EQ(std::fabs(program_text::number_after(summary, kOverallLine)), 0.0) << summary;
  }

  std::string shipped_;
};

// The project runs as shipped: the 60 minutes replace themselves and the empty rain length leaves
// the gage card in place.
TEST_F(RunBalanceProgramTest, ShippedSacramentoExampleClosesEveryBalance) {
  const std::string summary = run_project(shipped_, "60", "");
  expect_closed(summary);
  // Layout kept: the narrower Sacramento field and its note follow.
  EXPECT_NE(summary.find("Mass balance error of surface components =                0.000000 "
                         "percent\n\nOverall mass balance error =                      0.000000 "
                         "percent\n \n*overall mass balance error will not be zero"),
            std::string::npos)
      << summary;
}

TEST_F(RunBalanceProgramTest, SacramentoAndConceptualRunsCloseDryAndWithRain) {
  // Swaps the two Sacramento cards for the conceptual stores and the link map they are run with;
  // the rest of the project stays the same for both models.
  std::string stores = program_text::replaced(shipped_, "SACRAMENTO \"sac.par\"\nTOPO_INDEX\n",
                                              "CONCEPTUAL_GW \"cgw.par\"\nLINKS \"links.asc\"\n");
  write("cgw.par",
        "VESKA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.02\nfast_rate 0.1\n"
        "slow_content 0.5\nfast_content 0.5\nunderflow_percent 0.01\n");
  const std::string mask = read("mask.asc");
  // Keeps the lines of the mask before its size, then adds a size and cells of its own: six rows
  // of three, with link 1 in the middle column.
  std::string links = mask.substr(0, mask.find("rows:"));
  links += "rows: 6\ncols: 3\n";
  for (int r = 1; r <= 6; ++r) links += "0 1 0\n";
  write("links.asc", links);
  // The project is held by pointer, and both texts outlive the loop. Rain that stops after 30 of
  // 150 minutes leaves two hours to drain, while rain until the end leaves water still on its way
  // when the balance is drawn.
  const struct {
    const char* what;
    const std::string* project;
    std::string minutes;
    std::string rain_minutes;
  } cases[] = {
      {"Sacramento, rain for 30 of 150 minutes", &shipped_, "150", "30"},
      {"Sacramento, rain until the end", &shipped_, "90", "90"},
      {"conceptual stores, base flow alone", &stores, "60", ""},
      {"conceptual stores, rain for 30 of 150 minutes", &stores, "150", "30"},
      {"conceptual stores, rain until the end", &stores, "90", "90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string summary = run_project(*c.project, c.minutes, c.rain_minutes);
    expect_closed(summary);
    // Guards against a balance that closes because nothing moved. The bound lies below the 3.6 m3
    // that the same store parameters yield in one dry hour in the next test.
    EXPECT_GT(program_text::number_after(summary, "Total lateral inflow into channels="), 3.0)
        << summary;
  }
}

// The channel split by a weir link that holds the grid-stream pair of row 3: the weir takes no
// lateral inflow, so the stores' base flow of that pair reaches the other five pairs. Over the
// hour the stores give (50 x 0.02 + 10 x 0.1) mm over 1800 m2 = 3.6 m3, all of it into the
// channels, and the event, surface and overall balances close.
TEST_F(RunBalanceProgramTest, ConceptualBaseFlowOfAWeirLinksPairReachesTheOtherPairs) {
  // Builds the cards of a trapezoid link whose bed falls 0.1 per node at a spacing of 10. For
  // example, reach(1, 99.05, 3) puts its nodes at 99.05, 98.95 and 98.85; the cross-section is
  // written once, after the first node.
  auto reach = [](int link, double first_bed, int nodes) {
    std::string text = "LINK " + std::to_string(link) + "\nDX 10\nNODES " + std::to_string(nodes) +
                       "\nTRAPEZOID\nMANNINGS_N 0.04\n";
    char node[64];
    for (int j = 1; j <= nodes; ++j) {
      std::snprintf(node, sizeof node, "NODE %d\nELEV %.2f\n", j, first_bed - 0.1 * (j - 1));
      text += node;
      if (j == 1) text += "XSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
    }
    return text;
  };
  // Three links in series with the weir in the middle. Link 1 ends at 98.85 and link 3 starts at
  // 98.75, so the bed keeps its step of 0.1 across the weir; MAXNODES is the node count of the
  // longer reach.
  write("chan.chn",
        "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\nCONNECT 1 2 0\n"
        "CONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
            reach(1, 99.05, 3) +
            "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\n"
            "CREST_LOW_ELEV 98.5\nDISCHARGE_COEFF_FORWARD 1.0\nDISCHARGE_COEFF_REVERSE 1.0\n" +
            reach(3, 98.75, 4));
  // Entry r pairs the middle cell of row r + 1 with a link and node. Entry 2, link 2 node 1, is
  // the weir's pair; the last nodes of links 1 and 3 have no cell.
  const int link[] = {1, 1, 2, 3, 3, 3}, node[] = {1, 2, 1, 1, 2, 3};
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  std::string links = read("mask.asc");
  links = links.substr(0, links.find("rows:")) + "rows: 6\ncols: 3\n";
  for (int r = 0; r < 6; ++r) {
    // Cell rows and columns count from 1 here, hence r + 1. The link map below must name the same
    // link for the same cell.
    gst += "CELLIJ " + std::to_string(r + 1) + " 2\nNUMNODES 1\nLINKNODE " +
           std::to_string(link[r]) + " " + std::to_string(node[r]) + " 1.0\n";
    links += "0 " + std::to_string(link[r]) + " 0\n";
  }
  write("chan.gst", gst);
  write("links.asc", links);
  // The stores start at half of their maxima, 0.5 x 100 = 50 mm and 0.5 x 20 = 10 mm, which are
  // the depths in the sum above.
  write("cgw.par",
        "VESKA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.02\nfast_rate 0.1\n"
        "slow_content 0.5\nfast_content 0.5\nunderflow_percent 0.01\n");
  const std::string summary =
      run_project(program_text::replaced(shipped_, "SACRAMENTO \"sac.par\"\nTOPO_INDEX\n",
                                         "CONCEPTUAL_GW \"cgw.par\"\nLINKS \"links.asc\"\n"),
                  "60", "");
  expect_closed(summary);
  // Exact comparison works because the printed decimal and the literal parse to the same double.
  // Were the weir pair's base flow dropped, the total would fall short of 3.60.
  EXPECT_EQ(program_text::number_after(summary, "Total lateral inflow into channels="), 3.60)
      << summary;
  // What entered the channels has either left or is still there. The tolerance covers two printed
  // figures: rounding to two decimals can shift each by 0.005, together 0.01.
  EXPECT_NEAR(program_text::number_after(summary, "Total amount of discharge=") +
                  program_text::number_after(summary, "Final volume in channels="),
              3.60, 0.011)
      << summary;
  EXPECT_EQ(program_text::number_after(summary, "lateral flow into channel"), 3.6) << summary;
}

}  // namespace

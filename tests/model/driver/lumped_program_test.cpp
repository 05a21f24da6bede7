// Whole-program runs of the valley on base flow alone: no rain, Green-Ampt soils, and a
// Sacramento or conceptual groundwater store draining into the channel.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "program_folder_test.h"
#include "valley_project.h"

namespace {

// Builds a one-hour dry run of the valley and checks the base flow it sends into the channel
// against figures worked out by hand. SetUp writes the maps, a gage file of zero rain and a valid
// parameter file for each groundwater store, and keeps the project text in project_. A test then
// replaces an input file or edits project_, and calls run_with, which appends the cards that
// choose the store. Refusals are recognised by exit status and by the text that ends the output,
// of which this constant is the last part.
const std::string kEnding = "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";

// The contents ending in c are fractions of the maxima ending in m. In mm the stores start with 50
// x 1.0 + 20 x 0 + 100 x 1.0 + 50 x 0.5 + 200 x 0.5 = 275.
const std::string kSacCards =
    "uztwm 50\nuzfwm 20\nuzk 0.3\nzperc 40\nrexp 2\nlztwm 100\nlzfsm 50\nlzfpm 200\nlzsk 0.1\n"
    "lzpk 0.01\npfree 0.2\nuztwc 1.0\nuzfwc 0.0\nlztwc 1.0\nlzfsc 0.5\nlzfpc 0.5\nsaved 0\n";

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail, and compare would then throw.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class LumpedProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    valley_project::write_inputs(dir_);
    std::string map = valley_project::kHeader;
    for (const char* name : {"ks", "hc", "phi", "thi", "links"}) {
      // The last branch gives 0.25 to thi. It is also reached for links, whose rows are written
      // separately below and do not use the value.
      const std::string value = std::string(name) == "ks"    ? "1.0"
                                : std::string(name) == "hc"  ? "10"
                                : std::string(name) == "phi" ? "0.45"
                                                             : "0.25";
      std::string text = valley_project::kHeader;
      for (int r = 1; r <= 6; ++r) {
        // The link map marks the middle of the three columns in each of the six rows, which gives
        // the channel cells that the conceptual test looks for.
        text += std::string(name) == "links" ? "0 1 0\n" : value + " " + value + " " + value + "\n";
      }
      write(std::string(name) + ".asc", text);
    }
    // Two zero readings one hour apart span the 60 minutes of the run, so whatever reaches the
    // channel comes from the groundwater store.
    write("zero.gag",
          "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 515 1030\nGAGES 2005 6 1 0 0 0.0\n"
          "GAGES 2005 6 1 1 0 0.0\n");
    write("sac.par", "VESKA_SACRAMENTO\n" + kSacCards);
    write("cgw.par",
          "VESKA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.02\nfast_rate 0.1\n"
          "slow_content 0.5\nfast_content 0.5\nunderflow_percent 0.01\n");
    std::string w = program_text::replaced(valley_project::kProject, "TOT_TIME 120", "TOT_TIME 60");
    // The start date and time leave together with the uniform rain; the gage file carries the same
    // date, 2005 6 1 at 0:00.
    w = program_text::replaced(
        w,
        "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\n"
        "START_TIME 0 0\n",
        "PRECIP_FILE \"zero.gag\"\n");
    project_ = w +
               "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\nPOROSITY \"phi.asc\"\n"
               "MOISTURE \"thi.asc\"\n";
  }
  // Only w.prj is rewritten here. Parameter files and maps keep what the test last wrote, and
  // project_ stays unchanged, so one test can run several variants.
  program_runner::program_result run_with(const std::string& cards) {
    write("w.prj", project_ + cards);
    return run_in_folder(VESKA_BIN, "w.prj");
  }
  // The Qout of the screen line at elapsed time 59.83 minutes.
  static double qout_at_end(const std::string& out) {
    // 59.83 minutes is 3590 s, or 359 steps of 10 s. A run that never prints this line gives NaN,
    // which fails every EXPECT_NEAR.
    const std::size_t at = out.find("elapsed time    59.83");
    if (at == std::string::npos) return std::nan("");
    return std::stod(out.substr(out.find("Qout=", at) + 5));
  }

  std::string project_;
  const std::string sacramento_ = "SACRAMENTO \"sac.par\"\nTOPO_INDEX\n";
};

TEST_F(LumpedProgramTest, SacramentoBaseFlowSettlesAtTheHandComputedRate) {
  const program_runner::program_result r = run_with(sacramento_);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Sac Weights: 1.000000\n"), std::string::npos);
  EXPECT_EQ(r.err.find("WARNING:"), std::string::npos) << r.err;
  // 3.5 mm over 1800 m2 in an hour.
  EXPECT_NEAR(qout_at_end(r.out), 0.00175, 0.00175 * 0.005) << r.out;
  const std::string summary = read("valley.sum");
  // 359 steps of 10 s at the first rate and one at the second (3.24 mm).
  EXPECT_EQ(program_text::number_after(summary, "Total lateral inflow into channels="), 6.30)
      << summary;
  EXPECT_NE(summary.find("Initial subsurface storage(mm):           275.000"), std::string::npos);
  // Both hourly amounts are counted here, 3.5 + 3.24 = 6.74 mm, and the final storage is 275 -
  // 6.74 = 268.26 mm.
  EXPECT_NE(summary.find("Subsurface runoff (mm):                     6.740"), std::string::npos);
  EXPECT_NE(summary.find("Final volume of subsurface water (mm):    268.260"), std::string::npos);
  // The initial 275 mm over 1800 m2 is 495 m3.
  EXPECT_NE(summary.find("Initial volume=        495.0"), std::string::npos) << summary;
}

TEST_F(LumpedProgramTest, SacramentoStartUpRefusals) {
  // The first case has a valid file but no TOPO_INDEX card, and the others spoil the file. Putting
  // a second uzk in place of saved keeps the number of cards, so it is the duplicate that is
  // refused, with its own status 145. Cutting the text at pfree leaves the first ten cards.
  const struct {
    std::string cards;
    std::string file;
    std::string ending;
    int status;
  } cases[] = {
      {"SACRAMENTO \"sac.par\"\n", "VESKA_SACRAMENTO\n" + kSacCards,
       "\nError: grid stream sacramento weights <=0.0\n", 144},
      {sacramento_, "SACRAMENTO\n" + kSacCards,
       "\nThe specified Sacramento model input parameter file does not\nhave the proper "
       "header: VESKA_SACRAMENTO \n",
       144},
      {sacramento_,
       "VESKA_SACRAMENTO\n" + program_text::replaced(kSacCards, "saved 0\n", "uzk 0.3\n"),
       "\nDuplicate cards read in Sacramento parameter file.\nThere should be only 21 different "
       "cards in the file\nwith no duplicates.\n",
       145},
      {sacramento_, "VESKA_SACRAMENTO\n" + kSacCards.substr(0, kSacCards.find("pfree")),
       "The file should contain 21 parameters.  Only 10 parameters read.\n", 144},
      {sacramento_, "VESKA_SACRAMENTO\n" + program_text::replaced(kSacCards, "uztwm 50", "uztwm 0"),
       "Error: Sacramento parameter uztwm must be greater than 0.\n", 144},
  };
  for (const auto& c : cases) {
    // Writing the file on every pass keeps one case's fault out of the next.
    write("sac.par", c.file);
    const program_runner::program_result r = run_with(c.cards);
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_TRUE(ends_with(r.out, c.ending + kEnding)) << r.out;
  }
}

TEST_F(LumpedProgramTest, SacramentoCorrectionWarnsAndRunsOn) {
  // A fraction of 1.5 asks for 75 mm in a store of 50 mm. The program changes the value, says so
  // on stderr and still finishes with status 0.
  write("sac.par",
        "VESKA_SACRAMENTO\n" + program_text::replaced(kSacCards, "uztwc 1.0", "uztwc 1.5"));
  const program_runner::program_result r = run_with(sacramento_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("WARNING:uztwc changed!\n"), std::string::npos) << r.err;
}

TEST_F(LumpedProgramTest, RaisedCornerGivesANegativeTopographicIndex) {
  std::string elev = read("elev.asc");
  // Both numbers are five characters long, so the map keeps its layout and only the first cell
  // reading 100.2 is raised.
  elev.replace(elev.find("100.2"), 5, "400.0");
  write("elev.asc", elev);
  const program_runner::program_result r = run_with(sacramento_);
  EXPECT_EQ(r.status, 146) << r.out;
  EXPECT_TRUE(ends_with(r.out,
                        "\nWarning: topodex routine has computed a negative topodex value\n"
                        "Check your input elevation file for large flat areas with\n"
                        "either the exact same elevation or nearly so (~0.0000x)\n"
                        "If you do not want to do this, you can remove the TOPO_INDEX card "
                        "from your\nVESKA project file, and the VESKA Sacramento Routine will "
                        "the\nsimply put its output into the channels uniformly.\n" +
                            kEnding))
      << r.out;
}

TEST_F(LumpedProgramTest, ConceptualStoresDrainThroughTheUpslopeWeights) {
  const std::string cards = "CONCEPTUAL_GW \"cgw.par\"\nLINKS \"links.asc\"\n";
  const program_runner::program_result r = run_with(cards);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Six empty lines follow the header, as many as the grid has rows.
  EXPECT_EQ(read("upslope.out"),
            "north: 1000060.000000\nsouth: 1000000.000000\neast:  100030.000000\n"
            "west:  100000.000000\nrows:  6\ncols:  3\n\n\n\n\n\n\n");
  std::size_t at = 0;
  // Cells are numbered row by row from 1, so the middle column of three gives 2, 5, 8 and so on to
  // 17. Because the search position moves forward, the lines must also stand in this order, with
  // the weights after the last of them.
  for (long cell : {2, 5, 8, 11, 14, 17}) {
    at = r.out.find(std::to_string(cell) + "  link  1 area ", at);
    ASSERT_NE(at, std::string::npos) << "cell " << cell << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("\nCGW Weights: 1.000000\n", at), std::string::npos);
  // (50 x 0.02 + 10 x 0.1) mm over 1800 m2 in an hour.
  EXPECT_NEAR(qout_at_end(r.out), 0.001, 0.001 * 0.005) << r.out;
  // The rate falls a little for the last step, to 49 x 0.02 + 9 x 0.1 = 1.88 mm, and the total of
  // 3.5994 m3 still prints as 3.60.
  EXPECT_EQ(program_text::number_after(read("valley.sum"), "Total lateral inflow into channels="),
            3.60);

  // The good run has to come first, because the file it needs is overwritten here.
  write("cgw.par", "VESKA_CGW\nslow_max 100\n");
  const program_runner::program_result bad = run_with(cards);
  EXPECT_EQ(bad.status, 144);
  EXPECT_TRUE(ends_with(bad.out,
                        "\nThe specified Sacramento model input parameter file does not\nhave "
                        "the proper header: VESKA_CONCEPTUAL_GW \n" +
                            kEnding))
      << bad.out;
}

// A missing hydrograph interval is a warning that stays pending through start-up; the channel
// start-up must not take it for a failure of its reader. The run ends as with the interval given.
TEST_F(LumpedProgramTest, MissingHydrographIntervalWarnsAndTheChannelRunGoesOn) {
  project_ = program_text::replaced(project_, "HYD_FREQ 1\n", "");
  const program_runner::program_result r = run_with(sacramento_);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(
      r.out.find("Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"),
      std::string::npos);
  EXPECT_NEAR(qout_at_end(r.out), 0.00175, 0.00175 * 0.005) << r.out;
  EXPECT_EQ(program_text::number_after(read("valley.sum"), "Total lateral inflow into channels="),
            6.30);
}

// A time step of the largest integer would never end the channel routing; counts of the
// grid-stream file that overflow the size of their tables are refused before anything is
// allocated, naming the files and the table.
TEST_F(LumpedProgramTest, RefusesAStepAndCountsTooLargeForTheChannelRun) {
  // The card is 2^63 - 1 and comes after the project's own cards. The message prints it with six
  // significant digits, which shows that this value was the one taken.
  const program_runner::program_result step = run_with(program_text::replaced(
      sacramento_, "TOPO_INDEX\n", "TOPO_INDEX\nTIMESTEP 9223372036854775807\n"));
  EXPECT_EQ(step.status, 144);
  EXPECT_TRUE(ends_with(step.out,
                        "\nError: TIMESTEP 9.22337e+18 seconds is longer than the run (TOT_TIME 60 "
                        "minutes).\n" +
                            kEnding))
      << step.out;

  // The original text is kept because the loop overwrites chan.gst, and each count has to be put
  // into an unaltered copy.
  const std::string gst = read("chan.gst");
  // These are 2^63 - 1 and 2^62. Six times either is above 2^64, so the size of the table cannot
  // be held in 64 bits.
  for (const std::string count : {"9223372036854775807", "4611686018427387904"}) {
    SCOPED_TRACE(count);
    write("chan.gst", program_text::replaced(gst, "NUMNODES 1\n", "NUMNODES " + count + "\n"));
    const program_runner::program_result r = run_with(sacramento_);
    EXPECT_EQ(r.status, 144);
    EXPECT_TRUE(ends_with(r.out,
                          "\nError: a count read from the channel input file chan.chn or the "
                          "grid-stream file chan.gst is too large to hold.\nError: array "
                          "grid-stream table of 6 x " +
                              count + " elements is more than can be allocated.\n" + kEnding))
        << r.out;
  }
}

}  // namespace

// Whole-program runs of a small valley (fixture V): 18 cells drain into one trapezoid channel
// under the middle column, read from its channel input and grid-stream files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"
#include "valley_project.h"
#include "veska_messages.h"

namespace {

using program_runner::program_result;

const std::string& kValley = valley_project::kProject;
using veska_messages::kPremature;

// Builds a channel input file with one link. The counts are passed as text and go into their cards
// unchecked, so a caller can announce two links while the file still holds a single LINK block and
// CONNECT card. The node blocks follow the nodes argument, so that count and the blocks agree.
std::string channel_file(const std::string& links = "1", const std::string& nodes = "7",
                         const std::string& mannings = "0.04") {
  // Only node 1 carries a cross-section; the nodes after it give just an elevation.
  std::string text = "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + links +
                     "\nMAXNODES 7\nCONNECT 1 0 0\nLINK 1\nDX 10\nNODES " + nodes +
                     "\nTRAPEZOID\nMANNINGS_N " + mannings +
                     "\nNODE 1\nELEV 99.05\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  const int count = std::stoi(nodes);
  for (int j = 2; j <= count; ++j) {
    char line[64];
    // The bed falls 0.1 m per 10 m reach: node 1 at 99.05, node 7 at 98.45.
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
    text += line;
  }
  return text;
}

// Ties the six cells of column 2 to the nodes of link 1, row r to node r with the full share 1.0.
// The last_node argument caps the node for a shorter link: with 1, all six cells feed node 1.
std::string grid_stream_file(int last_node = 6) {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    text += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE 1 " +
            std::to_string(std::min(r, last_node)) + " 1.0\n";
  }
  return text;
}

class ChannelProgramTest : public program_folder_test {
 protected:
  void SetUp() override { valley_project::write_inputs(dir_); }
  // Writes the project file anew from the base text, so the cards of an earlier run in the same
  // test do not carry over. The thread count is passed through the environment.
  program_result run(const std::string& cards = "", const std::string& threads = "1") {
    write("valley.prj", kValley + cards);
    return run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=" + threads);
  }
  // Returns the text behind the first occurrence of the mark, or an empty string if there is none,
  // so a comparison with an expected tail fails instead of throwing.
  static std::string after(const std::string& text, const std::string& mark) {
    const std::size_t at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at + mark.size());
  }
};

const std::string kChannelReading = "reading channel input data from file chan.chn\n";

// The summary is compared character by character, blanks included. Only the line with the link
// count by type is left to the caller; the other counts are zero for this network.
std::string summary_lines(const std::string& links_line) {
  return "\n\nChannel input data:\n"
         "  max. number of u.s. dependencies:      0\n" +
         links_line +
         "    num w/ subsurface attribute:           0\n"
         "    num w/ erodible attribute:             0\n"
         "  number of breakpoint links:            0\n"
         "    num w/ subsurface attribute:           0\n"
         "    num w/ erodible attribute:             0\n"
         "    max number of xsec in any bp link:     0\n"
         "    max number of xsec pairs:              0\n"
         "  number of lake links:                  0\n"
         "  number of hydraulic structure links:   0\n"
         "    total no. of hydr. structure elements: 0\n"
         "  number of groundwater links:           0\n";
}

TEST_F(ChannelProgramTest, StartUpReadsTheNetworkAndTheGridStreamFileInOrder) {
  const program_result result = run();
  EXPECT_EQ(result.status, 0) << result.out;
  // Compared as one block, so the order is fixed and no other output may come between the reading
  // line and the final done.
  const std::string expected = kChannelReading +
                               summary_lines("  number of trapezoidal links:           1\n") +
                               "Finished reading non-orthogonal channel information from gst "
                               "file.\nSetting up the grid-stream data... \ndone.\n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  EXPECT_NE(read("valley.sum").find(kChannelReading), std::string::npos);
}

TEST_F(ChannelProgramTest, ReaderErrorsEndTheRunAfterTheReadingLine) {
  struct error_case {
    std::string chn;
    std::string tail;
  };
  // The cases stop at different stages. A zero roughness ends the run while link 1 is being read,
  // before the summary. The wrong link count is noticed only after the summary is out. In the last
  // case substr(10) removes the ten characters of VESKA_CHAN, so the file starts with a different
  // card.
  const error_case cases[] = {
      {channel_file("1", "7", "0"),
       "\nError encountered when reading the channel input file, link 1\n"
       "    Manning's Roughness is 0.000\n"},
      {channel_file("2"), summary_lines("  number of trapezoidal links:           1\n") +
                              "\nYour channel input file contains 2 links, and 1 CONNECT cards\n"
                              "These two numbers must be equal.  Therefore, you have a major "
                              "problem with your channel input file.\n"},
      {"CHANNELS" + channel_file().substr(10),
       "\nThe channel input file: chan.chn does not start with the VESKA_CHAN card.\n"
       "The file format is invalid.\n"},
  };
  for (const error_case& c : cases) {
    write("chan.chn", c.chn);
    const program_result result = run();
    EXPECT_EQ(result.status, 144);
    // An equality, not a search: the message must follow at once and nothing may come after the
    // closing lines.
    EXPECT_EQ(after(result.out, kChannelReading), c.tail + kPremature) << result.out;
  }
}

// Reads the number behind a label. A missing label gives NaN, which fails every EXPECT_NEAR, so a
// total that was not printed cannot pass.
double total(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

// Accepts a printed zero of either sign close behind the label. The blank or minus sign in front
// is part of the pattern, since otherwise 10.000000 would match too. A missing label counts as an
// error.
bool zero_error(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return false;
  const std::string rest = text.substr(at + label.size(), 40);
  return rest.find(" 0.000000") != std::string::npos || rest.find("-0.000000") != std::string::npos;
}

TEST_F(ChannelProgramTest, OutletReachesRainTimesAreaAndTheTotalsCloseWithTheChannelVolume) {
  const program_result one = run();
  ASSERT_EQ(one.status, 0) << one.err;
  long checked = 0;
  std::string screen;
  std::size_t at = 0;
  while ((at = one.out.find("elapsed time", at)) != std::string::npos) {
    const std::size_t end = one.out.find('\n', at);
    const std::string line = one.out.substr(at, end - at);
    screen += line + "\n";
    // The words elapsed time are 12 characters long, and the number starts behind them.
    const double elapsed = std::stod(line.substr(12));
    const double q = std::stod(line.substr(line.find("Qout=") + 5));
    if (elapsed >= 60.0 && elapsed <= 119.83 + 1e-9) {
      // Rain of 36 mm/h is 1e-5 m/s; on 18 cells of 100 m2 that makes 0.018 m3/s, the outflow once
      // the valley is at equilibrium. The tolerance is a thousandth of it.
      EXPECT_NEAR(q, 0.018, 0.018e-3) << line;
      ++checked;
    }
    at = end;
  }
  // Makes sure that the loop really compared lines; with none in the window its checks would pass
  // unnoticed.
  EXPECT_GT(checked, 300);
  const std::string sum = read("valley.sum");
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
  const double lateral = total(sum, "Total lateral inflow into channels=");
  const double discharge = total(sum, "Total amount of discharge=");
  const double channels = total(sum, "Final volume in channels=");
  const double surface = total(sum, "Final volume on surface=");
  const double precip = total(sum, "Total amount of precip=");
  // 36 mm/h for two hours is 0.072 m, times 1800 m2.
  EXPECT_NEAR(precip, 129.60, 1e-9);
  // The channels start empty here, so what flowed in either left through the outlet or is still
  // there. The next check adds the water left on the surface and compares with the rain.
  EXPECT_NEAR(lateral, discharge + channels, 0.02);
  EXPECT_NEAR(precip, discharge + channels + surface, 0.03);
  EXPECT_GT(channels, 0.0);

  // The same run on four threads must print the same screen lines and totals, digit for digit, so
  // the results may not depend on how the work is split.
  const program_result four = run("", "4");
  ASSERT_EQ(four.status, 0);
  std::string screen4;
  at = 0;
  while ((at = four.out.find("elapsed time", at)) != std::string::npos) {
    const std::size_t end = four.out.find('\n', at);
    screen4 += four.out.substr(at, end - at) + "\n";
    at = end;
  }
  EXPECT_EQ(screen4, screen);
  const std::string sum4 = read("valley.sum");
  // Only the part from this heading on is compared. If the heading were missing, substr would
  // throw and the test would fail.
  EXPECT_EQ(sum4.substr(sum4.find("SIMULATION TOTALS")), sum.substr(sum.find("SIMULATION TOTALS")));
}

// Qout of every screen line from elapsed 60 to 119.83 minutes, the stretch at equilibrium.
std::vector<double> equilibrium_outflows(const std::string& out) {
  std::vector<double> q;
  std::size_t at = 0;
  while ((at = out.find("elapsed time", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    const double elapsed = std::stod(line.substr(12));
    if (elapsed >= 60.0 && elapsed <= 119.83 + 1e-9) {
      q.push_back(std::stod(line.substr(line.find("Qout=") + 5)));
    }
    // If the last line has no newline, end is npos and the next search from there finds nothing,
    // which ends the loop.
    at = end;
  }
  return q;
}

TEST_F(ChannelProgramTest, OutletHeadBoundaryKeepsItsDepthAndTheTotalsCloseWithItsRelease) {
  // The outlet node starts at the boundary depth y (trapezoid b 1, z 1, 10 m long), so the
  // channels start with (1 + y) * y * 10 m3 and the lateral inflow plus that volume leaves
  // through the outlet or stays in the channels.
  write("ts.txt", "VESKA_TS\nhb\nABSOLUTE\n2005 6 1 0 0 0.2\n2005 6 1 2 0 0.4\nEND_TS\n");
  struct boundary_case {
    std::string cards;
    double start_depth;
    // True where the boundary depth is constant. The series rises from 0.2 to 0.4 m over the two
    // hours, so the outflow is not held against the rain rate there, only the balance.
    bool steady;
  };
  const boundary_case cases[] = {
      {"HEAD_BOUND\nBOUND_DEPTH 0.3\n", 0.3, true},
      {"TIME_SERIES_FILE \"ts.txt\"\nBOUND_TS \"hb\"\n", 0.2, false},
  };
  for (const boundary_case& c : cases) {
    const program_result result = run(c.cards);
    ASSERT_EQ(result.status, 0) << c.cards << result.out;
    const std::string sum = read("valley.sum");
    EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << c.cards << sum;
    // For a depth of 0.3 m this is 1.3 * 0.3 * 10 = 3.9 m3, for 0.2 m it is 2.4 m3. Without it the
    // inflow would fall short of the outflow and the final volume by that amount, far more than
    // the tolerance.
    const double start = (1.0 + c.start_depth) * c.start_depth * 10.0;
    EXPECT_NEAR(total(sum, "Total lateral inflow into channels=") + start,
                total(sum, "Total amount of discharge=") + total(sum, "Final volume in channels="),
                0.02)
        << c.cards << sum;
    if (!c.steady) continue;
    const std::vector<double> q = equilibrium_outflows(result.out);
    EXPECT_GT(q.size(), 300u);
    for (double v : q) EXPECT_NEAR(v, 0.018, 0.018e-3);
  }
}

TEST_F(ChannelProgramTest, ElevationSeriesFileIsReadFromTheProjectAndAMissingOneIsOnlyReported) {
  // Two blocks, each with its own header and end card, which is the count of 2 in the message. One
  // name is the beginning of the other.
  write("es.txt", "VESKA_ES\nA1\n1 10\n2 20\nEND_ES\nVESKA_ES\nA\n1 5\nEND_ES\n");
  struct series_case {
    std::string file;
    std::string line;
  };
  const series_case cases[] = {
      {"es.txt", "\n2 elevation series read from file es.txt\n"},
      {"nofile", "\nError: Elevation series file not found [nofile]\n"},
  };
  for (const series_case& c : cases) {
    const program_result result = run("ELEV_SERIES_FILE \"" + c.file + "\"\n");
    // The status is 0 in both cases: a missing series file is reported and the run still
    // completes.
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
  }
}

TEST_F(ChannelProgramTest, MissingHeadBoundarySeriesStopsTheRunBeforeTheLoop) {
  // The card names a series, but no file of time series is given, so the name cannot be found.
  const program_result result = run("BOUND_TS \"hb\"\n");
  EXPECT_EQ(result.status, 127);
  const std::string tail =
      "\nError: Stream head boundary time series (hb) can not be found. Check project file.\n" +
      kPremature;
  // Guards the subtraction below: for a shorter output it would wrap around to a huge position and
  // substr would throw.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  // No time step was printed, so the stop came before the loop.
  EXPECT_EQ(result.out.find("elapsed time"), std::string::npos);
}

TEST_F(ChannelProgramTest, OutletLinkOfTwoEndNodesWarnsThenStopsAtTheFirstRoutedStep) {
  write("chan.chn", channel_file("1", "2"));
  // Two end nodes give a single computational node, so the six cells must all be tied to node 1;
  // the default file would name nodes that this link does not have.
  write("chan.gst", grid_stream_file(1));
  const program_result result = run();
  EXPECT_EQ(result.status, 144);
  EXPECT_NE(result.out.find(kChannelReading +
                            "\nWARNING: When reading the channel input file, link 1\n"
                            "    The number of channel defining end nodes in the link is less "
                            "than 3 \n"
                            "    Which results only 1 computational node in this link.\n"
                            "    Consider increasing the number of end nodes to at least 3 \n"
                            "\tor removing this link \n"),
            std::string::npos)
      << result.out;
  // The text behind the first Qout= holds the zero outflow of that line and then the error, so the
  // reader only warns and the stop comes once the time loop has started.
  EXPECT_EQ(after(result.out, "Qout="),
            "      0.00000000 cms\n\n\nThere is one or less nodes in the outlet link \n"
            "There must be two or more nodes in the outlet link \n"
            "Add one or more nodes to the outlet link \n"
            "Remember, there is one less VESKA node in a link than VUL nodes \n" +
                kPremature);
  EXPECT_EQ(read("short_links.out"), "Links with 1 node:\n1\n");
}

TEST_F(ChannelProgramTest, NetworkReportsListSingleNodeLinksAndBedsAboveTheirCells) {
  ASSERT_EQ(run().status, 0);
  // This report is written with its heading even when no link is listed, whereas the thalweg
  // report exists only if there is something to report.
  EXPECT_EQ(read("short_links.out"), "Links with 1 node:\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "check_thalweg.out"));

  // End node 1 at 101.25 lifts computational node 1 (the mean of end nodes 1 and 2) to 100.1,
  // above the 100.0 of its cell; the other nodes stay below their cells.
  std::string chn = channel_file();
  // The search finds the first match, the card of node 1, and 10 is the length of the text
  // replaced. The mean with end node 2 at 98.95 is then (101.25 + 98.95) / 2 = 100.1.
  chn.replace(chn.find("ELEV 99.05"), 10, "ELEV 101.25");
  write("chan.chn", chn);
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(read("check_thalweg.out"),
            "VESKA has found potential issues in your channel thalweg profile\n"
            "Potenial Issues Codes and reccomendations \n"
            "--> Issue Codes: 0 - thalweg elevation higher than overland flow cell elevation\n"
            "                 Reccomended - correct if performing groundwater simulations or "
            "using the OVERBANK_FLOW or OVERBANK_BACKWATER cards \n"
            "\n"
            "Issues identified \n"
            "Issue     link    node    thalweg     cell    cell       elevation \n"
            "Code      number  number  elevation   number  elevation  difference\n"
            "0           1       1     100.100     2     100.000     0.100000\n");
}

TEST_F(ChannelProgramTest, PointInflowFollowsItsDatedRecordsAndTheBalanceStillCloses) {
  // 0.01 m3/s to the 00:30 pass, 0.02 to 01:00, then none: 18 + 36 m3.
  write("pt.in",
        "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 2\nINPUT 2005 6 1 0 30 0.02\nINPUT 2005 6 1 1 0 0.0\n");
  const program_result result = run("CHAN_POINT_INPUT \"pt.in\"\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string sum = read("valley.sum");
  EXPECT_NEAR(total(sum, "Total channel point sources="), 54.00, 1e-9) << sum;
  // The balance has to count the point inflow as a gain; 54 m3 left out would show up as an error.
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
}

// Without dated records the discharges of the POINT lines flow all run: 0.01 m3/s for 7200 s.
// Records announced but not in the file stop the start-up.
TEST_F(ChannelProgramTest, PointInputWithoutDatedRecordsKeepsItsStartValuesAllRun) {
  write("pt.in", "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 0\n");
  program_result result = run("CHAN_POINT_INPUT \"pt.in\"\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string sum = read("valley.sum");
  EXPECT_NEAR(total(sum, "Total channel point sources="), 72.00, 1e-9) << sum;
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;

  // Two records are announced and the file ends right after that, so the reader meets the end of
  // the file at the first of them.
  write("pt.in", "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 2\n");
  result = run("CHAN_POINT_INPUT \"pt.in\"\n");
  EXPECT_NE(result.status, 0);
  const std::string tail =
      "Error: Premature end of file found for channel point data, file [pt.in].\n" + kPremature;
  ASSERT_GE(result.out.size(), tail.size()) << result.out;
  // The message and the closing lines must be the very end of the output.
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  EXPECT_EQ(result.out.find("elapsed time"), std::string::npos);
}

TEST_F(ChannelProgramTest, MissingPointInputFileIsReportedAndTheRunGoesOn) {
  const program_result result = run("CHAN_POINT_INPUT \"pt.in\"\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("\nCan't open pt.in to read channel point source input file \n"
                            "There will be no point inputs to the channel file \n"),
            std::string::npos)
      << result.out;
  // The label must still be printed with a zero, since a missing one would give NaN and fail.
  EXPECT_NEAR(total(read("valley.sum"), "Total channel point sources="), 0.0, 1e-9);
}

// Without channel routing the point-input file is still opened and read: a missing one gets the
// same warning, and one whose points lie outside the unread network stops the run naming them.
TEST_F(ChannelProgramTest, PointInputFileIsCheckedWithoutChannelRouting) {
  const std::string project =
      program_text::replaced(kValley, "CHAN_EXPLIC\n", "") + "CHAN_POINT_INPUT \"pt.in\"\n";
  // Written directly and started with run_in_folder, because run would put the base project back,
  // with the routing card in it.
  write("valley.prj", project);
  program_result result = run_in_folder(VESKA_BIN, "valley.prj");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\nCan't open pt.in to read channel point source input file \n"
                            "There will be no point inputs to the channel file \n"),
            std::string::npos)
      << result.out;

  // The same point is accepted when the network has been read; here no link is known, so link 1
  // counts as outside.
  write("pt.in", "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 1\nINPUT 2005 6 1 0 30 0.02\n");
  result = run_in_folder(VESKA_BIN, "valley.prj");
  EXPECT_NE(result.status, 0);
  // The two streams are joined, so the test does not depend on which of them carries the message.
  EXPECT_NE((result.out + result.err)
                .find("Error in the channel point source input file pt.in: POINT 1 names link 1, "
                      "outside the network"),
            std::string::npos)
      << result.out << result.err;
}

// A run scored on its hydrograph locations writes, after the outlet's peak and volume, each
// location's peak and the water its node passed in the event: at the outlet node (1, 6) the
// outlet's own values, and at node 3 the integral of its discharge, which the location output
// samples every minute (trapezoid rule, to 1e-3). The rain comes from a gage file with the
// valley's 36 mm/h, as the scored event.
TEST_F(ChannelProgramTest, OptimisationLineSumsTheWaterThroughEachHydrographLocation) {
  // Two locations as link and node: the outlet node 6 first, then node 3. The columns of the
  // sampled output and of the optimisation line follow this order.
  write("hyd.loc", "2\n1 6\n1 3\n");
  // The rate of a record holds for the hour that ends at its time: 0 at 00:00, then 36 mm/h up to
  // 01:00 and up to 02:00. That gives the 72 mm, or 129.60 m3, checked below.
  write("rain.gag",
        "EVENT \"e\"\nNRGAG 1\nNRPDS 3\nCOORD 515 1030\nGAGES 2005 6 1 0 0 0.0\n"
        "GAGES 2005 6 1 1 0 36.0\nGAGES 2005 6 1 2 0 36.0\n");
  std::string project =
      program_text::replaced(kValley, "PRECIP_UNIF\n", "PRECIP_FILE \"rain.gag\"\n");
  project = program_text::replaced(project, "RAIN_INTENSITY 36\nRAIN_DURATION 120\n", "");
  write("valley.prj",
        project + "OPTIMIZE\nIN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\n");
  const program_result result = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NEAR(total(read("valley.sum"), "Total amount of precip="), 129.60, 1e-9);

  double volume_by_samples[3] = {}, peak_by_samples[3] = {};
  // A negative minute marks that there is no sample yet, so the first one sets the starting point
  // and adds no volume.
  double last[3] = {-1.0, 0.0, 0.0};
  std::istringstream samples(read("hyd.out"));
  double minute = 0.0, q6 = 0.0, q3 = 0.0;
  while (samples >> minute >> q6 >> q3) {
    // The minute fills slot 0 so that index k means location k in all the arrays.
    const double q[3] = {minute, q6, q3};
    for (int k = 1; k <= 2; ++k) {
      // The minutes are turned into seconds by the factor 60: flows of 0.010 and 0.012 m3/s one
      // minute apart add 0.5 * 0.022 * 60 = 0.66 m3.
      if (last[0] >= 0.0)
        volume_by_samples[k] += 0.5 * (last[k] + q[k]) * 60.0 * (minute - last[0]);
      peak_by_samples[k] = std::max(peak_by_samples[k], q[k]);
      last[k] = q[k];
    }
    last[0] = minute;
  }
  // The loop ends at the first line that does not parse as well as at the end of the file.
  // Reaching minute 120 shows that the whole event was summed.
  ASSERT_EQ(last[0], 120.0);

  const std::string line = read("veska_optim.out");
  long event = 0;
  double peak = 0.0, volume = 0.0, peak6 = 0.0, volume6 = 0.0, peak3 = 0.0, volume3 = 0.0;
  // Seven converted fields mean that the event number and three pairs of peak and volume were
  // found: the outlet, then the two locations.
  ASSERT_EQ(std::sscanf(line.c_str(), "%ld %lf %lf %lf %lf %lf %lf", &event, &peak, &volume, &peak6,
                        &volume6, &peak3, &volume3),
            7)
      << line;
  // Location 1 is the outlet node, so its printed values must equal the outlet's exactly, without
  // a tolerance.
  EXPECT_EQ(peak6, peak) << line;
  EXPECT_EQ(volume6, volume) << line;
  EXPECT_NEAR(peak6, peak_by_samples[1], 0.0005) << line;
  EXPECT_NEAR(peak3, peak_by_samples[2], 0.0005) << line;
  EXPECT_NEAR(volume6, volume_by_samples[1], 1e-3 * volume_by_samples[1]) << line;
  EXPECT_NEAR(volume3, volume_by_samples[2], 1e-3 * volume_by_samples[2]) << line;
  // A lower bound on its own, because the check above compares two values from the same run and
  // would also pass if hardly any water went through node 3.
  EXPECT_GT(volume3, 0.3 * volume6) << line;
}

}  // namespace

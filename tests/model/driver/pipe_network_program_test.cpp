// The plain drain network and the BMP structures through the program on the strip S: steady
// flows worked by hand, conservation across every exchange, and the start-up refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_folder_test.h"
#include "strip_project.h"
#include "table_row.h"
#include "veska_messages.h"

namespace {

using program_runner::program_result;
using strip_project::kOutletFlow;

using veska_messages::kPremature;

// Cells 1 to 4 drain at junction 1 (cell 4, all its water each step) to the overland outlet
// junction 2 in cell 5.
const std::string kJunctions =
    "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 10 1 4 0.0 0.0\n"
    "SJUNC 2 99.6 98.5 1.0 888 1 5 0.0 0.0\n";
// Node 1 lies in cell 4 with the elevations of junction 1, and node 2 in cell 5 with those of
// junction 2 but for 98.6 in place of 98.5. The pipe card has to follow this text directly, so
// tests append kPipe or a variant of it.
const std::string kLink =
    "SLINK 1 1\nNODE 1 99.7 98.7 0.0 0 1 4 0.0 0.0\nNODE 2 99.6 98.6 0.0 0 1 5 0.0 0.0\n";
// A sound, tight pipe. The refusal tests alter single numbers of it: the second is the
// cross-section type, the fifth the slope, the eighth the conductivity and the ninth the drain
// spacing. A conductivity above zero makes the pipe leaky. The closing newline lets a further
// SLINK block follow.
const std::string kPipe = "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.0 0.0 0.0\n";

// Runs the program in the test's own folder: a test writes its network or table file, calls run()
// with the cards that name it, then checks the screen text and the output files read back from
// that folder.
class PipeNetworkProgramTest : public program_folder_test {
 protected:
  // The override calls no base SetUp, so dir_ must already be usable when it starts.
  void SetUp() override { strip_project::write_maps(dir_); }
  program_result run(const std::string& cards) {
    // The project file is written anew on every call, so one test can loop over several sets of
    // cards. The cards are appended as they stand and bring their own newlines.
    write("strip.prj", strip_project::kProject + cards);
    return run_in_folder(VESKA_BIN, "strip.prj");
  }
  // Reads the number after the first occurrence of `label`. The label has to include any colon or
  // equals sign before the number, since std::stod skips blanks but throws on other text. A
  // missing label gives NaN, which fails the near, greater and less checks, so an absent line
  // cannot pass for a zero.
  static double total(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
  }
  // The label goes into the pattern unescaped, so it must hold no regex metacharacters. The
  // optional minus accepts a tiny negative error printed as -0.000000.
  static bool zero_error(const std::string& text, const std::string& label) {
    return std::regex_search(text, std::regex(label + " +-?0\\.000000 percent"));
  }
  // The screen lines from elapsed minute 60 on keep within 0.5 % of `flow`.
  static void expect_steady_outlet(const std::string& out, double flow) {
    // The spacing copies the screen line exactly, two blanks after "event" included. Group 1 is
    // the time in minutes, group 2 the outlet flow.
    const std::regex line("event  1 elapsed time +([0-9.]+) .* Qout= +([0-9.]+) cms");
    std::istringstream in(out);
    int checked = 0;
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      // The match is tested first because m[1] holds a number only after a successful search.
      if (!std::regex_search(text, m, line) || std::stod(m[1]) < 60.0) continue;
      EXPECT_NEAR(std::stod(m[2]), flow, 0.005 * flow) << text;
      ++checked;
    }
    // Lines that do not match are skipped silently, so without this count a changed screen format
    // would pass with nothing checked.
    EXPECT_GT(checked, 300);
  }
  // The size test must come first: with a tail longer than the text the unsigned subtraction would
  // wrap and compare() would throw.
  static bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

TEST_F(PipeNetworkProgramTest, PlainDrainCarriesTheUpperCellsAroundTheDikeAndLosesNothing) {
  write("drain.txt", kJunctions + kLink + kPipe);
  const program_result r = run(strip_project::kDikeCard + "STORM_DRAIN \"drain.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("read drain pipe file, 2 junctions, 1 links\n"), std::string::npos);
  EXPECT_NE(r.out.find("Your drain network has 0 channel outlets and 1 overland outlets \n"),
            std::string::npos)
      << r.out;
  expect_steady_outlet(r.out, kOutletFlow);
  const std::string sum = read("strip.sum");
  // The lower bound shows that the drain really carried water; otherwise two zero volumes would
  // satisfy the comparison of taken and returned water.
  const double taken = total(sum, "Volume of overland to subsurface drains");
  EXPECT_GT(taken, 20.0) << sum;
  EXPECT_NEAR(total(sum, "Volume of subsurface drains to overland"), taken, 0.01);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
}

// Each case must end with its own refusal followed by kPremature, so nothing else may be printed
// after them. The exit status tells a bad network (144) from a grid-pipe file that cannot be
// opened (4).
TEST_F(PipeNetworkProgramTest, DrainNetworkRefusalsEndStartUp) {
  const struct {
    std::string file;
    std::string tail;
    int status;
  } cases[] = {
      // Link 3 from junction 4 feeds junction 1, which starts link 1.
      {"CONNECT 1 1 2\nCONNECT 2 2 3\nCONNECT 3 4 1\nSJUNC 1 99.9 98.9 1.0 0 1 1 0 0\n"
       "SJUNC 2 99.8 98.8 1.0 0 1 2 0 0\nSJUNC 3 99.7 98.7 1.0 888 1 3 0 0\n"
       "SJUNC 4 99.6 98.6 1.0 0 1 4 0 0\n"
       "SLINK 1 1\nNODE 1 99.9 98.9 0 0 1 1 0 0\nNODE 2 99.8 98.8 0 0 1 2 0 0\n" +
           kPipe + "SLINK 2 1\nNODE 1 99.8 98.8 0 0 1 2 0 0\nNODE 2 99.7 98.7 0 0 1 3 0 0\n" +
           kPipe + "SLINK 3 1\nNODE 1 99.6 98.6 0 0 1 4 0 0\nNODE 2 99.9 98.5 0 0 1 1 0 0\n" +
           kPipe,
       "invalid network for drains\nLink 3 has higher number than downstream links \n"
       "Link numbers must increase in the downstream direction \n",
       144},
      // A leaky pipe needs its grid-pipe file.
      {kJunctions + kLink + "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.5 10.0 0.0\n",
       "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
       "file in your project file\nError: Unable to open tile drain grid pipe file.\n  (File: "
       ")\n",
       4},
  };
  for (const auto& c : cases) {
    write("drain.txt", c.file);
    const program_result r = run("STORM_DRAIN \"drain.txt\"\n");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(ends_with(r.out, c.tail + kPremature)) << r.out;
    // Status 144 also selects the numbering case here, so a further case with that status would
    // have to print this same warning.
    if (c.status == 144) {
      EXPECT_NE(r.out.find("Warning: For link 3 upstream junc 4 has higher number than "
                           "downstream junc 1.\nJunction numbers should increase in the "
                           "downstream direction.\n"),
                std::string::npos)
          << r.out;
    }
  }
}

TEST_F(PipeNetworkProgramTest, BmpBasinKeepsItsRainAndTakesTheCellsOverflowRate) {
  // Six cell ids in a row: the 2 in third place puts the basin in cell 3, and the other cells take
  // the all-zero row of id 1.
  write("bmp.asc", std::string(strip_project::kHeader) + "1 1 2 1 1 1\n");
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"bmp.asc\" \"BMP\"\nBMPS \"BMP\"\n"
        "NUM_IDS 2\nNUM_CON 0\nID  DESCRIPTION\n" +
            table_row("1", "0 0 0 0 0 0 0 0 0 0") + table_row("2", "1 2 1 50 1000 0 0.0005 0 0 0"));
  const program_result r = run("OV_BMP\nMAPPING_TABLE \"mt.cmt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Reading BMP properties table from mapping table file\n"),
            std::string::npos);
  // Cell 3's basin takes 0.0005 m3/s of the water passing it and half the cell's rain.
  expect_steady_outlet(r.out, kOutletFlow - 0.0005 - 0.0005);
  const std::string sum = read("strip.sum");
  // The basin's half of the rain at 0.0005 m3/s gives 3.60 m3 in 7200 s. The overflow is taken at
  // the same rate, so the captured volume is expected near 3.6 as well, with a wider margin.
  EXPECT_NEAR(total(sum, "Volume of precipitation to BMPs:"), 3.60, 1e-9) << sum;
  EXPECT_NEAR(total(sum, "Volume from BMPS to overland:"), 0.0, 1e-9);
  const double captured = total(sum, "Volume from overland to BMPs:");
  EXPECT_GT(captured, 3.4);
  EXPECT_LT(captured, 3.7);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
}

// superlink_flows.out: the header, then call number and the volumes in and out with their rates.
struct superlink_call_line {
  long call = 0;
  double in = 0.0, out = 0.0, q_in = 0.0, q_out = 0.0;
};

// Returns the rows and hands the first line back through `header`. Reading stops at the end or at
// the first field that is not a number, and an incomplete last row is dropped without notice, so
// callers should check the row count.
std::vector<superlink_call_line> superlink_calls(const std::string& text, std::string& header) {
  std::istringstream lines(text);
  std::getline(lines, header);
  std::vector<superlink_call_line> calls;
  superlink_call_line c;
  while (lines >> c.call >> c.in >> c.out >> c.q_in >> c.q_out) calls.push_back(c);
  return calls;
}

TEST_F(PipeNetworkProgramTest, SuperlinkSewerCarriesTheUpperCellsAroundTheDikeAndBooksItAll) {
  write("net.txt", kJunctions + kLink + kPipe);
  const program_result r = run(strip_project::kDikeCard + "STORM_SEWER \"net.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("read superlink pipe file, 2 junctions, 1 links\n"), std::string::npos);
  expect_steady_outlet(r.out, kOutletFlow);

  std::string header;
  const std::vector<superlink_call_line> calls =
      superlink_calls(read("superlink_flows.out"), header);
  EXPECT_EQ(header + "\n", "Call# VtoSL VtoVESKA   QtoSL    QtoVESKA \n");
  // Stops the test before the loop, which would check nothing on an empty or cut-off log.
  ASSERT_GT(calls.size(), 700u);
  double in = 0.0, out = 0.0;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    // Calls are numbered from 0 without gaps, so a lost or repeated row shows up here.
    EXPECT_EQ(calls[k].call, static_cast<long>(k));
    in += calls[k].in;
    out += calls[k].out;
    // Call 360 falls on the elapsed hour, which makes one call every 10 s. Earlier rows still
    // count in the sums above, because the summary volumes cover the whole run.
    if (k < 360) continue;  // from the elapsed hour on the pipe passes what it takes
    // The pipe carries just the water of the cells above it, hence a flow constant other than the
    // outlet's.
    EXPECT_NEAR(calls[k].q_in, strip_project::kNetworkFlow, 0.005 * strip_project::kNetworkFlow)
        << k;
    EXPECT_NEAR(calls[k].q_out, strip_project::kNetworkFlow, 0.005 * strip_project::kNetworkFlow)
        << k;
  }
  const std::string sum = read("strip.sum");
  EXPECT_NEAR(total(sum, "Volume of overland to subsurface drains"), in, 0.01) << sum;
  EXPECT_NEAR(total(sum, "Volume of subsurface drains to overland"), out, 0.01) << sum;
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
  // The network keeps what it took less what it gave, its manhole water included.
  EXPECT_GT(total(sum, "Final volume in drains="), 0.04) << sum;
  // This error is a volume, while the overall error on the next line is a percentage; both are
  // held to 0.01 instead of a printed zero.
  EXPECT_LE(std::fabs(total(sum, "Subsurface drain mass bal error m^3=")), 0.01) << sum;
  EXPECT_LE(std::fabs(total(sum, "Overall mass balance error =")), 0.01) << sum;
}

// One pipe: its flow dataset has one entry per pipe, its head dataset one per node, and each
// file numbers one step per hydrograph line from 0.
TEST_F(PipeNetworkProgramTest, SuperlinkDatasetsGetAHeaderAndOneStepPerHydrographLine) {
  write("net.txt", kJunctions + kLink + kPipe);
  const program_result r =
      run(strip_project::kDikeCard +
          "STORM_SEWER \"net.txt\"\nPIPE_FLOW \"pf.lnd\"\nPIPE_HEAD \"ph.lnd\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string hyd = read("strip.hyd");
  // Counts newlines, so this is the number of complete hydrograph lines.
  const long lines = static_cast<long>(std::count(hyd.begin(), hyd.end(), '\n'));
  ASSERT_GT(lines, 100);
  const struct {
    const char* file;
    const char* card;
    const char* first_step;
  } datasets[] = {
      {"pf.lnd", "VESKA_LINKNODE_SUPERLINK_FLOW", "TS    0\n2   1  0.00000   \n\n"},
      {"ph.lnd", "VESKA_LINKNODE_SUPERLINK_HEAD", "TS    0\n2   1  0.00000   1  0.00000   \n\n"},
  };
  for (const auto& d : datasets) {
    const std::string text = read(d.file);
    // Searching backwards from position 0 makes rfind a test for a prefix: it returns 0 on a match
    // and npos otherwise. The blanks at the line ends are part of the comparison.
    EXPECT_EQ(text.rfind(std::string(d.card) +
                             "\nNUM_LINKS     1\nTIME_STEP     1\n"
                             "NUM_TS        120\nSTART_TIME     1  6 2005  0  0  0\n" +
                             d.first_step,
                         0),
              0u)
        << d.file << "\n"
        << text.substr(0, 300);
    std::istringstream in(text);
    long step = 0;
    for (std::string line; std::getline(in, line);) {
      // Picks the step headings alone: NUM_TS and TIME_STEP contain similar text but do not begin
      // with "TS".
      if (line.rfind("TS", 0) != 0) continue;
      // Dropping the two letters leaves the number, so "TS    0" gives 0. Step numbers must then
      // rise by one.
      EXPECT_EQ(std::stol(line.substr(2)), step) << d.file;
      ++step;
    }
    EXPECT_EQ(step, lines) << d.file;
  }
}

TEST_F(PipeNetworkProgramTest, SuperlinkNetworkFileRefusals) {
  // The first two pipes are refused while the network file is read: type 4 is invalid, and
  // conductivity 0.5 needs a spacing above zero. The last two, with spacing 10.0, pass that check
  // and stop later, when the leaky pipe needs its grid-pipe file.
  const struct {
    std::string pipe;
    std::string message;
    std::string tail;
    int status;
    // Stands last with a default so that cases needing no extra card can be listed with four
    // values.
    const char* cards = "";
  } cases[] = {
      {"PIPE 1 4 0.3 0.0 0.01 0.013 10.0 0.0 0.0 0.0\n",
       "Error: pipe cross-section type not valid: node 1 link 1.\n",
       "Reading of the pipe network file net.txt stopped at an invalid pipe.\n", 144},
      {"PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.5 0.0 0.0\n",
       "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node 1 link "
       "1.\n",
       "Reading of the pipe network file net.txt stopped at an invalid pipe.\n", 144},
      {"PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.5 10.0 0.0\n", "",
       "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
       "file in your project file\nError: Unable to open tile drain grid pipe file.\n  (File: "
       ")\n",
       4},
      // A grid-pipe file that will not open is named in the refusal.
      {"PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.5 10.0 0.0\n", "",
       "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
       "file in your project file\nError: Unable to open tile drain grid pipe file.\n  (File: "
       "missing.gpf)\n",
       4, "GRID_PIPE \"missing.gpf\"\n"},
  };
  for (const auto& c : cases) {
    write("net.txt", kJunctions + kLink + c.pipe);
    const program_result r = run("STORM_SEWER \"net.txt\"\n" + std::string(c.cards));
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_TRUE(ends_with(r.out, c.tail + kPremature)) << r.out;
  }
}

// The nodes still fall from 98.7 to 98.6; just the slope on the pipe card is negative. The program
// warns and ends with status 0, unlike the refused pipes above.
TEST_F(PipeNetworkProgramTest, SuperlinkPipeOfNegativeSlopeWarnsAndTheRunGoesOn) {
  write("net.txt", kJunctions + kLink + "PIPE 1 1 0.3 0.0 -0.01 0.013 10.0 0.0 0.0 0.0\n");
  const program_result r = run(strip_project::kDikeCard + "STORM_SEWER \"net.txt\"\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Warning: pipe slope is negative: node 1 link 1\n"), std::string::npos);
}

}  // namespace

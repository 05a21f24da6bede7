// Whole-program runs of the valley whose channel also takes water from outside the grid: a
// point-source series at a node, a scheduled release at the head of the network and a storm
// sewer that empties into a channel node. The water must arrive and the books must close.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_folder_test.h"
#include "valley_project.h"

namespace {

// 0.01 m3/s over the hour the run lasts.
constexpr double kInflowVolume = 36.0;  // m3
const std::string kInflowSeries =
    "VESKA_TS\nq\nABSOLUTE\n2005 6 1 0 0 0.01\n2005 6 1 2 0 0.01\nEND_TS\n";

// The valley's trapezoid as link `link` of `links`, NODES 6 (five routed nodes), `extra`
// after its first node.
std::string inflow_stream_link(int link, const std::string& extra = "") {
  std::string text = "LINK " + std::to_string(link) +
                     "\nDX 10\nNODES 6\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV 99.05\nXSEC\n"
                     "BOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n" +
                     extra;
  for (int j = 2; j <= 6; ++j) {
    char line[48];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
    text += line;
  }
  return text;
}

std::string inflow_grid_stream(int link) {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    text += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE " + std::to_string(link) +
            " " + std::to_string(r < 6 ? r : 5) + " 1.0\n";
  }
  return text;
}

const std::string kInflowChannelHeader = "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\n";

class ChannelInflowsProgramTest : public program_folder_test {
 protected:
  void SetUp() override { valley_project::write_inputs(dir_); }
  // Runs an hour of rain with `cards` added; the summary.
  std::string run(const std::string& cards) {
    std::string prj =
        program_text::replaced(valley_project::kProject, "TOT_TIME 120\n", "TOT_TIME 60\n");
    prj = program_text::replaced(prj, "RAIN_DURATION 120\n", "RAIN_DURATION 60\n");
    write("valley.prj", prj + cards);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "valley.prj");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return read("valley.sum");
  }
};

// Every volume that reached the channels left through the outlet or is still in them, and the
// event's and the run's balances close.
void expect_channel_books_close(const std::string& sum, double outside) {
  const double lateral = program_text::number_after(sum, "Total lateral inflow into channels=");
  const double discharge = program_text::number_after(sum, "Total amount of discharge=");
  const double held = program_text::number_after(sum, "Final volume in channels=");
  EXPECT_GT(lateral, 50.0) << sum;
  EXPECT_NEAR(lateral + outside, discharge + held, 0.02) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Overall mass balance error ="), 0.0, 1e-4) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Mass balance error of surface components ="), 0.0,
              1e-4)
      << sum;
  EXPECT_NEAR(program_text::number_after(sum, "mass conservation error:"), 0.0, 1e-4) << sum;
}

TEST_F(ChannelInflowsProgramTest, PointSourceAndHeadReleaseWaterEntersAndIsBookedAsPointWater) {
  struct inflow_case {
    const char* what;
    std::string chn;
    int stream;  // the stream link's number
  };
  const inflow_case cases[] = {
      {"point source",
       kInflowChannelHeader + "LINKS 1\nMAXNODES 6\nCONNECT 1 0 0\n" +
           inflow_stream_link(1, "POINTSOURCE \"q\"\n"),
       1},
      {"scheduled release",
       kInflowChannelHeader + "LINKS 2\nMAXNODES 6\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n" +
           "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE SCHEDULED_RELEASE "
           "\"q\"\n" +
           inflow_stream_link(2),
       2},
  };
  for (const inflow_case& c : cases) {
    SCOPED_TRACE(c.what);
    write("chan.chn", c.chn);
    write("chan.gst", inflow_grid_stream(c.stream));
    write("ts.txt", kInflowSeries);
    const std::string sum = run("TIME_SERIES_FILE \"ts.txt\"\n");
    EXPECT_NEAR(program_text::number_after(sum, "Total channel point sources="), kInflowVolume,
                0.005)
        << sum;
    EXPECT_NEAR(program_text::number_after(sum, "volume of stream point sources:"), kInflowVolume,
                0.05);
    expect_channel_books_close(sum, kInflowVolume);
  }
}

// A series below 0 withdraws water: from minute 40 (a one-minute ramp) 0.001 m3/s leave the
// node, 0.001 x (30 + 1140) s = 1.17 m3 by the end of the hour. The withdrawal is booked as a
// stream point sink, not as a negative point source, and every balance takes it as an outflow.
TEST_F(ChannelInflowsProgramTest, PointSourceWithdrawalIsBookedAsAStreamPointSink) {
  constexpr double kWithdrawn = 1.17;  // m3
  write("chan.chn", kInflowChannelHeader + "LINKS 1\nMAXNODES 6\nCONNECT 1 0 0\n" +
                        inflow_stream_link(1, "POINTSOURCE \"q\"\n"));
  write("chan.gst", inflow_grid_stream(1));
  write("ts.txt",
        "VESKA_TS\nq\nABSOLUTE\n2005 6 1 0 0 0.0\n2005 6 1 0 40 0.0\n2005 6 1 0 41 -0.001\n"
        "2005 6 1 2 0 -0.001\nEND_TS\n");
  const std::string sum = run("TIME_SERIES_FILE \"ts.txt\"\n");
  EXPECT_NEAR(program_text::number_after(sum, "volume of stream point sinks:"), kWithdrawn, 0.05)
      << sum;
  EXPECT_NEAR(program_text::number_after(sum, "volume of stream point sources:"), 0.0, 1e-9) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Total channel point sources="), 0.0, 1e-9) << sum;
  expect_channel_books_close(sum, -kWithdrawn);
}

// 0.005 m3/s from minute 40 ask for 5.85 m3, more than the head node holds and receives: the
// node gives what it has, the run goes to its end, and only the water taken is booked as the
// sink, which the channel's books and every balance take as an outflow.
TEST_F(ChannelInflowsProgramTest, PointSourceWithdrawalBeyondTheNodesWaterTakesWhatItHolds) {
  constexpr double kAsked = 5.85;  // m3
  write("chan.chn", kInflowChannelHeader + "LINKS 1\nMAXNODES 6\nCONNECT 1 0 0\n" +
                        inflow_stream_link(1, "POINTSOURCE \"q\"\n"));
  write("chan.gst", inflow_grid_stream(1));
  write("ts.txt",
        "VESKA_TS\nq\nABSOLUTE\n2005 6 1 0 0 0.0\n2005 6 1 0 40 0.0\n2005 6 1 0 41 -0.005\n"
        "2005 6 1 2 0 -0.005\nEND_TS\n");
  const std::string sum = run("TIME_SERIES_FILE \"ts.txt\"\n");
  // The water the channels lost: what reached them and neither left nor stayed.
  const double lateral = program_text::number_after(sum, "Total lateral inflow into channels=");
  const double discharge = program_text::number_after(sum, "Total amount of discharge=");
  const double held = program_text::number_after(sum, "Final volume in channels=");
  const double lost = lateral - discharge - held;
  EXPECT_GT(lateral, 50.0) << sum;
  EXPECT_GT(held, 0.0) << sum;
  EXPECT_GT(lost, 1.17 + 0.5) << sum;  // more than the 0.001 m3/s withdrawal took
  EXPECT_LT(lost, kAsked - 1.0) << sum;
  // The sink, printed to 0.1 m3, is that water.
  EXPECT_NEAR(program_text::number_after(sum, "volume of stream point sinks:"), lost, 0.05 + 0.015)
      << sum;
  EXPECT_NEAR(program_text::number_after(sum, "volume of stream point sources:"), 0.0, 1e-9) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Total channel point sources="), 0.0, 1e-9) << sum;
  // The balances take the booked sink as an outflow: booked beyond the water taken, they
  // would not close.
  EXPECT_NEAR(program_text::number_after(sum, "Overall mass balance error ="), 0.0, 1e-4) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Mass balance error of surface components ="), 0.0,
              1e-4)
      << sum;
  EXPECT_NEAR(program_text::number_after(sum, "mass conservation error:"), 0.0, 1e-4) << sum;
}

// A grate inlet on the side cell of row 2 takes surface water; the pipe empties into node 5
// of the channel (outlet code 999 with the channel link and node).
TEST_F(ChannelInflowsProgramTest, StormSewerWaterReachesTheChannelNodeItEmptiesInto) {
  write("sewer.txt",
        "CONNECT 1 1 2\nSJUNC 1 100.10 99.00 1.0 1 2 1 0.6 0.6\n"
        "SJUNC 2 99.70 98.80 1.0 999 1 5 0.0 0.0\nSLINK 1 1\n"
        "NODE 1 100.10 99.00 0.0 0 2 1 0.0 0.0\nNODE 2 99.70 98.85 0.0 0 5 2 0.0 0.0\n"
        "PIPE 1 1 0.3 0.0 0.038 0.013 30.0 0.0 0.0 0.0\n");
  const std::string sum = run("STORM_SEWER \"sewer.txt\"\n");
  const double delivered =
      program_text::number_after(sum, "Volume of subsurface drains to channels");
  EXPECT_GT(delivered, 0.5) << sum;
  EXPECT_NEAR(program_text::number_after(sum, "Volume of overland to subsurface drains"), delivered,
              0.02);
  expect_channel_books_close(sum, delivered);
}

}  // namespace

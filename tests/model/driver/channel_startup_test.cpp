// The channel start-up members on a hand-filled network of two stream links and a lake link:
// the depth hotstart, the node-spacing check and the grid cells that hold channel nodes.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "allocators.h"
#include "link_type.h"
#include "model_state.h"
#include "scratch_folder.h"
#include "veska_sim.h"

namespace {

// Links 1 and 3 are trapezoids of two computational nodes (three given), link 2 a lake.
class ChannelStartupTest : public ::testing::Test {
 protected:
  ChannelStartupTest() : s(*sim_.state) {
    s.super_quiet = 1;
    s.links = 3;
    s.maxnodes = 3;
    for (long** a : {&s.nx, &s.nx1, &s.ltype}) l_alloc(a, 4, "link");
    d_alloc(&s.chan_dx, 4, "chan_dx");
    for (double*** t : {&s.yp, &s.qp, &s.bel, &s.area, &s.chan_node_depth}) {
      d2_alloc(4, 4, t, "node");
    }
    for (long k : {1, 3}) {
      s.ltype[k] = kLinkTrapezoid;
      s.nx[k] = 2;
      s.nx1[k] = 3;
      s.chan_dx[k] = 10.0;
    }
    s.ltype[2] = kLinkLake;
    for (long i = 1; i <= 3; ++i) {
      for (long k = 1; k <= 3; ++k) {
        s.bel[i][k] = 100.0 - i - 3.0 * k;
        s.yp[i][k] = 50.0;
        s.qp[i][k] = 0.5;
      }
    }
  }
  // Runs a member; returns the thrown code (0 when none).
  template <typename Member>
  int call(Member member) {
    sim_.err.message.str("");
    try {
      (sim_.*member)();
    } catch (int code) {
      return code;
    }
    return 0;
  }

  veska_sim sim_;
  main_var_struct& s;
  scratch_folder folder;
};

TEST_F(ChannelStartupTest, WithoutAHotstartEveryStreamNodeStartsDryOnItsBed) {
  ASSERT_EQ(call(&veska_sim::Read_Channel_Hotstart), 0);
  for (long k : {1, 3}) {
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(s.yp[i][k], s.bel[i][k]) << k << " " << i;
      EXPECT_EQ(s.qp[i][k], 0.0) << k << " " << i;
    }
  }
  // The lake link keeps what its own reader gave it.
  EXPECT_EQ(s.yp[1][2], 50.0);
  EXPECT_EQ(s.chan_continuous, 0);
}

TEST_F(ChannelStartupTest, HotstartLinesGiveLevelsDepthsAndOptionalAreas) {
  s.bel[1][1] = 0.0;
  s.bel[2][1] = 10.0;
  s.bel[1][3] = 20.0;
  s.bel[2][3] = 30.0;
  const std::string file = folder.file("chan.dht");
  // One line per computational node of the stream links, in link order; the lake is skipped.
  std::ofstream(file) << "1 1 1e-16\n"
                         "1 2 9.5 3.0\n"
                         "3 1 20.25\n"
                         "3 2 31.5 2.5\n";
  s.read_chan_hotstart = 1;
  ASSERT_TRUE(s.chan_hotstart_depth_in_fp.open(file.c_str(), "r"));

  struct node_row {
    long link, node;
    double level, depth, area;
  };
  const node_row rows[] = {
      {1, 1, 1e-16, 1e-16, 0.0},  // a depth of exactly 1e-16 is not water
      {1, 2, 10.0, 0.0, 3.0},     // below the bed: a dry node on its bed
      {3, 1, 20.25, 0.25, 0.0},   // three tokens leave the area alone
      {3, 2, 31.5, 1.5, 2.5},
  };
  ASSERT_EQ(call(&veska_sim::Read_Channel_Hotstart), 0) << sim_.err.message.str();
  for (const node_row& r : rows) {
    EXPECT_DOUBLE_EQ(s.yp[r.node][r.link], r.level) << r.link << " " << r.node;
    EXPECT_DOUBLE_EQ(s.chan_node_depth[r.node][r.link], r.depth) << r.link << " " << r.node;
    EXPECT_DOUBLE_EQ(s.area[r.node][r.link], r.area) << r.link << " " << r.node;
    EXPECT_EQ(s.qp[r.node][r.link], 0.5) << r.link << " " << r.node;
  }
  EXPECT_EQ(s.chan_continuous, 1);

  // Only the first link's water, and it at the threshold: the channel starts idle.
  s.chan_continuous = 0;
  std::ofstream(file) << "1 1 1e-16\n1 2 9.5\n3 1 19.0\n3 2 29.0\n";
  ASSERT_TRUE(s.chan_hotstart_depth_in_fp.open(file.c_str(), "r"));
  ASSERT_EQ(call(&veska_sim::Read_Channel_Hotstart), 0) << sim_.err.message.str();
  EXPECT_EQ(s.chan_continuous, 0);

  // A file with fewer lines than nodes stops the start-up, naming it.
  std::ofstream(file) << "1 1 1e-16\n1 2 9.5\n3 1 19.0\n";
  ASSERT_TRUE(s.chan_hotstart_depth_in_fp.open(file.c_str(), "r"));
  EXPECT_EQ(call(&veska_sim::Read_Channel_Hotstart), 400);
  EXPECT_EQ(
      sim_.err.message.str(),
      "Error: Premature end of file found for channel depth hotstart, file [" + file + "].\n");
}

TEST_F(ChannelStartupTest, NodeSpacingBelowATenthOfAMillimetreStopsTheRun) {
  s.new_streams = 1;
  s.cell_count = 4;
  s.n_stream_cells = 1;
  s.max_nodes_in_cell = 1;
  s.chan_dx[1] = 0.0001;  // the smallest spacing taken
  s.chan_dx[2] = 0.0;     // the lake has none
  s.chan_dx[3] = 0.00009;
  EXPECT_EQ(call(&veska_sim::Setup_GST_Info), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nYour channel node spacing is 9e-05 in link 3\nYou must specify a realistic "
            "value.\n");
  s.chan_dx[3] = 0.0001;
  EXPECT_EQ(call(&veska_sim::Setup_GST_Info), 0);
  EXPECT_NE(s.gst_qlat, nullptr);
}

TEST_F(ChannelStartupTest, ErosionGridMarksTheCellsOfTheGridStreamPairsUpToTheLast) {
  s.new_streams = 1;
  s.soil_erosion = 1;
  s.cell_count = 5;
  s.n_stream_cells = 2;
  l_alloc(&s.gst_ncellsingrid, 2, "gst_ncellsingrid");
  l2_alloc(2, 2, &s.gst_gnum, "gst_gnum");
  s.gst_ncellsingrid[1] = 2;
  s.gst_gnum[1][1] = 1;
  s.gst_gnum[1][2] = 3;
  s.gst_ncellsingrid[2] = 1;
  s.gst_gnum[2][1] = 5;
  ASSERT_EQ(call(&veska_sim::main_channel_init), 0) << sim_.err.message.str();
  ASSERT_NE(s.channel_cells, nullptr);
  const long expected[] = {0, 1, 0, 1, 0, 1};
  for (long c = 1; c <= 5; ++c) EXPECT_EQ(s.channel_cells[c], expected[c]) << c;
}

}  // namespace

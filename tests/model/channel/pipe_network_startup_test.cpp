// The pipe networks tied to a 3 x 3 grid and a channel node table, with network fields filled
// by hand in place of the network file readers.

#include "pipe_network_startup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocators.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "superlink_network.h"

namespace {

// Each test fills the run's state through the builders below, runs a start-up routine through
// setup_code, then reads the cell numbers it left in s. Tables count junctions, links, nodes, rows
// and columns from 1. The outlet codes sit in row 0 of inlet_type.
class PipeNetworkTest : public ModelStateTest {
 protected:
  static constexpr long kRows = 3;
  static constexpr long kCols = 3;

  void SetUp() override {
    s.job.rows = kRows;
    s.job.cols = kCols;
    s.cell_count = kRows * kCols;
    s.super_quiet = 1;
    l2_alloc(kRows + 1, kCols + 1, &s.mask, "mask");
    // The mask numbers the cells row by row, so cell = (r - 1) * 3 + c: (2, 2) is cell 5 and (3,
    // 3) is cell 9. Row 0 and column 0 are not filled here, which the border test relies on.
    long k = 0;
    for (long r = 1; r <= kRows; ++r) {
      for (long c = 1; c <= kCols; ++c) s.mask[r][c] = ++k;
    }
    // One channel link of two nodes, in cells (2, 2) and (3, 3).
    channel.size_links(1, {0, 2});
    // Entry 0 is padding so that nodes count from 1. The cells must agree with the mask at the
    // same row and column.
    channel.row[1] = {0, 2, 3};
    channel.col[1] = {0, 2, 3};
    channel.cell[1] = {0, 5, 9};
  }

  // Superjunctions at the given positions and outlet codes; one superlink of two nodes.
  void superlink_network(const std::vector<std::array<long, 3>>& junctions) {
    // The tables are allocated without freeing earlier ones, so a test that calls this more than
    // once has to free them in between.
    const long n = static_cast<long>(junctions.size());
    s.num_superjunctions = n;
    s.num_superlinks = 1;
    s.superlink_node_dim = 2;
    l_alloc(&s.superjunct_i, n, "superjunct_i");
    l_alloc(&s.superjunct_j, n, "superjunct_j");
    l2_alloc(1, n, &s.inlet_type, "inlet_type");
    for (long i = 1; i <= n; ++i) {
      s.superjunct_i[i] = junctions[i - 1][0];
      s.superjunct_j[i] = junctions[i - 1][1];
      s.inlet_type[0][i] = junctions[i - 1][2];
    }
    l_alloc(&s.superlink_cnodes, 1, "superlink_cnodes");
    // The count is one less than the number of nodes that get a cell; a link of four nodes has 3
    // here.
    s.superlink_cnodes[1] = 1;  // nodes 1 and 2 are tied
    // Twenty rows are ten for each of the two nodes in superlink_node_dim.
    l2_alloc(20, 1, &s.superlink_node_i, "superlink_node_i");
    l2_alloc(20, 1, &s.superlink_node_j, "superlink_node_j");
    set_superlink_node(1, 1, 1);
    set_superlink_node(2, 1, 2);
  }
  void set_superlink_node(long k, long row, long col) {
    s.superlink_node_i[k][1] = row;
    s.superlink_node_j[k][1] = col;
  }

  // Drain junctions with the given outlet codes; no links.
  void drain_network(const std::vector<long>& codes) {
    // A fresh record replaces the previous one, so a test may call this repeatedly without freeing
    // anything itself.
    s.drain = std::make_unique<drain_var_struct>();
    drain_var_struct& d = *s.drain;
    const long n = static_cast<long>(codes.size());
    d.num_junctions = n;
    l_alloc(&d.junct_i, n, "junct_i");
    l_alloc(&d.junct_j, n, "junct_j");
    l2_alloc(1, n, &d.inlet_type, "inlet_type");
    for (long i = 1; i <= n; ++i) {
      // Every junction lies in cell (1, 1); a test that needs another position overwrites it
      // afterwards.
      d.junct_i[i] = d.junct_j[i] = 1;
      d.inlet_type[0][i] = codes[i - 1];
    }
  }

  // Start-up reports failure by throwing an int, which becomes the return value; 0 means nothing
  // was thrown. Text in err is not cleared between calls, so a test that compares a whole message
  // empties it first.
  int setup_code(void (*setup)(main_var_struct&, err_struct&, const channel_node_table&)) {
    try {
      setup(s, err, channel);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  main_var_struct& s = *s_;
  err_struct err;
  channel_node_table channel;
};

TEST_F(PipeNetworkTest, JunctionsTakeTheCellOfTheirPositionOrOfTheChannelNodeThere) {
  // Outlet code 999 drains to a channel and is refused with code 137 unless channel routing is on.
  s.chan_explicit = 1;
  // Codes 888 and 666 take the mask's cell: (1, 2) gives 2 and (3, 1) gives 7. Code 999 looks for
  // a channel node instead, so (3, 3) finds node 2 in cell 9, while (1, 1) gets 0 even though the
  // mask holds 1 there.
  superlink_network({{{1, 2, 888}}, {{3, 1, 666}}, {{3, 3, 999}}, {{1, 1, 999}}});
  ASSERT_EQ(setup_code(setup_superlink_grid), 0) << err.message.str();
  EXPECT_EQ(s.superlink_junc_gnum[1], 2);
  EXPECT_EQ(s.superlink_junc_gnum[2], 7);
  EXPECT_EQ(s.superlink_junc_gnum[3], 9) << "the channel node's cell";
  EXPECT_EQ(s.superlink_junc_gnum[4], 0) << "no channel node in its cell";
  EXPECT_EQ(s.superlink_node_gnum[1][1], 1);
  EXPECT_EQ(s.superlink_node_gnum[2][1], 2);
  EXPECT_EQ(s.Q_tile_grid, nullptr) << "a tight network has no tile arrays";
}

TEST_F(PipeNetworkTest, SlowNetworkWarningsStartAboveTenThousand) {
  const char* slow = "Your superlink network has more than 10,000 superjunctions";
  // The two counts sit on either side of the limit: 10000 junctions must stay silent and 10001
  // must warn.
  for (const long count : {10000L, 10001L}) {
    superlink_network(std::vector<std::array<long, 3>>(count, {1, 1, 0}));
    // SetUp silences the run, so the messages have to be turned back on before the output is
    // captured.
    s.super_quiet = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(setup_code(setup_superlink_grid), 0) << err.message.str();
    const std::string out = testing::internal::GetCapturedStdout();
    // A position of 0 requires the summary line to be the very first output, ahead of any warning.
    EXPECT_EQ(
        out.find("read superlink pipe file, " + std::to_string(count) + " junctions, 1 links\n"),
        0u)
        << out;
    EXPECT_EQ(out.find(slow) != std::string::npos, count > 10000) << count;
    // The next pass allocates every table again with another junction count. The last two tables
    // freed here were made by the start-up routine, the others by superlink_network.
    l_free(&s.superjunct_i);
    l_free(&s.superjunct_j);
    l2_free(&s.inlet_type);
    l_free(&s.superlink_cnodes);
    l2_free(&s.superlink_node_i);
    l2_free(&s.superlink_node_j);
    l_free(&s.superlink_junc_gnum);
    l2_free(&s.superlink_node_gnum);
  }
}

// One link of two nodes over the 3 x 3 grid, with con_vect as the channel start-up allocates it.
void two_node_link(main_var_struct& s) {
  s.chan_explicit = 1;
  s.links = 1;
  s.maxnodes = 2;
  l_alloc(&s.nx, 1, "nx");
  s.nx[1] = 2;
  l2_alloc(3, 2, &s.con_vect, "con_vect");
  s.cell_row.add_cells(9, 0);
  s.cell_col.add_cells(9, 0);
  for (long g = 1; g <= 9; ++g) {
    // This inverts the mask's numbering: cell 5 gives row 4 / 3 + 1 = 2 and column 4 % 3 + 1 = 2.
    s.cell_row[g] = (g - 1) / 3 + 1;
    s.cell_col[g] = (g - 1) % 3 + 1;
  }
}

TEST_F(PipeNetworkTest, ChannelNodesFindTheirCellsFromTheCellLinksOrTheGridStreamPairs) {
  // Without grid-stream pairs: the cells' links and nodes, cell 5 holding node 1 and cell 9
  // node 2; cell 3 names a link outside the network and is skipped.
  two_node_link(s);
  l_alloc(&s.con_link, 9, "con_link");
  l_alloc(&s.con_node, 9, "con_node");
  // Each triple is cell, link, node. The result is the reverse lookup, con_vect[node][link] =
  // cell.
  for (const auto& [g, link, node] : {std::array<long, 3>{5, 1, 1}, {9, 1, 2}, {3, 4, 1}}) {
    s.con_link[g] = link;
    s.con_node[g] = node;
  }
  connect_channel_cells(s);
  EXPECT_EQ(s.con_vect[1][1], 5);
  EXPECT_EQ(s.con_vect[2][1], 9);
  // The node table is derived from con_vect, with rows and columns looked up through cell_row and
  // cell_col; it must equal the one SetUp writes by hand.
  const channel_node_table nodes = channel_nodes_of(s);
  EXPECT_EQ(nodes.cell[1], (std::vector<long>{0, 5, 9}));
  EXPECT_EQ(nodes.row[1], (std::vector<long>{0, 2, 3}));
  EXPECT_EQ(nodes.col[1], (std::vector<long>{0, 2, 3}));
  // A superlink junction draining to the channel at (3, 3) takes node 2's cell.
  channel = nodes;
  superlink_network({{{3, 3, 999}}, {{1, 2, 888}}});
  ASSERT_EQ(setup_code(setup_superlink_grid), 0) << err.message.str();
  EXPECT_EQ(s.superlink_junc_gnum[1], 9);

  // With grid-stream pairs: node 1 lies in cells 4 and 5 (the later pair counts), node 2 in 8.
  replace_io other_rio;
  main_var_struct t{&other_rio};
  t.cell_count = 9;
  two_node_link(t);
  t.n_stream_cells = 2;
  l_alloc(&t.gst_ncellsingrid, 2, "gst_ncellsingrid");
  // Stream cell 1 has two pairs and stream cell 2 has one; the gst tables are indexed by stream
  // cell, then by pair.
  t.gst_ncellsingrid[1] = 2;
  t.gst_ncellsingrid[2] = 1;
  // The loop runs over the addresses of the three pointers, so that l2_alloc can set each of them.
  for (long*** table : {&t.gst_link, &t.gst_node, &t.gst_gnum}) {
    l2_alloc(3, 3, table, "gst");
  }
  // The columns are stream cell, pair, link, node and grid cell. The first two rows both name node
  // 1 of link 1, so cell 5 replaces cell 4.
  const long pairs[][5] = {{1, 1, 1, 1, 4}, {1, 2, 1, 1, 5}, {2, 1, 1, 2, 8}};
  for (const auto& [c, k, link, node, g] : pairs) {
    t.gst_link[c][k] = link;
    t.gst_node[c][k] = node;
    t.gst_gnum[c][k] = g;
  }
  connect_channel_cells(t);
  EXPECT_EQ(channel_nodes_of(t).cell[1], (std::vector<long>{0, 5, 8}));
}

TEST_F(PipeNetworkTest, ChannelOutletWithoutChannelRoutingIsRefused) {
  // chan_explicit is left unset here. Only the third junction has code 999, hence outlet 3 in the
  // message.
  superlink_network({{{1, 2, 888}}, {{3, 1, 666}}, {{3, 3, 999}}});
  EXPECT_EQ(setup_code(setup_superlink_grid), 137);
  // rfind with position 0 matches only at the start, so this checks how the message begins and
  // lets more text follow.
  EXPECT_EQ(err.message.str().rfind(
                "You have specified subsurface network discharge to streams in Superlink Outlet "
                "3\nwithout specifying channel routing.\n",
                0),
            0u)
      << err.message.str();

  // The offending junction is the second one, which is the "2" expected in file_kind.
  drain_network({888, 999});
  EXPECT_EQ(setup_code(setup_drain_grid), 137);
  EXPECT_STREQ(err.file_kind, "2") << "the drain outlet goes into the catalogue text";
}

TEST_F(PipeNetworkTest, PositionsOutsideTheGridAreRefusedAndTheSpareBorderGivesCellZero) {
  s.chan_explicit = 1;
  superlink_network({{{1, 1, 888}}});
  // Position (0, 0) is accepted and yields cell 0, unlike the positions tried further down.
  set_superlink_node(1, 0, 0);  // an added node of the refinement
  ASSERT_EQ(setup_code(setup_superlink_grid), 0) << err.message.str();
  EXPECT_EQ(s.superlink_node_gnum[1][1], 0);

  // The tie on its own, with node 2 of the link moved off the grid.
  const struct { long row, col; } outside[] = {{kRows + 1, 1}, {1, kCols + 1}, {-1, 2}};
  // One case passes the last row, one passes the last column, and one has a negative row.
  for (const auto& p : outside) {
    set_superlink_node(2, p.row, p.col);
    // Calling the tie directly reuses the node_gnum table that the setup above allocated, instead
    // of running the whole setup again for each position.
    pipe_network_view net;
    net.kind = "superlink";
    net.links = 1;
    net.node_rows = 20;
    net.link_nodes = s.superlink_cnodes;
    net.node_i = s.superlink_node_i;
    net.node_j = s.superlink_node_j;
    net.node_gnum = s.superlink_node_gnum;
    // The message is compared in full, so text from the previous position must not remain.
    err.message.str("");
    int code = 0;
    try {
      tie_pipe_network_to_grid(net, s.mask, kRows, kCols, true, channel, err);
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, 400);
    EXPECT_EQ(err.message.str(), "Error: superlink link 1 node 2 lies at row " +
                                     std::to_string(p.row) + " column " + std::to_string(p.col) +
                                     ", outside the grid of 3 rows and 3 columns.\n");
  }

  drain_network({888});
  s.drain->junct_i[1] = kRows + 1;
  err.message.str("");
  EXPECT_EQ(setup_code(setup_drain_grid), 400);
  EXPECT_EQ(err.message.str(),
            "Error: drain junction 1 lies at row 4 column 1, outside the grid of 3 rows and 3 "
            "columns.\n");
}

TEST_F(PipeNetworkTest, DrainOutputHeaderLabelsAndPadsTheOutletJunctions) {
  drain_var_struct d;
  d.num_junctions = 150;
  l2_alloc(1, 150, &d.inlet_type, "inlet_type");
  d.inlet_type[0][1] = 888;
  d.inlet_type[0][12] = 999;
  // Each column is 17 characters wide: four spaces, the label, then as many spaces as remain.
  // "Junc 1 Ov" has 9 characters and gets four after it, "Junc 12 Ch" has 10 and gets three.
  // Junctions with code 0 get no column.
  const std::string columns = "    Junc 1 Ov        Junc 12 Ch   \n";
  EXPECT_EQ(drain_output_header(d, false, false),
            "Outlet Junction Discharges in CMS for overland and channel discharges \n"
            "Elasped Time(min)" +
                columns);
  EXPECT_EQ(drain_output_header(d, true, true),
            "Outlet Junction Discharges in CFS for overland and channel discharges \n"
            "   Date            " +
                columns);
  // A three-digit number leaves two spaces after the label, and code 666 is labelled SL.
  d.inlet_type[0][150] = 666;
  EXPECT_EQ(drain_output_header(d, false, false),
            "Outlet Junction Discharges in CMS for overland and channel discharges \n"
            "Elasped Time(min)    Junc 1 Ov        Junc 12 Ch       Junc 150 SL  \n");
}

TEST_F(PipeNetworkTest, BothNetworksLeakyShareOneTileVolumeArray) {
  s.chan_explicit = 1;
  superlink_network({{{1, 1, 888}}});
  s.superlink_leaky = 1;
  ASSERT_EQ(setup_code(setup_superlink_grid), 0);
  // The address is kept to show that the drain setup, run second, keeps the existing array rather
  // than allocating another.
  double* const shared = s.vol_tile_grid;
  ASSERT_NE(shared, nullptr);
  drain_network({888});
  s.drain->leaky_pipes = 1;
  ASSERT_EQ(setup_code(setup_drain_grid), 0);
  EXPECT_EQ(s.vol_tile_grid, shared);
  EXPECT_NE(s.drain->drain_vol_tile_grid, nullptr);

  // A leaky drain network alone makes the array and marks the run's pipes leaky.
  main_var_struct other(&rio_);
  // The mask is lent to the second state by swapping pointers and swapped back at the end, so that
  // s holds it again before other is destroyed.
  std::swap(other.mask, s.mask);
  other.job = s.job;
  other.cell_count = s.cell_count;
  other.super_quiet = 1;
  other.drain = std::make_unique<drain_var_struct>();
  other.drain->leaky_pipes = 1;
  setup_drain_grid(other, err, channel);
  EXPECT_NE(other.vol_tile_grid, nullptr);
  EXPECT_EQ(other.superlink_leaky, 1);
  std::swap(other.mask, s.mask);
}

TEST_F(PipeNetworkTest, DrainRecordExistsInEveryRun) {
  superlinks network;
  // No drain field has been set at this point, so the record has to come from the reader itself.
  read_drain_pipe_network(s, err, network);
  EXPECT_NE(s.drain, nullptr);
}

// The drain output file of a run is opened at start-up and carries the header of that run.
TEST_F(PipeNetworkTest, DrainOutputFileStartsWithTheHeaderOfTheRun) {
  scratch_folder folder;
  const std::string name = folder.file("drain.out");
  // Both passes use the same file name. The exact comparison below therefore also requires the
  // second run to replace the first header, not append to it.
  for (const bool long_term : {false, true}) {
    drain_network({888, 0});
    s.drain_output = 1;
    std::strncpy(s.drain_output_file, name.c_str(), sizeof(s.drain_output_file) - 1);
    s.q_in_cfs = 1;
    s.long_term = long_term ? 1 : 0;
    ASSERT_EQ(setup_code(setup_drain_grid), 0) << err.message.str();
    // Closing the stream flushes the header to disk before the file is read back.
    s.drain_output_fp.close();
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(
        text.str(),
        std::string("Outlet Junction Discharges in CFS for overland and channel discharges \n") +
            (long_term ? "   Date            " : "Elasped Time(min)") + "    Junc 1 Ov    \n");
  }
}

// A superlink of four nodes is tied node by node; its tables hold ten rows per node of the
// network's node dimension.
TEST_F(PipeNetworkTest, EveryNodeOfALongSuperlinkTakesItsCell) {
  superlink_network({{{1, 1, 888}}});
  s.superlink_node_dim = 4;
  // Three here means four nodes. Nodes 3 and 4 are the ones superlink_network did not place; (2,
  // 2) and (3, 3) must give cells 5 and 9.
  s.superlink_cnodes[1] = 3;
  set_superlink_node(1, 1, 1);
  set_superlink_node(2, 1, 2);
  set_superlink_node(3, 2, 2);
  set_superlink_node(4, 3, 3);
  ASSERT_EQ(setup_code(setup_superlink_grid), 0) << err.message.str();
  EXPECT_EQ(s.superlink_node_gnum[1][1], 1);
  EXPECT_EQ(s.superlink_node_gnum[2][1], 2);
  EXPECT_EQ(s.superlink_node_gnum[3][1], 5);
  EXPECT_EQ(s.superlink_node_gnum[4][1], 9);
}

}  // namespace

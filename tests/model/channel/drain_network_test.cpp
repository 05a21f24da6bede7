// The plain drain network on a row of cells, filled by hand: one step moves what its inlets
// take down the tree to the outlets, and the set-up refuses networks that would lose water.

#include "drain_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "allocators.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "superlink_network.h"

namespace {

// Junctions j = 1 .. n in cells j of a row of 10 m cells; links given as (up, down) pairs, each
// a single pipe; `codes` the outlet code of each junction.
class DrainNetworkTest : public ModelStateTest {
 protected:
  void network(const std::vector<long>& codes, const std::vector<std::pair<long, long>>& links) {
    s.drain = std::make_unique<drain_var_struct>();
    drain_var_struct& d = *s.drain;
    const long n = static_cast<long>(codes.size());
    const long m = static_cast<long>(links.size());
    d.num_junctions = n;
    d.num_links = m;
    s.cell_count = n + 1;
    d_free(&s.h);
    d_alloc(&s.h, n + 1, "h");
    for (long** a :
         {&d.us_junc, &d.ds_junc, &d.nnodes, &d.drain_junc_gnum, &d.junct_i, &d.junct_j}) {
      l_alloc(a, n + m, "junction");
    }
    for (double** a : {&d.Q_junc, &d.junc_head, &d.As_sjunc, &d.ground_elev,
                       &d.grate_sidelength_junc, &d.grate_dia_sjunc}) {
      d_alloc(a, n + m, "junction");
    }
    for (long*** t : {&d.inlet_type, &d.superlink_node_gnum}) l2_alloc(4, n + m, t, "node");
    for (double*** t :
         {&d.Q_node, &d.slink_node_depth, &d.slink_node_Zinv, &d.grate_sidelength_node,
          &d.grate_dia_node, &d.node_ground_elev, &d.As, &d.drain_tile_flow}) {
      d2_alloc(4, n + m, t, "node");
    }
    for (long j = 1; j <= n; ++j) {
      d.inlet_type[0][j] = codes[j - 1];
      d.drain_junc_gnum[j] = j;
      d.ground_elev[j] = 100.0;
    }
    for (long k = 1; k <= m; ++k) {
      d.us_junc[k] = links[k - 1].first;
      d.ds_junc[k] = links[k - 1].second;
      d.nnodes[k] = 1;
    }
  }
  drain_var_struct& d() { return *s.drain; }
  // The exchange arrays that the set-up makes.
  long step(long tile_flag = 0) {
    drain_var_struct& net = d();
    if (net.q_to_cell == nullptr) {
      d_alloc(&net.q_to_cell, net.num_junctions, "q_to_cell");
      d_alloc(&net.q_to_channel, net.num_junctions, "q_to_channel");
      d_alloc(&net.ov_superlink_vol, static_cast<long>(s.cell_count), "ov_superlink_vol");
    }
    drain_step_args a;
    a.dt = 10.0;
    a.h = s.h;
    a.cell_size = 10.0;
    a.node_stride = 10;
    a.tile_flag = tile_flag;
    return drain_network_step(d(), a, err);
  }
  double surface() const {
    double v = 0.0;
    for (long i = 1; i < s.cell_count; ++i) v += s.h[i] * 100.0;
    return v;
  }
  int setup() {
    err.message.str("");
    try {
      setup_drain_info(s, err);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  err_struct err;
  main_var_struct& s = *s_;
};

// One inlet over a cell: weir flow at shallow depth, orifice flow when deep, the lesser in
// between, times the grate count, never more than the cell holds; type 10 takes the cell's water,
// types above 10 nothing; with the surcharge switch a head above the ground spills out.
TEST(InletLaw, GratesTakeWeirOrOrificeFlowUpToTheCellsWater) {
  struct row {
    long n;
    long surcharge;
    double head;
    double depth;
    double cell_area;
    double q;  // m3/s, worked by hand
    double b = 0.6;
    double D = 0.3;
  };
  const row rows[] = {
      {1, 0, 0.0, 0.1, 100.0, 0.0942261872},            // 0.328 ft: weir over three sides
      {1, 0, 0.0, 0.4 / 3.28, 100.0, 0.1268968494},     // 0.4 ft: still the weir
      {1, 0, 0.0, 0.2, 100.0, 0.0937883208},            // 0.656 ft: the orifice is the lesser
      {1, 0, 0.0, 0.5, 100.0, 0.1482923559},            // 1.64 ft: orifice
      {1, 0, 0.0, 0.5, 100.0, 1.6476928429, 0.1, 1.0},  // orifice even above the weir
      {2, 0, 0.0, 0.1, 100.0, 2 * 0.0942261872},
      {1, 0, 0.0, 0.1, 1.0, 0.01},  // the cell holds 0.1 m3 for the 10 s step
      {10, 0, 0.0, 0.03, 100.0, 0.3},
      {11, 0, 0.0, 0.1, 100.0, 0.0},
      {999, 0, 0.0, 0.1, 100.0, 0.0},
      {0, 1, 100.1, 0.1, 100.0, 0.0},
      {2, 1, 100.1, 0.1, 100.0, -0.04},         // n (head - ground) area / dt, times n again
      {1, 1, 100.0, 0.1, 100.0, 0.0942261872},  // a head at the ground does not spill
  };
  for (const row& r : rows) {
    double h[2] = {0.0, r.depth};
    double vol = -1.0;
    const double q = superlinks::inlet_flow(r.n, r.surcharge, r.head, 100.0, 1.0, 10.0, h, 1,
                                            r.cell_area, r.b, r.D, &vol);
    EXPECT_NEAR(q, r.q, 1e-9) << r.n << " " << r.depth;
    EXPECT_NEAR(vol, r.q * 10.0, 1e-8) << r.n << " " << r.depth;
    const double left = r.n == 10 ? 0.0 : r.depth - r.q * 10.0 / r.cell_area;
    EXPECT_NEAR(h[1], left, 1e-10) << r.n << " " << r.depth;
  }
}

TEST_F(DrainNetworkTest, PassesWhatItsInletsTakeToTheOverlandOutletAndLosesNothing) {
  // Junction 1 drains its whole cell (type 10); it feeds junction 2 and then the 888 outlet 3.
  network({10, 0, 888}, {{1, 2}, {2, 3}});
  s.h[1] = 0.02;
  s.h[2] = 0.01;
  const double before = surface();
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(s.h[1], 0.0);
  EXPECT_NEAR(s.h[3], 0.02, 1e-15);
  EXPECT_NEAR(surface(), before, 1e-12);
  EXPECT_NEAR(d().ov_superlink_vol[1], 2.0, 1e-12);
  EXPECT_NEAR(d().q_to_cell[3], 2.0, 1e-12);
  EXPECT_NEAR(d().Q_junc[3], 0.2, 1e-12);  // kept after the step
  EXPECT_EQ(d().Q_junc[1], 0.0);
  EXPECT_EQ(d().drain_to_surface, 1.0);
  EXPECT_EQ(d().drain_to_channel, 0.0);
}

// Links 1 (junction 3 to 2) and 2 (2 to the overland outlet 1) of three pipes each. Two grates
// of junctions 2 and 3 share cell 3; the interior node 2 of each link has an inlet, which feeds
// its link's upstream junction; the end nodes 1 and 3 take nothing whatever their type.
TEST_F(DrainNetworkTest, InteriorNodeInletsFeedTheirLinksUpstreamJunction) {
  network({888, 1, 1}, {{3, 2}, {2, 1}});
  drain_var_struct& net = d();
  net.drain_junc_gnum[2] = net.drain_junc_gnum[3] = 3;
  for (long j = 2; j <= 3; ++j) {
    net.grate_sidelength_junc[j] = 0.6;
    net.grate_dia_sjunc[j] = 0.3;
  }
  for (long k = 1; k <= 2; ++k) {
    net.nnodes[k] = 3;
    net.inlet_type[1][k] = net.inlet_type[3][k] = 10;
    net.superlink_node_gnum[1][k] = net.superlink_node_gnum[3][k] = 4;
    net.node_ground_elev[2][k] = 100.0;
  }
  net.inlet_type[2][1] = 10;  // cell 2
  net.superlink_node_gnum[2][1] = 2;
  net.inlet_type[2][2] = 1;  // a grate over cell 4
  net.superlink_node_gnum[2][2] = 4;
  net.grate_sidelength_node[2][2] = 0.6;
  net.grate_dia_node[2][2] = 0.3;
  s.h[2] = 0.01;
  s.h[3] = 0.1;
  s.h[4] = 0.1;
  const double before = surface() + s.h[4] * 100.0;
  ASSERT_EQ(step(), 0);
  // Junction 2's grate under 0.1 m takes 0.942262 m3, junction 3's under what is left 0.812272.
  const double junctions = 0.9422618722 + 0.8122715810;
  EXPECT_NEAR(net.ov_superlink_vol[3], junctions, 1e-9);
  EXPECT_NEAR(s.h[3], 0.1 - junctions / 100.0, 1e-11);
  EXPECT_EQ(s.h[2], 0.0);
  EXPECT_NEAR(net.ov_superlink_vol[2], 1.0, 1e-12);
  EXPECT_NEAR(net.ov_superlink_vol[4], 0.9422618722, 1e-9);
  EXPECT_NEAR(s.h[4], 0.1 - 0.009422618722, 1e-11);
  const double delivered = junctions + 1.0 + 0.9422618722;
  EXPECT_NEAR(net.q_to_cell[1], delivered, 1e-9);
  EXPECT_NEAR(s.h[1], delivered / 100.0, 1e-11);
  EXPECT_NEAR(surface() + s.h[4] * 100.0, before, 1e-12);
  EXPECT_EQ(net.Q_junc[2] + net.Q_junc[3], 0.0);
  EXPECT_EQ(net.Q_node[2][1] + net.Q_node[2][2], 0.0);  // handed to the junctions
}

TEST_F(DrainNetworkTest, TileInflowJoinsOnlyWhenTheExchangeReportedIt) {
  network({0, 888}, {{1, 2}});
  d().drain_tile_flow[1][1] = 0.001;
  ASSERT_EQ(step(0), 0);
  EXPECT_EQ(s.h[2], 0.0);
  EXPECT_EQ(d().drain_tile_flow[1][1], 0.001);
  ASSERT_EQ(step(1), 0);
  EXPECT_NEAR(s.h[2], 0.01 / 100.0, 1e-15);
  EXPECT_EQ(d().drain_tile_flow[1][1], 0.0);
}

TEST_F(DrainNetworkTest, DeliversToChannelsAndSuperlinkJunctionsAndStopsOnANonRealFlow) {
  network({10, 999, 10, 666}, {{1, 2}, {3, 4}});
  for (double** a : {&d().q_to_superlink}) d_alloc(a, 8, "q_to_superlink");
  l_alloc(&d().superlink_junc, 4, "superlink_junc");
  d().superlink_junc[4] = 7;
  s.h[1] = 0.01;
  s.h[3] = 0.03;
  ASSERT_EQ(step(), 0);
  EXPECT_NEAR(d().q_to_channel[2], 1.0, 1e-12);
  EXPECT_NEAR(d().q_to_superlink[7], 3.0, 1e-12);
  EXPECT_EQ(d().drain_to_channel, 1.0);
  EXPECT_EQ(s.h[2] + s.h[4], 0.0);
  // Deliveries add up until the channel and superlink steps take them.
  s.h[1] = 0.01;
  s.h[3] = 0.03;
  ASSERT_EQ(step(), 0);
  EXPECT_NEAR(d().q_to_channel[2], 2.0, 1e-12);
  EXPECT_NEAR(d().q_to_superlink[7], 6.0, 1e-12);

  network({0, 888}, {{1, 2}});
  d().drain_tile_flow[1][1] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStdout();
  EXPECT_EQ(step(1), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Flow from drainage junction 2 to overland cell 2 is NaN \n"
                     "Check your drainage network \n "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Program termanated due to NaN in the non-SUPERLINK drain system"),
            std::string::npos)
      << out;
  EXPECT_EQ(err.code, 300);
}

TEST_F(DrainNetworkTest, SetupRefusesNetworksThatCannotDeliverTheirWater) {
  struct row {
    std::vector<long> codes;
    std::vector<std::pair<long, long>> links;
    std::string text;
  };
  const row rows[] = {
      {{0, 0, 888, 0},
       {{1, 2}, {2, 3}, {4, 1}},
       "invalid network for drains\nLink 3 has higher number than downstream links \n"
       "Link numbers must increase in the downstream direction \n"},
      {{0, 888, 888},
       {{1, 2}, {1, 3}},
       "invalid network for drains\nSuperjunction 1 is upstream of more than one link \n"},
      {{0, 0, 888},
       {{1, 2}},
       "invalid network for drains\nJunction 2 receives flow but is neither an outlet nor the "
       "upstream junction of a link \n"},
      {{888, 0},
       {{1, 2}},
       "invalid network for drains within network junction. 1 is an "
       "overland outlet.\n"},
      {{0, 666},
       {{1, 2}},
       "invalid network for drains\nJunction 2 drains to superlink junction 5, which does "
       "not exist \n"},
      {{0, 888},
       {{1, 7}},
       "invalid network for drains\nLink 1 connects junctions 1 and 7, outside 1 to 2 \n"},
  };
  for (const row& r : rows) {
    network(r.codes, r.links);
    d().junct_i[2] = 5;
    s.storm_drain = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(setup(), 400) << r.text;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.message.str(), r.text);
    if (r.links.size() == 3) {
      EXPECT_NE(out.find("Warning: For link 3 upstream junc 4 has higher number than downstream "
                         "junc 1.\nJunction numbers should increase in the downstream "
                         "direction.\n"),
                std::string::npos)
          << out;
    }
  }
}

// A channel outlet names the link and node it empties into; a pair outside the network of two
// links of four nodes is refused, below it as above.
TEST_F(DrainNetworkTest, SetupRefusesAChannelOutletOutsideTheChannelNetwork) {
  const struct {
    long link, node;
    const char* text;
  } rows[] = {
      {3, 2, "Junction 2 drains to channel link 3 node 2, which does not exist \n"},
      {2, 5, "Junction 2 drains to channel link 2 node 5, which does not exist \n"},
      {-1, 2, "Junction 2 drains to channel link -1 node 2, which does not exist \n"},
      {1, -3, "Junction 2 drains to channel link 1 node -3, which does not exist \n"},
  };
  for (const auto& r : rows) {
    network({0, 999}, {{1, 2}});
    s.storm_drain = 1;
    s.chan_explicit = 1;
    s.links = 2;
    s.maxnodes = 4;
    d().junct_i[2] = r.link;
    d().junct_j[2] = r.node;
    EXPECT_EQ(setup(), 400) << r.text;
    EXPECT_EQ(err.message.str(), std::string("invalid network for drains\n") + r.text);
  }
}

TEST_F(DrainNetworkTest, SetupTiesOutletsAndCountsThem) {
  network({0, 999, 0, 999, 0, 888}, {{1, 2}, {3, 4}, {5, 6}});
  s.storm_drain = 1;
  s.chan_explicit = 1;
  s.links = 3;
  s.maxnodes = 4;
  d().junct_i[2] = 1;  // link
  d().junct_j[2] = 3;  // node
  // The last node of the last link.
  d().junct_i[4] = 3;
  d().junct_j[4] = 4;
  testing::internal::CaptureStdout();
  ASSERT_EQ(setup(), 0) << err.message.str();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Your drain network has 2 channel outlets and 1 overland outlets \n");
  EXPECT_EQ(d().chan_con_link[2], 1);
  EXPECT_EQ(d().chan_con_node[2], 3);
  EXPECT_EQ(d().chan_con_link[4], 3);
  EXPECT_EQ(d().chan_con_node[4], 4);

  // A junction emptying into superlink junction 1 sits in that junction's cell.
  network({0, 666}, {{1, 2}});
  s.storm_sewer = 1;
  s.num_superjunctions = 3;
  l_alloc(&s.superlink_junc_gnum, 3, "superlink_junc_gnum");
  s.superlink_junc_gnum[1] = 5;
  d().junct_i[2] = 1;
  testing::internal::CaptureStdout();
  const int code = setup();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << err.message.str();
  EXPECT_EQ(d().superlink_junc[2], 1);
  EXPECT_EQ(d().superlink_drain_junc[1], 2);
  EXPECT_EQ(d().drain_junc_gnum[2], 5);

  // An outlet on a link or node the channel network does not have.
  const long missing[][2] = {{4, 1}, {-1, 1}, {1, -2}};
  for (const auto& [link, node] : missing) {
    network({0, 999}, {{1, 2}});
    d().junct_i[2] = link;
    d().junct_j[2] = node;
    EXPECT_EQ(setup(), 400) << link << " " << node;
    EXPECT_EQ(err.message.str(), "invalid network for drains\nJunction 2 drains to channel link " +
                                     std::to_string(link) + " node " + std::to_string(node) +
                                     ", which does not exist \n");
  }

  // A channel outlet whose card names neither a link nor a node.
  network({0, 999}, {{1, 2}});
  d().junct_i[2] = 0;
  d().junct_j[2] = 0;
  EXPECT_EQ(setup(), 400);
  EXPECT_EQ(err.message.str(),
            "Drain outlet channel node not found, at superjunction 2.\n"
            "Drain outlet channel link not found, at superjunction 2.\n"
            "Check your drain input file to insure that superlink outlets\n"
            "terminate on stream arcs.\n");
}

}  // namespace

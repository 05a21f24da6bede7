// Shares of the basin-wide base flow among the grid-stream pairs.

#include "lumped_links.h"

#include <gtest/gtest.h>

#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state_test.h"

namespace {

// One link over a 1 x 2 grid: cell 1 holds two pairs (half of nodes 1 and 2), cell 2 one.
class LumpedLinksTest : public ModelStateTest {
 protected:
  void SetUp() override {
    s.cell_count = 2;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    s.links = 1;
    s.n_stream_cells = 2;
    s.max_nodes_in_cell = 2;
    s.new_streams = 1;
    s.super_quiet = 1;
    l2_alloc(2, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    l_alloc(&s.gst_ncellsingrid, 2, "n");
    l2_alloc(2, 2, &s.gst_link, "link");
    l2_alloc(2, 2, &s.gst_gnum, "gnum");
    d2_alloc(2, 2, &s.gst_pct, "pct");
    d2_alloc(2, 2, &s.gst_sac_weight, "w");
    s.gst_ncellsingrid[1] = 2;
    s.gst_ncellsingrid[2] = 1;
    const double pct[3][3] = {{}, {0, 0.5, 0.5}, {0, 1.0, 0}};
    for (long g = 1; g <= 2; ++g) {
      for (long p = 1; p <= s.gst_ncellsingrid[g]; ++p) {
        s.gst_link[g][p] = 1;
        s.gst_gnum[g][p] = g;
        s.gst_pct[g][p] = pct[g][p];
      }
    }
    d_alloc(&s.chan_dx, 1, "dx");
    s.chan_dx[1] = 10.0;
    l_alloc(&s.ndep, 1, "ndep");
    l_alloc(&s.dslink, 1, "dslink");
    l_alloc(&s.nx1, 1, "nx1");
    l2_alloc(1, 1, &s.uslinks, "uslinks");
    l_alloc(&s.con_link, 2, "con_link");
    d_alloc(&s.upslope_area, 2, "upslope_area");
  }

  main_var_struct& s = *s_;
  err_struct err;
};

TEST_F(LumpedLinksTest, SacramentoWeightsFollowChannelLengthAndTheIndexOfEachCellOnce) {
  s.sacramento = 1;
  s.topo_index = 1;
  d_alloc(&s.topo_dex, 2, "topo_dex");
  s.topo_dex[1] = 2.0;
  s.topo_dex[2] = 3.0;
  setup_sacramento_links(s, err);
  // Cell 1 enters the index sum once although it holds two pairs.
  EXPECT_DOUBLE_EQ(s.sac_topo_weight[1], 0.4);
  EXPECT_NEAR(s.gst_sac_weight[1][1], 0.2, 1e-12);
  EXPECT_NEAR(s.gst_sac_weight[1][2], 0.2, 1e-12);
  EXPECT_NEAR(s.gst_sac_weight[2][1], 0.6, 1e-12);
  EXPECT_NEAR(s.gst_sac_weight[1][1] + s.gst_sac_weight[1][2] + s.gst_sac_weight[2][1], 1.0, 1e-9);
}

TEST_F(LumpedLinksTest, SacramentoWithoutAnIndexStopsOnItsFirstWeight) {
  s.sacramento = 1;
  EXPECT_THROW(setup_sacramento_links(s, err), int);
  EXPECT_EQ(err.message.str(), "Error: grid stream sacramento weights <=0.0\n");
}

TEST_F(LumpedLinksTest, SacramentoWithoutAnyPairStopsOnTheSumOfItsWeights) {
  // A grid-stream file without its header leaves the pair table unmade.
  long* pairs = s.gst_ncellsingrid;
  s.gst_ncellsingrid = nullptr;
  s.sacramento = 1;
  s.super_quiet = 0;
  testing::internal::CaptureStdout();
  EXPECT_THROW(setup_sacramento_links(s, err), int);
  const std::string out = testing::internal::GetCapturedStdout();
  s.gst_ncellsingrid = pairs;
  EXPECT_EQ(out, "Sac Weights: 0.000000\n");
  EXPECT_EQ(err.code, 400);
  EXPECT_EQ(err.message.str(), "Error: summation of the Sacramento weights is not equal to 1.0.\n");
}

TEST_F(LumpedLinksTest, ConceptualWeightsShareTheStripOverTheNodeSpacings) {
  s.conceptual_gw = 1;
  s.nx1[1] = 3;
  s.con_link[1] = s.con_link[2] = 1;
  s.upslope_area[1] = 100.0;
  s.upslope_area[2] = 300.0;
  testing::internal::CaptureStdout();
  setup_conceptual_gw_links(s, err);
  // Strip 300 over 2 spacings, relative to the largest area 300: half a share per unit pct.
  EXPECT_DOUBLE_EQ(s.gst_cgw_weight[1][1], 0.25);
  EXPECT_DOUBLE_EQ(s.gst_cgw_weight[2][1], 0.5);
  // The weights sum to 1, so nothing is said beyond the channel cells' areas.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "1  link  1 area   100.00 \n2  link  1 area   300.00 \n");
}

TEST_F(LumpedLinksTest, ConceptualOneNodeLinkGetsNoShareAndNoAreaIsRefused) {
  s.conceptual_gw = 1;
  s.nx1[1] = 1;
  s.con_link[1] = 1;
  s.upslope_area[1] = 100.0;
  testing::internal::CaptureStdout();
  setup_conceptual_gw_links(s, err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "1  link  1 area   100.00 \nSummation of the cgw weights is not equal to 1.0.\n");
  EXPECT_EQ(s.gst_cgw_weight[1][1], 0.0);

  s.con_link[1] = 0;
  EXPECT_THROW(setup_conceptual_gw_links(s, err), int);
  EXPECT_EQ(err.message.str(),
            "Error: no channel cell has an upslope area for the conceptual groundwater "
            "weights.\n");
}

// Head links 1 and 2 join into link 3. Upslope areas of the cells of link 1: 100, 250, 200;
// of link 2: 50, 150; of link 3: 500, 700.
class ConceptualNetworkTest : public ModelStateTest {
 protected:
  void SetUp() override {
    const long link_of[8] = {0, 1, 1, 1, 2, 2, 3, 3};
    const double pct[8] = {0, 1.0, 0.5, 0.5, 1.0, 1.0, 1.0, 1.0};
    const double upslope[8] = {0, 100, 250, 200, 50, 150, 500, 700};
    s.cell_count = 7;
    s.grid_rows = 1;
    s.grid_cols = 7;
    s.grid_size = 10.0;
    s.links = 3;
    s.n_stream_cells = 7;
    s.max_nodes_in_cell = 1;
    s.new_streams = 1;
    s.conceptual_gw = 1;
    l2_alloc(2, 8, &s.mask, "mask");
    l_alloc(&s.gst_ncellsingrid, 7, "n");
    l2_alloc(7, 1, &s.gst_link, "link");
    l2_alloc(7, 1, &s.gst_gnum, "gnum");
    d2_alloc(7, 1, &s.gst_pct, "pct");
    l_alloc(&s.con_link, 7, "con_link");
    d_alloc(&s.upslope_area, 7, "upslope_area");
    for (long c = 1; c <= 7; ++c) {
      s.mask[1][c] = c;
      s.gst_ncellsingrid[c] = 1;
      s.gst_link[c][1] = link_of[c];
      s.gst_gnum[c][1] = c;
      s.gst_pct[c][1] = pct[c];
      s.con_link[c] = link_of[c];
      s.upslope_area[c] = upslope[c];
    }
    for (long** a : {&s.ndep, &s.dslink, &s.nx1}) l_alloc(a, 3, "link");
    l2_alloc(3, 2, &s.uslinks, "uslinks");
    d_alloc(&s.chan_dx, 3, "dx");
    s.ndep[3] = 2;
    s.uslinks[3][1] = 1;
    s.uslinks[3][2] = 2;
    s.dslink[1] = s.dslink[2] = 3;
    s.nx1[1] = 4;
    s.nx1[2] = 3;
    s.nx1[3] = 3;
  }

  main_var_struct& s = *s_;
  err_struct err;
};

// Link 2's strip is its largest area less link 1's next largest, 200; link 3's is its largest
// less link 1's largest, 250. A strip that is not positive becomes one cell area, 100 m2; a
// small positive one is kept. Each link has two node spacings here.
TEST_F(ConceptualNetworkTest, StripThatIsNotPositiveBecomesOneCellArea) {
  const struct {
    double area5, area6, area7, largest;
    long cell;
    double strip;
  } rows[] = {
      {200.0, 500.0, 700.0, 700.0, 5, 100.0},
      {200.5, 500.0, 700.0, 700.0, 5, 0.5},
      {150.0, 250.0, 250.0, 250.0, 6, 100.0},
      {150.0, 250.0, 250.5, 250.5, 6, 0.5},
  };
  for (const auto& r : rows) {
    s.upslope_area[5] = r.area5;
    s.upslope_area[6] = r.area6;
    s.upslope_area[7] = r.area7;
    testing::internal::CaptureStdout();
    setup_conceptual_gw_links(s, err);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(s.gst_cgw_weight[r.cell][1], r.strip / 2.0 / r.largest, 1e-15) << r.area5;
    EXPECT_NEAR(s.gst_cgw_weight[1][1], 200.0 / 3.0 / r.largest, 1e-15) << r.area5;
  }
}

TEST_F(ConceptualNetworkTest, StripsLeaveOutTheUpstreamAreasAndTheNeighbourBranch) {
  testing::internal::CaptureStdout();
  setup_conceptual_gw_links(s, err);
  const std::string out = testing::internal::GetCapturedStdout();
  // Strips: link 1 250 less link 2's next largest area 50; link 2 150 less link 1's next
  // largest 200, not positive, so one cell area 100; link 3 700 less link 1's largest 250.
  // Each over its node spacings (3, 2, 2) and the largest area 700.
  const double w1 = 200.0 / 3.0 / 700.0;
  const double w2 = 100.0 / 2.0 / 700.0;
  const double w3 = 450.0 / 2.0 / 700.0;
  const double expected[8] = {0, w1, 0.5 * w1, 0.5 * w1, w2, w2, w3, w3};
  for (long c = 1; c <= 7; ++c) EXPECT_NEAR(s.gst_cgw_weight[c][1], expected[c], 1e-15) << c;
  EXPECT_NE(out.find("7  link  3 area   700.00 \n"), std::string::npos) << out;
  EXPECT_TRUE(
      out.ends_with("CGW Weights: 0.976190\n"
                    "Summation of the cgw weights is not equal to 1.0.\n"))
      << out;
}

}  // namespace

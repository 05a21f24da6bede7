// The groundwater inflow of leaky pipes on two pipe shares of one pipe cell, each share on a
// one-pipe link of its own, worked against the drain equations by hand.

#include "tile_drain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "allocators.h"
#include "err_struct.h"

namespace {

// Link 1 lies under cell 1, link 2 under cell 2; both pipes 10 m long, 0.1 m wide, their
// inverts 2 m below ground, empty, over an aquifer whose bottom is 1 m below the inverts.
class TileDrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (double*** t :
         {&tile_flow, &conductivity, &diameter, &dx, &depth, &zinv, &spacing, &multiplier, &pct}) {
      d2_alloc(3, 3, t, "tile");
    }
    for (long*** t : {&link, &node, &gnum, &node_gnum, &otc_node, &otc_pipe}) {
      l2_alloc(3, 3, t, "tile");
    }
    for (long l = 1; l <= 2; ++l) {
      conductivity[1][l] = 1.0;  // cm/h
      diameter[1][l] = 0.1;
      dx[1][l] = 10.0;
      spacing[1][l] = 10.0;
      for (long k = 1; k <= 2; ++k) {
        zinv[k][l] = 8.0;
        node_gnum[k][l] = l;
      }
      link[1][l] = l;
      node[1][l] = 1;
      gnum[1][l] = l;
      pct[1][l] = 1.0;
    }
  }
  void TearDown() override {
    for (double*** t :
         {&tile_flow, &conductivity, &diameter, &dx, &depth, &zinv, &spacing, &multiplier, &pct}) {
      d2_free(t);
    }
    for (long*** t : {&link, &node, &gnum, &node_gnum, &otc_node, &otc_pipe}) l2_free(t);
  }
  long exchange(long drainmod = 0, long cfgi_on = 0, long long_term = 0) {
    tile_pipe_cells cells;
    cells.npipecells = 1;
    cells.gpi_ncellsingrid = shares;
    cells.gpi_pct = pct;
    cells.gpi_link = link;
    cells.gpi_node = node;
    cells.gpi_gnum = gnum;
    tile_pipes pipes;
    pipes.tile_flow = tile_flow;
    pipes.conductivity = conductivity;
    pipes.diameter = diameter;
    pipes.dx = dx;
    pipes.node_depth = depth;
    pipes.node_zinv = zinv;
    pipes.spacing = spacing;
    pipes.refined = refined;
    pipes.otc_node = otc_node;
    pipes.otc_pipe = otc_pipe;
    pipes.node_gnum = node_gnum;
    pipes.multiplier = multiplier;
    tile_grid_cells cells_of_grid;
    cells_of_grid.gw_elev = gw;
    cells_of_grid.q_tile_grid = grid;
    cells_of_grid.aquifer_bottom = bottom;
    cells_of_grid.ground_elev = ground;
    cells_of_grid.cfgi = cfgi;
    tile_exchange_options opt;
    opt.drainmod = drainmod;
    opt.cfgi_on = cfgi_on;
    opt.long_term = long_term;
    return gw_tile_exchange(cells, pipes, cells_of_grid, opt, &err);
  }

  double gw[3] = {0.0, 8.5, 8.5};  // 0.5 m above the pipe water
  double ground[3] = {0.0, 10.0, 10.0};
  double bottom[3] = {0.0, 7.0, 7.0};
  double cfgi[3] = {0.0, 0.0, 0.0};
  double grid[3] = {0.0, 0.0, 0.0};
  long shares[2] = {0, 2};
  double **tile_flow = nullptr, **conductivity = nullptr, **diameter = nullptr, **dx = nullptr,
         **depth = nullptr, **zinv = nullptr, **spacing = nullptr, **multiplier = nullptr,
         **pct = nullptr;
  long **link = nullptr, **node = nullptr, **gnum = nullptr, **node_gnum = nullptr;
  long refined = tile_pipes::kUnrefined;
  long **otc_node = nullptr, **otc_pipe = nullptr;
  err_struct err;
};

constexpr double kSeries = 8.4917894e-6;  // K 1 cm/h, S 10, D 1, H 0.5 m, 10 m of pipe

TEST_F(TileDrainTest, SeriesFormBooksEveryShareIntoItsPipeAndCell) {
  EXPECT_EQ(exchange(), 1);
  for (long l = 1; l <= 2; ++l) {
    EXPECT_NEAR(tile_flow[1][l], kSeries, 1e-13) << l;
    EXPECT_NEAR(grid[l], kSeries, 1e-13) << l;
  }
  // Outputs accumulate until the caller clears them.
  EXPECT_EQ(exchange(), 1);
  EXPECT_NEAR(grid[1], 2 * kSeries, 1e-13);
}

TEST_F(TileDrainTest, SharesWithoutConductivitySpacingOrHeadTakeNothing) {
  conductivity[1][2] = 0.0;
  EXPECT_EQ(exchange(), 1);
  EXPECT_NEAR(grid[1], kSeries, 1e-13);
  EXPECT_EQ(grid[2], 0.0);

  grid[1] = tile_flow[1][1] = 0.0;
  conductivity[1][2] = 1.0;
  spacing[1][1] = 0.0;
  gw[2] = 7.9;  // below the pipe water
  EXPECT_EQ(exchange(), 1);
  EXPECT_EQ(grid[1] + grid[2], 0.0);

  gw[1] = 7.9;  // now no share can take any: nothing is computed
  EXPECT_EQ(exchange(), 0);
  EXPECT_EQ(tile_flow[1][1] + tile_flow[1][2], 0.0);
}

TEST_F(TileDrainTest, MultiplierFrozenGroundAndAquiferDepthChangeTheInflow) {
  multiplier[1][1] = 2.5;
  multiplier[1][2] = 1.0;
  bottom[2] = 8.0;  // the pipe rests on the aquifer bottom: equivalent depth 0
  EXPECT_EQ(exchange(), 1);
  EXPECT_NEAR(grid[1], 2.5 * kSeries, 1e-13);
  EXPECT_NEAR(grid[2], 2.0 * 0.002 * 0.25 / 3600.0 * 10.0, 1e-15);  // 2 (K / S') H^2 x 10 m

  // In long-term runs with the frozen-ground index, a cell above 83 takes nothing.
  for (const auto& [index, expected] : {std::pair{84.0, 0.0}, std::pair{83.0, 0.01 / 3600.0}}) {
    grid[2] = 0.0;
    cfgi[2] = index;
    EXPECT_EQ(exchange(0, 1, 1), 1);
    EXPECT_NEAR(grid[2], expected, 1e-13) << index;
  }
}

TEST_F(TileDrainTest, ClosedFormRefusesZeroAquiferDepthAndAPipeBelowTheAquifer) {
  bottom[1] = 8.0;
  EXPECT_EQ(exchange(1), 1);
  EXPECT_EQ(err.code, 133);
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(grid[1], 0.0);

  err.code = 0;
  err.stop = 0;
  bottom[1] = 8.5;
  EXPECT_EQ(exchange(), 1);
  EXPECT_EQ(err.code, 131);
  EXPECT_EQ(grid[2], 0.0);  // it stops at the first share
}

// With the node refinement the share's pipe and nodes come through otc_pipe and otc_node: the
// properties of file pipe 1 stand at computational pipe 2 here, and pipe 1 has none.
TEST_F(TileDrainTest, RefinedNetworkReadsThePipeAndNodesItsTablesName) {
  for (long l = 1; l <= 2; ++l) {
    conductivity[2][l] = conductivity[1][l];
    spacing[2][l] = spacing[1][l];
    diameter[2][l] = diameter[1][l];
    conductivity[1][l] = 0.0;
    otc_node[1][l] = 1;
    otc_node[2][l] = 2;
    otc_pipe[1][l] = 2;
  }
  EXPECT_EQ(exchange(), 0);  // unrefined, pipe 1 takes nothing
  refined = 1;
  EXPECT_EQ(exchange(), 1);
  EXPECT_NEAR(grid[1], kSeries, 1e-13);
  EXPECT_NEAR(tile_flow[1][2], kSeries, 1e-13);  // booked at the share's own node
}

TEST_F(TileDrainTest, ClosedFormMatchesTheHooghoudtExpression) {
  exchange(1);
  // D / S = 0.1 < 0.3: d_e = D / (1 + (D / S)(ln(D / r) / 0.3925 - F)), F = 3.55 - 0.16 + 0.08.
  const double f = 3.55 - 1.6 * 0.1 + 2.0 * 0.04;
  const double de = 1.0 / (1.0 + 0.1 * (2.5477707006369426 * std::log(1.0 / 0.05) - f));
  const double q = (8 * 0.01 * de * 0.5 + 4 * 0.01 * 0.25) / 100.0;
  EXPECT_NEAR(grid[1], 3.14 * 0.1 / 3600.0 * q * 10.0, 1e-15);
}

// Where the aquifer below the pipe is deep against the spacing (D / S of 0.3 or more), the
// closed form's equivalent depth depends on the spacing alone: 3.14 S / (8 (ln(S / r) - 1.15)).
TEST_F(TileDrainTest, ClosedFormOverADeepAquiferTakesTheSpacingsEquivalentDepth) {
  const double de = 3.14 * 10.0 / (8.0 * (std::log(10.0 / 0.05) - 1.15));
  const double q = (8 * 0.01 * de * 0.5 + 4 * 0.01 * 0.25) / 100.0;  // m/h
  const double full = 3.14 * 0.1 / 3600.0 * q * 10.0;
  pct[1][2] = 0.5;  // half of link 2's pipe lies in cell 2
  for (const double aquifer_depth : {4.0, 3.0}) {
    grid[1] = grid[2] = 0.0;
    bottom[1] = bottom[2] = 8.0 - aquifer_depth;
    EXPECT_EQ(exchange(1), 1);
    EXPECT_NEAR(grid[1], full, 1e-18) << aquifer_depth;
    EXPECT_NEAR(grid[2], 0.5 * full, 1e-18) << aquifer_depth;
  }
}

}  // namespace

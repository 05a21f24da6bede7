#include "green_ampt.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "parallel_work.h"

namespace {

// Cells of 10 m with K 1e-6 m/s, psi 0.1 m, porosity 0.45, theta_i 0.25, F 0.
struct soil_cells {
  explicit soil_cells(size_t cells)
      : h(cells + 1, 0.0),
        F(cells + 1, 0.0),
        rate(cells + 1, -1.0),
        K(cells + 1, 1e-6),
        psi(cells + 1, 0.1),
        porosity(cells + 1, 0.45),
        theta_i(cells + 1, 0.25),
        factor(cells + 1, 1.0),
        channel(cells + 1, 0),
        boundary(cells + 1, 0) {}

  void infiltrate(double dt) {
    const green_ampt_state state{
        .h = h.data(), .F = F.data(), .rate = rate.data(), .boundary_volume = &boundary_volume};
    const green_ampt_soil soil{.theta_i = theta_i.data(),
                               .K = K.data(),
                               .psi = psi.data(),
                               .area_factor = factor.data(),
                               .porosity = porosity.data(),
                               .channel_marker = channel.data(),
                               .boundary_type = boundary.data()};
    const green_ampt_options opt{.area_reduction = area_reduction,
                                 .channel_flag = channel_flag,
                                 .boundary_flag = boundary_flag,
                                 .cell_size = 10.0};
    inf_gna(static_cast<int64_t>(h.size()) - 1, dt, state, soil, opt);
  }

  std::vector<double> h, F, rate, K, psi, porosity, theta_i, factor;
  std::vector<long> channel, boundary;
  int64_t area_reduction = 0;
  int64_t channel_flag = 0;
  int64_t boundary_flag = 0;
  double boundary_volume = 0.0;
};

TEST(GreenAmpt, PondedStepMatchesHandSolution) {
  soil_cells soil(1);
  soil.h[1] = 0.01;
  soil.infiltrate(600.0);
  EXPECT_NEAR(soil.rate[1], 1.716729, 5e-7);
  EXPECT_NEAR(soil.F[1], 0.002861215, 5e-10);
  EXPECT_NEAR(soil.h[1], 0.007138785, 5e-10);
  // Water is conserved between the surface and the soil.
  EXPECT_NEAR(soil.h[1] + soil.F[1], 0.01, 1e-15);
}

TEST(GreenAmpt, SupplyLimitedCellTakesAllItsWater) {
  soil_cells soil(1);
  soil.h[1] = 1e-4;
  soil.infiltrate(600.0);
  EXPECT_NEAR(soil.rate[1], 0.06, 1e-12);  // 1e-4 m in 600 s, in cm/h
  EXPECT_EQ(soil.h[1], 0.0);
  EXPECT_NEAR(soil.F[1], 1e-4, 1e-18);
}

TEST(GreenAmpt, CellsThatInfiltrateNothing) {
  soil_cells soil(2);
  soil.h[1] = 1e-17;  // dry
  soil.F[1] = 0.003;
  soil.h[2] = 0.01;  // carries a channel
  soil.F[2] = 0.002;
  soil.channel_flag = 1;
  soil.channel[2] = 4;
  soil.infiltrate(600.0);
  EXPECT_EQ(soil.rate, (std::vector<double>{-1.0, 0.0, 0.0}));
  EXPECT_EQ(soil.h, (std::vector<double>{0.0, 0.0, 0.01}));
  EXPECT_EQ(soil.F, (std::vector<double>{0.0, 0.003, 0.002}));
}

TEST(GreenAmpt, HeadBoundaryCellKeepsItsDepthAndBooksTheInfiltration) {
  soil_cells soil(6);
  soil.boundary_flag = 1;
  for (int i = 1; i <= 5; ++i) soil.h[i] = 0.01;
  soil.h[6] = 1e-4;  // takes all its water, which the boundary keeps
  soil.boundary[1] = 2;
  soil.boundary[2] = 9;
  soil.boundary[3] = 8;  // infiltrates like any cell
  soil.boundary[4] = 3;
  soil.boundary[5] = 4;  // infiltrates like any cell
  soil.boundary[6] = 2;
  soil.infiltrate(600.0);
  EXPECT_EQ(soil.h[1], 0.01);
  EXPECT_EQ(soil.h[2], 0.01);
  EXPECT_EQ(soil.h[4], 0.01);
  EXPECT_EQ(soil.h[6], 1e-4);
  EXPECT_NEAR(soil.F[6], 1e-4, 1e-18);
  EXPECT_NEAR(soil.h[3], 0.007138785, 5e-10);
  EXPECT_NEAR(soil.h[5], 0.007138785, 5e-10);
  const double f = soil.rate[1] / 3.6e5;
  // Three full-rate cells and the 1e-4 m of the limited one, over 10 m x 10 m.
  EXPECT_NEAR(soil.boundary_volume, 3.0 * f * 600.0 * 100.0 + 1e-4 * 100.0, 1e-12);
  EXPECT_EQ(soil.F[1], soil.F[3]);
}

TEST(GreenAmpt, AreaReductionScalesTheRateAndZeroDeficitInfiltratesAtK) {
  soil_cells soil(2);
  soil.h[1] = 0.01;
  soil.h[2] = 0.01;
  soil.theta_i[2] = 0.45;  // no moisture deficit: the rate is K
  soil.area_reduction = 1;
  soil.factor[1] = 0.5;
  soil.infiltrate(600.0);
  EXPECT_NEAR(soil.rate[1], 0.5 * 1.716729, 5e-7);
  EXPECT_NEAR(soil.rate[2], 1e-6 * 3.6e5, 1e-12);
}

}  // namespace

namespace {

// A dry head-boundary cell and one that carries a channel pass nothing to the boundary; the
// channel marker counts only with the channel switch on.
TEST(GreenAmpt, DryAndChannelBoundaryCellsBookNothingAndTheMarkerNeedsItsSwitch) {
  soil_cells soil(2);
  soil.boundary_flag = 1;
  soil.boundary[1] = 2;
  soil.boundary[2] = 3;
  soil.h[2] = 0.01;
  soil.channel_flag = 1;
  soil.channel[2] = 1;
  soil.infiltrate(600.0);
  EXPECT_EQ(soil.boundary_volume, 0.0);
  EXPECT_EQ(soil.rate, (std::vector<double>{-1.0, 0.0, 0.0}));
  EXPECT_EQ(soil.h[2], 0.01);

  soil_cells marked(1);
  marked.h[1] = 0.01;
  marked.channel[1] = 1;  // channel switch off
  marked.infiltrate(600.0);
  EXPECT_NEAR(marked.rate[1], 1.716729, 5e-7);
  EXPECT_NEAR(marked.h[1], 0.007138785, 5e-10);
}

}  // namespace

namespace {

// Dry, channel, boundary, supply-limited and ponded cells of different soils and histories.
soil_cells mixed_grid(size_t cells) {
  soil_cells grid(cells);
  grid.channel_flag = 1;
  grid.boundary_flag = 1;
  for (size_t i = 1; i <= cells; ++i) {
    grid.h[i] = i % 5 == 0 ? 0.0 : (i % 3 == 0 ? 2e-5 : 0.004 * static_cast<double>(i % 7 + 1));
    grid.F[i] = 0.0005 * static_cast<double>(i % 4);
    grid.K[i] = 1e-6 * (1.0 + 0.3 * static_cast<double>(i % 6));
    grid.psi[i] = 0.05 + 0.02 * static_cast<double>(i % 3);
    grid.channel[i] = i % 11 == 0 ? 1 : 0;
    grid.boundary[i] = i % 9 == 0 ? 2 : 0;
  }
  return grid;
}

// Cells are solved several at a time, in blocks; each must come out exactly as it does alone,
// whatever its neighbours, on a grid of several blocks.
TEST(GreenAmpt, EachCellOfAMixedGridStepsAsItDoesAlone) {
  constexpr size_t kCells = 2100;
  soil_cells grid = mixed_grid(kCells);
  soil_cells start = grid;
  grid.infiltrate(60.0);

  double boundary_volume = 0.0;
  for (size_t i = 1; i <= kCells; ++i) {
    soil_cells one(1);
    one.channel_flag = 1;
    one.boundary_flag = 1;
    one.h[1] = start.h[i];
    one.F[1] = start.F[i];
    one.K[1] = start.K[i];
    one.psi[1] = start.psi[i];
    one.channel[1] = start.channel[i];
    one.boundary[1] = start.boundary[i];
    one.boundary_volume = boundary_volume;
    one.infiltrate(60.0);
    boundary_volume = one.boundary_volume;
    EXPECT_EQ(grid.h[i], one.h[1]) << i;
    EXPECT_EQ(grid.F[i], one.F[1]) << i;
    EXPECT_EQ(grid.rate[i], one.rate[1]) << i;
  }
  EXPECT_GT(boundary_volume, 0.0);
  EXPECT_EQ(grid.boundary_volume, boundary_volume);
}

// A grid large enough for the team: its blocks go to whichever thread is free, and every cell
// and the boundary total come out as on one thread.
TEST(GreenAmpt, TeamStepsAGridAsOneThreadDoes) {
  const auto cells = static_cast<size_t>(3 * kParallelWork + 777);
  soil_cells alone = mixed_grid(cells);
  soil_cells team = alone;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  alone.infiltrate(60.0);
  omp_set_num_threads(4);
  team.infiltrate(60.0);
  omp_set_num_threads(threads);
  EXPECT_EQ(team.h, alone.h);
  EXPECT_EQ(team.F, alone.F);
  EXPECT_EQ(team.rate, alone.rate);
  EXPECT_EQ(team.boundary_volume, alone.boundary_volume);
  EXPECT_GT(alone.boundary_volume, 0.0);
}

}  // namespace

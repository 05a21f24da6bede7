#include "green_ampt_redistribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "frozen_soil.h"

namespace {

// Cells of 10 m: K 1e-6 m/s, psi 0.1 m, porosity 0.45, theta_r 0.05, lambda 0.3, theta_i 0.2.
struct redist_soil {
  explicit redist_soil(size_t cells)
      : h(cells + 1, 0.0),
        F(cells + 1, 0.0),
        theta0(cells + 1, 0.0),
        Fw(cells + 1, 0.0),
        theta_out(cells + 1, 0.0),
        rate(cells + 1, -1.0),
        K(cells + 1, 1e-6),
        psi(cells + 1, 0.1),
        porosity(cells + 1, 0.45),
        theta_r(cells + 1, 0.05),
        lambda(cells + 1, 0.3),
        theta_i(cells + 1, 0.2),
        cfgi(cells + 1, 0.0),
        state(cells + 1, 0),
        ponding(cells + 1, 0),
        redist(cells + 1, 0),
        uninterrupted(cells + 1, 0),
        saturated(cells + 1, 0),
        lake(cells + 1, 0),
        channel(cells + 1, 0),
        boundary(cells + 1, 0),
        snow(cells + 1, 0) {}

  void step(int64_t s, double dt = 600.0) {
    redistribution_cells c;
    c.n = static_cast<int64_t>(h.size()) - 1;
    c.dt = dt;
    c.step = s;
    c.h = h.data();
    c.F = F.data();
    c.theta0 = theta0.data();
    c.Fw = Fw.data();
    c.theta_out = theta_out.data();
    c.rate = rate.data();
    c.front_state = state.data();
    c.ponding_step = ponding.data();
    c.redist_step = redist.data();
    c.uninterrupted = uninterrupted.data();
    c.K = K.data();
    c.psi = psi.data();
    c.porosity = porosity.data();
    c.theta_r = theta_r.data();
    c.lambda = lambda.data();
    c.theta_i = theta_i.data();
    c.gw_saturated = saturated.data();
    c.olake_flag = 1;
    c.olake_marker = lake.data();
    c.channel_flag = 1;
    c.channel_marker = channel.data();
    c.boundary_flag = 1;
    c.boundary_type = boundary.data();
    c.boundary_volume = &boundary_volume;
    c.cell_size = 10.0;
    c.long_term = 1;
    c.snow_flag = 1;
    c.snow_cover = snow.data();
    c.cfgi_flag = 1;
    c.cfgi = cfgi.data();
    INF_REDIST(c);
  }

  std::vector<double> h, F, theta0, Fw, theta_out, rate, K, psi, porosity, theta_r, lambda, theta_i,
      cfgi;
  std::vector<long> state, ponding, redist, uninterrupted, saturated, lake, channel, boundary, snow;
  double boundary_volume = 0.0;
};

// Rain patterns (m per 10-minute step) that drive each cell through the uninterrupted, ponded,
// redistributing and second-front branches; the last cell starts at saturation.
TEST(GreenAmptRedistribution, EveryBranchKeepsSurfacePlusInfiltratedWater) {
  const std::vector<std::vector<double>> rain = {
      {1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4},
      {0.01, 0.01, 0.0, 0.0, 1e-4, 0.0, 0.01, 0.01},
      {0.002, 0.0, 0.0, 0.02, 0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.005, 0.005, 0.0, 1e-5, 0.01, 0.0},
      {0.01, 0.0, 0.01, 0.0, 0.01, 0.0, 0.01, 0.0},
  };
  redist_soil soil(rain.size());
  soil.theta_i[5] = 0.45;
  std::vector<long> branches_seen(3, 0);
  for (size_t s = 1; s <= rain[0].size(); ++s) {
    std::vector<double> before(rain.size() + 1);
    for (size_t i = 1; i <= rain.size(); ++i) {
      soil.h[i] += rain[i - 1][s - 1];
      before[i] = soil.h[i] + soil.F[i];
    }
    soil.step(static_cast<int64_t>(s));
    for (size_t i = 1; i <= rain.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "cell " << i << " step " << s);
      EXPECT_NEAR(soil.h[i] + soil.F[i], before[i], 1e-15);
      EXPECT_GE(soil.theta0[i], soil.theta_i[i] - 1e-15);
      EXPECT_LE(soil.theta0[i], soil.porosity[i] + 1e-15);
      EXPECT_TRUE(std::isfinite(soil.rate[i]) && soil.rate[i] >= 0.0);
      if (soil.state[i] >= 0 && soil.state[i] <= 2) ++branches_seen[soil.state[i]];
    }
  }
  // The patterns did form new and double fronts, so those branches ran.
  EXPECT_GT(branches_seen[1] + branches_seen[2], 0);
  EXPECT_GT(branches_seen[2], 0);
  // A cell that never ponds takes all its water and tracks no front.
  EXPECT_EQ(soil.uninterrupted[1], 8);
  EXPECT_DOUBLE_EQ(soil.theta_out[1], soil.theta_i[1]);
  EXPECT_DOUBLE_EQ(soil.h[1], 0.0);
}

// Ponded cells that have never redistributed: the explicit rate is the Green-Ampt capacity at
// the infiltrated depth of mid-step, f = K (1 + psi dtheta / (F + f dt / 2)), the whole of f dt
// enters and the rest stays on the surface.
TEST(GreenAmptRedistribution, PondedRateIsTheGreenAmptCapacityAtMidStep) {
  const struct {
    double F, K, psi;
  } cases[] = {{0.0, 1e-6, 0.1}, {0.01, 1e-6, 0.1}, {0.05, 1e-5, 0.3}, {0.002, 3e-6, 0.05}};
  const size_t n = std::size(cases);
  redist_soil soil(n);
  for (size_t i = 1; i <= n; ++i) {
    soil.F[i] = cases[i - 1].F;
    soil.K[i] = cases[i - 1].K;
    soil.psi[i] = cases[i - 1].psi;
    soil.h[i] = 0.05;
    soil.theta0[i] = 0.2;
  }
  const double dt = 600.0;
  soil.step(3, dt);
  for (size_t i = 1; i <= n; ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i - 1];
    const double f = soil.rate[i] / 3.6e5;  // cm/h to m/s
    ASSERT_GT(f, c.K);
    EXPECT_NEAR(f, c.K * (1.0 + c.psi * 0.25 / (c.F + 0.5 * f * dt)), 1e-12 * f);
    EXPECT_NEAR(soil.F[i], c.F + f * dt, 1e-15);
    EXPECT_NEAR(soil.h[i], 0.05 - f * dt, 1e-15);
    EXPECT_EQ(soil.ponding[i], 3);
    EXPECT_DOUBLE_EQ(soil.theta_out[i], 0.45);
  }
}

// A front at 0.35 under a light supply relaxes by one explicit step of the redistribution
// equation: Se_i = 0.375, Se_0 = 0.75, conductivity exponent 3 + 2/0.3, drive exponent
// 3 + 1/0.3; the value was worked out apart from the code.
TEST(GreenAmptRedistribution, FrontUnderALightSupplyTakesOneRedistributionStep) {
  redist_soil soil(1);
  soil.theta0[1] = 0.35;
  soil.F[1] = 0.02;
  soil.h[1] = 1e-4;
  soil.redist[1] = 2;
  soil.step(3);
  EXPECT_NEAR(soil.theta0[1], 0.34993369397903035, 1e-14);
  EXPECT_DOUBLE_EQ(soil.theta_out[1], soil.theta0[1]);
  EXPECT_DOUBLE_EQ(soil.Fw[1], 0.0201);
  EXPECT_DOUBLE_EQ(soil.h[1], 0.0);
  EXPECT_EQ(soil.redist[1], 3);
}

// Without supply a pending front merges before the old one redistributes: a new front (state 1)
// fills the wetted zone to porosity, two fronts (state 2, theta0 0.3 holding 0.01 of F 0.011)
// become one of ((0.3 + 0.45 - 0.4) 0.001 + 0.01 * 0.1) / 0.011 + 0.2. Then one step with r = 0
// over Fw = F; the values were worked out apart from the code.
TEST(GreenAmptRedistribution, PendingFrontMergesIntoOneBeforeItRedistributes) {
  redist_soil soil(2);
  soil.state = {0, 1, 2};
  soil.theta0 = {0.0, 0.3, 0.3};
  soil.F = {0.0, 0.011, 0.011};
  soil.Fw = {0.0, 0.01, 0.01};
  soil.redist = {0, 2, 2};
  soil.step(3);
  const double expected[] = {0.0, 0.40537086090429636, 0.3219148986211864};
  for (size_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(soil.state[i], 0);
    EXPECT_NEAR(soil.theta0[i], expected[i], 1e-14);
    EXPECT_DOUBLE_EQ(soil.theta_out[i], soil.theta0[i]);
    EXPECT_DOUBLE_EQ(soil.Fw[i], 0.011);
    EXPECT_DOUBLE_EQ(soil.rate[i], 0.0);
    EXPECT_EQ(soil.redist[i], 3);
  }
}

TEST(GreenAmptRedistribution, FirstStepOfAnEventRestartsTheFrontAtThetaI) {
  redist_soil soil(1);
  soil.theta0[1] = 0.4;
  soil.theta_out[1] = 0.4;
  soil.h[1] = 1e-4;
  soil.step(1);
  EXPECT_DOUBLE_EQ(soil.theta0[1], 0.2);
  EXPECT_DOUBLE_EQ(soil.theta_out[1], 0.2);
}

// Cells the step must leave alone, or only report as not infiltrating.
TEST(GreenAmptRedistribution, CellsThatDoNotInfiltrateKeepTheirWater) {
  redist_soil soil(5);
  soil.lake[1] = 1;
  soil.channel[2] = 1;
  soil.snow[3] = 1;
  soil.cfgi[4] = 90.0;
  soil.saturated[5] = 1;
  for (size_t i = 1; i <= 5; ++i) {
    soil.h[i] = 0.01;
    soil.F[i] = 0.02;
    soil.theta0[i] = 0.3;
  }
  soil.step(3);
  const double expected_rate[] = {0.0, -1.0, -1.0, 0.0, 0.0, 0.0};
  for (size_t i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(soil.h[i], 0.01);
    EXPECT_DOUBLE_EQ(soil.F[i], 0.02);
    EXPECT_DOUBLE_EQ(soil.rate[i], expected_rate[i]);
  }
  EXPECT_DOUBLE_EQ(soil.theta0[1], 0.3);
  EXPECT_DOUBLE_EQ(soil.theta0[5], 0.45);  // saturated from below
}

TEST(GreenAmptRedistribution, HeadBoundaryCellKeepsDepthAndPassesItsInfiltration) {
  redist_soil soil(2);
  soil.boundary[1] = 3;
  soil.h[1] = soil.h[2] = 0.01;
  soil.step(1);
  soil.step(2);
  EXPECT_DOUBLE_EQ(soil.h[1], 0.01);
  EXPECT_NEAR(soil.boundary_volume, soil.F[1] * 100.0, 1e-12);
  EXPECT_DOUBLE_EQ(soil.F[1], soil.F[2]);
}

// A front that holds no water once gave 0/0; it now has nothing to redistribute.
TEST(GreenAmptRedistribution, FrontWithoutWaterFallsBackToThetaI) {
  redist_soil soil(1);
  soil.theta0[1] = 0.4;
  soil.step(2);
  EXPECT_DOUBLE_EQ(soil.theta0[1], 0.2);
  EXPECT_DOUBLE_EQ(soil.theta_out[1], 0.2);
}

TEST(GreenAmptRedistribution, LayerContentIsPorosityWhereTheWaterTableReachesTheGround) {
  const double A[] = {0.0, 6.0};
  const double B[] = {0.0, 10.0};
  const double phi[] = {0.0, 0.45};
  const double ground[] = {0.0, 100.0};
  const double table[] = {0.0, 100.5};
  const double thickness[] = {0.0, 0.1, 0.2, 0.3};
  redistribution_layers w{.A = A,
                          .B = B,
                          .D1 = 20.0,
                          .phi = phi,
                          .D2 = 50.0,
                          .D0 = 10.0,
                          .wt_elev = table,
                          .ground = ground,
                          .thickness = thickness,
                          .water_table = 1};
  for (int64_t layers : {2, 3}) {
    for (int64_t layer = 1; layer <= layers; ++layer) {
      EXPECT_DOUBLE_EQ(GAR_theta(1, layer, layers, w), 0.45);
    }
  }
  // Without a water table the zones' water spreads over their depths.
  w.water_table = 0;
  EXPECT_DOUBLE_EQ(GAR_theta(1, 1, 3, w), 0.3);
  EXPECT_DOUBLE_EQ(GAR_theta(1, 3, 3, w), 10.0 / 30.0);
}

// A water table inside the soil: each layer holds its share of the zone water plus the saturated
// part below the table, or is wholly saturated when the table is above the layer's top. Zones of
// D0 = 10, D1 = 20 and D2 = 50 cm hold A = 6 and B = 10 cm; porosity 0.45.
TEST(GreenAmptRedistribution, LayerBelowTheWaterTableAddsItsSaturatedPart) {
  const double A[] = {0.0, 6.0};
  const double B[] = {0.0, 10.0};
  const double phi[] = {0.0, 0.45};
  const double ground[] = {0.0, 100.0};
  const double thickness[] = {0.0, 0.1, 0.2, 0.3};
  const struct {
    int64_t layer, layers;
    double D1, D0, depth;  // depth: water table below the ground (m)
    double theta;
  } cases[] = {
      {1, 3, 20.0, 10.0, 1.0, 0.03 / 0.1},
      {1, 3, 20.0, 10.0, 0.05, (0.03 + 0.05 * 0.45) / 0.1},
      {2, 3, 20.0, 10.0, 1.0, 0.03 / 0.2},
      {2, 3, 20.0, 10.0, 0.15, (0.03 + 0.05 * 0.45) / 0.2},
      {2, 3, 20.0, 10.0, 0.05, 0.45},
      {3, 3, 20.0, 10.0, 1.0, 0.1 / 0.3},
      {3, 3, 20.0, 10.0, 0.3, (0.1 + 0.2 * 0.45) / 0.3},
      {3, 3, 20.0, 10.0, 0.15, 0.45},
      // Two layers whose top layer is the whole upper zone: layer 2 is the lower zone.
      {2, 2, 20.0, 20.0, 1.0, 0.1 / 0.2},
      {2, 2, 20.0, 20.0, 0.3, (0.1 + 0.2 * 0.45) / 0.2},
      {2, 2, 20.0, 20.0, 0.1, 0.2 * 0.45 / 0.2},
  };
  for (const auto& c : cases) {
    const double table[] = {0.0, 100.0 - c.depth};
    const redistribution_layers w{.A = A,
                                  .B = B,
                                  .D1 = c.D1,
                                  .phi = phi,
                                  .D2 = 50.0,
                                  .D0 = c.D0,
                                  .wt_elev = table,
                                  .ground = ground,
                                  .thickness = thickness,
                                  .water_table = 1};
    EXPECT_NEAR(GAR_theta(1, c.layer, c.layers, w), c.theta, 1e-12)
        << "layer " << c.layer << " of " << c.layers << ", table " << c.depth << " m down";
  }
}

TEST(FrozenSoil, ConductivityFallsFromKUnfrozenToAtMostOneMicronFrozen) {
  EXPECT_DOUBLE_EQ(K_frozen_soil(2e-5, 1.0), 2e-5);
  EXPECT_DOUBLE_EQ(K_frozen_soil(2e-5, 0.0), 1e-6);
  EXPECT_DOUBLE_EQ(K_frozen_soil(1e-7, 0.0), 1e-7);
  EXPECT_NEAR(K_frozen_soil(1e-4, 0.5), 1e-5, 1e-18);
}

}  // namespace

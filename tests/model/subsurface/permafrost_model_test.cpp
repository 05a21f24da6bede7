// The permafrost heat model and its couplings to the water methods.

#include "permafrost_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "allocators.h"
#include "soil_layers.h"

namespace {

// One soil class of one layer (Tf 0 C) with nodes at the given depths, and `cells` cells of
// that class; the tables are released with the record.
struct column {
  permalayered soil;
  long cells;
  long nodes;
  std::vector<long> mask, soil_class;
  double** T = nullptr;
  double** theta = nullptr;
  std::vector<double> snow, density, upper, work;

  column(const std::vector<double>& depths, long n_cells = 1)
      : cells(n_cells),
        nodes(static_cast<long>(depths.size())),
        mask(n_cells + 1, 1),
        soil_class(n_cells + 1, 1),
        snow(n_cells + 1, 0.0),
        density(n_cells + 1, 0.0),
        upper(n_cells + 1, 0.0),
        work(depths.size() + 1, 0.0) {
    for (double*** t : {&soil.Thick, &soil.Tfr, &soil.Wvol, &soil.Wunf, &soil.Tfr2, &soil.Bclv,
                        &soil.Cclv, &soil.Cond_th, &soil.Cond_fr, &soil.Cvol}) {
      d2_alloc(1, 2, t, "layer");  // a second layer for the columns that use one
    }
    d2_alloc(1, nodes, &soil.Depth, "Depth");
    l_alloc(&soil.Dn_nums, 1, "Dn_nums");
    l_alloc(&soil.Layer_nums, 1, "Layer_nums");
    d_alloc(&soil.P1, nodes + 1, "P1");
    d_alloc(&soil.Q1, nodes + 1, "Q1");
    soil.soil_count = 1;
    soil.depth_count = nodes;
    soil.Dn_nums[1] = nodes;
    soil.Layer_nums[1] = 1;
    for (long k = 1; k <= nodes; ++k) soil.Depth[1][k] = depths[static_cast<size_t>(k - 1)];
    soil.Thick[1][1] = depths.back() + 1.0;
    soil.Wvol[1][1] = 0.3;
    soil.Tfr2[1][1] = 0.05;
    soil.Bclv[1][1] = -0.5;
    soil.Cclv[1][1] = 1.0;
    soil.Cond_th[1][1] = 1.5;
    soil.Cond_fr[1][1] = 2.0;
    soil.Cvol[1][1] = 2e6;
    d2_alloc(n_cells, nodes, &T, "perma_tem");
    d2_alloc(n_cells, nodes, &theta, "THETA_GIPL");
  }
  ~column() {
    d2_free(&T);
    d2_free(&theta);
  }
  column(const column&) = delete;
  column& operator=(const column&) = delete;

  void step(long dt, double air, double run_snow = 0.0) {
    const permafrost_cells cells_of{.cell_count = cells,
                                    .permaf_mask = mask.data(),
                                    .soil_class = soil_class.data(),
                                    .soil = &soil};
    const gipl_state state{.perma_tem = T,
                           .cell_snowdepth = snow.data(),
                           .U1 = work.data(),
                           .cell_snowdensity = density.data(),
                           .upper_temp = upper.data(),
                           .THETA_GIPL = theta};
    GIPL(dt, cells_of, state,
         {.run_snowdepth = run_snow, .run_snowdensity = 200.0, .air_temp = air, .call_count = 1.0});
  }
};

TEST(PermafrostModelTest, NoElapsedTimeLeavesTheTemperatures) {
  column col({0.0, 1.0, 2.0});
  for (long k = 1; k <= 3; ++k) col.T[1][k] = -3.0;
  col.step(0, 10.0);
  for (long k = 1; k <= 3; ++k) EXPECT_EQ(col.T[1][k], -3.0);
}

TEST(PermafrostModelTest, GeothermalProfileUnderAFixedTopIsSteady) {
  column col({0.0, 1.0, 2.0, 3.0});
  for (long k = 1; k <= 4; ++k) col.T[1][k] = 5.0 + 0.015 * col.soil.Depth[1][k];
  col.step(86400, 5.0);
  for (long k = 1; k <= 4; ++k) {
    EXPECT_NEAR(col.T[1][k], 5.0 + 0.015 * col.soil.Depth[1][k], 1e-9) << k;
  }
}

TEST(PermafrostModelTest, SurfaceFollowsTheAirWithoutSnowOrWhenThawed) {
  column col({0.0, 0.5, 1.0, 2.0}, 2);
  for (long k = 1; k <= 4; ++k) col.T[1][k] = col.T[2][k] = -2.0;
  col.T[2][1] = 0.5;  // cell 2's top node is thawed
  col.step(3600, -10.0);
  EXPECT_DOUBLE_EQ(col.T[1][1], -10.0);
  EXPECT_DOUBLE_EQ(col.upper[1], -10.0);
  // Snow given for the run: the frozen top couples through the snow, the thawed one ignores it.
  column snowy({0.0, 0.5, 1.0, 2.0}, 2);
  for (long k = 1; k <= 4; ++k) snowy.T[1][k] = snowy.T[2][k] = -2.0;
  snowy.T[2][1] = 0.5;
  snowy.step(3600, -10.0, 0.5);
  EXPECT_GT(snowy.T[1][1], -10.0);
  EXPECT_DOUBLE_EQ(snowy.T[2][1], -10.0);
  EXPECT_DOUBLE_EQ(snowy.snow[1], 0.5);
}

TEST(PermafrostModelTest, PhaseChangeBandStartsAtExactlyTfMinusTheHalfWidth) {
  column col({0.0, 1.0});
  permalayered& s = col.soil;
  const double W = 0.3, cs = 2e6;
  const double edge = heatCapacity(s, 1, 0.5, -0.08, 0.0, 0);
  const double u = unfrWater(-0.08, 0.05, -0.5, 1.0);
  EXPECT_DOUBLE_EQ(
      edge, (W - u) * 1.671e8 / 0.08 + 0.5 * ((1e6 * u + cs + 500.0 * (W - u)) + (cs + 1e6 * W)));
  EXPECT_DOUBLE_EQ(s.Wunf[1][1], u);
  const double colder = heatCapacity(s, 1, 0.5, -0.09, 0.0, 0);
  EXPECT_LT(colder, edge / 10.0);
  EXPECT_DOUBLE_EQ(heatCapacity(s, 1, 0.5, 1.0, 0.0, 0), cs + 1e6 * W);
  EXPECT_DOUBLE_EQ(soilThermalConductivity(s, 1, 0.5, 0.0, 0.0, 0), 1.75);
  EXPECT_DOUBLE_EQ(soilThermalConductivity(s, 1, 0.5, 0.1, 0.0, 0), 1.5);
  EXPECT_EQ(numLayers(50.0, 1, s), 1);
  EXPECT_DOUBLE_EQ(
      snowProperties(1, std::vector<double>{0, 100}.data(), std::vector<double>{0, 0.5}.data()),
      0.5 / (0.018 + 0.087) + 1.0 / 15.14);
}

// Below the phase-change band the conductivity blends toward the frozen value by the ice
// fraction and the heat capacity counts ice and unfrozen water apart: at -1 C, u = 0.05 x 2^-0.5.
// A depth belongs to the first layer whose bottom it does not pass by more than 1 mm.
TEST(PermafrostModelTest, FrozenNodePropertiesAndLayerOfADepth) {
  column col({0.0, 1.0});
  permalayered& s = col.soil;
  const double u = 0.05 / std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(soilThermalConductivity(s, 1, 0.5, -1.0, 0.0, 0),
                   1.5 + (0.3 - u) / 0.3 * (2.0 - 1.5));
  EXPECT_DOUBLE_EQ(heatCapacity(s, 1, 0.5, -1.0, 0.0, 0), 2e6 + 500.0 * (0.3 - u) + 1e6 * u);
  EXPECT_DOUBLE_EQ(s.Wunf[1][1], u);
  // Mode 1 takes the given water content in place of the layer's.
  EXPECT_DOUBLE_EQ(heatCapacity(s, 1, 0.5, 1.0, 0.1, 1), 2e6 + 1e6 * 0.1);

  permalayered two;
  for (double*** t : {&two.Thick}) d2_alloc(1, 2, t, "layer");
  l_alloc(&two.Layer_nums, 1, "Layer_nums");
  two.Layer_nums[1] = 2;
  two.Thick[1][1] = 1.0;
  two.Thick[1][2] = 3.0;
  EXPECT_EQ(numLayers(0.0, 1, two), 1);
  EXPECT_EQ(numLayers(1.0009, 1, two), 1);
  EXPECT_EQ(numLayers(1.0011, 1, two), 2);
  EXPECT_EQ(numLayers(3.0009, 1, two), 2);
  EXPECT_EQ(numLayers(10.0, 1, two), 2);  // below the last layer: the last
}

// A thawed column (freezing point -5 C, air -4 C) has constant properties in each of its two
// layers (down to 0.25 m: conductivity 1, capacity 1.5e6 + 1e6 W; below: 1.5 and 2e6 + 1e6 W), so
// one sweep solves the implicit step exactly and the second changes nothing. The step's three
// equations, solved here by Cramer's rule: the surface under 0.5 m of snow (or held at the air),
// the middle node between spacings of 0.5 and 0.75 m, and the bottom with its geothermal gradient.
TEST(PermafrostModelTest, ThawedColumnStepSolvesTheImplicitHeatEquations) {
  for (const double snow : {0.5, 0.0}) {
    SCOPED_TRACE(snow);
    column col({0.0, 0.5, 1.25});
    permalayered& soil = col.soil;
    soil.Layer_nums[1] = 2;
    soil.Thick[1][1] = 0.25;
    soil.Thick[1][2] = 5.0;
    for (long l = 1; l <= 2; ++l) {
      soil.Tfr[1][l] = -5.0;
      soil.Wvol[1][l] = 0.3;
      soil.Cond_fr[1][l] = 2.0;
    }
    soil.Cond_th[1][1] = 1.0;
    soil.Cond_th[1][2] = 1.5;
    soil.Cvol[1][1] = 1.5e6;
    soil.Cvol[1][2] = 2e6;
    const double old[4] = {0.0, -2.0, -1.0, 0.5};
    for (long k = 1; k <= 3; ++k) col.T[1][k] = old[k];
    const double air = -4.0, dt = 3600.0, lam1 = 1.0, lam2 = 1.5;
    const double C1 = 1.5e6 + 0.3e6, C2 = 2e6 + 0.3e6;
    const double h0 = 0.5, h1 = 0.75, h2 = (h0 + h1) / 2.0;
    col.step(3600, air, snow);

    const double resistance = 0.5 / (0.018 + 8.7e-4 * 200.0) + 1.0 / 15.14;
    const double top = (lam1 + lam2) / 2.0;
    const double r = (1.0 / resistance) * h0 / top;
    const double c = 0.5 * h0 * h0 * C1 / (top * dt);
    const double A = top * dt / (C2 * h2 * h0), B = lam2 * dt / (C2 * h2 * h1);
    const double g3 = 0.5 * h1 * h1 * C2 / (lam2 * dt);
    double m[3][4] = {{1.0 + c + r, -1.0, 0.0, c * old[1] + r * air},
                      {-A, 1.0 + A + B, -B, old[2]},
                      {0.0, -1.0, 1.0 + g3, g3 * old[3] + 0.015 * h1}};
    if (snow == 0.0) {
      m[0][0] = 1.0;
      m[0][1] = 0.0;
      m[0][3] = air;
    }
    const auto det = [&m](int replaced) {
      double a[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = j == replaced ? m[i][3] : m[i][j];
      }
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(-1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(col.T[1][k + 1], det(k) / d, 1e-9) << k + 1;
    // The snow keeps the top off the air.
    EXPECT_EQ(col.T[1][1] > air + 0.5, snow > 0.0);
    EXPECT_DOUBLE_EQ(col.snow[1], snow);
    EXPECT_DOUBLE_EQ(col.density[1], 200.0);
  }
}

// Cells under an overland lake or a channel lake (markers from 1, with their switch on) are left
// alone; with the switch off they are stepped.
TEST(PermafrostModelTest, LakeCellsWithTheirSwitchOnAreSkipped) {
  struct lake_case {
    const char* what;
    long ov_flag, chan_flag;
    bool stepped;
  } const cases[] = {
      {"overland lake", 1, 0, false},
      {"channel lake", 0, 1, false},
      {"switches off", 0, 0, true},
  };
  for (const lake_case& k : cases) {
    SCOPED_TRACE(k.what);
    column col({0.0, 1.0, 2.0});
    for (long n = 1; n <= 3; ++n) col.T[1][n] = 1.0;
    std::vector<long> marker{0, 1};
    const permafrost_cells cells{.cell_count = 1,
                                 .permaf_mask = col.mask.data(),
                                 .soil_class = col.soil_class.data(),
                                 .soil = &col.soil,
                                 .ov_lake_flag = k.ov_flag,
                                 .ov_lake = marker.data(),
                                 .chan_lake_flag = k.chan_flag,
                                 .chan_lake = marker.data()};
    const gipl_state state{.perma_tem = col.T,
                           .cell_snowdepth = col.snow.data(),
                           .U1 = col.work.data(),
                           .cell_snowdensity = col.density.data(),
                           .upper_temp = col.upper.data(),
                           .THETA_GIPL = col.theta};
    GIPL(3600, cells, state, {.air_temp = 5.0, .call_count = 1.0});
    EXPECT_EQ(col.T[1][1] == 5.0, k.stepped);
    EXPECT_EQ(col.upper[1] == 5.0, k.stepped);
  }
}

TEST(PermafrostModelTest, HardFreezingStepEndsAndMaskedCellsKeepTheirTemperatures) {
  // A start inside the phase-change band under a warm air keeps the sweeps from converging
  // quickly; the step still ends finite, and the cell outside the mask is untouched.
  column col({0.0, 0.1, 0.2, 0.3}, 2);
  for (long k = 1; k <= 4; ++k) col.T[1][k] = col.T[2][k] = -0.05;
  col.mask[2] = 0;
  col.step(864000, 20.0);
  for (long k = 1; k <= 4; ++k) EXPECT_EQ(col.T[2][k], -0.05);
  for (long k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(col.T[1][k]));
  EXPECT_EQ(col.upper[2], 0.0);
}

TEST(PermafrostCouplingTest, IceImpedanceAndRichardsConductivities) {
  EXPECT_DOUBLE_EQ(ice_impedance_factor(0.0), 1.0);
  EXPECT_DOUBLE_EQ(ice_impedance_factor(-1.0), std::pow(1.0 / (1.0 + 0.49 * 1.22 * 1.22), 0.6667));
  column col({0.0, 0.5, 1.0});
  col.T[1][1] = 2.0;
  col.T[1][2] = -1.0;
  long** from = nullptr;
  long** to = nullptr;
  double** K = nullptr;
  double** K0 = nullptr;
  double** f = nullptr;
  l2_alloc(1, 3, &from, "from");
  l2_alloc(1, 3, &to, "to");
  d2_alloc(1, 3, &K, "K");
  d2_alloc(1, 3, &K0, "K0");
  d2_alloc(1, 3, &f, "f");
  const double dz[] = {0, 50, 50};  // cm
  GIPL_node_linkage_to_richards(1, col.mask.data(), col.soil_class.data(), 2, dz, to, from,
                                col.soil);
  EXPECT_EQ(to[1][1], 1);
  EXPECT_EQ(to[1][2], 2);
  EXPECT_EQ(to[1][3], 2);
  EXPECT_EQ(from[1][1], 2);  // Richards node 1 reaches 0.5 m: permafrost node 2
  EXPECT_EQ(from[1][2], 3);
  K[1][1] = K[1][2] = 0.5;
  const permafrost_links links{.factor = f,
                               .temperature = col.T,
                               .mask = col.mask.data(),
                               .soil_class = col.soil_class.data(),
                               .node_fromGIPL = from,
                               .soil = &col.soil};
  GIPLthermal_hydroconductivity_linkage(1, links, K, K0, 2);
  const double factor = ice_impedance_factor(-1.0);
  EXPECT_DOUBLE_EQ(f[1][1], factor);
  EXPECT_NEAR(K[1][1], std::exp(factor * std::log(0.5) + (1 - factor) * std::log(0.01)), 1e-15);
  EXPECT_EQ(K0[1][1], 0.5);
  EXPECT_EQ(K[1][2], 0.5);  // node 3 at 0 C is not frozen
  l2_free(&from);
  l2_free(&to);
  d2_free(&K);
  d2_free(&K0);
  d2_free(&f);
}

TEST(PermafrostCouplingTest, HorizonsAndThawedThickness) {
  column col({0.1, 0.2, 0.3, 0.4, 0.5});
  long** code = nullptr;
  long** rep = nullptr;
  l2_alloc(1, 5, &code, "code");
  l2_alloc(1, 5, &rep, "rep");
  // Every node lies above the 100 cm bottom of horizon 1.
  link_nodes_to_horizons(1, 1, col.soil, 100.0, 50.0, 0.0, code, rep);
  for (long h = 1; h <= 3; ++h) EXPECT_EQ(rep[1][h], 2) << h;
  for (long k = 1; k <= 5; ++k) EXPECT_EQ(code[1][k], 1) << k;
  l2_free(&code);
  l2_free(&rep);

  for (long k = 1; k <= 5; ++k) col.T[1][k] = -1.0;
  std::vector<double> thick(2, 9.0), ground(2, 100.0), table(2, 100.0), bottom(2, 99.0);
  Soil_thermal_GWTransmissivity_linkage(thick.data(), col.T, ground.data(), table.data(),
                                        bottom.data(), 1, col.mask.data(), col.soil_class.data(),
                                        col.soil);
  EXPECT_EQ(thick[1], 0.0);

  // Nodes at 0.1 .. 0.5 m under ground 100 (elevations 99.9 .. 99.5), the table at 99.95 and the
  // bottom at 99.55; T = 1, 2, -1 (frozen), 3, 10. Node 1 lies under a previous elevation (the
  // ground) above the table; node 2 adds (2 - 1) 0.1 / (2 + 0.059), node 4 (4 x 0.1) / 3.059;
  // node 5, the first below the bottom, adds (7 x 0.1) / 10.059 less its 0.05 m below the bottom.
  const double T[6] = {0.0, 1.0, 2.0, -1.0, 3.0, 10.0};
  for (long k = 1; k <= 5; ++k) col.T[1][k] = T[k];
  table[1] = 99.95;
  bottom[1] = 99.55;
  Soil_thermal_GWTransmissivity_linkage(thick.data(), col.T, ground.data(), table.data(),
                                        bottom.data(), 1, col.mask.data(), col.soil_class.data(),
                                        col.soil);
  EXPECT_NEAR(thick[1], 0.1 / 2.059 + 0.4 / 3.059 + (0.7 / 10.059 - 0.05), 1e-12);
}

}  // namespace

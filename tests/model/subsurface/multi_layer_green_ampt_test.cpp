#include "multi_layer_green_ampt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "soil_layers.h"

namespace {

// Soil 1: three horizons of K 2 cm/h, psi 10 cm, porosity 0.45, theta_i 0.2; horizons 1 and 2
// of `d1` and `d2` cm. Cells of 10 m.
struct layered_cells {
  explicit layered_cells(size_t cells, double d1 = 10.0, double d2 = 20.0)
      : h(cells + 1, 0.0),
        F(cells + 1, 0.0),
        Zf(cells + 1, 0.0),
        rate(cells + 1, -1.0),
        theta_rows(cells + 1, std::vector<double>(4, 0.2)),
        theta_i(cells + 1),
        soiltype(cells + 1, 1),
        channel(cells + 1, 0),
        boundary(cells + 1, 0),
        saturated(cells + 1, 0) {
    layered& soil = (*soils)[1];
    for (int L = 0; L < 3; ++L) {
      soil.hyd_cond[L] = 2.0;
      soil.suction_head[L] = 10.0;
      soil.porosity[L] = 0.45;
      soil.init_moisture[L] = 0.2;
    }
    soil.depth[0] = d1;
    soil.depth[1] = d2;
    for (size_t i = 0; i <= cells; ++i) theta_i[i] = theta_rows[i].data();
  }

  void step(double dt, err_struct& err) {
    multi_layer_cells c;
    c.n = static_cast<int64_t>(h.size()) - 1;
    c.dt = dt;
    c.soiltype = soiltype.data();
    c.F = F.data();
    c.rate = rate.data();
    c.h = h.data();
    c.Zf = Zf.data();
    c.soils = soils.get();
    c.theta_i = theta_i.data();
    c.channel_flag = 1;
    c.channel_marker = channel.data();
    c.boundary_flag = 1;
    c.boundary_type = boundary.data();
    c.boundary_volume = &boundary_volume;
    c.cell_size = 10.0;
    c.gw_saturated = saturated.data();
    c.permafrost_coupling = coupling;
    c.permafrost = links;
    inf_gna_multi(c, err);
  }

  std::unique_ptr<layered_soil_table> soils = std::make_unique<layered_soil_table>("layered soil");
  std::vector<double> h, F, Zf, rate;
  std::vector<std::vector<double>> theta_rows;
  std::vector<double*> theta_i;
  std::vector<long> soiltype, channel, boundary, saturated;
  double boundary_volume = 0.0;
  int64_t coupling = 0;
  permafrost_links links;
};

TEST(MultiLayerGreenAmpt, EachStepKeepsSurfacePlusInfiltratedWater) {
  layered_cells cells(3, 1.0, 2.0);
  err_struct err;
  const double rain[] = {0.0, 0.002, 0.02, 0.2};  // m per 10-minute step
  for (int s = 1; s <= 12; ++s) {
    std::vector<double> before(4);
    for (size_t i = 1; i <= 3; ++i) {
      cells.h[i] += rain[i];
      before[i] = cells.h[i] + cells.F[i];
    }
    cells.step(600.0, err);
    for (size_t i = 1; i <= 3; ++i) {
      EXPECT_NEAR(cells.h[i] + cells.F[i], before[i], 1e-15) << "cell " << i << " step " << s;
    }
  }
  // The heaviest rain drove its front through both thin horizons into the third.
  EXPECT_GT(cells.Zf[3], 3.0);
  EXPECT_GT(cells.h[3], 0.0);
}

// With horizon 1 only 1 cm deep, one ponded step carries the front past its bottom, into
// horizon 2.
TEST(MultiLayerGreenAmpt, FrontCrossingHorizonOneInOneStepLandsInHorizonTwo) {
  layered_cells cells(1, 1.0, 50.0);
  err_struct err;
  cells.h[1] = 0.1;
  cells.step(3600.0, err);
  ASSERT_GT(cells.F[1] * 100.0, 0.25);
  EXPECT_GT(cells.Zf[1], 1.0);
  EXPECT_LT(cells.Zf[1], 51.0);
  // The next step takes the harmonic mean of both horizons: a slower horizon 2 slows it.
  layered_cells slower(1, 1.0, 50.0);
  (*slower.soils)[1].hyd_cond[1] = 0.5;
  slower.h[1] = 0.1;
  slower.step(3600.0, err);
  EXPECT_DOUBLE_EQ(slower.F[1], cells.F[1]);
  cells.step(600.0, err);
  slower.step(600.0, err);
  EXPECT_LT(slower.rate[1], cells.rate[1]);
}

TEST(MultiLayerGreenAmpt, HorizonAtPorosityInfiltratesWithOnePercentDeficit) {
  layered_cells cells(1);
  cells.theta_rows[1][1] = 0.45;
  err_struct err;
  cells.h[1] = 1e-4;  // 0.01 cm, all of it enters
  cells.step(600.0, err);
  EXPECT_DOUBLE_EQ(cells.h[1], 0.0);
  EXPECT_NEAR(cells.Zf[1], 0.01 / (0.01 * 0.45), 1e-9);
}

TEST(MultiLayerGreenAmpt, DrySaturatedAndChannelCellsReportRateZeroAndKeepTheirWater) {
  layered_cells cells(3);
  cells.h[1] = 1e-19;
  cells.h[2] = cells.h[3] = 0.01;
  cells.saturated[2] = 1;
  cells.channel[3] = 1;
  err_struct err;
  cells.step(600.0, err);
  const double h0[] = {0.0, 1e-19, 0.01, 0.01};
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(cells.rate[i], 0.0) << i;
    EXPECT_DOUBLE_EQ(cells.h[i], h0[i]) << i;
    EXPECT_DOUBLE_EQ(cells.F[i], 0.0) << i;
  }
}

TEST(MultiLayerGreenAmpt, IterationThatNeverConvergesStopsNamingTheCell) {
  layered_cells cells(3);
  (*cells.soils)[2] = (*cells.soils)[1];
  (*cells.soils)[2].hyd_cond[0] = std::numeric_limits<double>::quiet_NaN();
  cells.soiltype[2] = cells.soiltype[3] = 2;
  for (size_t i = 1; i <= 3; ++i) cells.h[i] = 0.01;
  err_struct err;
  try {
    cells.step(600.0, err);
    FAIL() << "no stop";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_EQ(err.message.str(),
            "Error: the multi-layer Green-Ampt iteration of cell 2 did not converge in 1000 "
            "iterations.\n");
}

// Cells 1 and 2 under permafrost (node 1 represents every horizon) at +2 and -1 C, cell 3
// outside it, all ponded alike.
TEST(MultiLayerGreenAmpt, PermafrostCouplingSlowsOnlyTheFrozenCell) {
  layered_cells cells(3);
  cells.coupling = 1;
  permalayered record;
  double** factor = nullptr;
  double** T = nullptr;
  long** rep = nullptr;
  d2_alloc(3, 3, &factor, "factor");
  d2_alloc(3, 3, &T, "perma_tem");
  l2_alloc(3, 3, &rep, "node_fromGIPL");
  const long mask[4] = {0, 1, 1, 0};
  const long klass[4] = {0, 1, 1, 0};
  for (long i = 1; i <= 3; ++i) {
    for (long h = 1; h <= 3; ++h) rep[i][h] = 1;
  }
  T[1][1] = 2.0;
  T[2][1] = -1.0;
  cells.links = permafrost_links{factor, T, mask, klass, rep, &record};
  for (size_t i = 1; i <= 3; ++i) cells.h[i] = 0.1;
  err_struct err;
  cells.step(600.0, err);
  EXPECT_EQ(err.message.str(), "");
  EXPECT_EQ(cells.F[1], cells.F[3]) << "a thawed column infiltrates as without permafrost";
  EXPECT_GT(cells.F[2], 0.0);
  EXPECT_LT(cells.F[2], 0.9 * cells.F[1]);
  const double f = std::pow(1.0 / (1.0 + 0.49 * 1.22 * 1.22), 0.6667);
  for (long h = 1; h <= 3; ++h) {
    EXPECT_EQ(factor[1][h], 1.0);
    EXPECT_NEAR(factor[2][h], f, 1e-12);
  }
  d2_free(&factor);
  d2_free(&T);
  l2_free(&rep);
}

TEST(MultiLayerTheta, WaterTableAboveTheSurfaceSaturatesEveryLayer) {
  layered_cells cells(1);
  (*cells.soils)[1].porosity[1] = 0.4;
  const double A[] = {0.0, 2.0};
  const double B[] = {0.0, 5.0};
  const double ground[] = {0.0, 100.0};
  const double table[] = {0.0, 100.2};
  const double thickness[] = {0.0, 0.1, 0.2, 0.3};
  std::vector<double> theta_row(4, -1.0), porosity_row(4, -1.0);
  double* theta[] = {nullptr, theta_row.data()};
  double* porosity[] = {nullptr, porosity_row.data()};
  multi_theta(1, A, B, table, ground, thickness, 1, *cells.soils, cells.soiltype.data(), 3, theta,
              porosity);
  EXPECT_EQ(theta_row, (std::vector<double>{-1.0, 0.45, 0.45, 0.4}));
  multi_theta(1, A, B, table, ground, thickness, 1, *cells.soils, cells.soiltype.data(), 2, theta,
              porosity);
  EXPECT_DOUBLE_EQ(theta_row[2], 0.4);
  EXPECT_EQ(porosity_row, (std::vector<double>{-1.0, 0.45, 0.4, 0.4}));
}

// Without a water table the zone water spreads over the layers: two layers of 10 and 20 cm over
// horizons of 10 and 20 cm take the horizons' water depths.
TEST(MultiLayerTheta, WithoutWaterTableLayersHoldTheHorizonWater) {
  layered_cells cells(1);
  const double A[] = {0.0, 2.0};
  const double B[] = {0.0, 5.0};
  const double ground[] = {0.0, 100.0};
  const double thickness[] = {0.0, 0.1, 0.2};
  std::vector<double> theta_row(3), porosity_row(3);
  double* theta[] = {nullptr, theta_row.data()};
  double* porosity[] = {nullptr, porosity_row.data()};
  multi_theta(1, A, B, ground, ground, thickness, 0, *cells.soils, cells.soiltype.data(), 2, theta,
              porosity);
  EXPECT_DOUBLE_EQ(theta_row[1], 0.2);
  EXPECT_DOUBLE_EQ(theta_row[2], 0.25);
}

}  // namespace

namespace {

// Fn of K·dt = Fn − F0 − N·ln((Fn + N)/(F0 + N)) by bisection (cm, h).
double green_ampt_root(double K, double dt_h, double N, double F0) {
  double lo = F0;
  double hi = F0 + K * dt_h + 100.0;
  for (int it = 0; it < 200; ++it) {
    const double F = (lo + hi) / 2.0;
    (F - F0 - N * std::log((F + N) / (F0 + N)) < K * dt_h ? lo : hi) = F;
  }
  return (lo + hi) / 2.0;
}

// Horizons of K 2, 1, 0.5 cm/h, psi 10, 20, 30 cm and deficits 0.25, 0.15, 0.20, 10 and 20 cm
// deep; a front in each horizon, holding the water its depth implies, takes the series
// conductivity of the horizons above it and the deficit and suction of its own.
TEST(MultiLayerGreenAmpt, FrontTakesTheSeriesConductivityAndItsHorizonsDrive) {
  struct row {
    double Zf, F, K_eff, N, depth_of_F_offset, deficit, depth_base;
  };
  // F in cm; the new depth is depth_base + (Fn − offset) / deficit.
  const row rows[] = {
      {5.0, 1.25, 2.0, 2.5, 0.0, 0.25, 0.0},
      {15.0, 3.25, 15.0 / (5.0 / 1.0 + 10.0 / 2.0), 3.0, 2.5, 0.15, 10.0},
      {35.0, 6.5, 35.0 / (5.0 / 0.5 + 10.0 / 2.0 + 20.0 / 1.0), 6.0, 5.5, 0.20, 30.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.Zf);
    layered_cells cells(2);
    layered& soil = (*cells.soils)[1];
    const double K[3] = {2.0, 1.0, 0.5}, psi[3] = {10.0, 20.0, 30.0},
                 phi[3] = {0.45, 0.40, 0.35}, theta[3] = {0.2, 0.25, 0.15};
    for (int L = 0; L < 3; ++L) {
      soil.hyd_cond[L] = K[L];
      soil.suction_head[L] = psi[L];
      soil.porosity[L] = phi[L];
      for (size_t i = 1; i <= 2; ++i) cells.theta_rows[i][L + 1] = theta[L];
    }
    for (size_t i = 1; i <= 2; ++i) {
      cells.Zf[i] = r.Zf;
      cells.F[i] = r.F / 100.0;
    }
    cells.h[1] = 0.1;   // ponded
    cells.h[2] = 1e-4;  // 0.01 cm: all of it enters
    err_struct err;
    cells.step(600.0, err);
    const double dt_h = 600.0 / 3600.0;
    const double Fn = green_ampt_root(r.K_eff, dt_h, r.N, r.F);
    const double f = (r.N / Fn + 1.0) * r.K_eff;
    EXPECT_NEAR(cells.rate[1], f, 1e-6 * f);
    EXPECT_NEAR(cells.h[1], 0.1 - f * dt_h / 100.0, 1e-8);
    EXPECT_NEAR(cells.F[1], (r.F + f * dt_h) / 100.0, 1e-8);
    EXPECT_NEAR(cells.Zf[1], r.depth_base + (Fn - r.depth_of_F_offset) / r.deficit, 1e-4);

    EXPECT_NEAR(cells.rate[2], 0.01 / dt_h, 1e-9);
    EXPECT_EQ(cells.h[2], 0.0);
    EXPECT_NEAR(cells.F[2], (r.F + 0.01) / 100.0, 1e-15);
    EXPECT_NEAR(cells.Zf[2], r.Zf + 0.01 / r.deficit, 1e-12);
  }
}

}  // namespace

namespace {

// Head-boundary cells of types 2, 3 and 9 keep their water and pass what infiltrates to the
// boundary: the step's rate × dt when ponded, the whole surface water when it is short, nothing
// when dry. Type 8 is an ordinary cell.
TEST(MultiLayerGreenAmpt, HeadBoundaryCellsKeepTheirDepthAndBookWhatInfiltrates) {
  layered_cells cells(4);
  cells.boundary = {0, 2, 9, 3, 8};
  cells.h = {0.0, 0.1, 1e-4, 0.0, 0.1};
  err_struct err;
  cells.step(600.0, err);
  const double dt_h = 600.0 / 3600.0;
  const double Fn = green_ampt_root(2.0, dt_h, 2.5, 0.0);
  const double f = (2.5 / Fn + 1.0) * 2.0;
  EXPECT_NEAR(cells.rate[1], f, 1e-5 * f);
  EXPECT_EQ(cells.rate[1], cells.rate[4]);
  EXPECT_EQ(cells.h[1], 0.1);
  EXPECT_EQ(cells.h[2], 1e-4);
  EXPECT_NEAR(cells.h[4], 0.1 - f * dt_h / 100.0, 1e-7);
  EXPECT_EQ(cells.F[1], cells.F[4]);
  EXPECT_NEAR(cells.F[2], 1e-4, 1e-15);
  EXPECT_NEAR(cells.rate[2], 0.01 / dt_h, 1e-9);
  EXPECT_EQ(cells.rate[3], 0.0);
  // 100 m² cells: f·dt_h cm from cell 1 and the 0.01 cm of cell 2.
  EXPECT_NEAR(cells.boundary_volume, cells.rate[1] * dt_h / 100.0 * 100.0 + 1e-4 * 100.0, 1e-12);
}

// In long-term runs snow cover and a frozen-ground index above its threshold stop infiltration.
TEST(MultiLayerGreenAmpt, SnowAndFrozenGroundStopInfiltrationInLongTermRuns) {
  layered_cells cells(4);
  for (size_t i = 1; i <= 4; ++i) cells.h[i] = 0.1;
  const long snow[5] = {0, 1, 0, 0, 0};
  const double cfgi[5] = {0.0, 0.0, 0.0, 90.0, 83.0};
  multi_layer_cells c;
  c.n = 4;
  c.dt = 600.0;
  c.soiltype = cells.soiltype.data();
  c.F = cells.F.data();
  c.rate = cells.rate.data();
  c.h = cells.h.data();
  c.Zf = cells.Zf.data();
  c.soils = cells.soils.get();
  c.theta_i = cells.theta_i.data();
  c.cell_size = 10.0;
  c.gw_saturated = cells.saturated.data();
  c.long_term = 1;
  c.snow_flag = 1;
  c.snow_cover = snow;
  c.cfgi_flag = 1;
  c.cfgi = cfgi;
  c.cfgi_threshold = 83.0;
  err_struct err;
  inf_gna_multi(c, err);
  EXPECT_EQ(cells.rate[1], 0.0);  // snow
  EXPECT_EQ(cells.h[1], 0.1);
  EXPECT_GT(cells.rate[2], 0.0);
  EXPECT_EQ(cells.rate[3], 0.0);  // frozen
  EXPECT_EQ(cells.h[3], 0.1);
  EXPECT_EQ(cells.rate[4], cells.rate[2]);  // at the threshold, not above it
}

}  // namespace

namespace {

TEST(MultiLayerGreenAmpt, HeadBoundaryCellThatNeverConvergesStopsToo) {
  layered_cells cells(1);
  (*cells.soils)[1].hyd_cond[0] = std::numeric_limits<double>::quiet_NaN();
  cells.boundary[1] = 2;
  cells.h[1] = 0.01;
  err_struct err;
  EXPECT_THROW(cells.step(600.0, err), int);
  EXPECT_EQ(err.message.str(),
            "Error: the multi-layer Green-Ampt iteration of cell 1 did not converge in 1000 "
            "iterations.\n");
}

// Layers of 10, 20 and 30 cm over horizons of porosity 0.45 and 0.40 holding A = 2 cm and
// B = 5 cm, with the water table Z cm down: each layer's content by hand.
TEST(MultiLayerTheta, ContentOfEachLayerFollowsTheWaterTableDepth) {
  struct row {
    long layers;
    double Z;
    double theta[4];
  };
  const row rows[] = {
      {3, 5.0, {0, (5.0 * 0.45 + 2.0) / 10.0, 0.45, 0.40}},
      {3, 20.0, {0, 10.0 / 20.0 * 2.0 / 10.0, (10.0 * 2.0 / 20.0 + 10.0 * 0.45) / 20.0, 0.40}},
      {3, 45.0, {0, 2.0 / 3.0 / 10.0, 20.0 * 2.0 / 30.0 / 20.0, (5.0 + 15.0 * 0.40) / 30.0}},
      {3, 70.0, {0, 2.0 / 3.0 / 10.0, 20.0 * 2.0 / 30.0 / 20.0, 5.0 / 30.0}},
      {2, 5.0, {0, (2.0 + 5.0 * 0.45) / 10.0, 0.40, 0}},
      {2, 20.0, {0, 2.0 / 10.0, (5.0 + 10.0 * 0.40) / 20.0, 0}},
      {2, 40.0, {0, 2.0 / 10.0, 5.0 / 20.0, 0}},
  };
  layered_cells cells(1);
  (*cells.soils)[1].porosity[1] = 0.4;
  const double A[] = {0.0, 2.0};
  const double B[] = {0.0, 5.0};
  const double ground[] = {0.0, 100.0};
  const double thickness[] = {0.0, 0.1, 0.2, 0.3};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.layers << " layers, Z " << r.Z);
    const double table[] = {0.0, 100.0 - r.Z / 100.0};
    std::vector<double> theta_row(4, -1.0), porosity_row(4, -1.0);
    double* theta[] = {nullptr, theta_row.data()};
    double* porosity[] = {nullptr, porosity_row.data()};
    multi_theta(1, A, B, table, ground, thickness, 1, *cells.soils, cells.soiltype.data(),
                r.layers, theta, porosity);
    for (long L = 1; L <= r.layers; ++L) EXPECT_NEAR(theta_row[L], r.theta[L], 1e-9) << L;
    EXPECT_EQ(porosity_row[r.layers], 0.40);
    EXPECT_EQ(porosity_row[1], 0.45);
  }
}

}  // namespace

namespace {

// Under the permafrost coupling every horizon takes its own conductivity, reduced only where its
// representative node is frozen (-1 C): K' = K^f · 0.01^(1−f). Horizons of K 2, 1, 0.5 cm/h as
// above; cell 1 thawed with the front in horizon 2, cell 2 with horizon 2 frozen and the front
// in it, cell 3 with horizon 3 frozen and the front in it.
TEST(MultiLayerGreenAmpt, PermafrostCouplingReducesTheConductivityOfEachFrozenHorizon) {
  layered_cells cells(3);
  cells.coupling = 1;
  layered& soil = (*cells.soils)[1];
  const double K[3] = {2.0, 1.0, 0.5}, psi[3] = {10.0, 20.0, 30.0},
               phi[3] = {0.45, 0.40, 0.35}, theta[3] = {0.2, 0.25, 0.15};
  for (int L = 0; L < 3; ++L) {
    soil.hyd_cond[L] = K[L];
    soil.suction_head[L] = psi[L];
    soil.porosity[L] = phi[L];
    for (size_t i = 1; i <= 3; ++i) cells.theta_rows[i][L + 1] = theta[L];
  }
  permalayered record;
  double** factor = nullptr;
  double** T = nullptr;
  long** rep = nullptr;
  d2_alloc(3, 3, &factor, "factor");
  d2_alloc(3, 3, &T, "perma_tem");
  l2_alloc(3, 3, &rep, "node_fromGIPL");
  const long mask[4] = {0, 1, 1, 1};
  const long klass[4] = {0, 1, 1, 1};
  for (long i = 1; i <= 3; ++i) {
    for (long h = 1; h <= 3; ++h) {
      rep[i][h] = h;
      T[i][h] = 2.0;
    }
  }
  T[2][2] = -1.0;
  T[3][3] = -1.0;
  cells.links = permafrost_links{factor, T, mask, klass, rep, &record};
  const double Zf[4] = {0.0, 15.0, 15.0, 35.0}, F[4] = {0.0, 3.25, 3.25, 6.5};
  for (size_t i = 1; i <= 3; ++i) {
    cells.h[i] = 0.1;
    cells.Zf[i] = Zf[i];
    cells.F[i] = F[i] / 100.0;
  }
  err_struct err;
  cells.step(600.0, err);
  EXPECT_EQ(err.message.str(), "");

  const double fr = std::pow(1.0 / (1.0 + 0.49 * 1.22 * 1.22), 0.6667);
  const auto frozen = [fr](double k) { return std::pow(k, fr) * std::pow(0.01, 1.0 - fr); };
  const double K_eff[4] = {0.0, 15.0 / (5.0 / 1.0 + 10.0 / 2.0),
                           15.0 / (5.0 / frozen(1.0) + 10.0 / 2.0),
                           35.0 / (5.0 / frozen(0.5) + 10.0 / 2.0 + 20.0 / 1.0)};
  const double N[4] = {0.0, 3.0, 3.0, 6.0};
  const double dt_h = 600.0 / 3600.0;
  for (size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const double Fn = green_ampt_root(K_eff[i], dt_h, N[i], F[i]);
    const double f = (N[i] / Fn + 1.0) * K_eff[i];
    EXPECT_NEAR(cells.rate[i], f, 1e-6 * f);
    EXPECT_NEAR(cells.F[i], (F[i] + f * dt_h) / 100.0, 1e-8);
  }
  EXPECT_NEAR(factor[2][2], fr, 1e-12);
  EXPECT_NEAR(factor[3][3], fr, 1e-12);
  EXPECT_EQ(factor[1][2], 1.0);
  d2_free(&factor);
  d2_free(&T);
  l2_free(&rep);
}

}  // namespace

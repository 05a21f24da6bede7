#include "soil_moisture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "soil_layers.h"

namespace {

// Cells of a redistribution soil (porosity 0.45, theta_r 0.05, K 1e-6 m/s, lambda 0.3, field
// capacity 0.3, wilting point 0.1) with a 10 cm upper zone in a 40 cm root zone, one hour steps
// and a soil ET demand of 0.01 cm/h; the multi-layer soil 1 has the same horizons (K in cm/h)
// of 10 and 30 cm.
struct moisture_cells {
  explicit moisture_cells(size_t cells)
      : open_et(cells + 1, 0.0),
        soil_et(cells + 1, 0.01 / 3600.0),
        recharge(cells + 1, 0.0),
        h(cells + 1, 0.0),
        water(cells + 1, 0.0),
        A(cells + 1, 2.0),
        B(cells + 1, 6.0),
        D(cells + 1, 40.0),
        infiltrated(cells + 1, 0.0),
        evaporation(cells + 1, 0.0),
        upper(cells + 1, 0.0),
        lower(cells + 1, 0.0),
        map_recharge(cells + 1, 0.0),
        rain(cells + 1, 0.0),
        porosity(cells + 1, 0.45),
        theta_r(cells + 1, 0.05),
        K(cells + 1, 1e-6),
        lambda(cells + 1, 0.3),
        fc(cells + 1, 0.3),
        wp(cells + 1, 0.1),
        saturated(cells + 1, 0),
        boundary(cells + 1, 0),
        soiltype(cells + 1, 1) {
    layered& soil = (*soils)[1];
    for (int L = 0; L < 3; ++L) {
      soil.porosity[L] = 0.45;
      soil.residual_sat[L] = 0.05;
      soil.hyd_cond[L] = 0.36;
      soil.pore_index[L] = 0.3;
      soil.field_capacity[L] = 0.3;
      soil.wilting_point[L] = 0.1;
    }
    soil.depth[0] = 10.0;
    soil.depth[1] = 30.0;
  }

  soil_moisture_cells view() {
    soil_moisture_cells c;
    c.n = static_cast<int64_t>(h.size()) - 1;
    c.dt = 3600.0;
    c.open_water_et = open_et.data();
    c.soil_et = soil_et.data();
    c.recharge = recharge.data();
    c.h = h.data();
    c.soil_water = water.data();
    c.A = A.data();
    c.B = B.data();
    c.zone_depth = D.data();
    c.infiltrated = infiltrated.data();
    c.surface_evaporation = evaporation.data();
    c.upper_drainage = upper.data();
    c.lower_drainage = lower.data();
    c.map_recharge = map_recharge.data();
    c.gw_saturated = saturated.data();
    c.rainfall = rain.data();
    c.long_term = 1;
    c.boundary_flag = 1;
    c.boundary_type = boundary.data();
    c.infiltration_total = &infiltration_total;
    c.gw_et_total = &gw_et_total;
    c.porosity = porosity.data();
    c.theta_r = theta_r.data();
    c.K = K.data();
    c.lambda = lambda.data();
    c.field_capacity = fc.data();
    c.wilting_point = wp.data();
    c.upper_depth = 10.0;
    c.total_depth = 40.0;
    c.soils = soils.get();
    c.soiltype = soiltype.data();
    return c;
  }

  std::vector<double> open_et, soil_et, recharge, h, water, A, B, D, infiltrated, evaporation,
      upper, lower, map_recharge, rain, porosity, theta_r, K, lambda, fc, wp;
  std::vector<long> saturated, boundary, soiltype;
  std::unique_ptr<layered_soil_table> soils = std::make_unique<layered_soil_table>("layered soil");
  double infiltration_total = 0.0;
  double gw_et_total = 0.0;
};

// Zone water + recharge + soil ET = infiltration, cell by cell, over wet and dry zones, one and
// two zones, a zone thinner than the root zone (ET from groundwater) and water above porosity.
TEST(SoilMoisture, ZoneWaterRechargeAndEvapotranspirationBalanceTheInfiltration) {
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-layer" : "redistribution");
    moisture_cells cells(5);
    cells.infiltrated = {0.0, 0.0, 0.01, 0.05, 0.002, 0.0};
    cells.A = {0.0, 4.4, 3.5, 4.0, 2.0, 0.6};
    cells.B = {0.0, 13.0, 6.0, 12.0, 0.0, 2.0};
    cells.D = {0.0, 40.0, 40.0, 40.0, 6.0, 25.0};
    std::vector<double> before(6);
    for (size_t i = 1; i <= 5; ++i) before[i] = cells.A[i] + cells.B[i];
    err_struct err;
    soil_moisture_cells c = cells.view();
    const double et = multi ? soil_moisture_gna_multi(c, err) : soil_moisture(c);
    double balance = 0.0;
    for (size_t i = 1; i <= 5; ++i) {
      const double after = cells.A[i] + cells.B[i];
      EXPECT_NEAR(cells.water[i], after, 1e-12) << i;
      balance += after - before[i] + cells.recharge[i] - cells.infiltrated[i];
      EXPECT_LE(cells.A[i], 0.45 * (cells.D[i] < 10.0 ? cells.D[i] : 10.0) + 1e-12) << i;
      EXPECT_DOUBLE_EQ(cells.infiltrated[i], 0.0) << i;
    }
    EXPECT_NEAR(balance + et * 100.0, 6.2, 1e-9);
    EXPECT_NEAR(cells.infiltration_total, 0.062, 1e-15);
    EXPECT_GT(cells.gw_et_total, 0.0);  // the 6 and 25 cm zones lack root depth
    EXPECT_DOUBLE_EQ(cells.recharge[3], cells.map_recharge[3]);
  }
}

// Equally wet zones in cells 1 (permafrost at +1 C), 2 (at -1 C) and 3 (no permafrost): only the
// frozen cell drains more slowly.
TEST(SoilMoisture, MultiLayerPermafrostCouplingSlowsOnlyTheFrozenCell) {
  moisture_cells cells(3);
  cells.A = {0.0, 4.0, 4.0, 4.0};
  cells.B = {0.0, 12.0, 12.0, 12.0};
  permalayered record;
  double** factor = nullptr;
  double** T = nullptr;
  long** rep = nullptr;
  d2_alloc(3, 3, &factor, "factor");
  d2_alloc(3, 3, &T, "perma_tem");
  l2_alloc(3, 3, &rep, "node_fromGIPL");
  for (long i = 1; i <= 3; ++i) {
    for (long h = 1; h <= 3; ++h) rep[i][h] = 1;
  }
  T[1][1] = 1.0;
  T[2][1] = -1.0;
  const long mask[4] = {0, 1, 1, 0};
  const long klass[4] = {0, 1, 1, 0};
  soil_moisture_cells c = cells.view();
  c.permafrost_coupling = 1;
  c.permafrost = permafrost_links{factor, T, mask, klass, rep, &record};
  err_struct err;
  soil_moisture_gna_multi(c, err);
  EXPECT_EQ(cells.upper[1], cells.upper[3]);
  EXPECT_EQ(cells.lower[1], cells.lower[3]);
  EXPECT_GT(cells.lower[2], 0.0);
  EXPECT_LT(cells.upper[2], cells.upper[1]);
  EXPECT_LT(cells.lower[2], cells.lower[1]);
  d2_free(&factor);
  d2_free(&T);
  l2_free(&rep);
}

TEST(SoilMoisture, WaterAboveOrBelowTheZoneLimitsGoesToOrComesFromDrainage) {
  moisture_cells wet(1);
  wet.D[1] = 8.0;
  wet.A[1] = 3.5;
  wet.infiltrated[1] = 0.01;
  soil_moisture_cells c = wet.view();
  c.total_depth = 8.0;
  soil_moisture(c);
  EXPECT_DOUBLE_EQ(wet.A[1], 0.45 * 8.0);
  EXPECT_NEAR(wet.upper[1], 3.5 + 1.0 - 0.01 - 3.6, 1e-12);
  // One zone: what drains from it is the recharge.
  EXPECT_DOUBLE_EQ(wet.recharge[1], wet.upper[1]);
  EXPECT_DOUBLE_EQ(wet.lower[1], wet.upper[1]);

  // A long step drains far more than the zone holds above its residual content.
  moisture_cells draining(1);
  draining.D[1] = 8.0;
  draining.A[1] = 3.0;
  draining.soil_et[1] = 0.0;
  c = draining.view();
  c.total_depth = 8.0;
  c.dt = 1e7;
  soil_moisture(c);
  EXPECT_DOUBLE_EQ(draining.A[1], 0.05 * 8.0);
  EXPECT_NEAR(draining.recharge[1], 3.0 - 0.4, 1e-12);
}

TEST(SoilMoisture, RainingAndBoundaryCellsDrainWithoutEvapotranspiration) {
  moisture_cells cells(3);
  cells.rain[1] = 1e-3;
  cells.boundary[2] = 9;
  cells.A = {0.0, 4.0, 4.0, 4.0};
  cells.B = {0.0, 12.0, 12.0, 12.0};
  soil_moisture_cells c = cells.view();
  const double et = soil_moisture(c);
  EXPECT_DOUBLE_EQ(cells.A[1] + cells.B[1] + cells.recharge[1], 16.0);
  EXPECT_DOUBLE_EQ(cells.A[2] + cells.B[2] + cells.recharge[2], 16.0);
  EXPECT_GT(cells.recharge[1], 0.0);
  EXPECT_NEAR(et * 100.0, 16.0 - cells.A[3] - cells.B[3] - cells.recharge[3], 1e-12);
  EXPECT_GT(et, 0.0);
}

TEST(SoilMoisture, ZoneAtTheWaterTableSendsInfiltrationToRechargeAndTakesItsEt) {
  moisture_cells cells(2);
  cells.D = {0.0, 0.0, 0.0};
  cells.saturated[2] = 1;
  cells.infiltrated = {0.0, 0.01, 0.01};
  soil_moisture_cells c = cells.view();
  const double et = soil_moisture(c);
  EXPECT_EQ(cells.saturated[1], 1);
  EXPECT_NEAR(cells.recharge[1], 1.0 - 0.01, 1e-12);
  // Already saturated: ET from recharge, the infiltration kept for later.
  EXPECT_NEAR(cells.recharge[2], -0.01, 1e-12);
  EXPECT_DOUBLE_EQ(cells.infiltrated[2], 0.01);
  EXPECT_NEAR(et, 0.0002, 1e-15);
  EXPECT_NEAR(cells.gw_et_total, 0.0002, 1e-15);
}

// Without ET (rain) a saturated cell takes nothing from recharge: the multi-layer form passes
// its infiltration on, the redistribution form keeps it.
TEST(SoilMoisture, SaturatedCellWithoutEtPassesOnOrKeepsOnlyItsInfiltration) {
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-layer" : "redistribution");
    moisture_cells cells(1);
    cells.saturated[1] = 1;
    cells.rain[1] = 1e-3;
    cells.infiltrated[1] = 0.01;
    soil_moisture_cells c = cells.view();
    err_struct err;
    const double et = multi ? soil_moisture_gna_multi(c, err) : soil_moisture(c);
    EXPECT_DOUBLE_EQ(et, 0.0);
    EXPECT_DOUBLE_EQ(cells.recharge[1], multi ? 1.0 : 0.0);
    EXPECT_DOUBLE_EQ(cells.infiltrated[1], multi ? 0.0 : 0.01);
    EXPECT_DOUBLE_EQ(cells.gw_et_total, 0.0);
  }
}

TEST(SoilMoisture, ChannelAndLakeCellsAreLeftAlone) {
  moisture_cells cells(3);
  cells.infiltrated.assign(4, 0.01);
  const std::vector<long> channel = {0, 1, 0, 0};
  const std::vector<long> lake = {0, 0, 1, 0};
  soil_moisture_cells c = cells.view();
  c.channel_flag = 1;
  c.channel_marker = channel.data();
  c.olake_flag = 1;
  c.olake_marker = lake.data();
  soil_moisture(c);
  for (size_t i = 1; i <= 2; ++i) {
    EXPECT_DOUBLE_EQ(cells.A[i], 2.0) << i;
    EXPECT_DOUBLE_EQ(cells.recharge[i], 0.0) << i;
    EXPECT_DOUBLE_EQ(cells.infiltrated[i], 0.01) << i;
  }
  EXPECT_DOUBLE_EQ(cells.infiltrated[3], 0.0);
  EXPECT_DOUBLE_EQ(cells.infiltration_total, 0.01);  // cell 3 alone
}

TEST(SoilMoisture, OpenWaterEvaporatesBeforeTheSoil) {
  moisture_cells cells(2);
  cells.open_et.assign(3, 0.1 / 3600.0);
  cells.h = {0.0, 0.0005, 0.01};  // 0.05 cm, less than the 0.1 cm demand; 1 cm, more
  cells.A = {0.0, 4.0, 4.0};
  cells.B = {0.0, 12.0, 12.0};
  soil_moisture_cells c = cells.view();
  soil_moisture(c);
  EXPECT_DOUBLE_EQ(cells.h[1], 0.0);
  EXPECT_DOUBLE_EQ(cells.evaporation[1], 0.05);
  EXPECT_NEAR(cells.h[2], 0.009, 1e-15);
  EXPECT_DOUBLE_EQ(cells.evaporation[2], 0.1);
  // Half the step is left for the soil of cell 1; none for cell 2.
  EXPECT_LT(cells.A[1] + cells.B[1], cells.A[2] + cells.B[2]);
}

// A 10 cm upper zone over a 30 cm lower one shares the 0.01 cm demand by thickness and by each
// zone's moisture factor: (A - WP)/(FC - WP) (A 2 against 1 and 3 cm, B 6 against 3 and 9 cm)
// or, with Deardorff, water/FC. An 8 cm zone takes its factor unscaled and the rest of the demand
// from groundwater. 130 cells, so that the total adds more than one cell per block.
TEST(SoilMoisture, EvapotranspirationSharesTheDemandByZoneThicknessAndMoisture) {
  struct row {
    long deardorff;
    double ET1, ET2;  // two zones
    double single;    // the 8 cm zone's own share
  };
  const row rows[] = {{0, 0.01 * 0.5 * 0.25, 0.01 * 0.5 * 0.75, 0.01 * 0.75},
                      {1, 0.01 * (2.0 / 3.0) * 0.25, 0.01 * (6.0 / 9.0) * 0.75, 0.01 * 2.0 / 2.4}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.deardorff);
    const size_t n = 130;
    moisture_cells cells(n);
    cells.D[n] = 8.0;
    cells.B[n] = 0.0;
    soil_moisture_cells c = cells.view();
    c.deardorff = r.deardorff;
    const double et = soil_moisture(c);
    for (size_t i = 1; i < n; ++i) {
      ASSERT_NEAR(cells.A[i], 2.0 - r.ET1, 1e-12) << i;
      ASSERT_NEAR(cells.B[i], 6.0 - r.ET2, 1e-12) << i;
      ASSERT_DOUBLE_EQ(cells.recharge[i], 0.0) << i;  // both zones below field capacity
    }
    EXPECT_NEAR(cells.A[n], 2.0 - r.single, 1e-12);
    EXPECT_NEAR(cells.recharge[n], -(0.01 - r.single), 1e-12);
    EXPECT_NEAR(cells.gw_et_total, (0.01 - r.single) / 100.0, 1e-15);
    EXPECT_NEAR(et, ((n - 1) * (r.ET1 + r.ET2) + 0.01) / 100.0, 1e-14);
  }
}

// theta 0.4 drains at K Se^(3/lambda + 2), Se = 0.35/0.4: a lower zone at porosity passes on the
// upper zone's drainage; the multi-layer lower zone takes horizon 2's conductivity (0.36 cm/h),
// or, reaching into horizon 3 (0.09 cm/h), the geometric mean of the two. No ET (rain).
TEST(SoilMoisture, LowerZoneDrainsByItsHorizonsOrPassesOnTheUpperDrainageAtPorosity) {
  const double kr = std::pow(0.35 / 0.4, 3.0 / 0.3 + 2.0);
  moisture_cells redist(1);
  redist.rain[1] = 1e-3;
  redist.A[1] = 4.0;
  redist.B[1] = 0.45 * 30.0;
  soil_moisture_cells c = redist.view();
  soil_moisture(c);
  const double upper = 1e-6 * kr * 3600.0 * 100.0;
  EXPECT_NEAR(redist.upper[1], upper, 1e-12);
  EXPECT_NEAR(redist.recharge[1], upper, 1e-12);
  EXPECT_NEAR(redist.A[1], 4.0 - upper, 1e-12);
  EXPECT_DOUBLE_EQ(redist.B[1], 13.5);

  moisture_cells multi(2);
  multi.rain.assign(3, 1e-3);
  (*multi.soils)[1].hyd_cond[2] = 0.09;
  multi.D = {0.0, 50.0, 39.0};
  multi.B = {0.0, 0.4 * 40.0, 0.4 * 29.0};
  c = multi.view();
  err_struct err;
  soil_moisture_gna_multi(c, err);
  const double into_three = std::sqrt(0.36 * kr * 0.09 * kr);
  EXPECT_NEAR(multi.recharge[1], into_three, 1e-12);
  EXPECT_NEAR(multi.B[1], 16.0 - into_three, 1e-12);
  EXPECT_NEAR(multi.recharge[2], 0.36 * kr, 1e-12);
  EXPECT_NEAR(multi.B[2], 11.6 - 0.36 * kr, 1e-12);
  EXPECT_DOUBLE_EQ(multi.upper[1], 0.0);  // the upper zone is below field capacity
}

TEST(SoilMoisture, ThetaInitStaysInsideResidualContentAndPorosity) {
  const double porosity[] = {0.0, 0.45, 0.45, 0.45};
  const double theta_r[] = {0.0, 0.05, 0.3, 0.05};
  double theta[4] = {};
  theta_init(3, theta, porosity, theta_r, 0.2);
  EXPECT_DOUBLE_EQ(theta[1], 0.2);
  EXPECT_DOUBLE_EQ(theta[2], 0.31);
  theta_init(3, theta, porosity, theta_r, 0.5);
  EXPECT_DOUBLE_EQ(theta[3], 0.44);
}

}  // namespace

// The seepage pass of the infiltration step on the small watershed's four cells.

#include "seepage_pass.h"

#include <gtest/gtest.h>

#include "allocators.h"
#include "event_cycle_fixture.h"
#include "model_state.h"

namespace {

class SeepagePassTest : public EventCycleTest {
 protected:
  static constexpr double kDt = 600.0;
  static constexpr double kArea = 100.0;

  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    for (double** a : {&s.elev, &s.elevgw, &s.ks_map, &s.exfiltrate}) d_alloc(a, kCells, "cells");
    l_alloc(&s.yes_exfil, kCells, "cells");
    s.surface_saturated = 1;
    s.soil_moist_depth = 40.0;  // cm
    for (long i = 1; i <= kCells; ++i) {
      s.elev[i] = 100.0;
      s.ks_map[i] = 1e-6;
      s.h[i] = 0.01;
      s.yes_exfil[i] = 1;
    }
  }
  double surface_volume() const {
    double v = 0.0;
    for (long i = 1; i <= kCells; ++i) v += s_->h[i] * kArea;
    return v;
  }
};

TEST_F(SeepagePassTest, RisingWaterTableSeepsOnlyWhereItMaySeepAndTheVolumeIsBooked) {
  main_var_struct& s = *s_;
  s.elevgw[1] = 100.41;  // 0.4 m above the ponded surface
  s.elevgw[2] = 100.21;
  s.elevgw[3] = 99.0;  // below the ground: no loss without groundwater flow
  s.elevgw[4] = 101.0;
  s.yes_exfil[4] = 0;
  const double before = surface_volume();
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  // L = E x Ks / (soil depth in m) x dt.
  EXPECT_NEAR(s.h[1], 0.01 + 0.4 * 1e-6 / 0.4 * kDt, 1e-15);
  EXPECT_NEAR(s.h[2], 0.01 + 0.2 * 1e-6 / 0.4 * kDt, 1e-15);
  EXPECT_EQ(s.h[3], 0.01);
  EXPECT_EQ(s.h[4], 0.01);
  EXPECT_NEAR(surface_volume() - before, s.total_leakage_volume, 1e-12);
  // The water the surface gained is the run's exfiltration, which the reports print.
  EXPECT_NEAR(surface_volume() - before, s.exfiltration_volume, 1e-12);
  EXPECT_NEAR(s.exfiltrate[1], s.h[1] - 0.01, 1e-15);
}

TEST_F(SeepagePassTest, LossToTheAquiferEmptiesACellExactlyAndHeadBoundariesKeepTheirDepth) {
  main_var_struct& s = *s_;
  s.gw_simulation = 1;
  s.gw_leakage_rate = 36.0;  // cm/h: 0.06 m lost over the step
  s.ov_boundary = 1;
  l_alloc(&s.boundary_type, kCells, "cells");
  s.boundary_type[4] = 2;
  s.h[2] = 0.1;
  s.ov_bdy_head_in = 2.0;  // the boundary's earlier inflow
  for (long i = 1; i <= kCells; ++i) s.elevgw[i] = 99.0;
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  EXPECT_EQ(s.h[1], 0.0);  // 0.01 m ponded, 0.06 m asked
  EXPECT_NEAR(s.h[2], 0.04, 1e-15);
  EXPECT_EQ(s.h[4], 0.01);
  EXPECT_NEAR(s.ov_bdy_head_in, 2.0 + 0.01 * kArea, 1e-12);
  // Only the ponded water of the emptied cells is booked; the exfiltration total is net of it.
  EXPECT_NEAR(s.total_leakage_volume, -(0.01 + 0.06 + 0.01 + 0.01) * kArea, 1e-12);
  EXPECT_NEAR(s.exfiltration_volume, s.total_leakage_volume, 1e-12);
}

TEST_F(SeepagePassTest, BlockedAreaReducesTheBookedVolumeButNotTheRedistributionTotal) {
  main_var_struct& s = *s_;
  s.ovr_flow_block = 1;
  d_alloc(&s.ovr_flow_block_area_frac, kCells, "cells");
  s.ovr_flow_block_area_frac[1] = 0.25;
  for (long i = 1; i <= kCells; ++i) s.elevgw[i] = 99.0;
  s.elevgw[1] = 100.41;
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  const double l = 0.4 * 1e-6 / 0.4 * kDt;
  EXPECT_NEAR(s.exfiltrate[1], l, 1e-15);
  EXPECT_NEAR(s.total_leakage_volume, 0.75 * l * kArea, 1e-12);
}

TEST_F(SeepagePassTest, NothingMovesUntilAWaterTableReachesTheSurface) {
  main_var_struct& s = *s_;
  s.surface_saturated = 0;
  for (long i = 1; i <= kCells; ++i) s.elevgw[i] = 101.0;
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  EXPECT_EQ(s.total_leakage_volume, 0.0);
  EXPECT_EQ(s.h[1], 0.01);
}

// Seeping groundwater brings its concentration onto the surface, water lost to the ground takes
// the surface water's, and with soil transport only the soil column's volume grows.
TEST_F(SeepagePassTest, SeepageCarriesTheConcentrationOfTheWaterThatMoves) {
  main_var_struct& s = *s_;
  s.gw_simulation = 1;
  s.gw_leakage_rate = 0.36;  // cm/h: 6e-4 m lost over the step
  s.ov_con_trans = 1;
  s.num_constituents = 2;
  s.ov_exfil_source.add_arrays(2, 0.0, kCells);
  s.gw_conc.add_arrays(2, 5.0, kCells);
  s.ov_contam_conc.add_arrays(2, 3.0, kCells);
  d_alloc(&s.ov_exfil_vol, kCells, "ov_exfil_vol");
  for (long i = 1; i <= kCells; ++i) s.elevgw[i] = 99.0;
  s.elevgw[1] = 100.41;
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  const double seeped = 0.4 * 1e-6 / 0.4 * kDt * kArea;
  const double lost = -6e-4 * kArea;
  EXPECT_NEAR(s.ov_exfil_vol[1], seeped, 1e-12);
  EXPECT_NEAR(s.ov_exfil_vol[2], lost, 1e-12);
  for (long j = 1; j <= 2; ++j) {
    EXPECT_NEAR(s.ov_exfil_source[j][1], 5.0 * seeped, 1e-12);
    EXPECT_NEAR(s.ov_exfil_source[j][2], 3.0 * lost, 1e-12);
  }

  s.soil_con_trans = 1;
  s.soil_exfil_vol.add_cells(kCells, 0.0);
  for (long j = 1; j <= 2; ++j) s.ov_exfil_source[j][1] = 0.0;
  s.ov_exfil_vol[1] = 0.0;
  s.h[1] = 0.01;
  seepage_pass(s, seepage_variant::redistribution, kDt, err_);
  EXPECT_NEAR(s.soil_exfil_vol[1], seeped, 1e-12);
  EXPECT_EQ(s.ov_exfil_vol[1], 0.0);
  EXPECT_EQ(s.ov_exfil_source[1][1], 0.0);
}

// Multi-layer soils: the zone is the two horizons of the cell's soil (cm) and the rate is the
// first horizon's conductivity (cm/h): L = dt / 3600 x E x K / zone. Cell 4 may not seep, so
// the zone depth left behind is that of cell 3's soil.
TEST_F(SeepagePassTest, LayeredSoilsSeepThroughTheirFirstHorizonAndKeepTheLastZoneDepth) {
  main_var_struct& s = *s_;
  l_alloc(&s.soiltype, kCells, "cells");
  s.layered_soils[1].depth[0] = 30.0;
  s.layered_soils[1].depth[1] = 20.0;
  s.layered_soils[1].hyd_cond[0] = 0.36;
  s.layered_soils[2].depth[0] = 10.0;
  s.layered_soils[2].depth[1] = 35.0;
  s.layered_soils[2].hyd_cond[0] = 1.8;
  s.layered_soils[3].depth[0] = 100.0;
  s.soiltype[1] = s.soiltype[2] = 1;
  s.soiltype[3] = 2;
  s.soiltype[4] = 3;
  s.yes_exfil[4] = 0;
  s.ovr_flow_block = 1;
  d_alloc(&s.ovr_flow_block_area_frac, kCells, "cells");
  s.ovr_flow_block_area_frac[1] = 0.25;
  s.elevgw[1] = 100.41;
  s.elevgw[3] = 100.21;
  s.elevgw[4] = 101.0;
  const double l1 = kDt / 3600.0 * (0.4 * 0.36 / 50.0);
  const double l3 = kDt / 3600.0 * (0.2 * 1.8 / 45.0);
  for (const int64_t gw : {0, 1}) {
    SCOPED_TRACE(gw);
    s.gw_simulation = gw;
    s.gw_leakage_rate = 0.36;  // cm/h: 6e-4 m over the step, with groundwater flow only
    s.total_leakage_volume = 0.0;
    for (long i = 1; i <= kCells; ++i) {
      s.h[i] = 0.01;
      s.exfiltrate[i] = 0.5;  // seepage of earlier steps
    }
    s.elevgw[2] = s.elev[2] + s.h[2];  // the water table at the ponded surface: no rise
    seepage_pass(s, seepage_variant::multi_layer, kDt, err_);
    const double l2 = gw != 0 ? -6e-4 : 0.0;
    EXPECT_NEAR(s.h[1], 0.01 + l1, 1e-15);
    EXPECT_NEAR(s.h[2], 0.01 + l2, 1e-15);
    EXPECT_NEAR(s.h[3], 0.01 + l3, 1e-15);
    EXPECT_EQ(s.h[4], 0.01);
    // The blocked share leaves the cell's own total as well as the run's.
    EXPECT_NEAR(s.exfiltrate[1], 0.5 + 0.75 * l1, 1e-15);
    EXPECT_NEAR(s.total_leakage_volume, (0.75 * l1 + l2 + l3) * kArea, 1e-12);
    EXPECT_EQ(s.soil_moist_depth, 45.0);
  }
}

// Richards columns: with groundwater flow the rise of the step over the groundwater interval
// times the storage coefficient, without it E x mean K / column depth x dt / 3600, also when
// negative. Only cells flagged exactly 1 seep, and a head boundary keeps its depth.
TEST_F(SeepagePassTest, RichardsColumnsSeepByStorageOrByTheirColumnsConductivity) {
  main_var_struct& s = *s_;
  for (double** a : {&s.STOR, &s.avgks, &s.totaldz}) d_alloc(a, kCells, "cells");
  l_alloc(&s.boundary_type, kCells, "cells");
  s.ov_boundary = 1;
  s.boundary_type[4] = 9;
  s.gw_interval = 3600.0;
  s.gw_leakage_rate = 0.36;
  for (long i = 1; i <= kCells; ++i) {
    s.STOR[i] = 0.2;
    s.avgks[i] = 0.36;
    s.totaldz[i] = 200.0;
    s.elevgw[i] = 100.41;
  }
  s.elevgw[2] = 99.01;
  s.yes_exfil[3] = 2;
  // Cell 1 lies in a channel lake of a model with channel lakes.
  l_alloc(&s.lake_mask, kCells, "cells");
  s.chan_lakes = 1;
  s.lake_mask[1] = 1;
  struct row {
    int64_t gw;
    double rise, fall;  // L at E = 0.4 and at cell 2
  };
  for (const row& r : {row{1, 0.4 * kDt / 3600.0 * 0.2, -6e-4},
                       row{0, 0.4 * 0.36 / 200.0 * kDt / 3600.0, -1.0 * 0.36 / 200.0 / 6.0}}) {
    SCOPED_TRACE(r.gw);
    s.gw_simulation = r.gw;
    s.total_leakage_volume = s.ov_bdy_head_out = 0.0;
    for (long i = 1; i <= kCells; ++i) {
      s.h[i] = 0.01;
      s.exfiltrate[i] = 0.0;
    }
    seepage_pass(s, seepage_variant::richards, kDt, err_);
    EXPECT_EQ(s.h[1], 0.01);
    EXPECT_NEAR(s.h[2], 0.01 + r.fall, 1e-15);
    EXPECT_EQ(s.h[3], 0.01);
    EXPECT_EQ(s.h[4], 0.01);
    EXPECT_NEAR(s.ov_bdy_head_out, r.rise * kArea, 1e-12);
    EXPECT_NEAR(s.exfiltrate[2], r.fall, 1e-15);
    EXPECT_NEAR(s.total_leakage_volume, (r.rise + r.fall) * kArea, 1e-12);
  }
}

// Seepage under Richards columns reaches the constituent volumes only when the overland water
// carries constituents; the soil column's volume then grows beside the overland one.
TEST_F(SeepagePassTest, RichardsSeepageFeedsTheConstituentVolumesOnlyWithOverlandTransport) {
  main_var_struct& s = *s_;
  for (double** a : {&s.avgks, &s.totaldz, &s.ov_exfil_vol}) d_alloc(a, kCells, "cells");
  s.soil_exfil_vol.add_cells(kCells, 0.0);
  s.soil_con_trans = 1;
  for (long i = 1; i <= kCells; ++i) {
    s.avgks[i] = 0.36;
    s.totaldz[i] = 200.0;
    s.elevgw[i] = 99.0;
  }
  s.elevgw[1] = 100.41;
  const double v = 0.4 * 0.36 / 200.0 * kDt / 3600.0 * kArea;
  seepage_pass(s, seepage_variant::richards, kDt, err_);
  EXPECT_EQ(s.soil_exfil_vol[1], 0.0);
  EXPECT_EQ(s.ov_exfil_vol[1], 0.0);
  s.ov_con_trans = 1;
  s.h[1] = 0.01;
  s.ov_exfil_vol[1] = 1.0;  // the volume since the last constituent update
  seepage_pass(s, seepage_variant::richards, kDt, err_);
  EXPECT_NEAR(s.soil_exfil_vol[1], v, 1e-15);
  EXPECT_NEAR(s.ov_exfil_vol[1], 1.0 + v, 1e-15);
}

}  // namespace

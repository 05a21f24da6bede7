// The initial overland and soil constituent balances of two cells of 10 m: one wet, one dry.

#include "constituent_balances.h"

#include <gtest/gtest.h>

#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state.h"
#include "replace_io.h"

namespace {

class ConstituentBalancesTest : public ::testing::Test {
 protected:
  static constexpr long kCells = 2;
  static constexpr long kConstituents = 2;  // 1 contaminant, 2 nutrient

  // Cell 1 gets 0.01 m of water while the depth of cell 2 is left as allocated, which makes it the
  // dry cell. Overland transport is on here; soil transport and the infiltration method are left
  // to each test.
  void SetUp() override {
    s.ov_con_trans = 1;
    s.grid_size = 10.0;
    s.cell_count = kCells;
    s.num_constituents = kConstituents;
    s.mixing_layer_depth = 5.0;
    d_alloc(&s.h, kCells, "h");
    d_alloc(&s.phi_map, kCells, "phi_map");
    s.h[1] = 0.01;
    s.phi_map[1] = s.phi_map[2] = 0.45;
    for (flex_array_2d<double>* t : {&s.ov_contam_conc, &s.ov_contam_mass, &s.land_mass,
                                     &s.ov_decay_coef_grid, &s.ov_uptake_coef_grid,
                                     &s.soil_decay_rate}) {
      t->add_arrays(kConstituents, 0.0, kCells);
    }
    s.constituent_type.add_cells(kConstituents, kConstituentNone);
    s.constituent_type[1] = kContaminant;
    s.constituent_type[2] = kNutrientConstituent;
    for (auto* a : {&s.OV_MASS_INIT, &s.OV_LAND_MASS_INIT, &s.GLOBAL_MASS_INIT}) {
      a->add_cells(kConstituents, 0.0);
    }
    for (long i = 1; i <= kConstituents; ++i) {
      for (long j = 1; j <= kCells; ++j) {
        s.ov_contam_conc[i][j] = 5.0;
        s.land_mass[i][j] = 2.0;
        // Rates go in per day. Dividing by 86400 turns 8.64 into 1e-4 and 0.864 into 1e-5 per
        // second, the values the contaminant is checked against.
        s.ov_decay_coef_grid[i][j] = 8.64;
        s.ov_uptake_coef_grid[i][j] = 0.864;
      }
    }
  }
  // Fills the soil tables with -1, a value no mass or concentration takes, so an entry the code
  // leaves alone can be told from one set to zero.
  void soil_layers(long layers) {
    s.soil_con_trans = 1;
    s.soil_con_layers = layers;
    s.soil_mass.add_arrays(kConstituents, -1.0, kCells, layers);
    s.soil_conc.add_arrays(kConstituents, -1.0, kCells, layers);
  }
  // Turns a thrown integer code into a return value, with 0 for a normal finish, so that tests can
  // compare codes directly.
  int run() {
    try {
      init_ov_constituent_mb(s, err);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  // Has to stand before the model record, which is built with its address.
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;
};

// Depths are given in cm from the surface and come out in metres: 5 for mixing, 20 for the top and
// 40 for the moist depth give layers of 5, 20 - 5 = 15 and 40 - 20 = 20 cm.
TEST_F(ConstituentBalancesTest, RedistributionLaysOutThreeSoilLayers) {
  s.inf_redistribution = 1;
  s.top_layer_depth = 20.0;
  s.soil_moist_depth = 40.0;
  s.soil_con_layers = 3;
  ASSERT_EQ(run(), 0);
  const double thickness[] = {0.05, 0.15, 0.20};
  const double bottom[] = {0.05, 0.20, 0.40};
  for (long k = 1; k <= 3; ++k) {
    EXPECT_NEAR(s.soil_layer_thickness[k], thickness[k - 1], 1e-15) << k;
    EXPECT_NEAR(s.soil_layer_bottom[k], bottom[k - 1], 1e-15) << k;
  }
}

TEST_F(ConstituentBalancesTest, InitialMassesFollowFromConcentrationsAndSumToTheTotals) {
  s.inf_green_ampt = 1;
  soil_layers(1);
  ASSERT_EQ(run(), 0) << err.message.str();
  EXPECT_NEAR(s.ov_decay_coef_grid[1][1], 1e-4, 1e-18);
  EXPECT_NEAR(s.ov_uptake_coef_grid[1][2], 1e-5, 1e-18);
  EXPECT_NEAR(s.soil_decay_rate[1][1], 1e-4, 1e-18);
  EXPECT_DOUBLE_EQ(s.ov_contam_mass[1][1], 5.0) << "5 g/m3 over 0.01 m on 100 m2";
  EXPECT_EQ(s.ov_contam_mass[1][2], 0.0);
  EXPECT_EQ(s.ov_contam_conc[1][2], 0.0) << "a dry cell holds no concentration";
  for (long j = 1; j <= kCells; ++j) {
    // Solid fraction 1 - 0.45, times the value 2, the 0.05 m mixing layer, 100 m2 of cell and 2.65
    // for the solids: 14.575 per cell.
    EXPECT_NEAR(s.land_mass[1][j], 0.55 * 2 * 0.05 * 100 * 2.65, 1e-12);
    EXPECT_EQ(s.soil_mass[1][j][1], s.land_mass[1][j]);
    EXPECT_EQ(s.soil_conc[1][j][1], 2.0);
  }
  for (long i = 1; i <= kConstituents; ++i) {
    EXPECT_NEAR(s.GLOBAL_MASS_INIT[i], s.OV_MASS_INIT[i] + s.OV_LAND_MASS_INIT[i], 1e-15);
  }
  // The cell mass of 5 is in grams while the total is in kilograms, hence 0.005.
  EXPECT_NEAR(s.OV_MASS_INIT[1], 0.005, 1e-15);

  // The nutrient keeps its daily rates and gets no soil state; its land value is counted.
  EXPECT_EQ(s.ov_decay_coef_grid[2][1], 8.64);
  EXPECT_EQ(s.soil_mass[2][1][1], -1.0);
  // Each cell's land value of 2 is multiplied by 1000, while the total counts 2 + 2 = 4 in the
  // larger unit.
  EXPECT_EQ(s.land_mass[2][1], 2000.0);
  EXPECT_NEAR(s.OV_LAND_MASS_INIT[2], 4.0, 1e-12);
}

// An infiltration method is switched on as well, so the missing layers can only come from
// transport being off.
TEST_F(ConstituentBalancesTest, WithoutOverlandTransportNothingChanges) {
  s.ov_con_trans = 0;
  s.inf_green_ampt = 1;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(s.ov_decay_coef_grid[1][1], 8.64);
  EXPECT_EQ(s.land_mass[1][1], 2.0);
  EXPECT_EQ(s.soil_layer_thickness.num_cells, 0);
}

TEST_F(ConstituentBalancesTest, SoilConstituentsWithoutLayeredInfiltrationAreRefused) {
  for (const bool richards : {false, true}) {
    s.inf_richards = richards ? 1 : 0;
    s.soil_con_trans = 1;
    // The same error record serves both rounds, so the text is cleared to keep the first message
    // from satisfying the second search.
    err.message.str("");
    EXPECT_EQ(run(), 400);
    EXPECT_NE(err.message.str().find(
                  "the soil constituent layers need GREEN_AMPT, INF_REDIST or INF_LAYERED_SOIL"),
              std::string::npos)
        << err.message.str();
    EXPECT_EQ(s.ov_decay_coef_grid[1][1], 8.64) << "refused before anything changes";
  }
}

}  // namespace

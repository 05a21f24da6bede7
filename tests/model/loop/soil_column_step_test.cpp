// The soil-column member on a record of two cells of single-layer Green-Ampt soil (a 1 cm
// mixing layer) without soil-moisture accounting, holding a contaminant and a nutrient species.

#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "simulation_clock.h"
#include "soil_column_transport.h"
#include "sorbed_contaminants.h"

namespace {

constexpr double kMinute = 1.0 / 1440.0;

class SoilColumnStepTest : public ModelStateTest {
 protected:
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 2;
    s.grid_size = 10.0;
    s.soil_con_trans = 1;
    s.inf_green_ampt = 1;
    s.soil_con_layers = 1;
    s.mixing_layer_depth = 1.0;
    s.update_tolerance = kUpdateTolerance;
    for (double** a : {&s.bottomfav, &s.theta_all, &s.phi_map, &s.L1L2_Flux})
      d_alloc(a, 2, "cells");
    l_alloc(&s.yes_exfil, 2, "cells");
    d2_alloc(2, 1, &s.THETA, "THETA");
    malloc_basic_constituents(s, err_, 2, 2, false, nullptr);
    s.constituent_type[2] = kNutrientConstituent;
    s.soil_layer_thickness[1] = 0.01;
    for (long i = 1; i <= 2; ++i) {
      s.phi_map[i] = 0.45;
      s.theta_all[i] = 0.3;
      s.bottomfav[i] = 0.5;
      s.soil_exfil_vol[i] = 0.2;
      for (long c = 1; c <= 2; ++c) {
        s.soil_infil_mass[c][i] = 3.0;
        s.soil_decay_rate[c][i] = 1e-4;
        s.soil_mass[c][i][1] = 2.0;  // decay acts on what the column held before
      }
    }
    s.current_time = 10.0;
    s.soil_trans_last = 10.0 - kMinute;
    s.soil_trans_next = 10.0;
    s.infil_next_time = 10.0 + kMinute;
    s.sm_next_time = 0.0;  // no soil-moisture accounting
  }
};

TEST_F(SoilColumnStepTest, InfiltratedMassEntersTheColumnOnTheInfiltrationSchedule) {
  main_var_struct& s = *s_;
  mainloop_soil_contaminant(s, err_);
  for (long c = 1; c <= 2; ++c) {
    const double held = s.soil_mass[c][1][1] + s.soil_mass[c][2][1];
    EXPECT_NEAR(held + 1000.0 * s.SOIL_DECAY_MASS[c], 10.0, 1e-12) << c;
    EXPECT_NEAR(s.SOIL_INFIL_MASS[c], 0.006, 1e-15);
    EXPECT_DOUBLE_EQ(s.land_mass[c][1], s.soil_mass[c][1][1]);
    EXPECT_EQ(s.soil_infil_mass[c][1], 0.0);
  }
  EXPECT_EQ(s.SOIL_DECAY_MASS[2], 0.0);  // nutrient species do not decay in the soil
  EXPECT_GT(s.SOIL_DECAY_MASS[1], 0.0);
  EXPECT_EQ(s.soil_noflux, 0);
  EXPECT_DOUBLE_EQ(s.soil_trans_next, s.infil_next_time);
  EXPECT_EQ(s.bottomfav[1], 0.0);
  EXPECT_EQ(s.soil_exfil_vol[2], 0.0);
}

// Under soil-moisture accounting without groundwater, the 0.5 cm drained under each of the two
// cells of 100 m2 is recharge (2 x 0.5 / 100 x 100 = 1 m3) before the column clears it.
TEST_F(SoilColumnStepTest, DrainedWaterIsBookedAsRechargeBeforeTheColumnClearsIt) {
  main_var_struct& s = *s_;
  s.inf_moisture_state = 1;
  s.sm_next_time = 10.0 + kMinute;
  mainloop_soil_contaminant(s, err_);
  EXPECT_EQ(s.bottomfav[1], 0.0);
  EXPECT_EQ(s.bottomfav[2], 0.0);
  EXPECT_DOUBLE_EQ(s.total_recharge_volume, 1.0);
  EXPECT_DOUBLE_EQ(s.event_recharge_depth_sum, 1.0);
  EXPECT_DOUBLE_EQ(s.soil_trans_next, s.sm_next_time);
}

// Each exchange of the step is added, in kg, to the totals the run already holds, and cleared:
// 4 + 2 g exfiltrated by the contaminant feed its own overland row, 3 + 3 g infiltrated, 0.5 g
// taken up by the surface water in cell 1 and 0.25 g given back in cell 2. Without sediment
// transport the bed exchange is neither moved nor booked.
TEST_F(SoilColumnStepTest, ExchangesAreAddedToTheirTotalsInKilogramsAndCleared) {
  main_var_struct& s = *s_;
  s.water_soil_partition_coef[1] = 0.5;  // the contaminant sorbs; the nutrient never does
  for (long c = 1; c <= 2; ++c) {
    s.SOIL_EXFIL_MASS[c] = 1.0;
    s.event_soil_infil_mass[c] = 1.0;
  }
  s.soil_exfil_source[1][1] = 4.0;
  s.soil_exfil_source[1][2] = 2.0;
  s.soil_surface_exchange[1][1] = 0.5;
  s.soil_surface_exchange[1][2] = -0.25;
  s.sed_deposited_mass.add_arrays(2, 0.0, 2);
  s.SED_SOIL_ERODE_MASS.add_cells(2, 0.0);
  s.sed_deposited_mass[1][1] = 1.5;
  mainloop_soil_contaminant(s, err_);
  EXPECT_DOUBLE_EQ(s.SOIL_EXFIL_MASS[1], 1.006);
  EXPECT_DOUBLE_EQ(s.SOIL_EXFIL_MASS[2], 1.0);
  EXPECT_DOUBLE_EQ(s.ov_exfil_source[1][1], 4.0);
  EXPECT_DOUBLE_EQ(s.ov_exfil_source[1][2], 2.0);
  EXPECT_EQ(s.ov_exfil_source[2][1], 0.0);
  EXPECT_EQ(s.soil_exfil_source[1][1], 0.0);
  for (long c = 1; c <= 2; ++c) EXPECT_DOUBLE_EQ(s.event_soil_infil_mass[c], 1.006) << c;
  EXPECT_DOUBLE_EQ(s.event_soil_exchange_out[1], 0.0005);
  EXPECT_DOUBLE_EQ(s.event_soil_exchange_in[1], 0.00025);
  EXPECT_DOUBLE_EQ(s.SOIL_DLV_UPTAKE_MASS[1], 0.00025);
  EXPECT_EQ(s.soil_surface_exchange[1][2], 0.0);
  EXPECT_NEAR(s.soil_mass[1][1][1] + 1000.0 * s.SOIL_DECAY_MASS[1] / 2.0, 2.0 + 3.0 - 0.5, 1e-9);
  EXPECT_EQ(s.SED_SOIL_ERODE_MASS[1], 0.0);
  EXPECT_EQ(s.sed_deposited_mass[1][1], 1.5);
  EXPECT_DOUBLE_EQ(s.soil_diss_fraction[1][1][1], dissolved_fraction(0.5, 0.3, 0.45));
  EXPECT_EQ(s.soil_diss_fraction[2][1][1], 1.0);
}

TEST_F(SoilColumnStepTest, BedExchangeEntersTheTopLayerAndIsBookedOnce) {
  main_var_struct& s = *s_;
  s.sediment_contam = 1;
  if (s.THETA == nullptr) d2_alloc(2, 1, &s.THETA, "THETA");  // the layer water contents
  s.sed_deposited_mass.add_arrays(2, 0.0, 2);
  s.SED_SOIL_ERODE_MASS.add_cells(2, 0.0);
  s.event_sed_soil_erode_mass.add_cells(2, 0.0);
  s.sed_deposited_mass[1][1] = 1.5;   // deposition brought sorbed mass down
  s.sed_deposited_mass[1][2] = -5.0;  // erosion asked for more than the layer holds
  mainloop_soil_contaminant(s, err_);
  const double held = s.soil_mass[1][1][1] + s.soil_mass[1][2][1];
  EXPECT_NEAR(held + 1000.0 * (s.SOIL_DECAY_MASS[1] - s.SED_SOIL_ERODE_MASS[1]), 10.0, 1e-12);
  EXPECT_LT(s.SED_SOIL_ERODE_MASS[1], 0.0);
  EXPECT_GT(s.SED_SOIL_ERODE_MASS[1], -0.0035);  // the layer gave what it had, not 5 g
  EXPECT_DOUBLE_EQ(s.event_sed_soil_erode_mass[1], s.SED_SOIL_ERODE_MASS[1]);
  EXPECT_EQ(s.sed_deposited_mass[1][1], 0.0);
  EXPECT_EQ(s.sed_deposited_mass[1][2], 0.0);
}

TEST_F(SoilColumnStepTest, NothingMovesOffTheSchedule) {
  main_var_struct& s = *s_;
  s.soil_trans_next = 10.0 + kMinute;
  mainloop_soil_contaminant(s, err_);
  EXPECT_EQ(s.soil_mass[1][1][1], 2.0);
  EXPECT_EQ(s.soil_infil_mass[1][1], 3.0);
  EXPECT_EQ(s.bottomfav[1], 0.5);
}

// Layered soils: cell 1's first horizon (10 cm) lies below the 5 cm mixing depth, so its
// column has three layers; cell 2's (4 cm) does not, so it has two.
class LayeredSoilColumnTest : public ModelStateTest {
 protected:
  err_struct err_;

  void SetUp() override { fill(*s_); }

  void fill(main_var_struct& s) {
    s.cell_count = 2;
    s.grid_size = 10.0;
    s.soil_con_trans = 1;
    s.inf_multi_layer = 1;
    s.inf_moisture_state = 1;
    s.soil_con_layers = 3;
    s.mixing_layer_depth = 5.0;
    s.update_tolerance = kUpdateTolerance;
    s.layered_soils[1].depth[0] = 10.0;
    s.layered_soils[1].depth[1] = 20.0;
    s.layered_soils[1].porosity[0] = 0.4;
    s.layered_soils[1].porosity[1] = 0.3;
    s.layered_soils[2].depth[0] = 4.0;
    s.layered_soils[2].depth[1] = 20.0;
    s.layered_soils[2].porosity[0] = 0.5;
    s.layered_soils[2].porosity[1] = 0.35;
    for (double** a : {&s.bottomfav, &s.theta_all, &s.phi_map, &s.L1L2_Flux, &s.Ws1_L1, &s.Ws1_L2})
      d_alloc(a, 2, "cells");
    l_alloc(&s.yes_exfil, 2, "cells");
    l_alloc(&s.soiltype, 2, "cells");
    d2_alloc(2, 3, &s.THETA, "THETA");
    d2_alloc(2, 3, &s.THETAS, "THETAS");
    malloc_basic_constituents(s, err_, 1, 2, false, nullptr);
    s.water_soil_partition_coef[1] = 0.5;
    for (long i = 1; i <= 2; ++i) {
      s.soiltype[i] = i;
      s.phi_map[i] = 0.45;  // the single-layer porosity, which layered soils must not use
      s.Ws1_L1[i] = 2.0;
      s.Ws1_L2[i] = 4.0;
      s.L1L2_Flux[i] = 0.3;
      s.bottomfav[i] = 0.2;
      s.soil_infil_mass[1][i] = 3.0;
      s.soil_decay_rate[1][i] = 1e-4;
      for (long j = 1; j <= 3; ++j) s.soil_mass[1][i][j] = 2.0 * static_cast<double>(j);
    }
    s.soil_mass[1][2][3] = 7.0;  // beyond cell 2's column: never touched
    s.current_time = 10.0;
    s.soil_trans_last = 10.0 - kMinute;
    s.soil_trans_next = 10.0;
    s.sm_next_time = 10.0 + kMinute;
  }

  double column_mass(long i, long layers) const {
    double m = 0.0;
    for (long j = 1; j <= layers; ++j) m += s_->soil_mass[1][i][j];
    return m;
  }
};

TEST_F(LayeredSoilColumnTest, EachCellMovesMassThroughItsOwnLayersAndConservesIt) {
  main_var_struct& s = *s_;
  const double before = column_mass(1, 3) + column_mass(2, 2);
  mainloop_soil_contaminant(s, err_);
  const double after = column_mass(1, 3) + column_mass(2, 2);
  const double out = 1000.0 * (s.SOIL_GW_DOWN_MASS[1] + s.SOIL_DECAY_MASS[1]);
  EXPECT_NEAR(after, before + 6.0 - out, 1e-12 * before);
  EXPECT_GT(s.SOIL_GW_DOWN_MASS[1], 0.0);
  EXPECT_GT(s.SOIL_DECAY_MASS[1], 0.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_OUT[1], s.SOIL_GW_DOWN_MASS[1]);
  EXPECT_DOUBLE_EQ(s.event_soil_gw_down_mass[1], s.SOIL_GW_DOWN_MASS[1]);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_DECAY[1], s.SOIL_DECAY_MASS[1]);
  EXPECT_DOUBLE_EQ(s.event_soil_decay_mass[1], s.SOIL_DECAY_MASS[1]);
  EXPECT_EQ(s.soil_mass[1][2][3], 7.0);
  EXPECT_DOUBLE_EQ(s.land_mass[1][2], column_mass(2, 2));
  EXPECT_DOUBLE_EQ(s.soil_trans_next, s.sm_next_time);
}

TEST_F(LayeredSoilColumnTest, LayersTakeTheHorizonPorositiesAndThicknesses) {
  main_var_struct& s = *s_;
  mainloop_soil_contaminant(s, err_);
  // Water contents without a water table: cell 1 shares its 2 cm of the first horizon over the
  // two 5 cm layers above it, cell 2 holds its 2 cm in a 4 cm layer; the 4 cm of the second
  // horizon fill its 20 cm.
  struct layer_case {
    long cell, layer;
    double porosity, thickness, theta;
  };
  const layer_case cases[] = {{1, 1, 0.4, 0.05, 0.2},
                              {1, 2, 0.4, 0.05, 0.2},
                              {1, 3, 0.3, 0.2, 0.2},
                              {2, 1, 0.5, 0.04, 0.5},
                              {2, 2, 0.35, 0.2, 0.2}};
  for (const layer_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " layer " << c.layer);
    EXPECT_EQ(s.THETAS[c.cell][c.layer], c.porosity);
    EXPECT_DOUBLE_EQ(s.THETA[c.cell][c.layer], c.theta);
    EXPECT_EQ(s.soil_transport.theta[c.cell][c.layer], s.THETA[c.cell][c.layer]);
    EXPECT_DOUBLE_EQ(s.soil_diss_fraction[1][c.cell][c.layer],
                     dissolved_fraction(0.5, s.THETA[c.cell][c.layer], c.porosity));
    EXPECT_DOUBLE_EQ(
        s.soil_conc[1][c.cell][c.layer],
        soil_layer_conc(s.soil_mass[1][c.cell][c.layer], c.porosity, c.thickness, 100.0));
  }
}

// With groundwater on the drained water is the aquifer's recharge: the column moves its mass
// with it as it would without groundwater, leaves it for the aquifer's update and does not move
// mass with it again at its next step; only water drained since then carries mass.
TEST_F(LayeredSoilColumnTest, WithGroundwaterTheDrainedWaterStaysForTheAquiferAndCarriesMassOnce) {
  main_var_struct& s = *s_;
  replace_io rio;
  auto plain = std::make_unique<main_var_struct>(&rio);
  fill(*plain);
  mainloop_soil_contaminant(*plain, err_);
  s.gw_simulation = 1;
  mainloop_soil_contaminant(s, err_);
  const double first = s.SOIL_GW_DOWN_MASS[1];
  EXPECT_GT(first, 0.0);
  EXPECT_DOUBLE_EQ(first, plain->SOIL_GW_DOWN_MASS[1]);
  EXPECT_EQ(plain->bottomfav[1], 0.0);
  EXPECT_DOUBLE_EQ(s.bottomfav[1], 0.2);
  EXPECT_DOUBLE_EQ(s.bottomfav[2], 0.2);
  EXPECT_EQ(s.total_recharge_volume, 0.0);  // the aquifer's update books it

  // Without groundwater each step drains only its own water: none, then 0.1 cm.
  const auto next_step = [this](main_var_struct& m, double drained) {
    m.current_time = m.soil_trans_next;
    m.sm_next_time = m.current_time + kMinute;
    for (long i = 1; i <= 2; ++i) m.bottomfav[i] += drained;
    mainloop_soil_contaminant(m, err_);
  };
  for (const double drained : {0.0, 0.1, 0.0}) {
    next_step(*plain, drained);
    next_step(s, drained);
    EXPECT_DOUBLE_EQ(s.SOIL_GW_DOWN_MASS[1], plain->SOIL_GW_DOWN_MASS[1]) << drained;
  }
  EXPECT_GT(s.SOIL_GW_DOWN_MASS[1], first);
  EXPECT_DOUBLE_EQ(s.bottomfav[1], 0.3);
  EXPECT_DOUBLE_EQ(s.bottomfav[2], 0.3);
}

TEST_F(LayeredSoilColumnTest, SoilTypeOutsideTheTableIsRefused) {
  main_var_struct& s = *s_;
  for (long bad = 1; bad <= 2; ++bad) {
    for (long i = 1; i <= 2; ++i) s.soiltype[i] = i == bad ? main_var_struct::kSoilTypeEntries : i;
    EXPECT_THROW(mainloop_soil_contaminant(s, err_), int) << bad;
  }
  EXPECT_NE(err_.message.str().find("the soil type map"), std::string::npos);
}

}  // namespace

// The soil-column member on a record of two cells of single-layer Green-Ampt soil (a 1 cm
// mixing layer) without soil-moisture accounting, holding a contaminant and a nutrient species.

#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "replace_io.h"
#include "simulation_clock.h"

namespace {

constexpr double kMinute = 1.0 / 1440.0;

class SoilColumnStepTest : public ::testing::Test {
 protected:
  replace_io rio_;
  err_struct err_;
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);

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

TEST_F(SoilColumnStepTest, NothingMovesOffTheSchedule) {
  main_var_struct& s = *s_;
  s.soil_trans_next = 10.0 + kMinute;
  mainloop_soil_contaminant(s, err_);
  EXPECT_EQ(s.soil_mass[1][1][1], 2.0);
  EXPECT_EQ(s.soil_infil_mass[1][1], 3.0);
  EXPECT_EQ(s.bottomfav[1], 0.5);
}

}  // namespace

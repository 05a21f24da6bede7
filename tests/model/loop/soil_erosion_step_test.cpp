// The erosion part of the overland routing step on two still cells of 10 m (1 west, 2 east, the
// outlet) with a fine and a sand class, half each in the soil, 1 mm of water and 36 mm/h of
// rain: splash lifts soil and the still water lets everything in suspension settle, so every
// call's volumes follow by hand.

#include "soil_erosion_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "allocators.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"

namespace {

constexpr long kCells = 2;
constexpr double kDt = 10.0;
constexpr double kArea = 100.0;
constexpr double kDepth = 0.001;
// Suspended before the first call, m3, of the fine and of the sand class.
constexpr double kSuspended[kCells + 1] = {0.0, 0.002, 0.005};
constexpr double kSand[kCells + 1] = {0.0, 0.001, 0.0};

// The splash volume of one call: 36 mm/h lies in the band a = 3.75e-8, b = 1.5545; the default
// coefficient is 60, and 1 mm of water is below the damping depth 0.00124 x 36^0.182.
double splash_volume() {
  return 60.0 * 3.75e-8 * std::pow(36.0, 1.5545) * kDt * kArea / (998.2 * 2.65);
}

class SoilErosionStepTest : public ModelStateTest {
 protected:
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = kCells;
    s.grid_size = 10.0;
    s.outlet_cell = 2;
    s.outlet_slope = 0.001;
    s.adjust_elev = 1;
    s.sed_flags.num_classes = 2;
    s.sed_flags.tc_method = 2;
    s.num_fine_classes = 1;
    s.ov_sed = std::make_unique<ov_sed_var_struct>();
    ov_sed_var_struct& sed = *s.ov_sed;
    for (double** a : {&s.h, &s.ri, &s.qx, &s.qy, &s.elev, &s.phi_map, &sed.sed_K, &sed.splash_K,
                       &sed.detach_coef, &sed.detach_exp, &sed.detach_crit, &sed.qsx, &sed.qsy}) {
      d_alloc(a, kCells, "cells");
    }
    for (long** a : {&s.leftcon, &s.rightcon, &s.abovecon, &s.belowcon, &s.channel_cells}) {
      l_alloc(a, kCells, "cells");
    }
    s.rightcon[1] = 2;
    s.leftcon[2] = 1;
    for (double** a : {&sed.part_diam, &sed.spec_grav, &s.sed_fall, &s.sed_density}) {
      d_alloc(a, 2, "class");
    }
    l_alloc(&sed.sed_class, 2, "class");
    l_alloc(&s.sand, 2, "class");
    s.sand[2] = 1;
    for (long c = 1; c <= 2; ++c) {
      sed.part_diam[c] = c == 1 ? 0.01 : 0.2;
      sed.spec_grav[c] = 2.65;
      s.sed_fall[c] = c == 1 ? 0.01 : 0.03;
      s.sed_density[c] = 2.65e6;
      sed.sed_class[c] = c;
    }
    d3_alloc(kCells, 2, 4, &sed.sed_fract, "sed_fract");
    d3_alloc(kCells, 2, 4, &sed.vol_sed, "vol_sed");
    for (double*** a :
         {&sed.ov_qsvol, &s.ov_sed_vol_deposited, &s.ov_sed_vol_eroded, &s.ov_sed_vol_qsx,
          &s.ov_sed_vol_qsy, &s.ov_sed_conc, &s.ov_sed_vol_susp, &s.ov_vol_sed_susp}) {
      d2_alloc(kCells, 2, a, "cell classes");
    }
    for (long i = 1; i <= kCells; ++i) {
      s.h[i] = kDepth;
      s.ri[i] = 36.0;
      s.elev[i] = 5.0;
      s.phi_map[i] = 0.4;
      sed.sed_fract[i][1][1] = sed.sed_fract[i][2][1] = 0.5;
      sed.vol_sed[i][1][2] = kSuspended[i];
      sed.vol_sed[i][2][2] = kSand[i];
      s.ov_sed_vol_susp[i][1] = s.ov_sed_vol_susp[i][0] = kSuspended[i];
      s.ov_sed_vol_susp[i][2] = kSand[i];
    }
  }
};

// Whichever later step keeps the volumes, each call books only what it eroded and deposited:
// the first settles the suspended volumes and lifts soil, the second lifts loose material and
// settles it again, a net of 0. Soil, loose and suspended volume of a class sum to what was
// suspended at the start, so the net volume of every class stays that.
TEST_F(SoilErosionStepTest, BooksEachCallsNetVolumeOnceWhateverKeepsTheVolumes) {
  const double D = splash_volume();
  for (const int64_t soil : {0, 1}) {
    for (const int64_t sorbed : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "soil_con_trans " << soil << " sediment_contam " << sorbed);
      s_ = std::make_unique<main_var_struct>(&rio_);
      SetUp();
      main_var_struct& s = *s_;
      s.soil_con_trans = soil;
      s.sediment_contam = sorbed;
      // An earlier call's export, which waits for the sediment-bound step.
      if (sorbed != 0) s.ov_sed_outlet_volume = {0.003, 0.003, 0.0};
      const bool kept = soil != 0 || sorbed != 0;
      for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        erode_overland_soil(s, kDt);
        for (long i = 1; i <= kCells; ++i) {
          const double net[3] = {kSuspended[i] + kSand[i], kSuspended[i], kSand[i]};
          for (long c : {1, 2}) {
            const double* v = s.ov_sed->vol_sed[i][c];
            EXPECT_NEAR(v[1], -0.5 * D, 1e-15);  // parent soil, the first call only
            EXPECT_NEAR(v[2], 0.0, 1e-15);
            EXPECT_NEAR(v[3], net[c] + 0.5 * D, 1e-15);
          }
          for (long c : {0, 1, 2}) {
            EXPECT_NEAR(s.ov_sed->ov_qsvol[i][c], net[c], 1e-15);
            EXPECT_NEAR(s.ov_sed_vol_deposited[i][c] - s.ov_sed_vol_eroded[i][c],
                        kept ? net[c] : 0.0, 1e-15);
          }
          EXPECT_NEAR(s.ov_sed_vol_eroded[i][0], kept ? call * D : 0.0, 1e-15);
          EXPECT_NEAR(s.elev[i], 5.0 + net[0] / kArea, 1e-14);
        }
        if (sorbed != 0) {
          EXPECT_EQ(s.ov_sed_outlet_volume[1], 0.003);
        }
      }
    }
  }
}

// The sorbed share of a constituent settles with the sediment the erosion step deposited: with
// all of it settled, the bed takes the sorbed share at equilibrium on the suspended plus the
// splashed fine volume, the water the rest, and nothing stays sorbed.
TEST_F(SoilErosionStepTest, SorbedMassSettlesWithTheDepositedSediment) {
  main_var_struct& s = *s_;
  s.sediment_contam = 1;
  malloc_basic_constituents(s, err_, 1, kCells, false, nullptr);
  s.water_soil_partition_coef[1] = 2.0;
  constexpr double kTotal = 80.0;      // g, dissolved plus sorbed
  constexpr double kDissolved = 70.0;  // g
  for (long i = 1; i <= kCells; ++i) {
    s.sed_attached_mass[1][i] = kTotal;
    s.ov_contam_mass[1][i] = kDissolved;
  }
  s.current_time = s.ov_trans_next = 2.0;
  erode_overland_soil(s, kDt);
  mainloop_ov_sediment_contam(s, err_);

  const double D = splash_volume();
  for (long i = 1; i <= kCells; ++i) {
    SCOPED_TRACE(i);
    // The fine class takes half the splash; sand carries no sorbed mass.
    const double conc = 2.65e6 * (kSuspended[i] + 0.5 * D) / (kDepth * kArea);  // g/m3
    const double kd_c = 2.0 / 1e6 * conc;
    const double sorbed_share = kd_c / (1.0 + kd_c);
    const double bed = s.sed_deposited_mass[1][i];
    const double water = kDissolved + s.sed_source[1][i];
    const double sorbed = s.sed_attached_mass[1][i];
    EXPECT_NEAR(bed, kTotal * sorbed_share, 1e-10);
    EXPECT_NEAR(water, kTotal * (1.0 - sorbed_share), 1e-10);
    EXPECT_NEAR(sorbed, 0.0, 1e-10);
    EXPECT_NEAR(bed + water + sorbed, kTotal, 1e-10);
    EXPECT_EQ(s.ov_sed_vol_deposited[i][1], 0.0);  // spent by the update
    EXPECT_NEAR(s.ov_sed->ov_qsvol[i][1], kSuspended[i], 1e-15);
  }
  EXPECT_EQ(s.SED_OUT_MASS[1], 0.0);
}

}  // namespace

// The sediment-bound members: the grid step on two cells side by side (1 west, 2 east, the
// outlet) with a fine and a sand class and two identical contaminants, and the channel step on
// one link of two nodes with one fine class, or a single lake.

#include <gtest/gtest.h>

#include <memory>

#include "allocators.h"
#include "channel_network.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "simulation_clock.h"

namespace {

constexpr double kStepDays = 10.0 / 86400.0;

class OverlandSedimentContamTest : public ModelStateTest {
 protected:
  static constexpr long kCells = 2;
  static constexpr long kClasses = 2;
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = kCells;
    s.grid_size = 10.0;
    s.sediment_contam = 1;
    s.sed_flags.num_classes = kClasses;
    s.outlet_cell = 2;
    malloc_basic_constituents(s, err_, 2, kCells, false, nullptr);
    for (long k = 1; k <= 2; ++k) s.water_soil_partition_coef[k] = 1.0;
    for (double** a : {&s.h, &s.phi_map}) d_alloc(a, kCells, "cells");
    for (long** a : {&s.leftcon, &s.rightcon, &s.abovecon, &s.belowcon}) {
      l_alloc(a, kCells, "neighbours");
    }
    s.rightcon[1] = 2;
    s.leftcon[2] = 1;
    l_alloc(&s.sand, kClasses, "sand");
    s.sand[2] = 1;
    d_alloc(&s.sed_density, kClasses, "sed_density");
    s.sed_density[1] = s.sed_density[2] = 2.65e6;
    for (double*** t :
         {&s.ov_sed_conc, &s.ov_sed_vol_susp, &s.ov_vol_sed_susp, &s.ov_sed_vol_eroded,
          &s.ov_sed_vol_deposited, &s.ov_sed_vol_qsx, &s.ov_sed_vol_qsy}) {
      d2_alloc(kCells, kClasses, t, "cell classes");
    }
    s.ov_sed_outlet_volume.assign(kClasses + 1, 0.0);
    s.ov_sed = std::make_unique<ov_sed_var_struct>();
    d3_alloc(kCells, kClasses, 4, &s.ov_sed->vol_sed, "vol_sed");
    d3_alloc(kCells, kClasses, 4, &s.ov_sed->sed_fract, "sed_fract");
    for (long i = 1; i <= kCells; ++i) {
      s.h[i] = 0.1;
      s.phi_map[i] = 0.4;
      s.ov_sed_vol_susp[i][1] = s.ov_sed_vol_susp[i][0] = 0.01 * static_cast<double>(i);
      s.ov_sed->vol_sed[i][1][2] = 0.02;  // what the erosion step left suspended
      s.ov_sed->vol_sed[i][2][2] = 0.05;
      for (long k = 1; k <= 2; ++k) {
        s.sed_attached_mass[k][i] = 50.0 * static_cast<double>(i);
        s.ov_contam_mass[k][i] = 30.0;
      }
    }
    s.ov_sed_vol_qsx[1][1] = 0.004;
    s.ov_sed_vol_deposited[2][1] = 0.003;
    s.ov_sed_outlet_volume[1] = 0.001;
    s.current_time = s.ov_trans_next = 2.0;
  }

  // Everything of constituent k that the step must keep: cell totals, dissolved masses and
  // exchange sources, the bed and what left at the outlet. Between the transport step and this
  // one the totals also hold the dissolved mass; after it they hold the sorbed part.
  double held(long k) {
    main_var_struct& s = *s_;
    double sum = 1000.0 * s.SED_OUT_MASS[k];
    for (long i = 1; i <= kCells; ++i) {
      sum += s.sed_attached_mass[k][i] + s.sed_source[k][i] + s.ov_contam_mass[k][i] +
             s.sed_deposited_mass[k][i];
    }
    return sum;
  }
};

TEST_F(OverlandSedimentContamTest, ConservesMassAndLeavesEqualConstituentsEqual) {
  main_var_struct& s = *s_;
  const double before = held(1) - 60.0;  // the totals already include the dissolved mass
  mainloop_ov_sediment_contam(s, err_);
  EXPECT_NEAR(held(1), before, 1e-9 * before);
  EXPECT_GT(s.SED_OUT_MASS[1], 0.0);
  for (long i = 1; i <= kCells; ++i) {
    EXPECT_EQ(s.sed_attached_mass[1][i], s.sed_attached_mass[2][i]);
    EXPECT_EQ(s.sed_source[1][i], s.sed_source[2][i]);
    EXPECT_EQ(s.sed_sorbed_conc[1][i][1], s.sed_sorbed_conc[2][i][1]);
    // The split follows the erosion step's suspended volumes; the update's volumes are spent.
    EXPECT_DOUBLE_EQ(s.ov_sed_vol_susp[i][1], 0.02);
    EXPECT_DOUBLE_EQ(s.ov_sed_vol_susp[i][0], 0.02);
    for (long c = 0; c <= kClasses; ++c) {
      EXPECT_EQ(s.ov_sed_vol_qsx[i][c], 0.0);
      EXPECT_EQ(s.ov_sed_vol_deposited[i][c], 0.0);
    }
  }
  EXPECT_EQ(s.ov_sed_outlet_volume[1], 0.0);
}

TEST_F(OverlandSedimentContamTest, ZeroPartitionHandsTheWholeTotalToTheWater) {
  main_var_struct& s = *s_;
  s.water_soil_partition_coef[1] = 0.0;
  mainloop_ov_sediment_contam(s, err_);
  EXPECT_DOUBLE_EQ(s.sed_contam_work1[1][1], 1.0);
  EXPECT_NEAR(s.sed_attached_mass[1][1], 0.0, 1e-12);
  EXPECT_NEAR(s.sed_source[1][1], 50.0 - 30.0, 1e-12);
}

// The outlet's sorbed mass is booked into the run and event totals alike without channel
// routing; with it, the channel side takes the outlet volume and nothing is booked here.
TEST_F(OverlandSedimentContamTest, OutletTotalsAndVolumeFollowTheChannelRouting) {
  for (long routing : {0, 1}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.chan_explicit = routing;
    mainloop_ov_sediment_contam(s, err_);
    if (routing == 0) {
      EXPECT_GT(s.SED_OUT_MASS[1], 0.0);
      EXPECT_EQ(s.event_sed_out_mass[1], s.SED_OUT_MASS[1]);
      EXPECT_EQ(s.sed_contam_work2[1][2], 0.0);
      EXPECT_EQ(s.ov_sed_outlet_volume[1], 0.0);
    } else {
      EXPECT_EQ(s.SED_OUT_MASS[1], 0.0);
      EXPECT_EQ(s.event_sed_out_mass[1], 0.0);
      EXPECT_EQ(s.ov_sed_outlet_volume[1], 0.001);
    }
  }
}

// A cell of a lake keeps its total and gets no exchange amount, but its update volumes are
// spent like every other cell's.
TEST_F(OverlandSedimentContamTest, LakeCellIsLeftAloneButItsUpdateVolumesAreCleared) {
  main_var_struct& s = *s_;
  s.chan_lakes = 1;
  l_alloc(&s.lake_mask, kCells, "lake_mask");
  s.lake_mask[1] = 1;
  mainloop_ov_sediment_contam(s, err_);
  EXPECT_EQ(s.sed_attached_mass[1][1], 50.0);
  EXPECT_EQ(s.sed_source[1][1], 0.0);
  EXPECT_NE(s.sed_source[1][2], 0.0);
  EXPECT_EQ(s.ov_sed_vol_qsx[1][1], 0.0);
  EXPECT_EQ(s.ov_sed_vol_deposited[2][1], 0.0);
}

TEST_F(OverlandSedimentContamTest, DoesNothingWhenOffOrNotDue) {
  for (int off : {0, 1}) {
    if (off == 1) {
      s_ = std::make_unique<main_var_struct>(&rio_);
      SetUp();
    }
    main_var_struct& s = *s_;
    if (off == 0) s.sediment_contam = 0;
    if (off == 1) s.ov_trans_next = s.current_time + kStepDays;
    mainloop_ov_sediment_contam(s, err_);
    EXPECT_EQ(s.sed_attached_mass[1][2], 100.0);
    EXPECT_EQ(s.sed_source[1][2], 0.0);
    EXPECT_EQ(s.ov_sed_vol_qsx[1][1], 0.004);
  }
}

class ChannelSedimentContamTest : public ModelStateTest {
 protected:
  working_folder here_;  // the channel set-up opens its contaminant file in the working folder
  err_struct err_;

  // One link of two nodes, or a lake link when `lake` is set; one fine class.
  void build(bool lake) {
    main_var_struct& s = *s_;
    s.cell_count = 1;
    s.sediment_contam = 1;
    s.chan_con_trans = 1;
    s.sed_flags.num_classes = 1;
    s.num_fine_classes = 1;
    malloc_basic_constituents(s, err_, 1, 1, false, nullptr);
    s.water_soil_partition_coef[1] = 0.0;
    s.links = 1;
    s.maxnodes = 2;
    l_alloc(&s.nx, 1, "nx");
    l_alloc(&s.ltype, 1, "ltype");
    l_alloc(&s.dslink, 1, "dslink");
    l_alloc(&s.ndep, 1, "ndep");
    l_alloc(&s.lake2link, 1, "lake2link");
    l2_alloc(1, 1, &s.uslinks, "uslinks");
    d_alloc(&s.chan_dx, 1, "chan_dx");
    s.nx[1] = lake ? 1 : 2;
    s.ltype[1] = lake ? kLinkLake : kLinkTrapezoid;
    s.chan_dx[1] = 10.0;
    d2_alloc(2, 1, &s.area, "area");
    s.area[1][1] = s.area[2][1] = 1.0;
    if (lake) {
      s.chan_lakes = 1;
      s.num_lakes = 1;
      s.lake2link[1] = 1;
      s.lake_volume.assign(2, 0.0);
      for (double*** t : {&s.SS_conc_lake, &s.SS_vol_lake, &s.SS_vol_lake_settled_copy}) {
        d2_alloc(1, 1, t, "lake classes");
      }
    }
    setup_channel_contaminants(s, err_, nullptr);
    l_alloc(&s.sand, 1, "sand");
    d_alloc(&s.sed_density, 1, "sed_density");
    s.sed_density[1] = 2.65e6;
    s.ov_sed = std::make_unique<ov_sed_var_struct>();
    l_alloc(&s.ov_sed->sed_class, 1, "sed_class");
    s.ov_sed->sed_class[1] = 1;
    const long flat = static_cast<long>(s.num_flat_nodes);
    d2_alloc(flat, 2, &s.qsmax, "qsmax");
    d2_alloc(flat, 1, &s.chan_sed_conc, "chan_sed_conc");
    d3_alloc(2, 1, 1, &s.ch_wash_vol, "ch_wash_vol");
    s.update_tolerance = kUpdateTolerance;
    s.current_time = s.chan_trans_next = 2.0;
    s.chan_trans_last = 2.0 - kStepDays;
  }
};

TEST_F(ChannelSedimentContamTest, WhollyDissolvedNodeHandsItsSorbedRemainderToTheWater) {
  build(false);
  main_var_struct& s = *s_;
  const long n = chan_node_slot(1, 1, 2);
  s.chan_tot_node_mass[1][n] = 50.0;
  s.chan_node_mass[1][n] = 20.0;
  s.ch_wash_vol[1][1][1] = 0.001;
  mainloop_chan_sediment_contam(s, err_);
  EXPECT_DOUBLE_EQ(s.chan_node_fraction_dissolved[1][n], 1.0);
  EXPECT_DOUBLE_EQ(s.chan_node_sed_source_mass[1][n], 30.0);
  EXPECT_DOUBLE_EQ(s.chan_tot_node_mass[1][n], 0.0);
  EXPECT_DOUBLE_EQ(s.chan_sed_contam_node_conc[1][n][1], 0.0);

  // Not due: nothing changes.
  s.chan_tot_node_mass[1][n] = 50.0;
  s.chan_trans_next = s.current_time + kStepDays;
  mainloop_chan_sediment_contam(s, err_);
  EXPECT_DOUBLE_EQ(s.chan_node_sed_source_mass[1][n], 30.0);
  EXPECT_DOUBLE_EQ(s.chan_tot_node_mass[1][n], 50.0);
}

TEST_F(ChannelSedimentContamTest, LakeLosesTheSettledSorbedMassOnce) {
  build(true);
  main_var_struct& s = *s_;
  s.lake_tot_mass[1][1] = 100.0;
  s.lake_sed_contam_conc[1][1][1] = 30.0;
  s.SS_vol_lake_settled_copy[1][1] = 0.2;
  s.ov_lake_sed_source[1][1] = 4.0;
  s.chan_lake_sed_source[1][1] = 3.0;
  mainloop_chan_sediment_contam(s, err_);
  EXPECT_DOUBLE_EQ(s.lake_settled_sed_mass[1][1], 6.0);
  EXPECT_DOUBLE_EQ(s.lake_sed_contam_source[1][1], 101.0);  // wholly dissolved
  EXPECT_DOUBLE_EQ(s.OV_LAKE_SED_CONTAM_MASS[1], 0.004);
  EXPECT_DOUBLE_EQ(s.event_ov_lake_sed_contam_mass[1], 0.004);
  EXPECT_DOUBLE_EQ(s.CHAN_LAKE_SED_CONTAM_MASS[1], 0.003);
  EXPECT_DOUBLE_EQ(s.event_chan_lake_sed_contam_mass[1], 0.003);
  EXPECT_EQ(s.ov_lake_sed_source[1][1], 0.0);
  EXPECT_EQ(s.chan_lake_sed_source[1][1], 0.0);
  EXPECT_EQ(s.SS_vol_lake_settled_copy[1][1], 0.0);

  // The next step without new settling takes nothing more off the lake.
  s.lake_tot_mass[1][1] = 10.0;
  s.lake_sed_contam_conc[1][1][1] = 30.0;
  s.current_time = s.chan_trans_next = s.current_time + kStepDays;
  mainloop_chan_sediment_contam(s, err_);
  EXPECT_DOUBLE_EQ(s.lake_settled_sed_mass[1][1], 6.0);
  EXPECT_DOUBLE_EQ(s.lake_sed_contam_source[1][1], 111.0);
}

TEST_F(ChannelSedimentContamTest, SorbedMassLeavingTheOutletIsBookedInKilograms) {
  build(false);
  main_var_struct& s = *s_;
  const long first = chan_node_slot(1, 1, 2);
  const long outlet = chan_node_slot(1, 2, 2);
  s.chan_tot_node_mass[1][first] = 12.0;
  s.chan_tot_node_mass[1][outlet] = 40.0;
  s.chan_sed_contam_node_conc[1][first][1] = 2.0;
  s.chan_sed_contam_node_conc[1][outlet][1] = 5.0;
  s.qsmax[first][1] = 0.03;   // m3/s of sediment into the outlet node
  s.qsmax[outlet][1] = 0.01;  // and out of it
  mainloop_chan_sediment_contam(s, err_);
  // Over 10 s: 0.6 g from node 1 into the outlet, 0.5 g out of the network.
  EXPECT_NEAR(s.CHAN_OUTLET_SED_MASS[1], 0.5e-3, 1e-12);
  EXPECT_NEAR(s.event_chan_outlet_sed_mass[1], 0.5e-3, 1e-12);
  EXPECT_NEAR(s.GLOBAL_MASS_OUT[1], 0.5e-3, 1e-12);
  EXPECT_NEAR(s.attached_chan_flux[1][outlet], 0.05, 1e-9);
  EXPECT_NEAR(s.attached_chan_flux[1][first], 0.06, 1e-9);
  // Wholly dissolved: what the node holds after the move goes to the water.
  EXPECT_NEAR(s.chan_node_sed_source_mass[1][first], 12.0 - 0.6, 1e-9);
  EXPECT_NEAR(s.chan_node_sed_source_mass[1][outlet], 40.0 + 0.6 - 0.5, 1e-9);
}

}  // namespace

#include <gtest/gtest.h>

#include "allocators.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"

namespace {

class LakeSeepageBooking : public ModelStateTest {};

// The bed under the lake conducts as the soil of the infiltration method: the Green-Ampt map, or
// the top layer of a layered soil (3.6 cm/h, the same 1e-5 m/s).
TEST_F(LakeSeepageBooking, BooksEachVolumeOnceIntoTheLakeAndItsCells) {
  for (const bool layered_soil : {false, true}) {
    SCOPED_TRACE(layered_soil);
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& s = *s_;
    s.chan_explicit = 1;
    s.m_lake = 1;
    s.chan_lakes = 1;
    s.num_lakes = 1;
    if (layered_soil) {
      s.inf_multi_layer = 1;
      l_alloc(&s.soiltype, 3, "soiltype");
      s.soiltype[1] = s.soiltype[2] = 1;
      s.layered_soils[1].hyd_cond[0] = 3.6;
    } else {
      s.inf_green_ampt = 1;
    }
    s.cell_count = 2;
    s.grid_size = 10.0;
    l2_alloc(2, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    for (double** a : {&s.elev, &s.ks_map, &s.gst_qlake, &s.lake_source}) d_alloc(a, 3, "cell");
    l_alloc(&s.lake_mask, 3, "lake_mask");
    i3_alloc(2, 3, 3, &s.lake_search, "lake_search");
    s.lake_search[1][1][1] = 1;  // row 1, column 2: cell 2
    s.lake_search[1][2][1] = 2;
    s.elev[1] = s.elev[2] = 100.0;
    s.ks_map[1] = s.ks_map[2] = layered_soil ? 0.0 : 1e-5;
    s.lake_mask[2] = 1;
    s.lake_cells = {0, 1};
    s.lake_elev = {0.0, 101.0};
    s.Mlake = {0.0, 50.0};
    s.calc_loss = {0, 1};
    s.lake_volume = {0.0, 100.0};
    s.lake_in_dv = {0.0, 3.0};  // left by another member
    s.lake_out_dv = {0.0, 0.0};
    err_struct err;
    const double dt = 600.0;
    groundwater_stream_exchange(s, err, dt);

    const double lost = 1.0 * (1e-5 / 0.5) * 10.0 * dt * 10.0;  // depth · K/t · g · dt · g
    EXPECT_NEAR(s.lake_volume[1], 100.0 - lost, 1e-12);
    EXPECT_NEAR(s.lake_source[2], -lost, 1e-12);
    EXPECT_EQ(s.lake_source[1], 0.0);
    EXPECT_DOUBLE_EQ(s.lake_in_total, 3.0);
    EXPECT_DOUBLE_EQ(s.event_lake_in, 3.0);
    EXPECT_NEAR(s.lake_out_total, lost, 1e-12);
    EXPECT_NEAR(s.event_lake_out, lost, 1e-12);
    EXPECT_EQ(s.lake_in_dv[1], 0.0);
    EXPECT_EQ(s.lake_out_dv[1], 0.0);
  }
}

}  // namespace

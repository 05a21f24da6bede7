// The close of an event whose closing lake step floods a cell: the mass that cell hands to the
// lake is in the lake and in the event's overland flux to lakes when the balance is formed.

#include "channel_constituent_steps.h"
#include "event_cycle_fixture.h"

namespace {

class LakeEventCloseTest : public EventCycleTest {
 protected:
  // A level-pool lake at 99.5 m over cell 1 (ground 99 m) holding 50 m3 and 500 g, whose last
  // channel step brought 60 m3; cell 2 (ground 100 m) holds 1 cm of water at 30 g/m3, cell 3
  // (ground 101 m) and cell 4 20 g each.
  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    s.ov_con_trans = 1;
    s.chan_con_trans = 1;
    s.chan_lakes = 1;
    s.num_lakes = 1;
    s.num_constituents = 1;
    s.constituent_type.add_cells(1, kContaminant);
    l2_alloc(2, 5, &s.mask, "mask");
    for (long c = 1; c <= kCells; ++c) s.mask[1][c] = c;
    d_alloc(&s.elev, kCells, "elev");
    l_alloc(&s.lake_mask, kCells, "lake_mask");
    l_alloc(&s.new_flooded_grid, kCells, "new_flooded_grid");
    i3_alloc(2, 3, 4, &s.lake_search, "lake_search");
    for (long p = 1; p <= 3; ++p) {
      s.lake_search[1][1][p] = 1;
      s.lake_search[1][2][p] = p;
      s.elev[p] = 98.0 + p;
    }
    s.elev[4] = 101.0;
    s.lake_mask[1] = 1;
    s.numpts = {0, 3};
    s.lake_cells = {0, 1};
    s.yes_static_lake = {0, 0};
    s.yes_defined_curve_lake = {0, 0};
    s.numrate = {0, 0};
    s.lake_elev = {0.0, 99.5};
    s.lake_area = {0.0, 100.0};
    s.prevlake_volume = {0.0, 50.0};
    s.lake_volume = {0.0, 110.0};
    s.lake_in_dv = {0.0, 0.0};
    s.lake_out_dv = {0.0, 0.0};
    for (flex_array_2d<double>* t : {&s.ov_contam_mass, &s.ov_contam_conc, &s.land_mass}) {
      t->add_arrays(1, 0.0, kCells);
    }
    for (flex_array_2d<double>* t : {&s.lake_mass, &s.lake_conc, &s.lake_ov_inflow_mass}) {
      t->add_arrays(1, 0.0, 1);
    }
    for (flex_array_1d<double>* a :
         {&s.OV_MASS_FINAL, &s.GLOBAL_MASS_FINAL, &s.OV_LAND_MASS_FINAL, &s.LAKE_OV_INFLOW_MASS,
          &s.event_lake_ov_inflow_mass, &s.event_lake_mass_final, &s.CHAN_MASS_FINAL,
          &s.CHAN_TOT_NODE_MASS}) {
      a->add_cells(1, 0.0);
    }
    s.lake_mass[1][1] = 500.0;
    s.lake_conc[1][1] = 10.0;
    s.h[2] = 0.01;
    s.ov_contam_mass[1][2] = 30.0;
    s.ov_contam_conc[1][2] = 30.0;
    for (long c : {3, 4}) {
      s.h[c] = 0.01;
      s.ov_contam_mass[1][c] = 20.0;
      s.ov_contam_conc[1][c] = 20.0;
    }
  }
};

TEST_F(LakeEventCloseTest, CellFloodedByTheClosingLakeStepHandsItsMassToTheLakeAtOnce) {
  main_var_struct& s = *s_;
  s.event_balance_due = 1;
  balance();
  // 60 m3 raise the lake 0.5 m to cell 2's ground and flood it; its 1 m3 of water joins the
  // lake (111 m3 over two cells, 0.055 m higher), short of cell 3 at 101 m.
  ASSERT_EQ(s.lake_mask[2], 1);
  EXPECT_EQ(s.lake_mask[3], 0);
  EXPECT_NEAR(s.lake_volume[1], 111.0, 1e-12);
  EXPECT_NEAR(s.lake_elev[1], 100.055, 1e-12);
  // Cell 2's 30 g are in the lake, not pending for a transport step the event never has.
  EXPECT_EQ(s.lake_ov_inflow_mass[1][1], 0.0);
  EXPECT_NEAR(s.lake_mass[1][1], 530.0, 1e-12);
  EXPECT_NEAR(s.lake_conc[1][1], 530.0 / 111.0, 1e-12);
  EXPECT_NEAR(s.event_lake_ov_inflow_mass[1], 0.030, 1e-15);
  EXPECT_NEAR(s.LAKE_OV_INFLOW_MASS[1], 0.030, 1e-15);
  EXPECT_NEAR(s.event_lake_mass_final[1], 0.530, 1e-15);
  // The overland's 70 g: 40 g stay on cells 3 and 4, 30 g went to the lake.
  EXPECT_NEAR(s.OV_MASS_FINAL[1], 0.040, 1e-15);
  EXPECT_NEAR(s.OV_MASS_FINAL[1] + s.event_lake_ov_inflow_mass[1], 0.070, 1e-15);
}

// The lake's exchange of the last channel step joins the run's and the event's totals, on top
// of what the event had exchanged before, and is emptied; the lake's volume closes the event.
TEST_F(LakeEventCloseTest, LastExchangeJoinsTheTotalsAndIsEmptied) {
  main_var_struct& s = *s_;
  s.lake_in_dv[1] = 3.0;
  s.lake_out_dv[1] = 2.0;
  s.event_lake_in = 1.0;
  s.lake_in_total = 10.0;
  s.event_lake_out = 0.5;
  s.lake_out_total = 5.0;
  s.event_balance_due = 1;
  balance();
  EXPECT_EQ(s.lake_exchange_seen, 1);
  // 3 m3 of the channel step and the 1 m3 of the cell the closing lake step floods.
  EXPECT_DOUBLE_EQ(s.event_lake_in, 1.0 + 3.0 + 1.0);
  EXPECT_DOUBLE_EQ(s.lake_in_total, 10.0 + 3.0 + 1.0);
  EXPECT_DOUBLE_EQ(s.event_lake_out, 2.5);
  EXPECT_DOUBLE_EQ(s.lake_out_total, 7.0);
  EXPECT_EQ(s.lake_in_dv[1], 0.0);
  EXPECT_EQ(s.lake_out_dv[1], 0.0);
  EXPECT_DOUBLE_EQ(s.lake_volume_end, s.lake_volume[1]);
}

TEST_F(LakeEventCloseTest, WithoutChannelTransportThePendingMassIsLeftAlone) {
  main_var_struct& s = *s_;
  s.chan_con_trans = 0;
  s.lake_ov_inflow_mass[1][1] = 30.0;
  close_lake_overland_inflow(s);
  EXPECT_EQ(s.lake_ov_inflow_mass[1][1], 30.0);
  EXPECT_EQ(s.lake_mass[1][1], 500.0);
}

}  // namespace

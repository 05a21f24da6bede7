// Wash load: face volumes limited by their sources, shared junction draws, the outlet face,
// lakes that are too small to hold suspension, settling in lakes, and the network's volume
// balance through a lake and a structure.
#include <gtest/gtest.h>

#include <vector>

#include "channel_sediment_fixture.h"

namespace {

// One lake cell (cell 1 at row 1, column 2 of a 10 m grid) under lake 1.
struct lake_cell {
  node_cube vol_sed{3, 4, 5};
  node_table<long> mask{3, 4};
  std::vector<long> lake_mask{0, 1};
  std::vector<double> elev{0.0, 98.0};
  std::vector<long> rows{0, 1}, cols{0, 2};
  std::vector<long*> search_rows{nullptr, rows.data(), cols.data()};
  std::vector<long**> search{nullptr, search_rows.data(), nullptr};

  void attach(sediment_chain& c) {
    mask.get()[1][2] = 1;
    c.numpts[1] = 1;
    c.lakes.vol_sed = vol_sed.get();
    c.lakes.lake_mask = lake_mask.data();
    c.lakes.lake_search = search.data();
    c.lakes.elev = elev.data();
    c.lakes.mask = mask.get();
    c.lakes.cell_count = 1;
    c.lakes.grid_size = 10.0;
  }
};

TEST(WashFaces, NeverCarryMoreThanTheSourceHoldsAndTheOutletFaceNeverTurnsInwards) {
  sediment_chain c(1, 3, 100.0, 0.001);
  node_table<double> flux(c.flats, 3);
  for (long i = 1; i <= 3; ++i) {
    c.SS_node_conc_vol.get()[c.flat(1, i)][1] = 0.01;
    c.ch_wash_vol.get()[i][1][1] = 0.02;
  }
  c.qp_vol_sed.get()[1][1] = 10.0;   // asks 0.1 of node 1
  c.qp_vol_sed.get()[2][1] = -10.0;  // asks 0.1 of node 3, upstream
  c.qp_vol_sed.get()[3][1] = -1.0;   // the outlet face, inwards
  compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                 c.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 1)][1], 0.02);
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 2)][1], -0.02);
  EXPECT_EQ(flux.get()[c.flat(1, 3)][1], 0.0);

  c.qp_vol_sed.get()[3][1] = 1.0;
  compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                 c.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 3)][1], 0.01);
}

TEST(WashFaces, ReverseJunctionFlowsTogetherNeverTakeMoreThanTheHeadNodeHolds) {
  // Links 1 and 2 both join link 3, whose head node holds 0.04.
  sediment_chain c(3, 2, 100.0, 0.001);
  c.dslink[1] = 3;
  c.ndep[2] = 0;
  c.ndep[3] = 2;
  c.uslinks.get()[3][1] = 1;
  c.uslinks.get()[3][2] = 2;
  node_table<double> flux(c.flats, 3);
  c.SS_node_conc_vol.get()[c.flat(3, 1)][1] = 0.01;
  c.ch_wash_vol.get()[1][3][1] = 0.04;
  c.qp_vol_sed.get()[2][1] = -2.0;  // asks 0.02
  c.qp_vol_sed.get()[2][2] = -3.0;  // asks 0.03
  compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                 c.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 2)][1], -0.02);
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(2, 2)][1], -0.02);
}

TEST(WashLakes, LakeOfAHundredMillionthCubicMetreOrLessSettlesAllItHolds) {
  sediment_chain c(2, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 1e-8);
  c.SS_vol_lake.get()[1][1] = 0.5;
  c.SS_conc_vol_lake.get()[1][1] = 3.0;
  c.run_wash();
  EXPECT_DOUBLE_EQ(c.SS_vol_lake_settled.get()[1][1], 0.5);
  EXPECT_EQ(c.SS_vol_lake.get()[1][1], 0.0);
  EXPECT_EQ(c.SS_conc_vol_lake.get()[1][1], 0.0);
  EXPECT_EQ(c.SS_conc_lake.get()[1][1], 0.0);
}

TEST(WashLakes, SettlingTakesTheFallShareOfTheWaterColumnOntoTheLakeCell) {
  sediment_chain c(2, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 1000.0);  // 2 m over the cell
  lake_cell cell;
  cell.attach(c);
  c.SS_vol_lake.get()[1][1] = 1.0;
  c.SS_conc_vol_lake.get()[1][1] = 0.001;
  c.run_wash();
  // 1e-4 m/s x 60 s over 2 m settles 0.003 of the 200 m3 column's suspension.
  const double settled = 0.003 * 200.0 * 0.001;
  EXPECT_NEAR(c.SS_vol_lake_settled.get()[1][1], settled, 1e-15);
  EXPECT_NEAR(cell.vol_sed.get()[1][1][3], settled, 1e-15);
  EXPECT_NEAR(c.SS_vol_lake.get()[1][1], 1.0 - settled, 1e-15);
  EXPECT_NEAR(c.SS_conc_vol_lake.get()[1][1], (1.0 - settled) / 1000.0, 1e-15);
  EXPECT_NEAR(c.SS_conc_lake.get()[1][1], (1.0 - settled) * 998200.0 * 2.65 / 1000.0, 1e-9);
}

TEST(WashTransport, NetworkVolumeEqualsLateralInputThroughALakeAndAStructure) {
  // Link 1 feeds lake 1 (link 2), which drains through a structure (link 3) into link 4.
  sediment_chain c(4, 3, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 800.0);
  c.ltype[3] = kLinkStructure;
  lake_cell cell;
  cell.attach(c);
  const long transport[] = {1, 4};
  double lateral = 0.0;
  double outlet = 0.0;
  double settled = 0.0;
  for (int step = 0; step < 40; ++step) {
    for (long k = 1; k <= 4; ++k) {
      for (long i = 1; i <= 3; ++i) {
        c.qp_vol_sed.get()[i][k] = (30.0 + 5.0 * ((step + i + k) % 3)) * c.wash_opt.dt / 60.0;
      }
    }
    for (long k : transport) {
      for (long i = 1; i <= 3; ++i) {
        c.qlat_sed.get()[i][k][1] = 1e-4 * (i + k);
        lateral += 1e-4 * (i + k);
      }
    }
    c.sed_vol_overland_to_lake.get()[1][1] = step % 4 == 0 ? 2e-3 : 0.0;
    lateral += c.sed_vol_overland_to_lake.get()[1][1];
    c.run_wash();
    outlet += c.qs_out_chan_wash[1] * c.wash_opt.dt;
    settled += c.SS_vol_lake_settled.get()[1][1];
    c.SS_vol_lake_settled.get()[1][1] = 0.0;  // booked and cleared by the channel step
  }
  double nodes = 0.0;
  for (long k : transport) {
    for (long i = 1; i <= 3; ++i) {
      nodes += c.ch_wash_vol.get()[i][k][1];
      EXPECT_GE(c.ch_wash_vol.get()[i][k][1], 0.0);
      EXPECT_DOUBLE_EQ(c.ch_wash_vol.get()[i][k][0], c.ch_wash_vol.get()[i][k][1]);
    }
  }
  const double lake = c.SS_vol_lake.get()[1][1];
  EXPECT_GT(outlet, 0.0);
  EXPECT_GT(settled, 0.0);
  EXPECT_GT(c.SS_vol_lake_to_chan.get()[1][1], 0.0);
  EXPECT_NEAR(
      c.SS_vol_chan_to_lake.get()[1][1] + 10 * 2e-3 - c.SS_vol_lake_to_chan.get()[1][1] - settled,
      lake, 1e-12 * lateral);
  EXPECT_NEAR(nodes + lake + settled + outlet, lateral, 1e-12 * lateral);
  EXPECT_NEAR(cell.vol_sed.get()[1][1][3], settled, 1e-12 * lateral);
}

}  // namespace

namespace {

TEST(WashTransport, ALakeInTheChainSettlesAndTheOutletStillReceives) {
  sediment_chain c{3, 3, 100.0, 0.001};
  lake_cell cell;
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 800.0);
  cell.attach(c);
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 3; ++i) c.qp_vol_sed.get()[i][k] = 40.0;
  }
  c.qlat_sed.get()[2][1][1] = 0.01;
  c.ch_wash_vol.get()[3][3][1] = 0.02;
  c.SS_vol_lake.get()[1][1] = 0.4;
  c.SS_conc_vol_lake.get()[1][1] = 0.4 / 800.0;
  c.sed_vol_overland_to_lake.get()[1][1] = 1e-3;
  c.run_wash();
  EXPECT_GT(c.SS_vol_lake_settled.get()[1][1], 0.0);
  EXPECT_GT(c.qs_out_chan_wash[1], 0.0);
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 3; ++i) EXPECT_GE(c.ch_wash_vol.get()[i][k][1], 0.0) << k << " " << i;
  }
}

}  // namespace

namespace {

TEST(WashTransport, PredictorCorrectorStepOfAWorkedLink) {
  // Nodes of 125 m3 of water; node 1 holds 0.5 m3 (c = 0.004) and 50 m3 passes its face.
  // Predictor face min(0.2, 0.5) = 0.2 leaves node 1 with 0.3 (c = 0.0024); corrector face
  // 0.12; the step moves their mean, 0.16.
  sediment_chain c(1, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.ch_wash_vol.get()[1][1][1] = c.ch_wash_vol.get()[1][1][0] = 0.5;
  c.qp_vol_sed.get()[1][1] = 50.0;
  c.run_wash();
  EXPECT_NEAR(c.ch_wash_vol.get()[1][1][1], 0.34, 1e-15);
  EXPECT_NEAR(c.ch_wash_vol.get()[2][1][1], 0.16, 1e-15);
  EXPECT_NEAR(c.SS_node_conc_vol.get()[c.flat(1, 2)][1], 0.16 / 125.0, 1e-15);
  EXPECT_NEAR(c.qsmax.get()[c.flat(1, 1)][1], 0.16 / 60.0, 1e-15);
  EXPECT_NEAR(c.chan_sed_conc.get()[c.flat(1, 2)][1], 2.65 * 998.2 * 1000.0 * 0.16 / 125.0, 1e-9);
  EXPECT_EQ(c.qs_out_chan_wash[1], 0.0);
}

TEST(WashTransport, SlotZeroSumsTheFineClassesAtNodesOutletAndLake) {
  // Two fine classes (class numbers 1 and 2) run down link 1 into lake 1, the last link.
  sediment_chain c(2, 3, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 500.0);
  c.wash_opt.n_fine = 2;
  for (long i = 1; i <= 3; ++i) {
    c.qp_vol_sed.get()[i][1] = 40.0;
    c.ch_wash_vol.get()[i][1][1] = 0.01 * i;
    c.ch_wash_vol.get()[i][1][2] = 0.03 * i;
  }
  c.SS_vol_lake.get()[1][1] = 0.2;
  c.SS_vol_lake.get()[1][2] = 0.1;
  c.run_wash();
  for (long i = 1; i <= 3; ++i) {
    const double* v = c.ch_wash_vol.get()[i][1];
    const double* conc = c.SS_node_conc_vol.get()[c.flat(1, i)];
    const double* mass = c.chan_sed_conc.get()[c.flat(1, i)];
    const double* rate = c.qsmax.get()[c.flat(1, i)];
    EXPECT_GT(v[1], 0.0);
    EXPECT_GT(v[2], v[1]);
    EXPECT_DOUBLE_EQ(v[0], v[1] + v[2]) << i;
    EXPECT_DOUBLE_EQ(conc[0], conc[1] + conc[2]) << i;
    EXPECT_DOUBLE_EQ(mass[0], mass[1] + mass[2]) << i;
    EXPECT_DOUBLE_EQ(rate[0], rate[1] + rate[2]) << i;
  }
  // Link 1 empties into the lake at the end of the network.
  const double entered = c.SS_vol_chan_to_lake.get()[1][1] + c.SS_vol_chan_to_lake.get()[1][2];
  EXPECT_GT(c.SS_vol_chan_to_lake.get()[1][1], 0.0);
  double left = 0.0;
  for (long i = 1; i <= 3; ++i) left += c.ch_wash_vol.get()[i][1][0];
  EXPECT_NEAR(left + entered, 0.06 + 0.18, 1e-15);
  const double* lake = c.SS_vol_lake.get()[1];
  EXPECT_NEAR(lake[1] + lake[2], 0.3 + entered, 1e-15);
  EXPECT_DOUBLE_EQ(lake[0], lake[1] + lake[2]);
  EXPECT_DOUBLE_EQ(c.SS_conc_vol_lake.get()[1][0], lake[0] / 500.0);
  EXPECT_DOUBLE_EQ(c.SS_conc_vol_lake.get()[1][1], lake[1] / 500.0);
  EXPECT_DOUBLE_EQ(c.SS_conc_lake.get()[1][0],
                   c.SS_conc_lake.get()[1][1] + c.SS_conc_lake.get()[1][2]);
}

TEST(WashTransport, DryNodeLosesItsVolumeAndPassesNothingOn) {
  sediment_chain c(1, 3, 100.0, 0.001);
  c.set_depth(0.5);
  c.area.get()[2][1] = 0.0;
  for (long i = 1; i <= 3; ++i) c.qp_vol_sed.get()[i][1] = 40.0;
  c.qlat_sed.get()[2][1][1] = 0.01;
  c.run_wash();
  EXPECT_EQ(c.ch_wash_vol.get()[2][1][1], 0.0);
  EXPECT_EQ(c.SS_node_conc_vol.get()[c.flat(1, 2)][1], 0.0);
  EXPECT_EQ(c.ch_wash_vol.get()[3][1][1], 0.0);
  EXPECT_EQ(c.qs_out_chan_wash[1], 0.0);
}

TEST(WashLakes, OnlyLakesOfAHundredMillionthCubicMetreOrLessSettleAllTheyHold) {
  for (const double volume : {1e-8, 1.5e-8}) {
    sediment_chain c(2, 2, 100.0, 0.001);
    c.set_depth(0.5);
    c.make_lake(2, 1, 100.0, volume);
    c.SS_vol_lake.get()[1][1] = 0.5;
    c.run_wash();
    const bool dry = volume <= 1e-8;
    EXPECT_DOUBLE_EQ(c.SS_vol_lake_settled.get()[1][1], dry ? 0.5 : 0.0) << volume;
    EXPECT_DOUBLE_EQ(c.SS_vol_lake.get()[1][1], dry ? 0.0 : 0.5) << volume;
  }
}

TEST(WashLakes, SettlingAddsUpOverEveryLakeCell) {
  // Cells 1 and 2 under 2 m and 1 m of lake: each settles 1e-4 × 60 / D of its column
  // (200 and 100 m3) at c = 0.001, 6e-4 m3 each.
  sediment_chain c(2, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 1000.0);
  node_cube vol_sed{3, 4, 5};
  node_table<long> mask{3, 4};
  mask.get()[1][2] = 1;
  mask.get()[1][3] = 2;
  std::vector<long> lake_mask{0, 1, 1};
  std::vector<double> elev{0.0, 98.0, 99.0};
  std::vector<long> rows{0, 1, 1}, cols{0, 2, 3};
  std::vector<long*> search_rows{nullptr, rows.data(), cols.data()};
  std::vector<long**> search{nullptr, search_rows.data(), nullptr};
  c.numpts[1] = 2;
  c.lakes.vol_sed = vol_sed.get();
  c.lakes.lake_mask = lake_mask.data();
  c.lakes.lake_search = search.data();
  c.lakes.elev = elev.data();
  c.lakes.mask = mask.get();
  c.lakes.cell_count = 2;
  c.lakes.grid_size = 10.0;
  c.SS_vol_lake.get()[1][1] = 1.0;
  c.SS_conc_vol_lake.get()[1][1] = 0.001;
  c.run_wash();
  EXPECT_NEAR(vol_sed.get()[1][1][3], 6e-4, 1e-15);
  EXPECT_NEAR(vol_sed.get()[2][1][3], 6e-4, 1e-15);
  EXPECT_NEAR(c.SS_vol_lake_settled.get()[1][1], 1.2e-3, 1e-15);
  EXPECT_NEAR(c.SS_vol_lake.get()[1][1], 1.0 - 1.2e-3, 1e-15);
}

TEST(WashLakes, EachLakeSettlesUpToWhatItHoldsItself) {
  // Lake 1 (link 2, cell 1 under 2 m) would settle 6e-4 m3 but holds 1e-4; lake 2 (link 3,
  // cell 2 under 1 m) is capped by its own 1e-4 only.
  sediment_chain c(3, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.make_lake(2, 1, 100.0, 1000.0);
  c.make_lake(3, 2, 100.0, 1000.0);
  node_cube vol_sed{3, 4, 5};
  node_table<long> mask{3, 4};
  mask.get()[1][2] = 1;
  mask.get()[1][3] = 2;
  std::vector<long> lake_mask{0, 1, 2};
  std::vector<double> elev{0.0, 98.0, 99.0};
  std::vector<long> rows1{0, 1}, cols1{0, 2}, rows2{0, 1}, cols2{0, 3};
  std::vector<long*> search1{nullptr, rows1.data(), cols1.data()};
  std::vector<long*> search2{nullptr, rows2.data(), cols2.data()};
  std::vector<long**> search{nullptr, search1.data(), search2.data()};
  c.numpts[1] = 1;
  c.numpts[2] = 1;
  c.lakes.vol_sed = vol_sed.get();
  c.lakes.lake_mask = lake_mask.data();
  c.lakes.lake_search = search.data();
  c.lakes.elev = elev.data();
  c.lakes.mask = mask.get();
  c.lakes.cell_count = 2;
  c.lakes.grid_size = 10.0;
  for (long lake = 1; lake <= 2; ++lake) {
    c.SS_vol_lake.get()[lake][1] = 1e-4;
    c.SS_conc_vol_lake.get()[lake][1] = 0.001;
  }
  c.run_wash();
  for (long lake = 1; lake <= 2; ++lake) {
    EXPECT_NEAR(c.SS_vol_lake_settled.get()[lake][1], 1e-4, 1e-18) << lake;
    EXPECT_NEAR(vol_sed.get()[lake][1][3], 1e-4, 1e-18) << lake;
    EXPECT_NEAR(c.SS_vol_lake.get()[lake][1], 0.0, 1e-18) << lake;
  }
}

TEST(WashFaces, LakeInletFacesAndAStructureLimitedByItsSource) {
  // Link 1 -> lake (link 2): downstream the face takes c × q up to the node's volume; upstream
  // the lake gives its concentration × q up to what it holds; a lake above gives nothing here.
  struct row {
    const char* name;
    double q, expected;
  };
  for (const row r : {row{"into the lake", 10.0, 0.02}, row{"capped", 100.0, 0.05},
                      row{"out of the lake", -10.0, -0.03}, row{"lake runs dry", -100.0, -0.2},
                      row{"still", 1e-17, 0.0}}) {
    sediment_chain c(2, 2, 100.0, 0.001);
    c.make_lake(2, 1, 100.0, 500.0);
    c.SS_node_conc_vol.get()[c.flat(1, 2)][1] = 0.002;
    c.ch_wash_vol.get()[2][1][1] = 0.05;
    c.SS_conc_vol_lake.get()[1][1] = 0.003;
    c.SS_vol_lake.get()[1][1] = 0.2;
    c.qp_vol_sed.get()[2][1] = r.q;
    node_table<double> flux(c.flats, 3);
    compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                   c.ch_wash_vol.get(), flux.get());
    EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 2)][1], r.expected) << r.name;
  }

  // Link 1 -> structure (link 2) -> link 3: the structure passes c × q of link 1's last node,
  // at most what that node holds.
  sediment_chain s(3, 2, 100.0, 0.001);
  s.ltype[2] = kLinkStructure;
  s.SS_node_conc_vol.get()[s.flat(1, 2)][1] = 0.002;
  s.ch_wash_vol.get()[2][1][1] = 0.05;
  for (long i = 1; i <= 2; ++i) s.qp_vol_sed.get()[i][2] = 100.0;
  node_table<double> flux(s.flats, 3);
  compute_fluxes(s.net, s.lakes, s.qp_vol_sed.get(), 1, s.SS_node_conc_vol.get(),
                 s.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[s.flat(2, 2)][1], 0.05);
  EXPECT_DOUBLE_EQ(flux.get()[s.flat(1, 2)][1], 0.05);

  // Reverse flow through the structure draws on node 1 of link 3.
  s.SS_node_conc_vol.get()[s.flat(3, 1)][1] = 0.002;
  s.ch_wash_vol.get()[1][3][1] = 0.05;
  s.SS_node_conc_vol.get()[s.flat(1, 2)][1] = 0.0;
  s.ch_wash_vol.get()[2][1][1] = 0.0;
  for (long i = 1; i <= 2; ++i) s.qp_vol_sed.get()[i][2] = -10.0;
  compute_fluxes(s.net, s.lakes, s.qp_vol_sed.get(), 1, s.SS_node_conc_vol.get(),
                 s.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[s.flat(2, 2)][1], -0.02);
  EXPECT_DOUBLE_EQ(flux.get()[s.flat(1, 2)][1], -0.02);
}

TEST(WashFaces, ALakeAboveAJunctionGivesFromItsWellMixedStore) {
  // Lake 1 (link 1) empties into link 2 at c = 0.003, holding 0.2 m3.
  for (const double q : {10.0, 100.0}) {
    sediment_chain c(2, 2, 100.0, 0.001);
    c.make_lake(1, 1, 100.0, 500.0);
    c.SS_conc_vol_lake.get()[1][1] = 0.003;
    c.SS_vol_lake.get()[1][1] = 0.2;
    c.qp_vol_sed.get()[c.nx[1]][1] = q;
    node_table<double> flux(c.flats, 3);
    compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                   c.ch_wash_vol.get(), flux.get());
    EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, c.nx[1])][1], q == 10.0 ? 0.03 : 0.2) << q;
  }
}

TEST(WashFaces, AStructureAboveAJunctionDoesNotShareTheHeadNodesReverseDraw) {
  // Structure link 1 and stream link 2 both join link 3, whose head node holds 0.04 at
  // c = 0.01; the reverse draw of link 2 (0.03) is not cut by the structure's own draw.
  sediment_chain c(3, 2, 100.0, 0.001);
  c.ltype[1] = kLinkStructure;
  c.dslink[1] = 3;
  c.ndep[2] = 0;
  c.ndep[3] = 2;
  c.uslinks.get()[3][1] = 1;
  c.uslinks.get()[3][2] = 2;
  node_table<double> flux(c.flats, 3);
  c.SS_node_conc_vol.get()[c.flat(3, 1)][1] = 0.01;
  c.ch_wash_vol.get()[1][3][1] = 0.04;
  for (long i = 1; i <= 2; ++i) c.qp_vol_sed.get()[i][1] = -2.0;
  c.qp_vol_sed.get()[2][2] = -3.0;
  compute_fluxes(c.net, c.lakes, c.qp_vol_sed.get(), 1, c.SS_node_conc_vol.get(),
                 c.ch_wash_vol.get(), flux.get());
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(2, 2)][1], -0.03);
  EXPECT_DOUBLE_EQ(flux.get()[c.flat(1, 2)][1], -0.02);
}

}  // namespace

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

TEST(WashTransport, PositionalFormMovesWhatTheRecordFormMoves) {
  struct lake_chain {
    sediment_chain c{3, 3, 100.0, 0.001};
    lake_cell cell;
    lake_chain() {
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
    }
  };
  lake_chain record;
  lake_chain positional;
  record.c.run_wash();
  sediment_chain& p = positional.c;
  std::vector<double> unused(8, 0.0);
  std::vector<long> unused_long(8, 0);
  chan_wash_transport(
      p.nx.data(), 3, p.nodes + 1, p.ltype.data(), p.uslinks.get(), p.dslink.data(), p.ndep.data(),
      p.dx.data(), p.area.get(), p.qp_vol_sed.get(), 1, 1, p.lake_volume.data(), p.lake2link.data(),
      1, p.ch_wash_vol.get(), p.SS_node_conc_vol.get(), p.SS_conc_vol_lake.get(),
      p.sed_class.data(), p.qlat_sed.get(), p.SS_vol_lake.get(), p.SS_vol_lake_settled.get(),
      p.SS_vol_chan_to_lake.get(), p.SS_vol_lake_to_chan.get(), p.sed_vol_overland_to_lake.get(),
      nullptr, unused_long.data(), p.qs_out_chan_wash.data(), p.qsmax.get(), 60.0, 2,
      p.spec_grav.data(), p.SS_conc_lake.get(), unused.data(), p.sed_fall.data(),
      positional.cell.vol_sed.get(), positional.cell.lake_mask.data(), 1, unused_long.data(),
      nullptr, p.chan_sed_conc.get(), p.sed_density.data(), positional.cell.search.data(),
      p.lake_elev.data(), positional.cell.elev.data(), 10.0, positional.cell.mask.get(),
      p.numpts.data(), p.scratch);
  sediment_chain& r = record.c;
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(p.ch_wash_vol.get()[i][k][1], r.ch_wash_vol.get()[i][k][1]) << k << " " << i;
      EXPECT_EQ(p.chan_sed_conc.get()[p.flat(k, i)][1], r.chan_sed_conc.get()[r.flat(k, i)][1]);
    }
  }
  EXPECT_EQ(p.SS_vol_lake.get()[1][1], r.SS_vol_lake.get()[1][1]);
  EXPECT_EQ(p.SS_vol_lake_settled.get()[1][1], r.SS_vol_lake_settled.get()[1][1]);
  EXPECT_GT(r.SS_vol_lake_settled.get()[1][1], 0.0);
  EXPECT_EQ(p.qs_out_chan_wash[1], r.qs_out_chan_wash[1]);
  EXPECT_GT(r.qs_out_chan_wash[1], 0.0);
}

}  // namespace

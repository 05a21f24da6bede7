// The channel sediment sub-step: sediment on the stream cells into the nodes, fines back onto
// the cells with lateral outflow, the kernel calls and the sediment books.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "replace_io.h"

namespace {

// One stream cell (grid cell 1, share 1.0) over node 1 of link 1; class 1 fine, class 2 sand.
// Cell 1 holds 0.3 / 0.1 m3 of the fine class and 0.2 / 0.05 m3 of the sand suspended /
// deposited, under 0.01 m of water.
struct stream_cell {
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;
  std::vector<std::string> calls;
  channel_sediment_kernels recording{[this](main_var_struct&, double) { calls.push_back("sand"); },
                                     [this](main_var_struct&, double) { calls.push_back("wash"); }};

  explicit stream_cell(long fine = 1) {
    const long classes = 2;
    s.links = 1;
    s.maxnodes = 2;
    l_alloc(&s.nx, 1, "nx");
    l_alloc(&s.ltype, 1, "ltype");
    d_alloc(&s.chan_dx, 1, "chan_dx");
    s.nx[1] = 2;
    s.ltype[1] = kLinkTrapezoid | kLinkErodible;
    s.chan_dx[1] = 10.0;
    d2_alloc(3, 1, &s.qlat, "qlat");
    d2_alloc(3, 1, &s.qp_vol_sed, "qp_vol_sed");
    s.sed_flags.num_classes = classes;
    s.num_fine_classes = fine;
    s.num_sand_classes = classes - fine;
    l_alloc(&s.sand, classes, "sand");
    s.sand[1] = fine == 1 ? 0 : 1;
    s.sand[2] = 1;
    s.ov_sed = std::make_unique<ov_sed_var_struct>();
    l_alloc(&s.ov_sed->sed_class, classes, "sed_class");
    s.ov_sed->sed_class[1] = 1;
    s.ov_sed->sed_class[2] = 2;
    d3_alloc(1, classes, 4, &s.ov_sed->vol_sed, "vol_sed");
    d3_alloc(1, classes, 4, &s.ov_sed->sed_fract, "sed_fract");
    double*** v = s.ov_sed->vol_sed;
    v[1][1][2] = 0.3;
    v[1][1][3] = 0.1;
    v[1][2][2] = 0.2;
    v[1][2][3] = 0.05;
    s.cell_count = 1;
    d_alloc(&s.h, 1, "h");
    s.h[1] = 0.01;
    d3_alloc(3, 1, classes + 1, &s.qlat_sed, "qlat_sed");
    d3_alloc(3, 1, classes + 1, &s.qlat_tot_sed, "qlat_tot_sed");
    for (double** list : {&s.tot_sed_to_chan, &s.event_sed_to_chan, &s.qs_out_chan_sand,
                          &s.qs_out_chan_wash, &s.totalsand}) {
      d_alloc(list, classes + 1, "per class");
    }
    d2_alloc(2 * 3 + 1, classes + 1, &s.SS_node_conc_vol, "SS_node_conc_vol");
    d2_alloc(2 * 3 + 1, classes + 1, &s.qsmax, "qsmax");
    s.n_stream_cells = 1;
    l_alloc(&s.gst_ncellsingrid, 1, "gst_ncellsingrid");
    s.gst_ncellsingrid[1] = 1;
    for (long*** table : {&s.gst_link, &s.gst_node, &s.gst_gnum}) {
      l2_alloc(1, 1, table, "gst");
      (*table)[1][1] = 1;
    }
    d2_alloc(1, 1, &s.gst_pct, "gst_pct");
    s.gst_pct[1][1] = 1.0;
  }

  void run(double dt = 10.0) { mainloop_channel_sediment(s, err, dt, recording); }
  double cell(long sed, long kind) const { return s.ov_sed->vol_sed[1][sed][kind]; }
};

TEST(ChannelSedimentStep, StreamCellSedimentEntersTheNodeAndTheKernelsRunInOrder) {
  stream_cell c;
  c.s.qlat_sed[1][1][1] = 9.0;  // a previous step's inflow is cleared first
  c.s.qp_vol_sed[1][1] = 4.0;
  c.run();
  EXPECT_DOUBLE_EQ(c.s.qlat_sed[1][1][1], 0.4);
  EXPECT_DOUBLE_EQ(c.s.qlat_sed[1][1][2], 0.25);
  EXPECT_DOUBLE_EQ(c.s.qlat_tot_sed[1][1][2], 0.25);
  EXPECT_DOUBLE_EQ(c.s.tot_sed_to_chan[1], 0.4);
  EXPECT_DOUBLE_EQ(c.s.tot_sed_to_chan[2], 0.25);
  EXPECT_DOUBLE_EQ(c.s.tot_sed_to_chan[0], 0.4);  // the fines' total
  EXPECT_DOUBLE_EQ(c.s.event_sed_to_chan[0], 0.4);
  for (long sed = 1; sed <= 2; ++sed) {
    EXPECT_EQ(c.cell(sed, 2), 0.0);
    EXPECT_EQ(c.cell(sed, 3), 0.0);
  }
  EXPECT_EQ(c.calls, (std::vector<std::string>{"sand", "wash"}));
  EXPECT_EQ(c.s.qp_vol_sed[1][1], 0.0);
}

TEST(ChannelSedimentStep, DryCellsAndLakeFloodedOrStructureLinksGiveNothing) {
  struct skip_case {
    const char* what;
    long ltype;
    double depth;
  };
  const skip_case cases[] = {
      {"dry cell", kLinkTrapezoid, 0.0},
      {"lake link", kLinkLake, 0.01},
      {"flooded link", kLinkTrapezoid | kLinkFlooded, 0.01},
      {"structure link", kLinkStructure, 0.01},
  };
  for (const skip_case& k : cases) {
    stream_cell c;
    c.s.ltype[1] = k.ltype;
    c.s.h[1] = k.depth;
    c.run();
    EXPECT_EQ(c.s.qlat_sed[1][1][1], 0.0) << k.what;
    EXPECT_EQ(c.s.tot_sed_to_chan[0], 0.0) << k.what;
    EXPECT_DOUBLE_EQ(c.cell(1, 2), 0.3) << k.what;
    EXPECT_EQ(c.calls.size(), 2u) << k.what;
  }
}

TEST(ChannelSedimentStep, OverbankOutflowReturnsOnlyTheFinesAtTheChannelConcentration) {
  stream_cell c;
  c.s.overbank_flow = 1;
  c.s.qlat[1][1] = -0.001;
  c.s.SS_node_conc_vol[1 * 3 + 1][1] = 0.002;
  c.run();
  EXPECT_NEAR(c.s.qlat_sed[1][1][1], -2e-4, 1e-18);
  EXPECT_NEAR(c.s.tot_sed_to_chan[0], -2e-4, 1e-18);
  EXPECT_NEAR(c.cell(1, 2), 0.3 + 2e-4, 1e-15);
  EXPECT_EQ(c.s.qlat_sed[1][1][2], 0.0);
  EXPECT_DOUBLE_EQ(c.cell(2, 2), 0.2);

  stream_cell still;
  still.s.overbank_flow = 1;
  still.s.qlat[1][1] = -1e-17;
  still.s.SS_node_conc_vol[1 * 3 + 1][1] = 0.002;
  still.run();
  EXPECT_EQ(still.s.qlat_sed[1][1][1], 0.0);
  EXPECT_EQ(still.s.qlat_sed[1][1][2], 0.0);
  EXPECT_DOUBLE_EQ(still.cell(1, 2), 0.3);
}

TEST(ChannelSedimentStep, OutletBooksAndWithoutFinesTheWashPeakStays) {
  stream_cell c;
  c.s.qs_out_chan_sand[1] = 1e-3;
  c.s.qs_out_chan_sand[2] = 2e-3;  // the slot after the last sand class leaves too
  c.s.qs_out_chan_wash[0] = 5e-3;
  c.s.totalsand[1] = 0.25;
  c.run();
  EXPECT_NEAR(c.s.sand_out_total, 3e-2, 1e-15);
  EXPECT_NEAR(c.s.wash_out_event, 5e-2, 1e-15);
  EXPECT_DOUBLE_EQ(c.s.wash_out_peak, 5e-3);
  EXPECT_DOUBLE_EQ(c.s.sand_to_chan_event, 0.25);
  EXPECT_EQ(c.s.totalsand[1], 0.0);

  stream_cell sands(0);
  sands.s.wash_out_peak = 0.7;
  sands.s.qs_out_chan_wash[0] = 5.0;
  sands.run();
  EXPECT_DOUBLE_EQ(sands.s.wash_out_peak, 0.7);
  EXPECT_EQ(sands.s.wash_out_total, 0.0);
  EXPECT_DOUBLE_EQ(sands.s.tot_sed_to_chan[1], 0.4);
  EXPECT_EQ(sands.s.tot_sed_to_chan[0], 0.0);
}

TEST(ChannelSedimentStep, LateralVolumeThatIsNotANumberStopsTheRun) {
  stream_cell c;
  c.s.ov_sed->vol_sed[1][2][2] = std::numeric_limits<double>::quiet_NaN();
  try {
    c.run();
    FAIL() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_EQ(c.err.message.str(), "qlat_sed is not a number, exiting.\n");
  EXPECT_TRUE(c.calls.empty());
}

TEST(ChannelSedimentStep, SorbedMassOfACellWithoutFinesMovesAtConcentrationZero) {
  stream_cell c;
  c.s.sediment_contam = 1;
  c.s.num_constituents = 1;
  c.s.grid_size = 10.0;
  c.s.mixing_layer_depth = 1.0;
  d_alloc(&c.s.phi_map, 1, "phi_map");
  c.s.phi_map[1] = 0.4;
  const long flats = 2 * 3 + 1;
  c.s.soil_mass.add_arrays(1, 5.0, 1, 1);  // 5 g in the top layer
  c.s.soil_diss_fraction.add_arrays(1, 0.0, 1, 1);
  c.s.sed_sorbed_conc.add_arrays(1, 2.0, 1, 2);  // g per m3 of suspended sediment
  c.s.chan_qlat_sed_mass.add_arrays(1, 0.0, flats, 2);
  c.s.sed_attached_mass.add_arrays(1, 1.0, 1);
  c.s.sed_deposited_mass.add_arrays(1, 1.0, 1);
  c.s.event_chan_qlat_sed_mass.add_cells(1, 0.0);
  c.s.CHAN_QLAT_SED_MASS.add_cells(1, 0.0);
  c.run();  // sed_fract is 0 for every class
  const double m1 = 2.0 * 0.3;
  EXPECT_DOUBLE_EQ(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][1], m1);
  EXPECT_DOUBLE_EQ(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][0], m1);
  EXPECT_DOUBLE_EQ(c.s.sed_attached_mass[1][1], 1.0 - m1);
  EXPECT_DOUBLE_EQ(c.s.sed_deposited_mass[1][1], 1.0);
  EXPECT_DOUBLE_EQ(c.s.CHAN_QLAT_SED_MASS[1], m1 / 1000.0);
  EXPECT_FALSE(std::isnan(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][1]));
}

// The sorbed mass on the sediment a cell gives: the suspended sediment carries its sorbed
// concentration, the deposited sediment the sorbed share of the mixing layer's soil mass over
// its fines, S = (1 - porosity) x mixing depth x area / 100 and F = 0.5. A layered soil takes its
// first layer's porosity and limits the mixing layer to that layer's depth.
TEST(ChannelSedimentStep, SorbedMassMovesWithTheSedimentAtTheMixingLayersConcentration) {
  struct sorbed_case {
    bool layered;
    double conc, mixing;  // deposited sorbed concentration, g/m3; mixing depth after, cm
  };
  for (const sorbed_case k : {sorbed_case{false, 5.0 / (0.6 * 0.5) * 0.8, 1.0},
                              sorbed_case{true, 5.0 / (0.4 * 0.5) * 0.8, 0.5}}) {
    SCOPED_TRACE(k.layered);
    stream_cell c;
    c.s.sediment_contam = 1;
    c.s.num_constituents = 1;
    c.s.grid_size = 10.0;
    c.s.mixing_layer_depth = 1.0;
    d_alloc(&c.s.phi_map, 1, "phi_map");
    c.s.phi_map[1] = 0.4;
    if (k.layered) {
      c.s.inf_multi_layer = 1;
      l_alloc(&c.s.soiltype, 1, "soiltype");
      c.s.soiltype[1] = 1;
      c.s.layered_soils[1].depth[0] = 0.5;
      c.s.layered_soils[1].porosity[0] = 0.2;
      c.s.layered_soils[1].porosity[1] = 0.7;
    }
    c.s.ov_sed->sed_fract[1][1][1] = 0.5;
    const long flats = 2 * 3 + 1;
    c.s.soil_mass.add_arrays(1, 5.0, 1, 2);  // 5 g in the top layer
    c.s.soil_mass[1][1][2] = 9.0;            // the layer below gives nothing
    c.s.soil_diss_fraction.add_arrays(1, 0.2, 1, 1);
    c.s.sed_sorbed_conc.add_arrays(1, 2.0, 1, 2);  // g per m3 of suspended sediment
    c.s.chan_qlat_sed_mass.add_arrays(1, 0.0, flats, 2);
    c.s.sed_attached_mass.add_arrays(1, 1.0, 1);
    c.s.sed_deposited_mass.add_arrays(1, 5.0, 1);
    c.s.event_chan_qlat_sed_mass.add_cells(1, 0.0);
    c.s.CHAN_QLAT_SED_MASS.add_cells(1, 0.0);
    c.run();
    const double m1 = 2.0 * 0.3;
    const double m2 = 0.1 * k.conc;
    EXPECT_NEAR(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][1], m1 + m2, 1e-12);
    EXPECT_NEAR(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][0], m1 + m2, 1e-12);
    EXPECT_EQ(c.s.chan_qlat_sed_mass[1][1 * 3 + 1][2], 0.0);  // the sand carries none
    EXPECT_NEAR(c.s.sed_attached_mass[1][1], 1.0 - m1, 1e-12);
    EXPECT_NEAR(c.s.sed_deposited_mass[1][1], 5.0 - m2, 1e-12);
    EXPECT_NEAR(c.s.event_chan_qlat_sed_mass[1], (m1 + m2) / 1000.0, 1e-15);
    EXPECT_NEAR(c.s.CHAN_QLAT_SED_MASS[1], (m1 + m2) / 1000.0, 1e-15);
    EXPECT_EQ(c.s.mixing_layer_depth, k.mixing);
  }
}

// With sediment optimisation each sediment location gains the fines' discharge of the step and
// keeps its largest fines' discharge; the sand classes do not count.
TEST(ChannelSedimentStep, SedimentLocationsTakeTheFinesVolumeAndPeak) {
  stream_cell c;
  c.s.optimize = 1;
  c.s.optimize_sed = 1;
  c.s.sed_locations = 1;
  c.s.n_sed_locations = 1;
  l_alloc(&c.s.slink, 1, "slink");
  l_alloc(&c.s.snode, 1, "snode");
  c.s.slink[1] = 1;
  c.s.snode[1] = 2;
  c.s.vol_loc = {0.0, 1.0};
  c.s.qp_loc = {0.0, 0.01};
  c.s.qsmax[1 * 3 + 2][1] = 0.02;
  c.s.qsmax[1 * 3 + 2][2] = 5.0;
  c.run(10.0);
  EXPECT_DOUBLE_EQ(c.s.vol_loc[1], 1.0 + 0.2);
  EXPECT_DOUBLE_EQ(c.s.qp_loc[1], 0.02);
  c.s.qsmax[1 * 3 + 2][1] = 0.015;  // a lower discharge leaves the peak
  c.run(10.0);
  EXPECT_DOUBLE_EQ(c.s.vol_loc[1], 1.0 + 0.2 + 0.15);
  EXPECT_DOUBLE_EQ(c.s.qp_loc[1], 0.02);
}

// A channel lake's sediment of the step: the fines' four exchanges go to their run tables and
// the totals of slot 0, the fines from the grid to the lake's wash load, the sand from the grid
// and the deposits to the lake's sand books, and every class from the grid to its run table;
// the step values are cleared.
TEST(ChannelSedimentStep, LakeSedimentOfTheStepIsBookedAndCleared) {
  stream_cell c;
  main_var_struct& s = c.s;
  s.chan_lakes = 1;
  s.num_lakes = 1;
  double** step[] = {nullptr, nullptr, nullptr, nullptr};
  double** run[] = {nullptr, nullptr, nullptr, nullptr};
  double*** step_tables[] = {&s.SS_vol_lake_to_chan, &s.SS_vol_chan_to_lake,
                             &s.SS_vol_lake_to_overland, &s.SS_vol_lake_settled};
  double*** run_tables[] = {&s.GLOBAL_SS_vol_lake_to_chan, &s.GLOBAL_SS_vol_chan_to_lake,
                            &s.GLOBAL_SS_vol_lake_to_overland, &s.GLOBAL_SS_vol_lake_settled};
  for (int x = 0; x < 4; ++x) {
    d2_alloc(1, 3, step_tables[x], "lake step");
    d2_alloc(1, 3, run_tables[x], "lake run");
    step[x] = *step_tables[x];
    run[x] = *run_tables[x];
    step[x][1][1] = x + 1.0;
    run[x][0][0] = 10.0;  // earlier steps' totals stay
  }
  for (double*** t :
       {&s.sed_vol_overland_to_lake, &s.GLOBAL_sed_vol_overland_to_lake, &s.SS_vol_overland_to_lake,
        &s.GLOBAL_SS_vol_overland_to_lake, &s.lake_depo_vol}) {
    d2_alloc(1, 3, t, "lake");
  }
  for (double** a :
       {&s.tot_lake_depo_in, &s.event_lake_depo_in, &s.tot_lake_sand_in, &s.event_lake_sand_in}) {
    d_alloc(a, 1, "lake");
  }
  s.sed_vol_overland_to_lake[1][1] = 0.5;  // fines from the grid
  s.sed_vol_overland_to_lake[1][2] = 0.7;  // sand from the grid
  s.lake_depo_vol[1][1] = 0.3;
  s.lake_depo_vol[1][2] = 0.1;
  s.tot_lake_depo_in[1] = 1.0;
  s.GLOBAL_sed_vol_overland_to_lake[1][0] = 2.0;
  c.run();
  for (int x = 0; x < 4; ++x) {
    const double v = x + 1.0;
    SCOPED_TRACE(x);
    EXPECT_EQ(run[x][1][1], v);
    EXPECT_EQ(run[x][1][0], v);
    EXPECT_EQ(run[x][0][0], 10.0 + v);
    EXPECT_EQ(step[x][1][0], v);
    EXPECT_EQ(step[x][0][0], v);
    EXPECT_EQ(step[x][1][1], 0.0);
  }
  for (double** t : {s.GLOBAL_SS_vol_overland_to_lake, s.SS_vol_overland_to_lake}) {
    EXPECT_EQ(t[1][1], 0.5);
    EXPECT_EQ(t[1][0], 0.5);
    EXPECT_EQ(t[0][0], 0.5);
  }
  EXPECT_EQ(s.lake_wash_in_total, 0.5);
  EXPECT_EQ(s.lake_wash_in_event, 0.5);
  EXPECT_EQ(s.lake_wash_settled_total, 4.0);
  EXPECT_EQ(s.lake_wash_settled_event, 4.0);
  EXPECT_DOUBLE_EQ(s.tot_lake_depo_in[1], 1.7);
  EXPECT_DOUBLE_EQ(s.tot_lake_depo_in[0], 0.7);
  EXPECT_DOUBLE_EQ(s.event_lake_depo_in[1], 0.7);
  EXPECT_DOUBLE_EQ(s.event_lake_depo_in[0], 0.7);
  EXPECT_DOUBLE_EQ(s.tot_lake_sand_in[1], 0.4);
  EXPECT_DOUBLE_EQ(s.event_lake_sand_in[1], 0.4);
  EXPECT_DOUBLE_EQ(s.tot_lake_sand_in[0], 0.4);
  EXPECT_EQ(s.lake_depo_vol[1][1], 0.0);
  EXPECT_EQ(s.lake_depo_vol[1][2], 0.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_sed_vol_overland_to_lake[1][1], 0.5);
  EXPECT_DOUBLE_EQ(s.GLOBAL_sed_vol_overland_to_lake[1][2], 0.7);
  EXPECT_DOUBLE_EQ(s.GLOBAL_sed_vol_overland_to_lake[1][0], 2.0 + 1.2);
  EXPECT_DOUBLE_EQ(s.sed_vol_overland_to_lake[1][0], 0.5 + 1.2);
  EXPECT_DOUBLE_EQ(s.sed_vol_overland_to_lake[0][1], 0.5);
  EXPECT_DOUBLE_EQ(s.sed_vol_overland_to_lake[0][2], 0.7);
  EXPECT_DOUBLE_EQ(s.sed_vol_overland_to_lake[0][0], 1.2);
  EXPECT_EQ(s.sed_vol_overland_to_lake[1][1], 0.0);
  EXPECT_EQ(s.sed_vol_overland_to_lake[1][2], 0.0);
}

}  // namespace

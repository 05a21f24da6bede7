/*
 * Runs the channel reader, the channel router and the lateral inflow exchange through their long
 * positional argument lists and through their record forms, and expects equal results. Both forms
 * start from equal input: the reader tests read one pair of files, the other two build a pair of
 * identical chains and give one to each form. Results are compared without tolerance, from slot 1
 * up. Scalars that a call must overwrite start at odd values such as 5, 7 or 9, so a value left
 * untouched shows. Two refusals are covered as well, a cell outside the grid and a groundwater
 * exchange.
 */
#include "positional_channel_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "allocators.h"
#include "channel_fixture.h"
#include "channel_input.h"
#include "ex_flow_route.h"
#include "g_file.h"
#include "lateral_inflow.h"
#include "model_state.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Two trapezoid links of 4 end nodes, link 1 into link 2, and a grid-stream file that puts
// every computational node in a cell of a 2 x 3 grid.
const char* const kTwoLinks =
    "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n"
    "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
    "LINK 1\nDX 10\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.035\n"
    "NODE 1\nELEV 100.0\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n"
    "NODE 2\nELEV 99.99\nNODE 3\nELEV 99.98\nNODE 4\nELEV 99.97\n"
    "LINK 2\nDX 20\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.03\n"
    "NODE 1\nELEV 99.97\nXSEC\nBOTTOM_WIDTH 3\nSIDE_SLOPE 2\nBANKFULL_DEPTH 1.5\n"
    "NODE 2\nELEV 99.95\nNODE 3\nELEV 99.93\nNODE 4\nELEV 99.91\n";

// Builds six stream cells with one node each at a share of 1.0. Four end nodes bound three
// computational nodes, so n stops at 3 and doubles as the column. Link 1 lies in row 1; passing 2
// for link 2 fills the 2 x 3 grid, while passing 3 puts cells 3 1 to 3 3 below it.
std::string grid_stream(long row_of_link2) {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (long link = 1; link <= 2; ++link) {
    for (long n = 1; n <= 3; ++n) {
      const long row = link == 1 ? 1 : row_of_link2;
      text += "CELLIJ " + std::to_string(row) + " " + std::to_string(n) + "\nNUMNODES 1\n";
      text += "LINKNODE " + std::to_string(link) + " " + std::to_string(n) + " 1.0\n";
    }
  }
  return text;
}

// Holds the two input files and the grid mask that both readers use. mv is built from the address
// of rio, so rio has to stay declared before it.
struct reading {
  scratch_folder folder;
  replace_io rio;
  main_var_struct mv{&rio};
  std::string printed;

  explicit reading(const std::string& gst) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(folder.file("two.chn")) << kTwoLinks;
    std::ofstream(folder.file("two.gst")) << gst;
    // One extra row and column let the mask be indexed from 1. Cells are numbered along the rows,
    // so mask[2][1] is 4.
    l2_alloc(3, 4, &mv.mask, "mask");
    long g = 0;
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 3; ++c) mv.mask[r][c] = ++g;
    }
  }
  // Opened anew for each read, so the second reader also starts at the first card.
  struct files {
    gFILE chn, gst;
    files(replace_io* rio, scratch_folder& folder) : chn(rio), gst(rio) {
      chn.open(folder.file("two.chn").c_str(), "r");
      gst.open(folder.file("two.gst").c_str(), "r");
    }
  };

  // Reads through the record form. The mask is only lent to the target record and is taken back
  // after the read, so that mv alone keeps the pointer.
  void by_record(main_var_struct& into) {
    files f(&rio, folder);
    into.grid_rows = 2;
    into.grid_cols = 3;
    into.mask = mv.mask;
    chan_input_options options;
    options.grid_stream = &f.gst;
    chan_input_result result;
    testing::internal::CaptureStdout();
    read_chan_input(f.chn, into, options, result, nullptr, nullptr, &rio);
    printed = testing::internal::GetCapturedStdout();
    into.mask = nullptr;
  }

  // The positional reader's arrays land in `into`, which frees them.
  void by_position(main_var_struct& into, double abt[3]) {
    files f(&rio, folder);
    // zero and nlakes start at 5 and 7 because the reader has to set them to 0; og starts at 0 and
    // must still be 0 afterwards.
    long links = 0, link_dim = 0, node_dim = 0, size = 0, maxnodes = 0, ntables = 0, maxhts = 0,
         maxpairs = 0, lake_flag = 0, zero = 5, elements = 0, cells = 0, widest = 0, og = 0,
         nlakes = 7, erodible = 0, overbank = 0, released = 0, lake_loss = 0;
    // l1 to l3, d1 and d2 are passed by value as typed nulls, for arrays this test does not ask
    // for. sand and sources are passed by address, so the checks below can see that they are still
    // null.
    long **l1 = nullptr, ***l2 = nullptr, ****l3 = nullptr, *gwbound = nullptr;
    double **d1 = nullptr, ***d2 = nullptr, **sand = nullptr;
    ts_struct*** sources = nullptr;
    pump_struct*** pumps = nullptr;
    testing::internal::CaptureStdout();
    // Arguments are matched by position alone, and neighbours such as bottom and sslope have the
    // same type, so a swapped pair would still compile. The closing 2, 3 are the grid's rows and
    // columns, which by_record sets as grid_rows and grid_cols.
    read_chan_input(
        f.chn, &abt[0], &abt[1], &abt[2], &into.chan_dx, nullptr, nullptr, &links, &link_dim,
        &node_dim, &size, &into.uslinks, &into.dslink, &into.nx, &into.nx1, &into.strick,
        &into.bottom, &into.sslope, &into.sslope2, &into.bel, &into.lnx, &into.lny, &into.qp,
        &into.yp, &into.Fr, &into.ltype, &into.ldex, &into.ndep, &maxnodes, &into.bankfull_dep, 0,
        &ntables, &into.ht_spc, &into.numhts, &maxhts, &maxpairs, &into.xarea, &into.xtw, &into.xk,
        &into.xp, &into.xi1, &into.xdkda, nullptr, nullptr, &into.Mrb, &into.Krb, 0.0, 0.0, 0,
        nullptr, 0, 0, 0, nullptr, nullptr, nullptr, &into.table_num, nullptr, d1, d1, d1, nullptr,
        nullptr, &lake_flag, nullptr, &into.max_eros, &zero, &into.gst_Vlat, &into.hydr_elements,
        &elements, &into.strels, 1, &cells, &widest, &into.gst_ncellsingrid, &into.gst_link,
        &into.gst_node, &into.gst_gnum, &into.gst_row, &into.gst_col, &into.gst_pct,
        &into.gst_sac_weight, f.gst, mv.mask, &og, l2, l1, l1, l1, l1, l1, l3, nullptr, nullptr, l1,
        d1, d1, d1, &nlakes, d1, nullptr, 10.0, d1, l1, l1, 6, d1, d1, d2, l1, d1, 0, 0.0,
        &erodible, &into.numpairs, &into.bplink, &into.xbp_lnn, &into.ybp_lnn, &into.max_yp, &sand,
        &sources, &pumps, 0, 0, gwbound, l1, &into.qp_vol, d1, &into.qp_vol_sed, 0, &overbank, l1,
        l1, d2, d2, d2, l1, l2, &released, &lake_loss, nullptr, nullptr, &rio, 2, 3);
    printed = testing::internal::GetCapturedStdout();
    // The counts come back in locals and reach the record only after a read that did not throw.
    into.links = links;
    into.maxnodes = maxnodes;
    into.ntables = ntables;
    into.n_stream_cells = cells;
    into.max_nodes_in_cell = widest;
    // The dimensions leave room for slot 0: 2 links give 3, 4 end nodes give 5, and the size is
    // their product, 15.
    EXPECT_EQ(link_dim, 3);
    EXPECT_EQ(node_dim, 5);
    EXPECT_EQ(size, 15);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(nlakes, 0);
    EXPECT_EQ(og, 0);  // lake-run outputs stay as passed
    EXPECT_EQ(sand, nullptr);
    EXPECT_EQ(sources, nullptr);
  }
};

// Compares two tables indexed from 1 and names the table and position of a mismatch. Row 0 and
// column 0 are not looked at.
template <class T>
void expect_same_table(T** a, T** b, long rows, long cols, const char* what) {
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= cols; ++c) EXPECT_EQ(a[r][c], b[r][c]) << what << " " << r << " " << c;
  }
}

TEST(PositionalChannelReader, StoresWhatTheRecordReaderBuilds) {
  reading read(grid_stream(2));
  replace_io rio;
  main_var_struct by_record(&rio), by_position(&rio);
  read.by_record(by_record);
  // Copied because by_position overwrites printed with its own output.
  const std::string record_text = read.printed;
  double abt[3] = {};
  read.by_position(by_position, abt);
  EXPECT_EQ(read.printed, record_text);
  EXPECT_EQ(abt[0], 1.0);
  // These two stop the test on a mismatch, since the loops and tables below index by them.
  ASSERT_EQ(by_position.links, 2);
  ASSERT_EQ(by_position.maxnodes, 4);
  EXPECT_EQ(by_position.n_stream_cells, 6);
  for (long k = 1; k <= 2; ++k) {
    EXPECT_EQ(by_position.nx[k], by_record.nx[k]);
    EXPECT_EQ(by_position.ltype[k], by_record.ltype[k]);
    EXPECT_EQ(by_position.dslink[k], by_record.dslink[k]);
    EXPECT_EQ(by_position.ndep[k], by_record.ndep[k]);
    EXPECT_EQ(by_position.chan_dx[k], by_record.chan_dx[k]);
    EXPECT_EQ(by_position.strick[k], by_record.strick[k]);
  }
  // The card CONNECT 2 0 1 1 names link 1 as the one upstream link of link 2.
  EXPECT_EQ(by_position.uslinks[2][1], 1);
  // Node tables are indexed by node, then link: three computational nodes in two links. The
  // grid-stream tables further down run over six cells with one node each.
  expect_same_table(by_position.bel, by_record.bel, 3, 2, "bel");
  expect_same_table(by_position.bottom, by_record.bottom, 3, 2, "bottom");
  expect_same_table(by_position.sslope, by_record.sslope, 3, 2, "sslope");
  expect_same_table(by_position.bankfull_dep, by_record.bankfull_dep, 3, 2, "bankfull_dep");
  expect_same_table(by_position.gst_gnum, by_record.gst_gnum, 6, 1, "gst_gnum");
  expect_same_table(by_position.gst_node, by_record.gst_node, 6, 1, "gst_node");
}

TEST(PositionalChannelReader, GridStreamCellOutsideTheGivenGridIsRefused) {
  reading read(grid_stream(3));
  replace_io rio;
  main_var_struct into(&rio);
  double abt[3] = {};
  try {
    read.by_position(into, abt);
    FAIL() << "a cell in row 3 of a 2-row grid was read";
  } catch (const err_struct& e) {
    // The read threw between starting and fetching the capture. It has to be ended here, because
    // GoogleTest allows one stdout capture at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.code, 400);
    EXPECT_NE(e.message.str().find("cell 3 1 lies outside the grid"), std::string::npos);
  }
  // Nothing was handed over before the failure.
  EXPECT_EQ(into.nx, nullptr);
}

// The chain of the routing tests, filled to `depth` and fed at its head and at one node.
struct routed_chain {
  trapezoid_chain ch{2, 5, 10.0, 0.001, 2.0, 1.0, 0.035};
  std::vector<double> point_q;
  // Slot 0 is unused; links 1 and 2 have five nodes each.
  std::vector<long> og_nx1{0, 5, 5};

  routed_chain() : point_q(static_cast<size_t>(3 * 6), 0.0) {
    point_q[static_cast<size_t>(chan_node_slot(2, 3, 5))] = 0.2;
    ch.set_depth(0.3);
  }
};

TEST(PositionalChannelRouter, RoutesBitwiseAsTheRecordForm) {
  routed_chain a, b;
  chan_step_inputs in;
  in.headwater_inflow = 0.5;
  in.dt_chan = 10.0;
  in.chan_point_flag = 1;
  in.chan_point_Q = a.point_q.data();
  chan_route_options opt;
  opt.dt_chan = 10.0;
  opt.max_courant = 0.04;
  chan_grid_stream gst;
  chan_overland_cells cells;
  chan_route_work work;
  // The lateral volumes start at nonzero values, and the same ones go into totals, so both forms
  // continue from equal running sums.
  double lat_in = 1.5, lat_out = -0.5;
  chan_route_totals totals;
  totals.lat_in_vol = lat_in;
  totals.lat_out_vol = lat_out;
  double outlet[2] = {}, release = 9.0, pipe = 9.0, bnd_a = 9.0, bnd_b = 9.0;
  // c is an alias of b.ch, so what the positional call writes through these pointers is read back
  // below from b.ch.state.
  trapezoid_chain& c = b.ch;
  double v = 0.0;
  // Passes the settings of in and opt by hand: 10.0 is the time step, 0.04 the Courant limit and
  // 0.5 the headwater inflow. A change to either record has to be repeated here. The 6 and 3 are
  // five nodes and two links plus the unused slot 0.
  auto by_position = [&](long step, long gw) {
    return ex_flow_route(
        2, 6, 3, 10.0, c.dx.data(), 0.04, nullptr, nullptr, c.uslinks.get(), c.dslink.data(),
        c.nx.data(), c.bel.get(), c.yp.get(), c.qp.get(), c.strick.data(), c.bottom.get(),
        c.bankfull.get(), c.sslope.get(), c.sslope2.get(), c.topw.get(), c.ltype.data(),
        c.ldex.data(), c.ndep.data(), &c.exceeded, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
        c.table_num.get(), 0, c.qriv.get(), c.area.get(), c.conv.get(), c.dconv.get(), nullptr,
        nullptr, nullptr, gw, nullptr, c.depth.get(), nullptr, c.qlat.get(), &v, nullptr, nullptr,
        0, 0, nullptr, nullptr, nullptr, nullptr, b.point_q.data(), nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, b.og_nx1.data(), nullptr, nullptr, 0,
        step, 0.5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0, nullptr, 0, nullptr,
        nullptr, nullptr, nullptr, nullptr, 0.0, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
        nullptr, 0, nullptr, 1, nullptr, 0, &pipe, 0, 0, nullptr, nullptr, nullptr, &lat_in,
        &lat_out, 0, nullptr, &bnd_a, &bnd_b, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, &release,
        0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, &c.err, nullptr, nullptr);
  };
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(ex_flow_route(a.ch.net, a.ch.state, in, opt, gst, cells, &a.ch.exceeded, work, totals,
                            &a.ch.err),
              0);
    // Both forms report the outlet volume of one step, so the test sums it over the three steps.
    outlet[0] += totals.outlet_vol;
    ASSERT_EQ(by_position(step, 0), 0);
    outlet[1] += v;
  }
  // The river-aquifer exchange needs the groundwater model, which only the record form gets.
  EXPECT_THROW(by_position(3, 1), int);
  EXPECT_NE(c.err.message.str().find("river-aquifer exchange"), std::string::npos);
  // Keeps the equality on the next line from passing with two zeros.
  EXPECT_GT(outlet[0], 0.0);
  EXPECT_EQ(outlet[1], outlet[0]);
  EXPECT_EQ(lat_in, totals.lat_in_vol);
  EXPECT_EQ(lat_out, totals.lat_out_vol);
  EXPECT_EQ(pipe, 0.0);
  EXPECT_EQ(bnd_a, 0.0);
  EXPECT_EQ(release, totals.release_inflow_vol);
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 5; ++i) {
      EXPECT_EQ(b.ch.state.area[i][k], a.ch.state.area[i][k]) << k << " " << i;
      EXPECT_EQ(b.ch.state.qp[i][k], a.ch.state.qp[i][k]) << k << " " << i;
      EXPECT_EQ(b.ch.state.yp[i][k], a.ch.state.yp[i][k]) << k << " " << i;
    }
  }
}

// Three cells over the three nodes of one link, 0.1 m of water on each.
struct exchanging_chain {
  trapezoid_chain ch{1, 3, 10.0, 0.001, 2.0, 1.0, 0.035, 1.0};
  node_per_cell pairs{3};
  // Slot 0 is unused. The cells start with different depths, 0.1, 0.05 and 0.2, so results stored
  // under the wrong cell would show.
  std::vector<double> h{0, 0.1, 0.05, 0.2}, elev{0, 101, 101, 101}, base{0, 0.1, 0.1, 0.1},
      expo{0, 0, 0, 0}, n_ov{0, 0, 0, 0}, qlat_vol{0, 0, 0, 0};

  exchanging_chain() { ch.set_depth(0.2); }
};

TEST(PositionalLateralInflow, ExchangesAsTheRecordForm) {
  exchanging_chain a, b;
  chan_overland_cells cells;
  cells.ncells = 3;
  // The exchange changes the depths in place, which is why a and b each bring their own h and
  // qlat_vol.
  cells.h = a.h.data();
  cells.elev = a.elev.data();
  cells.grid_size = 10.0;
  lateral_inflow_options opt;
  opt.dt_chan = 2.0;
  opt.dist_rough = a.base.data();
  opt.roughness_exp = a.expo.data();
  opt.ov_mann_exp = a.n_ov.data();
  opt.lat_vol_flag = 1;
  opt.ov_qlat_vol = a.qlat_vol.data();
  const lateral_inflow_totals moved =
      lateral_inflow(a.ch.net, a.ch.state, a.pairs.gst, cells, opt, &a.ch.exceeded, &a.ch.err);

  trapezoid_chain& c = b.ch;
  chan_grid_stream& g = b.pairs.gst;
  double from = 9.0, to = 9.0;
  // The positional form returns the baseflow and hands the two boundary volumes back through from
  // and to, where the record form returns one struct. 10.0 and 2.0 repeat cells.grid_size and
  // opt.dt_chan.
  const double baseflow = lateral_inflow(
      c.qlat.get(), 3, g.gst_ncellsingrid, g.gst_pct, g.gst_gnum, 0, nullptr, 0, 0.0, nullptr,
      b.h.data(), 0, c.dx.data(), 10.0, 2.0, 3, 1, 4, c.bottom.get(), c.sslope.get(),
      c.sslope2.get(), c.strick.data(), c.yp.get(), c.bel.get(), c.area.get(), c.conv.get(),
      c.dconv.get(), c.topw.get(), c.nx.data(), c.ltype.data(), c.ldex.data(), c.bankfull.get(),
      &c.exceeded, nullptr, nullptr, nullptr, nullptr, nullptr, 0, c.table_num.get(), 0,
      c.depth.get(), g.gst_link, g.gst_node, b.elev.data(), b.qlat_vol.data(), g.gst_Vlat, 1,
      b.base.data(), 0, g.gst_qlat, 1.0, 0, nullptr, &from, &to, nullptr, 0.0, 0, b.expo.data(),
      b.n_ov.data(), &c.err);

  EXPECT_EQ(baseflow, moved.baseflow_volume);
  EXPECT_EQ(from, moved.bnd_from_cells);
  EXPECT_EQ(to, moved.bnd_to_cells);
  for (long i = 1; i <= 3; ++i) {
    // Proves that water entered every node, so the equalities below do not merely compare zeros.
    EXPECT_GT(a.ch.state.qlat[i][1], 0.0);
    EXPECT_EQ(b.ch.state.qlat[i][1], a.ch.state.qlat[i][1]);
    EXPECT_EQ(g.gst_qlat[i][1], a.pairs.gst.gst_qlat[i][1]);
    EXPECT_EQ(b.h[i], a.h[i]);
    EXPECT_EQ(b.qlat_vol[i], a.qlat_vol[i]);
  }
}

}  // namespace

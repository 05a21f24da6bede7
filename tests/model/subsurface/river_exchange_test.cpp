#include "river_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "err_struct.h"
#include "link_type.h"

namespace {

// One link of two nodes, each crossing its own aquifer cell (ground 100 m, bottom 50 m) with half
// of its length. The bed is 0.5 m thick with a conductivity of 3.6 per hour (1e-3 m/s), so
// K / t = 2e-3 per second. Trapezoid: bottom 2 m, side factor 1.5 (P = 3e + 2); the double
// trapezoid's main channel is 0.3 m deep with an upper side factor of 4; the breakpoint table
// has rows of 0.5 m holding 2, 3 and 5 m.
struct river_reach {
  static constexpr long kNodes = 2;
  std::vector<double> node_row[7][kNodes + 1];  // [table][node][link 0..1]
  std::vector<double*> tables[7];
  std::vector<long> table_row[kNodes + 1];
  std::vector<long*> table_num_rows;
  std::vector<double> value_rows[4];
  std::vector<double*> values;
  std::vector<long> nx{0, kNodes}, ltype{0, kLinkTrapezoid}, ldex{0, 1}, node_limit{0, kNodes};
  std::vector<long> pairs{0, 1, 1}, gwbound{0, 4, 4}, table_rows{0, 3};
  std::vector<double> table_step{0.0, 0.5};
  std::vector<long> link_row[3], node_of[3], cell_of[3];
  std::vector<double> weight_row[3], flux_row[3];
  std::vector<long*> pair_link, pair_node, pair_cell;
  std::vector<double*> pair_weight, pair_flux;
  std::vector<double> head{0, 0, 0}, bottom{0, 50, 50}, surface{0, 100, 100};
  river_exchange_args a;
  err_struct err;

  enum { qriv, bel, depth, bed_k, bed_t, width, side };

  river_reach() {
    for (int t = 0; t < 7; ++t) {
      for (long n = 0; n <= kNodes; ++n) node_row[t][n].assign(2, 0.0);
      for (long n = 0; n <= kNodes; ++n) tables[t].push_back(node_row[t][n].data());
    }
    upper_side.assign(kNodes + 1, std::vector<double>(2, 4.0));
    main_depth.assign(kNodes + 1, std::vector<double>(2, 0.3));
    for (long n = 0; n <= kNodes; ++n) {
      upper_rows.push_back(upper_side[n].data());
      main_rows.push_back(main_depth[n].data());
      table_row[n].assign(2, 1);
      table_num_rows.push_back(table_row[n].data());
    }
    const double table[4] = {0.0, 2.0, 3.0, 5.0};
    for (int r = 0; r < 4; ++r) {
      value_rows[r] = {0.0, table[r]};
      values.push_back(value_rows[r].data());
    }
    for (long g = 0; g <= kNodes; ++g) {
      link_row[g] = {0, 1};
      node_of[g] = {0, g};
      cell_of[g] = {0, g};
      weight_row[g] = {0.0, 0.5};
      flux_row[g] = {0.0, 9.0};
      pair_link.push_back(link_row[g].data());
      pair_node.push_back(node_of[g].data());
      pair_cell.push_back(cell_of[g].data());
      pair_weight.push_back(weight_row[g].data());
      pair_flux.push_back(flux_row[g].data());
    }
    for (long n = 1; n <= kNodes; ++n) {
      at(qriv, n) = 9.0;
      at(bel, n) = 99.0;
      at(bed_k, n) = 3.6;
      at(bed_t, n) = 0.5;
      at(width, n) = 2.0;
      at(side, n) = 1.5;
    }
    a.qriv = tables[qriv].data();
    a.gst_qriv = pair_flux.data();
    a.links = 1;
    a.nx = nx.data();
    a.ltype = ltype.data();
    a.ldex = ldex.data();
    a.node_limit = node_limit.data();
    a.bel = tables[bel].data();
    a.depth = tables[depth].data();
    a.bed_k = tables[bed_k].data();
    a.bed_thickness = tables[bed_t].data();
    a.bottom_width = tables[width].data();
    a.side_slope = tables[side].data();
    a.upper_side_slope = upper_rows.data();
    a.main_depth = main_rows.data();
    a.table_num = table_num_rows.data();
    a.ntables = 1;
    a.table_value = values.data();
    a.table_rows = table_rows.data();
    a.table_step = table_step.data();
    a.stream_cells = kNodes;
    a.pairs_in_cell = pairs.data();
    a.pair_link = pair_link.data();
    a.pair_node = pair_node.data();
    a.pair_cell = pair_cell.data();
    a.pair_weight = pair_weight.data();
    a.head = head.data();
    a.bottom = bottom.data();
    a.surface = surface.data();
    a.gwbound = gwbound.data();
    a.stream_loss = true;
  }
  double& at(int table, long node) { return node_row[table][node][1]; }

  std::vector<std::vector<double>> upper_side, main_depth;
  std::vector<double*> upper_rows, main_rows;
};

// Node 1 alone holds water (node 2 is dry and its cell's table lies below the bed); the flux per
// metre is worked out from the case's wetted perimeter, and qriv takes half of it. Under 1e-6 m
// of water the effective depth is 0, so the loss runs over the bottom width alone.
TEST(RiverAquiferSeepage, NodeFluxFollowsItsWaterTableBranchAndSection) {
  struct flux_case {
    const char* what;
    long kind;
    bool known;
    double depth, head, bed, bottom;
    double flux;
    long result;
  } const cases[] = {
      // Without a water table: -d K/t P, P = 3 x 0.2 + 2.
      {"losing, no water table", kLinkTrapezoid, false, 0.2, 0.0, 99.0, 50.0, -0.2 * 2e-3 * 2.6, 2},
      {"exactly 1e-6 m, no water table", kLinkTrapezoid, false, 1e-6, 0.0, 99.0, 50.0,
       -1e-6 * 2e-3 * 2.0, 2},
      {"damp bed, no water table", kLinkTrapezoid, false, 1e-7, 0.0, 99.0, 50.0, -1e-7 * 2e-3 * 2.0,
       2},
      // A table under the bed: the same loss; a film of water loses nothing.
      {"table below the bed", kLinkTrapezoid, true, 0.2, 98.0, 99.0, 50.0, -0.2 * 2e-3 * 2.6, 2},
      {"film over a table below the bed", kLinkTrapezoid, true, 5e-7, 98.0, 99.0, 50.0, 0.0, 0},
      // The table inside the water: e = d, (h - (z + d)) K/t P.
      {"table inside the water", kLinkTrapezoid, true, 0.2, 99.1, 99.0, 50.0, -0.1 * 2e-3 * 2.6, 2},
      // The table above the water surface: e = h - z = 0.5, P = 3.5, a gain.
      {"gaining", kLinkTrapezoid, true, 0.2, 99.5, 99.0, 50.0, 0.3 * 2e-3 * 3.5, 1},
      // Above the ground as well (e = 1.5, P = 6.5): still a gain.
      {"table above the ground", kLinkTrapezoid, true, 0.2, 100.5, 99.0, 50.0, 1.3 * 2e-3 * 6.5, 1},
      // At or above the ground but under a water surface above it: no exchange.
      {"flooded ground", kLinkTrapezoid, true, 0.3, 100.1, 99.9, 50.0, 0.0, 0},
      // Above the water surface, less than 0.01 m above the aquifer bottom: no exchange.
      {"thin aquifer", kLinkTrapezoid, true, 0.2, 99.5, 99.0, 99.495, 0.0, 0},
      // Double trapezoid: within the main channel as a trapezoid; above it
      // 2 (0.5 - 0.3) 4 + 2 + 2 x 0.5 x 1.5 = 5.1.
      {"double trapezoid, main channel", kLinkDoubleTrap, false, 0.2, 0.0, 99.0, 50.0,
       -0.2 * 2e-3 * 2.6, 2},
      {"double trapezoid, over the banks", kLinkDoubleTrap, true, 0.2, 99.5, 99.0, 50.0,
       0.3 * 2e-3 * 5.1, 1},
      // Breakpoint rows of 0.5 m: below the first row 2 (0.2 / 0.5)^(5/3); between rows 1 and 2
      // 3 x 0.6 + 2 x 0.4; at the last row 5; past it 5 + 0.25 / 0.5 x (5 - 3).
      {"breakpoint, shallower than a row", kLinkBreakpoint, false, 0.2, 0.0, 99.0, 50.0,
       -0.2 * 2e-3 * 0.43430681865518506, 2},
      {"breakpoint, between rows", kLinkBreakpoint, false, 0.8, 0.0, 99.0, 50.0, -0.8 * 2e-3 * 2.6,
       2},
      {"breakpoint, between the last two rows", kLinkBreakpoint, false, 1.2, 0.0, 99.0, 50.0,
       -1.2 * 2e-3 * (5.0 * 0.4 + 3.0 * 0.6), 2},
      {"breakpoint, at the last row", kLinkBreakpoint, false, 1.5, 0.0, 99.0, 50.0,
       -1.5 * 2e-3 * 5.0, 2},
      {"breakpoint, past the last row", kLinkBreakpoint, false, 1.75, 0.0, 99.0, 50.0,
       -1.75 * 2e-3 * 6.0, 2},
  };
  for (const flux_case& k : cases) {
    SCOPED_TRACE(k.what);
    river_reach r;
    r.ltype[1] = k.kind;
    r.a.water_table_known = k.known;
    r.a.gw_simulation = k.known;
    r.at(river_reach::depth, 1) = k.depth;
    r.at(river_reach::bel, 1) = k.bed;
    r.head[1] = k.head;
    r.bottom[1] = k.bottom;
    r.head[2] = 90.0;  // node 2: dry, over a table below its bed
    EXPECT_EQ(gw_chan_exchange(r.a, r.err), k.result);
    EXPECT_NEAR(r.pair_flux[1][1], k.flux, 1e-12 * std::fabs(k.flux));
    EXPECT_NEAR(r.at(river_reach::qriv, 1), 0.5 * k.flux, 1e-12 * std::fabs(k.flux));
    EXPECT_EQ(r.pair_flux[2][1], 0.0);
    EXPECT_EQ(r.at(river_reach::qriv, 2), 0.0);
    EXPECT_EQ(r.err.code, 0);
  }
}

// A gain anywhere makes the result 1, also after a losing node; crossings that do not take part
// (a structure link, a node past the link's limit when lakes exist, a cell that is not a stream
// cell of a groundwater simulation) exchange nothing, and every output starts from 0.
TEST(RiverAquiferSeepage, OnlyTakingPartCrossingsExchangeAndAGainDecides) {
  river_reach r;
  r.a.water_table_known = true;
  r.a.gw_simulation = true;
  r.at(river_reach::depth, 1) = 0.2;
  r.head[1] = 98.0;  // node 1 loses
  r.at(river_reach::depth, 2) = 0.2;
  r.head[2] = 99.5;  // node 2 gains
  EXPECT_EQ(gw_chan_exchange(r.a, r.err), 1);
  EXPECT_LT(r.at(river_reach::qriv, 1), 0.0);
  EXPECT_GT(r.at(river_reach::qriv, 2), 0.0);

  struct skip_case {
    const char* what;
    long ltype, limit, code;
    bool lakes;
  } const skips[] = {
      {"structure", kLinkTrapezoid | kLinkStructure, 2, 4, false},
      {"past the node limit", kLinkTrapezoid, 1, 4, true},
      {"not a stream cell", kLinkTrapezoid, 2, 1, false},
  };
  for (const skip_case& k : skips) {
    SCOPED_TRACE(k.what);
    river_reach s;
    s.a.water_table_known = true;
    s.a.gw_simulation = true;
    s.a.lakes_exist = k.lakes;
    s.ltype[1] = k.ltype;
    s.node_limit[1] = k.limit;
    s.gwbound[2] = k.code;
    s.at(river_reach::depth, 2) = 0.2;
    s.head[1] = 90.0;
    s.head[2] = 99.5;  // would gain
    EXPECT_EQ(gw_chan_exchange(s.a, s.err), 0);
    for (long n = 1; n <= 2; ++n) {
      EXPECT_EQ(s.at(river_reach::qriv, n), 0.0) << n;
      EXPECT_EQ(s.pair_flux[n][1], 0.0) << n;
    }
  }
}

}  // namespace

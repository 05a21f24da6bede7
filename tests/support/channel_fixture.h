// A hand-filled channel network: a chain of trapezoid links (link k flows into k + 1), owning
// every array the channel kernels read.
#pragma once

#include <cmath>
#include <vector>

#include "channel_network.h"
#include "err_struct.h"
#include "ex_section.h"
#include "link_type.h"

// [row][column] table over one contiguous block, rows and columns from 0.
template <class T>
class node_table {
 public:
  // block_ must be declared before rows_ and never resized afterwards, because the row pointers
  // aim into its storage. With 3 columns, row 2 starts at element 6.
  node_table(long rows, long cols) : block_(rows * cols, T{}), rows_(rows) {
    for (long r = 0; r < rows; ++r) rows_[r] = block_.data() + r * cols;
  }
  T** get() { return rows_.data(); }

 private:
  std::vector<T> block_;
  std::vector<T*> rows_;
};

// Owns the arrays and lends raw pointers to them through net and state, so the kernels work
// directly on this storage. The chain has to outlive every use of those two records, and its
// vectors must not be resized.
struct trapezoid_chain {
  long links;
  long nodes;  // computational nodes per link
  node_table<double> bel, bottom, sslope, sslope2, bankfull, yp, qp, area, conv, dconv, topw, depth,
      qlat, qriv;
  node_table<long> uslinks, table_num;
  std::vector<long> nx, ltype, ldex, dslink, ndep;
  std::vector<double> dx, strick;
  chan_network net;
  chan_node_state state;
  err_struct err;
  long exceeded = 0;

  // Links and nodes count from 1, so the extra two entries leave index 0 and one index past the
  // end allocated and zero. The roughness n must not be 0, since strick holds its reciprocal:
  // 0.035 gives about 28.6.
  trapezoid_chain(long link_count, long node_count, double spacing, double slope, double b,
                  double z, double n, double bank = 10.0)
      : links(link_count),
        nodes(node_count),
        bel(node_count + 2, link_count + 2),
        bottom(node_count + 2, link_count + 2),
        sslope(node_count + 2, link_count + 2),
        sslope2(node_count + 2, link_count + 2),
        bankfull(node_count + 2, link_count + 2),
        yp(node_count + 2, link_count + 2),
        qp(node_count + 2, link_count + 2),
        area(node_count + 2, link_count + 2),
        conv(node_count + 2, link_count + 2),
        dconv(node_count + 2, link_count + 2),
        topw(node_count + 2, link_count + 2),
        depth(node_count + 2, link_count + 2),
        qlat(node_count + 2, link_count + 2),
        qriv(node_count + 2, link_count + 2),
        uslinks(link_count + 2, 3),
        table_num(node_count + 2, link_count + 2),
        nx(link_count + 2, 0),
        ltype(link_count + 2, 0),
        ldex(link_count + 2, 0),
        dslink(link_count + 2, 0),
        ndep(link_count + 2, 0),
        dx(link_count + 2, spacing),
        strick(link_count + 2, 1.0 / n) {
    for (long k = 1; k <= links; ++k) {
      nx[k] = nodes;
      ltype[k] = kLinkTrapezoid;
      ldex[k] = k;
      // A downstream link of 0 marks the end of the chain.
      dslink[k] = k < links ? k + 1 : 0;
      // Link 1 has no upstream link, so its ndep stays 0; each later link lists its single
      // predecessor in column 1.
      if (k > 1) {
        ndep[k] = 1;
        uslinks.get()[k][1] = k - 1;
      }
      for (long i = 1; i <= nodes; ++i) {
        // Distance runs on across links, one spacing separating the last node of a link from the
        // first of the next. With 4 nodes, 10 m spacing and slope 0.001, node 1 of link 2 lies at
        // 40 m, with its bed at 99.96.
        const double distance = ((k - 1) * nodes + (i - 1)) * spacing;
        bel.get()[i][k] = 100.0 - slope * distance;
        // A water level equal to the bed means the chain starts dry.
        yp.get()[i][k] = bel.get()[i][k];
        bottom.get()[i][k] = b;
        sslope.get()[i][k] = z;
        bankfull.get()[i][k] = bank;
      }
    }
    net.nlinks = links;
    net.maxnodes = nodes;
    net.nx = nx.data();
    net.ltype = ltype.data();
    net.ldex = ldex.data();
    net.dslink = dslink.data();
    net.ndep = ndep.data();
    net.uslinks = uslinks.get();
    net.chan_dx = dx.data();
    net.strick = strick.data();
    net.bel = bel.get();
    net.bottom = bottom.get();
    net.sslope = sslope.get();
    net.sslope2 = sslope2.get();
    net.bankfull_dep = bankfull.get();
    net.table_num = table_num.get();
    state.yp = yp.get();
    state.qp = qp.get();
    state.area = area.get();
    state.conv = conv.get();
    state.dconv = dconv.get();
    state.topw = topw.get();
    state.chan_depth = depth.get();
    state.qlat = qlat.get();
    state.qriv = qriv.get();
  }

  // Every node at depth y (mode 2).
  void set_depth(double y) {
    for (long k = 1; k <= links; ++k) {
      for (long i = 1; i <= nodes; ++i) {
        // yp is a water surface elevation, not a depth, so the bed is added; both arrays are set
        // to agree.
        yp.get()[i][k] = bel.get()[i][k] + y;
        depth.get()[i][k] = y;
      }
    }
    // The section call comes after the loops so that it works from the new depth at every node.
    ex_section(net, state, kSectionFromDepth, &exceeded, &err);
  }

  // Counts a full dx of channel for every node, the last one included: four nodes of 2.5 m2 at 10
  // m spacing hold 100 m3.
  double stored_volume() const {
    double v = 0.0;
    for (long k = 1; k <= links; ++k) {
      for (long i = 1; i <= nodes; ++i) v += dx[k] * state.area[i][k];
    }
    return v;
  }
};

// Stream cell c of `count` holds all of node c of link 1 and lies in grid cell c.
struct node_per_cell {
  std::vector<long> pairs;
  node_table<long> link, node, gnum;
  node_table<double> pct, qlat, vlat;
  chan_grid_stream gst;

  // Cells count from 1, hence count + 1 rows. Each cell has one link and node pair, kept in column
  // 1, and a share of 1.0 gives it the whole node.
  explicit node_per_cell(long count)
      : pairs(count + 1, 1),
        link(count + 1, 2),
        node(count + 1, 2),
        gnum(count + 1, 2),
        pct(count + 1, 2),
        qlat(count + 1, 2),
        vlat(count + 1, 2) {
    for (long c = 1; c <= count; ++c) {
      link.get()[c][1] = 1;
      node.get()[c][1] = c;
      gnum.get()[c][1] = c;
      pct.get()[c][1] = 1.0;
    }
    gst.n_stream_cells = count;
    gst.gst_ncellsingrid = pairs.data();
    gst.gst_link = link.get();
    gst.gst_node = node.get();
    gst.gst_gnum = gnum.get();
    gst.gst_pct = pct.get();
    gst.gst_qlat = qlat.get();
    gst.gst_Vlat = vlat.get();
  }
};

// Depth at which a trapezoid (b, z, n, slope s) carries q by Manning's formula.
inline double manning_normal_depth(double q, double b, double z, double n, double s) {
  // Bisection works because the flow grows with depth. The answer is confined to 0 to 20: a q of 0
  // converges to 0, and a q larger than depth 20 can carry ends at 20. For b 2, z 1, n 0.035 and s
  // 0.001, the first trial depth of 10 carries about 271, so a q of 5 moves hi down to 10.
  double lo = 0.0;
  double hi = 20.0;
  for (int it = 0; it < 200; ++it) {
    const double y = (lo + hi) / 2.0;
    const double a = (b + z * y) * y;
    // The wetted perimeter is the bottom plus two sloping sides, without the free surface: b 2, z
    // 1 and depth 1 give about 4.83.
    const double p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    const double flow = a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(s) / n;
    (flow < q ? lo : hi) = y;
  }
  return (lo + hi) / 2.0;
}

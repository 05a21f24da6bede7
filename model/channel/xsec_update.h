// The bed change of an event in the sections of erodible breakpoint links: the sand volume a
// node lost or gained since its reference volume lowers or raises the wetted part of its
// section, most at the thalweg and not at all at the event's highest water level.
#pragma once

#include <vector>

struct breakpoint_table_set;

// Kept for the run: the lowest allowed bed of every node (fixed at the first call) and the
// work copy of one section.
struct xsec_update_state {
  bool started = false;
  long link_dim = 0;
  std::vector<double> min_bel;  // [node * (link_dim + 1) + link]
  std::vector<double> x2, y2;

  double& lowest(long node, long link) {
    return min_bel[static_cast<std::size_t>(node * (link_dim + 1) + link)];
  }
};

// Updates new_bel of every node of every erodible breakpoint link from its sand volume change
// (ch_sand_vol0 [bplink][node] against ch_sand_vol [node][link][0], divided by 1 - porosity).
// With `update` 1 the new sections are stored, bel follows new_bel and the node tables are
// rebuilt with roughness 1 / strick[link]. A node without flow depth in the event (max_yp at
// or below bel) is skipped. Failures throw an error record with code 400.
void xsec_update(long extra_tables, long nlinks, const long* nx, const long* ltype, double** bel,
                 const double* chan_dx, double** max_yp, double porosity, double** ch_sand_vol0,
                 double*** ch_sand_vol, breakpoint_table_set& tables, long maxpairs,
                 const double* strick, long update, double** new_bel, double** max_eros,
                 long maxnodes, long link_dim, xsec_update_state& state);

// The bed change of an event in the sections of erodible breakpoint links: the sand volume a
// node lost or gained since its reference volume lowers or raises the wetted part of its
// section, most at the thalweg and not at all at the event's highest water level.
#pragma once

#include <vector>

#include "channel_network.h"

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

// The event's sand books of the erodible breakpoint nodes and the beds they move.
struct xsec_sand_state {
  double** max_yp = nullptr;        // [bplink[link]][node], the event's highest water level
  double** ch_sand_vol0 = nullptr;  // [bplink[link]][node], the reference sand volume
  double*** ch_sand_vol = nullptr;  // [node][link][class]; class 0 is the sand
  double** new_bel = nullptr;       // [node][link]
  double** max_eros = nullptr;      // [node][link], the deepest scour allowed
};

struct xsec_update_options {
  double porosity = 0.0;  // of the bed
  long maxpairs = 0;
  long update = 0;    // 1: store the new sections, move bel and rebuild the tables
  long link_dim = 0;  // largest link index of the node arrays
};

// Updates new_bel of every node of every erodible breakpoint link of `net` from its sand
// volume change (ch_sand_vol0 against ch_sand_vol, divided by 1 - porosity). With `update` 1
// the new sections are stored, bel follows new_bel and the node tables are rebuilt with
// roughness 1 / strick[link]. A node without flow depth in the event (max_yp at bel) is
// skipped; one whose event maximum lies below its bed stops the update. Failures throw an
// error record with code 400.
void xsec_update(const chan_network& net, const xsec_sand_state& sand, breakpoint_table_set& tables,
                 const xsec_update_options& opt, xsec_update_state& state);

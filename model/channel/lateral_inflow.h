// Exchange of water between the grid cells and the channel nodes that cross them: overland
// inflow over the bank weirs, overbank and backwater flow, and groundwater-model baseflow.
#pragma once

#include "channel_network.h"
#include "weir_submergence.h"

struct err_struct;

struct lateral_inflow_options {
  double dt_chan = 0.0;  // s
  long chan_lakes_flag = 0;
  long overbank_all_flag = 0;
  long backwater_all_flag = 0;
  double overbank_max_frac = 1.0;
  long sac_flag = 0;
  double sac_baseflow = 0.0;  // m3/s
  long cgw_flag = 0;
  double cgw_baseflow = 0.0;  // m3/s
  long lat_vol_flag = 0;
  double* ov_qlat_vol = nullptr;  // per cell, added to
  // Depth-dependent overland roughness: base, exponent and the refreshed Manning n per cell.
  double* dist_rough = nullptr;
  double* roughness_exp = nullptr;
  double* ov_mann_exp = nullptr;
};

struct lateral_inflow_totals {
  double baseflow_volume = 0.0;  // m3 added to qlat by the groundwater models
  double sac_volume = 0.0;       // m3 of it from the Sacramento stores
  double cgw_volume = 0.0;       // m3 of it from the conceptual groundwater stores
  double bnd_from_cells = 0.0;   // m3 taken from boundary cells into the channel
  double bnd_to_cells = 0.0;     // m3 given to boundary cells
};

// Adds the step's exchange to qlat (m2/s) and gst_qlat (m3/s) and moves the overland share of
// it at once. Runs ex_section (mode 2) for overbank flow onto the cells. Each base flow is
// shared over the pairs that exchange with the grid in the step, by their weights scaled to
// sum to 1 over those pairs; without such a pair nothing of it is delivered.
lateral_inflow_totals lateral_inflow(const chan_network& net, chan_node_state& state,
                                     const chan_grid_stream& gst, const chan_overland_cells& cells,
                                     const lateral_inflow_options& opt, long* xsec_table_exceeded,
                                     err_struct* err);

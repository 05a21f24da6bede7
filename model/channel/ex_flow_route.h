// Explicit channel routing over one channel step: sub-steps held to the Courant limit and to the
// diffusion limit of the flux law, each solved by a predictor-corrector on the node areas and
// halved when an area turns negative.
#pragma once

#include <cstddef>
#include <vector>

#include "channel_fluxes.h"

struct err_struct;

// The channel lakes as the router sees them: per lake from 1, node tables [node][link].
struct chan_lake_state {
  long nlakes = 0;
  double* lake_volume = nullptr;  // m3
  double* lake_in_dv = nullptr;   // volumes of the step into and out of each lake, added to
  double* lake_out_dv = nullptr;
  long** status_node = nullptr;    // 1 where a lake has taken the node over
  double** pct_flooded = nullptr;  // share of the node's cells under a lake
  long* og_nx1 = nullptr;          // node count of each link as read
  // Lake seepage (lake_gw_flag): the lakes' search cells, which lake covers each cell, the
  // seepage per cell the exchange left in gst_qlake (m2/s) and where each volume goes.
  const long* calc_loss = nullptr;
  const long* numpts = nullptr;
  long*** lake_search = nullptr;
  long** mask = nullptr;
  const long* lake_mask = nullptr;
  const double* gst_qlake = nullptr;
  double* lake_source = nullptr;
  double grid_size = 0.0;
  // Constituents (chan_transport_flag), 1 .. ncon: the lake volumes at the start of the call,
  // which the lake transport interpolates from; the node mass and concentration
  // [constituent][flat node] that a captured node hands to its lake and a released node takes
  // back, booked in lake_chan_exchange_mass [constituent][lake] at the lake's lake_conc; and the
  // seepage volume per lake cell (m3, positive into the lake) for the lake's groundwater source.
  long ncon = 0;
  double* lake_volume_last_chan = nullptr;
  double** capture_mass = nullptr;
  double** capture_conc = nullptr;
  double** lake_conc = nullptr;
  double** lake_chan_exchange_mass = nullptr;
  double* lake_gw_vol = nullptr;
};

struct chan_route_options {
  double dt_chan = 0.0;  // s
  double max_courant = 0.04;
  long overbank_all_flag = 0;
  long overbank_links_flag = 0;
  long chan_sediment_flag = 0;
  long chan_transport_flag = 0;
  long chan_lakes_flag = 0;
  chan_lake_state* lakes = nullptr;  // needed with chan_lakes_flag
  long lake_gw_flag = 0;
  // Output locations that sum the discharge through their node.
  long vol_loc_flag = 0;
  long vol_loc_off = 0;
  long n_vol_loc = 0;
  long* hlink = nullptr;
  long* hnode = nullptr;
  double* vol_loc = nullptr;
  // Flow volume totals per node (transport and sediment runs).
  double** qp_vol = nullptr;
  double** qp_vol_sed = nullptr;
  double* vol_chan_point = nullptr;
};

// What a call books: volumes in m3.
struct chan_route_totals {
  double outlet_vol = 0.0;          // set
  double superlink_chan_vol = 0.0;  // set
  double point_source_vol = 0.0;    // set: what the point-source series put into the nodes
  double point_sink_vol = 0.0;      // set: what they took out of them, as a positive volume
  double lat_in_vol = 0.0;          // added to
  double lat_out_vol = 0.0;         // added to
  double release_inflow_vol = 0.0;  // set
  double bnd_total_a = 0.0;         // set: water gained from boundary cells
  double bnd_total_b = 0.0;         // set
  long substeps = 0;                // accepted sub-steps of the call
};

// Largest signed Courant number (q / A)·(dt_sub / dx) of the routed nodes, at least 0.
double chan_courant_max(const chan_network& net, const chan_node_state& state, double dt_sub);
// Largest D / DX² (1/s) of the routed nodes, at least 0: D = K² / (2 T |Q|) is the diffusivity
// of the flux law at the node's discharge Q, conveyance K and top width T.
double chan_diffusion_max(const chan_network& net, const chan_node_state& state);
// The sub-step after the Courant and diffusion limits: divided into whole parts when cmax
// reaches max_courant, then again when dmax · dt_sub is above 1/2, and never below 0.0015 s
// after a division.
double chan_courant_substep(double cmax, double max_courant, double dt_sub, double dmax);

// Scratch arrays of the routing, kept with the run so a step allocates nothing once sized.
struct chan_route_work {
  long node_dim = 0;
  long link_dim = 0;
  long cell_dim = 0;
  std::vector<double> area_old, area_iter, qp_old, qp_iter, qp_last, qriv_old, qlat_old;
  std::vector<double> hold;
  std::vector<double> link_lateral;    // per-link lateral sums of update_areas
  std::vector<double> link_courant;    // dt_sub / chan_dx per link
  std::vector<double> link_diffusion;  // 1 / chan_dx² per link
  // Row pointers over the blocks above, [node][link].
  std::vector<double*> rows;

  void size_for(long maxnodes, long nlinks, long ncells);
  double** table(int which) { return rows.data() + static_cast<std::size_t>(which) * node_dim; }
};

// Returns the status of the groundwater exchange (0 when it did not run), or -1 after an error
// that stored code 4000 in err. Thrown errors are those of update_flux.
long ex_flow_route(const chan_network& net, chan_node_state& state, const chan_step_inputs& in,
                   const chan_route_options& opt, const chan_grid_stream& gst,
                   const chan_overland_cells& cells, long* xsec_table_exceeded,
                   chan_route_work& work, chan_route_totals& totals, err_struct* err);

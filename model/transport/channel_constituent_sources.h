// Source terms of the channel nodes and channel lakes: the accumulators that the channel
// source-term step fills on their own schedules, and the net source rates that the transport
// step takes out of them, prorated to its step and limited so that no node goes below zero.
// Node tables are [constituent][flat node], lake tables [constituent][lake].
#pragma once

// Share of an amount gathered over T seconds that belongs to a step of h seconds: all of it
// unless h is shorter than T by more than eps.
double chan_time_check(double h, double T, double eps, double amount);
double lake_time_check(double h, double T, double eps, double amount);

// The accumulators take one record each whose fields follow the kernel's argument order;
// constituent tables are [constituent][flat node], [constituent][lake] or [constituent][cell]
// and a table without row c is null. The trailing counts bound what the file-given numbers
// (lake numbers, search cells) may index.

struct chan_decay_source_args {
  double dt = 0.0;  // s
  long c = 0;
  const long* ltype = nullptr;
  double* const* area = nullptr;      // [node][link]
  double* const* area_old = nullptr;  // [node][link]
  const double* chan_dx = nullptr;
  double* const* chan_node_conc = nullptr;
  double* const* chan_mass = nullptr;
  double* const* chan_decay_coef = nullptr;
  long stride = 0;  // largest node count + 1
  long nlinks = 0;
  const long* nx = nullptr;
  const long* lake2link = nullptr;
  double* const* lake_decay_mass = nullptr;
  double* const* lake_conc = nullptr;
  const double* lake_volume = nullptr;
  double* const* lake_decay_coef = nullptr;
  long lake_count = 0;  // lakes 1 .. lake_count of the lake tables
};
// First-order decay over dt seconds into chan_mass and lake_decay_mass.
void chan_first_order_decay_source(const chan_decay_source_args& a);

struct chan_gw_exchange_args {
  double dt = 0.0;  // s
  long c = 0;
  long stream_cells = 0;
  const long* gst_ncellsingrid = nullptr;
  double* const* gst_pct = nullptr;
  long* const* gst_link = nullptr;
  long* const* gst_node = nullptr;
  long* const* gst_gnum = nullptr;
  double* const* qriv = nullptr;          // [node][link], m3/s
  double* const* gst_qriv_vol = nullptr;  // [stream cell][entry], m3
  long nlinks = 0;
  const long* ltype = nullptr;
  const long* nx = nullptr;
  long stride = 0;
  const double* chan_dx = nullptr;
  const long* gwbound = nullptr;
  long gw_simulation = 0;
  long water_table = 0;
  double* const* chan_node_conc = nullptr;
  double* const* chan_gw_mass = nullptr;
  double* const* gw_conc = nullptr;  // [constituent][cell]
  long cells = 0;                    // grid cells 1 .. cells
};
// Stream-groundwater exchange over dt seconds into chan_gw_mass.
void chan_gw_contam_exchange(const chan_gw_exchange_args& a);

struct lake_gw_source_args {
  long c = 0;
  long lake_count = 0;
  double* lake_gw_vol = nullptr;     // per cell, m3
  double* const* gw_conc = nullptr;  // [constituent][cell]
  double* const* lake_gw_mass = nullptr;
  double* const* lake_conc = nullptr;
  long constituents = 0;
  const long* calc_loss = nullptr;
  const long* lake_cells = nullptr;
  long* const* const* lake_search = nullptr;  // [lake][1 row, 2 column][k]
  long* const* mask = nullptr;                // [row][column], rows 0 .. rows + 1
  long gw_simulation = 0;
  const long* gwbound = nullptr;
  const long* numpts = nullptr;
  long lake_entries = 0;  // entries of calc_loss and numpts
  long rows = 0;
  long cols = 0;
  long cells = 0;  // entries of lake_gw_vol are 0 .. cells
};
// Lake-groundwater exchange into lake_gw_mass; the cells' lake_gw_vol is cleared with the
// last constituent.
void lake_gw_source(const lake_gw_source_args& a);

struct lake_precip_source_args {
  long constituents = 0;
  long c = 0;
  long lake_count = 0;
  double* lake_precip_vol = nullptr;  // per lake, m3
  const double* precip_conc = nullptr;
  double* const* lake_precip_mass = nullptr;
};
// Rain on lakes into lake_precip_mass; lake_precip_vol is cleared with the last constituent.
void lake_precip_source(const lake_precip_source_args& a);

// Constituent c of a transport step of h seconds: its kind, the switches and the intervals and
// last update times of the terms, which the net node and lake sources read.
struct chan_source_options {
  long c = 0;
  double h = 0.0;    // transport step, s
  double eps = 0.0;  // update-time tolerance, taken as seconds
  double clock = 0.0;
  bool contaminant = false;      // kind 1
  double decay_interval = 0.0;   // s
  double outlet_interval = 0.0;  // s
  bool decay_on = false;
  double lateral_interval = 0.0;  // s
  bool stream_loss = false;
  double gw_interval = 0.0;        // s
  bool nutrient = false;           // kind 2
  double kinetics_interval = 0.0;  // days
  bool sediment_contam = false;
  bool point_sources = false;
  // Last update times (days) of the lake terms.
  double chan_trans_last = 0.0;
  double gw_last = 0.0;
  double ov_trans_last = 0.0;
  double decay_last = 0.0;
  bool mlake = false;
  double kinetics_last = 0.0;
};

// The node accumulators and step amounts of the net node source. Step amounts and
// chan_exit_mass are indexed by constituent; a null table or amount takes no part.
struct chan_source_state {
  double* chan_qout_dmt = nullptr;
  double* chan_point_dmt = nullptr;
  double* chan_decay_dmt = nullptr;
  double* chan_qlat_dmt = nullptr;
  double* chan_gw_dmt = nullptr;
  double* const* chan_mass = nullptr;
  double* chan_exit_mass = nullptr;
  double* const* chan_qlat_mass = nullptr;
  double* const* chan_gw_mass = nullptr;
  double* const* chan_node_mass = nullptr;
  double* const* chan_dlv_source = nullptr;
  double* chan_dlv_dmt = nullptr;      // net
  double* chan_dlv_dmt_in = nullptr;   // gain
  double* chan_dlv_dmt_out = nullptr;  // loss
  double* const* chan_node_sed_source_mass = nullptr;
  double* chan_sed_dmt = nullptr;
  double* const* chan_point_mass_flux = nullptr;
};
// The net source rate of the flat node `node`; `outlet_node` marks the last node of the last
// link.
double chan_source_dmdt(const chan_source_state& st, const chan_source_options& o, long node,
                        bool outlet_node);

// The lake accumulators and step amounts of the net lake source; indexing as above.
struct lake_source_state {
  double* const* lake_mass = nullptr;
  double* lake_point_dmt = nullptr;  // not changed
  double* lake_decay_dmt = nullptr;
  double* lake_ov_inflow_dmt = nullptr;
  double* lake_gw_dmt = nullptr;
  double* lake_precip_dmt = nullptr;
  double* const* lake_decay_mass = nullptr;
  double* const* lake_ov_inflow_mass = nullptr;
  double* const* lake_gw_mass = nullptr;
  double* const* lake_precip_mass = nullptr;
  double* const* lake_chan_exchange_mass = nullptr;
  double* lake_chan_exchange_dmt = nullptr;
  double* const* lake_dlv_source = nullptr;
  double* lake_dlv_dmt = nullptr;
  double* const* lake_sed_contam_source = nullptr;
  double* lake_sed_contam_dmt = nullptr;
};
double lake_source_dmdt(const lake_source_state& st, const chan_source_options& o, long lake);

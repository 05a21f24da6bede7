// Seepage between the channel nodes and the aquifer cells they cross, by Darcy's law through
// the bed layer.
#pragma once

#include <cstdint>

struct err_struct;

// Views of the channel and aquifer arrays (not owned). Node tables are [node][link], section
// geometry [node][ldex[link]], breakpoint tables [row][table], grid-stream pairs [g][p].
struct river_exchange_args {
  // Outputs: per node and per pair, m2/s (per metre of channel), positive into the channel.
  double** qriv = nullptr;
  double** gst_qriv = nullptr;

  long links = 0;
  const long* nx = nullptr;
  const long* ltype = nullptr;
  const long* ldex = nullptr;
  const long* node_limit = nullptr;  // per link: the last node that exchanges when lakes exist
  double** bel = nullptr;            // bed elevation, m
  double** depth = nullptr;          // flow depth, m
  double** bed_k = nullptr;          // bed conductivity, per hour
  double** bed_thickness = nullptr;  // m
  double** bottom_width = nullptr;
  double** side_slope = nullptr;
  double** upper_side_slope = nullptr;
  double** main_depth = nullptr;  // bankfull depth of the main channel
  long** table_num = nullptr;     // [node][link]
  long ntables = 0;
  double** table_value = nullptr;  // per depth row from 1
  const long* table_rows = nullptr;
  const double* table_step = nullptr;

  long stream_cells = 0;
  const long* pairs_in_cell = nullptr;
  long** pair_link = nullptr;
  long** pair_node = nullptr;
  long** pair_cell = nullptr;
  double** pair_weight = nullptr;  // share of the node's length that lies in the cell

  const double* head = nullptr;
  const double* bottom = nullptr;
  const double* surface = nullptr;
  const long* gwbound = nullptr;  // 4: a stream cell of a groundwater simulation

  // Lakes (m_lake): the lake of each cell (0 for none), each lake's level, bed thickness (cm,
  // as the MLAKE card gives it) and loss switch, the conductivity under the lake per cell (m/s)
  // and the seepage per cell (m2/s, rate times grid size, positive into the lake).
  long cells = 0;
  double grid_size = 0.0;
  const long* lake_mask = nullptr;
  const double* lake_elev = nullptr;
  const double* lake_bed_thickness = nullptr;
  const long* calc_loss = nullptr;
  const double* lake_bed_k = nullptr;
  double* gst_qlake = nullptr;

  bool stream_loss = false;
  bool m_lake = false;
  bool lakes_exist = false;
  bool water_table_known = false;  // a water-table map or a groundwater simulation
  bool gw_simulation = false;
};

// 1 when some node ends with water coming from the aquifer, else 2 when some node holding water
// loses water to it, else 0. A breakpoint table beyond the last one prints its message to the
// error stream, stores code 4000 and returns 0. With `m_lake` and lakes the seepage of every
// lake cell is written to gst_qlake first.
long gw_chan_exchange(const river_exchange_args& a, err_struct& err);

// Seepage of one cell under a lake at level w with K/t = k_over_t (1/s); positive into the
// lake. Without a known water table only losses; a simulated aquifer exchanges only under
// cells of boundary code 7.
double lake_cell_seepage(const river_exchange_args& a, long cell, double w, double k_over_t);

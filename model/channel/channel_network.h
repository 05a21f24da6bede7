// The channel network as the channel kernels see it: views of the model-state arrays (not
// owned). Node arrays are [node][link]; everything is used from index 1, element 0 spare.
#pragma once

#include <cstdint>

#include "channel_structures.h"

struct ts_struct;

// Slot of node `node` of link `link` in the flat arrays over all channel nodes.
inline long chan_node_slot(long link, long node, long maxnodes) {
  return link * (maxnodes + 1) + node;
}

// Geometry, connectivity and breakpoint tables of the links; fixed during a channel step
// except `nx` and `ltype`, which the channel lakes change.
struct chan_network {
  long nlinks = 0;
  long maxnodes = 0;
  long* nx = nullptr;
  long* ltype = nullptr;
  long* ldex = nullptr;  // column of a link in the geometry arrays
  long* dslink = nullptr;
  long* ndep = nullptr;
  long** uslinks = nullptr;  // [link][k], k = 1 .. ndep[link]
  double* chan_dx = nullptr;
  double* strick = nullptr;  // 1 / Manning n
  double** bel = nullptr;
  // Section geometry, [node][ldex[link]].
  double** bottom = nullptr;
  double** sslope = nullptr;
  double** sslope2 = nullptr;
  double** bankfull_dep = nullptr;
  // Breakpoint property tables, [level][table].
  double** xarea = nullptr;
  double** xtw = nullptr;
  double** xk = nullptr;
  long* numhts = nullptr;
  double* ht_spc = nullptr;
  long ntables = 0;
  long** table_num = nullptr;
  // Channel lakes.
  long* lake2link = nullptr;
  double* lake_elev = nullptr;
  double* lake_volume = nullptr;
  // Structure links: element lists [link] and the elements they name.
  strel* strels = nullptr;
  hydr_element* hydr_elements = nullptr;

  long node_stride() const { return maxnodes + 1; }
  // Node slots, links times the longest link: the work of a pass over every node.
  long node_slots() const { return nlinks * maxnodes; }
};

// The hydraulic state of every node.
struct chan_node_state {
  double** yp = nullptr;
  double** qp = nullptr;
  double** area = nullptr;
  double** conv = nullptr;
  double** dconv = nullptr;
  double** topw = nullptr;
  double** chan_depth = nullptr;
  double** qlat = nullptr;  // lateral inflow per metre, m2/s
  double** qriv = nullptr;  // groundwater exchange per metre, m2/s
};

// The grid-stream pairs: stream cell c = 1 .. n_stream_cells, pair k = 1 ..
// gst_ncellsingrid[c], each a share of one node's length lying in one grid cell.
struct chan_grid_stream {
  long n_stream_cells = 0;
  long* gst_ncellsingrid = nullptr;
  long** gst_link = nullptr;
  long** gst_node = nullptr;
  long** gst_gnum = nullptr;
  double** gst_pct = nullptr;
  double** gst_qlat = nullptr;  // exchange of the step, m3/s, positive into the channel
  double** gst_Vlat = nullptr;
  double** gst_sac_weight = nullptr;
  double** gst_cgw_weight = nullptr;
};

// The overland cells that exchange water with the channel, from 1.
struct chan_overland_cells {
  long ncells = 0;
  double* h = nullptr;
  double* elev = nullptr;
  double grid_size = 0.0;
  long ov_boundary_flag = 0;
  long* boundary_type = nullptr;
  long* lake_mask = nullptr;
};

// Overland boundary types that impose their depth (constant, series, nested-model heads).
inline bool is_depth_boundary(const chan_overland_cells& cells, long g) {
  if (cells.ov_boundary_flag == 0) return false;
  const long t = cells.boundary_type[g];
  return t == 2 || t == 3 || t == 8 || t == 9;
}

// con_vect[node][link] = the grid cell that holds the node; cells numbered above
// `cell_count` are reported and skipped, and so are links and nodes outside con_vect
// (node_dim rows of node_link_size / node_dim links).
void c_connect(long cell_count, long node_link_size, long node_dim, long rows, long cols,
               long** mask, const long* con_link, const long* con_node, long** con_vect);

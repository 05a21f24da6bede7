/*
 * Builds the small view structs through which channel kernels reach the model state. Scalars are
 * copied when a view is built, while arrays are shared, so a kernel's write to an element lands in
 * the model state. A view therefore has to be built again after an array is reallocated or a count
 * changes.
 */
#include "channel_state_views.h"

#include "model_state.h"

chan_network channel_network_of(main_var_struct& mv) {
  chan_network net;
  net.nlinks = mv.links;
  net.maxnodes = mv.maxnodes;
  net.nx = mv.nx;
  net.ltype = mv.ltype;
  net.ldex = mv.ldex;
  net.dslink = mv.dslink;
  net.ndep = mv.ndep;
  net.uslinks = mv.uslinks;
  net.chan_dx = mv.chan_dx;
  net.strick = mv.strick;
  net.bel = mv.bel;
  net.bottom = mv.bottom;
  net.sslope = mv.sslope;
  net.sslope2 = mv.sslope2;
  net.bankfull_dep = mv.bankfull_dep;
  net.xarea = mv.xarea;
  net.xtw = mv.xtw;
  net.xk = mv.xk;
  net.numhts = mv.numhts;
  net.ht_spc = mv.ht_spc;
  net.ntables = mv.ntables;
  net.table_num = mv.table_num;
  net.lake2link = mv.lake2link;
  // The lake arrays are containers rather than plain pointers; an empty one is passed on as null,
  // which tells a kernel that there is no lake data.
  net.lake_elev = mv.lake_elev.empty() ? nullptr : mv.lake_elev.data();
  net.lake_volume = mv.lake_volume.empty() ? nullptr : mv.lake_volume.data();
  net.strels = mv.strels;
  net.hydr_elements = mv.hydr_elements;
  return net;
}

chan_node_state channel_node_state_of(main_var_struct& mv) {
  chan_node_state s;
  s.yp = mv.yp;
  s.qp = mv.qp;
  s.area = mv.area;
  s.conv = mv.conv;
  s.dconv = mv.dconv;
  s.topw = mv.topw;
  // The one field here whose name differs from its source.
  s.chan_depth = mv.chan_node_depth;
  s.qlat = mv.qlat;
  s.qriv = mv.qriv;
  return s;
}

chan_grid_stream channel_grid_stream_of(main_var_struct& mv) {
  chan_grid_stream g;
  g.n_stream_cells = mv.n_stream_cells;
  g.gst_ncellsingrid = mv.gst_ncellsingrid;
  g.gst_link = mv.gst_link;
  g.gst_node = mv.gst_node;
  g.gst_gnum = mv.gst_gnum;
  g.gst_pct = mv.gst_pct;
  g.gst_qlat = mv.gst_qlat;
  g.gst_Vlat = mv.gst_Vlat;
  g.gst_sac_weight = mv.gst_sac_weight;
  g.gst_cgw_weight = mv.gst_cgw_weight;
  return g;
}

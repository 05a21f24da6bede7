#include "channel_records.h"

#include "drain_bmp_records.h"
#include "model_state.h"

tile_pipe_cells tile_pipe_cells_of(const main_var_struct& s) {
  tile_pipe_cells r;
  r.npipecells = static_cast<long>(s.npipecells);
  r.gpi_ncellsingrid = s.gpi_ncellsingrid;
  r.gpi_pct = s.gpi_pct;
  r.gpi_link = s.gpi_link;
  r.gpi_node = s.gpi_node;
  r.gpi_gnum = s.gpi_gnum;
  return r;
}

tile_pipes tile_pipes_of(const main_var_struct& s) {
  tile_pipes r;
  r.tile_flow = s.superlink_tile_flow;
  r.conductivity = s.superlink_pipe_conductivity;
  r.diameter = s.diameter;
  r.dx = s.dx;
  r.node_depth = s.slink_node_depth;
  r.node_zinv = s.slink_node_Zinv;
  r.spacing = s.drain_spacing;
  r.refined = s.superlink_c_opt != 0 ? 1 : 0;
  r.otc_node = s.otc_node;
  r.otc_pipe = s.otc_pipe;
  r.node_gnum = s.superlink_node_gnum;
  r.multiplier = s.drain_multiplier;
  return r;
}

tile_grid_cells tile_grid_cells_of(const main_var_struct& s) {
  tile_grid_cells r;
  r.gw_elev = s.elevgw;
  r.q_tile_grid = s.Q_tile_grid;
  r.aquifer_bottom = s.bottom_elev;
  r.ground_elev = s.elev;
  r.cfgi = s.CFGI;
  return r;
}

tile_pipe_cells tile_pipe_cells_of(const drain_var_struct& d) {
  tile_pipe_cells r;
  r.npipecells = static_cast<long>(d.gpi_cell_count);
  r.gpi_ncellsingrid = d.gpi_ncellsingrid;
  r.gpi_pct = d.gpi_pct;
  r.gpi_link = d.gpi_link;
  r.gpi_node = d.gpi_node;
  r.gpi_gnum = d.gpi_gnum;
  return r;
}

tile_pipes tile_pipes_of(const drain_var_struct& d) {
  tile_pipes r;
  r.tile_flow = d.drain_tile_flow;
  r.conductivity = d.pipe_conductivity;
  r.diameter = d.diameter;
  r.dx = d.dx;
  r.node_depth = d.slink_node_depth;
  r.node_zinv = d.slink_node_Zinv;
  r.spacing = d.spacing;
  r.refined = tile_pipes::kUnrefined;
  r.node_gnum = d.superlink_node_gnum;
  r.multiplier = d.multiplier;
  return r;
}

tile_grid_cells tile_grid_cells_of(const main_var_struct& s, const drain_var_struct& d) {
  tile_grid_cells r;
  r.gw_elev = s.elevgw;
  r.q_tile_grid = d.drain_Q_tile_grid;
  r.aquifer_bottom = s.bottom_elev;
  r.ground_elev = s.elev;
  r.cfgi = s.CFGI;
  return r;
}

tile_exchange_options tile_exchange_options_of(const main_var_struct& s) {
  tile_exchange_options r;
  r.drainmod = static_cast<long>(s.superlink_drainmod);
  r.cfgi_on = static_cast<long>(s.cfgi);
  r.long_term = static_cast<long>(s.long_term);
  return r;
}

breakpoint_table_set breakpoint_table_set_of(const main_var_struct& s) {
  breakpoint_table_set r;
  r.xarea = s.xarea;
  r.xtw = s.xtw;
  r.xk = s.xk;
  r.xp = s.xp;
  r.xi1 = s.xi1;
  r.xdkda = s.xdkda;
  r.numpairs = s.numpairs;
  r.numhts = s.numhts;
  r.ht_spc = s.ht_spc;
  r.table_num = s.table_num;
  r.extra_tables = s.xi1 != nullptr ? 1 : 0;
  r.bplink = s.bplink;
  r.xbp_lnn = s.xbp_lnn;
  r.ybp_lnn = s.ybp_lnn;
  return r;
}

xsec_sand_state xsec_sand_state_of(const main_var_struct& s) {
  xsec_sand_state r;
  r.max_yp = s.max_yp;
  r.ch_sand_vol0 = s.ch_sand_vol0;
  r.ch_sand_vol = s.ch_sand_vol;
  r.new_bel = s.new_bel;
  r.max_eros = s.max_eros;
  return r;
}

xsec_update_options xsec_update_options_of(const main_var_struct& s) {
  xsec_update_options r;
  r.porosity = s.ch_sed_porosity;
  r.maxpairs = static_cast<long>(s.max_xsec_pairs);
  // The project's bed adjustment switch: without it only new_bel follows the sand.
  r.update = static_cast<long>(s.adjust_channel_bed);
  r.link_dim = static_cast<long>(s.links);
  return r;
}

chan_point_arrays chan_point_arrays_of(main_var_struct& s) {
  chan_point_arrays r;
  r.constituents = static_cast<long>(s.num_constituents);
  r.node_dim = static_cast<long>(s.maxnodes + 1);
  r.chan_point_Q = s.chan_point_Q;
  r.chan_point_conc = chan_point_conc_rows(s);
  r.chan_point_address = s.chan_point_address;
  r.nlinks = static_cast<long>(s.links);
  r.nx = s.nx;
  return r;
}

chan_point_schedule chan_point_schedule_of(main_var_struct& s) {
  chan_point_schedule r;
  r.num_points = &s.num_points;
  r.num_records = &s.num_records;
  r.year = &s.chan_point_year;
  r.month = &s.chan_point_month;
  r.day = &s.chan_point_day;
  r.hour = &s.chan_point_hour;
  r.minute = &s.chan_point_minute;
  return r;
}

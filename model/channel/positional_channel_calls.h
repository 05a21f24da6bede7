// The long positional forms of the channel reader, router and lateral exchange, for callers
// that hand over every array one by one. Each gathers its arguments into the records of the
// network, state and options and calls the record form; arguments the record form does not
// read are accepted and ignored.
#pragma once

struct err_struct;
struct hydr_element;
struct strel;
struct ts_struct;
struct pump_struct;
struct layered;
class gFILE;
class elevseries;
class timeseries;
class replace_io;

// An argument that is passed along the positional list but read by nothing here.
using unused_argument = const void*;

// Reads the channel input file (and, when read_gst is set, the grid-stream file) and stores
// every value and array it builds through the out arguments; the caller owns the arrays (freed
// with the allocators' frees, the structure records with delete[]). The grid-stream cells
// index `mask`, so the grid's rows and columns follow the list. The lake outputs are left as
// passed in: a file with lakes is refused.
void read_chan_input(
    gFILE& chan_file, double* alpha, double* beta, double* theta, double** chan_dx,
    unused_argument a6, unused_argument a7, long* nlinks, long* link_dim, long* node_dim,
    long* node_link_size, long*** uslinks, long** dslink, long** nx, long** nx1, double** strick,
    double*** bottom, double*** sslope, double*** sslope2, double*** bel, double*** lnx,
    double*** lny, double*** qp, double*** yp, double*** Fr, long** ltype, long** ldex, long** ndep,
    long* maxnodes, double*** bankfull_dep, long extra_tables, long* ntables, double** ht_spc,
    long** numhts, long* maxhts, long* maxpairs, double*** xarea, double*** xtw, double*** xk,
    double*** xp, double*** xi1, double*** xdkda, unused_argument a43, unused_argument a44,
    double*** Mrb, double*** Krb, double default_bed_thickness, double default_bed_conductivity,
    long always_bed_arrays, unused_argument a50, long a51, long a52, long a53, unused_argument a54,
    unused_argument a55, unused_argument a56, long*** table_num, unused_argument a58,
    double** minwse, double** initwse, double** maxwse, unused_argument a62, unused_argument a63,
    long* lake_flag, unused_argument a65, double*** max_eros, long* reset_to_zero,
    double*** gst_Vlat, hydr_element** hydr_elements, long* hydr_element_count, strel** strels,
    long read_gst, long* n_stream_cells, long* max_nodes_in_cell, long** gst_ncellsingrid,
    long*** gst_link, long*** gst_node, long*** gst_gnum, long*** gst_row, long*** gst_col,
    double*** gst_pct, double*** gst_sac_weight, gFILE& gst_file, long** mask, long* og_nlinks,
    long*** og_uslinks, long** og_dslink, long** og_nx1, long** og_ndep, long** og_lytpe,
    long** numpts, long**** lake_search, unused_argument a93, unused_argument a94,
    long** lake_cells, double** lake_volume, double** cumulative_lake_evap, double** lake_elev,
    long* nlakes, double** lake_area, double* elev, double grid_size, double** prevlake_volume,
    long** lake2link, long** lake_mask, long ncells, double** lake_in_dv, double** lake_out_dv,
    double*** pct_flooded, long** new_flooded_grid, double** Mlake, long mlake_given,
    double lake_bed_thickness, long* erodible_bp_links, long** numpairs, long** bplink,
    double**** xbp_lnn, double**** ybp_lnn, double*** max_yp, double*** ch_sand_vol0,
    ts_struct**** stream_pointsource, pump_struct**** stream_pumps, long quiet, long lake_gwbound,
    long* gwbound, long** calc_loss, double*** qp_vol, double** lake_volume_last_chan,
    double*** qp_vol_sed, long super_quiet, long* overbank_flag, long** yes_static_lake,
    long** yes_defined_curve_lake, double*** lake_rate_elev, double*** lake_rate_area,
    double*** lake_rate_volume, long** numrate, long*** status_node, long* scheduled_release_flag,
    long* lake_loss_flag, elevseries* elev_series, timeseries* time_series, replace_io* rio,
    long grid_rows, long grid_cols);

// Routes the network over dt_chan; returns what the record form returns. The lateral totals
// are added to, the other outputs set. The river-aquifer exchange (gw_chan_flag) is refused
// with 400: it comes from the groundwater model, which the record form's caller attaches.
long ex_flow_route(
    long nlinks, long chan_node_stride, long link_dim, double dt_chan, double* chan_dx,
    double max_courant, unused_argument a7, unused_argument a8, long** uslinks, long* dslink,
    long* nx, double** bel, double** yp, double** qp, double* strick, double** bottom,
    double** bankfull_dep, double** sslope, double** sslope2, double** topw, long* ltype,
    long* ldex, long* ndep, long* xsec_table_exceeded, double** xarea, double** xtw, double** xk,
    long* numhts, double* ht_spc, long ntables, long** table_num, long section_flag, double** qriv,
    double** area, double** conv, double** dconv, double** Krb, double** Mrb, double* elevgw,
    long gw_chan_flag, double* river_source, double** chan_depth, double* elev, double** qlat,
    double* outlet_vol, unused_argument a46, long* gwbound, long head_boundary_flag,
    long chan_transport_flag, unused_argument a50, unused_argument a51, unused_argument a52,
    unused_argument a53, double* chan_point_Q, unused_argument a55, unused_argument a56,
    unused_argument a57, unused_argument a58, unused_argument a59, unused_argument a60,
    unused_argument a61, unused_argument a62, unused_argument a63, unused_argument a64,
    unused_argument a65, unused_argument a66, unused_argument a67, unused_argument a68,
    hydr_element* hydr_elements, strel* strels, unused_argument a71, unused_argument a72,
    unused_argument a73, long* og_nx1, unused_argument a75, unused_argument a76,
    long chan_lakes_flag, long chan_route_count, double headwater_inflow, unused_argument a80,
    double* lake_volume, double* lake_elev, long* lake2link, double* lake_in_dv,
    double* lake_out_dv, long a86, long n_stream_cells, long* gst_ncellsingrid, long** gst_node,
    long** gst_link, double** gst_pct, long** gst_gnum, double** pct_flooded, unused_argument a94,
    long superlink_flag, double* superlink_q_to_channel, long* superlink_chan_con_node,
    long* superlink_chan_con_link, long n_superlink_chan_con, unused_argument a100,
    long n_constituents, double** gst_qriv, long* lake_mask, double* lake_source,
    long*** lake_search, long* lake_cells, double* gst_qlake, double* Mlake, double grid_size,
    double* ks_map, long nlakes, ts_struct*** stream_pointsource, double* a113, double* a114,
    double* a115, double* a116, double clock_jd, long** con_vect, long** mask, long a120, long a121,
    long lake_gw_flag, long* calc_loss, long vol_loc_flag, long n_vol_loc, double* vol_loc,
    long* hnode, long* hlink, double** qp_vol, double** gst_qriv_vol, double** capture_mass,
    double** capture_conc, double** lake_conc, double** lake_chan_exchange_mass,
    double* lake_gw_vol, long ncells, double* lake_volume_last_chan, double* bottom_elev,
    long chan_sediment_flag, double** qp_vol_sed, long chan_point_flag, double* vol_chan_point,
    long vol_loc_off, double* superlink_chan_vol, long a145, long overbank_all_flag, double* h,
    double** gst_qlat, unused_argument a149, double* lat_in_vol, double* lat_out_vol,
    long ov_boundary_flag, long* boundary_type, double* bnd_total_a, double* bnd_total_b,
    long overbank_links_flag, long** status_node, long storm_drain_flag, double* drain_q_to_channel,
    long n_drain_chan_con, long* drain_chan_con_node, long* drain_chan_con_link,
    double* release_inflow_vol, long a164, long a165, long a166, long a167, layered* soil,
    unused_argument soiltype, unused_argument KS, unused_argument numpts, err_struct* err,
    elevseries* elev_series, timeseries* time_series);

// The step's exchange between the grid cells and the channel nodes; returns the baseflow
// volume (m3) added.
double lateral_inflow(double** qlat, long n_stream_cells, long* gst_ncellsingrid, double** gst_pct,
                      long** gst_gnum, long chan_lakes_flag, long* lake_mask, long sac_flag,
                      double sac_baseflow, double** gst_sac_weight, double* h,
                      long overbank_all_flag, double* chan_dx, double grid_size, double dt_chan,
                      long ncells, long nlinks, long chan_node_stride, double** bottom,
                      double** sslope, double** sslope2, double* strick, double** yp, double** bel,
                      double** area, double** conv, double** dconv, double** topw, long* nx,
                      long* ltype, long* ldex, double** bankfull_dep, long* xsec_table_exceeded,
                      double** xarea, double** xtw, double** xk, long* numhts, double* ht_spc,
                      long ntables, long** table_num, long section_flag, double** chan_depth,
                      long** gst_link, long** gst_node, double* elev, double* ov_qlat_vol,
                      double** gst_Vlat, long lat_vol_flag, double* dist_rough,
                      long backwater_all_flag, double** gst_qlat, double overbank_max_frac,
                      long ov_boundary_flag, long* boundary_type, double* bnd_from_cells,
                      double* bnd_to_cells, double** gst_cgw_weight, double cgw_baseflow,
                      long cgw_flag, double* roughness_exp, double* ov_mann_exp, err_struct* err);

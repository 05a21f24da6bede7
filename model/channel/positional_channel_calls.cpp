/*
 * Offers the channel routines with long positional argument lists on top of the forms that take
 * records. Each call packs its arguments into records, calls the overload of the same name and
 * copies the scalar results back through the caller's pointers. Reading goes through a temporary
 * model record whose arrays are then moved to the caller, while routing and lateral inflow put
 * views on arrays the caller already owns. The reader sets node_dim to maxnodes + 1, and the other
 * two expect that number as chan_node_stride. No state is kept here between calls.
 */
#include "positional_channel_calls.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "allocators.h"
#include "channel_input.h"
#include "channel_state_views.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "lateral_inflow.h"
#include "model_state.h"

namespace {

// Copies pointers only, so the caller's tables must outlive the view and writes through it land in
// them. gst_Vlat and the two weight tables are not set here: lateral_inflow adds them, and
// ex_flow_route leaves them at their defaults.
chan_grid_stream grid_stream_of(long n_stream_cells, long* gst_ncellsingrid, long** gst_link,
                                long** gst_node, long** gst_gnum, double** gst_pct,
                                double** gst_qlat) {
  chan_grid_stream gst;
  gst.n_stream_cells = n_stream_cells;
  gst.gst_ncellsingrid = gst_ncellsingrid;
  gst.gst_link = gst_link;
  gst.gst_node = gst_node;
  gst.gst_gnum = gst_gnum;
  gst.gst_pct = gst_pct;
  gst.gst_qlat = gst_qlat;
  return gst;
}

// Like the grid-stream view, this borrows the caller's arrays and owns none of them.
chan_overland_cells cells_of(long ncells, double* h, double* elev, double grid_size,
                             long ov_boundary_flag, long* boundary_type, long* lake_mask) {
  chan_overland_cells cells;
  cells.ncells = ncells;
  cells.h = h;
  cells.elev = elev;
  cells.grid_size = grid_size;
  cells.ov_boundary_flag = ov_boundary_flag;
  cells.boundary_type = boundary_type;
  cells.lake_mask = lake_mask;
  return cells;
}

// The reader's record borrows the caller's mask; it goes back before the record frees what it
// still holds.
struct lent_mask {
  main_var_struct& mv;
  // Locals are destroyed in reverse order of declaration, so this runs before the unique_ptr
  // declared ahead of it destroys the record, on a normal return and when the reader throws.
  ~lent_mask() { mv.mask = nullptr; }
};

// Leaves null behind, so the record no longer holds the array and the caller becomes its owner.
// Whatever *to held before is overwritten without being freed.
template <class T>
void hand_over(T*& from, T** to) {
  *to = std::exchange(from, nullptr);
}

}  // namespace

// Scalars are copied out first, then the arrays are moved. If the reader throws, only
// *reset_to_zero has been written and the caller's array pointers keep their old values. maxhts,
// maxpairs and hydr_element_count are read as well as written, so the caller has to set them
// before the call. Unnamed parameters are ignored.
void read_chan_input(
    gFILE& chan_file, double* alpha, double* beta, double* theta, double** chan_dx, unused_argument,
    unused_argument, long* nlinks, long* link_dim, long* node_dim, long* node_link_size,
    long*** uslinks, long** dslink, long** nx, long** nx1, double** strick, double*** bottom,
    double*** sslope, double*** sslope2, double*** bel, double*** lnx, double*** lny, double*** qp,
    double*** yp, double*** Fr, long** ltype, long** ldex, long** ndep, long* maxnodes,
    double*** bankfull_dep, long extra_tables, long* ntables, double** ht_spc, long** numhts,
    long* maxhts, long* maxpairs, double*** xarea, double*** xtw, double*** xk, double*** xp,
    double*** xi1, double*** xdkda, unused_argument, unused_argument, double*** Mrb, double*** Krb,
    double default_bed_thickness, double default_bed_conductivity, long always_bed_arrays,
    unused_argument, long, long, long, unused_argument, unused_argument, unused_argument,
    long*** table_num, unused_argument, double**, double**, double**, unused_argument,
    unused_argument, long* lake_flag, unused_argument, double*** max_eros, long* reset_to_zero,
    double*** gst_Vlat, hydr_element** hydr_elements, long* hydr_element_count, strel** strels,
    long read_gst, long* n_stream_cells, long* max_nodes_in_cell, long** gst_ncellsingrid,
    long*** gst_link, long*** gst_node, long*** gst_gnum, long*** gst_row, long*** gst_col,
    double*** gst_pct, double*** gst_sac_weight, gFILE& gst_file, long** mask, long*, long***,
    long**, long**, long**, long**, long**, long****, unused_argument, unused_argument, long**,
    double**, double**, double**, long* nlakes, double**, double*, double, double**, long**, long**,
    long, double**, double**, double***, long**, double**, long, double, long* erodible_bp_links,
    long** numpairs, long** bplink, double**** xbp_lnn, double**** ybp_lnn, double*** max_yp,
    double*** ch_sand_vol0, ts_struct**** stream_pointsource, pump_struct**** stream_pumps,
    long quiet, long, long*, long**, double*** qp_vol, double**, double*** qp_vol_sed,
    long super_quiet, long* overbank_flag, long**, long**, double***, double***, double***, long**,
    long***, long* scheduled_release_flag, long* lake_loss_flag, elevseries* elev_series,
    timeseries* time_series, replace_io* rio, long grid_rows, long grid_cols) {
  auto record = std::make_unique<main_var_struct>(rio);
  main_var_struct& mv = *record;
  const lent_mask lent{mv};
  mv.mask = mask;
  mv.grid_rows = grid_rows;
  mv.grid_cols = grid_cols;
  mv.hydr_element_count = *hydr_element_count;

  chan_input_options options;
  options.extra_tables = extra_tables;
  options.default_bed_thickness = default_bed_thickness;
  options.default_bed_conductivity = default_bed_conductivity;
  options.always_bed_arrays = always_bed_arrays;
  options.quiet = quiet;
  options.super_quiet = super_quiet;
  // The file argument is a reference and so is there in either case; the null pointer is what
  // tells that no grid-stream file is to be read.
  options.grid_stream = read_gst != 0 ? &gst_file : nullptr;
  chan_input_result result;
  result.maxhts = *maxhts;
  result.maxpairs = *maxpairs;
  *reset_to_zero = 0;
  read_chan_input(chan_file, mv, options, result, elev_series, time_series, rio);

  *alpha = result.alpha;
  *beta = result.beta;
  *theta = result.theta;
  *nlinks = static_cast<long>(mv.links);
  *link_dim = *nlinks + 1;
  *maxnodes = static_cast<long>(mv.maxnodes);
  *node_dim = *maxnodes + 1;
  *node_link_size = *node_dim * *link_dim;
  *ntables = static_cast<long>(mv.ntables);
  *maxhts = result.maxhts;
  *maxpairs = result.maxpairs;
  *hydr_element_count = static_cast<long>(mv.hydr_element_count);
  *n_stream_cells = static_cast<long>(mv.n_stream_cells);
  *max_nodes_in_cell = static_cast<long>(mv.max_nodes_in_cell);
  *nlakes = 0;
  // These flags are only raised: one that is already 1 stays 1 whatever the reader found, so the
  // caller has to start them at 0.
  if (result.lake_flag != 0) *lake_flag = 1;
  if (result.overbank_flag != 0) *overbank_flag = 1;
  if (result.scheduled_release_flag != 0) *scheduled_release_flag = 1;
  if (result.lake_loss_flag != 0) *lake_loss_flag = 1;
  // Takes the largest bplink value, not the number of links that have one: values 0, 2, 1 give 2.
  // The scan has to come before bplink is handed over below, which leaves null in the record.
  long erodible = 0;
  for (long k = 1; k <= *nlinks; ++k) erodible = std::max(erodible, mv.bplink[k]);
  *erodible_bp_links = erodible;
  // Both indexes run from 1, hence one row and one column more: a value of 2 with 10 nodes gives 3
  // by 11. At 0 the pointers max_yp and ch_sand_vol0 are not written at all and keep what the
  // caller had in them.
  if (erodible > 0) {
    d2_alloc(erodible + 1, *node_dim, max_yp, "max_yp");
    d2_alloc(erodible + 1, *node_dim, ch_sand_vol0, "ch_sand_vol0");
  }

  // From here on the record is being emptied, so anything still needed from its arrays must be
  // read above. An array missing from this list stays with the record and does not reach the
  // caller, so a new table needs both a parameter and a line here.
  hand_over(mv.chan_dx, chan_dx);
  hand_over(mv.uslinks, uslinks);
  hand_over(mv.dslink, dslink);
  hand_over(mv.nx, nx);
  hand_over(mv.nx1, nx1);
  hand_over(mv.strick, strick);
  hand_over(mv.bottom, bottom);
  hand_over(mv.sslope, sslope);
  hand_over(mv.sslope2, sslope2);
  hand_over(mv.bel, bel);
  hand_over(mv.lnx, lnx);
  hand_over(mv.lny, lny);
  hand_over(mv.qp, qp);
  hand_over(mv.yp, yp);
  hand_over(mv.Fr, Fr);
  hand_over(mv.ltype, ltype);
  hand_over(mv.ldex, ldex);
  hand_over(mv.ndep, ndep);
  hand_over(mv.bankfull_dep, bankfull_dep);
  hand_over(mv.ht_spc, ht_spc);
  hand_over(mv.numhts, numhts);
  hand_over(mv.xarea, xarea);
  hand_over(mv.xtw, xtw);
  hand_over(mv.xk, xk);
  hand_over(mv.xp, xp);
  hand_over(mv.xi1, xi1);
  hand_over(mv.xdkda, xdkda);
  hand_over(mv.Mrb, Mrb);
  hand_over(mv.Krb, Krb);
  hand_over(mv.table_num, table_num);
  hand_over(mv.max_eros, max_eros);
  hand_over(mv.gst_Vlat, gst_Vlat);
  hand_over(mv.hydr_elements, hydr_elements);
  hand_over(mv.strels, strels);
  hand_over(mv.gst_ncellsingrid, gst_ncellsingrid);
  hand_over(mv.gst_link, gst_link);
  hand_over(mv.gst_node, gst_node);
  hand_over(mv.gst_gnum, gst_gnum);
  hand_over(mv.gst_row, gst_row);
  hand_over(mv.gst_col, gst_col);
  hand_over(mv.gst_pct, gst_pct);
  hand_over(mv.gst_sac_weight, gst_sac_weight);
  hand_over(mv.numpairs, numpairs);
  hand_over(mv.bplink, bplink);
  hand_over(mv.xbp_lnn, xbp_lnn);
  hand_over(mv.ybp_lnn, ybp_lnn);
  // These two tables come back in result, not in the record, but change owner in the same way.
  hand_over(result.stream_pointsource, stream_pointsource);
  hand_over(result.stream_pumps, stream_pumps);
  hand_over(mv.qp_vol, qp_vol);
  hand_over(mv.qp_vol_sed, qp_vol_sed);
}

// Sorts the arguments into network shape, node state, step inputs, lakes, options and grid cells,
// runs the record form once and writes seven totals back. The tables are passed as pointers and
// need no copying back. If the record form throws, none of the totals has been written.
long ex_flow_route(
    long nlinks, long chan_node_stride, long, double dt_chan, double* chan_dx, double max_courant,
    unused_argument, unused_argument, long** uslinks, long* dslink, long* nx, double** bel,
    double** yp, double** qp, double* strick, double** bottom, double** bankfull_dep,
    double** sslope, double** sslope2, double** topw, long* ltype, long* ldex, long* ndep,
    long* xsec_table_exceeded, double** xarea, double** xtw, double** xk, long* numhts,
    double* ht_spc, long ntables, long** table_num, long, double** qriv, double** area,
    double** conv, double** dconv, double**, double**, double*, long gw_chan_flag, double*,
    double** chan_depth, double* elev, double** qlat, double* outlet_vol, unused_argument, long*,
    long head_boundary_flag, long chan_transport_flag, unused_argument, unused_argument,
    unused_argument, unused_argument, double* chan_point_Q, unused_argument, unused_argument,
    unused_argument, unused_argument, unused_argument, unused_argument, unused_argument,
    unused_argument, unused_argument, unused_argument, unused_argument, unused_argument,
    unused_argument, unused_argument, hydr_element*, strel*, unused_argument, unused_argument,
    unused_argument, long* og_nx1, unused_argument, unused_argument, long chan_lakes_flag, long,
    double headwater_inflow, unused_argument, double* lake_volume, double* lake_elev,
    long* lake2link, double* lake_in_dv, double* lake_out_dv, long, long n_stream_cells,
    long* gst_ncellsingrid, long** gst_node, long** gst_link, double** gst_pct, long** gst_gnum,
    double** pct_flooded, unused_argument, long superlink_flag, double* superlink_q_to_channel,
    long* superlink_chan_con_node, long* superlink_chan_con_link, long n_superlink_chan_con,
    unused_argument, long n_constituents, double**, long* lake_mask, double*, long***, long*,
    double*, double*, double grid_size, double*, long nlakes, ts_struct*** stream_pointsource,
    double*, double*, double*, double*, double clock_jd, long**, long**, long, long,
    long lake_gw_flag, long*, long vol_loc_flag, long n_vol_loc, double* vol_loc, long* hnode,
    long* hlink, double** qp_vol, double**, double** capture_mass, double** capture_conc,
    double** lake_conc, double** lake_chan_exchange_mass, double* lake_gw_vol, long ncells,
    double* lake_volume_last_chan, double*, long chan_sediment_flag, double** qp_vol_sed,
    long chan_point_flag, double* vol_chan_point, long vol_loc_off, double* superlink_chan_vol,
    long, long overbank_all_flag, double* h, double** gst_qlat, unused_argument, double* lat_in_vol,
    double* lat_out_vol, long ov_boundary_flag, long* boundary_type, double* bnd_total_a,
    double* bnd_total_b, long overbank_links_flag, long** status_node, long storm_drain_flag,
    double* drain_q_to_channel, long n_drain_chan_con, long* drain_chan_con_node,
    long* drain_chan_con_link, double* release_inflow_vol, long, long, long, long, layered*,
    unused_argument, unused_argument, unused_argument, err_struct* err, elevseries* elev_series,
    timeseries* time_series) {
  // The stride counts the spare node 0, so the number of nodes is one less: a stride of 11 means
  // nodes 1 to 10.
  chan_network net =
      network_of(nlinks, chan_node_stride - 1, nx, ltype, ldex, chan_dx, strick, bel, bottom,
                 sslope, sslope2, bankfull_dep, xarea, xtw, xk, numhts, ht_spc, ntables, table_num);
  // network_of takes none of these five, so they are added afterwards, and net cannot be const
  // here as it is in lateral_inflow.
  net.dslink = dslink;
  net.ndep = ndep;
  net.uslinks = uslinks;
  net.lake2link = lake2link;
  net.lake_elev = lake_elev;
  chan_node_state state = node_state_of(yp, qp, area, conv, dconv, topw, chan_depth, qlat, qriv);

  // Tested before the routing call, so a refused step has changed none of the caller's totals.
  // Only the value 1 is refused; any other goes on into the step inputs. err is dereferenced here
  // and must not be null.
  if (gw_chan_flag == 1) {
    // The exchange belongs to the groundwater model, which the record form's caller supplies.
    err->message << "\nThe positional channel routing cannot run the river-aquifer exchange: "
                    "route through the record form with the exchange attached.\n";
    throw 400;
  }
  chan_step_inputs in;
  in.head_boundary_flag = head_boundary_flag;
  // The caller leaves the head boundary's own release in the outlet discharge.
  if (head_boundary_flag != 0) in.head_boundary_q = qp[nx[nlinks]][nlinks];
  in.gw_chan_flag = gw_chan_flag;
  in.chan_point_flag = chan_point_flag;
  in.chan_point_Q = chan_point_Q;
  in.headwater_inflow = headwater_inflow;
  in.clock_jd = clock_jd;
  // The same step goes into opt.dt_chan below; the record form receives it twice, and the two must
  // stay equal.
  in.dt_chan = dt_chan;
  in.stream_pointsource = stream_pointsource;
  in.superlink_flag = superlink_flag;
  in.n_superlink_chan_con = n_superlink_chan_con;
  in.superlink_chan_con_node = superlink_chan_con_node;
  in.superlink_chan_con_link = superlink_chan_con_link;
  in.superlink_q_to_channel = superlink_q_to_channel;
  in.storm_drain_flag = storm_drain_flag;
  in.n_drain_chan_con = n_drain_chan_con;
  in.drain_chan_con_node = drain_chan_con_node;
  in.drain_chan_con_link = drain_chan_con_link;
  in.drain_q_to_channel = drain_q_to_channel;
  in.time_series = time_series;
  in.elev_series = elev_series;

  chan_lake_state lakes;
  lakes.nlakes = nlakes;
  lakes.lake_volume = lake_volume;
  lakes.lake_in_dv = lake_in_dv;
  lakes.lake_out_dv = lake_out_dv;
  lakes.status_node = status_node;
  lakes.pct_flooded = pct_flooded;
  lakes.og_nx1 = og_nx1;
  lakes.ncon = n_constituents;
  lakes.lake_volume_last_chan = lake_volume_last_chan;
  lakes.capture_mass = capture_mass;
  lakes.capture_conc = capture_conc;
  lakes.lake_conc = lake_conc;
  lakes.lake_chan_exchange_mass = lake_chan_exchange_mass;
  lakes.lake_gw_vol = lake_gw_vol;

  chan_route_options opt;
  opt.dt_chan = dt_chan;
  opt.max_courant = max_courant;
  opt.overbank_all_flag = overbank_all_flag;
  opt.overbank_links_flag = overbank_links_flag;
  opt.chan_sediment_flag = chan_sediment_flag;
  opt.chan_transport_flag = chan_transport_flag;
  opt.chan_lakes_flag = chan_lakes_flag;
  // opt keeps only the address, so lakes must live until the routing call returns. The pointer is
  // set even when chan_lakes_flag is 0, so it does not tell whether lakes take part.
  opt.lakes = &lakes;
  opt.lake_gw_flag = lake_gw_flag;
  opt.vol_loc_flag = vol_loc_flag;
  opt.vol_loc_off = vol_loc_off;
  opt.n_vol_loc = n_vol_loc;
  opt.hlink = hlink;
  opt.hnode = hnode;
  opt.vol_loc = vol_loc;
  opt.qp_vol = qp_vol;
  opt.qp_vol_sed = qp_vol_sed;
  opt.vol_chan_point = vol_chan_point;

  chan_grid_stream gst = grid_stream_of(n_stream_cells, gst_ncellsingrid, gst_link, gst_node,
                                        gst_gnum, gst_pct, gst_qlat);

  const chan_overland_cells cells =
      cells_of(ncells, h, elev, grid_size, ov_boundary_flag, boundary_type, lake_mask);

  // The work arrays live for the call, as the positional callers keep none between calls.
  chan_route_work work;
  chan_route_totals totals;
  // The two lateral volumes start from the caller's values, so they can run on from call to call,
  // while the other totals start from the record's defaults and replace what the caller had. With
  // 10.0 passed in and 1.5 added by the routing, *lat_in_vol ends at 11.5.
  totals.lat_in_vol = *lat_in_vol;
  totals.lat_out_vol = *lat_out_vol;
  // The argument types select the record overload, so this is no recursion. The totals are copied
  // back whatever the status is, and the status goes to the caller unchanged.
  const long status =
      ex_flow_route(net, state, in, opt, gst, cells, xsec_table_exceeded, work, totals, err);
  *outlet_vol = totals.outlet_vol;
  *superlink_chan_vol = totals.superlink_chan_vol;
  *lat_in_vol = totals.lat_in_vol;
  *lat_out_vol = totals.lat_out_vol;
  *bnd_total_a = totals.bnd_total_a;
  *bnd_total_b = totals.bnd_total_b;
  *release_inflow_vol = totals.release_inflow_vol;
  return status;
}

// Builds the same kinds of view as ex_flow_route and hands them to the record form once. The
// baseflow volume is the return value and the two boundary volumes go out through pointers; other
// results can reach the caller only in the arrays it passed.
double lateral_inflow(double** qlat, long n_stream_cells, long* gst_ncellsingrid, double** gst_pct,
                      long** gst_gnum, long chan_lakes_flag, long* lake_mask, long sac_flag,
                      double sac_baseflow, double** gst_sac_weight, double* h,
                      long overbank_all_flag, double* chan_dx, double grid_size, double dt_chan,
                      long ncells, long nlinks, long chan_node_stride, double** bottom,
                      double** sslope, double** sslope2, double* strick, double** yp, double** bel,
                      double** area, double** conv, double** dconv, double** topw, long* nx,
                      long* ltype, long* ldex, double** bankfull_dep, long* xsec_table_exceeded,
                      double** xarea, double** xtw, double** xk, long* numhts, double* ht_spc,
                      long ntables, long** table_num, long, double** chan_depth, long** gst_link,
                      long** gst_node, double* elev, double* ov_qlat_vol, double** gst_Vlat,
                      long lat_vol_flag, double* dist_rough, long backwater_all_flag,
                      double** gst_qlat, double overbank_max_frac, long ov_boundary_flag,
                      long* boundary_type, double* bnd_from_cells, double* bnd_to_cells,
                      double** gst_cgw_weight, double cgw_baseflow, long cgw_flag,
                      double* roughness_exp, double* ov_mann_exp, err_struct* err) {
  // dslink, ndep, uslinks and the lake tables are not set, as this argument list does not carry
  // them, so the record form called below has to manage without them.
  const chan_network net =
      network_of(nlinks, chan_node_stride - 1, nx, ltype, ldex, chan_dx, strick, bel, bottom,
                 sslope, sslope2, bankfull_dep, xarea, xtw, xk, numhts, ht_spc, ntables, table_num);
  // The two nulls stand for qp and qriv. Code reached from here must not read either through this
  // view; a change that needs them needs new arguments as well.
  chan_node_state state =
      node_state_of(yp, nullptr, area, conv, dconv, topw, chan_depth, qlat, nullptr);

  chan_grid_stream gst = grid_stream_of(n_stream_cells, gst_ncellsingrid, gst_link, gst_node,
                                        gst_gnum, gst_pct, gst_qlat);
  gst.gst_Vlat = gst_Vlat;
  gst.gst_sac_weight = gst_sac_weight;
  gst.gst_cgw_weight = gst_cgw_weight;

  const chan_overland_cells cells =
      cells_of(ncells, h, elev, grid_size, ov_boundary_flag, boundary_type, lake_mask);

  // The sac and cgw inputs have the same shape, a flag, an amount and a weight table. The weight
  // tables travel in gst and the flags and amounts here, so a change to either input touches both
  // records.
  lateral_inflow_options opt;
  opt.dt_chan = dt_chan;
  opt.chan_lakes_flag = chan_lakes_flag;
  opt.overbank_all_flag = overbank_all_flag;
  opt.backwater_all_flag = backwater_all_flag;
  opt.overbank_max_frac = overbank_max_frac;
  opt.sac_flag = sac_flag;
  opt.sac_baseflow = sac_baseflow;
  opt.cgw_flag = cgw_flag;
  opt.cgw_baseflow = cgw_baseflow;
  opt.lat_vol_flag = lat_vol_flag;
  opt.ov_qlat_vol = ov_qlat_vol;
  opt.dist_rough = dist_rough;
  opt.roughness_exp = roughness_exp;
  opt.ov_mann_exp = ov_mann_exp;

  // Unlike the lateral volumes in ex_flow_route, these totals are not seeded from the caller: the
  // two boundary volumes are overwritten with this call's values, so a caller that wants a running
  // sum has to add them up itself.
  const lateral_inflow_totals totals =
      lateral_inflow(net, state, gst, cells, opt, xsec_table_exceeded, err);
  *bnd_from_cells = totals.bnd_from_cells;
  *bnd_to_cells = totals.bnd_to_cells;
  return totals.baseflow_volume;
}

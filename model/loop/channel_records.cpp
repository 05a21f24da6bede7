/*
 * Gathers pointers, counts and switches from the run state into the argument records of the
 * channel, lake, tile and storm-drain routines. Arrays are passed on without copying their
 * elements, so a record is valid only as long as the storage behind it is neither freed nor
 * resized. Optional processes are reduced to a flag with its pointers: when the switch is off, or
 * an array tested here is absent, the flag is 0 and the pointers are null. The lake seepage test
 * is shared by the lake, step-input and routing records, which keeps the three in agreement.
 */
#include "channel_records.h"

#include <algorithm>
#include <functional>

#include "drain_bmp_records.h"
#include "loop_steps.h"
#include "model_state.h"
#include "river_exchange.h"

// The overload on drain_var_struct fills the same record from the storm-drain state, so code that
// takes the record need not know which pipe network it describes.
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
  // Any nonzero option counts as refined: a setting of 3 is passed on as 1.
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
  // CFGI is the array of cell values; the lower-case cfgi read in tile_exchange_options_of is the
  // switch that turns its use on.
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
  // Storm drains are always passed as unrefined, and otc_node and otc_pipe keep the record's
  // defaults, as only the superlink overload sets them.
  r.refined = tile_pipes::kUnrefined;
  r.node_gnum = d.superlink_node_gnum;
  r.multiplier = d.multiplier;
  return r;
}

tile_grid_cells tile_grid_cells_of(const main_var_struct& s, const drain_var_struct& d) {
  tile_grid_cells r;
  r.gw_elev = s.elevgw;
  // The one array taken from the drain state; water table, aquifer bottom and ground are the same
  // cells the superlink pipes use. A separate flow array keeps the two networks' exchange apart.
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
  // Follows from the presence of xi1 alone; no switch and no other table is tested here.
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
  // One more than maxnodes because nodes count from 1: with maxnodes 10 a row has 11 entries and
  // node 10 is still inside it.
  r.node_dim = static_cast<long>(s.maxnodes + 1);
  r.chan_point_Q = s.chan_point_Q;
  r.chan_point_conc = chan_point_conc_rows(s);
  r.chan_point_address = s.chan_point_address;
  r.nlinks = static_cast<long>(s.links);
  r.nx = s.nx;
  return r;
}

// Holds addresses instead of values, so whatever is stored through the record lands in the run
// state's own counts and date fields.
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

chan_overland_cells chan_overland_cells_of(main_var_struct& s) {
  chan_overland_cells r;
  r.ncells = static_cast<long>(s.cell_count);
  r.h = s.h;
  r.elev = s.elev;
  r.grid_size = s.grid_size;
  r.ov_boundary_flag = s.ov_boundary;
  r.boundary_type = s.boundary_type;
  // Passed whether or not the lakes seep, unlike in chan_lake_state_of, where the mask is null
  // without seepage.
  r.lake_mask = s.lake_mask;
  return r;
}

lateral_inflow_options lateral_inflow_options_of(main_var_struct& s, double dt) {
  // The overland constituents' channel-exchange term carries its mass with these volumes.
  const bool keep_volumes =
      s.ov_con_trans != 0 && s.ov_qlat_vol != nullptr && s.gst_Vlat != nullptr;
  lateral_inflow_options r;
  r.dt_chan = dt;
  // Lake cells and the nodes a lake took over exchange nothing with the grid.
  r.chan_lakes_flag = s.chan_lakes;
  r.overbank_all_flag = s.overbank_flow;
  r.backwater_all_flag = s.overland_backwater;
  r.overbank_max_frac = s.overbank_max_dv;
  // The switch alone is not enough: without the weights array the flag stays off and the baseflow
  // rate set beside it has no part in the exchange.
  r.sac_flag = s.sacramento != 0 && s.gst_sac_weight != nullptr;
  r.sac_baseflow = s.sac_baseflow_rate;
  r.cgw_flag = s.conceptual_gw != 0 && s.gst_cgw_weight != nullptr;
  r.cgw_baseflow = s.cgw_outflow_rate;
  // Flag and array hang on the same condition, so a set flag comes with a usable ov_qlat_vol.
  r.lat_vol_flag = keep_volumes ? 1 : 0;
  r.ov_qlat_vol = keep_volumes ? s.ov_qlat_vol : nullptr;
  r.dist_rough = s.dist_rough;
  r.roughness_exp = s.roughness_exp;
  r.ov_mann_exp = s.ov_mann_exp;
  return r;
}

// Seepage needs the lakes, the m_lake switch and both exchange arrays; if one is missing the lakes
// are still routed, only without seepage.
bool chan_lakes_seep(const main_var_struct& s) {
  return s.chan_lakes != 0 && s.m_lake != 0 && s.gst_qlake != nullptr && s.lake_source != nullptr;
}

chan_lake_state chan_lake_state_of(main_var_struct& s) {
  // Captured and released nodes carry their constituents to and from the lake.
  const bool transport = s.chan_con_trans != 0;
  const bool seeps = chan_lakes_seep(s);
  chan_lake_state r;
  r.nlakes = static_cast<long>(s.num_lakes);
  // The three volume vectors are handed over as raw pointers, so resizing one of them while the
  // record is in use would leave its pointer dangling.
  r.lake_volume = s.lake_volume.data();
  r.lake_in_dv = s.lake_in_dv.data();
  r.lake_out_dv = s.lake_out_dv.data();
  r.status_node = s.status_node;
  r.pct_flooded = s.pct_flooded;
  r.og_nx1 = s.og_nx1;
  r.calc_loss = seeps ? s.calc_loss.data() : nullptr;
  r.numpts = seeps ? s.numpts.data() : nullptr;
  r.lake_search = seeps ? s.lake_search : nullptr;
  r.mask = seeps ? s.mask : nullptr;
  r.lake_mask = seeps ? s.lake_mask : nullptr;
  r.gst_qlake = seeps ? s.gst_qlake : nullptr;
  r.lake_source = seeps ? s.lake_source : nullptr;
  r.grid_size = seeps ? s.grid_size : 0.0;
  // The smallest row count limits the constituents: with 5 constituents and one array of 4 rows,
  // ncon is 4. Without transport it is 0, in step with the null mass and concentration pointers
  // below.
  r.ncon = transport ? std::min({static_cast<long>(s.num_constituents), s.chan_node_mass.row_count,
                                 s.chan_node_conc.row_count, s.lake_conc.row_count,
                                 s.lake_chan_exchange_mass.row_count})
                     : 0;
  r.lake_volume_last_chan = transport ? s.lake_volume_last_chan.data() : nullptr;
  r.capture_mass = transport ? static_cast<double**>(s.chan_node_mass) : nullptr;
  r.capture_conc = transport ? static_cast<double**>(s.chan_node_conc) : nullptr;
  r.lake_conc = transport ? static_cast<double**>(s.lake_conc) : nullptr;
  r.lake_chan_exchange_mass =
      transport ? static_cast<double**>(s.lake_chan_exchange_mass) : nullptr;
  // The emptiness test is needed because data() of an empty vector is not guaranteed to be null.
  r.lake_gw_vol = transport && !s.lake_gw_vol.empty() ? s.lake_gw_vol.data() : nullptr;
  return r;
}

namespace {

// The river-aquifer exchange the router runs at every sub-step; empty when nothing seeps.
std::function<long()> river_exchange_of(main_var_struct& s, err_struct& err, bool on) {
  // An empty std::function tests as false; calling it would throw, so it has to be tested before
  // the call.
  if (!on) return {};
  // Captures both arguments by reference, so they must outlive the record. The exchange arguments
  // are rebuilt on each call and therefore reflect the state at that sub-step.
  return [&s, &err]() { return gw_chan_exchange(river_exchange_args_of(s), err); };
}

}  // namespace

chan_step_inputs chan_step_inputs_of(main_var_struct& s, err_struct& err, double dt,
                                     const timeseries* series, const elevseries* elev_series) {
  const bool river = s.stream_loss != 0 || s.gw_simulation != 0;
  // Pipe junctions with a channel outlet deliver into their node; the others never match one.
  const bool sewer = s.storm_sewer != 0 && s.superlink_q_to_channel != nullptr &&
                     s.superlink_chan_con_node != nullptr && s.superlink_chan_con_link != nullptr;
  // May be null when the run has no storm drains. The && chain below tests it before looking
  // inside, and later uses of d depend on drains being true.
  const drain_var_struct* d = s.drain.get();
  const bool drains = s.storm_drain != 0 && d != nullptr && d->q_to_channel != nullptr &&
                      d->chan_con_node != nullptr && d->chan_con_link != nullptr;
  chan_step_inputs r;
  r.head_boundary_flag = s.head_bound;
  r.gw_chan_flag = river ? 1 : 0;
  // The lakes seep through the same exchange, sub-step by sub-step.
  r.gw_exchange = river_exchange_of(s, err, river || chan_lakes_seep(s));
  r.gst_qriv = river ? s.gst_qriv : nullptr;
  r.river_source = river ? s.river_source : nullptr;
  // Kept only when constituents are transported too; channel_transport_step clears these volumes
  // after using them.
  r.gst_qriv_vol = river && s.chan_con_trans != 0 ? s.gst_qriv_vol : nullptr;
  r.chan_point_flag = s.chan_point_on;
  r.chan_point_Q = s.chan_point_Q;
  r.clock_jd = s.current_time;
  r.dt_chan = dt;
  r.stream_pointsource = s.stream_pointsource;
  r.superlink_flag = sewer ? 1 : 0;
  // A count of 0 accompanies the null pointers when no sewer delivers, so a loop over the
  // connections has nothing to visit.
  r.n_superlink_chan_con = sewer ? static_cast<long>(s.num_superjunctions) : 0;
  r.superlink_chan_con_node = sewer ? s.superlink_chan_con_node : nullptr;
  r.superlink_chan_con_link = sewer ? s.superlink_chan_con_link : nullptr;
  r.superlink_q_to_channel = sewer ? s.superlink_q_to_channel : nullptr;
  r.storm_drain_flag = drains ? 1 : 0;
  r.n_drain_chan_con = drains ? static_cast<long>(d->num_junctions) : 0;
  r.drain_chan_con_node = drains ? d->chan_con_node : nullptr;
  r.drain_chan_con_link = drains ? d->chan_con_link : nullptr;
  r.drain_q_to_channel = drains ? d->q_to_channel : nullptr;
  // Both series stay the caller's; the record only points to them.
  r.time_series = series;
  r.elev_series = elev_series;
  return r;
}

chan_route_options chan_route_options_of(main_var_struct& s, double dt, long overbank_links,
                                         chan_lake_state* lakes) {
  // The wash load moves with the water volume through each node's face over the step.
  const bool wash = s.channel_sediment != 0 && s.sed_transport_mode == 1;
  // The dissolved constituents move with the face volumes and point water of the step.
  const bool transport = s.chan_con_trans != 0;
  const bool with_lakes = s.chan_lakes != 0;
  chan_route_options r;
  r.dt_chan = dt;
  // A limit of zero or less means not set and falls back to the default that the record type
  // itself carries.
  r.max_courant =
      s.max_courant_number > 0.0 ? s.max_courant_number : chan_route_options{}.max_courant;
  r.overbank_all_flag = s.overbank_flow;
  r.overbank_links_flag = overbank_links;
  r.chan_sediment_flag = wash ? 1 : 0;
  r.chan_transport_flag = transport ? 1 : 0;
  r.chan_lakes_flag = with_lakes ? s.chan_lakes : 0;
  // The caller's record is linked, not copied, and must stay alive while the options are used;
  // without lakes it is ignored.
  r.lakes = with_lakes ? lakes : nullptr;
  r.lake_gw_flag = with_lakes && chan_lakes_seep(s) ? 1 : 0;
  r.qp_vol = transport ? s.qp_vol : nullptr;
  // Wash load gathers its face volumes in an array of its own, so the clearing of qp_vol at the
  // end of a transport step does not touch them.
  r.qp_vol_sed = wash ? s.qp_vol_sed : nullptr;
  r.vol_chan_point = transport ? s.vol_chan_point : nullptr;
  // A run scored on its hydrograph locations sums the water through each location's node; one
  // scored on sediment keeps the locations' sediment volumes in the same array instead.
  if (s.optimize != 0 && s.in_hyd_location == 1 && s.hlink != nullptr && s.hnode != nullptr &&
      !s.vol_loc.empty()) {
    r.vol_loc_flag = 1;
    r.vol_loc_off = s.optimize_sed != 0 ? 1 : 0;
    // Entry 0 of vol_loc is unused, so a vector of size 5 serves 4 locations even if
    // n_hyd_locations says 5; the smaller number keeps the index inside the array.
    r.n_vol_loc = static_cast<long>(
        std::min<int64_t>(s.n_hyd_locations, static_cast<int64_t>(s.vol_loc.size()) - 1));
    r.hlink = s.hlink;
    r.hnode = s.hnode;
    r.vol_loc = s.vol_loc.data();
  }
  return r;
}

/*
 * Fills the argument records of the constituent transport kernels for the overland grid, the
 * channels, the lakes, the soil column and sediment-bound mass. Most functions serve one
 * constituent, passing either its own row or a wider table together with its number. Helpers at
 * the top test whether the tables reach that constituent and turn a shortfall into a null pointer,
 * a narrower width or a lake count of 0. The records borrow the state's storage, so resizing a
 * vector after filling leaves their pointers dangling. Clocks, intervals and flags are copies, so
 * a record describes the state at the moment it was filled.
 */
#include "transport_records.h"

#include <algorithm>
#include <vector>

#include "constituent_rows.h"
#include "event_totals.h"
#include "model_state.h"
#include "nutrient_index_mapping.h"

namespace {

constexpr int32_t kSoilOnlyNutrient = 3;

// Kinds 2 and 3 both count as nutrients here, whereas ov_source_options_of sets aquatic_nutrient
// for kind 2 alone. A new nutrient kind has to be considered in both places.
bool nutrient_species(const main_var_struct& s, long k) {
  const int32_t kind = constituent_kind(s, k);
  return kind == 2 || kind == kSoilOnlyNutrient;
}

// Flat node slots that the channel tables of constituent k hold.
long chan_flat_nodes(main_var_struct& s, long k) {
  // Links and nodes each get one slot more than their count: 4 links with 9 nodes give 5 * 10 = 50
  // slots. If a table of this constituent has rows only 40 wide, the result drops to 40, so the
  // bound fits the narrowest table present.
  long width = static_cast<long>((s.links + 1) * (s.maxnodes + 1));
  if (rows_upto(s.chan_qlat_mass, k) != nullptr)
    width = std::min(width, s.chan_qlat_mass.row_width);
  if (rows_upto(s.chan_node_conc, k) != nullptr)
    width = std::min(width, s.chan_node_conc.row_width);
  return width;
}

// The flag alone is not enough: with lakes switched on but a count of 0 the network is treated as
// having none, and chan_transport_lakes_of leaves the lake pointers unset.
bool chan_lakes_on(const main_var_struct& s) { return s.chan_lakes != 0 && s.num_lakes > 0; }

// The lakes the grid exchanges sorbed mass with, when the channel side holds their tables.
long overland_lake_count(main_var_struct& s) {
  // The highest constituent number is tested because the overland sediment record carries the
  // tables for all constituents at once. With 3 constituents and only 2 rows the answer is 0, even
  // though constituents 1 and 2 would fit.
  const long k = static_cast<long>(s.num_constituents);
  if (s.chan_lakes == 0 || s.lake_mask == nullptr) return 0;
  if (s.lake_sed_contam_conc.plane_count < k || s.ov_lake_sed_source.row_count < k) return 0;
  // Capped by the row width, so 5 lakes with rows 4 wide give 4 and the count does not run past a
  // row.
  return std::min<long>(static_cast<long>(s.num_lakes), s.ov_lake_sed_source.row_width);
}

// With 9 nodes at most the stride is 10, the same factor chan_flat_nodes uses for its width. The
// two must stay equal, or flat indexes would point at another link's nodes.
long stride_of(const main_var_struct& s) { return static_cast<long>(s.maxnodes) + 1; }

template <class T>
long entries_of(const std::vector<T>& v) {
  return static_cast<long>(v.size());
}

// Step amounts of the nutrient kinetics live in per-slot work vectors: the vector when it holds
// entry c, else null.
double* amounts_upto(std::vector<double>& v, long c) {
  // Returns the start of the vector, not the address of entry c, so the receiver still indexes by
  // constituent. A vector of 4 entries serves c = 0 to 3 and gives null for 4.
  return (c >= 0 && c < static_cast<long>(v.size())) ? v.data() : nullptr;
}

// The channel lakes whose sediment-bound tables hold constituent c; 0 leaves the lakes out.
long channel_lake_count(const main_var_struct& s, long c) {
  // These arrays hold no constituent rows, so they are tested for presence alone, ahead of the
  // tables that depend on c.
  if (s.chan_lakes == 0 || s.num_lakes < 1 || s.SS_conc_lake == nullptr ||
      s.SS_vol_lake == nullptr || s.SS_vol_lake_settled_copy == nullptr) {
    return 0;
  }
  // One short table takes the lakes out altogether, because the records index these tables with
  // [c] and do no test of their own. The count is compared with c itself: 3 rows pass for
  // constituent 3 and fail for constituent 4.
  const bool tables =
      s.lake_tot_mass.row_count >= c && s.lake_mass.row_count >= c &&
      s.lake_sed_contam_source.row_count >= c && s.chan_lake_sed_source.row_count >= c &&
      s.ov_lake_sed_source.row_count >= c && s.lake_settled_sed_mass.row_count >= c &&
      s.lake_fraction_dissolved.row_count >= c && s.lake_sed_contam_conc.plane_count >= c &&
      s.lake_sed_fract_attached.plane_count >= c;
  return tables ? std::min<long>(static_cast<long>(s.num_lakes), s.lake_tot_mass.row_width) : 0;
}

// Null tells the soil kernels that no layered records apply. The uptake and overland sediment
// records instead pass the address in both cases, and there the separate flag has to be read
// first.
const layered* layered_records(main_var_struct& s) {
  return s.inf_multi_layer != 0 ? &s.layered_soils[0] : nullptr;
}

}  // namespace

precip_source_args precip_source_args_of(main_var_struct& s, double dt, long k) {
  precip_source_args r;
  r.k = k;
  r.cells = s.cell_count;
  r.width = s.grid_size;
  r.ov_precip_source = s.ov_precip_source;
  r.ri = s.ri;
  r.ri_eff = s.ri_eff;
  r.precip_conc = s.precip_conc;
  // Both rain arrays, ri and ri_eff, go into the record whatever the setting; this flag is what
  // tells the kernel that interception is on.
  r.interception = interception_on(s) ? 1 : 0;
  r.dt = dt;
  r.ov_constituent_mass = s.ov_contam_mass;
  r.ov_constituent_conc = s.ov_contam_conc;
  r.h_old = s.h_old;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  r.ov_lake_cell_state = s.new_flooded_grid;
  return r;
}

inf_source_args inf_source_args_of(main_var_struct& s, long k) {
  inf_source_args r;
  r.k = k;
  r.cells = s.cell_count;
  r.ov_infil_source = s.ov_infil_source;
  r.infil_volume = s.ov_infil_vol;
  r.ov_constituent_conc = s.ov_contam_conc;
  r.constituents = s.num_constituents;
  r.h = s.h;
  r.ov_constituent_mass = s.ov_contam_mass;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  r.soil_infil_mass = s.soil_infil_mass;
  // The soil pools do not share the numbering of the constituents: ov_source_options_of maps k to
  // a pool row through ntr_GetIndexForOtherArray. That is why the row count, the nutrient flag and
  // the first nutrient travel with the table.
  r.soil_infil_rows = s.soil_infil_mass.row_count;
  r.nutrients = s.nutrients;
  r.nutrient_species = nutrient_species(s, k) ? 1 : 0;
  r.first_nutrient = s.first_dlv_constituent;
  r.ov_infil_unpooled_mass = s.infil_mass_unmapped;
  r.ov_lake_cell_state = s.new_flooded_grid;
  r.ov_infil_dmt = s.ov_infil_dmt;
  return r;
}

uptake_source_args uptake_source_args_of(main_var_struct& s, double dt, long k) {
  uptake_source_args r;
  r.k = k;
  r.cells = s.cell_count;
  r.width = s.grid_size;
  r.ov_uptake_source = s.ov_uptake_source;
  r.ov_uptake_coef = s.ov_uptake_coef_grid;
  r.ov_constituent_conc = s.ov_contam_conc;
  r.h = s.h;
  r.ov_static_soil_conc = s.soil_conc_input;
  r.soil_mass = s.soil_mass;
  r.dt = dt;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  r.ov_land_surface_mass = s.land_mass;
  r.soil_transport = s.soil_con_trans;
  r.soil_dissolved_fraction = s.soil_diss_fraction;
  r.redistribution = s.inf_redistribution;
  r.soil_layer_depth = s.soil_layer_thickness;
  r.theta_all = s.theta_all;
  r.THETA = s.THETA;
  r.mixing_layer_depth = s.mixing_layer_depth;
  r.ov_constituent_mass = s.ov_contam_mass;
  r.layered_soil = s.inf_multi_layer;
  // The address is set even when layered soils are off, so a non-null pointer says nothing here;
  // layered_soil decides. The entry count beside it bounds the soil types that may index the
  // records.
  r.layered_soils = &s.layered_soils[0];
  r.soiltype = s.soiltype;
  r.layered_soil_types = main_var_struct::kSoilTypeEntries;
  return r;
}

decay_source_args decay_source_args_of(main_var_struct& s, double dt, long k) {
  decay_source_args r;
  r.k = k;
  r.cells = s.cell_count;
  r.width = s.grid_size;
  r.ov_decay_source = s.ov_decay_source;
  r.ov_decay_coef = s.ov_decay_coef_grid;
  r.ov_constituent_conc = s.ov_contam_conc;
  // Decay receives the present and the old depths, whereas the uptake record carries the present
  // ones alone and the precipitation record the old ones alone.
  r.h = s.h;
  r.h_old = s.h_old;
  r.dt = dt;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  return r;
}

chan_lat_source_args chan_lat_source_args_of(main_var_struct& s, long k) {
  chan_lat_source_args r;
  r.k = k;
  r.node_stride = s.maxnodes + 1;
  r.gst_link = s.gst_link;
  r.gst_node = s.gst_node;
  r.stream_cells = s.n_stream_cells;
  r.gst_ncellsingrid = s.gst_ncellsingrid;
  r.gst_gnum = s.gst_gnum;
  r.exchanged_volume = s.gst_Vlat;
  r.ov_qlat_source = s.ov_qlat_source;
  r.chan_qlat_mass = rows_upto(s.chan_qlat_mass, k);
  r.ov_constituent_conc = s.ov_contam_conc;
  r.chan_node_conc = rows_upto(s.chan_node_conc, k);
  r.link_type = s.ltype;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  // Bounds flat node indexes for both channel tables above. Either of them may be null for this
  // constituent, and a null table does not narrow the width.
  r.flat_nodes = chan_flat_nodes(s, k);
  return r;
}

ov_source_state ov_source_state_of(main_var_struct& s, long k) {
  ov_source_state r;
  r.ov_out_dmt = s.ov_out_dmt;
  r.ov_decay_dmt = s.ov_decay_dmt;
  r.ov_infil_dmt = s.ov_infil_dmt;
  r.ov_qlat_dmt = s.ov_qlat_dmt;
  r.ov_uptake_dmt = s.ov_uptake_dmt;
  r.ov_precip_dmt = s.ov_precip_dmt;
  r.ov_precip_source = s.ov_precip_source;
  r.ov_infil_source = s.ov_infil_source;
  r.ov_uptake_source = s.ov_uptake_source;
  r.ov_decay_source = s.ov_decay_source;
  r.ov_exit_mass = s.ov_exit_mass;
  r.ov_qlat_source = s.ov_qlat_source;
  r.ov_lake_number = s.lake_mask;
  r.ov_dlv_source = rows_upto(s.ov_dlv_source, k);
  r.ov_dlv_dmt_in = s.ov_dlv_dmt_in;
  r.ov_dlv_dmt_out = s.ov_dlv_dmt_out;
  r.exfiltrating = s.yes_exfil;
  r.ov_exfil_source = rows_upto(s.ov_exfil_source, k);
  r.ov_exfil_dmt = s.ov_exfil_dmt;
  r.ov_sed_contam_source = rows_upto(s.sed_source, k);
  r.ov_sed_contam_dmt = s.sed_source_dmt;
  // The overland mass is already the row of constituent k. The soil infiltration table below goes
  // in whole, because its row is not k but the soil_infil_row set by ov_source_options_of.
  r.mass_ov_cell = s.ov_contam_mass[k];
  r.soil_infil_mass = s.soil_infil_mass;
  r.soil_uptake_mass = rows_upto(s.soil_surface_exchange, k);
  r.ov_infil_unpooled_mass = s.infil_mass_unmapped;
  return r;
}

ov_source_options ov_source_options_of(const main_var_struct& s, double dt, long k) {
  ov_source_options r;
  r.k = k;
  r.dt = dt;
  r.clock = s.current_time;
  // Kind 1 sets this flag and kind 2 sets aquatic_nutrient further down. A kind 3 constituent
  // leaves both at 0, so it is handled neither as a contaminant nor as an aquatic nutrient.
  r.contaminant = constituent_kind(s, k) == 1 ? 1 : 0;
  r.rain_interval = s.ov_precip_src_interval;
  r.infil_interval = s.ov_infil_src_interval;
  r.uptake_interval = s.ov_uptake_src_interval;
  r.decay_interval = s.ov_decay_src_interval;
  r.outlet_interval = s.ov_outlet_src_interval;
  r.outlet_cell = s.outlet_cell;
  r.channel_routing = s.chan_explicit;
  r.contaminant_table = s.first_order_reactions;
  r.chan_lat_interval = s.ov_chan_lat_src_interval;
  r.lakes_present = s.chan_lakes;
  r.nutrients = s.nutrients;
  r.aquatic_nutrient = constituent_kind(s, k) == 2 ? 1 : 0;
  r.nutrient_kinetics_interval = s.ov_nutr_src_interval_days;
  // Needs both switches: soil transport without nutrients gives 0, and so do nutrients without
  // soil transport.
  r.soil_and_nutrients = (s.soil_con_trans != 0 && s.nutrients != 0) ? 1 : 0;
  r.nutrient_soil_interval = s.soil_nutr_src_interval_days;
  r.water_table = s.water_table;
  r.soil_last_time = s.soil_trans_last;
  r.ov_last_time = s.ov_trans_last;  // the overland transport clock before this update
  r.soil_transport = s.soil_con_trans;
  r.sediment_contam = s.sediment_contam;
  // Translates the constituent number into its row of the soil infiltration table. The row count
  // that follows lets the receiver tell whether that row exists before using it.
  r.soil_infil_row = ntr_GetIndexForOtherArray(s.first_dlv_constituent, k, true, true);
  r.soil_infil_rows = s.soil_infil_mass.row_count;
  return r;
}

overland_transport_grid overland_transport_grid_of(const main_var_struct& s) {
  overland_transport_grid r;
  r.cells = s.cell_count;
  r.rightcon = s.rightcon;
  r.belowcon = s.belowcon;
  r.abovecon = s.abovecon;
  r.leftcon = s.leftcon;
  r.width = s.grid_size;
  return r;
}

// The concentration and mass rows are picked with k here, while the lake tables go in whole and
// need the k held by overland_transporter_options_of. Both records of one call must therefore be
// built for the same constituent.
overland_transporter_state overland_transporter_state_of(main_var_struct& s, long k) {
  overland_transporter_state r;
  r.h = s.h;
  r.qx = s.qx;
  r.qy = s.qy;
  // The constituent's own rows; a constituent without a dispersion row reads the zeroed work
  // array, which nothing else writes.
  r.conc_ov_cell = s.ov_contam_conc[k];
  r.mass_ov_cell = s.ov_contam_mass[k];
  r.disp_coef_ov_cell =
      s.ov_disp_coef_grid.row_count >= k ? s.ov_disp_coef_grid[k] : s.disp_coef_ov_cell;
  r.source_ov_cell = s.source_ov_cell;
  // The work arrays belong to the state and not to a constituent. Records for two constituents
  // point at the same storage, so their transports have to run one after the other.
  r.Adummy = s.Adummy;
  r.Bdummy = s.Bdummy;
  r.Ddummy = s.Ddummy;
  r.Edummy = s.Edummy;
  r.Fdummy = s.Fdummy;
  r.Hdummy = s.Hdummy;
  r.ov_lake_number = s.lake_mask;
  r.lake_conc = s.lake_conc;
  r.lake_ov_inflow_mass = s.lake_ov_inflow_mass;
  r.ov_lake_cell_state = s.new_flooded_grid;
  r.event_ov_neg_mass = s.event_ov_neg_mass;
  return r;
}

overland_transporter_options overland_transporter_options_of(const main_var_struct& s, double dt,
                                                             long k) {
  overland_transporter_options r;
  r.dt = dt;
  r.sweep_order = s.ov_sweep_order;
  r.lakes_present = s.chan_lakes;
  r.k = k;
  return r;
}

// Describes the layout of the channels and nothing about a constituent, so the same record can
// serve several constituents as long as the network arrays stay in place.
chan_transport_network chan_transport_network_of(const main_var_struct& s) {
  chan_transport_network r;
  r.nlinks = static_cast<long>(s.links);
  r.stride = static_cast<long>(s.maxnodes) + 1;
  r.nx = s.nx;
  r.ltype = s.ltype;
  r.uslinks = s.uslinks;
  r.dslink = s.dslink;
  r.ndep = s.ndep;
  r.chan_dx = s.chan_dx;
  r.lake2link = s.lake2link;
  return r;
}

chan_transport_flow chan_transport_flow_of(const main_var_struct& s) {
  chan_transport_flow r;
  r.area = s.area;
  r.area_old = s.area_old;
  r.qp_vol = s.qp_vol;
  return r;
}

// No constituent number enters: these vectors are shared by all constituents. Two of them,
// source_chan_node and temp_advect_flux, are lent again by chan_sed_contam_args_of as lateral and
// face mass, so their contents should not be relied on across the two uses.
chan_transport_nodes chan_transport_nodes_of(main_var_struct& s) {
  chan_transport_nodes r;
  r.conc = s.conc_chan_node.data();
  r.mass = s.mass_chan_node.data();
  r.disp_coef = s.disp_coef_chan_node.data();
  r.source = s.source_chan_node.data();
  r.advect_flux = s.advect_flux.data();
  r.disp_flux = s.disp_flux.data();
  r.cstar = s.cstar.data();
  r.mstar = s.mstar.data();
  r.temp_advect_flux = s.temp_advect_flux.data();
  r.temp_disp_flux = s.temp_disp_flux.data();
  return r;
}

chan_transport_lakes chan_transport_lakes_of(main_var_struct& s, long c) {
  chan_transport_lakes r;
  r.present = chan_lakes_on(s) ? 1 : 0;
  r.count = chan_lakes_on(s) ? static_cast<long>(s.num_lakes) : 0;
  // Leaves the pointers as the record's own defaults when there are no lakes. The lines below
  // index the lake tables with c, which needs those tables to be filled.
  if (!chan_lakes_on(s)) return r;
  r.volume = s.lake_volume.data();
  r.volume_last_chan = s.lake_volume_last_chan.data();
  r.mass = s.mass_lake.data();
  r.conc = s.conc_lake.data();
  r.source = s.source_lake.data();
  // The address of entry c makes the total a single number for the kernel, while the inflow and
  // outflow masses below are rows with an entry per lake.
  r.inflow_dmt = &s.lake_chan_inflow_dmt[c];
  r.outflow_dmt = &s.lake_chan_outflow_dmt[c];
  r.inflow_mass = s.lake_chan_inflow_mass[c];
  r.outflow_mass = s.lake_chan_outflow_mass[c];
  return r;
}

chan_decay_source_args chan_decay_source_args_of(main_var_struct& s, double dt, long c) {
  chan_decay_source_args r;
  r.dt = dt;
  r.c = c;
  r.ltype = s.ltype;
  r.area = s.area;
  r.area_old = s.area_old;
  r.chan_dx = s.chan_dx;
  r.chan_node_conc = rows_upto(s.chan_node_conc, c);
  r.chan_mass = rows_upto(s.chan_mass, c);
  r.chan_decay_coef = rows_upto(s.chan_decay_coef, c);
  r.stride = stride_of(s);
  r.nlinks = static_cast<long>(s.links);
  r.nx = s.nx;
  r.lake2link = s.lake2link;
  r.lake_decay_mass = rows_upto(s.lake_decay_mass, c);
  r.lake_conc = rows_upto(s.lake_conc, c);
  r.lake_volume = s.lake_volume.data();
  r.lake_decay_coef = rows_upto(s.lake_decay_coef, c);
  // Lakes are numbered from 1, so the last valid number is one less than the entries: 6 lakes with
  // 5 volume entries give 4. An empty vector gives -1, which a loop starting at 1 does not enter.
  r.lake_count = std::min(static_cast<long>(s.num_lakes), entries_of(s.lake_volume) - 1);
  return r;
}

chan_gw_exchange_args chan_gw_exchange_args_of(main_var_struct& s, double dt, long c) {
  chan_gw_exchange_args r;
  r.dt = dt;
  r.c = c;
  r.stream_cells = static_cast<long>(s.n_stream_cells);
  r.gst_ncellsingrid = s.gst_ncellsingrid;
  r.gst_pct = s.gst_pct;
  r.gst_link = s.gst_link;
  r.gst_node = s.gst_node;
  r.gst_gnum = s.gst_gnum;
  r.qriv = s.qriv;
  r.gst_qriv_vol = s.gst_qriv_vol;
  r.nlinks = static_cast<long>(s.links);
  r.ltype = s.ltype;
  r.nx = s.nx;
  r.stride = stride_of(s);
  r.chan_dx = s.chan_dx;
  r.gwbound = s.gwbound;
  r.gw_simulation = static_cast<long>(s.gw_simulation);
  r.water_table = static_cast<long>(s.water_table);
  // Each of these three pointers is looked up on its own and may be null while the others are set,
  // so one of them says nothing about the rest.
  r.chan_node_conc = rows_upto(s.chan_node_conc, c);
  r.chan_gw_mass = rows_upto(s.chan_gw_mass, c);
  r.gw_conc = rows_upto(s.gw_conc, c);
  r.cells = static_cast<long>(s.cell_count);
  return r;
}

lake_gw_source_args lake_gw_source_args_of(main_var_struct& s, long c) {
  lake_gw_source_args r;
  r.c = c;
  r.lake_count = static_cast<long>(s.num_lakes);
  r.lake_gw_vol = s.lake_gw_vol.data();
  r.gw_conc = rows_upto(s.gw_conc, c);
  r.lake_gw_mass = rows_upto(s.lake_gw_mass, c);
  r.lake_conc = rows_upto(s.lake_conc, c);
  r.constituents = static_cast<long>(s.num_constituents);
  r.calc_loss = s.calc_loss.data();
  r.lake_cells = s.lake_cells.data();
  r.lake_search = s.lake_search;
  r.mask = s.mask;
  r.gw_simulation = static_cast<long>(s.gw_simulation);
  r.gwbound = s.gwbound;
  r.numpts = s.numpts.data();
  // This is a number of entries with slot 0 included, not a highest lake number: lengths of 5 and
  // 4 give 4, and the last lake that can be indexed is 3.
  r.lake_entries = std::min(entries_of(s.calc_loss), entries_of(s.numpts));
  r.rows = static_cast<long>(s.grid_rows);
  r.cols = static_cast<long>(s.grid_cols);
  // Here one is taken off, so the result is the highest cell number. lake_gw_vol is indexed by
  // cell and not by lake: 101 entries allow cells 1 to 100 even if the grid has more.
  r.cells = std::min(static_cast<long>(s.cell_count), entries_of(s.lake_gw_vol) - 1);
  return r;
}

lake_precip_source_args lake_precip_source_args_of(main_var_struct& s, long c) {
  lake_precip_source_args r;
  r.constituents = static_cast<long>(s.num_constituents);
  r.c = c;
  // lake_precip_vol has an entry per lake, unlike the groundwater volumes, so it is the number of
  // lakes that gets capped by its length less the unused slot 0.
  r.lake_count = std::min(static_cast<long>(s.num_lakes), entries_of(s.lake_precip_vol) - 1);
  r.lake_precip_vol = s.lake_precip_vol.data();
  r.precip_conc = s.precip_conc;
  r.lake_precip_mass = rows_upto(s.lake_precip_mass, c);
  return r;
}

chan_source_options chan_source_options_of(main_var_struct& s, double h, long c) {
  chan_source_options r;
  // Read once and compared twice, so at most one of contaminant and nutrient is true; any other
  // type leaves both false.
  const con_type kind = s.constituent_type[c];
  r.c = c;
  r.h = h;
  r.eps = s.update_tolerance;
  r.clock = s.current_time;
  r.contaminant = kind == kContaminant;
  r.decay_interval = s.chan_decay_src_interval;
  r.outlet_interval = s.chan_exit_src_interval;
  r.decay_on = s.first_order_reactions != 0;
  r.lateral_interval = s.ov_chan_lat_src_interval;
  r.stream_loss = s.stream_loss != 0;
  r.gw_interval = s.chan_gw_src_interval;
  r.nutrient = kind == kNutrientConstituent;
  r.kinetics_interval = s.chan_nutr_interval_days;
  r.sediment_contam = s.sediment_contam != 0;
  r.point_sources = s.chan_point_on != 0;
  // Every process keeps a last time of its own, because their intervals differ. Mixing them up
  // would make a source act over the wrong span or at the wrong moment.
  r.chan_trans_last = s.chan_trans_last;
  r.gw_last = s.chan_gw_src_last;
  r.ov_trans_last = s.ov_trans_last;
  r.decay_last = s.chan_decay_src_last;
  // True as soon as one entry of calc_loss is non-zero, slot 0 included; an empty vector gives
  // false.
  r.mlake = std::any_of(s.calc_loss.begin(), s.calc_loss.end(), [](long v) { return v != 0; });
  r.kinetics_last = s.chan_nutr_last;
  return r;
}

chan_source_state chan_source_state_of(main_var_struct& s, long c) {
  chan_source_state r;
  r.chan_qout_dmt = s.chan_qout_dmt;
  r.chan_point_dmt = s.chan_point_dmt;
  r.chan_decay_dmt = s.chan_decay_dmt;
  r.chan_qlat_dmt = s.chan_qlat_dmt;
  r.chan_gw_dmt = s.chan_gw_dmt;
  r.chan_mass = rows_upto(s.chan_mass, c);
  r.chan_exit_mass = s.chan_exit_mass;
  r.chan_qlat_mass = rows_upto(s.chan_qlat_mass, c);
  r.chan_gw_mass = rows_upto(s.chan_gw_mass, c);
  r.chan_node_mass = s.chan_node_mass;
  r.chan_dlv_source = rows_upto(s.chan_dlv_source, c);
  // The kinetics amounts are vectors with an entry per constituent, so they go through
  // amounts_upto rather than rows_upto. Each is tested separately and may be null by itself.
  r.chan_dlv_dmt = amounts_upto(s.chan_dlv_dmt, c);
  r.chan_dlv_dmt_in = amounts_upto(s.chan_dlv_dmt_in, c);
  r.chan_dlv_dmt_out = amounts_upto(s.chan_dlv_dmt_out, c);
  r.chan_node_sed_source_mass = rows_upto(s.chan_node_sed_source_mass, c);
  // Null when sediment-bound transport is off, which keeps these amounts out of the channel
  // balance. The cast gives both arms of the conditional the same pointer type.
  r.chan_sed_dmt = s.sediment_contam != 0 ? static_cast<double*>(s.chan_sed_dmt) : nullptr;
  r.chan_point_mass_flux = rows_upto(s.chan_point_mass_flux, c);
  return r;
}

lake_source_state lake_source_state_of(main_var_struct& s, long c) {
  lake_source_state r;
  r.lake_mass = s.lake_mass;
  r.lake_point_dmt = s.lake_point_dmt;
  r.lake_decay_dmt = s.lake_decay_dmt;
  r.lake_ov_inflow_dmt = s.lake_ov_inflow_dmt;
  r.lake_gw_dmt = s.lake_gw_dmt;
  r.lake_precip_dmt = s.lake_precip_dmt;
  r.lake_decay_mass = rows_upto(s.lake_decay_mass, c);
  r.lake_ov_inflow_mass = rows_upto(s.lake_ov_inflow_mass, c);
  r.lake_gw_mass = rows_upto(s.lake_gw_mass, c);
  r.lake_precip_mass = rows_upto(s.lake_precip_mass, c);
  r.lake_chan_exchange_mass = rows_upto(s.lake_chan_exchange_mass, c);
  r.lake_chan_exchange_dmt = s.lake_chan_exchange_dmt;
  r.lake_dlv_source = rows_upto(s.lake_dlv_source, c);
  r.lake_dlv_dmt = s.lake_dlv_dmt;
  r.lake_sed_contam_source = rows_upto(s.lake_sed_contam_source, c);
  // Follows the same switch as chan_sed_dmt in the channel record, so channels and lakes take up
  // or leave out the sediment-bound amounts together.
  r.lake_sed_contam_dmt =
      s.sediment_contam != 0 ? static_cast<double*>(s.lake_sed_contam_dmt) : nullptr;
  return r;
}

// Takes no constituent number: the tables go in whole and serve all constituents in one call. The
// overland sediment record must exist, since sed_fract is read through it without a test.
ov_sediment_contam_args ov_sediment_contam_args_of(main_var_struct& s) {
  ov_sediment_contam_args r;
  r.mixing_depth = s.mixing_layer_depth;
  r.width = s.grid_size;
  r.lakes_present = s.chan_lakes != 0 ? 1 : 0;
  r.ov_lake_number = s.lake_mask;
  r.ov_vol_sed_susp = s.ov_vol_sed_susp;
  r.ov_sed_vol_eroded = s.ov_sed_vol_eroded;
  r.ov_sed_vol_deposited = s.ov_sed_vol_deposited;
  r.ov_sed_vol_qsx = s.ov_sed_vol_qsx;
  r.ov_sed_vol_qsy = s.ov_sed_vol_qsy;
  r.ov_total_cell_mass = s.sed_attached_mass;
  r.phi_map = s.phi_map;
  r.ov_sed_contam_conc = s.sed_sorbed_conc;
  r.classes = static_cast<long>(s.sed_flags.num_classes);
  r.abovecon = s.abovecon;
  r.belowcon = s.belowcon;
  r.rightcon = s.rightcon;
  r.leftcon = s.leftcon;
  r.h = s.h;
  r.cells = static_cast<long>(s.cell_count);
  r.ov_bed_exchange_mass = s.sed_deposited_mass;
  r.kd = s.water_soil_partition_coef;
  r.ov_dissolved_fraction = s.sed_contam_work1;
  r.outlet_cell = static_cast<long>(s.outlet_cell);
  r.ov_sed_contam_outlet_mass = s.sed_contam_work2;
  r.channel_routing = s.chan_explicit != 0 ? 1 : 0;
  // Relies on r.classes having been set above. Classes are numbered from 1, so 3 classes need at
  // least 4 entries; a shorter vector is passed as null.
  r.ov_sed_outlet_volume = s.ov_sed_outlet_volume.size() > static_cast<std::size_t>(r.classes)
                               ? s.ov_sed_outlet_volume.data()
                               : nullptr;
  r.sand = s.sand;
  r.sed_fract = s.ov_sed->sed_fract;
  r.lake_count = overland_lake_count(s);
  // The lake tables are attached only when overland_lake_count found them large enough; otherwise
  // the record keeps its defaults and the count of 0 tells the kernel to leave the lakes alone.
  if (r.lake_count > 0) {
    r.lake_sed_contam_conc = s.lake_sed_contam_conc;
    r.ov_lake_sed_source = s.ov_lake_sed_source;
  }
  r.ov_sed_conc = s.ov_sed_conc;
  r.sed_density = s.sed_density;
  r.ov_sorbed_fraction = s.sed_contam_work4;
  r.layered_soils = s.inf_multi_layer != 0 ? 1 : 0;
  r.layered_soil = &s.layered_soils[0];
  r.layered_soil_types = main_var_struct::kSoilTypeEntries;
  r.soiltype = s.soiltype;
  return r;
}

chan_sed_contam_args chan_sed_contam_args_of(main_var_struct& s, const chan_network& net, double h,
                                             long c) {
  chan_sed_contam_args r;
  // Uses the same count as lake_sed_split_args_of, so for a given constituent the routing and the
  // split of sediment-bound mass agree on which lakes take part.
  const long lakes = channel_lake_count(s, c);
  r.h = h;
  // The address of the caller's network is stored, so that object has to live as long as the
  // record.
  r.net = &net;
  r.lakes_present = lakes > 0 ? 1 : 0;
  r.lake_count = lakes;
  r.n_fine = static_cast<long>(s.num_fine_classes);
  r.sed_class = s.ov_sed->sed_class;
  r.face_mass = s.temp_advect_flux.data();
  r.lateral_mass = s.source_chan_node.data();
  // The channel rows are taken with c directly and no test, so the caller must pass a constituent
  // that these tables hold. The lake rows further down are covered by the count instead.
  r.chan_tot_node_mass = s.chan_tot_node_mass[c];
  r.chan_qlat_sed_mass = s.chan_qlat_sed_mass[c];
  r.chan_sed_contam_node_conc = s.chan_sed_contam_node_conc[c];
  r.qsmax = s.qsmax;
  // Must come before the lake rows: with a count of 0 one of those tables may have no row c to
  // index.
  if (lakes == 0) return r;
  r.chan_lake_sed_source = s.chan_lake_sed_source[c];
  r.lake_sed_contam_conc = s.lake_sed_contam_conc[c];
  r.lake_tot_mass = s.lake_tot_mass[c];
  r.ov_lake_sed_source = s.ov_lake_sed_source[c];
  r.lake_settled_volume = s.SS_vol_lake_settled_copy;
  r.lake_settled_sed_mass = s.lake_settled_sed_mass[c];
  return r;
}

chan_sed_split_args chan_sed_split_args_of(main_var_struct& s, const chan_network& net, long c) {
  chan_sed_split_args r;
  // The channel has its own partition coefficients; the lake split takes its value from
  // water_soil_partition_coef, the table that the overland record also uses.
  r.kd = s.chan_soil_water_partition[c];
  r.net = &net;
  r.area = s.area;
  r.ch_wash_vol = s.ch_wash_vol;
  r.n_fine = static_cast<long>(s.num_fine_classes);
  r.sed_class = s.ov_sed->sed_class;
  r.sand = s.sand;
  r.classes = static_cast<long>(s.sed_flags.num_classes);
  r.sed_density = s.sed_density;
  r.chan_tot_node_mass = s.chan_tot_node_mass[c];
  r.chan_sed_contam_node_conc = s.chan_sed_contam_node_conc[c];
  r.chan_node_fraction_dissolved = s.chan_node_fraction_dissolved[c];
  r.chan_sed_fract_attached = s.chan_sed_fract_attached[c];
  r.chan_sed_conc = s.chan_sed_conc;
  return r;
}

lake_sed_split_args lake_sed_split_args_of(main_var_struct& s, long c) {
  lake_sed_split_args r;
  r.kd = s.water_soil_partition_coef[c];
  r.lake_count = channel_lake_count(s, c);
  r.n_fine = static_cast<long>(s.num_fine_classes);
  r.sed_class = s.ov_sed->sed_class;
  r.sand = s.sand;
  r.classes = static_cast<long>(s.sed_flags.num_classes);
  r.SS_conc_lake = s.SS_conc_lake;
  r.SS_vol_lake = s.SS_vol_lake;
  r.lake_tot_mass = s.lake_tot_mass[c];
  r.lake_sed_contam_conc = s.lake_sed_contam_conc[c];
  r.lake_fraction_dissolved = s.lake_fraction_dissolved[c];
  r.lake_sed_fract_attached = s.lake_sed_fract_attached[c];
  return r;
}

soil_column_state soil_column_state_of(main_var_struct& s, long c) {
  soil_column_state r;
  r.bottomfav = s.bottomfav;
  // Two different lake masks go into this record: oland_lake_mask here and lake_mask two lines
  // down. Swapping them would still compile but mark the wrong cells.
  r.ov_lake_index = s.oland_lake_mask;
  r.yes_exfil = s.yes_exfil;
  r.ov_lake_number = s.lake_mask;
  r.phi_map = s.phi_map;
  r.L1L2_Flux = s.L1L2_Flux;
  // Mass, concentration and dissolved fraction are the same work arrays that soil_decay_args_of
  // hands out, so decay acts on the values the column step holds and the order of the two calls
  // matters.
  r.soil_mass = s.soil_mass_work;
  r.soil_conc = s.soil_conc_work;
  r.dissolved_fraction = s.soil_dissolved_fraction;
  r.soil_uptake_mass = s.soil_surface_exchange;
  r.soil_layer_depth = s.soil_layer_thickness;
  r.soil_infil_mass = s.soil_infil_mass;
  r.soil_seep_down_mass = s.soil_gw_down_dmt;
  r.soil_seep_up_mass = s.soil_gw_up_dmt;
  r.soil_exfil_mass = s.soil_exfil_source;
  r.soil_exfil_volume = s.soil_exfil_vol;
  r.theta_all = s.theta_all;
  r.gw_conc = s.gw_conc;
  // The record keeps the sorbed mass moved into the bed in sed_deposited_mass.
  if (s.sediment_contam != 0 && s.sed_deposited_mass.row_count >= c)
    r.ov_bed_exchange_mass = s.sed_deposited_mass;
  r.ov_lake_cell_state = s.new_flooded_grid;
  r.layered_soil = layered_records(s);
  r.soiltype = s.soiltype;
  return r;
}

soil_column_options soil_column_options_of(const main_var_struct& s, long c, long layers) {
  soil_column_options r;
  r.c = c;
  r.cells = static_cast<long>(s.cell_count);
  r.soil_moist_depth = s.soil_moist_depth;
  r.ov_lake_map = static_cast<long>(s.overland_lake_map);
  r.chan_lakes_present = static_cast<long>(s.chan_lakes);
  r.top_layer_depth = s.top_layer_depth;
  r.mixing_depth = s.mixing_layer_depth;
  // The layer count comes from the caller, here and in soil_decay_args_of. Both records should get
  // the same number, as they describe the same work arrays.
  r.layers = layers;
  r.redistribution = s.inf_redistribution != 0 ? 1 : 0;
  r.dx = s.grid_size;
  r.water_table = static_cast<long>(s.water_table);
  r.gw_rows = s.gw_conc.row_count;
  r.static_conc = static_cast<long>(s.soil_static_conc);
  // Repeats the condition under which soil_column_state_of sets ov_bed_exchange_mass. The two must
  // change together, or the flag could announce a table that the state record does not carry.
  r.sediment_contam = (s.sediment_contam != 0 && s.sed_deposited_mass.row_count >= c) ? 1 : 0;
  // Zero or a negative number becomes 0, so the kernel has a single value to test for a run
  // without nutrients.
  r.first_nutrient = s.first_dlv_constituent > 0 ? static_cast<long>(s.first_dlv_constituent) : 0;
  r.layered_soils = s.inf_multi_layer != 0 ? 1 : 0;
  r.soil_noflux = static_cast<long>(s.soil_noflux);
  return r;
}

soil_decay_args soil_decay_args_of(main_var_struct& s, long c, double dt, long layers) {
  soil_decay_args r;
  r.c = c;
  r.soil_decay_mass = s.soil_decay_dmt;
  r.soil_decay_coef = s.soil_decay_rate;
  r.soil_mass = s.soil_mass_work;
  r.dt = dt;
  r.dissolved_fraction = s.soil_dissolved_fraction;
  r.static_conc = static_cast<long>(s.soil_static_conc);
  r.soil_conc = s.soil_conc_work;
  r.phi_map = s.phi_map;
  r.soil_layer_depth = s.soil_layer_thickness;
  r.dx = s.grid_size;
  r.layered_soils = s.inf_multi_layer != 0 ? 1 : 0;
  // Comes from the same helper as in the column state, so it is null exactly when the
  // layered_soils flag above is 0.
  r.layered_soil = layered_records(s);
  r.soiltype = s.soiltype;
  r.layers = layers;
  return r;
}

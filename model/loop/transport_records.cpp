#include "transport_records.h"

#include <algorithm>

#include "constituent_rows.h"
#include "event_totals.h"
#include "model_state.h"
#include "nutrient_index_mapping.h"

namespace {

constexpr int32_t kSoilOnlyNutrient = 3;

bool nutrient_species(const main_var_struct& s, long k) {
  const int32_t kind = constituent_kind(s, k);
  return kind == 2 || kind == kSoilOnlyNutrient;
}

// Flat node slots that the channel tables of constituent k hold.
long chan_flat_nodes(main_var_struct& s, long k) {
  long width = static_cast<long>((s.links + 1) * (s.maxnodes + 1));
  if (rows_upto(s.chan_qlat_mass, k) != nullptr) width = std::min(width, s.chan_qlat_mass.row_width);
  if (rows_upto(s.chan_node_conc, k) != nullptr) width = std::min(width, s.chan_node_conc.row_width);
  return width;
}

bool chan_lakes_on(const main_var_struct& s) { return s.chan_lakes != 0 && s.num_lakes > 0; }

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
  r.flat_nodes = chan_flat_nodes(s, k);
  return r;
}

ov_source_dmdt_args ov_source_dmdt_args_of(main_var_struct& s, double dt, long k) {
  ov_source_dmdt_args r;
  r.k = k;
  r.dt = dt;
  r.clock = s.current_time;
  r.contaminant = constituent_kind(s, k) == 1 ? 1 : 0;
  r.ov_out_dmt = s.ov_out_dmt;
  r.ov_decay_dmt = s.ov_decay_dmt;
  r.ov_infil_dmt = s.ov_infil_dmt;
  r.ov_qlat_dmt = s.ov_qlat_dmt;
  r.ov_uptake_dmt = s.ov_uptake_dmt;
  r.ov_precip_dmt = s.ov_precip_dmt;
  r.rain_interval = s.ov_precip_src_interval;
  r.infil_interval = s.ov_infil_src_interval;
  r.uptake_interval = s.ov_uptake_src_interval;
  r.decay_interval = s.ov_decay_src_interval;
  r.outlet_interval = s.ov_outlet_src_interval;
  r.ov_precip_source = s.ov_precip_source;
  r.ov_infil_source = s.ov_infil_source;
  r.ov_uptake_source = s.ov_uptake_source;
  r.ov_decay_source = s.ov_decay_source;
  r.ov_exit_mass = s.ov_exit_mass;
  r.outlet_cell = s.outlet_cell;
  r.channel_routing = s.chan_explicit;
  r.contaminant_table = s.first_order_reactions;
  r.ov_qlat_source = s.ov_qlat_source;
  r.chan_lat_interval = s.ov_chan_lat_src_interval;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  r.ov_dlv_source = rows_upto(s.ov_dlv_source, k);
  r.ov_dlv_dmt_in = s.ov_dlv_dmt_in;
  r.ov_dlv_dmt_out = s.ov_dlv_dmt_out;
  r.nutrients = s.nutrients;
  r.aquatic_nutrient = constituent_kind(s, k) == 2 ? 1 : 0;
  r.nutrient_kinetics_interval = s.ov_nutr_src_interval_days;
  r.soil_and_nutrients = (s.soil_con_trans != 0 && s.nutrients != 0) ? 1 : 0;
  r.nutrient_soil_interval = s.soil_nutr_src_interval_days;
  r.water_table = s.water_table;
  r.exfiltrating = s.yes_exfil;
  r.ov_exfil_source = rows_upto(s.ov_exfil_source, k);
  r.ov_exfil_dmt = s.ov_exfil_dmt;
  r.soil_last_time = s.soil_trans_last;
  r.ov_last_time = s.ov_trans_last;  // the overland transport clock before this update
  r.soil_transport = s.soil_con_trans;
  r.sediment_contam = s.sediment_contam;
  r.ov_sed_contam_source = rows_upto(s.sed_source, k);
  r.ov_sed_contam_dmt = s.sed_source_dmt;
  r.mass_ov_cell = s.mass_ov_cell;
  r.soil_infil_mass = s.soil_infil_mass;
  r.soil_uptake_mass = rows_upto(s.soil_surface_exchange, k);
  r.soil_infil_row = ntr_GetIndexForOtherArray(s.first_dlv_constituent, k, true, true);
  r.soil_infil_rows = s.soil_infil_mass.row_count;
  r.ov_infil_unpooled_mass = s.infil_mass_unmapped;
  return r;
}

overland_transporter_args overland_transporter_args_of(main_var_struct& s, double dt, long k) {
  overland_transporter_args r;
  r.dt = dt;
  r.cells = s.cell_count;
  r.rightcon = s.rightcon;
  r.belowcon = s.belowcon;
  r.abovecon = s.abovecon;
  r.leftcon = s.leftcon;
  r.width = s.grid_size;
  r.h = s.h;
  r.qx = s.qx;
  r.qy = s.qy;
  r.conc_ov_cell = s.conc_ov_cell;
  r.mass_ov_cell = s.mass_ov_cell;
  r.disp_coef_ov_cell = s.disp_coef_ov_cell;
  r.sweep_order = s.ov_sweep_order;
  r.source_ov_cell = s.source_ov_cell;
  r.Adummy = s.Adummy;
  r.Bdummy = s.Bdummy;
  r.Ddummy = s.Ddummy;
  r.Edummy = s.Edummy;
  r.Fdummy = s.Fdummy;
  r.Hdummy = s.Hdummy;
  r.lakes_present = s.chan_lakes;
  r.ov_lake_number = s.lake_mask;
  r.lake_conc = s.lake_conc;
  r.lake_ov_inflow_mass = s.lake_ov_inflow_mass;
  r.k = k;
  r.ov_lake_cell_state = s.new_flooded_grid;
  r.event_ov_neg_mass = s.event_ov_neg_mass;
  return r;
}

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
  r.area = s.area;
  r.area_old = s.area_old;
  r.qp_vol = s.qp_vol;
  r.lake2link = s.lake2link;
  return r;
}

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
  if (!chan_lakes_on(s)) return r;
  r.volume = s.lake_volume.data();
  r.volume_last_chan = s.lake_volume_last_chan.data();
  r.mass = s.mass_lake.data();
  r.conc = s.conc_lake.data();
  r.source = s.source_lake.data();
  r.inflow_dmt = &s.lake_chan_inflow_dmt[c];
  r.outflow_dmt = &s.lake_chan_outflow_dmt[c];
  r.inflow_mass = s.lake_chan_inflow_mass[c];
  r.outflow_mass = s.lake_chan_outflow_mass[c];
  return r;
}

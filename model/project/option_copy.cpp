#include "option_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "c_format.h"
#include "dates.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"

namespace {

constexpr int64_t kTrofMapType = 4;
constexpr int64_t kTrofNotBuilt = 5;

// Names longer than the field are cut to 2,055 characters.
void copy_name(char (&to)[kOptionNameSize], const std::string& from) {
  const std::size_t length = std::min(from.size(), std::size_t{kOptionNameSize - 1});
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

void copy_name_with(char (&to)[kOptionNameSize], const char* prefix, const char* name,
                    const char* suffix) {
  copy_name(to, std::string(prefix) + name + suffix);
}

int64_t either(int64_t a, int64_t b) { return (a != 0 || b != 0) ? 1 : 0; }

// The start fields go into date arithmetic and the packed yyyymmdd and hhmm values; numbers no
// calendar holds are refused before they reach it.
void check_start_fields(err_struct& err, const tavrinjobcontrolrecord& j) {
  if (!date_fields_fit(j.start_year, j.start_month, j.start_day, 0, 0)) {
    err.message << c_format("Error: the START_DATE card gives a date out of range: %ld %ld %ld\n",
                            j.start_year, j.start_month, j.start_day);
    throw 400;
  }
  if (!date_fields_fit(0, 0, 0, j.start_hour, j.start_minute)) {
    err.message << c_format("Error: the START_TIME card gives a time out of range: %ld %ld\n",
                            j.start_hour, j.start_minute);
    throw 400;
  }
}

void copy_long_term_options(main_var_struct& s, const tavrinoptions& o) {
  s.hmet_surfaways = o.hmet_surfaways;
  s.hmet_samson = o.hmet_samson;
  s.hmet_okb = o.hmet_okb;
  s.hmet_ascii = o.hmet_ascii;
  if (o.hmet_surfaways || o.hmet_samson || o.hmet_okb || o.hmet_ascii) {
    copy_name(s.hmet_file, o.hmet_file);
  }
  s.et_calc_penman = o.et_calc_penman;
  s.et_calc_deardorff = o.et_calc_deardorff;
  s.event_min_q = o.event_min_q;
  s.seasonal_rs = o.seasonal_rs;
  if (o.seasonal_rs == 1 && o.seasonal_rs_spring > 0) {
    s.seasonal_rs_spring = o.seasonal_rs_spring;
    s.seasonal_rs_fall = o.seasonal_rs_fall;
    s.seasonal_rs_summer_start = o.seasonal_rs_summer_start;
    s.seasonal_rs_summer_end = o.seasonal_rs_summer_end;
  }
  s.snow_canopy_intercept = o.snow_canopy_intercept;
  s.nwsrfs_snow = o.nwsrfs_snow;
  s.nwsrfs_snow_w_rad = o.nwsrfs_snow_w_rad;
  s.eb_snow = o.eb_snow;
  s.hy_snow = o.hy_snow;
  s.reb_snow = o.reb_snow;
  s.nwsrfs_retention = o.nwsrfs_retention;
  s.snap_retention = o.snap_retention;
  s.multiple_melt_waves = o.multiple_melt_waves;
  s.snap_snow_depth = o.snap_snow_depth;
  s.route_lat_snow = o.route_lat_snow;
  s.nwsrfs_mf_max = o.nwsrfs_mf_max;
  s.nwsrfs_mf_min = o.nwsrfs_mf_min;
  s.nwsrfs_fr_use = o.nwsrfs_fr_use;
  s.nwsrfs_scf = o.nwsrfs_scf;
  s.nwsrfs_elev_snow = o.nwsrfs_elev_snow;
  if (o.nwsrfs_elev_snow == 1) copy_name(s.nwsrfs_elev_snow_file, o.nwsrfs_elev_snow_file);
  s.nwsrfs_tipm = o.nwsrfs_tipm;
  s.nwsrfs_nmf = o.nwsrfs_nmf;
  s.nwsrfs_fua = o.nwsrfs_fua;
  s.nwsrfs_plwhc = o.nwsrfs_plwhc;
  s.snow_temp_base = o.snow_temp_base;
  s.snow_pxtemp = o.snow_pxtemp;
  s.orogvar_hmet = o.orogvar_hmet;
  s.hmet_elev_gage = o.hmet_elev_gage;
  s.hmet_lapse_rate = o.hmet_lapse_rate;
  s.hmet_orog_gages = o.hmet_orog_gages;
  if (o.hmet_orog_gages == 1) copy_name(s.hmet_orog_gages_file, o.hmet_orog_gages_file);
  s.cfgi_index = o.cfgi_index;
  s.cfgi_k = o.cfgi_k;
  s.cfgi = o.cfgi;
  s.gtfsm = o.gtfsm;
}

void copy_explicit_channel_options(main_var_struct& s, const tavrinoptions& o) {
  s.overbank_flow = o.overbank_flow;
  if (o.overbank_max_dv == 1) s.overbank_max_dv = o.overbank_max_dv_value;
  s.overland_backwater = o.overland_backwater;
  s.new_streams = 1;
  s.head_bound = o.head_bound;
  s.bound_depth = o.bound_depth;
  s.bound_ts = o.bound_ts;
  copy_name(s.bound_ts_file, o.bound_ts_file);
  s.k_river = o.k_river;
  s.m_river = o.m_river;
  s.m_lake_value = o.m_lake_value;
  s.m_lake = o.m_lake;
  s.hotstart_is_depth = o.hotstart_is_depth;
  s.write_chan_hotstart = either(o.explic_backwater, o.write_chan_hotstart);
  s.read_chan_hotstart = either(o.explic_hotstart, o.read_chan_hotstart);
  s.stream_loss = o.stream_loss;
  copy_name(s.stream_cell_file, o.stream_cell_file);
  s.first_order_chan_q = o.first_order_chan_q;
  s.chan_decay_per_day = o.chan_decay_coef;
  s.chan_disp_coef = o.chan_disp_coef;
  s.init_chan_conc = o.init_chan_conc;
  s.out_con_location = o.out_con_location;
  s.out_mass_location = o.out_mass_location;
  s.chan_con_trans = o.chan_con_trans;
  if (o.chan_con_trans == 1) s.constituent_transport_on = 1;
}

void copy_groundwater_options(main_var_struct& s, const tavrinoptions& o) {
  s.richards_iter_max = o.richards_iter_max;
  s.richards_weight = o.richards_weight;
  s.richards_k_option = o.richards_k_option;
  s.richards_c_option = o.richards_c_option;
  s.richards_dtheta_max = o.richards_dtheta_max;
  s.richards_upper_option = o.richards_upper_option;
  s.water_table = o.water_table;
  if (o.water_table == 0) return;
  s.gw_assign_theta = o.gw_assign_theta;
  copy_name(s.water_table_file, o.water_table_file);
  s.gw_simulation = o.gw_simulation;
  if (o.gw_simulation == 0) return;
  s.stream_loss = 1;
  s.gw_lsor_dir = o.gw_lsor_dir;
  s.gw_timestep = o.gw_timestep;
  s.gw_lsor_con = o.gw_lsor_con;
  s.single_unsat_sat = o.single_unsat_sat;
  s.gw_leakage_rate = o.gw_leakage_rate;
  s.gw_relax_coeff = o.gw_relax_coeff;
  s.gw_porosity_map = o.gw_porosity_map;
  s.gw_unif_porosity = o.gw_unif_porosity;
  s.gw_unif_porosity_value = o.gw_unif_porosity_value;
  copy_name(s.gw_porosity_map_file, o.gw_porosity_map_file);
  s.gw_hycond_map = o.gw_hycond_map;
  s.gw_unif_hycond = o.gw_unif_hycond;
  s.gw_unif_hycond_value = o.gw_unif_hycond_value;
  copy_name(s.gw_hycond_map_file, o.gw_hycond_map_file);
  copy_name(s.gw_fluxboundtable_file, o.gw_fluxboundtable_file);
  copy_name(s.gw_boundfile_file, o.gw_boundfile_file);
  copy_name(s.gw_output_file, o.gw_output_file);
  s.gw_well_level = o.gw_well_level;
  copy_name(s.gw_well_level_file, o.gw_well_level_file);
  s.gw_output = o.gw_output;
  copy_name(s.out_well_location_file, o.out_well_location_file);
  copy_name(s.aquifer_bottom_file, o.aquifer_bottom_file);
  s.aquifer_delta_z = o.aquifer_delta_z;
}

void copy_precipitation(main_var_struct& s) {
  const tavrinjobcontrolrecord& j = s.job;
  if (s.precip.precip_file == 0) {
    s.uniform_rain = 1;
    s.rain_intensity = s.precip.rain_intensity;
    s.rain_duration = s.precip.rain_duration;
    s.start_hhmm = 100 * j.start_hour + j.start_minute;
    s.start_yyyymmdd = 10000 * j.start_year + 100 * j.start_month + j.start_day;
    s.rain_on = 1;
    // The uniform event starts at START_DATE/START_TIME; the clock and the first event's start
    // both stand there.
    s.current_year = j.start_year;
    s.current_month = j.start_month;
    s.current_day = j.start_day;
    s.current_hour = j.start_hour;
    s.current_minute = j.start_minute;
    s.current_second = 0;
    s.first_rain_date = {j.start_year, j.start_month, j.start_day, j.start_hour, j.start_minute, 0};
    const double start =
        greg_2_jul(j.start_year, j.start_month, j.start_day, j.start_hour, j.start_minute, 0.0);
    s.current_time = start;
    s.run_start_time = start;
    s.event_start_jul[1] = start;
  } else if (s.precip.precip_file == 1) {
    s.rain_from_file = 1;
    s.rain_on = 0;
    if (s.precip.rain_interpolation == 0) s.rain_inv_distance = 1;
    if (s.precip.rain_interpolation == 1) s.rain_thiessen = 1;
  }
}

void copy_land_management_exchange(main_var_struct& s, const tavrinoptions& o) {
  s.yrm = o.yrm;
  s.purv = o.purv;
  copy_name_with(s.purv_path, "exchange/", o.purv_file, "");
  s.yrm_event_num = o.yrm_event_num;
  s.yrm_event_num_flag = o.yrm_event_num_flag;
  s.purv_first = o.purv_first;
  s.moist_to_purv = o.moist_to_purv;
  s.ksat_to_purv = o.ksat_to_purv;
  s.rough_to_purv = o.rough_to_purv;
  s.poros_to_purv = o.poros_to_purv;
  s.erosivity_to_purv = o.erosivity_to_purv;
  s.crop_fact_to_purv = o.crop_fact_to_purv;
  s.net_erosion_to_purv = o.net_erosion_to_purv;
  s.moist_from_purv = o.moist_from_purv;
  s.ksat_from_purv = o.ksat_from_purv;
  s.rough_from_purv = o.rough_from_purv;
  s.erosivity_from_purv = o.erosivity_from_purv;
  s.crop_fact_from_purv = o.crop_fact_from_purv;
  s.et_demand_from_purv = o.et_demand_from_purv;
#define VESKA_EXCHANGE_NAME(name) copy_name_with(s.name, "exchange/", o.name, "");
  VESKA_EXCHANGE_NAME(moist_to_purv_file)
  VESKA_EXCHANGE_NAME(ksat_to_purv_file)
  VESKA_EXCHANGE_NAME(rough_to_purv_file)
  VESKA_EXCHANGE_NAME(poros_to_purv_file)
  VESKA_EXCHANGE_NAME(erosivity_to_purv_file)
  VESKA_EXCHANGE_NAME(crop_fact_to_purv_file)
  VESKA_EXCHANGE_NAME(net_erosion_to_purv_file)
  VESKA_EXCHANGE_NAME(moist_from_purv_file)
  VESKA_EXCHANGE_NAME(ksat_from_purv_file)
  VESKA_EXCHANGE_NAME(rough_from_purv_file)
  VESKA_EXCHANGE_NAME(erosivity_from_purv_file)
  VESKA_EXCHANGE_NAME(crop_fact_from_purv_file)
  VESKA_EXCHANGE_NAME(et_demand_from_purv_file)
#undef VESKA_EXCHANGE_NAME
}

void copy_output_switches(main_var_struct& s, const tavrinoptions& o) {
  s.depth = o.depth;
  s.include_channel_depth = o.include_channel_depth;
  s.dis_rain = o.dis_rain;
  s.gw_recharge_cum = o.gw_recharge_cum;
  s.gw_recharge_inc = o.gw_recharge_inc;
  s.inf_depth = o.inf_depth;
  s.rate_of_infil = (o.rate_of_infil != 0 && s.job.infiltration_method != 0) ? 1 : 0;
  s.surf_moist = o.surf_moist;
  s.chan_depth_map = o.chan_depth;
  s.discharge = o.discharge;
  s.cum_discharge_map = o.cum_discharge_map;
  s.overland_chan_discharge = o.overland_chan_discharge;
  s.chan_sed_flux_map = o.chan_sed_flux;
  s.in_hyd_location = o.in_hyd_location;
  s.in_gwflux_location = o.in_gwflux_location;
  s.in_celldepdis_location = o.in_celldepdis_location;
  s.out_dep_location = o.out_dep_location;
  s.in_theta_location = o.in_theta_location;
  s.ov_con_map = o.ov_con_map;
  s.ov_point_source = o.ov_point_source;
  s.sig_outlet_hydro = o.sig_outlet_hydro;
  s.lake_output = o.lake_output;
  s.sourcefile_flag = o.sourcefile_flag;
  s.gw_fluxboundtable = s.job.gw_fluxboundtable;
}

void copy_file_names(main_var_struct& s, const tavrinoptions& o) {
#define VESKA_COPY_NAME(name) copy_name(s.name, o.name);
  VESKA_COPY_NAME(elevation_file)
  VESKA_COPY_NAME(watershed_mask_file)
  VESKA_COPY_NAME(gipl_file)
  VESKA_COPY_NAME(out_gipl_temp_file)
  VESKA_COPY_NAME(moisture_file)
  VESKA_COPY_NAME(conductivity_file)
  VESKA_COPY_NAME(capillary_file)
  VESKA_COPY_NAME(porosity_file)
  VESKA_COPY_NAME(pore_index_file)
  VESKA_COPY_NAME(residual_sat_file)
  VESKA_COPY_NAME(roughness_file)
  copy_name(s.precip_file_name, s.precip.precip_file_name);
  VESKA_COPY_NAME(links_file)
  VESKA_COPY_NAME(nodes_file)
  copy_name_with(s.chan_hotstart_in_depth, "", o.chan_hotstart_in_file, ".dht");
  copy_name_with(s.chan_hotstart_in_flow, "", o.chan_hotstart_in_file, ".qht");
  copy_name_with(s.chan_hotstart_out_flow, "", o.chan_hotstart_out_file, ".qht");
  copy_name_with(s.chan_hotstart_out_depth, "", o.chan_hotstart_out_file, ".dht");
  VESKA_COPY_NAME(channel_input_file)
  VESKA_COPY_NAME(section_table_file)
  VESKA_COPY_NAME(summary_file)
  VESKA_COPY_NAME(outlet_hydro_file)
  VESKA_COPY_NAME(runoff_mmph_file)
  VESKA_COPY_NAME(rainfall_mmph_file)
  s.runoff_mmph = o.runoff_mmph;
  s.rainfall_mmph = o.rainfall_mmph;
  VESKA_COPY_NAME(sig_outlet_hydro_file)
  VESKA_COPY_NAME(lake_output_file)
  s.vul_hydro = o.vul_hydro;
  VESKA_COPY_NAME(vul_hydro_file)
  VESKA_COPY_NAME(storage_capacity_file)
  VESKA_COPY_NAME(interception_coeff_file)
  VESKA_COPY_NAME(reten_depth_file)
  VESKA_COPY_NAME(out_hyd_location_file)
  VESKA_COPY_NAME(out_gwflux_location_file)
  VESKA_COPY_NAME(out_celldepdis_location_file)
  VESKA_COPY_NAME(out_dep_location_file)
  VESKA_COPY_NAME(out_con_location_file)
  VESKA_COPY_NAME(out_mass_location_file)
  VESKA_COPY_NAME(chan_point_input_file)
  VESKA_COPY_NAME(ov_point_source_file)
  VESKA_COPY_NAME(in_theta_location_file)
  VESKA_COPY_NAME(out_theta_location_file)
  VESKA_COPY_NAME(contam_map_file)
  VESKA_COPY_NAME(in_hyd_location_file)
  VESKA_COPY_NAME(in_gwflux_location_file)
  VESKA_COPY_NAME(in_celldepdis_location_file)
  VESKA_COPY_NAME(albedo_file)
  VESKA_COPY_NAME(vheight_file)
  VESKA_COPY_NAME(tcoeff_file)
  VESKA_COPY_NAME(canopy_file)
  VESKA_COPY_NAME(wilting_point_file)
  VESKA_COPY_NAME(materials_file)
  VESKA_COPY_NAME(soil_type_map_file)
  VESKA_COPY_NAME(soil_layer_input_file_file)
#undef VESKA_COPY_NAME
}

}  // namespace

bool copy_project_options(main_var_struct& s, err_struct& err, GISMTable& mtable,
                          const trof_input& trof, int64_t process_id) {
  tavrinoptions& o = s.options;
  const tavrinjobcontrolrecord& j = s.job;
  check_start_fields(err, j);

  if (j.end_year != 0) {
    s.abs_end_flag = 1;
    s.abs_end_time = greg_2_jul(j.end_year, j.end_month, j.end_day, j.end_hour, j.end_minute, 0.0);
  }

  s.nutrients = o.nutrients;
  if (o.nutrients != 0) s.nutrient_main = std::move(o.nutrient_object);

  if (o.lumo.lumo_input != 0 || o.lumo.lumo_fluxes != 0) s.lumo_options_ref = &o.lumo;

  s.ov_boundary = o.ov_boundary;
  s.xy_ov_depth_input = o.xy_ov_depth_input;
  s.xy_ov_stage_input = o.xy_ov_stage_input;

  if (o.flood_grid != 0) {
    s.flood_grid = 1;
    copy_name(s.flood_grid_file, o.flood_grid_file);
  }
  if (o.flood_stream != 0) {
    s.flood_stream = 1;
    copy_name(s.flood_stream_file, o.flood_stream_file);
  }
  if (o.flush_buffer != 0) {
    s.flush_buffer_on = 1;
    s.flush_buffer = o.flush_buffer_value;
  }

  if (j.map_type == kTrofMapType) {
    err.code = kTrofNotBuilt;
    err.stop = 1;
    return false;
  }

  s.mapping_table = o.mapping_table;
  if (o.mapping_table != 0) {
    copy_name(s.mapping_table_file, o.mapping_table_file);
    mtable.SetupMTableFlags(s.mapping_table_file, s.mtable_flags, trof.flag, trof.file_id,
                            trof.path, s.calibration_quiet);
  }
  s.st_mapping_table = o.st_mapping_table;
  if (o.st_mapping_table != 0) {
    copy_name(s.st_mapping_table_file, o.st_mapping_table_file);
    mtable.StSetupMTableFlags(s.st_mapping_table_file, s.st_mtable_flags, s.calibration_quiet);
  }

  s.interception_coeff = o.interception_coeff;
  s.overland_depths = o.overland_depths;
  copy_name(s.overland_depth_location_file, o.overland_depth_location_file);
  copy_name(s.overland_depths_file, o.overland_depths_file);
  s.overland_wse = o.overland_wse;
  copy_name(s.overland_wse_location_file, o.overland_wse_location_file);
  copy_name(s.overland_wse_file, o.overland_wse_file);
  s.cum_discharge = o.cum_discharge;
  copy_name(s.overland_Q_cum_location_file, o.overland_Q_cum_location_file);
  copy_name(s.cum_discharge_file, o.cum_discharge_file);
  s.dike_map = o.dike_map;
  copy_name(s.dike_map_file, o.dike_map_file);
  s.lowspot_file_flag = o.lowspot_file_flag;
  copy_name(s.lowspot_file, o.lowspot_file);

  s.ov_con_trans = o.ov_con_trans;
  s.all_contam_output = o.all_contam_output;
  s.contam_map = o.contam_map;
  if (o.ov_con_trans == 1) {
    s.ov_constituents_on = 1;
    s.constituent_transport_on = 1;
  }
  s.soil_con_trans = o.soil_con_trans;
  s.soil_static_conc = o.soil_static_conc;
  s.soil_noflux = o.soil_noflux;
  s.sediment_contam = o.sediment_contam;
  s.ov_decay_coef = o.ov_decay_coef;
  s.ov_disp_coef = o.ov_disp_coef;
  s.ov_mass_load = o.ov_mass_load;
  s.ov_uptake_rate = o.ov_uptake_rate;
  s.kinetics_timestep_factor = o.kinetics_timestep_factor;
  s.units = j.units;

  s.manning_n = o.manning_n;
  s.manning_n_value = o.manning_n_value;
  s.radar_mm = o.radar_mm;
  // A uniform roughness overrides the mapping table's ROUGHNESS table, not a ROUGHNESS card.
  s.roughness = o.manning_n != 0 ? o.roughness : either(o.roughness, s.mtable_flags.roughness);

  s.ovr_flow_block = o.ovr_flow_block;
  s.ov_BMP = o.ov_BMP;
  s.snow_no_infiltrate = o.snow_no_infiltrate;
  s.snow_roughness = o.snow_roughness;
  s.snow_darcy_on = o.snow_darcy;
  if (o.snow_darcy != 0) s.snow_darcy = o.snow_darcy_value;
  s.snow_reynolds = o.snow_reynolds;
  s.snow_calibrate = o.snow_calibrate;
  if (o.snow_reynolds != 0) s.snow_reynolds_value = o.snow_reynolds_value;

  s.retention = o.retention;
  s.reten_depth = o.reten_depth;
  s.overtype = o.overtype;
  s.overland_momentum = o.overland_momentum;
  s.overland_strict_dt = o.overland_strict_dt;
  s.overland_lake_map = o.overland_lake_map;
  copy_name(s.overland_lake_map_file, o.overland_lake_map_file);
  copy_name(s.overland_lake_file, o.overland_lake_file);
  s.storm_sewer = o.storm_sewer;
  copy_name(s.storm_sewer_file, o.storm_sewer_file);
  copy_name(s.grid_pipe_file, o.grid_pipe_file);
  s.storm_drain = o.storm_drain;
  copy_name(s.storm_drain_file, o.storm_drain_file);
  copy_name(s.drain_grid_pipe_file, o.drain_grid_pipe_file);
  copy_name(s.drain_output_file, o.drain_output_file);
  s.drain_output = o.drain_output;
  s.superlink_c_opt = o.superlink_c_opt;
  s.high_head_release = o.high_head_release;
  s.superlink_drainmod = o.superlink_drainmod;
  s.superlink_junc_location = o.superlink_junc_location;
  s.superlink_node_location = o.superlink_node_location;
  s.superlink_junc_flow = o.superlink_junc_flow;
  s.superlink_node_flow = o.superlink_node_flow;
  copy_name(s.superlink_node_location_file, o.superlink_node_location_file);
  copy_name(s.superlink_junc_location_file, o.superlink_junc_location_file);
  copy_name(s.superlink_junc_flow_file, o.superlink_junc_flow_file);
  copy_name(s.superlink_node_flow_file, o.superlink_node_flow_file);

  s.wetlands_table_on = s.mtable_flags.wetlands;

  s.long_term = o.long_term;
  if (o.long_term != 0) copy_long_term_options(s, o);

  s.strict_julian_date = o.strict_julian_date;

  const int64_t et_table = s.mtable_flags.evapotranspiration;
  s.albedo = either(o.albedo, et_table);
  s.vheight = either(o.vheight, et_table);
  s.tcoeff = either(o.tcoeff, et_table);
  s.canopy = either(o.canopy, et_table);
  s.wilting_point = either(o.wilting_point, et_table);

  if (s.event_min_q < 0.00001) s.event_min_q = 0.05;

  s.soil_moist_depth = o.soil_moist_depth * 100.0;
  s.top_layer_depth = o.top_layer_depth * 100.0;
  s.mixing_layer_depth = o.mixing_layer_depth * 100.0;

  s.optimize = o.optimize;
  if (o.optimize != 0) copy_name(s.optimize_file, o.optimize_file);
  s.optimize_sed = o.optimize_sed;
  s.soil_erosion = o.soil_erosion;
  s.adjust_channel_bed = o.adjust_channel_bed;
  s.chan_depth = o.chan_depth;
  s.chan_discharge = o.chan_discharge;
  s.chan_stage = o.chan_stage;
  s.chan_velocity = o.chan_velocity;
  s.chan_sed_flux = o.chan_sed_flux;
  s.max_courant_number = o.max_courant_number;

  switch (j.channel_routing_method) {
    case 3:
      s.chan_explicit = 1;
      break;
    case 2:
      s.chan_drain_routing = 1;
      s.chan_drain_network = 1;
      break;
    case 5:
      s.chan_drain_routing = 1;
      break;
    case 4:
      s.chan_mesh_routing = 1;
      break;
    default:
      break;
  }

  if (s.chan_explicit != 0) copy_explicit_channel_options(s, o);

  switch (j.infiltration_method) {
    case 1:
      s.inf_green_ampt = 1;
      break;
    case 2:
      s.inf_redistribution = 1;
      s.inf_moisture_state = 1;
      s.inf_continuous_redist = o.no_cont_inf_redist != 0 ? 0 : 1;
      break;
    case 3:
      s.inf_multi_layer = 1;
      s.inf_moisture_state = 1;
      break;
    case 4:
      s.inf_richards = 1;
      break;
    default:
      break;
  }

  s.moisture = o.moisture;
  if (o.mapping_table != 0) s.moisture = 1;

  copy_groundwater_options(s, o);

  s.sacramento = o.sacramento;
  if (o.sacramento != 0) {
    s.topo_index = o.topo_index;
    s.sac_no_topo_index = o.topo_index != 0 ? 0 : 1;
    copy_name(s.sacramento_file, o.sacramento_file);
  }
  s.conceptual_gw = o.conceptual_gw;
  if (o.conceptual_gw == 1) {
    s.topo_index_cgs = o.topo_index_cgs;
    s.cgw_no_topo_index = o.topo_index_cgs != 0 ? 0 : 1;
    copy_name(s.conceptual_gw_file, o.conceptual_gw_file);
  }

  if (s.inf_green_ampt != 0 || s.inf_redistribution != 0 || s.long_term != 0) {
    const int64_t soil_table = s.mtable_flags.ga_infiltration;
    s.conductivity = either(o.conductivity, soil_table);
    s.capillary = either(o.capillary, soil_table);
    s.porosity = either(o.porosity, soil_table);
    s.pore_index = either(o.pore_index, soil_table);
    s.residual_sat = either(o.residual_sat, soil_table);
  } else {
    s.conductivity = o.conductivity;
    s.capillary = o.capillary;
    s.porosity = o.porosity;
    s.pore_index = o.pore_index;
    s.residual_sat = o.residual_sat;
  }
  s.area_reduction = o.area_reduction;

  copy_precipitation(s);
  copy_land_management_exchange(s, o);

  switch (j.map_type) {
    case 0:
      s.maps_per_step = 1;
      break;
    case 1:
      s.map_dataset = 1;
      break;
    case 2:
      s.map_dataset = 1;
      s.map_dataset_binary = 1;
      break;
    default:
      break;
  }

  copy_output_switches(s, o);
  copy_file_names(s, o);

  s.xwindows = o.xwindows;
  s.xdepth = o.xdepth;
  s.xrain = o.xrain;
  s.xgwrecharge = o.xgwrecharge;
  s.xinfdep = o.xinfdep;
  s.xsurf = o.xsurf;
  s.x_freq = o.x_freq;
  s.xchan = o.xchan;
  s.xwin_width = o.xwin_width;
  s.xwin_height = o.xwin_height;
  s.xbig = o.xbig;
  s.daily_output = o.daily_output;
  copy_name(s.daily_output_file, o.daily_output_file);
  // Without its own interval the permafrost model follows the infiltration schedule.
  s.gipl_timestep_given = o.gipl_timestep;
  s.gipl_timestep = o.gipl_timestep_value;

  s.initial_moisture_default = 0.15;
  s.uniform_retention = o.retention != 0 ? o.retention_value : 0.0;

  s.super_quiet = o.super_quiet;
  if (s.super_quiet == 0 && process_id == 0 && s.calibration_quiet != 1) {
    c_printf("\nfinished reading project file\n");
  }
  return true;
}

void write_summary_start(main_var_struct& state, const char* project_file) {
  c_fprintf(state.summary, "\n\n");
  c_fprintf(state.summary, "_________VESKA start-up information________\n");
  c_fprintf(state.summary, "Run parameters read from VUL project file: %s\n", project_file);
  if (state.rio != nullptr && state.rio->DoingReplace()) {
    state.rio->PrintValuesInList(state.summary, state.calibration_quiet);
  }
}

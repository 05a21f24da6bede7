#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "calibration_capture.h"
#include "channel_structures.h"
#include "constituent_fields.h"
#include "date_radar_records.h"
#include "drain_bmp_records.h"
#include "file_indexed_table.h"
#include "flex_array.h"
#include "grid_arrays.h"
#include "g_file.h"
#include "lumo_flux_record.h"
#include "lumped_model_params.h"
#include "mapping_table_flags.h"
#include "nutrient_module.h"
#include "option_records.h"
#include "output_datasets.h"
#include "overland_records.h"
#include "overland_sediment.h"
#include "replace_io.h"
#include "sediment_scratch.h"
#include "soil_layers.h"
#include "soil_transport.h"

class analyzer;

class run_results;
struct ts_struct;

enum con_type : int32_t {
  kConstituentNone = 0,
  kContaminant = 1,
  kNutrientConstituent = 2,
  kTransportModuleConstituent = 3,
};

// The file handles of the record, area by area, in declaration order. Each list serves both
// the declaration and for_each_handle, so a handle added here is also closed and checked.
#define VESKA_MAIN_HANDLES(X)   \
  X(elevation_fp)               \
  X(watershed_mask_fp)          \
  X(soil_type_map_fp)           \
  X(precip_file_fp)             \
  X(moisture_fp)                \
  X(roughness_fp)               \
  X(conductivity_fp)            \
  X(contam_map_fp)              \
  X(capillary_fp)               \
  X(porosity_fp)                \
  X(pore_index_fp)              \
  X(residual_sat_fp)            \
  X(storage_capacity_fp)        \
  X(interception_coeff_fp)      \
  X(reten_depth_fp)             \
  X(area_reduction_map_fp)      \
  X(in_hyd_location_fp)         \
  X(in_gwflux_location_fp)      \
  X(in_celldepdis_location_fp)  \
  X(superlink_node_location_fp) \
  X(superlink_junc_location_fp) \
  X(superlink_junc_flow_fp)     \
  X(superlink_node_flow_fp)     \
  X(hmet_fp)                    \
  X(hmet_orog_gages_fp)         \
  X(albedo_fp)                  \
  X(vheight_fp)                 \
  X(tcoeff_fp)                  \
  X(canopy_fp)                  \
  X(wilting_point_fp)           \
  X(in_sed_location_fp)         \
  X(stream_cell_fp)             \
  X(dike_map_fp)                \
  X(lowspot_file_fp)            \
  X(overland_lake_map_fp)       \
  X(overland_lake_file_fp)      \
  X(chan_hotstart_in_fp)        \
  X(sacramento_fp)              \
  X(conceptual_gw_fp)           \
  X(water_table_fp)             \
  X(final_map_1_fp)             \
  X(final_map_2_fp)             \
  X(final_map_3_fp)             \
  X(aquifer_bottom_fp)          \
  X(summary)                    \
  X(exchange_map_fp)            \
  X(depth_map_fp)               \
  X(discharge_map_fp)           \
  X(cum_discharge_map_fp)       \
  X(rain_map_fp)                \
  X(gw_recharge_cum_map_fp)     \
  X(gw_recharge_inc_map_fp)     \
  X(infiltrated_depth_map_fp)   \
  X(infiltration_rate_map_fp)   \
  X(surface_moisture_map_fp)    \
  X(out_hyd_location_fp)        \
  X(out_gwflux_location_fp)     \
  X(out_celldepdis_location_fp) \
  X(out_dep_location_fp)        \
  X(out_con_location_fp)        \
  X(out_mass_location_fp)       \
  X(in_theta_location_fp)       \
  X(out_theta_location_fp)      \
  X(soil_layer_input_file_fp)   \
  X(out_sed_location_fp)        \
  X(optimize_fp)                \
  X(out_well_location_fp)       \
  X(contaminant_conc_map_fp)    \
  X(chan_hotstart_out_fp)       \
  X(sig_outlet_hydro_fp)        \
  X(lake_output_fp)             \
  X(rainfall_mmph_fp)           \
  X(runoff_mmph_fp)

#define VESKA_CHANNEL_OUTPUT_HANDLES(X) \
  X(chan_depth_fp)                      \
  X(chan_discharge_fp)                  \
  X(chan_velocity_fp)                   \
  X(chan_stage_fp)                      \
  X(chan_sed_flux_fp)

#define VESKA_SUPERLINK_HANDLES(X) \
  X(storm_sewer_fp)                \
  X(grid_pipe_fp)

#define VESKA_DRAIN_HANDLES(X) \
  X(storm_drain_fp)            \
  X(drain_grid_pipe_fp)        \
  X(drain_output_fp)

#define VESKA_CHANNEL_FILE_HANDLES(X) \
  X(channel_input_fp)                 \
  X(chan_hotstart_depth_in_fp)        \
  X(chan_hotstart_flow_in_fp)         \
  X(chan_hotstart_depth_out_fp)       \
  X(chan_hotstart_flow_out_fp)        \
  X(links_fp)                         \
  X(outlet_hydro_fp)                  \
  X(vul_hydro_fp)                     \
  X(out_hyd_location_reread_fp)

#define VESKA_CHANNEL_STATE_HANDLES(X) \
  X(chan_point_input_fp)               \
  X(con_output_fp)

#define VESKA_SNOW_MODEL_HANDLES(X) X(nwsrfs_elev_snow_fp)

#define VESKA_GROUNDWATER_HANDLES(X) \
  X(gw_boundfile_fp)                 \
  X(gw_hycond_map_fp)                \
  X(gw_fluxboundtable_fp)            \
  X(gw_porosity_map_fp)              \
  X(gw_well_level_fp)                \
  X(overland_depth_location_fp)      \
  X(overland_wse_location_fp)        \
  X(overland_Q_cum_location_fp)      \
  X(overland_depths_fp)              \
  X(overland_wse_fp)                 \
  X(cum_discharge_fp)

#define VESKA_HEAD_AND_MASK_HANDLES(X) \
  X(groundwater_head_map_fp)           \
  X(mask_map_out_fp)

#define VESKA_EXCHANGE_HANDLES(X) \
  X(evap_out_fp)                  \
  X(exchange_maps_fp)             \
  X(yrm_precip_sum_fp)

#define VESKA_DISPLAY_BMP_FLOOD_HANDLES(X) \
  X(area_reduction_fp)                     \
  X(flood_grid_fp)                         \
  X(flood_stream_fp)                       \
  X(swe_map_fp)                            \
  X(sd_map_fp)                             \
  X(init_swe_depth_fp)

#define VESKA_SNOW_TEMPERATURE_HANDLES(X) X(snow_temperature_companion_fp)

#define VESKA_HOTSTART_HANDLES(X) \
  X(read_ov_hotstart_fp)          \
  X(write_ov_hotstart_fp)         \
  X(read_sm_hotstart_fp)          \
  X(write_sm_hotstart_fp)

#define VESKA_PIPE_OUTPUT_HANDLES(X) \
  X(pipe_head_fp)                    \
  X(pipe_tile_fp)                    \
  X(pipe_flow_fp)

#define VESKA_NUTRIENT_TOTAL_HANDLES(X) \
  X(total_chan_n_fp)                    \
  X(total_chan_p_fp)                    \
  X(total_chan_kn_fp)

#define VESKA_PERMAFROST_HANDLES(X) \
  X(gipl_fp)                        \
  X(out_gipl_temp_fp)

// Named 1-D growable arrays of reals of the overland constituent state; each carries its own
// name, which its range message shows.
#define VESKA_CONSTITUENT_ARRAYS(X) \
  X(OV_MASS_INIT)                   \
  X(OV_MASS_FINAL)                  \
  X(OV_MASS_OUT)                    \
  X(OV_QLAT_MASS)                   \
  X(OV_MASS_DECAY)                  \
  X(OV_POINT_MASS)                  \
  X(OV_EXFIL_MASS)                  \
  X(OV_PRECIP_MASS)                 \
  X(OV_INFIL_MASS)                  \
  X(OV_MASS_ERROR)                  \
  X(OV_LAND_MASS)                   \
  X(OV_LAND_MASS_INIT)              \
  X(OV_LAND_MASS_FINAL)             \
  X(OV_UPTAKE_MASS)                 \
  X(event_ov_mass_init)             \
  X(event_ov_decay_mass)            \
  X(event_ov_uptake_mass)           \
  X(event_ov_infil_mass)            \
  X(event_ov_exfil_mass)            \
  X(event_ov_qlat_mass)             \
  X(event_ov_mass_out)              \
  X(event_ov_point_mass)            \
  X(event_ov_precip_mass)           \
  X(event_ov_land_mass)             \
  X(event_ov_neg_mass)              \
  X(ov_out_dmt)                     \
  X(ov_point_dmt)                   \
  X(ov_decay_dmt)                   \
  X(ov_infil_dmt)                   \
  X(ov_qlat_dmt)                    \
  X(ov_uptake_dmt)                  \
  X(ov_precip_dmt)                  \
  X(ov_dlv_dmt)                     \
  X(ov_dlv_dmt_in)                  \
  X(ov_dlv_dmt_out)                 \
  X(GLOBAL_MASS_CON_ERROR)          \
  X(GLOBAL_MASS_DECAY)              \
  X(GLOBAL_MASS_INIT)               \
  X(GLOBAL_MASS_FINAL)              \
  X(GLOBAL_POINT_SOURCE)            \
  X(GLOBAL_MASS_OUT)                \
  X(GLOBAL_GW_MASS)                 \
  X(ov_exit_mass)                   \
  X(precip_conc)                    \
  X(water_soil_partition_coef)      \
  X(OV_DLV_GAIN_MASS)               \
  X(OV_DLV_LOSS_MASS)               \
  X(ov_exfil_dmt)                   \
  X(GLOBAL_DLV_GAIN)                \
  X(GLOBAL_DLV_LOSS)                \
  X(GLOBAL_PRECIP_MASS)             \
  X(event_ov_dlv_gain_mass)         \
  X(event_ov_dlv_loss_mass)         \
  X(infil_mass_unmapped)            \
  X(infil_mass_unmapped_prev)

// Run switches of area 3 copied from or derived from the project options; each starts at 0.
#define VESKA_RUN_SWITCHES(X)                                                                                                                                                                                                                                                                                                                                                                                                                                              \
  X(ov_boundary)                                                                                                                                                                                                                                                                                                                                                                                                                                                           \
  X(xy_ov_depth_input) X(xy_ov_stage_input) X(flood_grid) X(flood_stream) X(flush_buffer_on) X(mapping_table) X(st_mapping_table) X(                                                                                                                                                                                                                                                                                                                                       \
      interception_coeff) X(overland_depths) X(overland_wse) X(cum_discharge) X(dike_map) X(lowspot_file_flag) X(ov_con_trans)                                                                                                                                                                                                                                                                                                                                             \
      X(all_contam_output) X(contam_map) X(ov_constituents_on) X(constituent_transport_on) X(soil_con_trans) X(soil_static_conc) X(                                                                                                                                                                                                                                                                                                                                        \
          soil_noflux) X(sediment_contam) X(units) X(manning_n)                                                                                                                                                                                                                                                                                                                                                                                                            \
          X(roughness) X(ovr_flow_block) X(ov_BMP) X(snow_no_infiltrate) X(snow_roughness) X(snow_darcy_on) X(snow_reynolds) X(                                                                                                                                                                                                                                                                                                                                            \
              snow_calibrate) X(retention) X(reten_depth) X(overland_momentum) X(overland_strict_dt) X(overland_lake_map)                                                                                                                                                                                                                                                                                                                                                  \
              X(storm_sewer) X(drain_output) X(superlink_c_opt) X(high_head_release) X(superlink_drainmod) X(                                                                                                                                                                                                                                                                                                                                                              \
                  superlink_junc_location) X(superlink_node_location) X(superlink_junc_flow) X(superlink_node_flow) X(wetlands_table_on)                                                                                                                                                                                                                                                                                                                                   \
                  X(hmet_surfaways) X(hmet_samson) X(hmet_okb) X(hmet_ascii) X(et_calc_penman) X(et_calc_deardorff) X(                                                                                                                                                                                                                                                                                                                                                     \
                      seasonal_rs) X(seasonal_rs_spring) X(seasonal_rs_fall) X(seasonal_rs_summer_start)                                                                                                                                                                                                                                                                                                                                                                   \
                      X(seasonal_rs_summer_end) X(snow_canopy_intercept) X(nwsrfs_snow) X(nwsrfs_snow_w_rad) X(                                                                                                                                                                                                                                                                                                                                                            \
                          eb_snow) X(hy_snow) X(reb_snow) X(nwsrfs_retention) X(snap_retention) X(multiple_melt_waves)                                                                                                                                                                                                                                                                                                                                                     \
                          X(snap_snow_depth) X(route_lat_snow) X(nwsrfs_mf_max) X(nwsrfs_mf_min) X(nwsrfs_fr_use) X(                                                                                                                                                                                                                                                                                                                                                       \
                              nwsrfs_scf) X(nwsrfs_elev_snow) X(nwsrfs_tipm) X(nwsrfs_nmf) X(nwsrfs_fua) X(nwsrfs_plwhc)                                                                                                                                                                                                                                                                                                                                                   \
                              X(snow_temp_base) X(snow_pxtemp) X(orogvar_hmet) X(hmet_elev_gage) X(                                                                                                                                                                                                                                                                                                                                                                        \
                                  hmet_lapse_rate) X(hmet_orog_gages) X(cfgi) X(gtfsm) X(strict_julian_date)                                                                                                                                                                                                                                                                                                                                                               \
                                  X(albedo) X(vheight) X(tcoeff) X(canopy) X(wilting_point) X(optimize_sed) X(soil_erosion) X(adjust_channel_bed) X(chan_depth) X(chan_discharge) X(chan_stage) X(chan_velocity) X(chan_sed_flux) X(chan_explicit) X(chan_drain_routing) X(chan_drain_network) X(chan_mesh_routing) X(overbank_flow) X(overland_backwater) X(new_streams) X(head_bound) X(bound_ts) X(m_lake) X(hotstart_is_depth) X(                                      \
                                      write_chan_hotstart) X(read_chan_hotstart) X(stream_loss) X(out_con_location)                                                                                                                                                                                                                                                                                                                                                        \
                                      X(out_mass_location) X(chan_con_trans) X(inf_green_ampt) X(inf_redistribution) X(                                                                                                                                                                                                                                                                                                                                                    \
                                          inf_moisture_state) X(inf_continuous_redist) X(inf_multi_layer) X(inf_richards) X(moisture) X(richards_iter_max)                                                                                                                                                                                                                                                                                                                 \
                                          X(richards_k_option) X(richards_c_option) X(richards_upper_option) X(                                                                                                                                                                                                                                                                                                                                                            \
                                              water_table) X(gw_assign_theta) X(gw_simulation) X(gw_lsor_dir) X(gw_porosity_map) X(gw_unif_porosity) X(gw_hycond_map) X(gw_unif_hycond) X(gw_well_level) X(gw_output) X(topo_index) X(sac_no_topo_index) X(conceptual_gw) X(topo_index_cgs) X(cgw_no_topo_index) X(conductivity) X(capillary) X(porosity) X(pore_index) X(residual_sat) X(area_reduction) X(uniform_rain) X(rain_duration) X(start_hhmm) X(start_yyyymmdd) \
                                              X(rain_on) X(rain_from_file) X(rain_inv_distance) X(rain_thiessen) X(yrm) X(purv) X(                                                                                                                                                                                                                                                                                                                                         \
                                                  yrm_event_num) X(yrm_event_num_flag) X(purv_first) X(moist_to_purv) X(ksat_to_purv) X(rough_to_purv)                                                                                                                                                                                                                                                                                                                     \
                                                  X(poros_to_purv) X(erosivity_to_purv) X(crop_fact_to_purv) X(                                                                                                                                                                                                                                                                                                                                                            \
                                                      net_erosion_to_purv) X(moist_from_purv) X(ksat_from_purv)                                                                                                                                                                                                                                                                                                                                                            \
                                                      X(rough_from_purv) X(erosivity_from_purv) X(                                                                                                                                                                                                                                                                                                                                                                         \
                                                          crop_fact_from_purv) X(et_demand_from_purv) X(maps_per_step)                                                                                                                                                                                                                                                                                                                                                     \
                                                          X(map_dataset) X(map_dataset_binary) X(                                                                                                                                                                                                                                                                                                                                                                          \
                                                              depth) X(include_channel_depth) X(dis_rain)                                                                                                                                                                                                                                                                                                                                                                  \
                                                              X(gw_recharge_cum) X(gw_recharge_inc) X(inf_depth) X(                                                                                                                                                                                                                                                                                                                                                        \
                                                                  rate_of_infil) X(surf_moist) X(chan_depth_map)                                                                                                                                                                                                                                                                                                                                                           \
                                                                  X(discharge) X(cum_discharge_map) X(                                                                                                                                                                                                                                                                                                                                                                     \
                                                                      overland_chan_discharge) X(chan_sed_flux_map)                                                                                                                                                                                                                                                                                                                                                        \
                                                                      X(in_hyd_location) X(in_gwflux_location) X(                                                                                                                                                                                                                                                                                                                                                          \
                                                                          in_celldepdis_location) X(out_dep_location)                                                                                                                                                                                                                                                                                                                                                      \
                                                                          X(in_theta_location) X(ov_con_map) X(                                                                                                                                                                                                                                                                                                                                                            \
                                                                              ov_point_source) X(sig_outlet_hydro)                                                                                                                                                                                                                                                                                                                                                         \
                                                                              X(lake_output) X(sourcefile_flag) X(                                                                                                                                                                                                                                                                                                                                                         \
                                                                                  gw_fluxboundtable) X(runoff_mmph)                                                                                                                                                                                                                                                                                                                                                        \
                                                                                  X(rainfall_mmph) X(                                                                                                                                                                                                                                                                                                                                                                      \
                                                                                      vul_hydro) X(xwindows)                                                                                                                                                                                                                                                                                                                                                               \
                                                                                      X(xdepth) X(                                                                                                                                                                                                                                                                                                                                                                         \
                                                                                          xrain) X(xgwrecharge)                                                                                                                                                                                                                                                                                                                                                            \
                                                                                          X(xinfdep) X(                                                                                                                                                                                                                                                                                                                                                                    \
                                                                                              xsurf)                                                                                                                                                                                                                                                                                                                                                                       \
                                                                                              X(xchan) X(                                                                                                                                                                                                                                                                                                                                                                  \
                                                                                                  xbig) X(daily_output)                                                                                                                                                                                                                                                                                                                                                    \
                                                                                                  X(abs_end_flag)                                                                                                                                                                                                                                                                                                                                                          \
                                                                                                      X(channel_sediment)

// Real run values of area 6 copied from the project options; each starts at 0.
#define VESKA_RUN_VALUES(X)                                                                   \
  X(ov_decay_coef)                                                                            \
  X(ov_disp_coef) X(ov_mass_load) X(ov_uptake_rate) X(manning_n_value) X(snow_reynolds_value) \
      X(event_min_q) X(max_courant_number) X(bound_depth) X(k_river) X(m_lake_value)          \
          X(first_order_chan_q) X(chan_decay_per_day) X(chan_disp_coef) X(init_chan_conc)        \
              X(richards_weight) X(richards_dtheta_max) X(gw_timestep) X(gw_lsor_con)         \
                  X(single_unsat_sat) X(gw_leakage_rate) X(gw_unif_porosity_value)            \
                      X(gw_unif_hycond_value) X(aquifer_delta_z) X(rain_intensity)            \
                          X(initial_moisture_default) X(uniform_retention) X(abs_end_time)

// File names of area 23 copied or built from the project options; each starts empty.
#define VESKA_RUN_FILE_NAMES(X)                                                                           \
  X(flood_grid_file)                                                                                      \
  X(flood_stream_file) X(mapping_table_file) X(st_mapping_table_file) X(                                  \
      overland_depth_location_file) X(overland_depths_file) X(overland_wse_location_file)                 \
      X(overland_wse_file) X(overland_Q_cum_location_file) X(cum_discharge_file) X(                       \
          storm_drain_file) X(drain_grid_pipe_file) X(drain_output_file) X(superlink_node_location_file)  \
          X(superlink_junc_location_file) X(superlink_junc_flow_file) X(superlink_node_flow_file) X(      \
              hmet_file) X(hmet_orog_gages_file) X(optimize_file) X(bound_ts_file) X(stream_cell_file)    \
              X(gw_porosity_map_file) X(gw_hycond_map_file) X(gw_fluxboundtable_file) X(                  \
                  gw_boundfile_file) X(gw_output_file) X(gw_well_level_file) X(out_well_location_file)    \
                  X(purv_path) X(moist_to_purv_file) X(ksat_to_purv_file) X(rough_to_purv_file) X(        \
                      poros_to_purv_file) X(erosivity_to_purv_file) X(crop_fact_to_purv_file)             \
                      X(net_erosion_to_purv_file) X(moist_from_purv_file) X(ksat_from_purv_file) X(       \
                          rough_from_purv_file) X(erosivity_from_purv_file) X(crop_fact_from_purv_file)   \
                          X(et_demand_from_purv_file) X(elevation_file) X(watershed_mask_file) X(         \
                              moisture_file) X(conductivity_file) X(capillary_file)                       \
                              X(porosity_file) X(pore_index_file) X(residual_sat_file) X(                 \
                                  roughness_file) X(precip_file_name) X(links_file) X(nodes_file)         \
                                  X(chan_hotstart_in_depth) X(chan_hotstart_in_flow) X(                   \
                                      chan_hotstart_out_flow) X(chan_hotstart_out_depth)                  \
                                      X(channel_input_file) X(section_table_file) X(summary_file) X(      \
                                          outlet_hydro_file) X(runoff_mmph_file) X(rainfall_mmph_file)    \
                                          X(sig_outlet_hydro_file) X(lake_output_file) X(                 \
                                              vul_hydro_file) X(storage_capacity_file)                    \
                                              X(interception_coeff_file) X(reten_depth_file) X(           \
                                                  out_hyd_location_file) X(out_gwflux_location_file)      \
                                                  X(out_celldepdis_location_file) X(                      \
                                                      out_dep_location_file) X(out_con_location_file)     \
                                                      X(out_mass_location_file) X(                        \
                                                          chan_point_input_file)                          \
                                                          X(ov_point_source_file) X(                      \
                                                              contam_map_file) X(in_hyd_location_file)    \
                                                              X(in_gwflux_location_file) X(               \
                                                                  in_celldepdis_location_file)            \
                                                                  X(albedo_file) X(vheight_file) X(       \
                                                                      tcoeff_file) X(canopy_file)         \
                                                                      X(wilting_point_file) X(            \
                                                                          materials_file)                 \
                                                                          X(soil_type_map_file) X(        \
                                                                              soil_layer_input_file_file) \
                                                                              X(daily_output_file)

#define VESKA_DECLARE_HANDLE(name) gFILE name{rio};
#define VESKA_DECLARE_GRID_REAL(name, label) double* name = nullptr;
#define VESKA_DECLARE_GRID_INTEGER(name, label) long* name = nullptr;
#define VESKA_DECLARE_GRID_TABLE(name, label) double** name = nullptr;
#define VESKA_DECLARE_GRID_CUBE(name, label) double*** name = nullptr;
#define VESKA_DECLARE_CONSTITUENT_ARRAY(name) flex_array_1d<double> name;
#define VESKA_DECLARE_SWITCH(name) int64_t name = 0;
#define VESKA_DECLARE_VALUE(name) double name = 0.0;
#define VESKA_DECLARE_FILE_NAME(name) char name[kOptionNameSize] = {};

// The model-state record of one run: every run variable that the start-up readers, the
// time-loop steps and the output writers share. One heap object per run, owned by the
// simulation object; callers use the fields directly. Areas follow in declaration order.
//
// Ownership: the record owns every array and sub-record whose pointer it holds (unless a field
// says otherwise) and releases them in release_owned(), the one list of owned storage; an
// issue that adds an array adds its free there.
struct main_var_struct {
  static constexpr int64_t kRainDateEntries = 100000;
  static constexpr int64_t kEventEntries = 100000;
  static constexpr int64_t kSoilTypeEntries = 100000;

  // `rio` is stored, never freed; every handle of the record is bound to it.
  explicit main_var_struct(replace_io* rio);
  ~main_var_struct();
  main_var_struct(const main_var_struct&) = delete;
  main_var_struct& operator=(const main_var_struct&) = delete;

  // Visits every file handle of the record and of its member records.
  template <typename Visit>
  void for_each_handle(Visit visit);

  // 1: replacement link
  replace_io* rio;  // not owned

  // 2: main file handles
  VESKA_MAIN_HANDLES(VESKA_DECLARE_HANDLE)

  // 3: grid and run scalars
  int64_t run_flag = 0;  // set by the time-step set-up; the loop ends after a pass that clears it
  int64_t pass_count = 0;
  int64_t quiet = 0;
  int64_t super_quiet = 0;
  int64_t calibration_quiet = 0;
  int64_t process_id = 0;  // of the run-mode object; announcements go to the screen from 0 only
  date peak_date;  // of the peak discharge, for the event report
  VESKA_RUN_SWITCHES(VESKA_DECLARE_SWITCH)
  // The LUMO options of the options record, when LUMO input or fluxes are requested.
  lumo_options* lumo_options_ref = nullptr;  // not owned
  // Time step and grid of the run (seconds, cells); see the run-variable set-up.
  double time_step = 0.0;
  double base_time_step = 0.0;
  int64_t run_rows = 0;
  int64_t run_cols = 0;
  int64_t run_total_time = 0;
  int64_t hyd_interval_steps = 0;
  int64_t map_interval_steps = 0;
  int64_t outlet_row = 0;
  int64_t outlet_col = 0;
  double outlet_slope = 0.0;
  double grid_size = 0.0;
  double basin_latitude = 0.0;
  double basin_longitude = 0.0;
  double gmt_offset = 0.0;
  int64_t gmt_given = 0;
  int64_t q_in_cfs = 0;
  int64_t grid_rows = 0;
  int64_t grid_cols = 0;
  // Grid tables [0..rows+1][0..cols+1] and per-cell arrays [0..N] of start-up.
  int64_t cell_count = 0;  // N, fixed by the watershed-mask reader
  long** mask = nullptr;
  long** data = nullptr;
  double* elev = nullptr;
  double* tmpv = nullptr;
  double* PHEADOLD = nullptr;
  // Grid readers and allocation: the header of the map read last, cell geometry, the outlet,
  // the meteorological elevation bands and the per-cell arrays of grid_arrays.h.
  double map_north = 0.0;
  double map_south = 0.0;
  double map_east = 0.0;
  double map_west = 0.0;
  int64_t map_rows = 0;
  int64_t map_cols = 0;
  int64_t map_mode = 0;  // of the GRASS reader, last set by the mask and elevation readers
  flex_array_1d<double> cell_x;
  flex_array_1d<double> cell_y;
  flex_array_1d<int64_t> cell_row;
  flex_array_1d<int64_t> cell_col;
  double watershed_area = 0.0;  // m2
  int64_t outlet_cell = 0;
  double hmet_station_elev = 0.0;
  double hmet_elev_max = 0.0;
  double hmet_elev_min = 0.0;
  int64_t hmet_band_count = 0;
  int64_t richards_list_length = 0;
  int64_t yes_dalr_flag = 0;
  double yes_dalr_flag_value = 0.0;
  double veg_trans_min = 0.0;
  int64_t melt_wave_count = 1;
  int64_t overland_depth_count = 0;
  int64_t overland_wse_count = 0;
  int64_t overland_Q_cum_count = 0;
  int64_t well_location_count = 0;
  int64_t static_flux_count = 0;
  int64_t dynamic_well_count = 0;
  int64_t wells_from_table = 0;
  VESKA_GRID_REAL_ARRAYS(VESKA_DECLARE_GRID_REAL)
  VESKA_GRID_INTEGER_ARRAYS(VESKA_DECLARE_GRID_INTEGER)
  VESKA_GRID_REAL_TABLES(VESKA_DECLARE_GRID_TABLE)
  VESKA_GRID_REAL_CUBES(VESKA_DECLARE_GRID_CUBE)
  bool** shaded_hours = nullptr;  // rows 1 to N of 24 hours; row 0 holds no block

  // 4: event and balance scalars
  double ft3_per_m3 = 35.314667;
  int64_t float_maps_read = 1;
  int64_t long_term = 0;

  // 5: channel output handles
  VESKA_CHANNEL_OUTPUT_HANDLES(VESKA_DECLARE_HANDLE)

  // 6: clock and process scalars
  int64_t event_read_count = 0;    // kept by the rainfall member
  int64_t hmet_catch_up_done = 0;  // kept by the hydrometeorology member
  double soil_moist_depth = 40.0;  // cm
  double top_layer_depth = 40.0;   // cm
  int64_t overtype = 2;
  // Alternating state buffers (1 or 2) switched by their steps.
  int64_t ov_routing_buffer = 1;
  int64_t ov_transport_buffer = 1;
  VESKA_RUN_VALUES(VESKA_DECLARE_VALUE)
  double snow_darcy = -1.0;  // replaced only when the project gives it
  double snow_roughness_n = 0.0;  // Manning n of cells under snow
  // The snow model's ten parameter values, 1-based.
  double snow_model_params[11] = {0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 3.0, 0.0, 0.0, 1.0, 0.0};
  double current_time = 0.0;  // the simulation clock, Julian days

  // 7: overland constituent arrays
  VESKA_CONSTITUENT_ARRAYS(VESKA_DECLARE_CONSTITUENT_ARRAY)
  flex_array_1d<con_type> constituent_type;
  double kinetics_timestep_factor = 1.0;
  double mixing_layer_depth = 40.0;  // cm
  flex_array_3d soil_mass;
  flex_array_3d soil_conc;
  // The constituent registry and its arrays (see constituent_fields.h). Contaminants come
  // first, then the nutrient constituents; the tables hold one row per constituent, a row
  // shared with the nutrient module staying the module's.
  int64_t num_contaminants = 0;
  int64_t num_dlv_constituents = 0;
  int64_t first_dlv_constituent = -1;  // -1 until the nutrient call finds it
  int64_t num_contam = 0;              // NUM_CONTAM of the contaminant table
  int64_t soil_con_layers = 0;         // layers of the constituent soil column, 0 to 3
  char** contam_descriptions = nullptr;  // 300 characters each (owned)
  char** contam_output_files = nullptr;
  VESKA_CONSTITUENT_TOTAL_LISTS(VESKA_DECLARE_CONSTITUENT_ARRAY)
#define VESKA_DECLARE_CONSTITUENT_TABLE(name) flex_array_2d<double> name;
#define VESKA_DECLARE_CONSTITUENT_CUBE(name) flex_array_3d name;
#define VESKA_DECLARE_CONSTITUENT_CELLS(name) double* name = nullptr;
#define VESKA_DECLARE_CONSTITUENT_WORK(name) std::vector<double> name;
  VESKA_OV_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_SOIL_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_SED_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_CONSTITUENT_CELL_ARRAYS(VESKA_DECLARE_CONSTITUENT_CELLS)  // owned
  double* contam_load_map = nullptr;  // the load map of the first contaminant (owned)
  flex_array_3d soil_diss_fraction;
  flex_array_3d sed_sorbed_conc;
  flex_array_3d sed_contam_work4;
  flex_array_2d<double> soil_dissolved_fraction;  // [cell][layer] of the constituent at hand
  flex_array_2d<double> soil_mass_work;
  flex_array_2d<double> soil_conc_work;
  flex_array_1d<double> soil_exfil_vol;  // per cell; each registry call adds N cells
  // Per cell, the part of bottomfav (cm) the soil column has already moved its mass with and the
  // aquifer has not yet taken; it lets both consumers of one accumulator see each drop once.
  std::vector<double> soil_drainage_moved;
  // Overland sediment volumes of the sediment-bound exchange [cell][class] (owned).
  double** ov_sed_vol_qsx = nullptr;
  double** ov_sed_vol_qsy = nullptr;
  double** ov_sed_vol_susp = nullptr;
  double** ov_vol_sed_susp = nullptr;
  // Channel constituents: node tables [constituent][flat node], flat node = link *
  // (maxnodes + 1) + node over num_flat_nodes slots, which include the outlet node.
  int64_t num_flat_nodes = 0;
  flex_array_2d<double> chan_node_conc;
  flex_array_2d<double> chan_node_mass;
  flex_array_2d<double> chan_node_disp;
  flex_array_2d<double> qriv_mass;  // with stream loss, or lake mass
  VESKA_CHAN_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_CHAN_NODE_WORK(VESKA_DECLARE_CONSTITUENT_WORK)
  VESKA_LAKE_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_LAKE_WORK(VESKA_DECLARE_CONSTITUENT_WORK)
  std::vector<double> lake_gw_vol;  // per cell
  VESKA_CHAN_SED_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_CHAN_SED_CONSTITUENT_CUBES(VESKA_DECLARE_CONSTITUENT_CUBE)
  VESKA_LAKE_SED_CONSTITUENT_TABLES(VESKA_DECLARE_CONSTITUENT_TABLE)
  VESKA_LAKE_SED_CONSTITUENT_CUBES(VESKA_DECLARE_CONSTITUENT_CUBE)
#undef VESKA_DECLARE_CONSTITUENT_TABLE
#undef VESKA_DECLARE_CONSTITUENT_CUBE
#undef VESKA_DECLARE_CONSTITUENT_CELLS
#undef VESKA_DECLARE_CONSTITUENT_WORK

  // 9: superlink network
  VESKA_SUPERLINK_HANDLES(VESKA_DECLARE_HANDLE)
  char storm_sewer_file[kOptionNameSize] = {};
  char grid_pipe_file[kOptionNameSize] = {};

  // 10: drain network
  VESKA_DRAIN_HANDLES(VESKA_DECLARE_HANDLE)
  int64_t storm_drain = 0;
  std::unique_ptr<drain_var_struct> drain;

  // 11: channel routing scalars
  double overbank_max_dv = 0.01;

  // 12: channel file handles
  VESKA_CHANNEL_FILE_HANDLES(VESKA_DECLARE_HANDLE)

  // 13: channel state
  int64_t chan_routing_first_call = 1;
  VESKA_CHANNEL_STATE_HANDLES(VESKA_DECLARE_HANDLE)
  char con_output_name[kOptionNameSize] = {};

  // 14: dates of the precipitation records of the event being read, from record 1
  file_indexed_table<date, kRainDateEntries> rain_dates{"precipitation record date"};

  // 15: radar
  radar_container radar;

  // 16: event start times (Julian days), from event 1
  file_indexed_table<double, kEventEntries> event_start_jul{"event start time"};

  // 17: rainfall state
  int64_t rain_record_index = 1;
  date rain_date;  // working date of the rainfall step

  // 18: overland sediment
  std::unique_ptr<ov_sed_var_struct> ov_sed;
  ov_sed_flags sed_flags{rio};
  // Sediment classes and the channel sediment state (owned; 1-D, 2-D and 3-D allocators).
  // Classes 1..sed_flags.num_classes with entry 0 the total over classes; the sand arrays hold
  // one more slot after the last sand class. Channel tables are [node][link][class], flat node
  // tables [link * (maxnodes + 1) + node][class], lake tables [lake][class] (lakes only).
  int64_t num_sand_classes = 0;
  int64_t num_fine_classes = 0;
  int64_t outlet_sed_tss = 0;
  int64_t out_tss_loc = 0;
  int64_t adjust_elev = 0;
  double sand_size = 0.0;  // mm: a class at least this coarse is sand
  double silt_size = 0.0;
  double clay_size = 0.0;
  long* sand = nullptr;         // per class: 1 sand, 0 fine
  double* sed_fall = nullptr;   // per class, m/s
  double* sed_density = nullptr;
  double** GLOBAL_MASS_SED = nullptr;  // [class][0..4]
  double** GLOBAL_VOL_SED = nullptr;
  double** ov_sed_conc = nullptr;  // [cell][class]
  double** ov_sed_vol_deposited = nullptr;
  double** ov_sed_vol_eroded = nullptr;
  double** org_bel = nullptr;  // [node][link], erodible links
  double*** ch_wash_vol = nullptr;
  double*** qlat_sed = nullptr;
  double*** qlat_tot_sed = nullptr;
  double* qs_out_chan_sand = nullptr;  // [0..classes + 1]
  double* qs_out_chan_wash = nullptr;  // [0..classes]
  double* tot_sed_to_chan = nullptr;
  double* event_sed_to_chan = nullptr;
  double* lake_into_vol = nullptr;
  double* totalsand = nullptr;
  double** SS_node_conc_vol = nullptr;  // [flat][class]
  double** chan_sed_conc = nullptr;
  double** qsmax = nullptr;        // [flat][0..classes + 1]
  double** qsmax_total = nullptr;  // [node][link]
  double* tot_lake_depo_in = nullptr;  // [0..lakes], entry 0 all lakes
  double* tot_lake_sand_in = nullptr;
  double* event_lake_sand_in = nullptr;
  double* event_lake_depo_in = nullptr;
  double* init_sed_vol_lake = nullptr;
  double** lake_depo_vol = nullptr;  // [lake][0..classes + 1]
  double** sed_vol_overland_to_lake = nullptr;
  double** SS_conc_lake = nullptr;
  double** SS_conc_vol_lake = nullptr;
  double** SS_vol_lake = nullptr;
  double** SS_vol_lake_to_overland = nullptr;
  double** SS_vol_overland_to_lake = nullptr;
  double** SS_vol_lake_settled = nullptr;
  double** SS_vol_chan_to_lake = nullptr;
  double** SS_vol_lake_to_chan = nullptr;
  double** GLOBAL_SS_vol_lake_to_chan = nullptr;
  double** GLOBAL_SS_vol_chan_to_lake = nullptr;
  double** GLOBAL_sed_vol_overland_to_lake = nullptr;
  double** GLOBAL_SS_vol_lake_to_overland = nullptr;
  double** GLOBAL_SS_vol_lake_settled = nullptr;
  double** GLOBAL_SS_vol_overland_to_lake = nullptr;
  // Sediment-bound constituents: the fine volume settled in each lake [lake][fine class] since
  // the last channel sediment-contaminant step, kept by the routing step before it clears
  // SS_vol_lake_settled (owned).
  double** SS_vol_lake_settled_copy = nullptr;
  double chan_sand_init_vol = 0.0;  // m3 of bed sand the channels start with
  double sand_to_chan_total = 0.0;
  double sand_out_total = 0.0;
  double sand_out_event = 0.0;
  double wash_out_total = 0.0;
  double lake_wash_in_total = 0.0;
  double lake_wash_settled_total = 0.0;

  // 19: snow, frozen ground, channel sediment. The first seven go to the snowmelt kernel.
  double snap_exponent = 3.0;
  double snap_porosity = 0.67;
  double snap_depth = 10.0;
  double snap_water_equiv = 3.0;
  int64_t snap_time_step = 3600;  // s
  double snap_density = 1.0;
  double snap_permeability = 0.077;
  double snow_latent_heat = 80.0;  // cal/g
  double snow_longwave = 27.0;     // cal/(cm2 h)
  double cfgi_index = 83.0;
  double cfgi_k = 0.5;

  // 20: snow model file
  VESKA_SNOW_MODEL_HANDLES(VESKA_DECLARE_HANDLE)
  char nwsrfs_elev_snow_file[kOptionNameSize] = {};

  // 21: overland lakes and input report
  char overland_lake_map_file[kOptionNameSize] = {};
  char overland_lake_file[kOptionNameSize] = {};
  double lake_step_value = 1.0;  // rewritten by the time-step set-up

  // 22: project options, filled by the project reader
  tavrinoptions options{rio};
  tavrinjobcontrolrecord job;
  tavrinprecip precip;

  // 23: file names
  VESKA_RUN_FILE_NAMES(VESKA_DECLARE_FILE_NAME)

  // 25: groundwater
  int64_t gw_buffer = 1;
  double gw_relax_coeff = 1.0;
  VESKA_GROUNDWATER_HANDLES(VESKA_DECLARE_HANDLE)
  int64_t final_gw_map_flag = 1;  // read before one of the final groundwater maps is written

  // 26: groundwater head map and mask output
  VESKA_HEAD_AND_MASK_HANDLES(VESKA_DECLARE_HANDLE)

  // 27: river, meteorology and Richards scalars
  double m_river = 1.0;
  int64_t hmet_station_count = 1;
  double hmet_band_width = 100.0;
  int64_t hmet_flag = 1;  // read by the meteorology step
  char water_table_file[kOptionNameSize] = {};
  char aquifer_bottom_file[kOptionNameSize] = {};

  // 28: moisture outputs and exchange
  VESKA_EXCHANGE_HANDLES(VESKA_DECLARE_HANDLE)
  char in_theta_location_file[kOptionNameSize] = {};
  char out_theta_location_file[kOptionNameSize] = {};

  // 29: dikes and low spots
  char dike_map_file[kOptionNameSize] = {};
  char lowspot_file[kOptionNameSize] = {};

  // 30: mapping-table flags
  master_table_flags mtable_flags;
  st_master_table_flags st_mtable_flags;

  // 31: Sacramento; the initial store contents are kept for the end-of-run summary
  int64_t sacramento = 0;
  fland_params sac_params;
  double uztwc_init = 0.0;
  double uzfwc_init = 0.0;
  double lztwc_init = 0.0;
  double lzfsc_init = 0.0;
  double lzfpc_init = 0.0;
  char sacramento_file[kOptionNameSize] = {};
  // Run totals of the Sacramento step (mm unless stated) and the end-of-run's final storage
  // (mm, the volume block's and the balance's copy) with its mm to m3 factor.
  double sac_initial_storage = 0.0, sac_vol_initial = 0.0;
  double sac_input_total = 0.0, sac_vol_precip = 0.0;
  double sac_pet_total = 0.0;
  double sac_aet_total = 0.0, sac_vol_et = 0.0;
  double sac_runoff_total = 0.0;
  double sac_deep_total = 0.0;
  double sac_baseflow_volume = 0.0;  // m3
  double event_sac_input_volume = 0.0;  // m3
  double sac_vol_final = 0.0, sac_final_storage = 0.0, sac_mm_to_m3 = 0.0;

  // 32: conceptual groundwater
  congw_params congw;
  char conceptual_gw_file[kOptionNameSize] = {};
  // Lumped base-flow steps and their channel weights: per-cell topographic weight of the
  // Sacramento share, the conceptual weight per grid-stream pair, the rates (m3/s) the
  // channel routing spreads, and the update counters and infiltration marks (m).
  double* sac_topo_weight = nullptr;
  double** gst_cgw_weight = nullptr;
  double sac_baseflow_rate = 0.0, cgw_outflow_rate = 0.0, sac_runoff = 0.0;
  double sac_infil_prev = 0.0, cgw_infil_prev = 0.0;
  int64_t sac_call_count = 0;
  double cgw_call_count = 0.0;
  // Permafrost step: steps made (1 at each event start) and coupling passes since the last
  // step; the permafrost model's own per-cell snow depth (m), kept apart from the snow model.
  int64_t gipl_step_count = 1;
  double gipl_call_count = 0.0;
  double* gipl_snowdepth = nullptr;

  // 33: display, BMP and flood
  int64_t x_freq = -1;
  int64_t xwin_width = 1000;
  int64_t xwin_height = 660;
  int64_t flush_buffer = 5000;
  VESKA_DISPLAY_BMP_FLOOD_HANDLES(VESKA_DECLARE_HANDLE)
  std::unique_ptr<BMP_struct> bmp;

  // 34: snow temperature
  output_2dg_dataset snow_temperature{rio};  // the "Snow_Temperature" grid dataset
  // Map output: the number of the last per-step map files (0001 the first); never reset.
  int64_t map_file_number = 0;
  VESKA_SNOW_TEMPERATURE_HANDLES(VESKA_DECLARE_HANDLE)

  // 35: layered soil parameters by soil type
  file_indexed_table<layered, kSoilTypeEntries> layered_soils{"layered soil"};

  // 37: hotstarts and nutrients; the option copy hands the reader's nutrient object over
  VESKA_HOTSTART_HANDLES(VESKA_DECLARE_HANDLE)
  int64_t nutrients = 0;
  std::unique_ptr<nutr_main> nutrient_main;

  // 38: event selection and daily data
  int64_t first_event = 1;
  daily_data daily{rio};

  // 39: exchange outputs
  lumo_data_struct* lumo_flux_data = nullptr;  // released through lumoFluxFree
  int64_t optimize = 0;
  // The calibration sink of the run; borrowed from the caller unless calib_results_owned, and
  // then released by the simulation object, which knows its type.
  run_results* calib_results = nullptr;
  bool calib_results_owned = false;
  VESKA_PIPE_OUTPUT_HANDLES(VESKA_DECLARE_HANDLE)

  // Output opening: the TROF output switch of the dataset type; no project card sets it.
  int64_t trof_output = 0;
  // The TROF output file's state; this build never opens it, so the ids stay 0.
  int64_t trof_file_open = 0;
  int32_t trof_file_id = 0;
  int32_t trof_grid_group_id = 0;
  int32_t trof_stream_group_id = 0;
  double trof_reference_value = 0.0;
  // The updated channel bed elevations of the end of a run with channel sediment; closed with
  // the run's files.
  gFILE new_bed_elevations_fp{rio};

  // 40: output dataset lists
  std::vector<std::vector<std::unique_ptr<output_2dg_dataset>>> con_map_datasets;
  int64_t con_map_dataset_count = 0;
  std::vector<std::vector<std::unique_ptr<output_ln_dataset>>> con_ln_datasets;
  int64_t con_ln_dataset_count = 0;

  // 41: nutrient channel totals
  VESKA_NUTRIENT_TOTAL_HANDLES(VESKA_DECLARE_HANDLE)

  // 42: soil transport
  sct soil_transport;

  // 43: permafrost
  permalayered permafrost_soil;
  char gipl_file[kOptionNameSize] = {};
  char out_gipl_temp_file[kOptionNameSize] = {};
  VESKA_PERMAFROST_HANDLES(VESKA_DECLARE_HANDLE)

  // 44: clock, start time, member schedules and the precipitation event. The clock is
  // origin + step_count * time_step_days; every schedule is an interval (s), the interval in
  // days, the last and the next update (Julian days).
  double clock_origin = 0.0;
  int64_t step_count = 0;
  double time_step_days = 0.0;
  double update_tolerance = 0.0;
  double elapsed_minutes = 0.0;
  int64_t erosion_step_count = 0;
  int64_t channel_step_count = 0;
  int64_t infil_step_count = 0;
  int64_t chan_route_count = 0;
  int64_t sewer_step_count = 0;
  int64_t current_year = 0;
  int64_t current_month = 0;
  int64_t current_day = 0;
  int64_t current_hour = 0;
  int64_t current_minute = 0;
  int64_t current_second = 0;
  double current_second_exact = 0.0;
  int64_t day_of_year = 0;
  double run_start_time = 0.0;
  int64_t start_date_given = 0;
#define VESKA_SCHEDULES(X) \
  X(ov) X(infil) X(chan) X(et) X(hmet) X(snow) X(melt_ov) X(sm) X(gw) X(sac) X(cgw) X(gipl) \
  X(drain) X(sewer) X(bmp)
#define VESKA_DECLARE_SCHEDULE(name) \
  double name##_interval = 0.0;      \
  double name##_interval_days = 0.0; \
  double name##_last_time = 0.0;     \
  double name##_next_time = 0.0;
  VESKA_SCHEDULES(VESKA_DECLARE_SCHEDULE)
#undef VESKA_DECLARE_SCHEDULE
  double ov_trans_interval = 0.0;
  double ov_trans_interval_days = 0.0;
  // The constituent and nutrient clocks that follow another member's schedule.
#define VESKA_SOURCE_CLOCKS(X)                                                                \
  X(ov_trans) X(ov_precip_src) X(ov_infil_src) X(ov_uptake_src) X(ov_decay_src)              \
  X(ov_outlet_src) X(ov_chan_lat_src) X(ov_nutr_src) X(soil_nutr_src) X(soil_trans) X(nutr_ov) \
  X(chan_trans) X(chan_exit_src) X(chan_decay_src) X(chan_nutr) X(chan_nutr_sm) X(chan_gw_src)
#define VESKA_DECLARE_SOURCE_CLOCK(name) \
  double name##_next = 0.0;              \
  double name##_last = 0.0;
  VESKA_SOURCE_CLOCKS(VESKA_DECLARE_SOURCE_CLOCK)
#undef VESKA_DECLARE_SOURCE_CLOCK
  // Process state the schedules start from; set by the readers and start-ups that own them.
  int64_t surface_saturated = 0;
  int64_t ov_active = 0;
  int64_t first_order_reactions = 0;
  int64_t chan_lakes = 0;
  int64_t num_lakes = 0;
  std::vector<double> initwse;  // per channel lake, from 1
  std::vector<double> minwse;
  int64_t chan_input_continuous = 0;
  int64_t tile_drains = 0;
  int64_t gipl_timestep_given = 0;
  double gipl_timestep = 0.0;
  int64_t redist_in_progress = 0;
  int64_t lake_above_min = 0;
  int64_t chan_continuous = 0;
  int64_t sewer_active = 0;
  double chan_time_step_min = 0.0;
  double total_leakage_volume = 0.0;
  double event_start_leakage_volume = 0.0;
  double event_leakage_volume = 0.0;
  double cell_leakage_depth = 0.0;
  double outlet_discharge = 0.0;
  // The "ade" schemes' outlet outflow since the last hydrograph output pass: m3 and s.
  double outlet_volume_since_output = 0.0;
  double outlet_seconds_since_output = 0.0;
  // Hydrometeorological record window and reader position.
  int64_t hmet_year = 0;
  int64_t hmet_month = 0;
  int64_t hmet_day = 0;
  int64_t hmet_hour = 0;
  // The first record's date: the fields above follow the reader from record to record.
  int64_t hmet_first_year = 0;
  int64_t hmet_first_month = 0;
  int64_t hmet_first_day = 0;
  int64_t hmet_first_hour = 0;
  int64_t hmet_end_year = 0;
  int64_t hmet_end_month = 0;
  int64_t hmet_end_day = 0;
  int64_t hmet_end_hour = 0;
  int64_t hmet_record_count = 0;
  int64_t hmet_missing_count = 0;
  int64_t hmet_read_status = 0;
  double orog_gage_elev_1 = 0.0;
  double orog_gage_elev_2 = 0.0;
  int64_t dalr_given = 0;
  // Hourly weather of long-term runs: the station values of the current record, its sun
  // angles, the orographic lapse rate, the noon clear-sky values and the report means of the
  // evapotranspiration step.
  double hmet_direct_rad = 0.0;   // W/m2
  double hmet_diffuse_rad = 0.0;  // W/m2
  double hmet_cloud_cover = 0.0;  // as the reader delivers it
  double hmet_temperature = 0.0;  // C
  double hmet_rel_humidity = 0.0;  // percent
  double hmet_pressure = 0.0;     // millibar
  double hmet_wind_speed = 0.0;   // m/s
  int64_t hmet_file_records = 0;  // the record count of the reader's first scan
  double hmet_station_latitude = 0.0;
  double hmet_station_longitude = 0.0;
  int64_t hmet_day_of_year = 0;
  double hour_angle = 0.0;
  double solar_declination = 0.0;
  double solar_elevation = 0.0;
  double solar_azimuth = 0.0;
  double solar_zenith = 0.0;
  double orographic_lapse_rate = 0.0;  // C per m
  int64_t albedo_hour_count = 0;
  double mean_basin_elevation = 0.0;
  double clear_sky_sw = 0.0;
  double max_clear_sky_sw = 0.0;
  std::vector<double> temp_hr;     // per cell 25 hourly temperatures, cell c from c * 25
  std::vector<double> daily_temp;  // per cell, the sum of its 24 hours
  double avg_soil_moisture = 0.0;
  double avg_aet = 0.0;
  double avg_infiltration = 0.0;
  double avg_bottom_flux = 0.0;
  double last_et_volume = 0.0;
  std::vector<double> qp_loc;  // per output location, for the optimisation output
  std::vector<double> vol_loc;
  // Event sequencing and the precipitation state.
  int64_t rain_state = 0;
  double next_rain_time = 0.0;
  int64_t rain_period_count = 0;
  int64_t event_number = 0;
  int64_t event_count = 0;
  int64_t events_closed = 0;
  int64_t event_in_progress = 0;
  int64_t event_over = 0;
  int64_t event_balance_due = 0;
  int64_t event_report_due = 0;
  int64_t event_rain_read = 0;
  // Land-management exchange: the day numbers written at the last event end.
  int64_t purv_event_end_day = 0;
  int64_t purv_next_event_day = 0;
  int64_t raining = 0;
  int64_t event_year = 0;
  int64_t event_month = 0;
  int64_t event_day = 0;
  int64_t event_hour = 0;
  int64_t event_minute = 0;
  double event_start_julian = 0.0;
  double event_read_time = 0.0;
  // The event block read last: counts, record kind, gage coordinates and values [gage][record].
  int64_t gage_count = 0;
  int64_t radar_event = 0;
  int64_t gages_card = 0;
  int64_t rates_card = 0;
  int64_t accum_card = 0;
  std::vector<double> easting;  // from gage 1
  std::vector<double> northing;
  flex_array_2d<double> gage_rain;
  std::vector<std::string> radar_filenames;  // record j's file at j - 1
  std::vector<int64_t> nearest;              // per active cell, from 1

  // 45: event cycle. Output-location lists (1-based, count + 1 longs each; owned).
  int64_t n_hyd_locations = 0;
  int64_t n_gwflux_locations = 0;
  int64_t n_celldepdis_locations = 0;
  int64_t n_sed_locations = 0;
  int64_t sed_locations = 0;  // sediment hydrograph locations requested
  long* hlink = nullptr;
  long* hnode = nullptr;
  long* gwflink = nullptr;
  long* gwfnode = nullptr;
  long* celrowloc = nullptr;
  long* celcolloc = nullptr;
  long* gnumlocater = nullptr;
  long* slink = nullptr;
  long* snode = nullptr;
  // The channel network as the channel start-up leaves it: links 1..links with nx[link] nodes;
  // node tables are [node][link] (owned, allocated with the 2-D allocator).
  int64_t links = 0;
  long* nx = nullptr;
  long* ltype = nullptr;
  double* chan_dx = nullptr;
  double** qp = nullptr;
  double** yp = nullptr;
  double** bel = nullptr;
  double** area = nullptr;
  // Channel network arrays of the channel input file: [link], [node][link] and breakpoint
  // tables [level][slot] (owned, 1-D and 2-D allocators; strel and hydr_element array new).
  int64_t maxnodes = 0;
  long* ldex = nullptr;
  long* dslink = nullptr;
  long* ndep = nullptr;
  long** uslinks = nullptr;
  long* nx1 = nullptr;
  long* og_nx1 = nullptr;
  long* bplink = nullptr;
  long* lake2link = nullptr;
  double* strick = nullptr;
  double** conv = nullptr;
  double** dconv = nullptr;
  double** topw = nullptr;
  double** chan_node_depth = nullptr;  // chan_depth of the kernels (a run switch has the name)
  double** yp_max_flood = nullptr;
  double** area_old = nullptr;
  double** stdummy = nullptr;
  int64_t head_links = 0;
  double** qlat = nullptr;
  double** qriv = nullptr;
  double** Fr = nullptr;
  double** qp_vol = nullptr;
  double** qp_vol_sed = nullptr;
  double** bottom = nullptr;
  double** bankfull_dep = nullptr;
  double** sslope = nullptr;
  double** sslope2 = nullptr;
  double** max_eros = nullptr;
  double** lnx = nullptr;
  double** lny = nullptr;
  double** Krb = nullptr;
  double** Mrb = nullptr;
  long** table_num = nullptr;
  long** con_vect = nullptr;
  int64_t ntables = 0;
  double** xarea = nullptr;
  double** xtw = nullptr;
  double** xk = nullptr;
  double** xp = nullptr;
  double** xi1 = nullptr;
  double** xdkda = nullptr;
  long* numpairs = nullptr;
  long* numhts = nullptr;
  double* ht_spc = nullptr;
  int64_t n_stream_cells = 0;
  int64_t max_nodes_in_cell = 0;
  long* gst_ncellsingrid = nullptr;
  long** gst_link = nullptr;
  long** gst_node = nullptr;
  long** gst_gnum = nullptr;
  long** gst_row = nullptr;
  long** gst_col = nullptr;
  double** gst_pct = nullptr;
  double** gst_sac_weight = nullptr;
  double** gst_Vlat = nullptr;
  double** gst_qlat = nullptr;
  strel* strels = nullptr;                // nlinks + 2 records
  hydr_element* hydr_elements = nullptr;  // element count + 1 records
  int64_t hydr_element_count = 0;
  // End of the channel network arrays.
  long* lake_mask = nullptr;   // per cell: channel lake of the cell, 0 outside
  std::vector<double> lake_volume;  // per channel lake, from 1
  std::vector<double> lake_in_dv;
  std::vector<double> lake_out_dv;
  int64_t lake_exchange_seen = 0;
  // Channel lakes of the channel input file (per lake from 1; tables owned, 1-D, 2-D and 3-D
  // allocators): stage tables [lake][point], search cells [lake][1 row, 2 column][point], the
  // per-cell flood marks and the node tables [node][link] of lakes over links.
  std::vector<double> maxwse, lake_area, prevlake_volume, cumulative_lake_evap,
      lake_volume_last_chan, Mlake;
  std::vector<long> numpts, lake_cells, yes_static_lake, yes_defined_curve_lake, numrate,
      calc_loss;
  long*** lake_search = nullptr;
  double** lake_rate_elev = nullptr;
  double** lake_rate_area = nullptr;
  double** lake_rate_volume = nullptr;
  long* new_flooded_grid = nullptr;
  double** pct_flooded = nullptr;
  long** status_node = nullptr;
  long* og_ndep = nullptr;
  long* og_dslink = nullptr;
  long* og_lytpe = nullptr;
  long** og_uslinks = nullptr;
  int64_t og_nlinks = 0;
  int64_t lake_extent_warned = 0;  // the maximum-extent warning, once per run
  std::vector<double> lake_bed_k;  // per cell, m/s: the soil conductivity under a lake bed
  // Channel routing step and network start-up: the outlet depth series (owned by the series
  // store), the step's transfer arrays and books, and the long-term schedule flags (arrays
  // owned, 1-D and 2-D allocators).
  ts_struct* bound_ts_series = nullptr;
  double* superlink_q_to_channel = nullptr;  // per superjunction, m3 of the step
  double sl_to_chan_total = 0.0;
  double** max_yp = nullptr;   // [bplink][node] water-level maxima of erodible breakpoint links
  double** av_qriv = nullptr;  // [node][link]
  long* og_gwbound_type = nullptr;  // per cell: groundwater boundary types before the lakes
  double* lake_source = nullptr;    // per cell: lake-groundwater exchange of the step, m3
  double** gst_qriv = nullptr;      // [stream cell][pair]
  double** gst_qriv_vol = nullptr;
  double** gst_Vp = nullptr;        // [node][link]
  double* gst_qlake = nullptr;      // per cell
  long* channel_cells = nullptr;    // per cell: 1 where the grid-stream file puts a node
  long gw_chan_mode = 0;            // the router's last groundwater status
  int64_t lake_holds_water = 0;
  int64_t lake_gw_active = 0;
  int64_t lakes_first_step = 1;
  double*** xbp_lnn = nullptr;  // erodible breakpoint sections [bplink][node][pair]
  double*** ybp_lnn = nullptr;
  // Bed of the erodible channel links after an event (filled by the channel sediment set-up;
  // owned, 2-D and 3-D allocators): their count, the longest section, the eroded bed and the
  // sand volumes [node][link][class] against the reference volumes [bplink][node].
  int64_t erodible_bp_links = 0;
  int64_t max_xsec_pairs = 0;
  double ch_sed_porosity = 0.0;
  double** new_bel = nullptr;       // [node][link]
  double** ch_sand_vol0 = nullptr;  // [bplink][node]
  double*** ch_sand_vol = nullptr;
  int64_t sewer_to_surface = 0;    // the pipe network spilled onto the grid in its last step
  int64_t sed_transport_mode = 0;  // 1: channel sediment routed inside the channel step
  // Sediment kernels: the run's scratch arrays (sized by the kernels, not owned elsewhere).
  sediment_scratch sed_scratch;
  // Channel constituents: the accumulation intervals the channel source-term step keeps for the
  // transport step (decay, outlet and groundwater in seconds, nutrient kinetics in days), the
  // lateral-inflow interval of the overland channel-exchange term (seconds), and the channel
  // transporter's work arrays (flat nodes; area_adt by flat node too; lake volumes per lake).
  double chan_decay_src_interval = 0.0;
  double chan_exit_src_interval = 0.0;
  double chan_gw_src_interval = 0.0;
  double chan_nutr_interval_days = 0.0;
  double ov_chan_lat_src_interval = 0.0;
  double chan_exit_volume = 0.0;  // m3 through the outlet since the last channel outlet term
  std::vector<double> cstarI1, mstarI1, area_adt, lake_volume_adt;
  // Overland constituents: the intervals each source term last gathered over, which the
  // transport step prorates by (seconds; the two nutrient terms in days), and the sweep order
  // of the overland transporter (1 north-south first, 2 east-west first).
  double ov_precip_src_interval = 0.0;
  double ov_infil_src_interval = 0.0;
  double ov_uptake_src_interval = 0.0;
  double ov_decay_src_interval = 0.0;
  double ov_outlet_src_interval = 0.0;
  double ov_nutr_src_interval_days = 0.0;
  double soil_nutr_src_interval_days = 0.0;
  int64_t ov_sweep_order = 1;
  // Channel sediment sub-step: event totals of the sand reaching the channels and of the wash
  // load entering and settling in channel lakes, m3 (run totals in the sediment block).
  double sand_to_chan_event = 0.0;
  double lake_wash_in_event = 0.0;
  double lake_wash_settled_event = 0.0;
  // Overland erosion: sediment volume per class that left the grid at the outlet in the step,
  // entry 0 the total; kept with SEDIMENT_CONTAM for the sediment-bound exchange.
  std::vector<double> ov_sed_outlet_volume;
  // Overland routing and infiltration kernels: the run's step control of the "ade" schemes and
  // the inputs they read where the matching option is on (per cell from 1 unless noted; owned).
  ade_step_control ov_step_control;
  long* boundary_type = nullptr;       // overland boundary type, 0 for none
  long* dike_mask = nullptr;           // dike sides as bits 1 top, 2 right, 4 bottom, 8 left
  long* wetland_mask = nullptr;        // wetland number, 0 or less for none
  long* low_spot_flow_cell = nullptr;  // set where a low spot moved water
  wland* wetlands = nullptr;           // per wetland number, from 1 (T_alloc)
  int64_t lowspot_count = 0;
  ls* lowspots = nullptr;              // from 1 (T_alloc)
  int64_t olake_count = 0;
  lk* olakes = nullptr;                // from 1 (T_alloc)
  std::vector<double> lake_elev;       // per channel lake, from 1
  double boundary_infil_volume = 0.0;  // infiltration on boundary cells of types 2, 3, 9, m3
  // Overland start-up inputs (owned): the boundary table's raw types and values per cell, the
  // faces of the structure cells, their rating curves (N + 1, new[]), the wetland count and
  // the kind of the lake file read.
  double* boundary_temp = nullptr;
  double* boundary_val = nullptr;
  long* face_dir = nullptr;     // 4 sides, when a cell has boundary type 6 or 7
  double* face_head = nullptr;  // 4 sides, with face_dir
  ov_hydr_element* ov_hydr_elements = nullptr;
  int64_t wetland_count = 0;
  int64_t wetland_ground_lowered = 0;  // the event start lowered the wetland cells' ground
  int64_t lake_file_kind = 0;  // 1: overland lakes
  // Rain, overland routing and infiltration members of the loop.
  int64_t radar_mm = 0;  // radar grids are in mm/h already (else in/h)
  double last_rain_time = 0.0;
  double mean_rainfall_rate = 0.0;  // mm/h, kept with RAINFALL_MMPH
  // The rates in ri have been checked (and their mean taken) since the rainfall distribution
  // last wrote them; the step then need not read the grid again.
  bool rain_rates_checked = false;
  int64_t ov_wet = 0;
  int64_t ov_flowing = 0;
  int64_t ade_sweep_order = 1;
  int64_t ov_route_count = 0;
  int64_t ov_lake_dirty = 0;
  double ov_outflow_con = 0.0;
  double total_lake_rain_volume = 0.0;
  double total_olake_rain_volume = 0.0;
  double total_olake_out_volume = 0.0;
  double sac_infil_depth = 0.0;
  double cgw_infil_depth = 0.0;
  grid_vector<double> infdep_b;  // infdep at the previous infiltration update, per cell from 1
  // Soil-moisture output locations: cell number of each, from 1.
  int64_t n_theta_locations = 0;
  std::vector<long> cell_loc;
  // Richards form: the node count listed for each location and its node numbers, row-major
  // [location][1..theta_loc_width].
  std::vector<long> cell_num;
  std::vector<long> theta_loc_nodes;
  int64_t theta_loc_width = 0;
  // NWSRFS snow model and met-station start-up: temperatures in degrees C, per-cell parameters
  // from 1 (long-term runs), the retention state from 1 (every run).
  double snow_temp_base_value = 0.0;
  double snow_pxtemp_value = 0.0;
  double mf_constant = 0.0;
  std::vector<double> MF_Max, MF_Min, fr_use, TIPM, NMF, fua, PLWHC;
  std::vector<double> S2;
  double hmet_xcoord_gage = 0.0;
  double hmet_ycoord_gage = 0.0;
  double hmet_elev_gage_value = 0.0;
  double hmet_lapse_rate_value = 0.0;
  // Peak, screen line and end tests.
  double peak_q = 0.0;
  double peak_time = 0.0;
  double single_event_end = 0.0;
  int64_t chan_flowing = 0;
  int64_t flush_count = 0;
  ts_struct*** stream_pointsource = nullptr;  // [node][link], POINTSOURCE series, null where none
  int64_t chan_point_on = 0;
  // Channel point inputs: the next record's date, the points' flat node slots and discharges
  // (owned, 1-D allocators), and the records applied so far.
  double chan_point_next_time = 0.0;
  long chan_point_year = 0, chan_point_month = 0, chan_point_day = 0, chan_point_hour = 0,
       chan_point_minute = 0;
  long num_points = 0;
  long num_records = 0;
  long chan_point_count = 0;
  long* chan_point_address = nullptr;
  double* chan_point_Q = nullptr;
  // Point-input water of each flat node since the last routing step, with channel
  // constituent transport only (owned, 1-D allocator).
  double* vol_chan_point = nullptr;
  int64_t snow_fell = 0;
  int64_t melt_present = 0;
  // Snow steps: hours since the last hourly snow update (per run) and whether the melt
  // release is scheduled.
  double time_from_update = 0.0;
  int64_t melt_routing_on = 0;
  int64_t bmp_outflow_active = 0;  // a BMP released water in the last BMP step
  // Event start values, event totals and the event balance (m3 unless noted).
  double soil_et_depth = 0.0;
  double event_et_volume = 0.0;
  double event_recharge_depth_sum = 0.0;  // cm
  double soil_volume_start = 0.0;
  double soil_volume_end = 0.0;
  int64_t soil_cell_count_start = 0;
  int64_t soil_cell_count_end = 0;
  double soil_water_start_avg = 0.0;
  double soil_water_end_avg = 0.0;
  double ov_volume = 0.0;
  double ov_volume_start = 0.0;
  double ov_lake_volume = 0.0;
  double chan_volume = 0.0;
  double chan_volume_start = 0.0;
  double lake_volume_start = 0.0;
  double lake_volume_end = 0.0;
  double snow_volume_start = 0.0;
  double snow_volume_end = 0.0;
  double melt_volume_start = 0.0;
  double melt_volume_end = 0.0;
  double sac_storage_start = 0.0;
  double sac_storage_volume = 0.0;
  int64_t first_rain_pending = 0;
  double rain_rate_sum = 0.0;
  int64_t rain_step = 0;
  double first_rain_minutes = 0.0;
  double rain_step_total = 0.0;
  double rain_volume = 0.0;
  double event_lake_rain_volume = 0.0;
  double event_lake_in = 0.0;
  double event_lake_out = 0.0;
  double event_ov_outflow = 0.0;
  double event_discharge_volume = 0.0;
  double event_peak_q = 0.0;
  double event_et_removed_volume = 0.0;
  double event_net_infil_volume = 0.0;
  double event_infil_volume = 0.0;
  double event_bottom_flux_volume = 0.0;
  double event_gw_to_unsat_volume = 0.0;
  double event_gw_to_lake_volume = 0.0;
  double event_lake_to_gw_volume = 0.0;
  double event_gw_to_chan_volume = 0.0;
  double event_chan_to_gw_volume = 0.0;
  double event_point_source_volume = 0.0;
  double event_sac_et_volume = 0.0;
  double sl_to_chan_event = 0.0;
  double sl_to_ov_event = 0.0;
  double ov_to_sl_event = 0.0;
  // Drain network, outside the surface as the superlink network is: what it delivers to the
  // grid and the channels comes in, what its inlets take goes out; the tile inflow reaches the
  // surface only through those deliveries, so event_drain_tile_in stays 0.
  double event_drain_ov_in = 0.0;
  double event_drain_tile_in = 0.0;
  double event_drain_out = 0.0;
  double event_bmp_in = 0.0;
  double event_bmp_out_1 = 0.0;
  double event_bmp_out_2 = 0.0;
  double richards_balance_error = 0.0;
  double event_water_in = 0.0;
  double event_water_out = 0.0;
  double event_balance_fraction = 0.0;
  double sewer_report_volume = 0.0;
  // Constituents of the run; their arrays are in the constituent registry's block.
  int64_t num_constituents = 0;
  double wash_out_peak = 0.0;  // sediment at the outlet: peak and event total
  double wash_out_event = 0.0;
  // Run totals with their event values and event-start snapshots.
  double ov_wetland_total = 0.0, ov_wetland_start = 0.0, event_ov_wetland = 0.0;
  double interception_volume = 0.0, interception_start = 0.0, event_interception_volume = 0.0;
  double snow_intercept_volume = 0.0, snow_intercept_start = 0.0,
         event_snow_intercept_volume = 0.0;
  double ov_bdy_head_out = 0.0, ov_bdy_head_out_start = 0.0, event_ov_bdy_head_out = 0.0;
  double ov_bdy_head_in = 0.0, ov_bdy_head_in_start = 0.0, event_ov_bdy_head_in = 0.0;
  double ov_bdy_slope_out = 0.0, ov_bdy_slope_out_start = 0.0, event_ov_bdy_slope_out = 0.0;
  double ov_bdy_q_in = 0.0, ov_bdy_q_in_start = 0.0, event_ov_bdy_q_in = 0.0;
  double ov_bdy_q_out = 0.0, ov_bdy_q_out_start = 0.0, event_ov_bdy_q_out = 0.0;
  double ov_bdy_q_unmet = 0.0, ov_bdy_q_unmet_start = 0.0, event_ov_bdy_q_unmet = 0.0;
  double chan_src_in_total = 0.0, chan_src_in_start = 0.0, event_chan_src_in = 0.0;
  double chan_src_out_total = 0.0, chan_src_out_start = 0.0, event_chan_src_out = 0.0;
  double chan_src_loss_total = 0.0, chan_src_loss_start = 0.0, event_chan_src_loss = 0.0;
  double chan_point_volume = 0.0, chan_point_start = 0.0, event_chan_point_volume = 0.0;
  double lake_evap_total = 0.0, lake_evap_start = 0.0, event_lake_evap = 0.0;
  // Run totals of the end-of-run summary.
  double total_precip_volume = 0.0;
  double canopy_sublimation_volume = 0.0;
  double total_infil_volume = 0.0;
  double exfiltration_volume = 0.0;
  double total_et_volume = 0.0;
  double direct_evap_volume = 0.0;
  double total_recharge_volume = 0.0;  // downward flux from the unsaturated zone
  double gw_recharge_input_volume = 0.0;
  double gw_deep_leakage_volume = 0.0;
  double gw_pumping_volume = 0.0;
  double gw_bound_flux_volume = 0.0;
  // Tile drains: what the groundwater step took out of the aquifer for either pipe network.
  double gw_tile_taken_volume = 0.0;
  double river_to_gw_volume = 0.0;
  double gw_to_river_volume = 0.0;
  double lake_to_gw_volume = 0.0;
  double gw_to_lake_volume = 0.0;
  double ov_point_source_volume = 0.0;
  double bmp_precip_volume = 0.0;
  double bmp_ov_in_volume = 0.0;
  double bmp_to_ov_volume = 0.0;
  double bmp_to_gw_volume = 0.0;
  double chan_lateral_volume = 0.0;
  double total_discharge_volume = 0.0;
  double lake_in_total = 0.0;
  double lake_out_total = 0.0;
  double ov_lake_in_total = 0.0;
  double ov_lake_out_total = 0.0;
  double ov_lake_volume_init = 0.0;
  double sewer_ov_in = 0.0, sewer_to_chan = 0.0, sewer_to_ov = 0.0, sewer_tile_in = 0.0;
  double sewer_volume_final = 0.0;
  double drain_ov_in = 0.0, drain_to_chan = 0.0, drain_to_ov = 0.0, drain_tile_in = 0.0;
  double drain_to_sewer = 0.0;
  int64_t xy_gw_input = 0;  // an XY groundwater boundary input drives the run
  double xy_gw_gain = 0.0, xy_gw_loss = 0.0;
  double event_xy_gw_gain = 0.0, event_xy_gw_loss = 0.0;
  // Groundwater step: the sweep order it alternates in the Richards path (1 forward, 2
  // backward), the recharge outside head-boundary cells, the depth moved between the saturated
  // and unsaturated zones in the last step (cm over cells) and its volume over the run.
  int64_t gw_sweep_order = 1;
  double gw_recharge_volume = 0.0;
  double gw_domain_change_depth = 0.0;
  double sat_unsat_volume = 0.0;
  double sac_deep_recharge = 0.0;
  double gw_et_depth_sum = 0.0;  // m, summed over cells by the soil-moisture step
  // Soil-moisture accounting: infiltration passed on to the soil zones, m summed over cells.
  double sm_infiltration_sum = 0.0;
  double init_surface_volume = 0.0;
  double init_chan_volume = 0.0;
  double init_soil_volume = 0.0;
  double init_simple_soil_volume = 0.0;
  double init_gw_volume = 0.0;
  double init_snow_volume = 0.0;  // snow and held melt water at the start of the run
  double init_melt_volume = 0.0;
  double init_canopy_snow_volume = 0.0;  // snow held by the canopies at the start of the run
  double init_lake_volume = 0.0;
  double final_gw_volume = 0.0;
  double gw_balance_error = 0.0;  // percent, of the groundwater section of the summary
  // Written by the end-of-run step.
  double final_surface_volume = 0.0;
  double final_soil_volume = 0.0;
  double final_simple_soil_volume = 0.0;
  double final_chan_volume = 0.0;
  double final_snow_volume = 0.0;
  double final_melt_volume = 0.0;
  double final_canopy_snow_volume = 0.0;
  double final_lake_volume = 0.0;
  double ov_bdy_in_total = 0.0;
  double ov_bdy_out_total = 0.0;
  double global_storage_start = 0.0;
  double global_storage_end = 0.0;
  double overall_balance_error = 0.0;  // percent
  double surface_balance_error = 0.0;  // percent
  double simple_soil_balance = 0.0;    // percent
  double lake_balance_residual = 0.0;
  double ov_lake_balance_residual = 0.0;
  double drain_balance_residual = 0.0;
  // Event report and hydrograph output. Run totals with their event-start values and event
  // values where the report prints an event's share; the Sacramento, overland clean-up and
  // station values stay 0 or empty until the steps that keep them write them.
  date first_rain_date;  // the first rain event of a uniform-rain run
  std::string hmet_station_text;
  double exfiltration_start = 0.0, event_exfiltration_volume = 0.0;
  double chan_lateral_start = 0.0, event_chan_lateral_volume = 0.0;
  double chan_lat_in_volume = 0.0, chan_lat_in_start = 0.0, event_chan_lat_in = 0.0;
  double chan_lat_out_volume = 0.0, chan_lat_out_start = 0.0, event_chan_lat_out = 0.0;  // > 0
  double ov_cleanup_volume = 0.0, ov_cleanup_start = 0.0, event_ov_cleanup_volume = 0.0;
  double event_sac_baseflow_volume = 0.0;
  double event_sac_infil_volume = 0.0;
  // Sacramento water between its stores and the grid or channels (m3): infiltration not yet
  // taken in by an hourly update, and base flow released but not yet handed to the channels.
  double sac_transit_start = 0.0, sac_transit_volume = 0.0;
  double sac_baseflow_to_chan = 0.0;   // run total of the base flow the channels received, m3
  double event_sac_deep_volume = 0.0;  // deep recharge of the event, m3
  // The conceptual stores' books (m3): their content before the first update, the run totals of
  // their outflow and of what the channels received of it, and the event-start and event-end
  // store and transit volumes of the event balance.
  double cgw_initial_storage = 0.0;
  double cgw_outflow_volume = 0.0, cgw_outflow_to_chan = 0.0;
  double cgw_storage_start = 0.0, cgw_storage_volume = 0.0;
  double cgw_transit_start = 0.0, cgw_transit_volume = 0.0;
  // Channel sediment at the event start (m3): bed sand of every sand slot, and wash load.
  double event_chan_sand_init = 0.0, event_chan_wash_init = 0.0;
  double long_term_output_time = 0.0;  // T_lt of the hydrograph step
  int64_t outlet_lines_written = 0;
  // The link/node datasets of the hydrograph step: the number of the next step block of each
  // file, from 0 and never reset.
  int64_t chan_depth_step = 0;
  int64_t chan_sed_flux_step = 0;
  int64_t chan_discharge_step = 0;
  int64_t chan_velocity_step = 0;
  int64_t chan_stage_step = 0;
  int64_t pipe_flow_step = 0;
  int64_t pipe_head_step = 0;
  int64_t pipe_tile_step = 0;
  // The calibration sink as the event end sees it; the same object as calib_results.
  calibration_capture* calib_capture = nullptr;  // not owned

  // Pipe networks, lumped models, permafrost columns, the Richards water content and the
  // constituent rate tables of start-up (owned; [node][link] and [cell][node] tables).
  int64_t superlink_restart = 0;
  int64_t num_superjunctions = 0;
  int64_t num_superlinks = 0;
  int64_t superlink_node_dim = 0;  // the largest node count of a superlink
  int64_t superlink_leaky = 0;     // some pipe leaks to or from the cells
  long* superjunct_i = nullptr;
  long* superjunct_j = nullptr;
  long** inlet_type = nullptr;  // row 0: the outlet code of each superjunction
  long* superlink_cnodes = nullptr;
  long** superlink_node_i = nullptr;
  long** superlink_node_j = nullptr;
  long* superlink_junc_gnum = nullptr;
  long** superlink_node_gnum = nullptr;
  double** superlink_tile_flow = nullptr;
  double* Q_tile_grid = nullptr;
  double* vol_tile_grid = nullptr;
  double* tilerecharge_to_gw = nullptr;
  // Superlink network (owned): the reader's arrays [junction], [link] and [node or pipe][link],
  // the exchange arrays of the start-up, the output locations and the step's books.
  int64_t slink_dim = 0;
  int64_t npipecells = 0;
  int64_t maxnumpipes = 0;
  long* us_sjunc = nullptr;
  long* ds_sjunc = nullptr;
  long* nnodes = nullptr;
  long* num_nodes = nullptr;
  long* bound = nullptr;
  double* As_sjunc = nullptr;
  double* ground_elev = nullptr;
  double* junc_bottom = nullptr;
  double* sjunc_head = nullptr;
  double* Q_junc = nullptr;
  double* us_Zinv = nullptr;
  double* ds_Zinv = nullptr;
  double* grate_sidelength_sjunc = nullptr;
  double* grate_dia_sjunc = nullptr;
  long** sec_type = nullptr;
  long** otc_node = nullptr;
  long** otc_pipe = nullptr;
  double** As = nullptr;
  double** node_ground_elev = nullptr;
  double** slink_node_Zinv = nullptr;
  double** slink_node_depth = nullptr;
  double** Q_node = nullptr;
  double** grate_sidelength_node = nullptr;
  double** grate_dia_node = nullptr;
  double** dx = nullptr;
  double** dxc = nullptr;
  double** M_n = nullptr;
  double** S0 = nullptr;
  double** diameter = nullptr;
  double** width = nullptr;
  double** superlink_pipe_conductivity = nullptr;
  double** drain_spacing = nullptr;
  double** drain_multiplier = nullptr;
  long* gpi_ncellsingrid = nullptr;
  long** gpi_link = nullptr;
  long** gpi_node = nullptr;
  long** gpi_gnum = nullptr;
  double** gpi_pct = nullptr;
  double* superlink_q_to_cell = nullptr;   // m3 per superjunction
  double* sewer_cell_exchange = nullptr;   // m3 per cell, "ov_superlink_vol"
  long* superlink_chan_con_node = nullptr;
  long* superlink_chan_con_link = nullptr;
  double* chan_heads_to_superlink = nullptr;
  double* chan_superlink_vol = nullptr;  // flat channel-node slot
  int64_t n_sl_junc_locations = 0;
  long* sjunc = nullptr;
  int64_t n_sl_node_locations = 0;
  long* sl_link = nullptr;
  long* sl_node = nullptr;
  int64_t sewer_tile_status = 0;
  int64_t sewer_to_channel = 0;
  double sl_vol_to_network = 0.0;
  double sl_vol_from_network = 0.0;
  double sl_remaining_vol = 0.0;  // network storage after the last call
  double gw_to_sl_tile_event = 0.0;  // run totals: sewer_ov_in, sewer_to_ov, sewer_tile_in
  double sed_water_to_sl_event = 0.0, sed_water_to_sl_total = 0.0;
  double sed_water_from_sl_event = 0.0, sed_water_from_sl_total = 0.0;
  double sed_water_sl_exchange_event = 0.0, sed_water_sl_exchange_total = 0.0;
  double** ov_superlink_sed = nullptr;  // [class][cell]
  std::vector<double> event_ov_to_superlink_sed;  // per class
  std::vector<double> GLOBAL_OV_TO_SUPERLINK_SED;
  int64_t num_basins = 0;
  long* con_link = nullptr;
  long* con_node = nullptr;
  double* upslope_area = nullptr;
  long* GIPL_soiltype = nullptr;
  double* U1 = nullptr;
  double* snowdensity = nullptr;
  double* gipl_temperature = nullptr;
  double* extent_GIPLgw = nullptr;
  double** perma_tem = nullptr;
  double** fr_lq_wat = nullptr;
  double** hydro_conduc = nullptr;
  double** THETA_GIPL = nullptr;
  double** K_init = nullptr;
  long** node_toGIPL = nullptr;
  long** node_fromGIPL = nullptr;
  double** THETA = nullptr;  // Richards water content [cell][node]
  flex_array_1d<double> soil_layer_thickness;  // m, from layer 1
  flex_array_1d<double> soil_layer_bottom;
  // Richards soil columns [cell][node], nodes 0..richards_max_nodes - 1, and the solver's
  // node work rows; sized by the run that reads the soil table.
  int64_t richards_max_nodes = 0;
  double** PHEAD = nullptr;
  double** KHEAD = nullptr;
  double** WATCAP = nullptr;
  double** WATFLUX = nullptr;
  double** SOURCE = nullptr;
  double** DZ = nullptr;
  double** KS = nullptr;
  double** THETAS = nullptr;
  double** THETAR = nullptr;
  double** THETAWP = nullptr;
  double** THETAFC = nullptr;
  double** LAM = nullptr;
  double** BP = nullptr;
  double** thehac = nullptr;
  double** BChc = nullptr;
  double** AHAV = nullptr;
  double** BHAV = nullptr;
  double** ALPHA = nullptr;
  double** BETA = nullptr;
  double* KRINTER = nullptr;
  double* PHEADITER = nullptr;
  double* THETAOLD = nullptr;
  double* DZOLD = nullptr;  // node thicknesses before a water-table update

  // Set when a channel depth or area lies above its look-up table; cleared at each event start.
  long xsec_table_exceeded = 0;

  // The run's analyzers in file order; destroyed with the record, which closes their files.
  std::unique_ptr<analyzer, void (*)(analyzer*)> analyzers{nullptr, nullptr};

 private:
  // Frees every owned array and deletes every owned sub-record that is set; runs first in the
  // destructor, before the members are destroyed.
  void release_owned();
};

#undef VESKA_DECLARE_HANDLE
#undef VESKA_DECLARE_GRID_REAL
#undef VESKA_DECLARE_GRID_INTEGER
#undef VESKA_DECLARE_GRID_TABLE
#undef VESKA_DECLARE_GRID_CUBE
#undef VESKA_DECLARE_CONSTITUENT_ARRAY
#undef VESKA_DECLARE_SWITCH
#undef VESKA_DECLARE_VALUE
#undef VESKA_DECLARE_FILE_NAME

template <typename Visit>
void main_var_struct::for_each_handle(Visit visit) {
#define VESKA_VISIT_HANDLE(name) visit(name);
  VESKA_MAIN_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_CHANNEL_OUTPUT_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_SUPERLINK_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_DRAIN_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_CHANNEL_FILE_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_CHANNEL_STATE_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_SNOW_MODEL_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_GROUNDWATER_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_HEAD_AND_MASK_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_EXCHANGE_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_DISPLAY_BMP_FLOOD_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_SNOW_TEMPERATURE_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_HOTSTART_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_PIPE_OUTPUT_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_NUTRIENT_TOTAL_HANDLES(VESKA_VISIT_HANDLE)
  VESKA_PERMAFROST_HANDLES(VESKA_VISIT_HANDLE)
#undef VESKA_VISIT_HANDLE
  for (gFILE* handle :
       {&sed_flags.vol_sed_susp_fp, &sed_flags.max_sed_flux_fp, &sed_flags.sediment_volume_fp,
        &sed_flags.outlet_sed_flux_fp, &sed_flags.outlet_sed_tss_fp, &sed_flags.out_tss_loc_fp,
        &snow_temperature.fp, &daily.daily_output_fp}) {
    visit(*handle);
  }
}

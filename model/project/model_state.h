#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "date_radar_records.h"
#include "drain_bmp_records.h"
#include "file_indexed_table.h"
#include "flex_array.h"
#include "g_file.h"
#include "lumo_flux_record.h"
#include "lumped_model_params.h"
#include "mapping_table_flags.h"
#include "nutrient_module.h"
#include "option_records.h"
#include "output_datasets.h"
#include "overland_sediment.h"
#include "replace_io.h"
#include "soil_layers.h"
#include "soil_transport.h"

class run_results;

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
  X(water_soil_partition_coef)

#define VESKA_DECLARE_HANDLE(name) gFILE name{rio};
#define VESKA_DECLARE_CONSTITUENT_ARRAY(name) flex_array_1d<double> name;

// The model-state record of one run: every run variable that the start-up readers, the
// time-loop steps and the output writers share. One heap object per run, owned by the
// simulation object; callers use the fields directly. Areas follow in declaration order.
//
// Ownership: the record owns every array and sub-record whose pointer it holds (unless a field
// says otherwise) and releases them in release_owned(), the one list of owned storage; an
// issue that adds an array adds its free there.
struct main_var_struct {
  static constexpr int64_t kRainDateEntries = 100000;
  static constexpr int64_t kEventEntries = 2000;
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
  date peak_date;  // of the peak discharge, for the event report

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

  // 7: overland constituent arrays
  VESKA_CONSTITUENT_ARRAYS(VESKA_DECLARE_CONSTITUENT_ARRAY)
  flex_array_1d<con_type> constituent_type;
  double kinetics_timestep_factor = 1.0;
  double mixing_layer_depth = 40.0;  // cm
  flex_array_3d soil_mass;
  flex_array_3d soil_conc;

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

  // 32: conceptual groundwater
  congw_params congw;
  char conceptual_gw_file[kOptionNameSize] = {};

  // 33: display, BMP and flood
  int64_t x_freq = -1;
  int64_t xwin_width = 1000;
  int64_t xwin_height = 660;
  int64_t flush_buffer = 5000;
  VESKA_DISPLAY_BMP_FLOOD_HANDLES(VESKA_DECLARE_HANDLE)
  std::unique_ptr<BMP_struct> bmp;

  // 34: snow temperature
  output_2dg_dataset snow_temperature{rio};  // the "Snow_Temperature" grid dataset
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

 private:
  // Frees every owned array and deletes every owned sub-record that is set; runs first in the
  // destructor, before the members are destroyed.
  void release_owned();
};

#undef VESKA_DECLARE_HANDLE
#undef VESKA_DECLARE_CONSTITUENT_ARRAY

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

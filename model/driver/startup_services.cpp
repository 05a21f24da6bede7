#include <cstdio>

#include "model_state.h"
#include "veska_sim.h"

// The start-up readers and computations that the start-up sequence calls are not built yet.
// Each does nothing and, when the project asks for what it would read or set up, says on
// standard error that it is not built, so that a run never silently lacks an input.

namespace {

void not_built(const char* member) {
  std::fputs("veska: ", stderr);
  std::fputs(member, stderr);
  std::fputs(" is not built yet.\n", stderr);
}

void not_built_when(int64_t option, const char* member) {
  if (option != 0) not_built(member);
}

bool named(const char* file) { return file[0] != '\0'; }

}  // namespace

void veska_sim::main_startup() {}

void veska_sim::main_mapwrite_startfiles() {
  not_built_when(state->map_dataset, "main_mapwrite_startfiles");
}

void veska_sim::main_write_openlinknodedatasets() {
  not_built_when(state->map_dataset != 0 && state->chan_explicit != 0,
                 "main_write_openlinknodedatasets");
}

void veska_sim::main_write_open_constituentdatasets() {
  not_built_when(state->map_dataset != 0 && state->constituent_transport_on != 0,
                 "main_write_open_constituentdatasets");
}

void veska_sim::main_init_Graphics() { not_built_when(state->xwindows, "main_init_Graphics"); }

void veska_sim::init_ov_constituent_mb() {
  not_built_when(state->ov_constituents_on, "init_ov_constituent_mb");
}

// Every run needs its watershed mask, so this one always says so; the cell count N stays 0.
void veska_sim::read_watershed_mask() { not_built("read_watershed_mask"); }

void veska_sim::Read_Elevation_Map() {
  not_built_when(named(state->elevation_file), "Read_Elevation_Map");
}

void veska_sim::Determine_HMET_Elevation_Bands_Information() {
  not_built_when(state->nwsrfs_elev_snow, "Determine_HMET_Elevation_Bands_Information");
}

// With no cells there is nothing to allocate.
void veska_sim::Alloc_memory() { not_built_when(state->cell_count, "Alloc_memory"); }

void veska_sim::Read_Dikes() { not_built_when(state->dike_map, "Read_Dikes"); }

void veska_sim::Read_Wetlands() { not_built_when(state->wetlands_table_on, "Read_Wetlands"); }

void veska_sim::Read_OV_Boundary() { not_built_when(state->ov_boundary, "Read_OV_Boundary"); }

void veska_sim::Read_Infiltration() {
  not_built_when(state->job.infiltration_method, "Read_Infiltration");
}

void veska_sim::Read_GW2() { not_built_when(state->gw_simulation, "Read_GW2"); }

void veska_sim::Read_Sacramento() { not_built_when(state->sacramento, "Read_Sacramento"); }

void veska_sim::Read_Conceptual_GW() { not_built_when(state->conceptual_gw, "Read_Conceptual_GW"); }

void veska_sim::Read_Old_Streams() { not_built_when(named(state->links_file), "Read_Old_Streams"); }

void veska_sim::Read_Interception() {
  not_built_when(state->interception_coeff != 0 || state->options.storage_capacity != 0,
                 "Read_Interception");
}

void veska_sim::Read_Overland_Lakes() {
  not_built_when(state->overland_lake_map, "Read_Overland_Lakes");
}

void veska_sim::Read_Retention_Depth() {
  not_built_when(state->reten_depth, "Read_Retention_Depth");
}

void veska_sim::Read_Overland_Roughness() {
  not_built_when(state->roughness != 0 || state->manning_n != 0, "Read_Overland_Roughness");
}

void veska_sim::Copy_Overland_Roughness_Values() {}

void veska_sim::Read_Ovr_Flow_Block() {
  not_built_when(state->ovr_flow_block, "Read_Ovr_Flow_Block");
}

void veska_sim::ReadOVHotstart() { not_built_when(state->options.ov_init_depth, "ReadOVHotstart"); }

void veska_sim::ReadSMHotstart() {
  not_built_when(state->options.read_sm_hotstart, "ReadSMHotstart");
}

void veska_sim::ntraq_ReadAqEnv_ov() { not_built("ntraq_ReadAqEnv_ov"); }

void veska_sim::ntr_ReadOVNtrInit() { not_built("ntr_ReadOVNtrInit"); }

void veska_sim::ntr_ReadGWNtrInit() { not_built("ntr_ReadGWNtrInit"); }

void veska_sim::ntr_ReadDLVSoils() { not_built("ntr_ReadDLVSoils"); }

void veska_sim::Read_Superlink() { not_built_when(state->storm_sewer, "Read_Superlink"); }

void veska_sim::Read_Drain_Pipe_Network() {
  not_built_when(state->storm_drain, "Read_Drain_Pipe_Network");
}

void veska_sim::malloc_basic_constituents(int64_t, int64_t, int64_t, int64_t) {
  not_built("malloc_basic_constituents");
}

void veska_sim::Read_Overland_Contaminants() {
  not_built_when(state->ov_con_trans, "Read_Overland_Contaminants");
}

void veska_sim::Read_Sediments() { not_built_when(state->soil_erosion, "Read_Sediments"); }

void veska_sim::Read_Theta_Locations() {
  not_built_when(state->in_theta_location, "Read_Theta_Locations");
}

void veska_sim::Read_BMPs() { not_built_when(state->ov_BMP, "Read_BMPs"); }

void veska_sim::Read_New_Streams() { not_built_when(state->new_streams, "Read_New_Streams"); }

void veska_sim::Setup_Superlink_Info() { not_built("Setup_Superlink_Info"); }

void veska_sim::Setup_Drain_Info() { not_built("Setup_Drain_Info"); }

void veska_sim::Setup_GIPL() {
  not_built_when(state->options.permafrost_gipl != 0 || state->options.multi_layer_infil_gipl != 0,
                 "Setup_GIPL");
}

void veska_sim::Read_NWSRFS_Model() { not_built_when(state->nwsrfs_snow, "Read_NWSRFS_Model"); }

void veska_sim::Setup_NWSRFS_Ret() { not_built_when(state->nwsrfs_retention, "Setup_NWSRFS_Ret"); }

void veska_sim::Read_OrogVar_HMET() { not_built_when(state->orogvar_hmet, "Read_OrogVar_HMET"); }

void veska_sim::Setup_Snow_Variables() { not_built_when(state->long_term, "Setup_Snow_Variables"); }

// The grid computations below work on the watershed's cells; with N at 0 they have nothing to
// do.
void veska_sim::main_BuildCheckConnectivity() {}

void veska_sim::Read_celldepdis_Locations() {
  not_built_when(state->in_celldepdis_location, "Read_celldepdis_Locations");
}

void veska_sim::main_calc_slopes() {}

void veska_sim::main_calc_slopes_2_Sides() {}

void veska_sim::main_setup_hmet_elevation_adjustments() {
  not_built_when(state->orogvar_hmet, "main_setup_hmet_elevation_adjustments");
}

void veska_sim::main_precip_hmet_init() {
  not_built_when(state->rain_from_file != 0 || state->long_term != 0, "main_precip_hmet_init");
}

void veska_sim::main_infil_init() {
  not_built_when(state->job.infiltration_method, "main_infil_init");
}

void veska_sim::main_set_start_time_info() {
  not_built_when(state->long_term, "main_set_start_time_info");
}

void veska_sim::main_yrm_init() { not_built_when(state->yrm, "main_yrm_init"); }

void veska_sim::compute_OV_VOLSTART() {}

void veska_sim::main_timeseries_init() {}

void veska_sim::main_channel_init() { not_built_when(state->chan_explicit, "main_channel_init"); }

void veska_sim::main_update_stream_head_bound() {
  not_built_when(state->head_bound, "main_update_stream_head_bound");
}

// The run flag stays clear, so the time loop makes one pass.
void veska_sim::main_time_step_setup() {}

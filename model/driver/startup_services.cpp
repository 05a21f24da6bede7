#include <cstdio>

#include "veska_sim.h"

// The start-up readers and computations that the start-up sequence calls are not built yet;
// each says so when it is called.

namespace {

void not_built(const char* member) {
  std::fputs("veska: ", stderr);
  std::fputs(member, stderr);
  std::fputs(" is not built yet.\n", stderr);
}

}  // namespace

void veska_sim::main_startup() {}

void veska_sim::malloc_basic_constituents(int64_t, int64_t, int64_t, int64_t) {
  not_built("malloc_basic_constituents");
}

void veska_sim::Read_Overland_Contaminants() { not_built("Read_Overland_Contaminants"); }

void veska_sim::Read_Sediments() { not_built("Read_Sediments"); }

void veska_sim::Read_Theta_Locations() { not_built("Read_Theta_Locations"); }

void veska_sim::Read_BMPs() { not_built("Read_BMPs"); }

void veska_sim::Read_New_Streams() { not_built("Read_New_Streams"); }

void veska_sim::Setup_Superlink_Info() { not_built("Setup_Superlink_Info"); }

void veska_sim::Setup_Drain_Info() { not_built("Setup_Drain_Info"); }

void veska_sim::Setup_GIPL() { not_built("Setup_GIPL"); }

void veska_sim::Read_NWSRFS_Model() { not_built("Read_NWSRFS_Model"); }

void veska_sim::Setup_NWSRFS_Ret() { not_built("Setup_NWSRFS_Ret"); }

void veska_sim::Read_OrogVar_HMET() { not_built("Read_OrogVar_HMET"); }

void veska_sim::Setup_Snow_Variables() { not_built("Setup_Snow_Variables"); }

void veska_sim::main_BuildCheckConnectivity() { not_built("main_BuildCheckConnectivity"); }

void veska_sim::Read_celldepdis_Locations() { not_built("Read_celldepdis_Locations"); }

void veska_sim::main_calc_slopes() { not_built("main_calc_slopes"); }

void veska_sim::main_calc_slopes_2_Sides() { not_built("main_calc_slopes_2_Sides"); }

void veska_sim::main_setup_hmet_elevation_adjustments() {
  not_built("main_setup_hmet_elevation_adjustments");
}

void veska_sim::main_precip_hmet_init() { not_built("main_precip_hmet_init"); }

void veska_sim::main_infil_init() { not_built("main_infil_init"); }

void veska_sim::main_set_start_time_info() { not_built("main_set_start_time_info"); }

void veska_sim::main_yrm_init() { not_built("main_yrm_init"); }

void veska_sim::compute_OV_VOLSTART() { not_built("compute_OV_VOLSTART"); }

void veska_sim::main_timeseries_init() { not_built("main_timeseries_init"); }

void veska_sim::main_channel_init() { not_built("main_channel_init"); }

void veska_sim::main_update_stream_head_bound() { not_built("main_update_stream_head_bound"); }

void veska_sim::main_time_step_setup() { not_built("main_time_step_setup"); }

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

void veska_sim::Read_Dikes() { not_built_when(state->dike_map, "Read_Dikes"); }

void veska_sim::Read_Wetlands() { not_built_when(state->wetlands_table_on, "Read_Wetlands"); }

void veska_sim::Read_OV_Boundary() { not_built_when(state->ov_boundary, "Read_OV_Boundary"); }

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

void veska_sim::Read_BMPs() { not_built_when(state->ov_BMP, "Read_BMPs"); }

void veska_sim::Setup_Superlink_Info() { not_built("Setup_Superlink_Info"); }

void veska_sim::Setup_Drain_Info() { not_built("Setup_Drain_Info"); }

void veska_sim::Setup_GIPL() {
  if (state->options.permafrost_gipl == 0 && state->options.multi_layer_infil_gipl == 0) return;
  Read_Permafrost_Mask();
  if (err.stop == 1) throw -1;
  err.message << "The permafrost soil table reader (Read_Permafrost_Soil) is not built yet.\n";
  throw 400;
}

void veska_sim::main_setup_hmet_elevation_adjustments() {
  if (state->long_term == 0) return;
  // The band assignment is what the member is for; without it the bands stay unset.
  err.message << "The elevation bands of the cells cannot be assigned: "
                 "Assign_Elevation_Bands_to_Cells is not built yet.\n";
  throw 400;
}

void veska_sim::main_yrm_init() { not_built_when(state->yrm, "main_yrm_init"); }


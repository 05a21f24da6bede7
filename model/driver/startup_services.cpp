/*
 * Connects the start-up members of veska_sim to the free functions that do the work, passing the
 * run's own state and, where needed, err, the mapping tables, the nutrient module or the superlink
 * network. The members keep nothing themselves: what one step changes stays in those shared
 * objects for the next. A few add control of their own, such as an early return, a stop check
 * between two readers or nutrient steps around an allocation.
 */
#include <cstdio>

#include "aquatic_environment.h"
#include "bmp_structures.h"
#include "constituent_balances.h"
#include "constituent_datasets.h"
#include "constituent_inputs.h"
#include "constituent_registry.h"
#include "drain_network.h"
#include "elevation_series.h"
#include "land_exchange.h"
#include "link_node_datasets.h"
#include "lumped_links.h"
#include "lumped_models.h"
#include "map_datasets.h"
#include "mapping_table.h"
#include "nutrient_initial_conditions.h"
#include "nutrient_states.h"
#include "model_state.h"
#include "permafrost_profile.h"
#include "output_files.h"
#include "pipe_network_startup.h"
#include "sediment_inputs.h"
#include "soil_moisture_hotstart.h"
#include "soil_tables.h"
#include "superlink_setup.h"
#include "veska_sim.h"

// The start-up members that the start-up sequence calls, each a call of its subsystem's step.

void veska_sim::main_startup() {}

// The leading :: selects the free function; without it the name would find this member, which
// takes no arguments.
void veska_sim::main_mapwrite_startfiles() { ::main_mapwrite_startfiles(*state, err); }

void veska_sim::main_write_openlinknodedatasets() {
  ::main_write_openlinknodedatasets(*state, err);
}

void veska_sim::main_write_open_constituentdatasets() {
  ::main_write_open_constituentdatasets(*state, err);
}

// No graphics windows in this build.
void veska_sim::main_init_Graphics() {}

void veska_sim::init_ov_constituent_mb() { ::init_ov_constituent_mb(*state, err); }

void veska_sim::Read_Sacramento() { read_sacramento(*state, err); }

void veska_sim::Read_Conceptual_GW() { read_conceptual_gw(*state, err); }

void veska_sim::Setup_Sacramento_Links() { setup_sacramento_links(*state, err); }

void veska_sim::Setup_conceptual_gw_Links() { setup_conceptual_gw_links(*state, err); }

void veska_sim::Read_Old_Streams() { read_old_streams(*state, err); }

void veska_sim::ReadSMHotstart() { read_sm_hotstart(*state, err); }

// Dereferences nutrient_main, which must therefore exist before malloc_basic_constituents sizes
// the nutrient grid, since the sequence calls this reader first.
void veska_sim::ntraq_ReadAqEnv_ov() {
  ::ntraq_ReadAqEnv_ov(*state, err, state->nutrient_main->aqenv);
}

void veska_sim::ntr_ReadOVNtrInit() {
  ::ntr_ReadOVNtrInit(*state, err, *mtable, *state->nutrient_main);
}

// Gets no err, and the sequence runs it without a check_stop.
void veska_sim::ntr_ReadGWNtrInit() { ::ntr_ReadGWNtrInit(*state, *mtable); }

void veska_sim::ntr_ReadDLVSoils() {
  ::ntr_ReadDLVSoils(*state, *mtable, *state->nutrient_main);
}

void veska_sim::ntraq_ReadAqEnv_st() {
  ::ntraq_ReadAqEnv_st(*state, *mtable, state->nutrient_main->aqenv);
}

void veska_sim::ntr_ReadSTNtrInit() {
  ::ntr_ReadSTNtrInit(*state, err, *mtable, *state->nutrient_main);
}

// Works on the same superlink object as Read_Drain_Pipe_Network, which runs next and finds
// whatever this reader left in it.
void veska_sim::Read_Superlink() { read_superlink_network(*state, err, superlink); }

int64_t veska_sim::ReadOVPumps() {
  main_var_struct& s = *state;
  // Without the option the result is 0 and no file is touched. With it, the mask must already have
  // been read, as it is passed on.
  if (s.options.ov_pump == 0) return 0;
  return elev_series->pmReadOVPumpFile(s.options.ov_pump_file, s.mask, s.job.rows, s.job.cols);
}

void veska_sim::Read_Drain_Pipe_Network() { read_drain_pipe_network(*state, err, superlink); }

// The nutrient call sizes the module's overland state first, since its species arrays become
// the first rows of the constituent tables, and binds it to the tables afterwards.
void veska_sim::malloc_basic_constituents(int64_t n, int64_t cells, int64_t nutrient_call) {
  // A nutrient_call of 0 skips both nutrient steps and leaves just the table allocation. get()
  // only lends the module's pointer, which is null when no module was created.
  if (nutrient_call != 0) nutrient_grid_malloc(*state);
  ::malloc_basic_constituents(*state, err, n, cells, nutrient_call,
                              nutrient_arrays_of(state->nutrient_main.get()));
  if (nutrient_call != 0) nutrient_grid_bind(*state);
}

void veska_sim::Read_Overland_Contaminants() { read_overland_contaminants(*state, err, *mtable); }

void veska_sim::Read_Sediments() {
  // The reader receives the opening of the sediment files as a callback, so it decides if and when
  // they are opened.
  read_sediments(*state, err, *mtable, [this] { main_opensedfiles(); });
}

void veska_sim::main_opensedfiles() { ::main_opensedfiles(*state, err); }

void veska_sim::Read_BMPs() { read_bmps(*state, err, *mtable); }

void veska_sim::Setup_Superlink_Info() { ::Setup_Superlink_Info(*state, err); }

void veska_sim::Read_Superlink_Junc_Locations() { ::Read_Superlink_Junc_Locations(*state, err); }

void veska_sim::Read_Superlink_Node_Locations() { ::Read_Superlink_Node_Locations(*state, err); }

void veska_sim::Setup_Drain_Info() { setup_drain_info(*state, err); }

void veska_sim::Setup_GIPL() {
  // Either option is enough to need the permafrost data; with both at 0 nothing is read.
  if (state->options.permafrost_gipl == 0 && state->options.multi_layer_infil_gipl == 0) return;
  Read_Permafrost_Mask();
  // The sequence checks for a stop only after the whole of Setup_GIPL, so this test keeps the soil
  // reader from running after a failed mask.
  if (err.stop == 1) throw -1;
  Read_Permafrost_Soil();
}

void veska_sim::Read_Permafrost_Soil() {
  // Lives for this one call and reports through the run's err.
  subsurface_soil_tables readers(err);
  read_permafrost_soil(*state, err, *mtable, readers);
}

void veska_sim::main_yrm_init() { ::main_yrm_init(*state, err); }


// The records the channel, pipe-network and point-input kernels of the time loop take, filled
// from the model state.
#pragma once

#include "breakpoint_tables.h"
#include "chan_point_input.h"
#include "ex_flow_route.h"
#include "lateral_inflow.h"
#include "tile_drain.h"
#include "xsec_update.h"

class elevseries;
class timeseries;
struct drain_var_struct;
struct err_struct;
struct main_var_struct;

// Tile drains of the SUPERLINK network.
tile_pipe_cells tile_pipe_cells_of(const main_var_struct& s);
tile_pipes tile_pipes_of(const main_var_struct& s);
tile_grid_cells tile_grid_cells_of(const main_var_struct& s);
// Tile drains of the plain drain network.
tile_pipe_cells tile_pipe_cells_of(const drain_var_struct& d);
tile_pipes tile_pipes_of(const drain_var_struct& d);
tile_grid_cells tile_grid_cells_of(const main_var_struct& s, const drain_var_struct& d);
tile_exchange_options tile_exchange_options_of(const main_var_struct& s);

// The bed update of the erodible breakpoint sections at an event's end.
breakpoint_table_set breakpoint_table_set_of(const main_var_struct& s);
xsec_sand_state xsec_sand_state_of(const main_var_struct& s);
xsec_update_options xsec_update_options_of(const main_var_struct& s);

// The channel point-input file's arrays and schedule.
chan_point_arrays chan_point_arrays_of(main_var_struct& s);
chan_point_schedule chan_point_schedule_of(main_var_struct& s);

// The channel routing step over dt seconds: the overland cells beside the channel, the lateral
// exchange, the lakes as the router sees them, the step's inputs and the router's options.
chan_overland_cells chan_overland_cells_of(main_var_struct& s);
lateral_inflow_options lateral_inflow_options_of(main_var_struct& s, double dt);
// The lakes' seepage fields are filled only when the lakes seep (see chan_lakes_seep).
chan_lake_state chan_lake_state_of(main_var_struct& s);
bool chan_lakes_seep(const main_var_struct& s);
// The head boundary's own outlet release is the step's to set. `series` and `elev_series` are
// the run's stores that the structures and point sources read.
chan_step_inputs chan_step_inputs_of(main_var_struct& s, err_struct& err, double dt,
                                     const timeseries* series, const elevseries* elev_series);
chan_route_options chan_route_options_of(main_var_struct& s, double dt, long overbank_links,
                                         chan_lake_state* lakes);

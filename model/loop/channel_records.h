// The records the channel, pipe-network and point-input kernels of the time loop take, filled
// from the model state.
#pragma once

#include "breakpoint_tables.h"
#include "chan_point_input.h"
#include "tile_drain.h"
#include "xsec_update.h"

struct drain_var_struct;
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

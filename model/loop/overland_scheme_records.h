// The records the overland routing schemes take, filled from the model state. They hold
// pointers into the state's arrays and are built per routing step, as the step counters and
// the sweep order change from step to step.
#pragma once

#include "ade_routing.h"
#include "explicit_routing.h"
#include "overland_fluxes.h"
#include "overland_scheme_views.h"

struct main_var_struct;

overland_grid overland_grid_of(main_var_struct& s);
overland_depths overland_depths_of(main_var_struct& s);
overland_outlet overland_outlet_of(main_var_struct& s);
overland_dikes overland_dikes_of(main_var_struct& s);
overland_lakes overland_lakes_of(main_var_struct& s);
overland_wetlands overland_wetlands_of(main_var_struct& s);
overland_boundaries overland_boundaries_of(main_var_struct& s);
overland_scheme overland_scheme_of(main_var_struct& s);

ade_state ade_state_of(main_var_struct& s);
overland_snow overland_snow_of(main_var_struct& s);
overland_flow_blocks overland_flow_blocks_of(main_var_struct& s);
ade_options ade_options_of(const main_var_struct& s);

explicit_inputs explicit_inputs_of(main_var_struct& s);

// The records the infiltration and soil-water steps hand their kernels, filled from the model
// state.
#pragma once

#include "green_ampt.h"
#include "green_ampt_redistribution.h"

struct main_var_struct;

green_ampt_state green_ampt_state_of(main_var_struct& s);
green_ampt_soil green_ampt_soil_of(const main_var_struct& s);
green_ampt_options green_ampt_options_of(const main_var_struct& s);
redistribution_layers redistribution_layers_of(main_var_struct& s);

// The records the permafrost step hands the heat model and its moisture coupling, filled from
// the model state.
#pragma once

#include "permafrost_model.h"

struct main_var_struct;

permafrost_cells permafrost_cells_of(main_var_struct& s);
gipl_state gipl_state_of(main_var_struct& s);
gipl_options gipl_options_of(const main_var_struct& s);

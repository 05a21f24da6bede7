// The Richards columns of the model state as the retention functions take them. The Richards
// solver, the unsaturated-zone update and the groundwater step all hand over the same arrays.
#pragma once

#include "richards_soil.h"

struct main_var_struct;

richards_column_views richards_column_views_of(main_var_struct& s);

// The run's map header and grid as the mapping-table readers take them, from the model state.
#pragma once

#include "mapping_table.h"

struct main_var_struct;

index_map_frame index_map_frame_of(main_var_struct& s);

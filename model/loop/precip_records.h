// Where the event start and the start-up scan of the precipitation file put an event block.
#pragma once

#include "precip_file.h"

struct main_var_struct;

precip_event_block precip_event_block_of(main_var_struct& s);

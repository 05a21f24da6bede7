// The channel kernels' views of the channel arrays of the model-state record.
#pragma once

#include "channel_network.h"

struct main_var_struct;

chan_network channel_network_of(main_var_struct& mv);
chan_node_state channel_node_state_of(main_var_struct& mv);
chan_grid_stream channel_grid_stream_of(main_var_struct& mv);

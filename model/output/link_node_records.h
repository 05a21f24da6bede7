// The channel network of the model state as the link/node datasets list it.
#pragma once

#include "link_node_format.h"

struct main_var_struct;

link_node_network link_node_network_of(const main_var_struct& s);

// The outer model's XY boundary output at start-up and at every hydrograph output step.
#pragma once

struct main_var_struct;

// Sets up the output points and opens the XY files when XY output is configured: overland
// depths always, groundwater heads with a groundwater simulation, stream flows with channels.
void init_xy_output(main_var_struct& s);

// One row of every open XY output for the current simulation time.
void do_xy_output(main_var_struct& s);

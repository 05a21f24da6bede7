// The wet start of a run: the initial overland depth from a depth hotstart map or a uniform
// water-surface elevation, and the initial snow water equivalent from a map or one value.
#pragma once

struct err_struct;
struct main_var_struct;

// Resets the overland-routing step counter and sets `h` (with its copies `h_old` and
// `hold_ov`), `snowdepth` and `snowdepth_m` and the snow- and water-present flags. An initial
// snow in a run that is not long-term stops with 400: only long-term runs keep snow.
void ReadOVHotstart(main_var_struct& s, err_struct& err);

// Groundwater seeping out of the ground where the water table stands above the surface, run
// by the infiltration step after (or, for Richards columns, before) the method's kernel.
#pragma once

struct main_var_struct;
struct err_struct;

// R: Green-Ampt with redistribution, M: multi-layer Green-Ampt, S: Richards columns.
enum class seepage_variant { redistribution, multi_layer, richards };

// Moves the step's seepage (dt seconds) between the water table and the ponded depths of the
// cells that may seep, booking it in the seepage totals; nothing happens unless some cell's
// water table reached the surface.
void seepage_pass(main_var_struct& s, seepage_variant v, double dt, err_struct& err);

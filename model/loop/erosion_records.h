#pragma once

// The erosion and channel sediment kernels' records, filled from the model state for one step.

#include "channel_sediment.h"
#include "soil_erosion.h"
#include "wash_load.h"

struct main_var_struct;

// Overland erosion over a routing step of dt seconds.
erosion_grid erosion_grid_of(const main_var_struct& s, double dt);
erosion_sediment erosion_sediment_of(main_var_struct& s);
erosion_lakes erosion_lakes_of(main_var_struct& s);
// The sediment-bound books are kept only while their arrays exist.
erosion_books erosion_books_of(main_var_struct& s);

// Channel sand and wash load over a channel routing step of dt seconds.
chan_sand_state chan_sand_state_of(main_var_struct& s);
chan_sand_options chan_sand_options_of(const main_var_struct& s, double dt);
chan_wash_state chan_wash_state_of(main_var_struct& s);
chan_wash_lakes chan_wash_lakes_of(main_var_struct& s);
chan_wash_options chan_wash_options_of(const main_var_struct& s, double dt);

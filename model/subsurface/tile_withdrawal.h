// The water that tile drains took from the groundwater, out of the aquifer cells it came from.
#pragma once

#include <cstdint>

// For cells 1 to `cells`: lowers the water table `head` by the cell's tile volume (m3) over
// porosity x `cell_area`, never below `bottom`. What a cell cannot give stays in `tile_volume`
// as the cell's debt, taken at a later call once water has reached the cell, so that the
// aquifer in the end loses what the pipes received. Returns the volume taken (m3).
double withdraw_tile_volume(int64_t cells, double cell_area, const double* bottom,
                            const double* porosity, double* head, double* tile_volume);

struct main_var_struct;

// The run's tile volumes (`vol_tile_grid`, both networks) out of its aquifer, the volume taken
// added to `gw_tile_taken_volume`; nothing without a tile volume grid or an aquifer.
void take_tile_water(main_var_struct& s);

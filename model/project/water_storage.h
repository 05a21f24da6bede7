// The water stored on the surface, in the channels and as snow, each summed the one way that
// every balance of the run uses it.
#pragma once

#include <cstdint>

struct main_var_struct;

// Water on the overland grid (m3). Cells of channel lakes are left out; with overland lakes a
// lake cell counts nothing here; with both kinds of lake nothing is counted and, when `warn`,
// a warning is printed for every cell.
double surface_storage(const main_var_struct& s, bool warn);

// Water of the overland lakes (m3): (level of the cell's lake - ground) x cell area over their
// cells; 0 without overland lakes or when channel lakes are simulated too.
double overland_lake_storage(const main_var_struct& s);

// Water in the channel links that are neither structure, lake nor flooded (m3).
double channel_storage(const main_var_struct& s);

// Snow on the ground and intercepted (when snow has fallen) and melt water waiting to reach the
// surface (long-term runs), over the cells outside channel lakes (m3).
double snow_storage(const main_var_struct& s);
double melt_storage(const main_var_struct& s);

// Water in the five Sacramento storages over the watershed (m3); the storages are in mm.
double sacramento_storage(const main_var_struct& s);

// Sacramento water in transit (m3): infiltrated since its last update, and released as base flow
// but not yet handed to the channels.
double sacramento_transit(const main_var_struct& s);

// The same two for the slow and fast conceptual groundwater stores (held in mm).
double conceptual_storage(const main_var_struct& s);
double conceptual_transit(const main_var_struct& s);

// Water in the aquifer above its bottom, over every active cell (m3); 0 without groundwater flow.
double groundwater_storage(const main_var_struct& s);

// Water (m) the saturated column of cell i holds under the table `head`, with the storage
// coefficients the groundwater step solves with: the aquifer's porosity, under the Green-Ampt
// soil methods the soil's porosity where the table lies in the soil-moisture zone, and 1 above
// the ground.
double groundwater_column(const main_var_struct& s, int64_t i, double head);

// A cell array that the run did not allocate reads as 0.
inline double cell_value(const double* values, int64_t i) {
  return values != nullptr ? values[i] : 0.0;
}

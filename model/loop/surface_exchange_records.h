// The records of the surface exchanges outside the routing schemes (boundary conditions, BMP
// structures, the extent of the overland lakes, canopy interception), filled from the model
// state once per step.
#pragma once

#include "bmp_structures.h"
#include "boundary_conditions.h"
#include "lake_extent.h"
#include "rain_interception.h"

struct main_var_struct;
class timeseries;

overland_xy_input overland_xy_input_of(main_var_struct& s, const timeseries* series);
overland_boundary_cells overland_boundary_cells_of(main_var_struct& s);
overland_boundary_totals overland_boundary_totals_of(main_var_struct& s);
overland_depth_roughness overland_depth_roughness_of(main_var_struct& s);

olake_totals olake_totals_of(main_var_struct& s);

bmp_cells bmp_cells_of(main_var_struct& s);
// The run must have its BMP record.
bmp_store bmp_store_of(main_var_struct& s);

interception_cells interception_cells_of(main_var_struct& s);
interception_rates interception_rates_of(main_var_struct& s);
interception_season interception_season_of(const main_var_struct& s);
interception_snow interception_snow_of(const main_var_struct& s);

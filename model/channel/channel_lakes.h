// Channel lakes: each lake's stored volume turned into a level, an area and a set of inundated
// overland cells, the lookups in a lake's stage tables, and the depth map with lake depths.
#pragma once

#include <cstdint>

class gFILE;
struct err_struct;
struct main_var_struct;

// The lakes and the overland cells they cover, as views of the model-state arrays (not owned).
// Lake arrays run from 1 to nlakes, cell arrays from 1 to ncells.
struct chan_lake_arrays {
  long nlakes = 0;
  long* numpts = nullptr;
  long*** lake_search = nullptr;  // [lake][1 row, 2 column][point], in flooding order
  double* lake_volume = nullptr;
  double* lake_elev = nullptr;
  double* lake_area = nullptr;
  double* prevlake_volume = nullptr;
  long* lake_cells = nullptr;
  double* lake_in_dv = nullptr;  // added to
  long* yes_static_lake = nullptr;
  long* yes_defined_curve_lake = nullptr;
  long* numrate = nullptr;
  double** lake_rate_volume = nullptr;  // [lake][point]
  double** lake_rate_elev = nullptr;
  double** lake_rate_area = nullptr;
  // Grid.
  double w = 0.0;  // cell size, m
  long ncells = 0;
  long rows = 0;  // bounds of mask; search points outside them belong to no cell
  long cols = 0;
  const double* elev = nullptr;
  long** mask = nullptr;
  double* h = nullptr;
  long* lake_mask = nullptr;
  long* new_flooded_grid = nullptr;
  // Groundwater: cells under a lake take boundary code 7 and get their own back when drained.
  long gw_switch = 0;
  long* gwbound = nullptr;
  long* og_gwbound_type = nullptr;
  // Constituents [constituent][cell] and [constituent][lake], 1 .. ncon.
  long con_switch = 0;
  long ncon = 0;
  double** ov_conc = nullptr;
  double** ov_mass = nullptr;
  double** lake_mass = nullptr;
  double** lake_conc = nullptr;
  double** lake_ov_inflow_mass = nullptr;
  // Sediment classes 1 .. nsed: the overland volumes [cell][class][slot] (slot 2 suspended,
  // 3 deposited), the sand flag per class and the volume received per lake [lake][class].
  long sed_switch = 0;
  long nsed = 0;
  double*** vol_sed = nullptr;
  const long* sand = nullptr;
  double** sed_vol_overland_to_lake = nullptr;
  gFILE* summary = nullptr;          // the maximum-extent warning is also written here when set
  int64_t* extent_warned = nullptr;  // the run's once-only flag of that warning
};

// Views of the run's channel lakes, with the overland constituents (channel transport on) and
// the overland sediment (its record present) that a flooded cell hands to its lake.
chan_lake_arrays channel_lakes_of(main_var_struct& s);

// Levels, areas and inundated cells from the lakes' volumes. A lake that reaches a cell of
// another lake stores 4000 in err and calls main_err; the driver ends the run after the step.
void lake_calcs(chan_lake_arrays& lakes, err_struct* err);
// The run's lakes (nothing without channel lakes).
void lake_calcs(main_var_struct& s, err_struct& err);

// y at x in the lake's tables x[lake][1..n], y[lake][1..n]; `zero_based` is false for every
// caller. Out of range: a warning and the end value; no interval found: an error line and 0.
double lake_rating_curve_interpolator(long lake, double x, long n, double** x_table,
                                      double** y_table, bool zero_based);

// h_dep = h, and with the channel-lake switch the lake depth in every cell a lake covers.
void GetAllDepths(long nlakes, long*** lake_search, const double* elev, long** mask,
                  const double* lake_elev, const long* lake_cells, long ncells, const double* h,
                  double* h_dep, long chan_lake_switch, const long* numpts, const long* lake_mask);
// The run's depth map.
void GetAllDepths(main_var_struct& s);

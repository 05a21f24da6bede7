// Green-Ampt infiltration into a homogeneous soil, one step for every active cell. Arrays are
// per cell from index 1 (element 0 spare); lengths in m, times in s.
#pragma once

#include <cstdint>

// Advances the cumulative infiltrated depth F by the implicit Green-Ampt equation, limits the
// rate to the water on the surface and takes it from h; rate is returned in cm/h. Channel cells
// (with the channel switch) and dry cells infiltrate nothing. Head-boundary cells of types 2, 3
// and 9 (with the boundary switch) keep their depth and add what infiltrates (m3) to
// *boundary_volume. K (m/s), psi (m), porosity and theta_i are per cell; the per-soil-index
// arrays, the soil index, the two map switches and the lake switch and marker are not read.
void inf_gna(int64_t n, double dt, const double* soil_K, const double* soil_psi, double* h,
             const long* soil_index, const double* theta_i, double* F, double* rate, int64_t K_map,
             const double* K, int64_t psi_map, const double* psi, int64_t olake_flag,
             const long* olake_marker, int64_t area_reduction, const double* area_factor,
             const double* porosity, int64_t channel_flag, const long* channel_marker,
             int64_t boundary_flag, const long* boundary_type, double* boundary_volume,
             double cell_size);

// The arrays of inf_gna's step for a grid without the boundary switch, with the switches
// folded in: area_factor is nullptr without area reduction, channel_marker without the
// channel switch. cell_area in m2.
struct green_ampt_cells {
  double dt = 0.0;
  double* h = nullptr;
  const double* theta_i = nullptr;
  double* F = nullptr;
  double* rate = nullptr;
  const double* K = nullptr;
  const double* psi = nullptr;
  const double* porosity = nullptr;
  const double* area_factor = nullptr;
  const long* channel_marker = nullptr;
  double cell_area = 0.0;
};

// inf_gna's step for the cells first..last alone, on the calling thread: the same arithmetic
// for each cell, so that a caller can take the grid in blocks of its own and follow each block
// with a pass of its own while the block is in the caches.
void green_ampt_range(const green_ampt_cells& cells, int64_t first, int64_t last);

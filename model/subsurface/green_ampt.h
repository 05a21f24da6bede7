// Green-Ampt infiltration into a homogeneous soil, one step for every active cell. Arrays are
// per cell from index 1 (element 0 spare); lengths in m, times in s.
#pragma once

#include <cstdint>

// The per-cell water inf_gna moves: h and F are read and written, the rate (cm/h) written, and
// head-boundary cells add what infiltrates (m3) to *boundary_volume.
struct green_ampt_state {
  double* h = nullptr;  // m
  double* F = nullptr;  // cumulative infiltrated depth, m
  double* rate = nullptr;
  double* boundary_volume = nullptr;
};

// The soil inf_gna reads per cell: K (m/s), psi (m), porosity and theta_i; the area factors,
// channel markers and boundary types are read only when their switch is on.
struct green_ampt_soil {
  const double* theta_i = nullptr;
  const double* K = nullptr;
  const double* psi = nullptr;
  const double* area_factor = nullptr;
  const double* porosity = nullptr;
  const long* channel_marker = nullptr;
  const long* boundary_type = nullptr;
};

struct green_ampt_options {
  int64_t area_reduction = 0;
  int64_t channel_flag = 0;
  int64_t boundary_flag = 0;
  double cell_size = 0.0;  // m
};

// Advances the cumulative infiltrated depth F by the implicit Green-Ampt equation, limits the
// rate to the water on the surface and takes it from h. Channel cells (with the channel switch)
// and dry cells infiltrate nothing. Head-boundary cells of types 2, 3 and 9 (with the boundary
// switch) keep their depth and pass what infiltrates to the boundary volume.
void inf_gna(int64_t n, double dt, const green_ampt_state& state, const green_ampt_soil& soil,
             const green_ampt_options& opt);

// inf_gna's step for the cells first..last alone, on the calling thread: the same arithmetic
// for each cell, so that a caller can take the grid in blocks of its own and follow each block
// with a pass of its own while the block is in the caches. Only for a run without the boundary
// switch: blocks on several threads could not share the boundary volume in cell order.
void green_ampt_range(double dt, const green_ampt_state& state, const green_ampt_soil& soil,
                      const green_ampt_options& opt, int64_t first, int64_t last);

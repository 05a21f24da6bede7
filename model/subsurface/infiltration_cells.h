// What the redistribution and multi-layer infiltration steps share of a cell's surroundings:
// the switches and markers that decide whether and where a cell infiltrates. A pointer whose
// switch is off may be null; per-cell arrays run from index 1.
#pragma once

#include <cstdint>

struct infiltration_surroundings {
  int64_t area_reduction = 0;
  const double* area_factor = nullptr;
  int64_t channel_flag = 0;
  const long* channel_marker = nullptr;
  int64_t boundary_flag = 0;
  const long* boundary_type = nullptr;
  double* boundary_volume = nullptr;  // m3, grows by what head-boundary cells pass on
  double cell_size = 0.0;             // m
  int64_t long_term = 0;
  int64_t snow_flag = 0;
  const long* snow_cover = nullptr;  // 1 where snow covers the cell
  int64_t cfgi_flag = 0;
  const double* cfgi = nullptr;
  double cfgi_threshold = 83.0;
  int64_t frozen_soil = 0;
  const double* liquid_fraction = nullptr;
  const long* gw_saturated = nullptr;  // 1 where the water table reaches the soil surface
};

// Overland boundary cells of these types keep their depth; what infiltrates leaves the run there.
inline bool is_head_boundary(long type) { return type == 2 || type == 3 || type == 9; }

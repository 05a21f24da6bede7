// Canopy interception of rain: the cell rainfall rates become throughfall rates until each
// cell's interception storage is full.
#pragma once

#include <cstdint>

// The seasonal reduction of the storage, the same for every cell of the step.
struct interception_season {
  bool seasonal = false;
  int64_t spring = 0, fall = 0, summer_start = 0, summer_end = 0;
  int64_t month = 1;
  double latitude = 0.0;
};

// The canopy of the active cells 1..cell_count: storage capacities and coverage fractions,
// the cumulative interception (mm) and the channel lakes, whose cells intercept nothing.
struct interception_cells {
  int64_t cell_count = 0;
  const double* icep_stor = nullptr;
  const double* icep_coef = nullptr;
  double* icep_dep = nullptr;
  double cell_size = 0.0;  // m
  int64_t chan_lakes = 0;
  const long* lake_mask = nullptr;
};

// The cell rainfall rates and the throughfall rates made of them, mm/h.
struct interception_rates {
  const double* ri = nullptr;
  double* ri_eff = nullptr;
};

// With canopy snow on, precipitation at or below `pxtemp` (C) is snow and passes through to
// the snow canopy.
struct interception_snow {
  int64_t snow_canopy_intercept = 0;
  const double* temper_gridded = nullptr;
  double pxtemp = 0.0;
};

// One step of `step` seconds; the total volume (m3) grows by what the cells intercept.
void rain_intercept(double step, const interception_cells& cells, const interception_rates& rates,
                    double& total_volume, const interception_season& season,
                    const interception_snow& snow);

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

// Rates in mm/h, capacities and the cumulative interception in mm, `step` in seconds; the
// total volume (m3) grows by what the cells intercept. Arrays from 1. With canopy snow on,
// precipitation at or below `pxtemp` is snow and passes through to the snow canopy.
void rain_intercept(int64_t cell_count, double step, const double* icep_stor,
                    const double* icep_coef, const double* ri, double* ri_eff, double* icep_dep,
                    double& total_volume, double cell_size, const interception_season& season,
                    int64_t chan_lakes, const long* lake_mask, int64_t snow_canopy_intercept,
                    const double* temper_gridded, double pxtemp);

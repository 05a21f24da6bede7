#include "rain_interception.h"

#include <algorithm>

#include "evapotranspiration.h"

void rain_intercept(int64_t cell_count, double step, const double* icep_stor,
                    const double* icep_coef, const double* ri, double* ri_eff, double* icep_dep,
                    double& total_volume, double cell_size, const interception_season& season,
                    int64_t chan_lakes, const long* lake_mask, int64_t snow_canopy_intercept,
                    const double* temper_gridded, double pxtemp) {
  const double f =
      seasonal_rs_factor(season.seasonal, season.spring, season.fall, season.summer_start,
                         season.summer_end, season.month, season.latitude);
  const double area = cell_size * cell_size;
  for (int64_t i = 1; i <= cell_count; ++i) {
    if (snow_canopy_intercept != 0 && temper_gridded != nullptr && pxtemp >= temper_gridded[i]) {
      ri_eff[i] = ri[i];
      continue;
    }
    if (ri[i] < 0.0) {
      ri_eff[i] = 0.0;
      continue;
    }
    if (chan_lakes != 0 && lake_mask != nullptr && lake_mask[i] > 0) {
      ri_eff[i] = ri[i];
      continue;
    }
    const double capacity = icep_stor[i] / f;
    const double coverage = icep_coef[i] / f;
    const double room = std::max(0.0, capacity - icep_dep[i]);
    const double d = ri[i] * step / 3600.0;
    double intercepted = 0.0;
    if (room > d) {
      ri_eff[i] = 0.0;
      intercepted = d;
    } else {
      // Only the rain that passed the store can be caught by the coverage.
      double passed = d;
      if (room > 0.0) {
        intercepted = room;
        passed = d - room;
      }
      ri_eff[i] = passed / step * 3600.0 * (1.0 - coverage);
      intercepted += coverage * passed;
    }
    icep_dep[i] += intercepted;
    total_volume += intercepted * area / 1000.0;
  }
}

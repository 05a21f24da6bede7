/*
 * Splits each cell's rain for one step into intercepted depth and throughfall rate, adding the
 * first to the running depth and volume and writing the second to ri_eff.
 */
#include "rain_interception.h"

#include <algorithm>

#include "evapotranspiration.h"

void rain_intercept(double step, const interception_cells& cells, const interception_rates& rates,
                    double& total_volume, const interception_season& season,
                    const interception_snow& snow) {
  const double* icep_stor = cells.icep_stor;
  const double* icep_coef = cells.icep_coef;
  double* icep_dep = cells.icep_dep;
  const long* lake_mask = cells.lake_mask;
  const double* ri = rates.ri;
  double* ri_eff = rates.ri_eff;
  const double* temper_gridded = snow.temper_gridded;
  const bool canopy_snow = snow.snow_canopy_intercept != 0;
  const double pxtemp = snow.pxtemp;
  const bool lakes = cells.chan_lakes != 0;
  const double f =
      seasonal_rs_factor(season.seasonal, season.spring, season.fall, season.summer_start,
                         season.summer_end, season.month, season.latitude);
  const double area = cells.cell_size * cells.cell_size;
  for (int64_t i = 1; i <= cells.cell_count; ++i) {
    // Snow and lake cells pass their rate on unchanged and add nothing to the interception depth
    // or volume.
    if (canopy_snow && temper_gridded != nullptr && pxtemp >= temper_gridded[i]) {
      ri_eff[i] = ri[i];
      continue;
    }
    if (ri[i] < 0.0) {
      ri_eff[i] = 0.0;
      continue;
    }
    if (lakes && lake_mask != nullptr && lake_mask[i] > 0) {
      ri_eff[i] = ri[i];
      continue;
    }
    // The seasonal factor divides both storage and coverage, so a larger factor means less
    // interception.
    const double capacity = icep_stor[i] / f;
    const double coverage = icep_coef[i] / f;
    // The depth can exceed the capacity, because coverage goes on adding to it after the store is
    // full; without the floor the room would turn negative.
    const double room = std::max(0.0, capacity - icep_dep[i]);
    // Rate to depth: 30 mm/h over 60 s is 0.5 mm.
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
      // With d = 0.5 mm, room 0.2 and coverage 0.1, 0.3 mm passes the store and 0.27 mm reaches
      // the ground, a rate of 16.2 mm/h over 60 s. Intercepted are 0.2 + 0.03 = 0.23 mm.
      ri_eff[i] = passed / step * 3600.0 * (1.0 - coverage);
      intercepted += coverage * passed;
    }
    icep_dep[i] += intercepted;
    // Millimetres times square metres over 1000 give cubic metres: 0.23 mm on 900 m2 adds 0.207.
    total_volume += intercepted * area / 1000.0;
  }
}

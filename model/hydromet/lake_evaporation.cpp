/*
 * Takes one hour of evaporation out of each lake, with a rate built from wind, humidity, vapour
 * pressure and a coefficient that falls as the lake area grows. The state version gathers the
 * lakes and the current weather and hands them to the other, which calls lake_calcs last because
 * that step works from the reduced volumes.
 */
#include "lake_evaporation.h"

#include <algorithm>
#include <cmath>

#include "channel_lakes.h"
#include "err_struct.h"
#include "model_state.h"

// T = 0 gives 6.11 and T = 20 about 19.9.
double sat_vapor_pressure(double T) { return 6.11 * std::exp(17.3 * T / (273.3 + T)); }

void lake_evap(chan_lake_arrays& lakes, double wind, double T, double rh, double* total,
               double* cumulative_lake_evap, err_struct* err) {
  const double wind_run = 0.001 * wind * 86400.0;  // km/day
  const double pressure = sat_vapor_pressure(T);
  // Lakes are few; summing them in lake order keeps the total the same on any thread count.
  double step = 0.0;
  for (long i = 1; i <= lakes.nlakes; ++i) {
    const double area = lakes.lake_area[i];
    // The floor of 1e-6 km2, one square metre, keeps the negative power finite for a lake of no
    // area.
    const double km2 = std::max(area / 1000000.0, 1e-6);
    const double coeff = 1.69e-4 * std::pow(km2, -0.05);
    const double rate = (1.0 - rh / 100.0) * (coeff * wind_run) * pressure;  // cm/day
    // A rate of 0.48 cm/day is 0.02 cm in an hour, which over 10000 m2 takes 2 m3.
    const double v = area * (rate / 24.0) / 100.0;
    double& volume = lakes.lake_volume[i];
    // Capped at what the lake holds, so the totals count only water that was there.
    const double taken = volume > v ? v : volume;
    volume = volume > v ? volume - v : 0.0;
    cumulative_lake_evap[i] += taken;
    step += taken;
  }
  *total += step;
  lake_calcs(lakes, err);
}

void lake_evap(main_var_struct& s, err_struct& err) {
  if (s.chan_lakes == 0 || s.num_lakes < 1) return;
  chan_lake_arrays lakes = channel_lakes_of(s);
  lake_evap(lakes, s.hmet_wind_speed, s.hmet_temperature, s.hmet_rel_humidity, &s.lake_evap_total,
            s.cumulative_lake_evap.data(), &err);
}

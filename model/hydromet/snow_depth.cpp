/*
 * Treats the pack as old snow plus the snowfall of this step: it compacts the old part, lays the
 * new part on top and merges both into one depth, density and temperature. Nothing is remembered
 * between calls, so the caller must pass back the depth, density, snow temperature and air
 * temperature left by the last one. Water is summed in mm and snow in cm until depth returns to
 * metres at the end.
 */
#include "snow_depth.h"

#include <cmath>

void Calculate_Snow_Depth_NWSRFS_Method(int64_t, double swe, double& depth, double layer_water,
                                        double melt, double t, double dh, double precip,
                                        double& snow_temp, double& density, double& prev_temp,
                                        double mbase) {
  constexpr double kTiny = 1e-16;
  if (swe <= kTiny) {
    depth = 0.0;
    snow_temp = 0.0;
    density = 0.0;
    prev_temp = t;
    return;
  }
  const double rho = (100.0 * depth <= kTiny || density <= kTiny) ? 0.0 : density;
  const bool snowfall = t <= mbase && precip > kTiny;
  // The swe passed in already contains this step's snowfall, which is taken out so that only older
  // snow is compacted.
  double w = snowfall ? 1000.0 * swe - precip : 1000.0 * swe;
  if (w < 1e-6) w = 0.0;
  const double wl = 1000.0 * (layer_water + melt);
  const double c5 = wl > kTiny ? 2.0 : 0.0;
  const double cx = rho > 0.15 ? 23.0 : 0.0;
  const double ts = snow_temp;
  const double cd = 0.005 * c5 * dh * std::exp(0.1 * ts - 0.9 * cx * (rho - 0.15));
  const double b = 0.026 * dh * std::exp(0.08 * ts - 21.0 * rho);
  const double bw = 0.1 * b * w;
  const double rho_c = w > 0.0 ? rho * std::exp(cd) * (std::exp(bw) - 1.0) / bw : 0.0;
  const double dc = rho_c > kTiny ? 0.1 * w / rho_c : 0.0;
  const double rho_n = t <= -15.0 ? 0.05 : 0.05 + 0.0017 * std::pow(t + 15.0, 1.5);

  double dn = 0.0;
  double new_depth = dc;
  double new_density = rho_c;
  if (t <= mbase) {
    dn = 0.1 * precip / rho_n;
    new_depth = dc + dn;
    new_density = dc > kTiny ? 0.1 * (w + precip) / new_depth : rho_n;
  }
  // The cap stretches the depth so that the water stays the same: 10 cm at 0.66 become 11 cm at
  // 0.6.
  if (new_density > 0.6) {
    new_depth = new_depth * new_density / 0.6;
    new_density = 0.6;
  }

  double new_ts = snow_temp;
  if (w <= kTiny || dc <= kTiny || w + wl < kTiny || dc + dn < kTiny) {
    new_ts = t;
  } else if (std::fabs(dc - dn) >= 1e-5) {
    // Layers of nearly equal thickness keep the old temperature, because dc - dn is a divisor
    // below.
    const double fl = wl / (w + wl);
    const double k = 0.0442 * std::exp(5.181 * rho_c);
    const double cs = 2.1e6 * rho_c * (1.0 - rho_c - fl) + 4.2e6 * fl;
    const double alpha = std::sqrt(cs * 3.14159 / (2.0 * k * 3600.0 * dh));
    double dt = t - prev_temp;
    if (prev_temp > kTiny && t > kTiny) {
      dt = std::fabs(dt);
    } else if (prev_temp > kTiny) {
      dt = t;
    }
    const double a = 0.01 * alpha;
    const double tsc = dn > kTiny
                           ? ts + dt * (std::exp(-a * dn) - std::exp(-a * dc)) / (a * (dc - dn))
                           : ts + dt * (1.0 - std::exp(-a * dc)) / (a * dc);
    new_ts = (t * dn + tsc * dc) / (dc + dn);
  }
  if (new_ts > 0.0) new_ts = 0.0;

  depth = new_depth / 100.0;
  density = new_density;
  snow_temp = new_ts;
  prev_temp = t;
}

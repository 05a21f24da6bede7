/*
 * Passes snowfall through the canopy cell by cell: part of it is caught, the held snow sublimates,
 * and in warm air some slides to the ground pack. Snowfall and canopy capacity are in mm, while
 * the store, the pack and both per-cell outputs are in metres of water, hence the factors of 1000.
 * The three steps share one store and run in that order, each limited by what the one before left.
 */
#include "canopy_snow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTiny = 1e-16;
constexpr double kRadius = 0.0005;              // particle radius, m
constexpr double kIceDensity = 916.7;           // kg/m3
constexpr double kLatentSublimation = 2.832e6;  // J/kg
constexpr double kMolecularWeight = 18.01;
constexpr double kGasConstant = 8313.0;
constexpr double kAirConductivity = 0.024;
constexpr double kDryAirConstant = 287.0;
constexpr double kAirViscosity = 1.3e-5;  // m2/s
constexpr double kUnloadingRate = 5.8e-5;

// Sublimation (m of water) of a store of `load` mm over `dt` seconds.
double sublimation(double load, double smax, double lai, double albedo, double solar, double wind,
                   double t, double rh, double dt) {
  const double tk = t + 273.15;
  const double qp = 3.14159 * kRadius * kRadius * (1.0 - albedo) * solar;
  // The in-canopy wind factor 1 - 0.6 h / h is 0.4 wherever the height is defined.
  const double uc = wind * std::exp(-0.9 * lai * 0.4);
  const double re = 2.0 * kRadius * uc / kAirViscosity;
  const double sh = 1.79 + 0.606 * std::sqrt(re);
  const double nu = sh;
  const double es = 611.15 * std::exp(22.452 * (tk - 273.16) / (tk - 0.61));
  const double rho_v = 0.622 * es / (kDryAirConstant * tk);
  const double dv = 2.06e-5 * std::pow(tk / 273.0, 1.75);
  const double omega = (1.0 / (kAirConductivity * tk * nu)) *
                       (kLatentSublimation * kMolecularWeight / (kGasConstant * tk) - 1.0);
  const double dmdt = (6.28318 * kRadius * (rh / 100.0 - 1.0) - qp * omega) /
                      (kLatentSublimation * omega + 1.0 / (dv * rho_v * sh));
  const double mass = 4.188786666666666 * kIceDensity * kRadius * kRadius * kRadius;
  const double vs = dmdt / mass;
  // Relatively more of a thin load is exposed: a full canopy gives 0.01, a load of 1/32 of smax
  // gives 0.04. Both load and smax must be positive.
  const double ce = 0.01 * std::pow(load / smax, -0.4);
  // Mass loss makes vs negative, so the sign is turned to return a positive loss. A gain comes out
  // negative, and the caller ignores it.
  return -ce * load * vs * dt / 1000.0;
}

}  // namespace

double canopy_leaf_area(int64_t month, double lai_min, double lai_max) {
  // Months outside 4 to 10, even invalid ones, fall through to the minimum.
  if (month >= 5 && month <= 9) return lai_max;
  if (month == 4 || month == 10) return 0.5 * (lai_min + lai_max);
  return lai_min;
}

void canopy_interception_sublimation_and_drip(int64_t cell_count, double dt, double cell_size,
                                              int64_t month, double pxtemp,
                                              const canopy_snow_cells& c, double& sublimated_volume,
                                              int64_t& snow_present) {
  const double area = cell_size * cell_size;
  bool held = false;
  for (int64_t i = 1; i <= cell_count; ++i) {
    // Cleared before the skips below, so that a skipped cell does not keep the previous step's
    // amounts.
    c.Sublimated_from_Canopy[i] = 0.0;
    c.Drip_from_Canopy[i] = 0.0;
    if (c.SHD[i] < kTiny || c.LAI_Max[i] < kTiny) continue;
    double& p = c.precip[i];
    double& store = c.Intercepted_Snow[i];
    if (p <= kTiny && store <= kTiny) continue;
    const double lai = canopy_leaf_area(month, c.LAI_Min[i], c.LAI_Max[i]);
    const double smax = 4.4 * lai;
    const double t = c.temperature[i];
    if (p > kTiny && pxtemp >= t) {
      const double i0 = 1000.0 * store;
      // A canopy without capacity (a leafless month) lets its snow fall with the snowfall.
      const double fill = smax > kTiny ? 1.0 - std::exp(-p / smax) : 1.0;
      // For a leaf area of 2, smax is 8.8 mm; 8.8 mm of snow on an empty canopy leaves about 3.9
      // mm caught. If the store exceeds a capacity that has shrunk with the month, `taken` turns
      // negative and the excess goes back to the snowfall and the pack.
      const double caught = std::clamp(i0 + 0.7 * (smax - i0) * fill, 0.0, smax);
      const double taken = std::min(caught - i0, p);
      p -= taken;
      if (c.intercepted_volume != nullptr) *c.intercepted_volume += taken / 1000.0 * area;
      store = (i0 + taken) / 1000.0;
      // The rain-to-surface step has already put this snowfall on the ground pack.
      c.swe[i] = std::max(0.0, c.swe[i] - taken / 1000.0);
    }
    if (store > kTiny && smax > kTiny) {
      double e = sublimation(1000.0 * store, smax, lai, c.albedo[i], c.solar[i], c.wind[i], t,
                             c.humidity[i], dt);
      if (e > kTiny) {
        e = std::min(e, store);
        store -= e;
        sublimated_volume += e * area;
        c.Sublimated_from_Canopy[i] = e;
      }
    }
    const double tk = t + 273.15;
    if (tk > 273.16) {
      // At 2.01 degrees and a step of 3600 s, about 0.42 mm slides off, or the whole store if that
      // is less.
      const double moved = std::min((tk - 273.16) * kUnloadingRate * dt / 1000.0, store);
      store -= moved;
      c.swe[i] += moved;
      c.Drip_from_Canopy[i] = moved;
    }
    if (store > kTiny) held = true;
  }
  // The flag is only ever raised here; clearing it is left to the caller.
  if (held) snow_present = 1;
}

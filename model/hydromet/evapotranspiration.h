#pragma once

// Evapotranspiration: each cell's surface energy balance solved for the ground temperature,
// with the potential and actual rates by Penman-Monteith or the Deardorff bulk method.

#include <cstdint>

struct main_var_struct;

// Saturation vapour pressure (kPa) at a temperature in kelvin.
double Es(double kelvin);

// Liquid fraction of soil water at a ground temperature (K), with retention exponent b and
// bubbling head psi_b (m, negative).
double calculate_soil_ice(double kelvin, double unused, double b, double psi_b);

// Multiplier of the canopy resistance by hour of day (0 to 24).
double canopy_resistance_ratio(int64_t hour);

// Multiplier of the canopy resistance by month (1 without the seasonal option).
double seasonal_rs_factor(bool seasonal, int64_t spring, int64_t fall, int64_t summer_start,
                          int64_t summer_end, int64_t month, double latitude);

// The step's basin-wide weather and the clock's date.
struct et_station {
  double pressure = 0.0;     // millibar
  double temperature = 0.0;  // C
  double wind = 0.0;         // m/s
  double humidity = 0.0;     // percent
  double cloud_cover = 0.0;  // tenths
  double direct = 0.0;       // W/m2; 9999 or more: not measured
  double diffuse = 0.0;      // W/m2
  int64_t year = 0, month = 0, day = 0, hour = 0;
  int64_t record_count = 0;  // 3 at the run's first step
};

// Fills pot_et and pot_aet (cm/s), the ground temperatures Ts (K) and the remaining ground
// heat flux fTs (kW/m2) of every active cell; returns the air temperature.
double evapo_trans(main_var_struct& s, const et_station& w);

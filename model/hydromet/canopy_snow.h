// Snowfall caught by the forest canopy, sublimation of the caught snow and its unloading onto
// the ground pack when the air is above freezing.
#pragma once

#include <cstdint>

// Per-cell inputs and states of the canopy, arrays from 1.
struct canopy_snow_cells {
  const double* albedo = nullptr;       // albedo_w_snow
  const double* wind = nullptr;         // m/s
  const double* temperature = nullptr;  // degrees C
  const double* humidity = nullptr;     // %
  const double* solar = nullptr;        // inc_solar_rad, W/m2
  const double* SHD = nullptr;
  const double* LAI_Min = nullptr;
  const double* LAI_Max = nullptr;
  double* swe = nullptr;               // m, gives up what the canopy catches, gains the unloading
  double* Intercepted_Snow = nullptr;  // m of water
  double* Sublimated_from_Canopy = nullptr;
  double* Drip_from_Canopy = nullptr;
  double* precip = nullptr;              // mm of the step, loses what the canopy catches
  double* intercepted_volume = nullptr;  // run total (m3) of the snowfall caught, when given
};

// One snow step of `dt` seconds over cells 1..cell_count. The canopy wind factor is 0.4,
// so no vegetation height is read. Returns through `snow_present` (raised when a canopy still
// holds snow) and adds the sublimated volume (m3) to `sublimated_volume`.
void canopy_interception_sublimation_and_drip(int64_t cell_count, double dt, double cell_size,
                                              int64_t month, double pxtemp,
                                              const canopy_snow_cells& c, double& sublimated_volume,
                                              int64_t& snow_present);

// Leaf area of a canopy in the given month.
double canopy_leaf_area(int64_t month, double lai_min, double lai_max);

#pragma once

// The sun's position for a date and hour, the incidence of the direct beam on a cell's
// slope, a cell's radiation balance and the clear-sky noon reference. Angles in radians.

#include <cstdint>

// Day of the year in a 365-day year; 0 (after a message) for a month outside 0 to 12.
int64_t Julian_Day(int64_t year, int64_t month, int64_t day);
double Solar_Declination_Angle(int64_t day_of_year);
// 0 within 0.01 h of noon; 0 after a message for an hour outside 0 to 24.
double Hour_Angle(double hour);
double Sun_Zenith_Angle(double latitude_degrees, double hour_angle, double declination);
// Measured from north through east: pi at noon, below pi in the morning, above it after noon.
double Sun_Azimuth_Angle(double latitude_degrees, double hour_angle, double declination);
double Solar_Elevation_Angle(double hour_angle, double declination, double latitude_degrees);

// Surface azimuth of a cell from its slope components.
double Calculate_Aspect_of_Cell(double sx, double sy);
// Cosine of the beam's angle to the cell's normal (0 when negative), also stored at
// incidence[cell]; `latitude` in radians.
double Calculate_Aspect_Angle_To_Each_Cell_Duffie(int64_t cell, double* incidence, double sx,
                                                  double sy, double declination, double hour_angle,
                                                  double latitude);

// The radiation outputs of one cell (W/m2; eff_temp in K).
struct cell_radiation {
  double* R_short = nullptr;
  double* R_long = nullptr;
  double* inc_solar_rad = nullptr;
  double* eff_temp_gridded = nullptr;
};

// The sun of one radiation update, the same for every cell; a record hour of 24 reads hour 0.
struct sun_position {
  int64_t day_of_year = 0;
  int64_t hour = 0;
  double zenith = 0.0;  // radians
};

// What one cell's radiation balance reads of the cell: its weather (C, tenths of cloud cover,
// m of snow, millibar), canopy transmission tau, snow albedo, its row of 24 hourly shading
// flags (may be null: unshaded), the incidence factors by cell, leaf-area index and elevation.
struct cell_radiation_inputs {
  double air_temperature = 0.0;
  double cloud_cover = 0.0;
  double snowdepth = 0.0;
  double tau = 1.0;
  double albedo_w_snow = 0.0;
  const bool* shaded = nullptr;
  const double* incidence = nullptr;
  double vapour_pressure = 0.0;
  double lai = 0.0;
  double elevation = 0.0;  // m
};

// One cell's radiation balance for an update.
void Calculate_Radiation_Using_VESKA_Methods(int64_t cell, const cell_radiation_inputs& in,
                                             const sun_position& sun, const cell_radiation& out);

// Clear-sky short wave at noon-type reference on a horizontal surface; writes the horizontal
// incidence factor to incidence[slot + 1].
double Calculate_SW_Contribution(int64_t slot, int64_t month, int64_t day, int64_t hour,
                                 double latitude_degrees, double* incidence, double elevation);

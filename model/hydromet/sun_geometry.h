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
// Measured from north through east, between 0 and pi.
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

// One cell's radiation balance for an update. `shaded` is the cell's row of 24 hourly flags
// (may be null: unshaded); a record hour of 24 reads hour 0.
void Calculate_Radiation_Using_VESKA_Methods(
    int64_t cell, double air_temperature, double cloud_cover, double snowdepth, int64_t day_of_year,
    int64_t hour, double tau, double albedo_w_snow, const bool* shaded, const double* incidence,
    double zenith, double vapour_pressure, double lai, double elevation, const cell_radiation& out);

// Clear-sky short wave at noon-type reference on a horizontal surface; writes the horizontal
// incidence factor to incidence[slot + 1].
double Calculate_SW_Contribution(int64_t slot, int64_t month, int64_t day, int64_t hour,
                                 double latitude_degrees, double* incidence, double elevation);

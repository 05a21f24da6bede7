#pragma once

// The basin-wide distribution of one gage's weather over the cells: elevation bands 100 m
// apart with a lapse-rate profile, or one lapse rate; leaf-area index, canopy transmission,
// daily snow albedo and each cell's radiation balance.

#include <cstdint>

struct main_var_struct;

// Columns of a gage row of `Gage_XYZ_Lev_P_rh_c_w_t_qh` (gages from row 1).
enum gage_column : int {
  kGageX = 1,
  kGageY,
  kGageZ,
  kGageLev,
  kGageP,
  kGageRH,
  kGageC,
  kGageW,
  kGageT,
  kGageQh
};
// Columns of a level row of `El_T_P_e_es_LR` (levels 0 to nbands).
enum band_column : int { kBandEl = 1, kBandT, kBandP, kBandE, kBandEs, kBandLR };

// Index of the gage's level from its real level `Lev`. The start-up's band assignment and
// every update's profile take the same index, so that a gage just below a level boundary
// keeps the level elevations the cells were placed by.
int64_t gage_level_index(double level);

// Sets the level elevations from the gage level `kg` and each cell's band. False (nothing
// written) when kg is not a level 0 to nbands.
bool Assign_Elevation_Bands_to_Cells(int64_t cells, const double* elev, double band_height,
                                     double zmin, double gage_elevation, int64_t kg, int64_t nbands,
                                     long* LR_Num, double** band_table);

// Lapse rate of one level; writes P, e, es and LR of the row.
double Calculate_Lapse_Rate(double gage_pressure, double theta, double vapour_ratio,
                            double level_temperature, double previous_rate, double* row);

// Fills T, P, e, es and LR of every level from the gage values (humidity as a fraction).
void Distribute_Lapse_Rates(double band_height, double gage_elevation, int64_t kg, int64_t nbands,
                            double gage_temperature, double gage_pressure, double gage_humidity,
                            double** band_table);

struct cell_weather {
  double temperature = 0.0, humidity = 0.0, pressure = 0.0, cloud_cover = 0.0, wind = 0.0,
         vapour = 0.0, saturation = 0.0;
};

// A cell's values between the levels b - 1 and b of every gage's table.
cell_weather Interpolate_Gage_Data_Based_on_Bands(double zl, double zu, double z,
                                                  double*** band_tables, double** gages,
                                                  int64_t gage_count, int64_t b,
                                                  const double* distances, double cell_size);

void Calculate_Snow_Albedo_Values(int64_t cell, const double* alb, double* albedo_w_snow,
                                  const long* Hours_Since_Snow, const double* snowdepth,
                                  long* melt_occurred, int64_t hour_count,
                                  const double* temper_gridded, double* temper_gridded_sum);

double Calculate_LAI(int64_t month, double lai_max, double lai_min);

// Specific humidity (kg/kg) from degrees C, millibar and percent.
double Calculate_Specific_Humidity(double temperature, double pressure, double humidity);

// The record's values that the distribution takes besides the model state's arrays.
struct basin_record {
  int64_t month = 0, day = 0, hour = 0, day_of_year = 0;
  double zenith = 0.0, hour_angle = 0.0, declination = 0.0;
  double temperature = 0.0, pressure = 0.0, humidity = 0.0, cloud_cover = 0.0, wind = 0.0;
};

// Distributes the record over the active cells of the model state (see the state's weather,
// snow and radiation arrays).
void Determine_Variable_HMET_for_Entire_Basin(main_var_struct& s, const basin_record& r);

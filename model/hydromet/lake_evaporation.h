// Open-water evaporation of the channel lakes over one evapotranspiration step.
#pragma once

struct chan_lake_arrays;
struct err_struct;
struct main_var_struct;

// Saturation vapour pressure (mbar) of air at T degrees C.
double sat_vapor_pressure(double T);

// Takes one hour's mass-transfer evaporation (wind m/s, air temperature C, relative humidity
// percent) from every lake, at most its volume, adds it to each lake's cumulative_lake_evap and
// to *total, then brings levels and extents up to date with lake_calcs.
void lake_evap(chan_lake_arrays& lakes, double wind, double T, double rh, double* total,
               double* cumulative_lake_evap, err_struct* err);

// The run's lakes with the current hourly weather.
void lake_evap(main_var_struct& s, err_struct& err);

// The snowmelt step of long-term runs: each snowy cell melts by the model its card chooses,
// keeps its heat deficit and held water, updates its depth and passes the melt to its
// melt-water layers.
#pragma once

#include <cstdint>

struct main_var_struct;

// One snow step of `dt` seconds over the run's cells. Returns 1 while a processed cell still
// holds snow; raises `melt_present` when melt water waits in the layers.
int64_t snow_melt(main_var_struct& s, double dt);

// Every cell's six-slot precipitation history moves by one hour; slot 1 becomes 0.
void Adjust_SNOW_PRECIP_6HR(double* const* history, int64_t cell_count);

// Days between March 21 and the last day of the previous month (-21 in March from the 21st).
int64_t Calculate_day_since_March_21st(int64_t month, int64_t day);

// Seasonal adjustment of the melt factor (1 below latitude 54).
double Calculate_Av(double latitude, int64_t month, int64_t day, int64_t n);

// The antecedent temperature index after a step of `dh` hours at `t` degrees C; `ati_old`
// returns the previous index limited to 0.
void Adjust_Temperature_Indices(double tipm, double slot1, double dh, double t, double& ati,
                                double& ati_old);

// Water and heat of one cell's pack, in mm.
struct snow_accounting {
  double water = 0.0;    // held liquid water W
  double ice = 0.0;      // ice content
  double deficit = 0.0;  // heat deficit D
};
// The pack takes the water input up to its deficit and holding capacity; returns the outflow.
double Accounting_for_Water_and_Heat_Step_2_3_4(snow_accounting& a, double input, double capacity,
                                                double plwhc);

// Melt `m` (m) enters the six layers of a cell as a new wave; `depth` in m, `porosity` and
// `permeability` (cm2) of the pack, `snow_darcy` the conductivity (m/s) when 0 or more.
double Determine_Vertical_Percolation_Rate_Through_Snow(double m, double depth, double porosity,
                                                        double permeability, double snow_darcy);
void Create_Melt_Wave(double* const* layers, int64_t n, double m, double rate);

// The one-dimensional snow-pack model of a cell: densification and new snow set the pack's
// depth and density, liquid water moves down as kinematic waves, a cold layer refreezes water
// and the irreducible saturation evolves. Lengths in cm, times in s, densities in g/cm3.
#pragma once

#include <cstdint>

inline constexpr int kSnapWaveRows = 51;

// One call. `params` is the cell's parameter vector (slots 1..11), `st` its state record
// (slots 1..22) and `wave` its wave table (rows 1..51 of five values). `p` is the surface
// water input (cm), `ta` the air temperature (C), `h1` and `h2` further heat terms.
void SNAP(int64_t mode, double p, double ta, double rh, double wind, double h1, double h2,
          double* params, int64_t time_step, double* st, double* const* wave);

// The parameter vector of a cell that has become free of snow.
void Adjust_SNAP_VESKA_Params(int64_t cell, double* const* params, double porosity, double exponent,
                              double time_step);

// Age (s) at which a single front of volume `v` created at the surface reaches depth `zf`.
double snap_front_age(double zf, double c0, double n, double v);
// Depth (cm) of a single front of volume `v` at age `a`.
double depth_snap(double a, double c0, double n, double v);
// Wave coefficient of the pack from its permeability (cm2) and porosity.
double snap_wave_coefficient(double n, double permeability, double porosity);

// Properties of the sediment size classes: the viscosity of the water they settle in, their
// fall velocities, and the order the transport steps visit them in (fine classes first, then
// the sand classes, whose arrays keep one more slot after the last sand class).
#pragma once

#include <cstdint>

struct main_var_struct;

// Kinematic viscosity of water, m2/s, at `water_temp` degrees C (below 0 taken as 0).
double kinematic_viscosity(double water_temp);

// Dimensionless particle diameter of a particle of diameter d (m).
double dimensionless_diameter(double spec_grav, double d, double nu);

// Fall velocity, m/s, of a particle of `diameter_mm`: Stokes' law up to 0.1 mm, above it the
// dimensionless-diameter form.
double fall_velocity(double spec_grav, double diameter_mm, double nu);

struct sediment_class_counts {
  int64_t fine = 0;
  int64_t sand = 0;
};

// Splits classes 1..n at `sand_size` (mm; a class of exactly that size is sand): sand[k] is 1
// for a sand class and 0 for a fine one, and sed_class[1..fine] lists the fine classes in
// class order, sed_class[fine + 1..n] the sand classes. Both arrays hold n + 1 entries.
sediment_class_counts order_sediment_classes(int64_t n, const double* part_diam, double sand_size,
                                             long* sand, int64_t* sed_class);

// Class number of the i-th fine class (1..num_fine_classes) and of the i-th sand class
// (1..num_sand_classes) of the run; 0 for a position outside the run's classes.
int64_t fine_class(const main_var_struct& s, int64_t i);
int64_t sand_class(const main_var_struct& s, int64_t i);

// The slot after the last sand class of the sand arrays (ch_sand_vol, qs_out_chan_sand,
// qsmax, lake_depo_vol).
int64_t sand_slot(const main_var_struct& s);

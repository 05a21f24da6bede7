// Overland soil erosion of one routing step: rain splash and flow detachment lift soil of
// several size classes, the suspended classes cross the cell faces up to each face's transport
// capacity, part settles, what reaches the outlet leaves the grid and what reaches a channel
// lake is handed to it. Arrays are 1-based with element 0 spare; vol_sed [cell][class][slot]
// slots 1 soil change, 2 suspended, 3 deposited, 4 exported; sed_fract [cell][class][kind]
// kinds 1 parent soil, 2 suspended, 3 deposited, 0 the south faces' scratch.
#pragma once

#include <cstdint>

#include "sediment_scratch.h"

// The cells, their water and the outlet in the step.
struct erosion_grid {
  int64_t cells = 0;
  double dt = 0.0;  // s since the previous routing step
  double dx = 0.0;  // cell width, m
  const long* rightcon = nullptr;
  const long* belowcon = nullptr;
  const long* leftcon = nullptr;
  const long* abovecon = nullptr;
  const double* h = nullptr;
  const double* elev = nullptr;
  const double* qx = nullptr;    // east face discharge, m3/s, positive eastward
  const double* qy = nullptr;    // south face discharge, positive southward
  const double* rain = nullptr;  // mm/h
  const long* channel_cells = nullptr;
  int64_t outlet_cell = 0;
  double outlet_slope = 0.0;
  double outlet_discharge = 0.0;  // m3/s
  bool channel_routing = false;
  bool flow_block = false;
  const double* block_area_frac = nullptr;  // [cell]
  double* const* block_frac = nullptr;      // [cell][face 1 N, 2 E, 3 S, 4 W]
};

// The sediment classes, the erosion properties of the cells and the sediment state.
struct erosion_sediment {
  int64_t classes = 0;
  int64_t fine_classes = 0;
  int64_t formula = 0;               // transport-capacity formula 1..6; any other capacity is 0
  const double* diameter = nullptr;  // mm
  const double* spec_grav = nullptr;
  const double* sed_fall = nullptr;  // m/s
  const long* sed_class = nullptr;   // fine classes first, then the sands
  const long* sand = nullptr;        // 1 for a sand class
  const double* sed_K = nullptr;
  const double* splash_K = nullptr;
  const double* detach_coef = nullptr;
  const double* detach_crit = nullptr;
  const double* detach_exp = nullptr;
  double*** sed_fract = nullptr;
  double*** vol_sed = nullptr;
  double* qsx = nullptr;
  double* qsy = nullptr;
  double** ov_qsmax = nullptr;      // [cell][class], m3/s
  double** ov_qsconc = nullptr;     // [cell][class], m3
  double* outlet_export = nullptr;  // volume that left the grid in the call, all classes
};

// Channel lakes on the grid and what they exchange with it.
struct erosion_lakes {
  bool present = false;
  int64_t release = 0;                          // 0: nothing suspended leaves a lake onto land
  const long* lake_number = nullptr;            // [cell], > 0 inside a lake
  const double* surface = nullptr;              // water-surface elevation [lake]
  double** SS_conc_vol_lake = nullptr;          // [lake][fine ordinal]
  double** SS_vol_lake_to_overland = nullptr;   // [lake][fine ordinal]
  double** sed_vol_overland_to_lake = nullptr;  // [lake][class]
};

// Switches of the outputs and the step books read by the later steps.
struct erosion_books {
  bool max_sed_flux = false;
  bool net_sed_volume = false;
  bool vol_sed_susp = false;
  bool sediment_contam = false;
  double** ov_sed_vol_deposited = nullptr;  // [cell][class], class 0 the total
  double** ov_sed_vol_eroded = nullptr;
  double** ov_sed_vol_qsx = nullptr;
  double** ov_sed_vol_qsy = nullptr;
  double* ov_sed_outlet_volume = nullptr;  // [class]
};

// One call of the erosion kernel on the records.
void soil_erode(sediment_scratch& scratch, const erosion_grid& grid, const erosion_sediment& sed,
                const erosion_lakes& lakes, const erosion_books& books);

// The same call with the arguments in their documented order; the arguments that the kernel
// does not use are taken and ignored.
void soil_erode(sediment_scratch& scratch, long lake_release, double* sed_K, double*** sed_fract,
                double* diameter, double* spec_grav, double*** vol_sed, double* qx, double* qy,
                double* qsx, double* qsy, double** ov_qsmax, double** unused_12, double** ov_qsconc,
                long max_sed_flux, long net_sed_volume, long vol_sed_susp, double dt, double dx,
                long* belowcon, long* rightcon, double* h, double* unused_22, double* unused_23,
                long cells, long classes, double unused_26, double* rain, double* splash_K,
                double* detach_coef, double* detach_crit, double* detach_exp, long formula,
                long* unused_33, long* channel_cells, double* sed_fall, long chan_lakes_present,
                long* ov_lake_number, double* lake_surface, double* elev, double** unused_40,
                double* unused_41, long unused_42, double** SS_conc_vol_lake,
                double** SS_vol_lake_to_overland, double** unused_45, long fine_classes,
                long unused_47, long* sed_class, double** sed_vol_overland_to_lake, long* sand,
                long outlet_cell, double outlet_slope, double outlet_discharge,
                long channel_routing, double* outlet_export, long sediment_contam,
                double** ov_sed_vol_deposited, double** ov_sed_vol_eroded, double** ov_sed_vol_qsx,
                double** ov_sed_vol_qsy, double* ov_sed_outlet_volume, long* abovecon,
                long* leftcon, long ovr_flow_block, double* ovr_flow_block_area_frac,
                double** ovr_flow_block_frac);

// Rain-splash coefficients a and b of a rainfall rate in mm/h.
struct splash_band {
  double a;
  double b;
};
splash_band splash_coefficients(double rain);

// Transport capacity of one cell or face in the step, m3.
double Tc_Calculation(long formula, long cell, double S, double h, double q, double dt, double dx,
                      double*** sed_fract, const double* diameter, const double* spec_grav,
                      double sed_K, long classes, double volume_factor, double*** vol_sed,
                      double open_fraction);

// Rain splash of one cell; returns the volume lifted into suspension.
double Drainfall(long cell, double rain, double S, double h, double*** sed_fract, double*** vol_sed,
                 double dt, double dx, double K, double a, double b, long classes,
                 const long* channel_cells, double** ov_sed_vol_eroded);

// Flow detachment of one cell up to the capacity Tc; returns the volume lifted.
double Detachment_Calculation(long cell, double S, double h, double*** sed_fract, double*** vol_sed,
                              double dt, double dx, double coefficient, double exponent,
                              double critical, long classes, const long* channel_cells,
                              double** ov_sed_vol_eroded, double Tc, long flow_block,
                              const double* ovr_flow_block_area_frac);

// Median grain size of the cell's mobile material, micrometres.
double Search_D50(long cell, long classes, const double* diameter, double*** vol_sed,
                  double*** sed_fract);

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
  const double* qx = nullptr;  // east face discharge, m3/s, positive eastward
  const double* qy = nullptr;  // south face discharge, positive southward
  double dt = 0.0;             // s since the previous routing step
  double dx = 0.0;             // cell width, m
  const long* belowcon = nullptr;
  const long* rightcon = nullptr;
  const double* h = nullptr;
  int64_t cells = 0;
  const double* rain = nullptr;  // mm/h
  const long* channel_cells = nullptr;
  const double* elev = nullptr;
  int64_t outlet_cell = 0;
  double outlet_slope = 0.0;
  double outlet_discharge = 0.0;  // m3/s
  bool channel_routing = false;
  const long* abovecon = nullptr;
  const long* leftcon = nullptr;
  bool ovr_flow_block = false;
  const double* ovr_flow_block_area_frac = nullptr;  // [cell]
  double* const* ovr_flow_block_frac = nullptr;      // [cell][face 1 N, 2 E, 3 S, 4 W]
};

// The sediment classes, the erosion properties of the cells and the sediment state.
struct erosion_sediment {
  // What a cell takes where its own value is not above 1e-16.
  static constexpr double default_splash_K = 60.0;
  static constexpr double default_detach_coef = 2e-5;
  static constexpr double default_detach_exp = 1.0;
  static constexpr double default_detach_crit = 0.0;

  const double* sed_K = nullptr;
  double*** sed_fract = nullptr;
  const double* diameter = nullptr;  // mm
  const double* spec_grav = nullptr;
  double*** vol_sed = nullptr;
  double* qsx = nullptr;
  double* qsy = nullptr;
  double** ov_qsmax = nullptr;   // [cell][class], m3/s
  double** ov_qsconc = nullptr;  // [cell][class], m3
  int64_t classes = 0;
  const double* splash_K = nullptr;
  const double* detach_coef = nullptr;
  const double* detach_crit = nullptr;
  const double* detach_exp = nullptr;
  int64_t formula = 0;               // transport-capacity formula 1..6; any other capacity is 0
  const double* sed_fall = nullptr;  // m/s
  int64_t fine_classes = 0;
  const long* sed_class = nullptr;  // fine classes first, then the sands
  const long* sand = nullptr;       // 1 for a sand class
  double* outlet_export = nullptr;  // volume that left the grid in the call, all classes
};

// Channel lakes on the grid and what they exchange with it.
struct erosion_lakes {
  int64_t lake_release = 0;  // 0: nothing suspended leaves a lake onto land
  bool chan_lakes_present = false;
  const long* ov_lake_number = nullptr;         // [cell], > 0 inside a lake
  const double* lake_surface = nullptr;         // water-surface elevation [lake]
  double** SS_conc_vol_lake = nullptr;          // [lake][fine ordinal]
  double** SS_vol_lake_to_overland = nullptr;   // [lake][fine ordinal]
  double** sed_vol_overland_to_lake = nullptr;  // [lake][class]
};

// Switches of the outputs and the step books read by the later steps.
struct erosion_books {
  bool max_sed_flux = false;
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

// Rain-splash coefficients a and b of a rainfall rate in mm/h.
struct splash_band {
  double a;
  double b;
};
splash_band splash_coefficients(double rain);

// The cell a sub-operation works on: its number, slope and water depth.
struct erosion_cell {
  long cell = 0;
  double S = 0.0;
  double h = 0.0;
};

// What the transport capacity of a cell or face takes besides the grid and the sediment.
struct capacity_terms {
  double q = 0.0;  // unit discharge, m2/s
  double sed_K = 0.0;
  double volume_factor = 0.0;  // dt dx / (sg wd)
  double open_fraction = 1.0;
};

// Transport capacity of one cell or face in the step, m3.
double Tc_Calculation(const erosion_grid& g, const erosion_sediment& s, const erosion_cell& c,
                      const capacity_terms& t);

// The rain on a cell and its splash coefficients.
struct splash_terms {
  double rain = 0.0;  // mm/h
  double K = 0.0;
  double a = 0.0;
  double b = 0.0;
};

// Rain splash of one cell; returns the volume lifted into suspension.
double Drainfall(const erosion_grid& g, const erosion_sediment& s, const erosion_books& b,
                 const erosion_cell& c, const splash_terms& t);

// The flow detachment law of a cell and the capacity it may fill.
struct detachment_terms {
  double coefficient = 0.0;
  double exponent = 0.0;
  double critical = 0.0;  // shear stress, Pa
  double Tc = 0.0;        // m3
};

// Flow detachment of one cell up to the capacity Tc; returns the volume lifted.
double Detachment_Calculation(const erosion_grid& g, const erosion_sediment& s,
                              const erosion_books& b, const erosion_cell& c,
                              const detachment_terms& t);

// Median grain size of the cell's mobile material, micrometres.
double Search_D50(long cell, long classes, const double* diameter, double*** vol_sed,
                  double*** sed_fract);

// Vertical transport of dissolved constituent mass through the one to three soil layers under
// each overland cell, and first-order decay of one layer's dissolved mass. The transport takes its
// state and options records, the decay one record; their fields follow the kernel's argument
// order, and the arguments the scheme never reads are left out.
#pragma once

#include "soil_transport.h"

struct layered;

// The cell, soil and exchange arrays the column transport reads and writes.
struct soil_column_state {
  const double* bottomfav = nullptr;  // cm drained from the bottom of the column
  const long* ov_lake_index = nullptr;
  const long* yes_exfil = nullptr;
  const long* ov_lake_number = nullptr;
  const double* phi_map = nullptr;
  const double* L1L2_Flux = nullptr;  // cm from the top layer to the layer below
  double** soil_mass = nullptr;       // [cell][layer] of constituent c, g
  double** soil_conc = nullptr;       // [cell][layer], mg/kg
  double** dissolved_fraction = nullptr;
  double** soil_uptake_mass = nullptr;        // [c][cell]
  double* soil_layer_depth = nullptr;         // m per layer; rewritten per cell with layered soils
  double** soil_infil_mass = nullptr;         // [c][cell]
  double* soil_seep_down_mass = nullptr;      // [c]
  double* soil_seep_up_mass = nullptr;        // [c]
  double** soil_exfil_mass = nullptr;         // [c][cell]
  const double* soil_exfil_volume = nullptr;  // m3 per cell since the last soil step
  const double* theta_all = nullptr;
  double** gw_conc = nullptr;               // [row][cell], g/m3
  double** ov_bed_exchange_mass = nullptr;  // [c][cell]
  const long* ov_lake_cell_state = nullptr;
  const layered* layered_soil = nullptr;  // indexed by soiltype
  const long* soiltype = nullptr;
};

// Constituent c, the grid's size and the column's depths, counts and switches.
struct soil_column_options {
  long c = 0;
  long cells = 0;
  double soil_moist_depth = 0.0;  // cm
  long ov_lake_map = 0;
  long chan_lakes_present = 0;
  double top_layer_depth = 0.0;  // cm
  double mixing_depth = 0.0;     // cm
  long layers = 0;
  long redistribution = 0;
  double dx = 0.0;
  long water_table = 0;
  long gw_rows = 0;  // rows of gw_conc
  long static_conc = 0;
  long sediment_contam = 0;
  long first_nutrient = 0;  // 0 when there is none
  long layered_soils = 0;
  long soil_noflux = 0;
};

struct soil_decay_args {
  long c = 0;
  long cell = 0;
  long layer = 0;
  double* soil_decay_mass = nullptr;   // [c]
  double** soil_decay_coef = nullptr;  // [c][cell], 1/s
  double** soil_mass = nullptr;        // [cell][layer]
  double dt = 0.0;                     // s
  double** dissolved_fraction = nullptr;
  long static_conc = 0;
  double** soil_conc = nullptr;
  const double* phi_map = nullptr;
  const double* soil_layer_depth = nullptr;
  double dx = 0.0;
  long layered_soils = 0;
  const layered* layered_soil = nullptr;
  const long* soiltype = nullptr;
  long layers = 0;
};

// Removes first-order decay of the dissolved mass of one cell and layer, at most that mass.
void soil_first_order_decay(const soil_decay_args& a);

// Porosity of layer j of a column of n layers, and the soil concentration (mg/kg) of mass
// grams spread over a layer of that porosity and thickness (m) under a cell of area m2.
double soil_layer_porosity(long layered_soils, const layered* record, double phi, long j, long n);
double soil_layer_conc(double mass, double porosity, double thickness, double area);

// Layer count of a layered-soil cell: three when 1e-16 < mixing depth < first horizon (cm).
long layered_cell_layers(double mixing_depth, double first_horizon);

// Green-Ampt infiltration into a soil of three horizons, one step for every active cell, and
// the water content of the constituent soil layers kept by this method. Per-cell arrays run from
// index 1 (element 0 spare). The kernel works in cm and h; h and F are kept in m.
#pragma once

#include <cstdint>

#include "infiltration_cells.h"
#include "permafrost_model.h"
#include "soil_table_readers.h"

struct err_struct;

// The per-cell state one multi-layer step works on. A pointer whose switch is off may be null.
struct multi_layer_cells : infiltration_surroundings {
  int64_t n = 0;
  double dt = 0.0;  // s
  const long* soiltype = nullptr;
  double* F = nullptr;     // cumulative infiltrated depth, m
  double* rate = nullptr;  // cm/h
  double* h = nullptr;     // surface water depth, m
  double* Zf = nullptr;    // wetting-front depth, cm
  const layered_soil_table* soils = nullptr;
  double* const* theta_i = nullptr;  // [cell][horizon 1..3]
  int64_t permafrost_coupling = 0;   // either permafrost coupling card
  permafrost_links permafrost;       // read with the coupling only
};

// Newton iterations after which a cell's step is given up.
constexpr int64_t kMultiLayerNewtonLimit = 1000;

// One step: the front advances through the horizons with the harmonic-mean conductivity of the
// wetted depth, limited by the water on the surface. A cell whose iteration does not converge
// in kMultiLayerNewtonLimit iterations stops the run with 400 naming the (first such) cell. With
// the permafrost coupling each horizon's conductivity is reduced by the ice of its node.
void inf_gna_multi(const multi_layer_cells& c, err_struct& err);

// Water content and porosity of each constituent layer (1 to `layers`, 2 or 3) of cell i from
// the horizon 1 and 2 water depths A and B (cm), the water table (with its switch) and the
// layer thicknesses (m, by layer number); written to theta[i][L] and porosity[i][L].
void multi_theta(int64_t i, const double* A, const double* B, const double* wt_elev,
                 const double* ground, const double* thickness, int64_t water_table,
                 const layered_soil_table& soils, const long* soiltype, int64_t layers,
                 double* const* theta, double* const* porosity);

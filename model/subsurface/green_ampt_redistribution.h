// Green-Ampt infiltration with redistribution of the wetting front, one step for every active
// cell, and the water content of a constituent soil layer kept by this method. Per-cell arrays
// run from index 1 (element 0 spare); lengths in m, times in s unless a field says otherwise.
#pragma once

#include <cstdint>

#include "infiltration_cells.h"

// The per-cell state and parameters one redistribution step works on. Markers and switches
// follow the run's cards; a pointer whose switch is off may be null.
struct redistribution_cells : infiltration_surroundings {
  int64_t n = 0;
  double dt = 0.0;           // s
  int64_t step = 0;          // infiltration step of the event, 1 at its first step
  double* h = nullptr;       // surface water depth, m
  double* F = nullptr;       // cumulative infiltrated depth, m
  double* theta0 = nullptr;  // water content of the wetting front
  double* Fw = nullptr;      // depth held by the redistributing front, m
  double* theta_out = nullptr;
  double* rate = nullptr;         // cm/h
  long* front_state = nullptr;    // 0 one front, 1 new front just formed, 2 two fronts
  long* ponding_step = nullptr;   // step at which the surface saturated, 0 not yet
  long* redist_step = nullptr;    // last step that redistributed under a small supply
  long* uninterrupted = nullptr;  // last step of uninterrupted full infiltration
  const double* K = nullptr;      // m/s
  const double* psi = nullptr;    // m
  const double* porosity = nullptr;
  const double* theta_r = nullptr;
  const double* lambda = nullptr;
  const double* theta_i = nullptr;
  int64_t olake_flag = 0;
  const long* olake_marker = nullptr;
};

// One step: while the supply stays below the capacity all water enters and the front
// redistributes; above it the surface ponds and infiltration follows an explicit Green-Ampt rate,
// a new front on top of a redistributing one being tracked until it merges.
void INF_REDIST(const redistribution_cells& c);

// The soil water this method keeps, as the constituent layers see it: the upper and lower zone
// water depths A and B (cm; zones of depth D1 and from D1 to D2, cm), D0 the depth of the top
// constituent layer (cm), the layer thicknesses (m, by layer number) and, with the water-table
// switch, the water-table and ground elevations (m).
struct redistribution_layers {
  const double* A = nullptr;
  const double* B = nullptr;
  double D1 = 0.0;
  const double* phi = nullptr;
  double D2 = 0.0;
  double D0 = 0.0;
  const double* wt_elev = nullptr;
  const double* ground = nullptr;
  const double* thickness = nullptr;
  int64_t water_table = 0;
};

// The water content of constituent layer `layer` (1 to 3, of `layers`) of cell i.
double GAR_theta(int64_t i, int64_t layer, int64_t layers, const redistribution_layers& w);

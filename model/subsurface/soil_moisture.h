// Long-term soil-moisture accounting between and during rainfall, and the uniform initial soil
// moisture. Per-cell arrays run from index 1 (element 0 spare); soil water depths in cm.
#pragma once

#include <cstdint>

#include "permafrost_model.h"
#include "soil_table_readers.h"

struct err_struct;

// The per-cell state one accounting step works on. A pointer whose switch is off may be null.
struct soil_moisture_cells {
  int64_t n = 0;
  double dt = 0.0;                        // s
  const double* open_water_et = nullptr;  // potential rate from open water, cm/s
  const double* soil_et = nullptr;        // rate from the soil, cm/s
  double* recharge = nullptr;             // for the groundwater step, cm
  double* h = nullptr;                    // surface water depth, m
  double* soil_water = nullptr;           // A + B, cm
  double* A = nullptr;                    // upper zone water, cm
  double* B = nullptr;                    // lower zone water, cm
  const double* zone_depth = nullptr;     // D, soil above the water table, cm
  double* infiltrated = nullptr;          // since the previous step, m; reset to 0
  double* surface_evaporation = nullptr;  // cm, added to
  double* upper_drainage = nullptr;       // cm, added to
  double* lower_drainage = nullptr;       // cm, added to
  double* map_recharge = nullptr;         // cm, added to
  long* gw_saturated = nullptr;           // 1: no unsaturated zone
  const double* rainfall = nullptr;
  int64_t deardorff = 0;
  int64_t long_term = 0;
  int64_t snow_present = 0;
  const double* swe = nullptr;
  int64_t olake_flag = 0;
  const long* olake_marker = nullptr;
  int64_t channel_flag = 0;
  const long* channel_marker = nullptr;
  int64_t boundary_flag = 0;
  const long* boundary_type = nullptr;
  int64_t flow_block = 0;
  const double* flow_block_fraction = nullptr;
  int64_t frozen_soil = 0;
  const double* liquid_fraction = nullptr;
  double* infiltration_total = nullptr;  // m summed over cells, added to
  double* gw_et_total = nullptr;         // m summed over cells, added to

  // Green-Ampt with redistribution: per-cell soil, one upper-zone depth and one total depth.
  const double* porosity = nullptr;
  const double* theta_r = nullptr;
  const double* K = nullptr;  // m/s
  const double* lambda = nullptr;
  const double* field_capacity = nullptr;
  const double* wilting_point = nullptr;
  double upper_depth = 0.0;  // D1, cm
  double total_depth = 0.0;  // DT, cm

  // Multi-layer: the soil record of each cell (K in cm/h).
  const layered_soil_table* soils = nullptr;
  const long* soiltype = nullptr;
  int64_t permafrost_coupling = 0;
  permafrost_links permafrost;  // read with the coupling only
};

// One accounting step of the redistribution method; returns the evapotranspiration of the step,
// m summed over the cells.
double soil_moisture(const soil_moisture_cells& c);

// The same for the multi-layer method, with each zone's soil from the cell's horizons; with the
// permafrost coupling each horizon's conductivity is reduced by the ice of its node.
double soil_moisture_gna_multi(const soil_moisture_cells& c, err_struct& err);

// theta_i of every cell from one uniform value, kept 0.01 inside the residual content and the
// porosity of the cell.
void theta_init(int64_t n, double* theta_i, const double* porosity, const double* theta_r,
                double value);

// Soil parameters per soil type for the layered infiltration and Richards solvers, and the
// layered soil tables of the permafrost model.
#pragma once

#include <cstdint>

// One soil type, up to three layers; every per-layer field holds layers 1, 2 and 3 at
// indices 0, 1 and 2.
struct layered {
  double suction_head[3] = {};
  double hyd_cond[3] = {};
  double porosity[3] = {};
  double init_moisture[3] = {};
  double wilting_point[3] = {};
  double field_capacity[3] = {};
  double residual_sat[3] = {};
  double depth[3] = {};  // cm
  double pore_index[3] = {};
  double rich_col9[3] = {};        // stored negative
  double rich_last_col[3] = {};    // node spacing, in the unit of depth
  double rich_col8_11[4][3] = {};  // columns 8 to 11 of the second Richards form, per layer
  double cell_params[4] = {};
};

// Tables [layers][soils] and [soils][points], allocated by the permafrost soil-table reader
// with the 1-based allocators; the record releases whatever was allocated.
struct permalayered {
  permalayered() = default;
  ~permalayered();
  permalayered(const permalayered&) = delete;
  permalayered& operator=(const permalayered&) = delete;

  // Frees every allocated table and nulls its pointer; the counts stay.
  void release();

  double** Thick = nullptr;
  double** Tfr = nullptr;
  double** Wvol = nullptr;
  double** Wunf = nullptr;
  double** Tfr2 = nullptr;  // allocation name "Tfr" as well
  double** Bclv = nullptr;
  double** Cclv = nullptr;
  double** Cond_th = nullptr;
  double** Cond_fr = nullptr;
  double** Cvol = nullptr;
  int64_t* Dn_init_nums = nullptr;
  int64_t* Dn_nums = nullptr;
  int64_t* Dn_out_nums = nullptr;
  int64_t* Layer_nums = nullptr;  // layers of each class
  double** Dn_init = nullptr;
  double** T_init = nullptr;
  double** Dn_out = nullptr;
  double** Depth = nullptr;
  int64_t depth_count = 0;
  int64_t soil_count = 0;
  double* Q1 = nullptr;
  double* P1 = nullptr;
  int64_t** cell_address = nullptr;
};

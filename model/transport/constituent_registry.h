// The constituent registry: the one operation that grows the per-constituent arrays of the
// model state, and the channel constituent state built on it.
#pragma once

#include <cstdint>

#include "flex_array.h"

struct err_struct;
struct main_var_struct;

// The nutrient module's own arrays as the constituent tables take them: every pointer stays
// the module's, the tables adopt them as rows or members without owning them.
class nutrient_constituent_arrays {
 public:
  static constexpr int kSpecies = 9;
  static constexpr int kSoilPools = 13;

  virtual ~nutrient_constituent_arrays() = default;
  // rows[1..9], species order: the per-cell array of each aquatic species; kind 0 its
  // concentration, 1 its largest concentration, 2 its mass.
  virtual void species_rows(int64_t kind, double** rows) = 0;
  // rows[1..9]: the one overland dispersion array (the same storage nine times), which the
  // initial conditions fill.
  virtual void overland_dispersion_rows(double** rows) = 0;
  // Makes the soil-pool state: 13 pools of cells rows x layers + 1 columns.
  virtual void make_soil_state(int64_t cells, int64_t layers, int64_t richards,
                               main_var_struct& s) = 0;
  // members[1..13]: the soil-pool tables, in the module's order.
  virtual void soil_pools(double*** members) = 0;
  // rows[1..9], item order: the per-node stream array of each item; kind 0 concentration,
  // 1 mass, 2 the one stream dispersion array (the same storage nine times).
  virtual void stream_rows(int64_t kind, double** rows) = 0;
};

// Appends n constituents (the contaminant call, nutrient_call 0) or the nutrient constituents
// (nutrient_call 1: 9, or 13 with soil transport; n is then not used) behind those present.
// The first call also makes the per-cell work arrays. The nutrient call needs the module's
// arrays; without them (null) it ends start-up with 400.
void malloc_basic_constituents(main_var_struct& s, err_struct& err, int64_t n, int64_t cells,
                               int64_t nutrient_call, nutrient_constituent_arrays* module);

// Appends to a channel node table the nine stream rows of the given kind (0 concentration,
// 1 mass, 2 dispersion), adopted from the module, then extra_rows owned rows of 0 over
// `width` columns. Without the module's arrays (null) a nutrient run ends with 400.
void add_chan_arrays(main_var_struct& s, err_struct& err, nutrient_constituent_arrays* module,
                     int64_t kind, flex_array_2d<double>& array, int64_t extra_rows, int64_t width);

// With channel constituent transport: the per-node, lake and sediment-bound constituent
// arrays, the channel contaminant output file and the initial channel and lake values.
void setup_channel_contaminants(main_var_struct& s, err_struct& err,
                                nutrient_constituent_arrays* module);

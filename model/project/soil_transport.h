// The soil-column constituent transport object of a run: a copy of the layer water contents
// and two per-layer work arrays.
#pragma once

#include <cstdint>

#include "flex_array.h"

struct soil_column_state;
struct soil_column_options;

// The operations are defined with the soil-column kernels of the transport library.
class sct {
 public:
  sct() = default;
  sct(const sct&) = delete;
  sct& operator=(const sct&) = delete;

  // Sizes the table to cells rows of layers + 1 cells and both work arrays, all 0.
  void init(long cells, long layers, long redistribution_flag);
  // Copies THETA [cell][layer]; the first call sizes the object.
  void update_theta(long cells, long layers, long redistribution_flag, double** THETA);
  // Moves one constituent through the layers of every cell.
  void soil_contaminant_transport(const soil_column_state& st, const soil_column_options& o);

  flex_array_2d<double> theta;  // [cell][layer]
  int64_t num_cells = -1;       // -1 until the first refresh
  int64_t num_layers = 0;
  int64_t redistribution = 0;
  flex_array_1d<double> layer_water;
  flex_array_1d<double> interface_flux;
};

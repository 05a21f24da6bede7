// The soil-column constituent transport object of a run: a copy of the layer water contents
// and two per-layer work arrays. The transport itself comes with the transport subsystem.
#pragma once

#include <cstdint>

#include "flex_array.h"

class sct {
 public:
  sct() = default;
  sct(const sct&) = delete;
  sct& operator=(const sct&) = delete;

  flex_array_2d<double> theta;  // [cell][layer]
  int64_t num_cells = -1;       // -1 until the first refresh
  int64_t num_layers = 0;
  int64_t redistribution = 0;
  flex_array_1d<double> layer_water;
  flex_array_1d<double> interface_flux;
};

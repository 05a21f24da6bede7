#pragma once

// Reading and writing the per-constituent totals of the model-state record for the summaries:
// a total the run did not grow reads as 0 and takes no write.

#include <cstdint>

#include "constituent_rows.h"
#include "model_state.h"

namespace constituent_totals {

inline double get(flex_array_1d<double>& a, int64_t k) {
  return k >= 1 && k <= a.get_num_cells() ? a[k] : 0.0;
}
inline void set(flex_array_1d<double>& a, int64_t k, double value) {
  if (k >= 1 && k <= a.get_num_cells()) a[k] = value;
}
inline void add(flex_array_1d<double>& a, int64_t k, double value) {
  if (k >= 1 && k <= a.get_num_cells()) a[k] += value;
}

inline bool is_nutrient(con_type kind) {
  return kind == kNutrientConstituent || kind == kTransportModuleConstituent;
}

// A signed exchange adds to the inputs when positive, its magnitude to the outputs otherwise.
inline void book_signed(double value, double& in, double& out) {
  if (value > 0.0) {
    in += value;
  } else {
    out -= value;
  }
}

}  // namespace constituent_totals

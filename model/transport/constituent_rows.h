#pragma once

// Bounded access to the run's per-constituent tables: tables that the run's options never grow
// stay empty and must not be indexed.

#include <cstdint>

#include "model_state.h"

// The kind of constituent k; kConstituentNone outside the kind table.
inline con_type constituent_kind(const main_var_struct& s, int64_t k) {
  return k >= 1 && k <= s.constituent_type.get_num_cells() ? s.constituent_type.cells[k]
                                                           : kConstituentNone;
}

// The table when it holds row k, else null.
inline double** rows_upto(flex_array_2d<double>& table, long k) {
  return table.row_count >= k ? static_cast<double**>(table) : nullptr;
}

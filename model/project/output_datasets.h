// The grid and link/node datasets that the model-state record holds. The record only creates
// and destroys them; their writers come with the output subsystem.
#pragma once

#include <cstdint>

#include "flex_array.h"
#include "g_file.h"

class replace_io;

// One grid quantity written through a run (snow temperature, nutrient and constituent maps).
class output_2dg_dataset {
 public:
  explicit output_2dg_dataset(replace_io* rio);
  // An open per-step dataset (type 1) gets its end record before the handle closes.
  virtual ~output_2dg_dataset();
  output_2dg_dataset(const output_2dg_dataset&) = delete;
  output_2dg_dataset& operator=(const output_2dg_dataset&) = delete;

  gFILE fp;
  char base_name[1024] = {};
  char suffix[30] = {};
  char extension[30] = {};
  char dataset_name[100] = {};
  int64_t dataset_type = 0;
  int32_t trof_id = 0;
  double* source = nullptr;  // packed values of the active cells; not owned
  long** mask = nullptr;     // not owned
  double north = 0.0;
  double east = 0.0;
  double south = 0.0;
  double west = 0.0;
  int64_t rows = 0;
  int64_t cols = 0;
  double cell_size = 0.0;
  double nodata = -999.99;
  double factor = 1.0;
  int64_t digits = 0;
  int64_t step_number = 1;
  int64_t sum_cells = 0;
  int64_t sum_difference = 0;
  int64_t num_classes = 0;
  int64_t num_cells = 0;
  double** sum_source = nullptr;        // [cell][class]; not owned
  double** sum_source_other = nullptr;  // [cell][class]; not owned
  flex_array_1d<double> first_sums;
  flex_array_1d<double> second_sums;
  flex_array_1d<double> sum_diff;
};

// One link/node dataset; the output subsystem derives the writer from it.
class output_ln_dataset {
 public:
  output_ln_dataset() = default;
  virtual ~output_ln_dataset() = default;
  output_ln_dataset(const output_ln_dataset&) = delete;
  output_ln_dataset& operator=(const output_ln_dataset&) = delete;
};

// The grid and link/node datasets that the model-state record holds. The record only creates
// and destroys them; their writing members are defined with the writers of the output
// subsystem, so that this library does not depend on it.
#pragma once

#include <cstdint>

#include "flex_array.h"
#include "g_file.h"

class replace_io;
struct main_var_struct;

// One grid quantity written through a run (snow temperature, nutrient and constituent maps).
class output_2dg_dataset {
 public:
  explicit output_2dg_dataset(replace_io* rio);
  virtual ~output_2dg_dataset() = default;
  output_2dg_dataset(const output_2dg_dataset&) = delete;
  output_2dg_dataset& operator=(const output_2dg_dataset&) = delete;

  // Binds the packed source and copies the geometry; the edges come north, east, south, west.
  void init_data(double* values, long** cell_mask, double n, double e, double s, double w,
                 int64_t grid_rows, int64_t grid_cols, double no_data, double scale,
                 int64_t digit_count, double cell);
  // Binds a [cell][class] source whose per-cell class sums are written.
  void init_sed_2d_data(double** values, long** cell_mask, double n, double e, double s, double w,
                        int64_t grid_rows, int64_t grid_cols, double no_data, double scale,
                        int64_t digit_count, double cell, int64_t classes, int64_t cells);
  // As init_sed_2d_data, writing the difference of the two sources' sums.
  void init_sed_2d_diff_data(double** values, double** other, long** cell_mask, double n, double e,
                             double s, double w, int64_t grid_rows, int64_t grid_cols,
                             double no_data, double scale, int64_t digit_count, double cell,
                             int64_t classes, int64_t cells);
  // Stores the type and names and opens the dataset file (base + suffix); an open failure
  // throws the error record of the opener.
  void init_file(int64_t type, const char* base, const char* suffix_text, const char* ext,
                 int64_t object_id, const char* name, const main_var_struct& state);
  // One step at `time` (elapsed minutes); a per-step file that cannot be opened throws 4000.
  void write_ts(double time);
  // The end record of an open ASCII or binary dataset.
  void end_file();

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

// One nutrient or constituent link/node quantity written through a run.
class output_ln_dataset {
 public:
  explicit output_ln_dataset(replace_io* rio = nullptr);
  virtual ~output_ln_dataset() = default;
  output_ln_dataset(const output_ln_dataset&) = delete;
  output_ln_dataset& operator=(const output_ln_dataset&) = delete;

  // Bind a source addressed [node + link * stride] (1-D) or [node][link] (2-D) and size the
  // work arrays to stride x links (and the lake array to the lake count).
  void init_1D_data(int64_t kind, double* values, long* limits, long* written, long* types,
                    double** second_values, long* lake_numbers, double* lake_source, int64_t lakes,
                    int64_t link_total, int64_t stride, double* volumes, int64_t companion,
                    int64_t unused);
  void init_2D_data(int64_t kind, double** values, long* limits, long* written, long* types,
                    double** second_values, long* lake_numbers, double* lake_source, int64_t lakes,
                    int64_t link_total, int64_t stride, double* volumes, int64_t companion,
                    int64_t unused);
  // Opens base + part2 + part3 and writes the header; an open failure is reported on standard
  // output and the run goes on with the file closed.
  void init_file(const char* base, const char* part2, const char* part3, double scale);
  void write_ts();
  void end_file();

  int64_t step_number = 0;
  int64_t source_form = -1;      // -1 unbound, 1 one-dimensional, 2 two-dimensional
  double* source_1d = nullptr;   // not owned
  double** source_2d = nullptr;  // not owned
  gFILE fp;
  gFILE companion_fp;
  int64_t link_node_type = 0;
  int64_t num_links = 0;
  int64_t node_stride = 0;
  int64_t num_lakes = 0;
  long* node_limit = nullptr;     // per link; not owned
  long* written_count = nullptr;  // per link; not owned
  long* link_types = nullptr;     // per link; not owned
  long* lake_number = nullptr;    // per link; not owned
  double** second = nullptr;      // [node][link]; not owned
  double* lake_values = nullptr;  // per lake; not owned
  double factor = 1.0;
  flex_array_2d<double> work;            // [node][link]
  flex_array_2d<double> companion_work;  // [node][link]
  flex_array_1d<double> lake_work;
  double* volume = nullptr;  // not owned; only the companion mode reads it
  int64_t companion_flag = 0;
};

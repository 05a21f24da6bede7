// The writing members of output_2dg_dataset, one grid quantity written through a run.

#include <cstring>
#include <string>

#include "binary_writer.h"
#include "c_format.h"
#include "grid_dataset_openers.h"
#include "grid_map_writers.h"
#include "model_state.h"
#include "output_datasets.h"

namespace {

// N is deduced from the array, so the copy cannot overrun the field: a longer text is cut to N - 1
// characters and terminated ("depth" in a field of 4 becomes "dep"), and null becomes an empty
// text.
template <std::size_t N>
void copy_text(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

}  // namespace

// Keeps the pointers and copies no values, so the arrays must outlive the dataset. In return
// write_ts sees whatever they hold at the time of the call.
void output_2dg_dataset::init_data(double* values, long** cell_mask, double n, double e, double s,
                                   double w, int64_t grid_rows, int64_t grid_cols, double no_data,
                                   double scale, int64_t digit_count, double cell) {
  source = values;
  mask = cell_mask;
  north = n;
  east = e;
  south = s;
  west = w;
  rows = grid_rows;
  cols = grid_cols;
  nodata = no_data;
  factor = scale;
  digits = digit_count;
  cell_size = cell;
}

// Sets up a map of totals over the size classes. values is indexed [cell][class], both from 1, and
// is kept by pointer; write_ts refreshes the totals before it writes.
void output_2dg_dataset::init_sed_2d_data(double** values, long** cell_mask, double n, double e,
                                          double s, double w, int64_t grid_rows, int64_t grid_cols,
                                          double no_data, double scale, int64_t digit_count,
                                          double cell, int64_t classes, int64_t cells) {
  // The source is null only until the array of totals has its cells and takes its place below.
  init_data(nullptr, cell_mask, n, e, s, w, grid_rows, grid_cols, no_data, scale, digit_count,
            cell);
  sum_source = values;
  sum_cells = 1;
  num_classes = classes;
  num_cells = cells;
  first_sums.add_cells(static_cast<long>(cells), 0.0);
  source = first_sums;
}

void output_2dg_dataset::init_sed_2d_diff_data(double** values, double** other, long** cell_mask,
                                               double n, double e, double s, double w,
                                               int64_t grid_rows, int64_t grid_cols, double no_data,
                                               double scale, int64_t digit_count, double cell,
                                               int64_t classes, int64_t cells) {
  // The single-sum set-up runs first because it points source at first_sums; the last line here
  // moves it on to sum_diff, so the map shows the difference.
  init_sed_2d_data(values, cell_mask, n, e, s, w, grid_rows, grid_cols, no_data, scale, digit_count,
                   cell, classes, cells);
  sum_source_other = other;
  sum_difference = 1;
  second_sums.add_cells(static_cast<long>(cells), 0.0);
  sum_diff.add_cells(static_cast<long>(cells), 0.0);
  source = sum_diff;
}

void output_2dg_dataset::init_file(int64_t type, const char* base, const char* suffix_text,
                                   const char* ext, int64_t object_id, const char* name,
                                   const main_var_struct& state) {
  // write_ts and end_file go by this type, while the opener goes by the flags of the state. The
  // two must agree: 3 with binary datasets, 2 with ASCII ones, 1 with per-step files.
  dataset_type = type;
  copy_text(base_name, base);
  copy_text(suffix, suffix_text);
  copy_text(extension, ext);
  copy_text(dataset_name, name);
  // Built from the stored fields, so a text that was cut there is cut in the file name too. The
  // extension is left out; only the per-step names use it.
  const std::string file_name = std::string(base_name) + suffix;
  Mapwrite_OpenAGridFile(object_id, file_name.c_str(), dataset_name, fp, trof_id, state);
}

void output_2dg_dataset::write_ts(double time) {
  if (sum_cells != 0 && sum_source != nullptr) {
    // The totals are rebuilt at every step. Classes of 0.2 and 0.3 against 0.1 and 0.1 give sums
    // of 0.5 and 0.2 and a difference of 0.3.
    for (int64_t i = 1; i <= num_cells; ++i) {
      double first = 0.0;
      double other = 0.0;
      for (int64_t k = 1; k <= num_classes; ++k) {
        first += sum_source[i][k];
        if (sum_source_other != nullptr) other += sum_source_other[i][k];
      }
      first_sums[i] = first;
      if (sum_source_other != nullptr) second_sums[i] = other;
      if (sum_difference != 0) sum_diff[i] = first - other;
    }
  }
  switch (dataset_type) {
    case 1: {
      // The backslash is an ordinary character of the name; no folder is needed.
      const std::size_t length = std::strlen(base_name);
      // A separator goes in only after a non-empty base that does not already end in one. Base
      // "out", name "depth", no suffix, step 7 and extension ".asc" give "out\depth.0007.asc"; an
      // empty base gives "depth.0007.asc".
      const bool separate = length > 0 && base_name[length - 1] != '\\';
      const std::string path =
          separate
              ? c_format("%s\\%s%s.%04d%s", base_name, dataset_name, suffix, step_number, extension)
              : c_format("%s%s%s.%04d%s", base_name, dataset_name, suffix, step_number, extension);
      c_printf("opening file %s\n", path);
      if (!fp.open(path.c_str(), "w")) {
        c_printf("Can't open map for writing: %s\n", path);
        // Throws a plain int, not the err_struct that a failed dataset open throws, so a handler
        // for one does not catch the other.
        throw 4000;
      }
      write_double_ascii_map(fp, mask, north, south, east, west, rows, cols, source, cell_size);
      fp.close();
      // Counted only after the file is written, so the step numbers in the names have no gaps.
      ++step_number;
      return;
    }
    case 2:
    case 3:
      // The time goes only into these datasets; a per-step file carries its step number instead.
      if (fp != nullptr) write_VUL_map(fp, time, rows, cols, mask, source, dataset_type == 3);
      return;
    default:
      // The TROF form and an unopened dataset write nothing.
      return;
  }
}

// Per-step files have no end marker, so type 1 writes nothing here. The handle is not closed.
void output_2dg_dataset::end_file() {
  if (fp == nullptr) return;
  if (dataset_type == 3) write_le_int64(fp, 210);
  if (dataset_type == 2) std::fputs("ENDDS\n", fp);
}

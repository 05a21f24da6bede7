#include "grid_map_writers.h"

#include <algorithm>

#include "binary_writer.h"
#include "c_format.h"

namespace {

// Calls visit(active, value) for every cell of the grid walk.
template <typename Visit>
void walk_cells(long** mask, int64_t rows, int64_t cols, const double* values, Visit visit,
                void (*end_row)(FILE*), FILE* file) {
  int64_t k = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] != 0) {
        ++k;
        visit(true, values != nullptr ? values[k] : 0.0);
      } else {
        visit(false, 0.0);
      }
    }
    if (end_row != nullptr) end_row(file);
  }
}

void new_line(FILE* file) { std::fputc('\n', file); }

}  // namespace

void write_double_ascii_map(FILE* file, long** mask, double north, double south, double east,
                            double west, int64_t rows, int64_t cols, const double* values,
                            double cell_size) {
  c_fprintf(file, "ncols \t%ld\n", cols);
  c_fprintf(file, "nrows \t%ld\n", rows);
  c_fprintf(file, "xllcenter %9.2lf\n", std::min(east, west) + 0.5 * cell_size);
  c_fprintf(file, "yllcenter %9.2lf\n", std::min(north, south) + 0.5 * cell_size);
  c_fprintf(file, "cellsize %9.2lf\n", cell_size);
  std::fputs("NODATA_value -9999.9999\n", file);
  walk_cells(
      mask, rows, cols, values,
      [file](bool active, double value) {
        c_fprintf(file, "%6.4lf ", active ? value : -9999.9999);
      },
      new_line, file);
}

void write_grass_map(FILE* file, int64_t, long** mask, double north, double south, double east,
                     double west, int64_t rows, int64_t cols, const double* values,
                     double cell_size) {
  write_double_ascii_map(file, mask, north, south, east, west, rows, cols, values, cell_size);
}

void write_float_grass_map(FILE* file, long** mask, double north, double south, double east,
                           double west, int64_t rows, int64_t cols, const double* values) {
  c_fprintf(file, "north: %9.2lf\n", north);
  c_fprintf(file, "south: %9.2lf\n", south);
  c_fprintf(file, "east: %9.2lf\n", east);
  c_fprintf(file, "west: %9.2lf\n", west);
  c_fprintf(file, "rows: %5d\n", rows);
  c_fprintf(file, "cols: %5d\n", cols);
  walk_cells(
      mask, rows, cols, values, [file](bool, double value) { c_fprintf(file, "%lf ", value); },
      new_line, file);
}

void write_VUL_map(FILE* file, double time, int64_t rows, int64_t cols, long** mask,
                   const double* values, int64_t binary) {
  // All status flags of the step come before all values.
  if (binary != 0) {
    write_le_int64(file, 200);
    write_le_int16(file, 1);
    write_le_double(file, time);
    walk_cells(
        mask, rows, cols, nullptr,
        [file](bool active, double) { write_le_int16(file, active ? 1 : 0); }, nullptr, file);
    walk_cells(
        mask, rows, cols, values, [file](bool, double value) { write_le_double(file, value); },
        nullptr, file);
    return;
  }
  c_fprintf(file, "TS 1 %lf\n", time);
  walk_cells(
      mask, rows, cols, nullptr,
      [file](bool active, double) { c_fprintf(file, "%ld\n", active ? 1 : 0); }, nullptr, file);
  walk_cells(
      mask, rows, cols, values, [file](bool, double value) { c_fprintf(file, "%lf\n", value); },
      nullptr, file);
}

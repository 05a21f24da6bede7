// The first reader of every run: the watershed mask fixes the active cells, their numbering
// and so the length and order of every per-cell array.
#include <cmath>
#include <cstdio>
#include <string>

#include "c_format.h"
#include "final_maps.h"
#include "g_file.h"
#include "model_state.h"
#include "run_mode.h"
#include "startup_readers.h"
#include "veska_sim.h"

using startup_readers::announce;

namespace {

// The size of a cell to a tenth of a metre, truncated, so that rounding in map headers passes.
// Kept as a real: a header without rows gives no finite size, which never agrees.
double tenths(double metres) { return std::trunc((metres + 0.001) * 10.0); }

void check_cell_size(err_struct& err, double gridsize, double size, const char* dimension) {
  if (tenths(gridsize) == tenths(size)) return;
  err.message << "\nThe grid size specified in the project file: " << gridsize
              << " m differs from\nthe " << dimension << " dimension of the raster grid cells "
              << size << " m as calculated\n"
              << "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n";
  throw 400;
}

void write_mask_map(main_var_struct& s, err_struct& err) {
  gFILE out(s.rio);
  if (!out.open("maskmap", "w")) {
    err.message << "Error: unable to open mask map file for writing\n";
    throw 400;
  }
  FILE* f = out;
  c_fprintf(f, "north: %9.2lf\n", s.map_north);
  c_fprintf(f, "south: %9.2lf\n", s.map_south);
  c_fprintf(f, "east: %9.2lf\n", s.map_east);
  c_fprintf(f, "west: %9.2lf\n", s.map_west);
  c_fprintf(f, "rows: %5d\n", static_cast<int32_t>(s.map_rows));
  c_fprintf(f, "cols: %5d\n", static_cast<int32_t>(s.map_cols));
  const int64_t cols = s.grid_cols;
  write_integer_rows(f, s.grid_rows, cols, [&s, cols](int64_t r, long* values) {
    for (int64_t c = 1; c <= cols; ++c) values[c - 1] = s.mask[r][c];
  });
  out.close();
}

}  // namespace

void veska_sim::read_watershed_mask() {
  main_var_struct& s = *state;
  s.map_mode = 2;
  announce(s, c_format("reading watershed mask from file: %s\n", s.watershed_mask_file));
  startup_readers::require_input(err, s.watershed_mask_fp, s.watershed_mask_file, "watershed mask");
  startup_readers::read_grid(s, s.watershed_mask_fp, s.watershed_mask_file, s.mask);
  s.watershed_mask_fp.close();

  const double ns_size = (s.map_north - s.map_south) / static_cast<double>(s.map_rows);
  const double ew_size = (s.map_east - s.map_west) / static_cast<double>(s.map_cols);
  check_cell_size(err, s.grid_size, ns_size, "north-south");
  check_cell_size(err, s.grid_size, ew_size, "east-west");

  int64_t n = 0;
  for (int64_t i = 0; i <= s.grid_rows + 1; ++i) {
    for (int64_t j = 0; j <= s.grid_cols + 1; ++j) {
      if (s.mask[i][j] != 0) s.mask[i][j] = ++n;
    }
  }
  s.cell_count = n;
  // A mask without active cells would leave every per-cell array empty and the area zero.
  if (n == 0) {
    err.message << "Error: the watershed mask contains no active cells. Map: "
                << s.watershed_mask_file << "\n";
    throw 400;
  }

  s.cell_row.add_cells(n, 0);
  s.cell_col.add_cells(n, 0);
  s.cell_x.add_cells(n, 0.0);
  s.cell_y.add_cells(n, 0.0);
  for (int64_t i = 1; i <= s.grid_rows; ++i) {
    for (int64_t j = 1; j <= s.grid_cols; ++j) {
      const int64_t cell = s.mask[i][j];
      if (cell == 0) continue;
      s.cell_row[cell] = i;
      s.cell_col[cell] = j;
      s.cell_x[cell] = s.map_west + (static_cast<double>(j) - 0.5) * ew_size;
      s.cell_y[cell] = s.map_north - (static_cast<double>(i) - 0.5) * ns_size;
    }
  }

  write_mask_map(s, err);
  announce(s, c_format("number of grid cells in watershed: %ld\n", s.cell_count));
  s.watershed_area = static_cast<double>(s.cell_count) * s.grid_size * s.grid_size;
  mpidata.init_mask(s.cell_count, s.grid_rows, s.grid_cols, s.mask);
}

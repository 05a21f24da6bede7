/*
 * Turns radar grid files into rainfall rates for the model cells by way of a lookup table from
 * model cell to radar cell. SetupVESKADataForRadar comes first, as it supplies the model geometry
 * and creates the table; SetupRadarMapping then reads a header, sizes the grid and fills the
 * table. After that each period takes ReadRadarPrecip to fill the grid and PutRadarPrecipToGrid to
 * hand it to the model cells. All steps share the radar_container, and the table holds only while
 * the radar grid keeps its layout.
 */
#include "radar_rainfall.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "date_radar_records.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// The value after the first word of a header line, or 0 when it does not read.
template <typename T>
T header_value(replace_io& rio, gFILE& file) {
  std::vector<char> line(kLineLength, '\0');
  std::vector<char> word(kTokenLength, '\0');
  if (!rio.GetLine(line.data(), file)) return T{};
  rio.ReadString(line.data(), word.data());
  if constexpr (std::is_integral_v<T>) {
    int64_t v = 0;
    return rio.ReadLong(line.data(), v) ? v : 0;
  } else {
    double v = 0.0;
    return rio.ReadDouble(line.data(), v) ? v : 0.0;
  }
}

// Called before any grid value has been overwritten, which is what makes the message true.
void warn_previous_grid(const char* file) {
  c_printf(
      "Warning: radar rainfall file %s could not be read or does not match the mapped grid; "
      "the previous grid is applied again.\n",
      file);
}

}  // namespace

// Rows run south from the north edge, so y falls as the row grows. With west 1000, north 5000 and
// cells of 30, row 2 and column 3 give x = 1000 + 60 + 15 = 1075 and y = 5000 - 15 - 30 = 4955.
void XYfromIJ(double north, double west, int64_t row, int64_t col, double& x, double& y,
              double cell_size) {
  x = west + static_cast<double>(col - 1) * cell_size + cell_size / 2.0;
  y = north - cell_size / 2.0 - static_cast<double>(row - 1) * cell_size;
}

void IJfromXY(double top, double left, double x, double y, int64_t& i, int64_t& j,
              double cell_size) {
  // The clamp keeps indices from going negative, which matters because SetupRadarMapping tests
  // only the upper ends. For top 6000, left 0 and cells of 1000, the point (1075, 4955) gives i =
  // 1 and j = 1.
  i = y > top ? 0 : static_cast<int64_t>((top - y) / cell_size);
  j = x < left ? 0 : static_cast<int64_t>((x - left) / cell_size);
}

void SetupVESKADataForRadar(radar_container& radar, main_var_struct& s) {
  radar.model_cols = s.grid_cols;
  radar.model_rows = s.grid_rows;
  radar.model_west = s.map_west;
  radar.model_north = s.map_north;
  radar.model_cell_size = s.grid_size;
  radar.model_rain = s.ri;
  radar.cell_count = s.cell_count;
  // Freed first, so a repeated setup replaces the table; it must then be filled again by
  // SetupRadarMapping.
  l_free(&radar.cell_map);
  l_alloc(&radar.cell_map, radar.cell_count, "veska_to_precip");
}

int64_t ReadRadarHeader(radar_container& radar, const char* file, replace_io& rio,
                        err_struct& err) {
  const int64_t old_rows = radar.radar_rows;
  const int64_t old_cols = radar.radar_cols;
  gFILE in(&rio);
  if (!in.open(file, "r")) return -1;
  // The header is read by position: columns, rows, lower left x and y, cell size, no-data value.
  // The word in front of each number is not checked.
  const auto cols = header_value<int64_t>(rio, in);
  const auto rows = header_value<int64_t>(rio, in);
  const double xll = header_value<double>(rio, in);
  const double yll = header_value<double>(rio, in);
  const double cell = header_value<double>(rio, in);
  const double nodata = header_value<double>(rio, in);
  in.close();
  // The grid is sized from these numbers.
  if (cols < 1 || rows < 1 || rows > std::numeric_limits<int64_t>::max() / cols) {
    err.message << c_format("Error: radar header in file %s gives %ld columns and %ld rows.\n",
                            file, cols, rows);
    throw 400;
  }
  // Model cells are placed on the radar grid by dividing by the cell size.
  if (!(cell > 0.0)) {
    err.message << c_format("Error: radar header in file %s gives a cell size of %lf on line 5.\n",
                            file, cell);
    throw 400;
  }
  // Stored only after both checks, so a refused header leaves the container as it was.
  radar.radar_cols = cols;
  radar.radar_rows = rows;
  radar.radar_xll = xll;
  radar.radar_yll = yll;
  radar.radar_cell_size = cell;
  radar.radar_nodata = nodata;
  radar.radar_west = xll;
  // The header gives the lower left corner, but rows are counted from the top: yll 0 with 6 rows
  // of 1000 puts the north edge at 6000.
  radar.radar_north = yll + static_cast<double>(rows) * cell;
  if (rows != old_rows || cols != old_cols || radar.grid == nullptr) {
    // A replaced grid starts cleared.
    d_free(&radar.grid);
    d_alloc(&radar.grid, rows * cols, "precip_data");
  }
  return 0;
}

void SetupRadarMapping(const char* file, radar_container& radar, long* const* cell_numbers,
                       replace_io& rio, err_struct& err) {
  if (ReadRadarHeader(radar, file, rio, err) == -1) {
    c_printf("Error: unable to read radar header in file %s\n", file);
    throw -1;
  }
  if (radar.grid == nullptr) {
    c_printf("Error: precip data not allocated");
    throw -1;
  }
  int64_t k = 0;
  for (int64_t row = 1; row <= radar.model_rows; ++row) {
    for (int64_t col = 1; col <= radar.model_cols; ++col) {
      // Inactive cells take no number. Active ones are numbered from 1 row by row, and the model
      // rainfall is indexed by that same number.
      if (cell_numbers[row][col] == 0) continue;
      double x = 0.0, y = 0.0;
      int64_t i = 0, j = 0;
      XYfromIJ(radar.model_north, radar.model_west, row, col, x, y, radar.model_cell_size);
      IJfromXY(radar.radar_north, radar.radar_west, x, y, i, j, radar.radar_cell_size);
      if (i > radar.radar_rows - 1 || j > radar.radar_cols - 1) {
        c_printf("Error!! p_I=%ld, p_J=%ld\n", i, j);
        throw 102;
      }
      // The table was created for cell_count cells, so further active cells must not be written.
      if (++k > radar.cell_count) return;
      // Radar cells lie row after row from 0: with 10 columns, i = 2 and j = 3 give 23.
      // ReadRadarPrecip stores its values by the same rule.
      radar.cell_map[k] = radar.radar_cols * i + j;
    }
  }
}

int64_t ReadRadarPrecip(const char* file, radar_container& radar, int64_t radar_mm,
                        replace_io& rio) {
  gFILE in(&rio);
  if (!in.open(file, "r")) {
    warn_previous_grid(file);
    return -1;
  }
  const auto cols = header_value<int64_t>(rio, in);
  const auto rows = header_value<int64_t>(rio, in);
  // The table holds positions worked out for the mapped column count, so a grid of another shape
  // would put rain on the wrong cells. Corner and cell size are not compared.
  if (cols != radar.radar_cols || rows != radar.radar_rows || radar.grid == nullptr) {
    warn_previous_grid(file);
    return -1;
  }
  std::vector<char> skipped(kLineLength, '\0');
  // Two of the six header lines are already consumed; the other four must go before the values can
  // be scanned.
  for (int line = 3; line <= 6; ++line) rio.GetLine(skipped.data(), in);
  double peak = 0.0;
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) {
      double v = 0.0;
      if (std::fscanf(in, "%lf", &v) != 1) {
        c_printf("Error in reading radar precip file %s\n", file);
        return -1;
      }
      // The no-data mark is compared in the file's own units, before any conversion. It and all
      // negative values count as no rain.
      if (std::fabs(v - radar.radar_nodata) <= 0.01 || v <= 0.0) {
        v = 0.0;
      } else if (radar_mm == 0) {
        // Inches to millimetres: 2 in/h becomes 50.8 mm/h, and the limit below is therefore in
        // mm/h. A value above it is reported but kept.
        v *= 25.4;
      }
      if (v > 100.0) {
        c_printf(
            "Warning: suspiciously high value of precipitation: (%lf) in cell (%ld,%ld) from "
            "radar rainfall.\n",
            v, i, j);
      }
      radar.grid[cols * i + j] = v;
      if (v > peak) peak = v;
    }
  }
  in.close();
  c_printf("Peak rainfall rate read: %lf mm/hr\n", peak);
  return 0;
}

void PutRadarPrecipToGrid(radar_container& radar) {
  const int64_t cells = radar.radar_rows * radar.radar_cols;
  double peak = 0.0;
  for (int64_t k = 1; k <= radar.cell_count; ++k) {
    const int64_t n = radar.cell_map[k];
    if (n < 0 || n >= cells) {
      c_printf("Error: cellnum=%ld, totcells=%ld\n", n, cells);
      return;
    }
    const double v = radar.grid[n] < 0.0 ? 0.0 : radar.grid[n];
    radar.model_rain[k] = v;
    if (v > peak) peak = v;
  }
  c_printf("Peak rainfall applied to watershed: %lf mm/hr\n", peak);
}

/*
 * Formats grids as text or binary from a cell mask and a packed value array. The large text grids
 * go through write_text_rows, which formats blocks of rows in parallel and writes them in order;
 * row_first_cells supplies the packed index at which each row starts. The GRASS raster and the VUL
 * steps use walk_cells instead, a serial walk that writes cell by cell with one running index.
 * Both ways must number the active cells alike, row by row from 1, or values would land in the
 * wrong cells.
 */
#include "grid_map_writers.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "binary_writer.h"
#include "c_format.h"
#include "parallel_work.h"

namespace {

// Calls visit(active, value) for every cell of the grid walk.
template <typename Visit>
void walk_cells(long** mask, int64_t rows, int64_t cols, const double* values, Visit visit,
                void (*end_row)(FILE*), FILE* file) {
  // Runs on across rows and moves only at active cells: a mask row 1 0 1 takes values[1], then 0,
  // then values[2], and the next row goes on at values[3].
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

// "%6.4lf " as printf writes it: to_chars with a precision formats as printf does in the "C"
// locale, without printf's per-call cost.
void append_map_value(std::string& text, double value) {
  char number[400];  // the widest double in fixed notation takes 316 characters
  const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 4);
  const auto length = static_cast<size_t>(end.ptr - number);
  // Four decimals already give a finite number at least six characters, as in "0.5000", so the
  // padding matters only for texts such as "inf" and "nan".
  if (length < 6) text.append(6 - length, ' ');
  text.append(number, length);
  text.push_back(' ');
}

}  // namespace

// format_row is called from several threads at once for different rows, so it may append to its
// own text but must not change shared data without protection.
void write_text_rows(FILE* file, int64_t rows, int64_t cols,
                     const std::function<void(int64_t, std::string&)>& format_row) {
  if (rows <= 0) return;
  const int64_t width = std::max<int64_t>(cols, 0);
  // Rows per block of about 64 Ki values, and blocks per round, which bounds the text held.
  const int64_t block_rows = std::max<int64_t>(1, 65536 / std::max<int64_t>(width, 1));
  constexpr int64_t kRoundBlocks = 64;
  const int64_t blocks = (rows + block_rows - 1) / block_rows;
  std::vector<std::string> texts(static_cast<size_t>(std::min(blocks, kRoundBlocks)));
  for (int64_t round = 0; round < blocks; round += kRoundBlocks) {
    const int64_t round_end = std::min(blocks, round + kRoundBlocks);
    // The last block may be short, so the end is capped at rows: in that grid min(200, 4 * 65) - 0
    // = 200, not 260.
    const int64_t round_rows = std::min(rows, round_end * block_rows) - round * block_rows;
#pragma omp parallel for schedule(static) if (team_pays(round_rows * width))
    for (int64_t b = round; b < round_end; ++b) {
      // Each block has its own slot within the round, so the threads need no lock. The strings are
      // reused from round to round.
      std::string& text = texts[static_cast<size_t>(b - round)];
      text.clear();
      const int64_t last = std::min(rows, (b + 1) * block_rows);
      // Blocks count from 0 and rows from 1: with 65 rows per block, block 1 covers rows 66 to
      // 130.
      for (int64_t r = b * block_rows + 1; r <= last; ++r) format_row(r, text);
    }
    // The parallel loop ends with a barrier, so all texts of the round are complete before the
    // first is written.
    for (int64_t b = round; b < round_end; ++b) {
      const std::string& text = texts[static_cast<size_t>(b - round)];
      std::fwrite(text.data(), 1, text.size(), file);
    }
  }
}

std::vector<int64_t> row_first_cells(long** mask, int64_t rows, int64_t cols) {
  std::vector<int64_t> first_cell(static_cast<size_t>(std::max<int64_t>(rows, 0) + 1), 1);
  if (mask == nullptr) return first_cell;
  // Each row's start is the previous start plus the previous row's active cells, beginning at 1.
  // The last row is not counted, as no row follows it.
  for (int64_t r = 1; r < rows; ++r) {
    int64_t active = 0;
    for (int64_t c = 1; c <= cols; ++c) active += mask[r][c] != 0 ? 1 : 0;
    first_cell[static_cast<size_t>(r + 1)] = first_cell[static_cast<size_t>(r)] + active;
  }
  return first_cell;
}

void write_double_ascii_map(FILE* file, long** mask, double north, double south, double east,
                            double west, int64_t rows, int64_t cols, const double* values,
                            double cell_size) {
  c_fprintf(file, "ncols \t%ld\n", cols);
  c_fprintf(file, "nrows \t%ld\n", rows);
  // The header gives the centre of the lower-left cell, half a cell in from the smaller
  // coordinate: west 200, east 500 and cell size 30 give 215.00. Taking the minimum makes the
  // order of the two edges irrelevant.
  c_fprintf(file, "xllcenter %9.2lf\n", std::min(east, west) + 0.5 * cell_size);
  c_fprintf(file, "yllcenter %9.2lf\n", std::min(north, south) + 0.5 * cell_size);
  c_fprintf(file, "cellsize %9.2lf\n", cell_size);
  std::fputs("NODATA_value -9999.9999\n", file);
  const std::vector<int64_t> first_cell = row_first_cells(mask, rows, cols);
  write_text_rows(file, rows, cols, [&](int64_t r, std::string& text) {
    int64_t k = first_cell[static_cast<size_t>(r)];
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] != 0) {
        append_map_value(text, values != nullptr ? values[k] : 0.0);
        ++k;
      } else {
        // Prints exactly as the NODATA_value of the header, which is how a reader tells these
        // cells from data.
        append_map_value(text, -9999.9999);
      }
    }
    text.push_back('\n');
  });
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
  // Unlike the ESRI grid, this raster has no no-data value: cells off the mask are written as
  // 0.000000 and look the same as active cells holding 0.
  walk_cells(
      mask, rows, cols, values, [file](bool, double value) { c_fprintf(file, "%lf ", value); },
      new_line, file);
}

void write_VUL_map(FILE* file, double time, int64_t rows, int64_t cols, long** mask,
                   const double* values, int64_t binary) {
  // All status flags of the step come before all values.
  if (binary != 0) {
    // A binary step of 12 cells takes 18 bytes up to the time, 24 for the 16-bit flags and 96 for
    // the doubles, 138 in all.
    write_le_int64(file, 200);
    write_le_int16(file, 1);
    write_le_double(file, time);
    // The flags need no values, so null is passed. The second walk starts its packed index afresh
    // and visits the cells in the same order, which pairs flags with values.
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

#pragma once

// The grid map file formats: the ESRI ASCII grid, the GRASS ASCII raster and one step of a VUL
// grid dataset. Every writer walks rows 1..rows and, within a row, columns 1..cols of the cell
// mask (non-zero = active) and takes the next packed value (from element 1) at each active
// cell. A null value array writes 0 for every active cell. The writers neither flush nor close
// the file.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Rows 1..rows of a grid of cols values: format_row(r, text) appends row r's text. The rows are
// formatted on the team in blocks of about 64 Ki values and written in order, a round of blocks
// at a time, so the file is byte for byte what formatting them one by one gives.
void write_text_rows(FILE* file, int64_t rows, int64_t cols,
                     const std::function<void(int64_t, std::string&)>& format_row);

// The packed index of each row's first active cell (element r for row r, 1..rows), so that rows
// can be formatted apart; a null mask has no active cell.
std::vector<int64_t> row_first_cells(long** mask, int64_t rows, int64_t cols);

void write_double_ascii_map(FILE* file, long** mask, double north, double south, double east,
                            double west, int64_t rows, int64_t cols, const double* values,
                            double cell_size);

// The same ESRI ASCII grid; the digit count does not change the output.
void write_grass_map(FILE* file, int64_t digits, long** mask, double north, double south,
                     double east, double west, int64_t rows, int64_t cols, const double* values,
                     double cell_size);

void write_float_grass_map(FILE* file, long** mask, double north, double south, double east,
                           double west, int64_t rows, int64_t cols, const double* values);

// Appends one time step to an open VUL dataset, binary when `binary` is not 0.
void write_VUL_map(FILE* file, double time, int64_t rows, int64_t cols, long** mask,
                   const double* values, int64_t binary);

// The GRASS ASCII raster map reader of every grid input: the map header and the four ways of
// taking the body onto the grid.
#pragma once

#include <cstdint>
#include <cstdio>

class gFILE;
class replace_io;

// The six header items of a GRASS ASCII map.
struct grass_header {
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  int64_t rows = 0;
  int64_t cols = 0;
};

// Reads the six header lines straight from the stream: a label word (at most 6 characters on
// the first two lines, 5 on the others, never compared) and a number each; line ends and blanks
// between the items do not matter, and the white space after the last item is consumed, so the
// body starts at the next non-blank character. A bound that does not read keeps the value that
// header held; rows and cols that do not read become 0, so that such a map never passes the
// size check.
void read_grass_header(FILE* stream, grass_header& header);

// The same, starting from and handing back the caller's own header variables.
grass_header read_grass_header(FILE* stream, double& north, double& south, double& east,
                               double& west, int64_t& rows, int64_t& cols);

enum class grass_size_fault { none, rows_and_cols, rows, cols };

// How the map's size differs from the grid's, tested in this order.
grass_size_fault check_grass_size(const grass_header& header, int64_t grid_rows, int64_t grid_cols);

// The category count of mode 4 holds ids 0 to kGrassCategories - 1; other ids are stored but
// not counted.
inline constexpr int64_t kGrassCategories = 10000;

// Reads the map in `file` (left open) in one of four modes:
//   1 real values of the active cells into `values`, packed in row order from 1;
//   2 the whole grid as integers into `mask` (the watershed mask itself);
//   3 as 1, into `second_values`;
//   4 integer ids of the active cells into `ids`, packed, with one line per id 1..9999 on
//     standard output ("In map %s category %ld has %ld values\n") unless quiet.
// The header goes into north..cols. `mask` is 1-based [row][col], non-zero = active; the
// destinations must hold one element per active cell from index 1, and those the mode does not
// use may be null. The body is read line by line through `rio` (tags replaced; null reads the
// lines as they are). A map of only zeros, and active zero cells of modes 1 and 3 (not when
// quiet is 1), draw warnings on standard output that never stop the run.
// Throws a copy of the reader's own err_struct (code 400, text in its message) when the map's
// size differs from the grid's (nothing is stored) or the body ends before the last row.
void read_grass_map(gFILE& file, const char* name, int64_t mode, double& north, double& south,
                    double& east, double& west, int64_t& rows, int64_t& cols, int64_t** mask,
                    double* values, double* second_values, int64_t* ids, int64_t grid_rows,
                    int64_t grid_cols, int64_t quiet, replace_io* rio);

// The numbering of the active cells of the grid: 1, 2, 3 ... in row order (row 1, the northern
// edge, first; columns left to right).
#pragma once

#include <cstdint>

class gFILE;

// Finds the number of the cell at row rows_list[k], column cols_list[k] of `mask` (indices
// 1..rows, 1..cols; non-zero marks an active cell), stores it in numbers[k] and prints
// "row  column   number". A cell that is inactive or lies outside the grid leaves numbers[k]
// unchanged and prints nothing. `count` is the length of the lists; it is not read.
void gnum_locater(long** mask, int64_t rows, int64_t cols, int64_t count, const long* rows_list,
                  const long* cols_list, long* numbers, int64_t k);

// Fills the neighbour numbers of every active cell (indexed by cell number from 1): east at
// column + 1, south at row + 1, north at row - 1, west at column - 1, 0 at the grid's edge or
// where the neighbour is inactive.
void o_connect(int64_t rows, int64_t cols, long* east, long* south, long* north, long* west,
               long** mask);

// Writes the negative-depth report of `cell` to `file` (when open) and to standard output:
// the cell's row and column found in `mask`, its elevation (elev[cell]), the time and advice on
// the elevation model.
void crash_rept(gFILE& file, int64_t rows, int64_t cols, long** mask, const double* elev,
                int64_t cell, double time);

// Rain rates of the grid cells from the gage rates of one rainfall period: nearest gage
// (Thiessen polygons) or inverse distance squared. Cell (r, c) has its centre at
// x = west + (c - 0.5) * cell size, y = north - (r - 0.5) * cell size; `mask` is the 1-based
// cell-number map (0 outside the watershed) and `rates` the gage rate table [gage][period].
#pragma once

#include <cstdint>

#include "err_struct.h"

// Fills nearest[cell] with the number of the gage nearest to each active cell (ties keep the
// lower number). When some cell has no gage nearer than 900,000 length units it prints two
// lines and stores code 4000 in `err` for the caller's error check to issue; false then.
bool find_neighbor(int64_t gage_count, const int64_t* const* mask, const double* easting,
                   const double* northing, double north, double west, int64_t* nearest,
                   double cell_size, int64_t rows, int64_t cols, err_struct& err);

// ri[cell] = the inverse-distance-squared mean of the period's gage rates; a gage nearer than
// one cell size gives its rate alone, a single gage gives its rate everywhere, and an event
// without gages gives 0.
void inv_dist_rain(double cell_size, int64_t period, const int64_t* const* mask, int64_t gage_count,
                   const double* northing, const double* easting, double north, double west,
                   const double* const* rates, double* ri, int64_t rows, int64_t cols);

// ri[cell] = the period's rate of the cell's nearest gage (of gage 1 when there is one gage, 0
// when there is none; `nearest` is then not read).
void thiess_rain(int64_t period, int64_t gage_count, const int64_t* nearest,
                 const double* const* rates, double* ri, int64_t cell_count);

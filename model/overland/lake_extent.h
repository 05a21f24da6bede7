// The extent of the overland lakes: a rising lake floods its lowest dry neighbour cells, a
// falling one gives back the highest cells it flooded.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_records.h"

// Applies each lake's volume change of the step (lakes 1..nlakes in order) to its level, volume
// and cells (oland_lake_new); flooded cells give their water to the lake. Adds to the totals
// into and from the lakes. A lake without cells is left alone. Failures write their text into
// err and throw 400.
void olake_extent(long** mask /* unused */, double w, const double* elev, double* h,
                  const long* abovecon, const long* belowcon, const long* leftcon,
                  const long* rightcon, int64_t nlakes, const long* oland_lake_mask,
                  long* oland_lake_new, lk* lakes, int64_t dike_flag, const long* dike_mask,
                  double* total_in, double* total_out, int64_t ncells, int64_t rows /* unused */,
                  int64_t cols /* unused */, err_struct* err);

// Sorts keys[1..n] ascending and applies the same rearrangement to values[1..n]. A part that
// would overflow the 50-entry stack writes its text into err and throws 400.
void sort2(int64_t n, double* keys, long* values, err_struct* err);

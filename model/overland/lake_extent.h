// The extent of the overland lakes: a rising lake floods its lowest dry neighbour cells, a
// falling one gives back the highest cells it flooded.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_scheme_views.h"

// The run totals of volume into and from the overland lakes, m3; added to.
struct olake_totals {
  double* total_in = nullptr;
  double* total_out = nullptr;
};

// Applies each overland lake's volume change of the step (lakes 1..olake_count in order) to
// its level, volume and cells (oland_lake_new); flooded cells give their water to the lake.
// Adds to the totals into and from the lakes. A lake without cells is left alone. Failures
// write their text into err and throw 400.
void olake_extent(const overland_grid& grid, double* h, const overland_lakes& lakes,
                  const overland_dikes& dikes, const olake_totals& totals, err_struct* err);

// Sorts keys[1..n] ascending and applies the same rearrangement to values[1..n]. A part that
// would overflow the 50-entry stack writes its text into err and throws 400.
void sort2(int64_t n, double* keys, long* values, err_struct* err);

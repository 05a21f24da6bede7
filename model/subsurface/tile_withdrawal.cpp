/*
 * Turns the volumes drawn by tile drains into a drop of the water table, cell by cell, and adds up
 * what the aquifer could really give.
 */
#include "tile_withdrawal.h"

#include <algorithm>

#include "model_state.h"

double withdraw_tile_volume(int64_t cells, double cell_area, const double* bottom,
                            const double* porosity, double* head, double* tile_volume) {
  double taken = 0.0;
  for (int64_t c = 1; c <= cells; ++c) {
    const double wanted = tile_volume[c];
    const double per_metre = porosity[c] * cell_area;
    if (wanted == 0.0 || !(per_metre > 0.0)) continue;
    // With porosity 0.2 and 100 m2, one metre of table holds 20 m3, so 2 m above the bottom hold
    // 40. A demand of 50 takes 40 and leaves 10 as debt; one of 30 lowers head by 1.5 m.
    const double held = std::max(head[c] - bottom[c], 0.0) * per_metre;
    if (wanted >= held) {
      // Rounding must not leave the table a hair below the bottom.
      if (held > 0.0) head[c] = bottom[c];
      tile_volume[c] = wanted - held;
      taken += held;
      continue;
    }
    head[c] -= wanted / per_metre;
    tile_volume[c] = 0.0;
    taken += wanted;
  }
  return taken;
}

void take_tile_water(main_var_struct& s) {
  if (s.vol_tile_grid == nullptr || s.elevgw == nullptr || s.bottom_elev == nullptr ||
      s.gw_array_porosity == nullptr) {
    return;
  }
  s.gw_tile_taken_volume +=
      withdraw_tile_volume(s.cell_count, s.grid_size * s.grid_size, s.bottom_elev,
                           s.gw_array_porosity, s.elevgw, s.vol_tile_grid);
}

/*
 * Moves a restarted water content back between its two bounds and prints the values involved.
 */
#include "redistribution_restart.h"

#include "c_format.h"
#include "model_state.h"

void keep_restart_moisture_in_range(main_var_struct& s, int64_t c) {
  // A value equal to either bound passes silently. With thr 0.05, a thi of 0.02 becomes 0.06; with
  // phi 0.40, 0.45 becomes 0.39.
  if (!(s.thr_map[c] > s.thi[c] || s.thi[c] > s.phi_map[c])) return;
  c_printf("cell: %ld  thi: %lf  thr: %lf   phi: %lf\n", c, s.thi[c], s.thr_map[c], s.phi_map[c]);
  if (s.thr_map[c] > s.thi[c]) {
    s.thi[c] = s.thr_map[c] + 0.01;
    c_printf(
        "Problem initializing inf_redist in main loop, thi<thr at grid cell %ld, "
        "increasing it to %lf\n",
        c, s.thi[c]);
  }
  if (s.thi[c] > s.phi_map[c]) {
    s.thi[c] = s.phi_map[c] - 0.01;
    c_printf(
        "Problem initializing inf_redist in main loop, thi>phi at grid cell %ld, "
        "decreasing it to %lf\n",
        c, s.thi[c]);
  }
}

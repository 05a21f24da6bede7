// The "ade" (alternating direction explicit, adaptive sub-steps) and "ade-pc" (one predictor-
// corrector pass per direction over the whole step) overland routing schemes.
//
// Grid arrays are packed over the active cells 1..N (element 0 spare and zero). qx[i] flows
// from cell i to rightcon[i], qy[i] from i to belowcon[i]; a sweep of length dt changes the
// depth of cell i by (q[upstream] - q[i]) * dt / W^2. Boundary types 2, 3, 8 and 9 impose their
// depth; the flow into or out of them is boundary volume.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_fluxes.h"
#include "overland_scheme_views.h"

// What only the "ade" schemes read and write besides the shared views.
struct ade_state {
  double* hdummy = nullptr;  // predicted depths ("ade-pc")
  double* qdummy = nullptr;  // predictor discharges ("ade-pc")
  double* volx = nullptr;    // x volume per cell over the step ("ade")
  double* voly = nullptr;
  const double* roughness_exp = nullptr;  // roughness decay coefficient per cell
  double* ov_mann_exp = nullptr;          // roughness at the present depths (work)
  double* hold_ov = nullptr;              // depths at the start of the step ("ade")
};

struct ade_options {
  static constexpr int64_t ade = 2;
  static constexpr int64_t ade_pc = 3;
  int64_t scheme = ade;     // any other value routes nothing
  int64_t sweep_order = 1;  // 1: x sweep first, else y first
  int64_t call_count = 0;   // 0 at the run's first routing call
  int64_t momentum = 0;
  int64_t strict_dt = 0;
};

// Moves the surface water of one step of dt_step seconds by the scheme of `opt` and returns the
// volume (m3) that left through the outlet cell. Depths, discharges, the step volumes volx/voly,
// the lake volumes and the head-boundary totals are updated in place. A NaN or clearly negative
// depth at the start, or an "ade" sub-step that falls below 1e-5 * W seconds, writes its text
// into err and throws 400. The step control lives in `control`, one per run.
double route_overland_ADEPC(double dt_step, const overland_scheme& scheme, const ade_state& state,
                            const overland_snow& snow, const overland_flow_blocks& blocks,
                            const ade_options& opt, err_struct* err, ade_step_control& control);

// One sweep direction of the depth update: its discharges and upstream neighbours (`abovecon`
// in y, `leftcon` in x), the pass length, the stability factor and the depths before the sweep
// (hold_i; the pre-check does not read it).
struct ade_sweep {
  const double* q = nullptr;
  const long* upstream = nullptr;
  double dt = 0.0;
  double stab_factor = 1.0;
  double* hold_i = nullptr;
};

// The pre-check's largest ratio and its cell; the cell is written only for a positive ratio.
struct ade_check {
  double largest_ratio = 0.0;
  long largest_cell = 0;
};

// Pre-check of one direction: dh[i] = dt / W^2 * (q[upstream[i]] - q[i]) on the cells deeper
// than 0.01 m outside lakes and imposed boundaries (dh not kept when depths.dh is null), and
// the largest ratio of |dh| to a quarter of the stability factor times the depth, with its
// cell. True when dt > 0.1 s and some ratio exceeds 1.
bool check_h(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
             const overland_lakes& lakes, const overland_boundaries& boundaries,
             const overland_flow_blocks& blocks, ade_check& result);

// The volumes head-boundary cells took in and gave out in a depth update, and the outlet's.
struct ade_update_volumes {
  double boundary_in = 0.0;
  double boundary_out = 0.0;
  double outlet_out = 0.0;
};

// Depth update of one direction. Returns 0 (fine), 1 (a mild problem: a small negative depth or
// a large relative change) or 2 (a NaN or a depth below -1e-5 m). Unless 2, hold_i takes the
// new depths and `volumes` the volumes that head-boundary cells took in and gave out (the
// outlet's as outlet outflow unless the channel takes the outlet).
int64_t update_h(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
                 const overland_lakes& lakes, const overland_boundaries& boundaries,
                 const overland_outlet& outlet, const overland_flow_blocks& blocks,
                 ade_update_volumes& volumes);

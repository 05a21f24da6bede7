// The "explicit" overland scheme: Manning flow across the east and south faces of every cell
// with the water-surface slope, sub-steps that are cut to a third when a face moves too much
// water, and its two variants beside overland lakes and beside channel lakes.
//
// Grid arrays are packed over the active cells 1..n (element 0 spare). qx[i] flows from cell i
// to rightcon[i], qy[i] to belowcon[i]: per unit width (m2/s) inside a call, m3/s on return.
#pragma once

#include <cstdint>

#include "overland_scheme_views.h"

// What only the explicit scheme reads: the ground slopes towards the right and the below
// neighbour (positive downhill) and the run's quiet switch, which silences the step-control
// lines.
struct explicit_inputs {
  const double* sox = nullptr;
  const double* soy = nullptr;
  int64_t quiet = 0;
};

// Routes one interval of dt seconds and returns the discharge (m3/s) that left through the
// outlet cell (0 when the channel takes the outlet). The step control lives in `control`, one
// per run. The outlet gives at most the water it holds. The low spots run once after the
// sub-steps; the volumes they draw from and move into fixed-level boundary cells join the
// head-boundary gain and loss.
double route_overland_adtv_wetlands(double dt, const overland_scheme& scheme,
                                    const explicit_inputs& in, ade_step_control& control);

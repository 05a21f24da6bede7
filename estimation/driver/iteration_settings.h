// Settings of the optimisation iterations derived at start-up, before the opening part of the
// run record: bounds ranges, the LSQR prior-information lists, the prediction row, sensitivity
// re-use limits and the check of covariance groups.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// Bounds ranges, prior-information lists, prediction row and sensitivity re-use limits: 0, or 1
// with the message (SENMAXREUSE, memory).
std::int32_t derive_solver_settings(DriverState& state, OptimisationState& opt);

// A group with a covariance matrix may not hold observations and prior information both: 0, or
// 1 with message 170.
std::int32_t check_covariance_groups();

}  // namespace kald

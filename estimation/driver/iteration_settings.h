// Settings of the optimisation iterations derived once before the initial runs: bounds ranges,
// the LSQR prior-information lists, the prediction row, sensitivity re-use limits, the check
// of covariance groups and the covariance matrices themselves.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// 0, or 1 with the message (SENMAXREUSE, message 170, message 169, memory).
std::int32_t prepare_iteration_settings(DriverState& state, OptimisationState& opt);

}  // namespace kald

// The resolution data file of the case, rewritten at the end of every iteration for programs that
// analyse the resolution of the estimate afterwards.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// Outside Pareto mode and when IRES asks for it, <case>.rsd: case sizes and settings, the best
// lambda of the iteration with what its solution used, the current objective functions, weights
// and groups. 0, or 1 with the message (the opener's, or "Cannot write to unformatted file ...").
std::int32_t write_resolution_data(const DriverState& state, const OptimisationState& opt);

}  // namespace kald

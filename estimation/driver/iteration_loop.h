// The Gauss-Marquardt-Levenberg loop of an estimation: after the initial runs, the tests on
// the initial objective function, then iteration after iteration (Jacobian, lambda search,
// acceptance, the record of the iteration, the stopping tests) until a test, the stop file or
// an error ends it; then the termination report and the final phase.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// From the end of the initial runs to the end of the run: `driver_done`, `driver_stopped`, or a
// failure flag with the message.
std::int32_t run_optimisation(DriverState& state, OptimisationState& opt);

}  // namespace kald

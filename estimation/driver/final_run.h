// The final phase of an estimation: the model run one last time with the optimised parameters
// (on a slave, or on the master with /l), the final results and statistics, the closing lines
// of the screen and the run results file closed.
#pragma once

#include <cstdint>

#include "driver_state.h"

namespace kald {

// After the termination report: `glued` tells the final results that some parameter stayed
// glued to a bound. `driver_done`, `driver_stopped`, or a failure flag with the message.
std::int32_t final_phase(DriverState& state, bool glued);

// The last lines of the history files: the optimised parameters and their objective function
// (with the predictive-noise term of that set in predictive analysis). 0, or a failure flag.
std::int32_t final_history_lines(const DriverState& state);

}  // namespace kald

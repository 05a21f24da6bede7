// The initial model runs: the model outputs of the initial parameters (one run, a run results
// file of `/ii`, or the runs of a sequence of parameter value files), the run results file and
// the objective-function report under INITIAL CONDITIONS.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver_state.h"

namespace kald {

// From the screen lines before the first run to the initial-conditions section: 0 when the
// optimisation may follow, `driver_done` when the run has ended, `driver_stopped`, or a failure
// flag with the message.
std::int32_t make_initial_runs(DriverState& state);

// The phi of `state.modval` (its prior-information rows formed first) into `state.current_phi`
// and the group contributions: 0, or a failure flag.
std::int32_t compute_objective_function(DriverState& state, bool run_failed);

// The objective-function report on the run record and the screen, in its short or long form.
std::int32_t report_objective_function(const DriverState& state, bool run_failed);

}  // namespace kald

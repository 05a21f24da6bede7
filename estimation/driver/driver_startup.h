// The driver's start-up checks of settings, switches and modes: what it refuses, and the
// settings and state it derives before any output file is named or any model run.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// Settings and switches, before anything is written: the normalisations and the refusals in
// their fixed order; the first refusal leaves its message in `kalddata.errmsg`. 0 or 1.
std::int32_t check_settings_and_switches(DriverState& state, std::string_view title);

// The model-substitution status: 0 when it lets the run go on, else 1 or 2 with the message.
std::int32_t check_model_substitution();

// After the run record is open: derivatives supplied externally, automatic user intervention,
// work storage, derivative settings, the model interface files, the prior-information lists,
// sensitivity re-use and the covariance groups. 0, or a failure flag with the message.
std::int32_t derive_run_settings(DriverState& state, OptimisationState& opt);

// With group targets, every group that is not a regularisation group must have a member: 0 or 1.
std::int32_t check_group_targets(const DriverState& state);

}  // namespace kald

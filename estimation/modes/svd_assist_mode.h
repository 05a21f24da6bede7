// The driver's side of SVD-assisted estimation: when the base case is loaded and the super
// parameters are (re)defined, where the super-parameter Jacobian and the first model outputs come
// from, when the base parameter file is due, and how the run ends without a last model run.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver_state.h"

namespace kald {

// Start-up: the base case loaded and the first definition made (a restart only counts the
// call and keeps the stored definition). 0, or 1 with the message; nothing without SVD-assist.
std::int32_t start_svd_assist(const DriverState& state);

// The first model outputs from the base run's Jacobian file, when it was made at the present
// base values: true when they were taken into `state.modval` (and announced); otherwise the
// model is to be run.
bool initial_outputs_from_base_run(DriverState& state);

// Top of the Jacobian step from iteration 2 on: the super parameters defined anew about the
// present values. 0, or 1 with the message.
std::int32_t redefine_super_parameters(const DriverState& state);

// Whether this iteration's super-parameter Jacobian comes from base sensitivities, not runs.
bool jacobian_from_base_sensitivities(const DriverState& state);

// That Jacobian, announced: from the base Jacobian file in iteration 1, from the external base
// derivatives through the temporary base Jacobian later. 0, or 1 with the message.
std::int32_t base_sensitivity_jacobian(const DriverState& state);

// The temporary base Jacobian `name` made ready for writing: an old regular file is deleted and
// a fresh one created exclusively, never through a link planted under that name. 0, or 1 with
// "Cannot open temporary base Jacobian file ... for writing.".
std::int32_t prepare_temporary_base_jacobian(std::string_view name);

// End of an iteration: whether the base parameter file is due at the next definition.
void note_base_parameters_due(const DriverState& state, bool improved);

// In place of the last model run: the optimised base parameters written when due and, outside
// Pareto mode, the note on the screen. 0, or 1 with the message.
std::int32_t finish_svd_assist_run(const DriverState& state);

// The driver's exit: the SVD-assist state, or the one-element base group arrays, freed.
void release_svd_assist();

}  // namespace kald

// Regularisation mode of the estimation driver: the start-up of the regularisation weights, the
// regularisation block of every iteration (subspace enhancement, inverse-weight groups with
// adaptive targets, inter-group adjustment, group targets, the weight-factor search), the
// application of the new factor before the lambda trials, the best-result rule and the final
// weights.
#pragma once

#include <cstdint>
#include <vector>

#include "driver_state.h"
#include "kald_array.h"
#include "optimisation_state.h"

namespace kald {

// Measurement phi and regularisation phi at unit factor of a set of model outputs, with the
// weights in force (the regularisation rows carrying the square of `reg_weight_factor`).
struct PhiParts {
  double measurement = 0.0;
  double regularisation = 0.0;
};
PhiParts split_phi(const DriverState& state, const KaldArray<double>& outputs);

// Start-up checks of the regularisation groups (messages 145 to 147): 0 or 1.
std::int32_t check_regularisation_groups(const DriverState& state);

// Start-up before the first model run: reference weights, inverse-weight base weights, the
// WFINIT^2 scaling of the regularisation rows, the best-result marks. 0.
std::int32_t prepare_regularisation_weights(DriverState& state);

// The best result after the initial model run (current_phi set).
void regularisation_after_initial_run(DriverState& state);

// The analytic Jacobian columns of the inverse-weight parameters. 0, or 1 with the message
// when such a parameter has reached zero.
std::int32_t inverse_weight_columns(const DriverState& state);

// The bounds scale of each free parameter, in order, from the ranges of the adjustable
// columns: a held parameter keeps its column, so the k-th free one need not own column k.
std::vector<double> free_parameter_ranges(const std::vector<double>& column_ranges);

// The block of an iteration, after its Jacobian. `jacobian_from_file` when the Jacobian was
// read back for a restart. 0, a failure flag or `driver_stopped`; a stop value 2 sets
// termination code 10.
std::int32_t regularisation_block(DriverState& state, const OptimisationState& opt,
                                  bool jacobian_from_file);

// The new factor applied at the start of the lambda trials, with its record lines. 0 or 2.
std::int32_t apply_new_weight_factor(DriverState& state);

// The best-trial rule of the lambda search in regularisation mode.
bool better_regularisation_trial(const TrialRecord& trial, const TrialRecord& best);

// Keeps the best result at the end of an iteration (the accepted outputs in state.modval):
// true on a new best, with the histories shifted and lowest_phi moved as in estimation.
bool keep_regularisation_best(DriverState& state);

// Back to the best result after a switch to higher-order derivatives.
void restore_regularisation_best(DriverState& state);

// Whether the lowest measurement and regularisation functions of the histories are close.
bool regularisation_functions_close(const DriverState& state);

// The weights of the best result, before the final statistics.
void apply_final_weights(DriverState& state);

// The notes on an unmet target at the end of the optimisation (screen only).
void write_regularisation_end_notes(const DriverState& state);

// The header lines of an iteration in regularisation mode (before "Starting phi"). 0 or 2.
std::int32_t write_regularisation_header(const DriverState& state);

// The measurement phis with the original weights, at the end of the header from iteration 2 on
// when group targets are in use (record only). 0 or 2.
std::int32_t write_original_weight_phis(const DriverState& state);

}  // namespace kald

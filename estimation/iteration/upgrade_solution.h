// The parameter upgrade solution: the upgrade system formed once per pass (gradient, composite
// sensitivities, scale factors, normal matrix), its solution for one Marquardt lambda by
// Cholesky factorisation, SVD of the normal matrix, SVD of the weighted Jacobian or LSQR, the
// batch look-up `skip_comp_`, and the preparation of observation covariance matrices.
#pragma once

#include <cstdint>
#include <span>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

enum class FormOutcome { formed, no_free_parameter, gradient_zero, failed };

// Forms the system of a pass from the Jacobian and `state.modval`. `first_pass` writes the
// "has no effect" lines, the sensitivity-file lines and the statistical matrices; glued
// parameters are frozen and the system re-formed. `flag` carries a failure (message 130 for
// nothing free to move, a write or `wrtmat_` failure).
FormOutcome form_upgrade_system(DriverState& state, OptimisationState& opt, bool first_pass,
                                std::int32_t& flag);

enum class SolveOutcome { solved, skipped, not_positive_definite, update_zero, failed };

// Solves the system for `lambda` (counter 1 for the first lambda of a pass) into
// `opt.system.update` and `update_norm`. `consuming_batch` suppresses the record lines.
// `failed` carries `flag` and the message.
SolveOutcome solve_upgrade(DriverState& state, OptimisationState& opt, double lambda,
                           std::int32_t lambda_counter, bool consuming_batch, std::int32_t& flag);

// 1 when the lambda's run lies in the finished batch of parallel lambda testing.
void skip_comp_(std::int32_t& skip, std::int32_t unused, std::int32_t batch_setting,
                std::int32_t parallel_lambdas, std::int32_t preparing_batch,
                std::int32_t batch_done, std::int32_t batch_size, double lambda,
                std::span<const double> batch_lambdas);

// Squared weights 1/e of the eigenvalues of every covariance matrix and the group's observed
// values rotated into its eigenvectors (before the initial runs): 0, or 1 with message 169.
std::int32_t prepare_covariance_matrices();

}  // namespace kald

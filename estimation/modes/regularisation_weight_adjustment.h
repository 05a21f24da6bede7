// Adjustment of the regularisation weights between iterations (IREGADJ): IREGADJ 1 to 3 balance
// the regularisation groups against the strongest one in every iteration; IREGADJ 4 and 5
// recompute every regularisation weight from a singular value decomposition of the weighted
// measurement Jacobian (Tikhonov subspace enhancement).
#pragma once

#include <cstdint>
#include <vector>

#include "driver_state.h"

namespace kald {

// Whether row r (1..nxrow) belongs to a regularisation group.
bool is_regularisation_row(const DriverState& state, std::int32_t r);

// Row r of the Jacobian over the nespar adjustable-parameter columns (dense, compressed, or the
// separate prior-information lists).
void jacobian_row(std::int32_t r, std::vector<double>& row);

// The reference weights of the regularisation rows, set once before the first model run:
// IREGADJ 3 the square roots scaled to mean 1 over the positive ones, IREGADJ 4 and 5 the
// control-file weights.
void store_reference_weights(DriverState& state);

// IREGADJ 1 to 3 of the current iteration, with its record lines. 0, or 2 when the record
// cannot be written.
std::int32_t adjust_regularisation_groups(DriverState& state);

// IREGADJ 4 and 5: the enhancement of the current iteration when it is due. 0, 1 with the
// message, or 2 when the record cannot be written.
std::int32_t enhance_regularisation_subspace(DriverState& state);

// Whether the enhancement is due in the current iteration.
bool subspace_enhancement_due(const DriverState& state);

}  // namespace kald

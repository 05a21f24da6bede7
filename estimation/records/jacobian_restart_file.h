// The Jacobian file <case>.jac: the latest complete Jacobian with the iteration it belongs to,
// kept for a /j restart and for sensitivity re-use after a restart. An unmarked little-endian
// stream: iteration, predictive flag, regularisation flag, model calls (4-byte integers); the
// Jacobian in the storage form of the run; the regularisation weight factor (8-byte real).
#pragma once

#include <cstdint>

#include "driver_state.h"

namespace kald {

// Writes <case>.jac for the present iteration: 0, or 2 with the message.
std::int32_t write_jacobian_restart_file(const DriverState& state, double weight_factor);

// The iteration of the Jacobian that <case>.jac holds: 0, or 1 with message 131 or 129.
std::int32_t read_jacobian_file_iteration(std::int32_t& iteration);

// Reads <case>.jac into the Jacobian store after checking its flags against the present run
// (messages 138, 139, 148, 149; 129 for a damaged file). With `take_counters` the stored model
// calls replace the present count, and after a /j restart the stored iteration must be the
// present one. 0, or 1 with the message.
std::int32_t read_jacobian_restart_file(DriverState& state, double& weight_factor,
                                        bool take_counters);

}  // namespace kald

// The Jacobian step of an optimisation iteration: sensitivity re-use, the count and announcement
// of the derivative runs, the runs as one batch, the columns from their outputs, the Jacobian
// files and covariance rotation; the switch to higher-order derivatives at the end of an
// iteration, and Broyden's rank-one update between lambdas.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// Steps of the Jacobian after the iteration header: 0 when the upgrade search may follow; a
// failure flag with the message; `driver_stopped`; or 0 with `state.termination_code` set (10 for
// a stop value of 2, 11 for NOPTMAX -2 after <case>.jco) when the loop ends here.
std::int32_t jacobian_step(DriverState& state, OptimisationState& opt);

// Number of derivative runs the next Jacobian needs (re-used, glued, frozen and inverse-weight
// parameters excluded).
std::int32_t derivative_run_count(const DriverState& state, const OptimisationState& opt);

// The re-use decision at the top of an iteration (`state.iteration_number` already raised).
void decide_sensitivity_reuse(const DriverState& state, OptimisationState& opt);

// End-of-iteration switch test and split-slope start. phi0 the starting phi of the iteration,
// phi1 the new phi; `upgrade_accepted` writes the reason line. `restore_lowest` is set when the
// parameters of the lowest phi are to be restored before the next iteration. 0, or 2 when the
// record cannot be written.
std::int32_t derivative_switch_test(DriverState& state, OptimisationState& opt, double phi0,
                                    double phi1, bool upgrade_accepted, bool& restore_lowest);

// Switches to higher-order derivatives now (zero gradient or zero upgrade vector): true when the
// derivative order could still switch.
bool switch_derivatives_now(DriverState& state, OptimisationState& opt);

// Broyden update from the iteration's start to the parameters and outputs of `opt.trial`, with
// the gradient, scale factors and normal terms of the pass renewed. 0, or 1 with the JACUPDATE
// message.
std::int32_t broyden_jacobian_update(DriverState& state, OptimisationState& opt);

}  // namespace kald

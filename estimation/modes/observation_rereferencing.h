// Observation re-referencing: reference runs at the current parameters lead every Jacobian
// batch, and the finite differences are taken against their outputs rather than against
// outputs of a run made at another time.
#pragma once

#include <cstdint>
#include <vector>

#include "driver_state.h"
#include "kald_array.h"

namespace kald {

// The reference runs of one Jacobian step: run i of the batch uses command `command[i - 1]`.
struct ReferenceRuns {
  std::vector<std::int32_t> command;
  std::int32_t count() const { return static_cast<std::int32_t>(command.size()); }
};

// The commands that get a reference run: command 1 with one command line; otherwise every
// command from 2 on that an adjustable parameter uses for its derivatives.
ReferenceRuns reference_run_table();

// Stores the reference runs as runs 1..n of the register at the current parameters and tags
// them (reference flag -1, reason -100). 0, or 1 with the message.
std::int32_t store_reference_runs(DriverState& state, const ReferenceRuns& runs);

// The outputs against which the derivatives of parameter `p` are taken, into `base`: the
// reference outputs of its command, or with several commands `own` for command 1. 0, or 1.
std::int32_t reference_base(DriverState& state, const ReferenceRuns& runs, std::int32_t p,
                            const KaldArray<double>& own, KaldArray<double>& base);

// After the Jacobian batch: the reference outputs of `runs` (and `own`, the base of command 1's
// derivatives with several commands) into the state that the restart data keep. 0, or 1.
std::int32_t keep_reference_outputs(DriverState& state, const ReferenceRuns& runs,
                                    const KaldArray<double>& own);

// When the Jacobian needs no runs: the reference runs alone, announced, as one batch, then the
// stop file. 0, a failure flag or `driver_stopped`.
std::int32_t run_reference_runs_alone(DriverState& state);

}  // namespace kald

// When the optimisation loop ends and why: the tests on the initial objective function, the
// tests at the end of every iteration, the keeping of the lowest phi, and the termination
// report that every ending of the loop passes through.
#pragma once

#include <cstdint>
#include <string>

#include "driver_state.h"

namespace kald {

// The two lines that explain `code` (the PHIABANDON value is that of `iteration`); blank for a
// code without a text.
TerminationText termination_text(std::int32_t code, std::int32_t iteration);

// Tests on the objective function of the initial parameters: the termination code (2, 14 or
// 15), or 0 when the iterations may begin. A PHIABANDON stop sets LASTRUN to 0.
std::int32_t initial_run_tests(DriverState& state);

// The small-change count after an iteration whose largest relative change was `change`.
void count_small_change(DriverState& state, double change);

// A new lowest phi (`current_phi` strictly below `lowest_phi`): the history shifted, the
// iteration noted. True when recorded.
bool keep_lowest_phi(DriverState& state);

// Tests after an iteration's record lines: the termination code, or 0 to go on. The codes of
// these tests set the rei-before-final flag. `switched` skips the no-improvement and
// run-failure tests in the iteration that switched to higher-order derivatives.
std::int32_t end_of_iteration_tests(DriverState& state, bool switched);

// The report of `state.termination_code` and the decisions after it: 0 when the final phase
// follows, `driver_done` when the run ends here, or a failure flag.
std::int32_t termination_report(DriverState& state);

}  // namespace kald

// Held parameters: the hold marks of the run, the orders of the user-intervention file read
// after every Jacobian, and the holds applied while the scale factors of a pass are formed.
#pragma once

#include <cstdint>
#include <vector>

#include "optimisation_state.h"

namespace kald {

struct DriverState;
class DriverLines;

// Whether hold arrays exist for the settings of this run.
bool hold_arrays_wanted();

// After the Jacobian: the user-intervention file read and its settings applied, the iteration's
// starting lambda kept. 0, or a failure flag with the message.
std::int32_t read_hold_file(DriverState& state, OptimisationState& opt);

// The scale factor of free parameter `p` with composite sensitivity `d` > 0: 1/d, or -1/d when
// it is held. `first_pass` writes the manual-hold lines, `announce` the automatic ones.
double held_scale(HoldState& holds, std::int32_t p, double d, std::int32_t weighted_items,
                  bool first_pass, bool announce, DriverLines& lines);

// The "lowest N" group orders over the scale factors of the pass (solution order).
void apply_group_count_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines);

// Whether eigenvector orders need the eigenvectors of this iteration.
bool eigenvector_holds_wanted(const HoldState& holds, std::int32_t ieig);

// Keeps the eigenvectors of the unscaled normal matrix `normal` (n x n, column-major) of the
// free parameters `parameters`.
void keep_eigenvectors(HoldState& holds, const std::vector<std::int32_t>& parameters,
                       std::vector<double> normal);

// The eigenvector orders over the scale factors of the pass (solution order).
void apply_eigenvector_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines);

// End of an iteration: automatic marks and kept sensitivities cleared.
void clear_automatic_holds(HoldState& holds);

}  // namespace kald

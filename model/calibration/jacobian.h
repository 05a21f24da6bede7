#pragma once

// Finite-difference Jacobian of the simulated observations by perturbation runs.

#include <cstdint>
#include <vector>

#include "calibration_core.h"

// Model runs that a refresh takes, for the progress line. `cyclic` lists parameter numbers
// (entries 1 to cyclic_columns), or is null when no cyclic list was made.
int16_t NumberPerturbations(KALDControlFile& kcf, int64_t three_point, const int64_t* cyclic,
                            int64_t iteration, int64_t& count);

// The parameters of the next cyclic refresh, starting after `position` and wrapping; empty
// when this iteration makes no cyclic refresh. `position` becomes the last entry.
std::vector<int64_t> cyclic_refresh_list(KALDControlFile& kcf, int64_t iteration,
                                         int64_t& position);

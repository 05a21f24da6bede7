#pragma once

// Composite parameter sensitivities: sqrt(sum of squared weighted derivatives) / number of
// terms, over observations and prior items with positive weight.

#include <cstdint>
#include <string>

#include "calibration_core.h"

// css of adjustable column `column`; with a group name only that group's observations and
// prior items count. No terms give 0.
double composite_sensitivity(const KALDControlFile& kcf, double** jacobian, double** prior_matrix,
                             int64_t column, const std::string* group);

// Observation-only form: sqrt((JᵀWJ)_jj) / the number of positively weighted observations.
int16_t ComputeSensitivities(KALDControlFile& kcf, double** jacobian, double** weights);

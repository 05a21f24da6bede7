#pragma once

// Parameter covariance and correlation of a finished search, over the adjustable parameters
// in transformed units.

#include <cstdint>

#include "calibration_core.h"

// Positively weighted observations and prior items less the adjustable parameters.
int64_t covariance_degrees_of_freedom(const KALDControlFile& kcf);

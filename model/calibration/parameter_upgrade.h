#pragma once

// Marquardt upgrade directions and their optimal lengths, in transformed parameter units.

#include <cstdint>

#include "calibration_core.h"

// Marquardt upgrade over the given columns (rows: observations, then prior items), with A·p
// supplied by the caller.
int16_t GMLParameterUpgrade1a2General(double** jacobian, const double* prior_at_p, int64_t rows,
                                      int64_t cols, double** weights, KALDControlFile& kcf,
                                      double* upgrade);

// Optimal length of a reduced upgrade: over nadj - nfrozen - nheld columns (2) or
// nadj - nheld columns (3).
int16_t OptimalUpgradeLength2(double** jacobian, const double* prior_at_p, double** weights,
                              KALDControlFile& kcf, double* upgrade);
int16_t OptimalUpgradeLength3(double** jacobian, const double* prior_at_p, double** weights,
                              KALDControlFile& kcf, double* upgrade);

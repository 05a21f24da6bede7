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

// Members of the upgrade family that no search calls. All write nadj values of `upgrade`.
// Regularised forms over separate observation (nobs rows) and prior (nprior rows) blocks: the
// current weight factor enters squared and lambda unscaled in Reg, both unscaled in RegTemp,
// whose system is scaled like GMLParameterUpgrade1a2.
int16_t GMLParameterUpgrade1a2Reg(double** obs_jacobian, double** obs_weights,
                                  double** prior_matrix, double** prior_weights,
                                  KALDControlFile& kcf, double* upgrade);
int16_t GMLParameterUpgrade1a2RegTemp(double** obs_jacobian, double** obs_weights,
                                      double** prior_matrix, double** prior_weights,
                                      KALDControlFile& kcf, double* upgrade);
// Observation rows only, the scaled Marquardt system solved by LU with two refinements (1a3),
// by singular value decomposition dropping values below 1e-5 of the largest (1aSVD), or by
// the LU-based inverse (1a, 1aGeneral; the upgrade stays 0 when the matrix is singular).
int16_t GMLParameterUpgrade1a3(double** jacobian, double** weights, KALDControlFile& kcf,
                               double* upgrade);
int16_t GMLParameterUpgrade1aSVD(double** jacobian, double** weights, KALDControlFile& kcf,
                                 double* upgrade);
int16_t GMLParameterUpgrade1a(double** jacobian, double** weights, KALDControlFile& kcf,
                              double* upgrade);
int16_t GMLParameterUpgrade1aGeneral(double** jacobian, int64_t nobs, int64_t cols,
                                     double** weights, KALDControlFile& kcf, double* upgrade);
// The optimal length counting the observation rows only of a stacked observation and prior
// Jacobian.
int16_t OptimalUpgradeLengthReg(double** jacobian, KALDControlFile& kcf, double* upgrade);

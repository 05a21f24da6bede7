/*
 * Derives the covariance and correlation matrices of the adjustable parameters. ParamCovMatrix
 * scales the inverse normal matrix by the objective per degree of freedom, and ParamCorCoeffMatrix
 * normalises the result, so it has to run second.
 */
#include "covariance.h"

#include <cmath>

#include "gml_normal_equations.h"

int64_t covariance_degrees_of_freedom(const KALDControlFile& kcf) {
  // Ten weighted observations, one weighted prior item and three adjustable parameters give -3 +
  // 10 + 1 = 8.
  int64_t n = -kcf.nadj;
  for (int64_t i = 1; i <= kcf.nobs; ++i) {
    if (kcf.obs[i].weight > 0.0) ++n;
  }
  for (int64_t l = 1; l <= kcf.nprior; ++l) {
    if (kcf.prior[l].weight > 0.0) ++n;
  }
  return n;
}

// Returns 0 even without a result: the caller has to look at singular, which is written only on
// failure, and cov then keeps its old contents.
int16_t ParamCovMatrix(double** jacobian, double** weights, double phi, double** cov,
                       KALDControlFile& kcf, int16_t& singular) {
  const int64_t n = kcf.nadj;
  if (n <= 0) return 0;
  const int64_t dof = covariance_degrees_of_freedom(kcf);
  if (dof <= 0) {
    // phi / dof has no meaning; the results writer says why instead.
    singular = kTooFewDegreesOfFreedom;
    return 0;
  }
  const bool with_prior = kcf.kaldmode == "estimation" && kcf.nprior > 0;
  const int64_t rows = with_prior ? kcf.nobs + kcf.nprior : kcf.nobs;
  owned_dmatrix normal(n, n);
  owned_dmatrix inverse(n, n);
  normal_matrix(jacobian, rows, n, weights, normal.get());
  int16_t failed = 0;
  dinverse2(normal.get(), n, inverse.get(), failed);
  if (failed != 0) {
    singular = 1;
    return 0;
  }
  const double factor = phi / static_cast<double>(dof);
  for (int64_t i = 1; i <= n; ++i) {
    for (int64_t j = 1; j <= n; ++j) cov[i][j] = factor * inverse[i][j];
  }
  return 0;
}

int16_t ParamCorCoeffMatrix(double** cov, double** cor, KALDControlFile& kcf) {
  for (int64_t i = 1; i <= kcf.nadj; ++i) {
    for (int64_t j = 1; j <= kcf.nadj; ++j) {
      // Variances 4 and 9 with covariance 3 give 3 / 6 = 0.5. A zero variance gives 0 instead of a
      // division by zero.
      const double scale = std::sqrt(cov[j][j] * cov[i][i]);
      cor[i][j] = scale == 0.0 ? 0.0 : cov[i][j] / scale;
    }
  }
  return 0;
}

#include "parameter_upgrade.h"

#include <cmath>
#include <vector>

#include "gml_normal_equations.h"

int16_t GMLParameterUpgrade1a2General(double** jacobian, const double* prior_at_p, int64_t rows,
                                      int64_t cols, double** weights, KALDControlFile& kcf,
                                      double* upgrade) {
  for (int64_t j = 1; j <= cols; ++j) upgrade[j] = 0.0;
  if (cols <= 0) return 0;
  owned_dmatrix n(cols, cols);
  normal_matrix(jacobian, rows, cols, weights, n.get());

  std::vector<double> s((cols + 1)), d((cols + 1));
  double largest = 0.0;
  for (int64_t j = 1; j <= cols; ++j) {
    s[j] = std::sqrt(1.0 / n[j][j]);
    d[j] = s[j] * s[j];
    if (d[j] > largest) largest = d[j];
  }
  // Scaled so that the largest element of the damping term equals lambda.
  const double damping = kcf.rlambda1 / largest;
  for (int64_t a = 1; a <= cols; ++a) {
    for (int64_t b = 1; b <= cols; ++b) {
      n[a][b] *= s[a] * s[b];
    }
    n[a][a] += damping * d[a];
  }

  const int64_t nobs_rows = rows - kcf.nprior;
  std::vector<double> r = residual_vector(kcf, prior_at_p);
  std::vector<double> b((cols + 1), 0.0), v((cols + 1));
  for (int64_t j = 1; j <= cols; ++j) {
    double sum = 0.0;
    for (int64_t i = 1; i <= rows; ++i) {
      const int64_t row = i <= nobs_rows ? i : kcf.nobs + (i - nobs_rows);
      sum += jacobian[i][j] * weights[i][i] * r[row];
    }
    b[j] = s[j] * sum;
  }
  std::vector<double> p((cols + 1));
  choldc(n.get(), cols, p.data());
  cholsl(n.get(), cols, p.data(), b.data(), v.data());
  for (int64_t j = 1; j <= cols; ++j) upgrade[j] = s[j] * v[j];
  return 0;
}

namespace {

// Multiplies u by the step along it that minimises the linearised weighted objective; a zero
// denominator leaves u as it is.
void scale_to_optimal_length(double** jacobian, int64_t cols, const double* prior_at_p,
                             const KALDControlFile& kcf, double* upgrade) {
  const std::vector<double> r = residual_vector(kcf, prior_at_p);
  double numerator = 0.0;
  double denominator = 0.0;
  const int64_t rows = kcf.nobs + kcf.nprior;
  for (int64_t i = 1; i <= rows; ++i) {
    double d = 0.0;
    for (int64_t k = 1; k <= cols; ++k) d += jacobian[i][k] * upgrade[k];
    const double w = i <= kcf.nobs ? kcf.obs[i].weight : kcf.prior[i - kcf.nobs].weight;
    numerator += w * w * r[i] * d;
    denominator += (w * d) * (w * d);
  }
  if (denominator == 0.0) return;
  const double beta = numerator / denominator;
  for (int64_t k = 1; k <= cols; ++k) upgrade[k] *= beta;
}

}  // namespace

int16_t GMLParameterUpgrade1a2(double** jacobian, double** prior_matrix, double** weights,
                               KALDControlFile& kcf, double* upgrade) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  const std::vector<double> ap =
      prior_values(prior_matrix, kcf.nprior, kcf.nadj, adjustable_values(kcf, map));
  return GMLParameterUpgrade1a2General(jacobian, ap.data(), kcf.nobs + kcf.nprior, kcf.nadj,
                                       weights, kcf, upgrade);
}

int16_t OptimalUpgradeLength(double** jacobian, double** prior_matrix, double**,
                             KALDControlFile& kcf, double* upgrade) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  const std::vector<double> ap =
      prior_values(prior_matrix, kcf.nprior, kcf.nadj, adjustable_values(kcf, map));
  scale_to_optimal_length(jacobian, kcf.nadj, ap.data(), kcf, upgrade);
  return 0;
}

int16_t OptimalUpgradeLength2(double** jacobian, const double* prior_at_p, double**,
                              KALDControlFile& kcf, double* upgrade) {
  scale_to_optimal_length(jacobian, kcf.nadj - kcf.nfrozen - kcf.nheld, prior_at_p, kcf, upgrade);
  return 0;
}

int16_t OptimalUpgradeLength3(double** jacobian, const double* prior_at_p, double**,
                              KALDControlFile& kcf, double* upgrade) {
  scale_to_optimal_length(jacobian, kcf.nadj - kcf.nheld, prior_at_p, kcf, upgrade);
  return 0;
}

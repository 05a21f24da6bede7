// Broyden's rank-one correction of the Jacobian after a lambda-trial run.

#include <vector>

#include "gml_normal_equations.h"

// Corrects the Jacobian along the step d so that J * d reproduces the observed change, leaving its
// action on directions at right angles to d unchanged. With J = 2, d = 0.5 and an actual change of
// 1.5, the prediction is 1, e is 0.5 / 0.25 = 2, and J becomes 3.
int16_t BroydenRankOneUpdate(KALDControlFile& kcf, double** jacobian, double** prior_matrix) {
  const int64_t nadj = kcf.nadj;
  const int64_t rows = kcf.nobs + kcf.nprior;
  const std::vector<int64_t> map = adjustable_map(kcf);
  const std::vector<double> p = adjustable_values(kcf, map);
  std::vector<double> p0(nadj + 1, 0.0), d(nadj + 1, 0.0);
  double s = 0.0;
  for (int64_t k = 1; k <= nadj; ++k) {
    // previous_value must still belong to the run behind sim0, and parval to the run behind sim1.
    p0[k] = kcf.params[map[k]].previous_value;
    d[k] = p[k] - p0[k];
    s += d[k] * d[k];
  }
  // No step, no secant information: the Jacobian stays as it is.
  if (s == 0.0) return 0;
  const std::vector<double> ap = prior_values(prior_matrix, kcf.nprior, nadj, p);
  const std::vector<double> ap0 = prior_values(prior_matrix, kcf.nprior, nadj, p0);
  std::vector<double> e(rows + 1, 0.0);
  for (int64_t i = 1; i <= rows; ++i) {
    double predicted = 0.0;
    for (int64_t k = 1; k <= nadj; ++k) predicted += jacobian[i][k] * d[k];
    // Prior rows have no model output, so their actual change is the difference of the two prior
    // results.
    const double actual =
        i <= kcf.nobs ? kcf.obs[i].sim1 - kcf.obs[i].sim0 : ap[i - kcf.nobs] - ap0[i - kcf.nobs];
    e[i] = (actual - predicted) / s;
  }
  for (int64_t i = 1; i <= rows; ++i) {
    for (int64_t k = 1; k <= nadj; ++k) jacobian[i][k] += e[i] * d[k];
  }
  return 0;
}

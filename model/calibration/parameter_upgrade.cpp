/*
 * Turns a Jacobian, its weights and the residuals of the current base run into a parameter upgrade
 * vector, then rescales such a vector to its best length. The upgrade functions form a normal
 * matrix and a weighted gradient, add lambda to the diagonal and differ mainly in the solver and
 * in how the prior rows enter. Most of them go through one scaled system, whose solution has to be
 * scaled back before it is a parameter change. The length functions share one line search and
 * expect an upgrade that has already been computed. Arrays and matrices are indexed from 1, with
 * element 0 unused.
 */
#include "parameter_upgrade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gml_normal_equations.h"

namespace {

// The Marquardt system (N + lambda'·I)·u = g in scaled form: S = diag(1/sqrt(N_jj)), the
// damping lambda'·S² has lambda as its largest element, and the system solved for v = S⁻¹·u is
// (S·N·S + lambda'·S²)·v = S·g.
struct scaled_marquardt_system {
  // Copies what it needs out of normal and g, so both may be released once the system is built.
  // Each diagonal element of normal must be positive, because the scale of a column is the inverse
  // square root of that element.
  scaled_marquardt_system(double** normal, const std::vector<double>& g, int64_t cols,
                          double lambda)
      : n(cols, cols), s(cols + 1), b(cols + 1), v(cols + 1, 0.0), cols_(cols) {
    std::vector<double> d(cols + 1);
    double largest = 0.0;
    for (int64_t j = 1; j <= cols; ++j) {
      s[j] = std::sqrt(1.0 / normal[j][j]);
      d[j] = s[j] * s[j];
      if (d[j] > largest) largest = d[j];
    }
    // Dividing by the largest squared scale caps the damping term at lambda. With diagonal
    // elements 4 and 100 the squared scales are 0.25 and 0.01; lambda = 1 then gives damping 4,
    // which adds 1 to the first diagonal element and 0.04 to the second.
    const double damping = lambda / largest;
    for (int64_t a = 1; a <= cols; ++a) {
      // Scaling brings each diagonal element to 1 before damping, so columns of very different
      // sensitivity become comparable.
      for (int64_t c = 1; c <= cols; ++c) n[a][c] = normal[a][c] * (s[a] * s[c]);
      n[a][a] += damping * d[a];
      // The right-hand side takes one factor of s and the matrix two; the remaining factor is
      // applied to the solution in write_upgrade.
      b[a] = s[a] * g[a];
    }
  }

  // The factorisation is written over n and p, and cholsl reads both, so the system can be solved
  // only once this way. The other solvers in use here fill v themselves instead of calling this.
  void solve_by_cholesky() {
    std::vector<double> p(cols_ + 1);
    choldc(n.get(), cols_, p.data());
    cholsl(n.get(), cols_, p.data(), b.data(), v.data());
  }

  // Undoes the scaling, u = S·v. It must follow a solve: v starts at zero, so calling it earlier
  // would write a zero upgrade.
  void write_upgrade(double* upgrade) const {
    for (int64_t j = 1; j <= cols_; ++j) upgrade[j] = s[j] * v[j];
  }

  owned_dmatrix n;
  std::vector<double> s, b, v;

 private:
  int64_t cols_;
};

// g = JᵀW·r over the first `rows` rows; `residual_row` maps a Jacobian row to its residual.
template <class RowMap>
std::vector<double> weighted_gradient(double** jacobian, int64_t rows, int64_t cols,
                                      double** weights, const std::vector<double>& r,
                                      RowMap residual_row) {
  // Only the diagonal of the weight matrix is read, so correlations between rows would have no
  // effect on the gradient.
  std::vector<double> g(cols + 1, 0.0);
  for (int64_t j = 1; j <= cols; ++j) {
    double sum = 0.0;
    for (int64_t i = 1; i <= rows; ++i) sum += jacobian[i][j] * weights[i][i] * r[residual_row(i)];
    g[j] = sum;
  }
  return g;
}

// Observed minus base-run simulated values of observations 1 to nobs.
std::vector<double> observation_residuals(const KALDControlFile& kcf, int64_t nobs) {
  std::vector<double> r(nobs + 1, 0.0);
  for (int64_t i = 1; i <= nobs; ++i) r[i] = kcf.obs[i].obsval - kcf.obs[i].sim0;
  return r;
}

std::vector<double> observation_gradient(double** jacobian, int64_t nobs, int64_t cols,
                                         double** weights, const KALDControlFile& kcf) {
  return weighted_gradient(jacobian, nobs, cols, weights, observation_residuals(kcf, nobs),
                           [](int64_t i) { return i; });
}

// The observation and prior blocks of the regularised normal equations, kept apart so that
// each member weighs the prior block its own way.
struct regularised_blocks {
  // Builds both blocks once, at the current parameter values. The gradients come from residuals,
  // so the solution is a change to those values and not a new set of values.
  regularised_blocks(double** obs_jacobian, double** obs_weights, double** prior_matrix,
                     double** prior_weights, KALDControlFile& kcf)
      : cols(kcf.nadj), obs_normal(kcf.nadj, kcf.nadj), prior_normal(kcf.nadj, kcf.nadj) {
    normal_matrix(obs_jacobian, kcf.nobs, cols, obs_weights, obs_normal.get());
    normal_matrix(prior_matrix, kcf.nprior, cols, prior_weights, prior_normal.get());
    obs_gradient = observation_gradient(obs_jacobian, kcf.nobs, cols, obs_weights, kcf);
    const std::vector<double> ap =
        prior_values(prior_matrix, kcf.nprior, cols, adjustable_values(kcf, adjustable_map(kcf)));
    std::vector<double> rp(kcf.nprior + 1, 0.0);
    // A prior item's residual is its preferred value minus the value the prior equation gives at
    // the current parameters, the same sign as observed minus simulated.
    for (int64_t l = 1; l <= kcf.nprior; ++l) rp[l] = kcf.prior[l].pival - ap[l];
    prior_gradient = weighted_gradient(prior_matrix, kcf.nprior, cols, prior_weights, rp,
                                       [](int64_t l) { return l; });
  }

  // n = N_obs + f·N_prior and g = g_obs + f·g_prior.
  void combine(double f, owned_dmatrix& n, std::vector<double>& g) const {
    // The same factor must multiply the prior matrix and the prior gradient; otherwise the
    // solution would belong to no single objective function.
    for (int64_t a = 1; a <= cols; ++a) {
      for (int64_t c = 1; c <= cols; ++c) n[a][c] = obs_normal[a][c] + f * prior_normal[a][c];
      g[a] = obs_gradient[a] + f * prior_gradient[a];
    }
  }

  const int64_t cols;
  owned_dmatrix obs_normal;
  owned_dmatrix prior_normal;
  std::vector<double> obs_gradient;
  std::vector<double> prior_gradient;
};

// The scaled system of the observation rows alone.
scaled_marquardt_system observation_system(double** jacobian, int64_t nobs, int64_t cols,
                                           double** weights, const KALDControlFile& kcf) {
  // This unscaled matrix lives only until the return, which is enough because the system keeps its
  // own scaled copy.
  owned_dmatrix normal(cols, cols);
  normal_matrix(jacobian, nobs, cols, weights, normal.get());
  return scaled_marquardt_system(
      normal.get(), observation_gradient(jacobian, nobs, cols, weights, kcf), cols, kcf.rlambda1);
}

// Called before any early return, so that a caller gets a zero upgrade, not stale values, when
// there is nothing to solve or the matrix is singular.
void clear_upgrade(double* upgrade, int64_t cols) {
  for (int64_t j = 1; j <= cols; ++j) upgrade[j] = 0.0;
}

}  // namespace

int16_t GMLParameterUpgrade1a2General(double** jacobian, const double* prior_at_p, int64_t rows,
                                      int64_t cols, double** weights, KALDControlFile& kcf,
                                      double* upgrade) {
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  owned_dmatrix normal(cols, cols);
  normal_matrix(jacobian, rows, cols, weights, normal.get());
  // The last nprior rows are prior items whatever the number of observation rows given.
  const int64_t nobs_rows = rows - kcf.nprior;
  // The residuals run over all nobs observations and then the prior items, even when the Jacobian
  // holds fewer observation rows.
  const std::vector<double> r = residual_vector(kcf, prior_at_p);
  // Observation rows map straight to their residuals, so a shortened Jacobian must hold the first
  // observations in order. With nobs = 10, nprior = 2 and rows = 7, nobs_rows is 5 and row 6, the
  // first prior row, takes residual 5 places further on, at index 11.
  const std::vector<double> g = weighted_gradient(jacobian, rows, cols, weights, r, [&](int64_t i) {
    return i <= nobs_rows ? i : kcf.nobs + (i - nobs_rows);
  });
  scaled_marquardt_system system(normal.get(), g, cols, kcf.rlambda1);
  system.solve_by_cholesky();
  system.write_upgrade(upgrade);
  return 0;
}

int16_t GMLParameterUpgrade1a2Reg(double** obs_jacobian, double** obs_weights,
                                  double** prior_matrix, double** prior_weights,
                                  KALDControlFile& kcf, double* upgrade) {
  const int64_t cols = kcf.nadj;
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  regularised_blocks blocks(obs_jacobian, obs_weights, prior_matrix, prior_weights, kcf);
  owned_dmatrix n(cols, cols);
  std::vector<double> b(cols + 1), u(cols + 1, 0.0), p(cols + 1);
  // The weight factor is squared here but not in the RegTemp form: a factor of 3 multiplies the
  // prior block by 9 here and by 3 there.
  blocks.combine(kcf.wfcurrent * kcf.wfcurrent, n, b);
  // Lambda goes onto the unscaled diagonal, so its effect depends on the magnitude of the normal
  // matrix. No scale factors are involved, which is why the solution is copied out unchanged
  // below.
  for (int64_t a = 1; a <= cols; ++a) n[a][a] += kcf.rlambda1;
  choldc(n.get(), cols, p.data());
  cholsl(n.get(), cols, p.data(), b.data(), u.data());
  for (int64_t j = 1; j <= cols; ++j) upgrade[j] = u[j];
  return 0;
}

int16_t GMLParameterUpgrade1a2RegTemp(double** obs_jacobian, double** obs_weights,
                                      double** prior_matrix, double** prior_weights,
                                      KALDControlFile& kcf, double* upgrade) {
  const int64_t cols = kcf.nadj;
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  regularised_blocks blocks(obs_jacobian, obs_weights, prior_matrix, prior_weights, kcf);
  owned_dmatrix normal(cols, cols);
  std::vector<double> g(cols + 1);
  blocks.combine(kcf.wfcurrent, normal, g);
  scaled_marquardt_system system(normal.get(), g, cols, kcf.rlambda1);
  system.solve_by_cholesky();
  system.write_upgrade(upgrade);
  return 0;
}

int16_t GMLParameterUpgrade1a3(double** jacobian, double** weights, KALDControlFile& kcf,
                               double* upgrade) {
  const int64_t cols = kcf.nadj;
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  scaled_marquardt_system system = observation_system(jacobian, kcf.nobs, cols, weights, kcf);
  // The factorisation works on a copy because mprove needs the untouched matrix to compute the
  // residual as well as the factors to solve for the correction.
  owned_dmatrix lu(cols, cols);
  for (int64_t a = 1; a <= cols; ++a) {
    for (int64_t c = 1; c <= cols; ++c) lu[a][c] = system.n[a][c];
  }
  std::vector<int64_t> indx(cols + 1);
  double d = 0.0;
  int16_t singular = 0;
  ludcmp(lu.get(), cols, indx.data(), d, singular);
  // The upgrade was cleared on entry, so a singular matrix yields a zero upgrade while the return
  // value is still 0.
  if (singular == 1) return 0;
  // From v = 0 the first refinement is the plain LU solution; the second corrects its rounding.
  for (int pass = 0; pass < 2; ++pass) {
    mprove(system.n.get(), lu.get(), cols, indx.data(), system.b.data(), system.v.data());
  }
  system.write_upgrade(upgrade);
  return 0;
}

int16_t GMLParameterUpgrade1aSVD(double** jacobian, double** weights, KALDControlFile& kcf,
                                 double* upgrade) {
  const int64_t cols = kcf.nadj;
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  scaled_marquardt_system system = observation_system(jacobian, kcf.nobs, cols, weights, kcf);
  std::vector<double> w(cols + 1);
  owned_dmatrix v(cols, cols);
  // The decomposition replaces system.n with its left factor, which dsvbksb then takes as its
  // first argument.
  dsvdcmp(system.n.get(), cols, cols, w.data(), v.get());
  double largest = 0.0;
  for (int64_t j = 1; j <= cols; ++j) largest = std::max(largest, w[j]);
  for (int64_t j = 1; j <= cols; ++j) {
    // A zeroed singular value makes the back-substitution leave that direction out instead of
    // dividing by a tiny number. With a largest value of 2, anything below 0.00002 is dropped.
    if (w[j] < 1e-5 * largest) w[j] = 0.0;
  }
  dsvbksb(system.n.get(), w.data(), v.get(), cols, cols, system.b.data(), system.v.data());
  system.write_upgrade(upgrade);
  return 0;
}

int16_t GMLParameterUpgrade1aGeneral(double** jacobian, int64_t nobs, int64_t cols,
                                     double** weights, KALDControlFile& kcf, double* upgrade) {
  clear_upgrade(upgrade, cols);
  if (cols <= 0) return 0;
  scaled_marquardt_system system = observation_system(jacobian, nobs, cols, weights, kcf);
  // The solver works on matrices of right-hand sides, so the single vector b is passed as a
  // one-column matrix and the result copied back into v.
  owned_dmatrix rhs(cols, 1), solution(cols, 1);
  for (int64_t j = 1; j <= cols; ++j) rhs[j][1] = system.b[j];
  int16_t singular = 0;
  dinverse_mult2(system.n.get(), cols, rhs.get(), 1, solution.get(), singular);
  if (singular == 1) return 0;
  for (int64_t j = 1; j <= cols; ++j) system.v[j] = solution[j][1];
  system.write_upgrade(upgrade);
  return 0;
}

int16_t GMLParameterUpgrade1a(double** jacobian, double** weights, KALDControlFile& kcf,
                              double* upgrade) {
  return GMLParameterUpgrade1aGeneral(jacobian, kcf.nobs, kcf.nadj, weights, kcf, upgrade);
}

namespace {

// Multiplies u by the step along it that minimises the linearised weighted objective; a zero
// denominator leaves u as it is.
// Only the first `rows` rows count: all of them, or the observation rows alone.
void scale_to_optimal_length(double** jacobian, int64_t rows, int64_t cols,
                             const double* prior_at_p, const KALDControlFile& kcf,
                             double* upgrade) {
  // Weights are taken from the control file, not from a weight matrix, which is why the callers
  // leave their weight argument unnamed.
  const std::vector<double> r = residual_vector(kcf, prior_at_p);
  double numerator = 0.0;
  double denominator = 0.0;
  for (int64_t i = 1; i <= rows; ++i) {
    double d = 0.0;
    // d is the change in the simulated value of row i that the linear model predicts for the whole
    // upgrade.
    for (int64_t k = 1; k <= cols; ++k) d += jacobian[i][k] * upgrade[k];
    const double w = i <= kcf.nobs ? kcf.obs[i].weight : kcf.prior[i - kcf.nobs].weight;
    numerator += w * w * r[i] * d;
    denominator += (w * d) * (w * d);
  }
  // This also covers a zero upgrade left by a failed solve, where the division would give NaN.
  if (denominator == 0.0) return;
  // The result does not depend on the incoming length, since doubling the upgrade halves beta. For
  // residuals 3 and 1, predicted changes 1 and 1 and weights 2 and 1, beta is (12 + 1) / (4 + 1) =
  // 2.6. A negative beta reverses the direction.
  const double beta = numerator / denominator;
  for (int64_t k = 1; k <= cols; ++k) upgrade[k] *= beta;
}

}  // namespace

int16_t GMLParameterUpgrade1a2(double** jacobian, double** prior_matrix, double** weights,
                               KALDControlFile& kcf, double* upgrade) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  const std::vector<double> ap =
      prior_values(prior_matrix, kcf.nprior, kcf.nadj, adjustable_values(kcf, map));
  // With the full row count the residual mapping in the general form becomes the identity.
  return GMLParameterUpgrade1a2General(jacobian, ap.data(), kcf.nobs + kcf.nprior, kcf.nadj,
                                       weights, kcf, upgrade);
}

int16_t OptimalUpgradeLength(double** jacobian, double** prior_matrix, double**,
                             KALDControlFile& kcf, double* upgrade) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  const std::vector<double> ap =
      prior_values(prior_matrix, kcf.nprior, kcf.nadj, adjustable_values(kcf, map));
  scale_to_optimal_length(jacobian, kcf.nobs + kcf.nprior, kcf.nadj, ap.data(), kcf, upgrade);
  return 0;
}

int16_t OptimalUpgradeLength2(double** jacobian, const double* prior_at_p, double**,
                              KALDControlFile& kcf, double* upgrade) {
  // Only the leading columns are read and rescaled, so the Jacobian and the upgrade must already
  // be packed with the remaining parameters first.
  scale_to_optimal_length(jacobian, kcf.nobs + kcf.nprior, kcf.nadj - kcf.nfrozen - kcf.nheld,
                          prior_at_p, kcf, upgrade);
  return 0;
}

int16_t OptimalUpgradeLength3(double** jacobian, const double* prior_at_p, double**,
                              KALDControlFile& kcf, double* upgrade) {
  scale_to_optimal_length(jacobian, kcf.nobs + kcf.nprior, kcf.nadj - kcf.nheld, prior_at_p, kcf,
                          upgrade);
  return 0;
}

int16_t OptimalUpgradeLengthReg(double** jacobian, KALDControlFile& kcf, double* upgrade) {
  // The prior rows of the stacked matrix are not counted, so no prior values are needed.
  const std::vector<double> none(kcf.nprior + 1, 0.0);
  // Stopping at nobs keeps the loop from reaching the prior rows; the zeros only satisfy the
  // residual computation.
  scale_to_optimal_length(jacobian, kcf.nobs, kcf.nadj, none.data(), kcf, upgrade);
  return 0;
}

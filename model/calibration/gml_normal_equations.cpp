/*
 * Builds the dense parts of a weighted least-squares step from the control data and the Jacobian.
 * The map from adjustable order to parameter numbers picks the stored values, those values give
 * the prior results, and these fill the tail of the residual vector behind the observations. The
 * descent vector then joins residuals, weights and Jacobian by row number, so all three must keep
 * that order: observations first, prior items after them.
 */
#include "gml_normal_equations.h"

owned_dmatrix::owned_dmatrix(int64_t rows, int64_t cols)
    : rows_(rows), cols_(cols), m_(dmatrix(1, rows, 1, cols)) {}

// The release needs the index ranges used at allocation, which is why rows_ and cols_ are kept.
owned_dmatrix::~owned_dmatrix() { free_dmatrix(m_, 1, rows_, 1, cols_); }

void owned_dmatrix::fill(double value) {
  for (int64_t i = 1; i <= rows_; ++i) {
    for (int64_t j = 1; j <= cols_; ++j) m_[i][j] = value;
  }
}

std::vector<int64_t> adjustable_map(KALDControlFile& kcf) {
  std::vector<int64_t> map((kcf.nadj > 0 ? kcf.nadj + 1 : 1), 0);
  if (kcf.nadj > 0) IndexMapping(kcf, map.data());
  return map;
}

std::vector<double> adjustable_values(const KALDControlFile& kcf, const std::vector<int64_t>& map) {
  std::vector<double> p(map.size(), 0.0);
  for (size_t k = 1; k < map.size(); ++k) p[k] = kcf.params[map[k]].parval;
  return p;
}

std::vector<double> prior_values(double** prior_matrix, int64_t nprior, int64_t cols,
                                 const std::vector<double>& p) {
  std::vector<double> ap((nprior + 1), 0.0);
  for (int64_t l = 1; l <= nprior; ++l) {
    double sum = 0.0;
    for (int64_t k = 1; k <= cols; ++k) sum += prior_matrix[l][k] * p[k];
    ap[l] = sum;
  }
  return ap;
}

std::vector<double> residual_vector(const KALDControlFile& kcf, const double* prior_at_p) {
  std::vector<double> r((kcf.nobs + kcf.nprior + 1), 0.0);
  for (int64_t i = 1; i <= kcf.nobs; ++i) {
    const ObservationEntry& o = kcf.obs[i];
    r[i] = o.obsval - o.sim0;
  }
  for (int64_t l = 1; l <= kcf.nprior; ++l) {
    r[(kcf.nobs + l)] = kcf.prior[l].pival - prior_at_p[l];
  }
  return r;
}

void normal_matrix(double** jacobian, int64_t rows, int64_t cols, double** weights, double** n) {
  for (int64_t a = 1; a <= cols; ++a) {
    for (int64_t b = 1; b <= cols; ++b) {
      double sum = 0.0;
      // The result goes straight into n while the inputs are still being read, so n must not share
      // storage with them. One column holding 1 and 2 with weights 1 and 0.5 gives 1 + 2 = 3.
      for (int64_t i = 1; i <= rows; ++i) sum += jacobian[i][a] * weights[i][i] * jacobian[i][b];
      n[a][b] = sum;
    }
  }
}

std::vector<double> descent_vector(double** jacobian, int64_t rows, int64_t cols, double** weights,
                                   const std::vector<double>& r) {
  std::vector<double> g((cols + 1), 0.0);
  for (int64_t k = 1; k <= cols; ++k) {
    double sum = 0.0;
    for (int64_t i = 1; i <= rows; ++i) {
      sum += jacobian[i][k] * weights[i][i] * r[i];
    }
    // The 2 comes from differentiating squared residuals: one row with J = 3, weight 0.5 and r = 2
    // gives 2 * 3 = 6.
    g[k] = 2.0 * sum;
  }
  return g;
}

/*
 * Corrects a stored Jacobian from the change between two model runs, then rebuilds the column
 * scales, gradient, right-hand side and normal matrix that depend on it. Each update routine
 * derives the active parameters from itrans, so element a of a reduced vector means the same
 * parameter throughout. x_update_ rewrites j in place and the others only read it, so they see the
 * correction only when called after it. In mode 0 the right-hand side and normal matrix also read
 * s, which sc_update_ refreshes from j, so it has to run before them.
 */
#include "broyden_update.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace kald {

namespace {

constexpr int held_code_limit = -1'000'001;

bool owns_column(int code) { return code == 0 || code == 1 || code < held_code_limit; }
bool is_active(int code) { return code == 0 || code == 1; }

std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

struct ActiveParameter {
  int parameter = 0;  // 1-based among all parameters
  int column = 0;     // 1-based Jacobian column
};

// The active parameters in order; element a - 1 is active parameter a.
std::vector<ActiveParameter> active_parameters(int npar, std::span<const int> itrans) {
  std::vector<ActiveParameter> active;
  int column = 0;
  for (int p = 1; p <= npar; ++p) {
    const int code = itrans[at(p)];
    if (!owns_column(code)) continue;
    // Held parameters advance the column count although they are not listed, or later parameters
    // would read the wrong column. Codes 0, -5, -2000000, 1 give the pairs (1, 1) and (4, 3).
    ++column;
    if (is_active(code)) active.push_back({p, column});
  }
  return active;
}

const double* column_of(std::span<const double> j, int nxrow, int column) {
  return j.data() + static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(nxrow);
}

// sum over rows of J(r,c) w(r) (o(r) - m(r))
double weighted_residual_product(int nxrow, const double* jc, std::span<const double> w,
                                 std::span<const double> o, std::span<const double> m) {
  double v = 0.0;
  for (int r = 0; r < nxrow; ++r) {
    const auto k = static_cast<std::size_t>(r);
    v += jc[k] * w[k] * (o[k] - m[k]);
  }
  return v;
}

}  // namespace

void x_update_(int& ifail, int nxrow, int nobs, int npar, std::span<const int> itrans,
               std::span<const double> pval_new, std::span<const double> pval_old,
               std::span<const double> out_new, std::span<const double> out_old,
               std::span<double> j, std::span<double> dp, std::span<double> e) {
  ifail = 0;
  const std::vector<ActiveParameter> active = active_parameters(npar, itrans);
  double sum_sq = 0.0;
  for (std::size_t a = 0; a < active.size(); ++a) {
    const std::size_t k = at(active[a].parameter);
    // For code 1 the step is measured in log10, so 10 to 100 counts as 1; both values must be
    // non-zero and of the same sign.
    const double change =
        itrans[k] == 1 ? std::log10(pval_new[k] / pval_old[k]) : pval_new[k] - pval_old[k];
    dp[a] = change;
    sum_sq += change * change;
  }
  // The negated test also catches a NaN sum. j is still untouched here, though dp already holds
  // the steps.
  if (active.empty() || !(sum_sq > 0.0)) {
    ifail = 1;
    return;
  }
  std::span<const double> jr(j.data(), j.size());
  for (int r = 1; r <= nxrow; ++r) {
    double predicted = 0.0;
    for (std::size_t a = 0; a < active.size(); ++a)
      predicted += column_of(jr, nxrow, active[a].column)[at(r)] * dp[a];
    // The error of the linear prediction, spread so that the corrected row reproduces the observed
    // change. With row (1, 2), dp (1, 1) and a change of 5, the prediction is 3, e is 1 and the
    // row becomes (2, 3). The predictions need the old j, so e is finished before a column
    // changes.
    e[at(r)] = (out_new[at(r)] - out_old[at(r)] - predicted) / sum_sq;
  }
  for (std::size_t a = 0; a < active.size(); ++a) {
    double* jc =
        j.data() + static_cast<std::size_t>(active[a].column - 1) * static_cast<std::size_t>(nxrow);
    // Rows after nobs keep their derivatives, although e is filled up to nxrow.
    for (int r = 1; r <= nobs; ++r) jc[at(r)] += dp[a] * e[at(r)];
  }
}

void sc_update_(int& ifail, int nxrow, int npar, std::span<const int> itrans,
                std::span<const double> w, std::span<double> s, std::span<const double> j) {
  ifail = 0;
  const std::vector<ActiveParameter> active = active_parameters(npar, itrans);
  for (std::size_t a = 0; a < active.size(); ++a) {
    double& scale = s[a];
    // A zero scale marks a column to leave alone, and it stays zero.
    if (scale == 0.0) continue;
    if (nxrow < 1) {
      ifail = 1;
      return;
    }
    const double* jc = column_of(j, nxrow, active[a].column);
    double sum = 0.0;
    for (int r = 0; r < nxrow; ++r) {
      const double element = jc[r];
      // Squaring larger elements could overflow, so the sum is capped, which gives a scale of
      // about 3.2e-150.
      if (std::fabs(element) >= 1.0e150) {
        sum = 1.0e299;
        break;
      }
      sum += w[static_cast<std::size_t>(r)] * element * element;
    }
    if (!(sum > 0.0)) {
      // The failing sum itself is left in s for the caller; earlier columns already have new
      // scales, later ones keep the old.
      scale = sum;
      ifail = 1;
      return;
    }
    scale = 1.0 / std::sqrt(sum);
  }
}

void grad_update_(int& ifail, int nxrow, int npar, std::span<const int> itrans,
                  std::span<const double> j, std::span<const double> w, std::span<const double> o,
                  std::span<const double> m, std::span<double> grad, int iboundscale,
                  std::span<const double> boundscale) {
  ifail = 0;
  const std::vector<ActiveParameter> active = active_parameters(npar, itrans);
  for (std::size_t a = 0; a < active.size(); ++a) {
    const int c = active[a].column;
    double g = -2.0 * weighted_residual_product(nxrow, column_of(j, nxrow, c), w, o, m);
    // boundscale is indexed by Jacobian column, held ones included, while grad is indexed by
    // active parameter.
    if (iboundscale != 0) g *= boundscale[at(c)];
    grad[a] = g;
  }
  if (active.empty()) {
    ifail = 1;
    return;
  }
  double sum_sq = 0.0;
  for (std::size_t a = 0; a < active.size(); ++a) {
    const double g = grad[a];
    // An element this large proves the gradient non-zero, so ifail stays 0 and the square that
    // might overflow is not formed.
    if (std::fabs(g) >= 1.0e150) return;
    sum_sq += g * g;
  }
  if (!(sum_sq > 0.0)) ifail = 1;
}

void rhs_update_(int nxrow, int npar, int svdmode, std::span<const int> itrans,
                 std::span<double> rhs, std::span<const double> j, std::span<const double> o,
                 std::span<const double> m, std::span<const double> w, std::span<const double> s) {
  if (svdmode < 0 || svdmode > 2) return;
  const std::vector<ActiveParameter> active = active_parameters(npar, itrans);
  for (std::size_t a = 0; a < active.size(); ++a) {
    const double v =
        weighted_residual_product(nxrow, column_of(j, nxrow, active[a].column), w, o, m);
    // Mode 0 matches the scaling of lhs_update_; modes 1 and 2 leave the product unscaled.
    rhs[a] = svdmode == 0 ? v * s[a] : v;
  }
}

void lhs_update_(int nxrow, int npar, int nespar, int svdmode, int keep_diagonal,
                 std::span<const int> itrans, std::span<const double> j, std::span<const double> w,
                 std::span<const double> s, std::span<double> a, std::span<double> d) {
  if (svdmode != 0 && svdmode != 1) return;
  const auto ld = static_cast<std::size_t>(nespar);
  const auto element = [&](int row, int col) -> double& {
    return a[static_cast<std::size_t>(col - 1) * ld + static_cast<std::size_t>(row - 1)];
  };
  const std::vector<ActiveParameter> active = active_parameters(npar, itrans);
  const int nactive = static_cast<int>(active.size());
  for (int ia = 1; ia <= nactive; ++ia) {
    const double* ja = column_of(j, nxrow, active[at(ia)].column);
    for (int ib = 1; ib <= ia; ++ib) {
      const double* jb = column_of(j, nxrow, active[at(ib)].column);
      double v = 0.0;
      for (int r = 0; r < nxrow; ++r) v += jb[r] * w[static_cast<std::size_t>(r)] * ja[r];
      // With scales from sc_update_ the diagonal becomes 1: a column (3, 4) with unit weights has
      // sum 25 and scale 0.2, and 25 * 0.2 * 0.2 = 1.
      element(ib, ia) = svdmode == 0 ? v * s[at(ia)] * s[at(ib)] : v;
    }
  }
  for (int ia = 1; ia <= nactive; ++ia)
    for (int ib = ia + 1; ib <= nactive; ++ib) element(ib, ia) = element(ia, ib);
  if (svdmode == 1 && keep_diagonal == 0)
    for (int ia = 1; ia <= nactive; ++ia) d[at(ia)] = element(ia, ia);
}

bool same_(double a, double b, double t) {
  if (a == 0.0) return b == 0.0;
  if (b == 0.0) return false;
  // For 100 and 101 with t = 0.02 the difference 1 is within 2.01, so they match. Values of
  // opposite sign shrink the right side and 1 and -1 never match.
  return std::fabs(a - b) <= 0.5 * std::fabs(a + b) * t;
}

}  // namespace kald

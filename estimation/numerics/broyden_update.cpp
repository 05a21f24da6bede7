#include "broyden_update.h"

#include <cmath>
#include <cstddef>

namespace kald {

namespace {

constexpr int held_code_limit = -1'000'001;

bool owns_column(int code) { return code == 0 || code == 1 || code < held_code_limit; }
bool is_active(int code) { return code == 0 || code == 1; }

std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

// Calls f(a, column) for every active parameter a (1-based) with its Jacobian column.
template <typename F>
void for_each_active(int npar, std::span<const int> itrans, F f) {
  int column = 0;
  int active = 0;
  for (int p = 1; p <= npar; ++p) {
    const int code = itrans[at(p)];
    if (!owns_column(code)) continue;
    ++column;
    if (is_active(code)) f(++active, column);
  }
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
  double sum_sq = 0.0;
  int nactive = 0;
  int column = 0;
  for (int p = 1; p <= npar; ++p) {
    const int code = itrans[at(p)];
    if (!owns_column(code)) continue;
    ++column;
    if (!is_active(code)) continue;
    const double change = code == 1 ? std::log10(pval_new[at(p)] / pval_old[at(p)])
                                    : pval_new[at(p)] - pval_old[at(p)];
    dp[at(++nactive)] = change;
    sum_sq += change * change;
  }
  if (nactive == 0 || !(sum_sq > 0.0)) {
    ifail = 1;
    return;
  }
  std::span<const double> jr(j.data(), j.size());
  for (int r = 1; r <= nxrow; ++r) {
    double predicted = 0.0;
    for_each_active(npar, itrans,
                    [&](int a, int c) { predicted += column_of(jr, nxrow, c)[at(r)] * dp[at(a)]; });
    e[at(r)] = (out_new[at(r)] - out_old[at(r)] - predicted) / sum_sq;
  }
  for_each_active(npar, itrans, [&](int a, int c) {
    double* jc = j.data() + static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nxrow);
    for (int r = 1; r <= nobs; ++r) jc[at(r)] += dp[at(a)] * e[at(r)];
  });
}

void sc_update_(int& ifail, int nxrow, int npar, std::span<const int> itrans,
                std::span<const double> w, std::span<double> s, std::span<const double> j) {
  ifail = 0;
  int column = 0;
  int active = 0;
  for (int p = 1; p <= npar; ++p) {
    const int code = itrans[at(p)];
    if (!owns_column(code)) continue;
    ++column;
    if (!is_active(code)) continue;
    double& scale = s[at(++active)];
    if (scale == 0.0) continue;
    if (nxrow < 1) {
      ifail = 1;
      return;
    }
    const double* jc = column_of(j, nxrow, column);
    double sum = 0.0;
    for (int r = 0; r < nxrow; ++r) {
      const double element = jc[r];
      if (std::fabs(element) >= 1.0e150) {
        sum = 1.0e299;
        break;
      }
      sum += w[static_cast<std::size_t>(r)] * element * element;
    }
    if (!(sum > 0.0)) {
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
  int nactive = 0;
  for_each_active(npar, itrans, [&](int a, int c) {
    nactive = a;
    double g = -2.0 * weighted_residual_product(nxrow, column_of(j, nxrow, c), w, o, m);
    if (iboundscale != 0) g *= boundscale[at(c)];
    grad[at(a)] = g;
  });
  if (nactive == 0) {
    ifail = 1;
    return;
  }
  double sum_sq = 0.0;
  for (int a = 1; a <= nactive; ++a) {
    const double g = grad[at(a)];
    if (std::fabs(g) >= 1.0e150) return;
    sum_sq += g * g;
  }
  if (!(sum_sq > 0.0)) ifail = 1;
}

void rhs_update_(int nxrow, int npar, int svdmode, std::span<const int> itrans,
                 std::span<double> rhs, std::span<const double> j, std::span<const double> o,
                 std::span<const double> m, std::span<const double> w, std::span<const double> s) {
  if (svdmode < 0 || svdmode > 2) return;
  for_each_active(npar, itrans, [&](int a, int c) {
    const double v = weighted_residual_product(nxrow, column_of(j, nxrow, c), w, o, m);
    rhs[at(a)] = svdmode == 0 ? v * s[at(a)] : v;
  });
}

void lhs_update_(int nxrow, int npar, int nespar, int svdmode, int keep_diagonal,
                 std::span<const int> itrans, std::span<const double> j, std::span<const double> w,
                 std::span<const double> s, std::span<double> a, std::span<double> d) {
  if (svdmode != 0 && svdmode != 1) return;
  const auto ld = static_cast<std::size_t>(nespar);
  const auto element = [&](int row, int col) -> double& {
    return a[static_cast<std::size_t>(col - 1) * ld + static_cast<std::size_t>(row - 1)];
  };
  int nactive = 0;
  for_each_active(npar, itrans, [&](int ia, int ca) {
    nactive = ia;
    const double* ja = column_of(j, nxrow, ca);
    for_each_active(npar, itrans, [&](int ib, int cb) {
      if (ib > ia) return;
      const double* jb = column_of(j, nxrow, cb);
      double v = 0.0;
      for (int r = 0; r < nxrow; ++r) v += jb[r] * w[static_cast<std::size_t>(r)] * ja[r];
      element(ib, ia) = svdmode == 0 ? v * s[at(ia)] * s[at(ib)] : v;
    });
  });
  for (int ia = 1; ia <= nactive; ++ia)
    for (int ib = ia + 1; ib <= nactive; ++ib) element(ib, ia) = element(ia, ib);
  if (svdmode == 1 && keep_diagonal == 0)
    for (int ia = 1; ia <= nactive; ++ia) d[at(ia)] = element(ia, ia);
}

bool same_(double a, double b, double t) {
  if (a == 0.0) return b == 0.0;
  if (b == 0.0) return false;
  return std::fabs(a - b) <= 0.5 * std::fabs(a + b) * t;
}

}  // namespace kald

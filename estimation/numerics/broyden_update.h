// Broyden update of the Jacobian and the normal-equation terms built from it.
#pragma once

#include <span>

namespace kald {

// Spans hold element i of a 1-based array at index i-1. The Jacobian `j` is stored column by
// column with leading dimension nxrow. Parameters with code 0 or 1 are active; a held
// adjustable parameter (code below -1,000,001) owns a column but takes no part; other
// negative codes own no column. Reduced vectors (dp, s, gradient, rhs) and the normal matrix
// are indexed by active parameter.

void x_update_(int& ifail, int nxrow, int nobs, int npar, std::span<const int> itrans,
               std::span<const double> pval_new, std::span<const double> pval_old,
               std::span<const double> out_new, std::span<const double> out_old,
               std::span<double> j, std::span<double> dp, std::span<double> e);

void sc_update_(int& ifail, int nxrow, int npar, std::span<const int> itrans,
                std::span<const double> w, std::span<double> s, std::span<const double> j);

void grad_update_(int& ifail, int nxrow, int npar, std::span<const int> itrans,
                  std::span<const double> j, std::span<const double> w, std::span<const double> o,
                  std::span<const double> m, std::span<double> grad, int iboundscale,
                  std::span<const double> boundscale);

void rhs_update_(int nxrow, int npar, int svdmode, std::span<const int> itrans,
                 std::span<double> rhs, std::span<const double> j, std::span<const double> o,
                 std::span<const double> m, std::span<const double> w, std::span<const double> s);

// `a` is square with leading dimension nespar; `d` receives its diagonal in mode 1 unless
// keep_diagonal is set.
void lhs_update_(int nxrow, int npar, int nespar, int svdmode, int keep_diagonal,
                 std::span<const int> itrans, std::span<const double> j, std::span<const double> w,
                 std::span<const double> s, std::span<double> a, std::span<double> d);

// Relative near-equality: |a - b| <= 0.5 |a + b| t, with zero equal only to zero.
bool same_(double a, double b, double t);

}  // namespace kald

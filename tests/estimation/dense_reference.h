// Dense column-major matrices for the solver tests, fixed-seed random cases and the LAPACK
// results they are checked against.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lapack.h"

namespace kald::test {

// Indices count from 1 and columns lie one after another, as LAPACK expects, so data() can be
// passed with rows as the leading dimension. With 3 rows, element (2, 2) is at v[(2 - 1) * 3 + 1],
// that is v[4].
struct Dense {
  int rows = 0;
  int cols = 0;
  std::vector<double> v;
  Dense(int m, int n, double fill = 0.0)
      : rows(m), cols(n), v(static_cast<std::size_t>(m) * n, fill) {}
  double& operator()(int i, int j) { return v[static_cast<std::size_t>(j - 1) * rows + (i - 1)]; }
  double operator()(int i, int j) const {
    return v[static_cast<std::size_t>(j - 1) * rows + (i - 1)];
  }
  double* data() { return v.data(); }
  const double* data() const { return v.data(); }
};

inline Dense random_dense(int m, int n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Dense a(m, n);
  for (double& x : a.v) x = value(random);
  return a;
}

// The inner dimension is taken from a alone, so b must have as many rows as a has columns, or as a
// has rows when a is transposed.
inline Dense multiply(const Dense& a, const Dense& b, bool transpose_a = false) {
  const int m = transpose_a ? a.cols : a.rows;
  const int inner = transpose_a ? a.rows : a.cols;
  Dense c(m, b.cols);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= b.cols; ++j) {
      double s = 0.0;
      for (int k = 1; k <= inner; ++k) s += (transpose_a ? a(k, i) : a(i, k)) * b(k, j);
      c(i, j) = s;
    }
  return c;
}

// A^T A + shift I: symmetric positive definite.
inline Dense random_spd(int n, std::uint32_t seed, double shift = 0.5) {
  Dense a = random_dense(n, n, seed);
  Dense s = multiply(a, a, true);
  // A^T A has no negative eigenvalues, so a positive shift moves all of them up to at least that
  // value.
  for (int i = 1; i <= n; ++i) s(i, i) += shift;
  return s;
}

// The length of a sets the loop, so both matrices must have the same shape.
inline double max_abs_difference(const Dense& a, const Dense& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.v.size(); ++i) d = std::fmax(d, std::fabs(a.v[i] - b.v[i]));
  return d;
}

// Least-squares solution of min ||A x - b|| by LAPACK dgels.
inline std::vector<double> dgels_solution(Dense a, std::vector<double> b) {
  const int m = a.rows;
  const int n = a.cols;
  const int nrhs = 1;
  int info = 0;
  int lwork = -1;
  double query = 0.0;
  // With lwork at -1 LAPACK solves nothing and only returns the best workspace size in query.
  dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, &query, &lwork, &info, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, work.data(), &lwork, &info, 1);
  // The solution is in the first n elements; what follows is residual information.
  b.resize(static_cast<std::size_t>(n));
  return b;
}

// Full SVD by LAPACK dgesvd: singular values and V^T (n x n).
inline void dgesvd_reference(Dense a, std::vector<double>& s, Dense& vt) {
  const int m = a.rows;
  const int n = a.cols;
  s.assign(static_cast<std::size_t>(std::min(m, n)), 0.0);
  vt = Dense(n, n);
  // "N" asks for no left vectors, so u is only a placeholder.
  double u = 0.0;
  const int ldu = 1;
  int lwork = -1;
  int info = 0;
  double query = 0.0;
  dgesvd_("N", "A", &m, &n, a.data(), &m, s.data(), &u, &ldu, vt.data(), &n, &query, &lwork, &info,
          1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgesvd_("N", "A", &m, &n, a.data(), &m, s.data(), &u, &ldu, vt.data(), &n, work.data(), &lwork,
          &info, 1, 1);
}

}  // namespace kald::test

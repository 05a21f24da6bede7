/*
 * Factors a dense matrix in place, column by column, then solves systems by forward and back
 * substitution. The solver replays the interchanges left in indx on b, so the factoring must come
 * first, with the same a, n and indx. Solving only reads a and indx, so one factorisation serves
 * several right-hand sides.
 */
#include "lu_decomposition.h"

#include <cmath>
#include <utility>
#include <vector>

int64_t lu_decompose(double** a, int64_t n, int64_t* indx, double& d) {
  constexpr double kTiny = 1.0e-20;
  std::vector<double> scale(static_cast<std::size_t>(n) + 1, 0.0);
  d = 1.0;
  for (int64_t i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int64_t j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0) return i;
    scale[i] = 1.0 / big;
  }
  for (int64_t j = 1; j <= n; ++j) {
    for (int64_t i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int64_t k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int64_t imax = j;
    for (int64_t i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int64_t k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double merit = scale[i] * std::fabs(sum);
      if (merit >= big) {
        big = merit;
        imax = i;
      }
    }
    if (imax != j) {
      for (int64_t k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      d = -d;
      // Half a swap is enough: row j has become the pivot row and its scale is not read again.
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = kTiny;
    if (j != n) {
      const double inverse = 1.0 / a[j][j];
      for (int64_t i = j + 1; i <= n; ++i) a[i][j] *= inverse;
    }
  }
  return 0;
}

void lu_back_substitute(double** a, int64_t n, const int64_t* indx, double* b) {
  // Forward substitution starts at the first non-zero element of the permuted b.
  int64_t first = 0;
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (first != 0) {
      for (int64_t j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  // Row n has no later unknowns, so x[n] = b[n] / a[n][n] comes first, and each row above uses
  // those already solved.
  for (int64_t i = n; i >= 1; --i) {
    double sum = b[i];
    for (int64_t j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

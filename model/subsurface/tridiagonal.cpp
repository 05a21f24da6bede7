/*
 * Eliminates the C side going forward, then substitutes backwards from last; each B must be
 * nonzero when it is divided by.
 */
#include "tridiagonal.h"

void thomas(int64_t first, int64_t last, const double* A, double* B, const double* C, double* D) {
  if (last < first) return;
  for (int64_t j = first + 1; j <= last; ++j) {
    const double m = C[j] / B[j - 1];
    B[j] -= A[j - 1] * m;
    D[j] -= D[j - 1] * m;
  }
  D[last] = D[last] / B[last];
  for (int64_t j = last - 1; j >= first; --j) D[j] = (D[j] - A[j] * D[j + 1]) / B[j];
}

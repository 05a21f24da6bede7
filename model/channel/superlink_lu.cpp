// The dense one-based LU of the superjunction head system and its error reporter.

#include <cmath>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "superlink_network.h"

int superlinks::sl_nrerror(const char* text) {
  std::fputs("Numerical Recipes run-time error...\n", stderr);
  c_fprintf(stderr, "%s\n", text);
  std::fputs("...now exiting to system...\n", stderr);
  return 1;
}

long superlinks::ludcmp_tmq(double** a, long n, long* indx, double* d) {
  std::vector<double> scale(static_cast<std::size_t>(n) + 1, 0.0);
  *d = 1.0;
  for (long i = 1; i <= n; ++i) {
    double big = 0.0;
    for (long j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      c_printf("problem at superjunc %ld \n", i);
      sl_nrerror("Singular matrix in routine ludcmp_tmq.");
      return -1;
    }
    scale[i] = 1.0 / big;
  }
  for (long j = 1; j <= n; ++j) {
    for (long i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (long k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    long imax = j;
    for (long i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (long k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // A later row wins a tie.
      const double merit = scale[i] * std::fabs(sum);
      if (merit >= big) {
        big = merit;
        imax = i;
      }
    }
    if (imax != j) {
      for (long k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      *d = -*d;
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = 1e-20;
    if (j != n) {
      const double inverse = 1.0 / a[j][j];
      for (long i = j + 1; i <= n; ++i) a[i][j] *= inverse;
    }
  }
  return 0;
}

long superlinks::lubksb_tmq(double** a, long n, long* indx, double* b) {
  long ii = 0;
  for (long i = 1; i <= n; ++i) {
    const long ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      for (long j = ii; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0 || std::isnan(sum)) {
      ii = i;
    }
    b[i] = sum;
  }
  for (long i = n; i >= 1; --i) {
    double sum = b[i];
    for (long j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
    if (std::isnan(b[i])) c_printf("head is NaN in lubksb, for superjunc %ld \n", i);
  }
  return 0;
}

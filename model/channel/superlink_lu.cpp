// The dense one-based LU of the superjunction head system and its error reporter.

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "lu_decomposition.h"
#include "superlink_network.h"

// Returns 1 to its caller; the process goes on in spite of the last text printed.
int superlinks::sl_nrerror(const char* text) {
  std::fputs("Numerical Recipes run-time error...\n", stderr);
  c_fprintf(stderr, "%s\n", text);
  std::fputs("...now exiting to system...\n", stderr);
  return 1;
}

// A nonzero row from lu_decompose becomes a printed superjunction number and -1, so test the
// result before passing a and indx to lubksb_tmq.
long superlinks::ludcmp_tmq(double** a, long n, long* indx, double* d) {
  const int64_t row = lu_decompose(a, n, indx, *d);
  if (row == 0) return 0;
  c_printf("problem at superjunc %ld \n", static_cast<long>(row));
  sl_nrerror("Singular matrix in routine ludcmp_tmq.");
  return -1;
}

// NaN heads are printed by superjunction, last one first; the result is 0 either way.
long superlinks::lubksb_tmq(double** a, long n, long* indx, double* b) {
  lu_back_substitute(a, n, indx, b);
  for (long i = n; i >= 1; --i) {
    if (std::isnan(b[i])) c_printf("head is NaN in lubksb, for superjunc %ld \n", i);
  }
  return 0;
}

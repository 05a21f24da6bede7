// SYMMLQ: the symmetric, possibly indefinite system (A - shift I) x = b solved by the Lanczos
// process with an LQ factorisation, for a symmetric A held packed (upper triangle by columns),
// and its small companion routines. The estimation programs keep it for callers to come; none
// calls it yet.
#pragma once

#include <cstdint>

namespace kald {

// b, x and the work vectors r1, r2, v, w, y hold n values; `a` holds n(n+1)/2. `precon` applies
// the preconditioner `msolve_`; nout > 0 is the unit of the log. On return r1 holds the
// residual b - (A - shift I) x. istop: 0 x = 0 is exact, 1 within rtol, 2 within eps, 3 x is an
// eigenvector, 4 condition estimate at 0.1/eps, 5 iteration limit, 6 preconditioner not
// positive definite.
void cgsolve_(std::int32_t n, const double* b, double* r1, double* r2, double* v, double* w,
              double* x, double* y, bool precon, double shift, std::int32_t nout,
              std::int32_t itnlim, double eps, double rtol, std::int32_t& istop, std::int32_t& itn,
              double& anorm, double& acond, double& rnorm, double& xnorm, const double* a);

// y := A x for the packed symmetric A; nothing for n < 1.
void aprod_(std::int32_t n, const double* x, double* y, const double* a);

// The preconditioner hook holds no preconditioner: it says so and ends the program.
[[noreturn]] void msolve_(std::int32_t n, const double* r, double* y);

double dnrm2_cg_(std::int32_t n, const double* x);
// y := a x + y; nothing when a is 0 or n < 1.
void cgdaxpy_(std::int32_t n, double a, const double* x, double* y);
void dcopy_cg_(std::int32_t n, const double* x, double* y);
double cgddot_(std::int32_t n, const double* x, const double* y);

}  // namespace kald

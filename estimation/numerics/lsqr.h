// LSQR: the damped least-squares problem min ||A x - b||^2 + damp^2 ||x||^2 solved by Lanczos
// bidiagonalisation, for a matrix A that is reached only through products, and the two product
// routines of the estimation programs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kald {

// mode 1 adds A x to y (m values); mode 2 adds A^T y to x (n values); nothing else changes.
using lsqr_product =
    std::function<void(std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y,
                       std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw)>;

// u holds b on entry and is overwritten; v and w are work vectors of n values; se gets the
// standard-error estimates when `wantse`. conlim 0 means no condition limit; nout > 0 is the
// unit of the progress log. istop: 0 x = 0 is exact, 1 A x = b solved, 2 least-squares
// solution, 3 damped least-squares solution, 4 condition too large, 5 iteration limit.
// vcapture 1 records the Lanczos vectors v as columns 1..npar of `svd_parm_data.eigmat` and
// returns as soon as a further one would be needed.
void lsqr_(std::int32_t m, std::int32_t n, const lsqr_product& aprod, double damp, bool wantse,
           std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw, double* u,
           double* v, double* w, double* x, double* se, double atol, double btol, double conlim,
           std::int32_t itnlim, std::int32_t nout, std::int32_t& istop, std::int32_t& itn,
           double& anorm, double& acond, double& rnorm, double& arnorm, double& xnorm,
           std::int32_t vcapture);

// sqrt(a^2 + b^2) without overflow; 0 when both are 0.
double d2norm_(double a, double b);

// The weighted Jacobian of the estimation case: A(i, k) = sqrt(rw(i)) J(i, c(k)), variables
// being the parameters of code >= 0 and columns also those held out of the upgrade (code below
// -1000001). With `pr_index` 1 the prior-information rows come from the separate list, whose
// columns reach their variables through `iestrans`; an entry naming a row, column or variable
// outside the product's vectors is left out.
void cprod_(std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y,
            std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw);

// `iestrans` from the current transformation codes: the variable of each Jacobian column in
// this upgrade, 0 for a column held out of it. Freezing and freeing change the codes, so the map
// is rebuilt before each solution that reads it; nothing is done without the prior list.
void rebuild_column_variable_map();

// `cprod_` over bounds-scaled variables z (u = b z) with n rows sqrt(damping) b_k z_k below the
// Jacobian. LSQR with damp 0 on these m + n rows solves (J'QJ + damping I) u = J'Q r, the damped
// system of the unscaled variables, while it iterates in the scaled ones; a scalar damp could
// not, as it would weigh each variable by its own scale factor.
lsqr_product bounds_scaled_cprod(std::vector<double> b, double damping);

// The dense matrix `svd_parm_data.tbx` (m x n).
void bprod_(std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y,
            std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw);

}  // namespace kald

// Cholesky factorisation A = R^T R of symmetric positive-definite matrices in full column-major
// storage (element (i, j) at a[(i-1) + (j-1)*lda]), with the solution of A x = b, the inverse
// and determinant, and the reciprocal condition estimate. Only the upper triangle is read and
// written, so callers may keep other data below the diagonal.
#pragma once

#include <cstdint>

namespace kald {

// Factors A in place into R. `info` is 0, or the order of the first leading minor that is not
// positive; columns 1..info-1 then hold the factor of that minor, column info its new
// off-diagonal elements above its unchanged diagonal, and later columns are untouched.
void dpofa_(double* a, std::int32_t lda, std::int32_t n, std::int32_t& info);

// Solves A x = b with the factor of a successful factorisation; x replaces b.
void dposl_(const double* a, std::int32_t lda, std::int32_t n, double* b);

// From the factor: `job` tens digit non-zero gives the determinant as det[0] * 10^det[1] with
// 1 <= det[0] < 10 (or det[0] = 0); units digit non-zero replaces the upper triangle by that of
// the inverse of A.
void dpodi_(double* a, std::int32_t lda, std::int32_t n, double* det, std::int32_t job);

// Factors A as dpofa_ does and, when `info` is 0, estimates the reciprocal of its 1-norm
// condition number (0 when A is zero or n is 0). `z` (n values) is left holding an approximate
// null vector of unit 1-norm when A is close to singular.
void dpoco_(double* a, std::int32_t lda, std::int32_t n, double& rcond, double* z,
            std::int32_t& info);

}  // namespace kald

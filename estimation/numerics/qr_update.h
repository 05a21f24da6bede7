// Gram-Schmidt QR factorisation A = QR of an m x n matrix, with reorthogonalisation, and its
// updating after a column or row is inserted or removed or a rank-one term is added. Q is m x n
// column-major with leading dimension ldq; R is the upper triangle packed by columns, element
// (i, j), i <= j, at r[i - 1 + j(j-1)/2]. All work vectors come from the caller. `ifail` is 1 when
// the reorthogonalisation does not converge; the factors are then partly updated.
#pragma once

#include <cstdint>

namespace kald {

// Factorises the n columns of A (leading dimension lda) one by one. A column that depends on
// the earlier ones gets a zero diagonal element and a replacement direction in Q. Work: u and v
// (m), w and s (n).
void qrfact_(std::int32_t m, std::int32_t n, const double* a, std::int32_t lda, double* q,
             std::int32_t ldq, double* r, double* u, double* w, double* s, double* v,
             std::int32_t& ifail);

// Inserts v as column k of a factorisation of n - 1 columns. Work: u (m), w and s (n).
void inscol_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* v, double* u, double* w, double* s, std::int32_t& ifail);

// Orthogonalises v against the n columns of Q: s gets the coefficients, rho the norm of the
// orthogonal part and v that part normalised. Work: u (m), w (n).
void ortcol_(std::int32_t m, std::int32_t n, const double* q, std::int32_t ldq, double* v,
             double* s, double& rho, double* u, double* w, std::int32_t& ifail);

// Replaces the factorisation of A by that of A + y x^T. Work: u (m), w, s and z (n).
void rank1_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, const double* x,
            double* y, double* u, double* w, double* s, double* z, std::int32_t& ifail);

// Removes column k; u receives the removed column of A.
void delcol_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* u);

// Inserts w as row k of A, which then has m rows (Q must have room for them). Work: u (m).
void insrow_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* w, double* u);

// Removes row k of A (m rows before the removal); s receives the removed row. Work: u and z (m),
// w (n).
void delrow_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* s, double* u, double* w, double* z, std::int32_t& ifail);

// The reflection [[c, sn], [sn, -c]] that maps (x, y) to (r, 0); x becomes r and y 0.
void crflct_(double& x, double& y, double& c, double& sn);

// Applies a reflection to `count` pairs x(p_k), y(q_k): p_1 = 1, p_(k+1) = p_k + i_k with
// i_1 = ix and i_(k+1) = i_k + dx (and likewise for y), so that packed rows (dx 1) and strided
// vectors (dx 0) are walked alike.
void arflct_(double c, double sn, std::int32_t count, double* x, std::int32_t dx, std::int32_t ix,
             double* y, std::int32_t dy, std::int32_t iy);

}  // namespace kald

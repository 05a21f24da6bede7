#pragma once

// Dense linear algebra and numerics indexed from 1. Vectors and matrices carry a spare element
// 0; a matrix is a table of row pointers into one contiguous block. Unrecoverable conditions
// end the process through slm_nrerror; a singular matrix is reported only through a flag.

#include <cstdint>

// Allocation. Elements are not initialised; each allocator has a release partner taking the
// same bounds.
int64_t* ivector(int64_t nl, int64_t nh);
double* dvector(int64_t nl, int64_t nh);
double** dmatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
void free_ivector(int64_t* v, int64_t nl, int64_t nh);
void free_dvector(double* v, int64_t nl, int64_t nh);
void free_dmatrix(double** m, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);

// Writes the three error lines on standard error and ends the process with status 1.
[[noreturn]] void slm_nrerror(const char* message);

// LU decomposition with partial pivoting; `singular` is set (never cleared) for a zero row.
void ludcmp(double** a, int64_t n, int64_t* indx, double& d, int16_t& singular);
void lubksb(double** a, int64_t n, const int64_t* indx, double* b);
// One step of iterative refinement of x for a·x = b.
void mprove(double** a, double** alud, int64_t n, const int64_t* indx, const double* b, double* x);
// Inverse of a (a is overwritten by its LU factors); nothing is written when singular.
void dinverse2(double** a, int64_t n, double** inverse, int16_t& singular);
// c = a⁻¹·b for b of n×m; a singular a leaves c unwritten.
void dinverse_mult(double** a, int64_t n, double** b, int64_t m, double** c);
void dinverse_mult2(double** a, int64_t n, double** b, int64_t m, double** c, int16_t& singular);
// Cholesky factor: off-diagonal part below the diagonal of a, diagonal in p.
void choldc(double** a, int64_t n, double* p);
void cholsl(double** a, int64_t n, const double* p, const double* b, double* x);
// Eigenvalues d and eigenvectors (columns of v) of a symmetric a by cyclic Jacobi rotations.
void jacobi(double** a, int64_t n, double* d, double** v, int64_t& nrot);
// Sorts eigenvalues into descending order, carrying the eigenvector columns along.
void eigsrt(double* d, double** v, int64_t n);
// a (m×n) = U·diag(w)·Vᵀ; a is replaced by U.
void dsvdcmp(double** a, int64_t m, int64_t n, double* w, double** v);
void dsvbksb(double** u, const double* w, double** v, int64_t m, int64_t n, const double* b,
             double* x);
double dpythag(double a, double b);
double gammln(double xx);
// indx such that arr[indx[1]] <= arr[indx[2]] <= ...
void indexx(int64_t n, const double* arr, int64_t* indx);

// Minimal standard generator with a shuffle table. Each instance has its own state; the
// caller's seed is updated on every draw, and a seed <= 0 or the first draw re-initialises.
class ran1_generator {
 public:
  double next(int64_t* seed);

 private:
  static constexpr int kTable = 32;
  int64_t iy_ = 0;
  int64_t iv_[kTable] = {};
};

// Uniform deviate in (0, 1) from the process-wide generator.
double ran1(int64_t* seed);

// Matrix operations; results go to storage supplied by the caller.
void dmmult(double** a, int64_t a_rows, int64_t a_cols, double** b, int64_t b_rows, int64_t b_cols,
            double** c);
void dmvmult(double** a, int64_t rows, int64_t cols, const double* x, int64_t x_length, double* y);
void dmtranspose(double** a, int64_t rows, int64_t cols, double** t);
void dmsmy(double** a, int64_t rows, int64_t cols, double s, double** b);
void dmadd(double** a, int64_t rows, int64_t cols, double** b, double** sum);

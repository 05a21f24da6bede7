// The LAPACK and BLAS routines that the estimation programs call. They are Fortran routines:
// every argument goes by address, arrays are column-major, and each character argument has a
// hidden length (one size_t per character argument, after all the others).
#pragma once

#include <cstddef>

extern "C" {

// Level-1 BLAS.
double ddot_(const int* n, const double* dx, const int* incx, const double* dy, const int* incy);
void daxpy_(const int* n, const double* da, const double* dx, const int* incx, double* dy,
            const int* incy);
void dscal_(const int* n, const double* da, double* dx, const int* incx);
double dasum_(const int* n, const double* dx, const int* incx);
double dnrm2_(const int* n, const double* dx, const int* incx);
void dcopy_(const int* n, const double* dx, const int* incx, double* dy, const int* incy);

// Singular value decomposition.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);

// Symmetric eigenproblem, factorisations and least squares.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, std::size_t uplo_len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t trans_len);

}  // extern "C"

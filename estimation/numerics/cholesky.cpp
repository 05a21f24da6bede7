/*
 * Factors a positive-definite matrix column by column and reuses the factor for solving, inverting
 * and condition estimation. dposl_ and dpodi_ need the factor left by a successful dpofa_ or
 * dpoco_, the latter calling dpofa_ itself. When dpodi_ forms the inverse it overwrites the
 * factor, so any solves must come first. The small wrappers pass unit strides to BLAS and skip
 * empty vectors, which arise at the first column.
 */
#include "cholesky.h"

#include <cmath>

#include "lapack.h"

namespace kald {

namespace {

constexpr int one = 1;

// Column j (1-based) of a column-major matrix.
inline double* column(double* a, std::int32_t lda, std::int32_t j) {
  return a + static_cast<std::ptrdiff_t>(j - 1) * lda;
}
inline const double* column(const double* a, std::int32_t lda, std::int32_t j) {
  return a + static_cast<std::ptrdiff_t>(j - 1) * lda;
}

double dot(int n, const double* x, const double* y) {
  return n > 0 ? ddot_(&n, x, &one, y, &one) : 0.0;
}

void axpy(int n, double t, const double* x, double* y) {
  if (n > 0) daxpy_(&n, &t, x, &one, y, &one);
}

void scal(int n, double t, double* x) {
  if (n > 0) dscal_(&n, &t, x, &one);
}

double asum(int n, const double* x) { return n > 0 ? dasum_(&n, x, &one) : 0.0; }

// Scales z to unit 1-norm and returns the factor used.
double unit_asum(int n, double* z) {
  // z must not be zero, or the factor is infinite.
  const double s = 1.0 / asum(n, z);
  scal(n, s, z);
  return s;
}

}  // namespace

void dpofa_(double* a, std::int32_t lda, std::int32_t n, std::int32_t& info) {
  for (std::int32_t j = 1; j <= n; ++j) {
    // Set ahead of the pivot test, so an early return already reports the failing order.
    info = j;
    double* aj = column(a, lda, j);
    double s = 0.0;
    for (std::int32_t k = 1; k < j; ++k) {
      const double* ak = column(a, lda, k);
      // The first k - 1 entries of aj are already factor elements. For diagonal 4, 5 and
      // off-diagonal 2, the first pivot is 2, t is 1 and the second pivot is sqrt(5 - 1) = 2.
      const double t = (aj[k - 1] - dot(k - 1, ak, aj)) / ak[k - 1];
      aj[k - 1] = t;
      s += t * t;
    }
    s = aj[j - 1] - s;
    if (s <= 0.0) return;
    aj[j - 1] = std::sqrt(s);
  }
  info = 0;
}

void dposl_(const double* a, std::int32_t lda, std::int32_t n, double* b) {
  // R^T y = b.
  for (std::int32_t k = 1; k <= n; ++k) {
    const double* ak = column(a, lda, k);
    b[k - 1] = (b[k - 1] - dot(k - 1, ak, b)) / ak[k - 1];
  }
  // R x = y.
  for (std::int32_t k = n; k >= 1; --k) {
    const double* ak = column(a, lda, k);
    b[k - 1] /= ak[k - 1];
    // Removes the solved unknown from the equations above it, working down a column so that the
    // access stays contiguous.
    axpy(k - 1, -b[k - 1], ak, b);
  }
}

void dpodi_(double* a, std::int32_t lda, std::int32_t n, double* det, std::int32_t job) {
  if (job / 10 != 0) {
    det[0] = 1.0;
    det[1] = 0.0;
    constexpr double ten = 10.0;
    for (std::int32_t i = 1; i <= n; ++i) {
      const double rii = column(a, lda, i)[i - 1];
      det[0] *= rii * rii;
      if (det[0] == 0.0) break;
      // Renormalising after each factor keeps the product from overflowing. Pivots 2 and 2 give 4,
      // then 16, stored as 1.6 and exponent 1.
      while (det[0] < 1.0) {
        det[0] *= ten;
        det[1] -= 1.0;
      }
      while (det[0] >= ten) {
        det[0] /= ten;
        det[1] += 1.0;
      }
    }
  }
  if (job % 10 == 0) return;
  // inverse(R) in place.
  for (std::int32_t k = 1; k <= n; ++k) {
    double* ak = column(a, lda, k);
    ak[k - 1] = 1.0 / ak[k - 1];
    scal(k - 1, -ak[k - 1], ak);
    for (std::int32_t j = k + 1; j <= n; ++j) {
      double* aj = column(a, lda, j);
      const double t = aj[k - 1];
      // Cleared because the axpy below also reaches row k, where the new element must be t times
      // the inverted pivot alone.
      aj[k - 1] = 0.0;
      axpy(k, t, ak, aj);
    }
  }
  // inverse(R) * inverse(R)^T.
  for (std::int32_t j = 1; j <= n; ++j) {
    double* aj = column(a, lda, j);
    for (std::int32_t k = 1; k < j; ++k) axpy(k, aj[k - 1], aj, column(a, lda, k));
    // Column j is scaled last, since its unscaled entries are the multipliers for the columns
    // before it.
    scal(j, aj[j - 1], aj);
  }
}

void dpoco_(double* a, std::int32_t lda, std::int32_t n, double& rcond, double* z,
            std::int32_t& info) {
  if (n <= 0) {
    info = 0;
    rcond = 0.0;
    return;
  }
  // 1-norm of A from its upper triangle.
  for (std::int32_t j = 1; j <= n; ++j) {
    const double* aj = column(a, lda, j);
    z[j - 1] = asum(j, aj);
    // An element above the diagonal also counts for its mirror column. For diagonal 4, 5 and
    // off-diagonal 2 the sums are 6 and 7. This must happen before the factorisation overwrites A.
    for (std::int32_t i = 1; i < j; ++i) z[i - 1] += std::fabs(aj[i - 1]);
  }
  double anorm = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) anorm = std::fmax(anorm, z[j - 1]);

  dpofa_(a, lda, n, info);
  // rcond is not set on this path, and z holds the column sums.
  if (info != 0) return;

  // R^T w = e, the signs of e chosen for growth.
  double ek = 1.0;
  for (std::int32_t j = 1; j <= n; ++j) z[j - 1] = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double akk = column(a, lda, k)[k - 1];
    if (z[k - 1] != 0.0) ek = std::copysign(ek, -z[k - 1]);
    if (std::fabs(ek - z[k - 1]) > akk) {
      const double s = akk / std::fabs(ek - z[k - 1]);
      // Shrinking z and ek together keeps the quotient at most 1 in size without changing the
      // direction of the solution.
      scal(n, s, z);
      ek *= s;
    }
    double wk = ek - z[k - 1];
    double wkm = -ek - z[k - 1];
    double s = std::fabs(wk);
    double sm = std::fabs(wkm);
    wk /= akk;
    wkm /= akk;
    if (k < n) {
      for (std::int32_t j = k + 1; j <= n; ++j) {
        const double akj = column(a, lda, j)[k - 1];
        // Reads z before the next statement changes it, so both candidates start from the same
        // values.
        sm += std::fabs(z[j - 1] + wkm * akj);
        z[j - 1] += wk * akj;
        s += std::fabs(z[j - 1]);
      }
      if (s < sm) {
        const double t = wkm - wk;
        wk = wkm;
        // z already contains the wk choice; adding the difference converts it to wkm.
        for (std::int32_t j = k + 1; j <= n; ++j) z[j - 1] += t * column(a, lda, j)[k - 1];
      }
    }
    z[k - 1] = wk;
  }
  unit_asum(n, z);

  // R y = w.
  for (std::int32_t k = n; k >= 1; --k) {
    const double* ak = column(a, lda, k);
    if (std::fabs(z[k - 1]) > ak[k - 1]) scal(n, ak[k - 1] / std::fabs(z[k - 1]), z);
    z[k - 1] /= ak[k - 1];
    axpy(k - 1, -z[k - 1], ak, z);
  }
  unit_asum(n, z);
  // Counting starts here because y has just been normalised; each later rescaling is multiplied
  // in, so ynorm ends as the size of y relative to z.
  double ynorm = 1.0;

  // R^T v = y.
  for (std::int32_t k = 1; k <= n; ++k) {
    const double* ak = column(a, lda, k);
    z[k - 1] -= dot(k - 1, ak, z);
    if (std::fabs(z[k - 1]) > ak[k - 1]) {
      const double s = ak[k - 1] / std::fabs(z[k - 1]);
      scal(n, s, z);
      ynorm *= s;
    }
    z[k - 1] /= ak[k - 1];
  }
  ynorm *= unit_asum(n, z);

  // R z = v.
  for (std::int32_t k = n; k >= 1; --k) {
    const double* ak = column(a, lda, k);
    if (std::fabs(z[k - 1]) > ak[k - 1]) {
      const double s = ak[k - 1] / std::fabs(z[k - 1]);
      scal(n, s, z);
      ynorm *= s;
    }
    z[k - 1] /= ak[k - 1];
    axpy(k - 1, -z[k - 1], ak, z);
  }
  ynorm *= unit_asum(n, z);

  rcond = anorm != 0.0 ? ynorm / anorm : 0.0;
}

}  // namespace kald

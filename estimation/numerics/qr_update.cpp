/*
 * Keeps the factors Q and R current by plane reflections, so that a change to A needs no new
 * factorisation. ortcol_ splits a vector into its part along the columns of Q and one new
 * direction; inscol_, delrow_ and rank1_ start from it, and qrfact_ repeats inscol_ at the last
 * position. The updates let reduce clear one element and apply the same reflection to two rows of
 * the triangle and to the matching two columns of Q, which leaves their product unchanged. Row and
 * column numbers are 1-based through packed and column, while the work vectors are indexed from 0.
 */
#include "qr_update.h"

#include <cmath>
#include <cstddef>

#include "lapack.h"

namespace kald {

namespace {

constexpr int one = 1;

// Acceptance ratio, weight of the projection norm in the acceptance test, and the relative norm
// below which a vector lies in the span of Q.
constexpr double accept_ratio = 1.4;
// With weight 0 the test in ortcol_ becomes 1.4 * norm > previous: a pass is accepted when the
// vector kept more than about 0.71 of its length. A larger loss means cancellation, and another
// pass is made.
constexpr double projection_weight = 0.0;
constexpr double span_threshold = 1.11e-17;

// Element (2, 3) is at 1 + 3 * 2 / 2 = 4. The cast comes before the product, so j(j-1) is not
// formed in 32 bits.
inline std::ptrdiff_t packed(std::int32_t i, std::int32_t j) {
  return static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(j) * (j - 1) / 2;
}

inline double* column(double* q, std::int32_t ldq, std::int32_t j) {
  return q + static_cast<std::ptrdiff_t>(j - 1) * ldq;
}
inline const double* column(const double* q, std::int32_t ldq, std::int32_t j) {
  return q + static_cast<std::ptrdiff_t>(j - 1) * ldq;
}

double norm2(int n, const double* x) { return n > 0 ? dnrm2_(&n, x, &one) : 0.0; }

// Reduces (x, y) to (r, 0); false when y was already 0 and nothing is to be applied.
bool reduce(double& x, double& y, double& c, double& sn) {
  if (y == 0.0) {
    c = 1.0;
    sn = 0.0;
    return false;
  }
  crflct_(x, y, c, sn);
  return true;
}

// The new b equals sn * a - c * b, rewritten with a1 because c^2 + sn^2 = 1. The division needs c
// != -1, which crflct_ ensures by returning c >= 0.
inline void reflect(double c, double sn, double& a, double& b) {
  const double a1 = c * a + sn * b;
  b = (sn / (1.0 + c)) * (a + a1) - b;
  a = a1;
}

void reflect_vectors(double c, double sn, int n, double* x, double* y) {
  for (int i = 0; i < n; ++i) reflect(c, sn, x[i], y[i]);
}

}  // namespace

void crflct_(double& x, double& y, double& c, double& sn) {
  if (y == 0.0) {
    c = 1.0;
    sn = 0.0;
    return;
  }
  // Dividing by the larger magnitude before squaring keeps the squares from overflowing or
  // vanishing.
  const double t = std::isnan(x) ? std::fabs(y) : std::fmax(std::fabs(x), std::fabs(y));
  double r = t * std::sqrt((x / t) * (x / t) + (y / t) * (y / t));
  // r takes the sign of x, so c is never negative. For (-3, 4): t = 4, r = -5, c = 0.6, sn = -0.8.
  if (x < 0.0) r = -r;
  c = x / r;
  sn = y / r;
  x = r;
  y = 0.0;
}

void arflct_(double c, double sn, std::int32_t count, double* x, std::int32_t dx, std::int32_t ix,
             double* y, std::int32_t dy, std::int32_t iy) {
  std::ptrdiff_t px = 0;
  std::ptrdiff_t py = 0;
  std::int32_t sx = ix;
  std::int32_t sy = iy;
  // For a packed row starting at (i, j) the arguments are ix = j and dx = 1: (i, j+1) lies j
  // elements further on, (i, j+2) another j + 1.
  for (std::int32_t k = 0; k < count; ++k) {
    reflect(c, sn, x[px], y[py]);
    px += sx;
    py += sy;
    sx += dx;
    sy += dy;
  }
}

void ortcol_(std::int32_t m, std::int32_t n, const double* q, std::int32_t ldq, double* v,
             double* s, double& rho, double* u, double* w, std::int32_t& ifail) {
  ifail = 0;
  for (std::int32_t j = 0; j < n; ++j) s[j] = 0.0;
  rho = norm2(m, v);
  double previous = rho;
  bool restarted = false;
  bool null = false;
  int count = 0;
  for (;;) {
    for (std::int32_t i = 0; i < m; ++i) u[i] = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) {
      const double* qj = column(q, ldq, j);
      w[j - 1] = m > 0 ? ddot_(&m, qj, &one, v, &one) : 0.0;
      if (m > 0) daxpy_(&m, &w[j - 1], qj, &one, u, &one);
    }
    // Once the remainder was exactly zero, v is only a replacement direction, and its coefficients
    // must not enter s.
    if (!null) {
      for (std::int32_t j = 0; j < n; ++j) s[j] += w[j];
    }
    for (std::int32_t i = 0; i < m; ++i) v[i] -= u[i];
    double norm = norm2(m, v);
    ++count;
    if (m == n) {  // Q already spans the space
      for (std::int32_t i = 0; i < m; ++i) v[i] = 0.0;
      rho = 0.0;
      return;
    }
    // The strict comparison rejects a zero vector, so the division by norm is defined.
    if (accept_ratio * norm > projection_weight * norm2(n, w) + previous) {
      for (std::int32_t i = 0; i < m; ++i) v[i] /= norm;
      rho = null ? 0.0 : norm;
      return;
    }
    if (count > 4) {
      ifail = 1;
      return;
    }
    if (!restarted && norm <= span_threshold * rho) {
      // v lies in the span of Q: go on with the unit vector of the row that Q covers least.
      std::int32_t row = 1;
      // The row sums of n orthonormal columns add up to n. With m > n the smallest is therefore at
      // most n/m < 1, and the unit vector of that row has a part outside the span.
      double smallest = 2.0;
      for (std::int32_t i = 1; i <= m; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) {
          const double qij = column(q, ldq, j)[i - 1];
          sum += qij * qij;
        }
        u[i - 1] = sum;
        if (sum < smallest) {
          smallest = sum;
          row = i;
        }
      }
      // A remainder that is tiny but not zero keeps its size in the replacement, so rho and s stay
      // consistent with it; an exact zero takes length 1 and later reports rho = 0.
      if (norm == 0.0) {
        norm = 1.0;
        null = true;
      }
      for (std::int32_t i = 0; i < m; ++i) v[i] = 0.0;
      v[row - 1] = norm;
      restarted = true;
      count = 0;
    }
    previous = norm;
  }
}

void inscol_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* v, double* u, double* w, double* s, std::int32_t& ifail) {
  ifail = 0;
  // Here n already counts the new column. The last column moves first, so none is overwritten
  // before it is copied.
  for (std::int32_t j = n - 1; j >= k; --j) {
    for (std::int32_t i = 1; i <= j; ++i) r[packed(i, j + 1)] = r[packed(i, j)];
    r[packed(j + 1, j + 1)] = 0.0;
  }
  double rho = 0.0;
  ortcol_(m, n - 1, q, ldq, v, s, rho, u, w, ifail);
  if (ifail != 0) return;
  s[n - 1] = rho;
  double* qn = column(q, ldq, n);
  for (std::int32_t i = 0; i < m; ++i) qn[i] = v[i];
  // Working upwards folds the tail of s into s[k-1] and fills only the diagonal zeros made by the
  // shift. For n = 4, k = 2 the row pairs are (3, 4), then (2, 3).
  for (std::int32_t i = n; i >= k + 1; --i) {
    double c = 0.0;
    double sn = 0.0;
    if (!reduce(s[i - 2], s[i - 1], c, sn)) continue;
    for (std::int32_t j = i; j <= n; ++j) reflect(c, sn, r[packed(i - 1, j)], r[packed(i, j)]);
    reflect_vectors(c, sn, m, column(q, ldq, i - 1), column(q, ldq, i));
  }
  for (std::int32_t i = 1; i <= k; ++i) r[packed(i, k)] = s[i - 1];
}

void qrfact_(std::int32_t m, std::int32_t n, const double* a, std::int32_t lda, double* q,
             std::int32_t ldq, double* r, double* u, double* w, double* s, double* v,
             std::int32_t& ifail) {
  ifail = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const double* aj = column(a, lda, j);
    for (std::int32_t i = 0; i < m; ++i) v[i] = aj[i];
    // inscol_ destroys v, hence the copy of the column; A itself stays unchanged.
    inscol_(m, j, q, ldq, r, j, v, u, w, s, ifail);
    if (ifail != 0) return;
  }
}

void delcol_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* u) {
  if (k < 1 || k > n) return;
  // The removed column is rebuilt as Q times column k of R, which must happen before either factor
  // changes.
  for (std::int32_t i = 0; i < m; ++i) u[i] = 0.0;
  for (std::int32_t i = 1; i <= k; ++i) {
    const double t = r[packed(i, k)];
    if (m > 0) daxpy_(&m, &t, column(q, ldq, i), &one, u, &one);
  }
  // Without column k, the later columns have one element below the diagonal. The reflections clear
  // it at the old positions, and the shift to the left follows.
  for (std::int32_t j = k + 1; j <= n; ++j) {
    double c = 0.0;
    double sn = 0.0;
    if (!reduce(r[packed(j - 1, j)], r[packed(j, j)], c, sn)) continue;
    for (std::int32_t l = j + 1; l <= n; ++l) reflect(c, sn, r[packed(j - 1, l)], r[packed(j, l)]);
    reflect_vectors(c, sn, m, column(q, ldq, j - 1), column(q, ldq, j));
  }
  for (std::int32_t j = k + 1; j <= n; ++j) {
    for (std::int32_t i = 1; i < j; ++i) r[packed(i, j - 1)] = r[packed(i, j)];
  }
  for (std::int32_t i = 1; i <= n; ++i) r[packed(i, n)] = 0.0;
  double* qn = column(q, ldq, n);
  for (std::int32_t i = 0; i < m; ++i) qn[i] = 0.0;
}

void insrow_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* w, double* u) {
  if (k < 1 || k > m) return;
  for (std::int32_t i = 0; i < m; ++i) u[i] = 0.0;
  u[k - 1] = 1.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    double* qj = column(q, ldq, j);
    for (std::int32_t i = m; i > k; --i) qj[i - 1] = qj[i - 2];
    qj[k - 1] = 0.0;
  }
  // u acts as an extra column of Q and w as the extra row of R. The loop clears w, so u can be
  // dropped afterwards; w is lost.
  for (std::int32_t j = 1; j <= n; ++j) {
    double c = 0.0;
    double sn = 0.0;
    if (!reduce(r[packed(j, j)], w[j - 1], c, sn)) continue;
    for (std::int32_t l = j + 1; l <= n; ++l) reflect(c, sn, r[packed(j, l)], w[l - 1]);
    reflect_vectors(c, sn, m, column(q, ldq, j), u);
  }
}

void delrow_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, std::int32_t k,
             double* s, double* u, double* w, double* z, std::int32_t& ifail) {
  ifail = 0;
  if (k < 1 || k > m) return;
  for (std::int32_t i = 0; i < m; ++i) z[i] = 0.0;
  z[k - 1] = 1.0;
  double rho = 0.0;
  ortcol_(m, n, q, ldq, z, s, rho, u, w, ifail);
  if (ifail != 0) return;
  for (std::int32_t i = k; i < m; ++i) z[i - 1] = z[i];
  z[m - 1] = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    double* qj = column(q, ldq, j);
    for (std::int32_t i = k; i < m; ++i) qj[i - 1] = qj[i];
    qj[m - 1] = 0.0;
  }
  // Rotate row k of [Q z] into the last position; s becomes the extra row of [R; 0].
  double running = rho;
  // s serves twice: elements before j still belong to row k of Q, those from j on already hold the
  // extra row of R. This is why the loop runs downwards.
  for (std::int32_t j = n; j >= 1; --j) {
    double c = 0.0;
    double sn = 0.0;
    if (!reduce(running, s[j - 1], c, sn)) continue;
    for (std::int32_t i = j; i <= n; ++i) reflect(c, sn, s[i - 1], r[packed(j, i)]);
    reflect_vectors(c, sn, m - 1, z, column(q, ldq, j));
  }
  // Row k of [Q z] has unit length, so running ends with magnitude 1, and its product with the
  // extra row is the removed row of A.
  for (std::int32_t j = 0; j < n; ++j) s[j] *= running;
}

void rank1_(std::int32_t m, std::int32_t n, double* q, std::int32_t ldq, double* r, const double* x,
            double* y, double* u, double* w, double* s, double* z, std::int32_t& ifail) {
  ifail = 0;
  double rho = 0.0;
  ortcol_(m, n, q, ldq, y, s, rho, u, w, ifail);
  if (ifail != 0 || n < 1) return;
  // (s, rho) to a multiple of the first unit vector from the bottom; R becomes upper Hessenberg
  // with its subdiagonal in z(1..n-1) and the extra row's element in `extra`.
  double extra = 0.0;
  for (std::int32_t j = 0; j < n; ++j) z[j] = 0.0;
  double c = 0.0;
  double sn = 0.0;
  if (reduce(s[n - 1], rho, c, sn)) {
    reflect(c, sn, r[packed(n, n)], extra);
    reflect_vectors(c, sn, m, column(q, ldq, n), y);
  }
  for (std::int32_t j = n - 1; j >= 1; --j) {
    if (!reduce(s[j - 1], s[j], c, sn)) continue;
    reflect(c, sn, r[packed(j, j)], z[j - 1]);
    for (std::int32_t l = j + 1; l <= n; ++l) reflect(c, sn, r[packed(j, l)], r[packed(j + 1, l)]);
    reflect_vectors(c, sn, m, column(q, ldq, j), column(q, ldq, j + 1));
  }
  // Only s[0] is nonzero now, so the term s x^T touches just the first row, and the Hessenberg
  // form survives.
  for (std::int32_t l = 1; l <= n; ++l) r[packed(1, l)] += s[0] * x[l - 1];
  // Back to a triangle from the top; the last reflection takes in the extra row.
  for (std::int32_t j = 1; j < n; ++j) {
    if (!reduce(r[packed(j, j)], z[j - 1], c, sn)) continue;
    for (std::int32_t l = j + 1; l <= n; ++l) reflect(c, sn, r[packed(j, l)], r[packed(j + 1, l)]);
    reflect_vectors(c, sn, m, column(q, ldq, j), column(q, ldq, j + 1));
  }
  // Column n is the last one, so no further elements of R need the reflection; y, the extra
  // direction, is dropped after it.
  if (reduce(r[packed(n, n)], extra, c, sn)) reflect_vectors(c, sn, m, column(q, ldq, n), y);
}

}  // namespace kald

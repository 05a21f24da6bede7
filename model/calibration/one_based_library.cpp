/*
 * Provides dense solvers, decompositions, sorting and random draws on arrays whose first element
 * is index 1. Allocators shift the malloc pointer by the lower bound and the release functions
 * undo that shift, so both need the same lower bounds. Factoring and solving are separate calls:
 * ludcmp, choldc and dsvdcmp overwrite the matrix with factors, and lubksb, cholsl and dsvbksb
 * then take those results for one right-hand side at a time. The inverse routines chain the LU
 * pair over columns. Scratch vectors come from the same allocators, and a failed allocation or an
 * iteration that does not converge ends the process.
 */
#include "one_based_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "c_format.h"
#include "lu_decomposition.h"

namespace {

// Vectors keep one spare cell in front of element nl.
template <class T>
T* one_based_block(int64_t nl, int64_t nh, const char* failure) {
  // One cell more than the inclusive range needs. With nl = 1 and nh = 3 this gives 4 cells, and
  // the returned pointer equals the block itself, so v[1] to v[3] are usable.
  const int64_t count = nh - nl + 2;
  T* block =
      count > 0 ? static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T))) : nullptr;
  if (block == nullptr) slm_nrerror(failure);
  return block - nl + 1;
}

// Undoes the shift of one_based_block. Any other nl than the one used for the allocation would
// hand free an address that malloc never returned. Null is ignored.
template <class T>
void release_block(T* v, int64_t nl) {
  if (v != nullptr) std::free(v + nl - 1);
}

// A zero b counts as positive, so the result keeps the full magnitude of a even when the element
// that supplies the sign is zero.
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The process-wide generator behind ran1.
ran1_generator& shared_generator() {
  static ran1_generator generator;
  return generator;
}

}  // namespace

void slm_nrerror(const char* message) {
  std::fflush(stdout);
  std::fputs("Numerical Recipes run-time error...\n", stderr);
  std::fputs(message, stderr);
  std::fputs("\n", stderr);
  std::fputs("...now exiting to system...\n", stderr);
  std::exit(1);
}

int64_t* ivector(int64_t nl, int64_t nh) {
  return one_based_block<int64_t>(nl, nh, "allocation failure in ivector()");
}

double* dvector(int64_t nl, int64_t nh) {
  return one_based_block<double>(nl, nh, "allocation failure in dvector()");
}

double** dmatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  const int64_t rows = nrh - nrl + 1;
  const int64_t cols = nch - ncl + 1;
  auto** table =
      rows + 1 > 0
          ? static_cast<double**>(std::malloc(static_cast<size_t>(rows + 1) * sizeof(double*)))
          : nullptr;
  if (table == nullptr) slm_nrerror("allocation failure 1 in matrix()");
  double** m = table - nrl + 1;
  const int64_t cells = rows * cols + 1;
  auto* block = cells > 0 && rows >= 0 && cols >= 0
                    ? static_cast<double*>(std::malloc(static_cast<size_t>(cells) * sizeof(double)))
                    : nullptr;
  if (block == nullptr) slm_nrerror("allocation failure 2 in matrix()");
  // Only the first row pointer comes from the block; each later one lies cols cells further on. A
  // 2 by 3 matrix from index 1 has 7 cells, with row 1 in cells 1 to 3 and row 2 in cells 4 to 6.
  m[nrl] = block + 1 - ncl;
  for (int64_t i = nrl + 1; i <= nrh; ++i) m[i] = m[i - 1] + cols;
  return m;
}

void free_ivector(int64_t* v, int64_t nl, int64_t /*nh*/) { release_block(v, nl); }
void free_dvector(double* v, int64_t nl, int64_t /*nh*/) { release_block(v, nl); }

void free_dmatrix(double** m, int64_t nrl, int64_t /*nrh*/, int64_t ncl, int64_t /*nch*/) {
  if (m == nullptr) return;
  // The cells must be freed before the table, because their address is recovered from m[nrl]. That
  // pointer must therefore still be the one dmatrix stored.
  std::free(m[nrl] + ncl - 1);
  std::free(m + nrl - 1);
}

void ludcmp(double** a, int64_t n, int64_t* indx, double& d, int16_t& singular) {
  if (lu_decompose(a, n, indx, d) != 0) singular = 1;
}

void lubksb(double** a, int64_t n, const int64_t* indx, double* b) {
  lu_back_substitute(a, n, indx, b);
}

// Needs the original matrix in a as well as its factors in alud. The residual a·x - b is solved
// for the error in x, which is then subtracted.
void mprove(double** a, double** alud, int64_t n, const int64_t* indx, const double* b, double* x) {
  double* r = dvector(1, n);
  for (int64_t i = 1; i <= n; ++i) {
    // The residual is a small difference between nearly equal numbers, so it is summed in long
    // double to keep digits that would cancel in double where that type is wider.
    long double sdp = -b[i];
    for (int64_t j = 1; j <= n; ++j) sdp += static_cast<long double>(a[i][j]) * x[j];
    r[i] = static_cast<double>(sdp);
  }
  lubksb(alud, n, indx, r);
  for (int64_t i = 1; i <= n; ++i) x[i] -= r[i];
  free_dvector(r, 1, n);
}

// Factors a once and solves column by column through col, since lubksb replaces its right-hand
// side with the solution. c may be the same matrix as b, because each column is copied out before
// its result is stored.
void dinverse_mult2(double** a, int64_t n, double** b, int64_t m, double** c, int16_t& singular) {
  int64_t* indx = ivector(1, n);
  double d = 0.0;
  ludcmp(a, n, indx, d, singular);
  // ludcmp only ever raises the flag, so a caller that passes in 1 gets no result even for a
  // regular matrix.
  if (singular != 1) {
    double* col = dvector(1, n);
    for (int64_t j = 1; j <= m; ++j) {
      for (int64_t i = 1; i <= n; ++i) col[i] = b[i][j];
      lubksb(a, n, indx, col);
      for (int64_t i = 1; i <= n; ++i) c[i][j] = col[i];
    }
    free_dvector(col, 1, n);
  }
  free_ivector(indx, 1, n);
}

void dinverse_mult(double** a, int64_t n, double** b, int64_t m, double** c) {
  int16_t singular = 0;
  dinverse_mult2(a, n, b, m, c, singular);
}

void dinverse2(double** a, int64_t n, double** inverse, int16_t& singular) {
  double** unit = dmatrix(1, n, 1, n);
  for (int64_t i = 1; i <= n; ++i) {
    for (int64_t j = 1; j <= n; ++j) unit[i][j] = i == j ? 1.0 : 0.0;
  }
  dinverse_mult2(a, n, unit, n, inverse, singular);
  free_dmatrix(unit, 1, n, 1, n);
}

// Takes its input from the diagonal and above and writes only below, so the original matrix
// survives in the upper part. For rows (4, 2) and (2, 5): p[1] = 2, a[2][1] = 2 / 2 = 1 and p[2] =
// sqrt(5 - 1) = 2.
void choldc(double** a, int64_t n, double* p) {
  for (int64_t i = 1; i <= n; ++i) {
    for (int64_t j = i; j <= n; ++j) {
      double sum = a[i][j];
      for (int64_t k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
      if (i == j) {
        if (sum <= 0.0) slm_nrerror("choldc failed");
        p[i] = std::sqrt(sum);
      } else {
        a[j][i] = sum / p[i];
      }
    }
  }
}

// Expects a and p as choldc left them. The first pass solves L·y = b and keeps y in x; the second
// solves Lᵀ·x = y from the last row up, reading L as a[k][i]. x may be the same array as b.
void cholsl(double** a, int64_t n, const double* p, const double* b, double* x) {
  for (int64_t i = 1; i <= n; ++i) {
    double sum = b[i];
    for (int64_t k = i - 1; k >= 1; --k) sum -= a[i][k] * x[k];
    x[i] = sum / p[i];
  }
  for (int64_t i = n; i >= 1; --i) {
    double sum = x[i];
    for (int64_t k = i + 1; k <= n; ++k) sum -= a[k][i] * x[k];
    x[i] = sum / p[i];
  }
}

namespace {

// Writes each new value as the old one plus a correction, with tau = s / (1 + c), which loses less
// precision than forming c·g - s·h directly.
void rotate(double** a, double s, double tau, int64_t i, int64_t j, int64_t k, int64_t l) {
  const double g = a[i][j];
  const double h = a[k][l];
  a[i][j] = g - s * (h + g * tau);
  a[k][l] = h + s * (g - h * tau);
}

}  // namespace

// Consumes only the elements above the diagonal; the diagonal and lower part of a stay intact. For
// rows (2, 1) and (1, 2), theta is 0 and t is 1, so a single rotation gives d[1] = 2 - 1 = 1 and
// d[2] = 2 + 1 = 3.
void jacobi(double** a, int64_t n, double* d, double** v, int64_t& nrot) {
  double* b = dvector(1, n);
  double* z = dvector(1, n);
  for (int64_t ip = 1; ip <= n; ++ip) {
    for (int64_t iq = 1; iq <= n; ++iq) v[ip][iq] = ip == iq ? 1.0 : 0.0;
    b[ip] = d[ip] = a[ip][ip];
    z[ip] = 0.0;
  }
  nrot = 0;
  for (int64_t sweep = 1; sweep <= 50; ++sweep) {
    double sm = 0.0;
    for (int64_t ip = 1; ip < n; ++ip) {
      for (int64_t iq = ip + 1; iq <= n; ++iq) sm += std::fabs(a[ip][iq]);
    }
    if (sm == 0.0) {
      free_dvector(z, 1, n);
      free_dvector(b, 1, n);
      return;
    }
    // Early sweeps leave small elements alone, as later rotations would change them again. With n
    // = 4 and sm = 8 the limit is 0.2 * 8 / 16 = 0.1.
    const double tresh = sweep < 4 ? 0.2 * sm / static_cast<double>(n * n) : 0.0;
    for (int64_t ip = 1; ip < n; ++ip) {
      for (int64_t iq = ip + 1; iq <= n; ++iq) {
        const double g = 100.0 * std::fabs(a[ip][iq]);
        if (sweep > 4 && std::fabs(d[ip]) + g == std::fabs(d[ip]) &&
            std::fabs(d[iq]) + g == std::fabs(d[iq])) {
          a[ip][iq] = 0.0;
        } else if (std::fabs(a[ip][iq]) > tresh) {
          double h = d[iq] - d[ip];
          double t = 0.0;
          // For a very large h, theta squared could overflow, so t takes its limit 1 / (2·theta),
          // which is a[ip][iq] / h.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a[ip][iq] / h;
          } else {
            const double theta = 0.5 * h / a[ip][iq];
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a[ip][iq];
          z[ip] -= h;
          z[iq] += h;
          d[ip] -= h;
          d[iq] += h;
          a[ip][iq] = 0.0;
          // The ranges are split so that both elements of a pair are addressed above the diagonal,
          // whichever side of ip and iq the index j falls on.
          for (int64_t j = 1; j < ip; ++j) rotate(a, s, tau, j, ip, j, iq);
          for (int64_t j = ip + 1; j < iq; ++j) rotate(a, s, tau, ip, j, j, iq);
          for (int64_t j = iq + 1; j <= n; ++j) rotate(a, s, tau, ip, j, iq, j);
          for (int64_t j = 1; j <= n; ++j) rotate(v, s, tau, j, ip, j, iq);
          ++nrot;
        }
      }
    }
    for (int64_t ip = 1; ip <= n; ++ip) {
      // Restarts the diagonal from its value before the sweep plus the summed changes, so rounding
      // errors from the single updates to d do not pile up.
      b[ip] += z[ip];
      d[ip] = b[ip];
      z[ip] = 0.0;
    }
  }
  slm_nrerror("Too many iterations in routine jacobi");
}

void eigsrt(double* d, double** v, int64_t n) {
  for (int64_t i = 1; i < n; ++i) {
    int64_t k = i;
    double p = d[i];
    for (int64_t j = i + 1; j <= n; ++j) {
      // Among equal values the last one wins, so tied eigenvectors can change their relative
      // order.
      if (d[j] >= p) {
        k = j;
        p = d[j];
      }
    }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int64_t j = 1; j <= n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

// Factors out the larger magnitude so that squaring big inputs does not overflow. For 3 and 4 this
// is 4 * sqrt(1 + 0.75 * 0.75) = 5; two zeros return 0 without a division.
double dpythag(double a, double b) {
  const double absa = std::fabs(a);
  const double absb = std::fabs(b);
  if (absa > absb) return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
  return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

// Reduces a to a bidiagonal matrix with diagonal w and superdiagonal rv1, builds v and U from the
// stored reflections, then drives rv1 to zero by QR sweeps. The singular values come out
// non-negative but unsorted, and v needs n by n storage.
void dsvdcmp(double** a, int64_t m, int64_t n, double* w, double** v) {
  double* rv1 = dvector(1, n);
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  int64_t l = 0;
  // Householder reduction to bidiagonal form.
  for (int64_t i = 1; i <= n; ++i) {
    l = i + 1;
    // g and scale still hold the row step of the previous i. For i = 1 both are zero, and the
    // later search for a split relies on rv1[1] being zero.
    rv1[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i <= m) {
      for (int64_t k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (int64_t k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        const double f = a[i][i];
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][i] = f - g;
        for (int64_t j = l; j <= n; ++j) {
          double sum = 0.0;
          for (int64_t k = i; k <= m; ++k) sum += a[k][i] * a[k][j];
          const double factor = sum / h;
          for (int64_t k = i; k <= m; ++k) a[k][j] += factor * a[k][i];
        }
        for (int64_t k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m && i != n) {
      for (int64_t k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (int64_t k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        // The rest of rv1 serves as scratch here; each entry receives its real value when i
        // reaches it.
        for (int64_t k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int64_t j = l; j <= m; ++j) {
          double sum = 0.0;
          for (int64_t k = l; k <= n; ++k) sum += a[j][k] * a[i][k];
          for (int64_t k = l; k <= n; ++k) a[j][k] += sum * rv1[k];
        }
        for (int64_t k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Accumulation of right-hand transformations.
  for (int64_t i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        for (int64_t j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int64_t j = l; j <= n; ++j) {
          double sum = 0.0;
          for (int64_t k = l; k <= n; ++k) sum += a[i][k] * v[k][j];
          for (int64_t k = l; k <= n; ++k) v[k][j] += sum * v[k][i];
        }
      }
      for (int64_t j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = rv1[i];
    l = i;
  }
  // Accumulation of left-hand transformations.
  for (int64_t i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int64_t j = l; j <= n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int64_t j = l; j <= n; ++j) {
        double sum = 0.0;
        for (int64_t k = l; k <= m; ++k) sum += a[k][i] * a[k][j];
        const double f = (sum / a[i][i]) * g;
        for (int64_t k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int64_t j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      for (int64_t j = i; j <= m; ++j) a[j][i] = 0.0;
    }
    ++a[i][i];
  }
  // Diagonalisation of the bidiagonal form.
  for (int64_t k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = true;
      int64_t nm = 0;
      // Searches upward for a place where the matrix splits. With finite input the zero in rv1[1]
      // stops it at l = 1 at the latest, before w[0] would be read.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (cancel) {
        // w[nm] is negligible here, so rotations against column nm can remove rv1[l]; the same
        // rotations go into U to keep the product unchanged.
        double c = 0.0;
        double s = 1.0;
        for (int64_t i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          double h = dpythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int64_t j = 1; j <= m; ++j) {
            const double y = a[j][nm];
            const double z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      double z = w[k];
      // rv1[k] has vanished, so w[k] is final apart from its sign. Flipping the column of v along
      // with it leaves U·diag(w)·Vᵀ unchanged.
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (int64_t j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) slm_nrerror("no convergence in 30 dsvdcmp iterations");
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = dpythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      double c = 1.0;
      double s = 1.0;
      for (int64_t j = l; j <= nm; ++j) {
        const int64_t i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = dpythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int64_t jj = 1; jj <= n; ++jj) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = dpythag(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int64_t jj = 1; jj <= m; ++jj) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  free_dvector(rv1, 1, n);
}

void dsvbksb(double** u, const double* w, double** v, int64_t m, int64_t n, const double* b,
             double* x) {
  double* tmp = dvector(1, n);
  for (int64_t j = 1; j <= n; ++j) {
    double s = 0.0;
    // A zero singular value contributes nothing instead of causing a division by zero. Callers
    // that want tiny values ignored must set them to zero first.
    if (w[j] != 0.0) {
      for (int64_t i = 1; i <= m; ++i) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int64_t j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int64_t jj = 1; jj <= n; ++jj) s += v[j][jj] * tmp[jj];
    x[j] = s;
  }
  free_dvector(tmp, 1, n);
}

// Lanczos series for the logarithm of the gamma function, for xx > 0; gammln(5) is about 3.178,
// the logarithm of 24.
double gammln(double xx) {
  static constexpr double kCof[6] = {76.18009172947146,  -86.50532032941678,   24.01409824083091,
                                     -1.231739572450155, 0.001208650973866179, -5.395239384953e-6};
  double x = xx;
  double y = xx;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (const double c : kCof) ser += c / ++y;
  return -tmp + std::log(2.5066282746310005 * ser / x);
}

void indexx(int64_t n, const double* arr, int64_t* indx) {
  constexpr int64_t kInsertion = 7;
  constexpr int64_t kStack = 50;
  int64_t istack[kStack + 1] = {};
  int64_t jstack = 0;
  int64_t l = 1;
  int64_t ir = n;
  for (int64_t j = 1; j <= n; ++j) indx[j] = j;
  for (;;) {
    if (ir - l < kInsertion) {
      for (int64_t j = l + 1; j <= ir; ++j) {
        const int64_t indxt = indx[j];
        const double a = arr[indxt];
        int64_t i = j - 1;
        for (; i >= l; --i) {
          if (arr[indx[i]] <= a) break;
          indx[i + 1] = indx[i];
        }
        indx[i + 1] = indxt;
      }
      if (jstack == 0) break;
      ir = istack[jstack--];
      l = istack[jstack--];
    } else {
      // The middle element moves to l + 1 and becomes the pivot. The three comparisons leave a
      // value no larger at l and one no smaller at ir, which stop the scans below without a bounds
      // test.
      const int64_t k = (l + ir) >> 1;
      std::swap(indx[k], indx[l + 1]);
      if (arr[indx[l]] > arr[indx[ir]]) std::swap(indx[l], indx[ir]);
      if (arr[indx[l + 1]] > arr[indx[ir]]) std::swap(indx[l + 1], indx[ir]);
      if (arr[indx[l]] > arr[indx[l + 1]]) std::swap(indx[l], indx[l + 1]);
      int64_t i = l + 1;
      int64_t j = ir;
      const int64_t indxt = indx[l + 1];
      const double a = arr[indxt];
      for (;;) {
        do ++i;
        while (arr[indx[i]] < a);
        do --j;
        while (arr[indx[j]] > a);
        if (j < i) break;
        std::swap(indx[i], indx[j]);
      }
      indx[l + 1] = indx[j];
      indx[j] = indxt;
      jstack += 2;
      if (jstack > kStack) slm_nrerror("NSTACK too small in indexx.");
      // The larger part is stacked and the smaller one handled next, so the depth grows only with
      // log2 n; 50 entries hold 25 waiting ranges.
      if (ir - i + 1 >= j - l) {
        istack[jstack] = ir;
        istack[jstack - 1] = i;
        ir = j - 1;
      } else {
        istack[jstack] = j - 1;
        istack[jstack - 1] = l;
        l = i;
      }
    }
  }
}

double ran1_generator::next(int64_t* seed) {
  constexpr int64_t kA = 16807;
  constexpr int64_t kM = 2147483647;
  constexpr int64_t kQ = 127773;
  constexpr int64_t kR = 2836;
  constexpr int64_t kDiv = 1 + (kM - 1) / kTable;
  constexpr double kScale = 4.656612875245797e-10;
  constexpr double kMax = 0.99999988;
  // Multiplies by kA modulo kM, using kM = kA * kQ + kR to keep intermediate values within 32
  // bits. A seed of 200000 gives k = 1 and 16807 * 72227 - 2836 = 1213916353, which is 3361400000
  // - 2147483647.
  auto step = [&] {
    const int64_t k = *seed / kQ;
    *seed = kA * (*seed - k * kQ) - kR * k;
    if (*seed < 0) *seed += kM;
  };
  // A negative seed starts the sequence of its magnitude, while a positive one on a fresh
  // generator becomes 1. Zero is avoided because the multiplication would never leave it.
  if (*seed <= 0 || iy_ == 0) {
    *seed = -*seed < 1 ? 1 : -*seed;
    // The first eight steps are discarded as warm-up; the other 32 fill the table from the top
    // slot down.
    for (int j = kTable + 7; j >= 0; --j) {
      step();
      if (j < kTable) iv_[j] = *seed;
    }
    iy_ = iv_[0];
  }
  step();
  // The previous output picks the slot and the new value refills it, which breaks up the serial
  // correlation of the plain generator.
  const int64_t j = iy_ / kDiv;
  iy_ = iv_[j];
  iv_[j] = *seed;
  const double out = kScale * static_cast<double>(iy_);
  return out > kMax ? kMax : out;
}

double ran1(int64_t* seed) { return shared_generator().next(seed); }

// c must not share storage with a or b, whose elements are still read after the first results are
// stored.
void dmmult(double** a, int64_t a_rows, int64_t a_cols, double** b, int64_t b_rows, int64_t b_cols,
            double** c) {
  if (a_cols != b_rows) {
    std::fflush(stdout);
    c_fprintf(stderr, "a_cols <> b_rows (%ld,%ld): dmmult\n", a_cols, b_rows);
    std::exit(1);
  }
  for (int64_t i = 1; i <= a_rows; ++i) {
    for (int64_t j = 1; j <= b_cols; ++j) {
      double sum = 0.0;
      for (int64_t k = 1; k <= a_cols; ++k) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  }
}

void dmvmult(double** a, int64_t rows, int64_t cols, const double* x, int64_t /*x_length*/,
             double* y) {
  for (int64_t i = 1; i <= rows; ++i) {
    double sum = 0.0;
    for (int64_t j = 1; j <= cols; ++j) sum += a[i][j] * x[j];
    y[i] = sum;
  }
}

// t must be separate from a, since a value could otherwise be overwritten before it is moved.
void dmtranspose(double** a, int64_t rows, int64_t cols, double** t) {
  for (int64_t i = 1; i <= rows; ++i) {
    for (int64_t j = 1; j <= cols; ++j) t[j][i] = a[i][j];
  }
}

void dmsmy(double** a, int64_t rows, int64_t cols, double s, double** b) {
  for (int64_t i = 1; i <= rows; ++i) {
    for (int64_t j = 1; j <= cols; ++j) b[i][j] = s * a[i][j];
  }
}

// Works element by element, so sum may be the same matrix as a or b.
void dmadd(double** a, int64_t rows, int64_t cols, double** b, double** sum) {
  for (int64_t i = 1; i <= rows; ++i) {
    for (int64_t j = 1; j <= cols; ++j) sum[i][j] = a[i][j] + b[i][j];
  }
}

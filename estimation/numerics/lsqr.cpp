/*
 * Solves damped least-squares problems by iterating on products with a matrix, and supplies such
 * products for the estimation case. lsqr_ never sees the matrix: it scales a vector, calls the
 * product routine it was given, which adds into that vector, and takes the norm of the sum. cprod_
 * takes the Jacobian and parameter codes from the shared `kalddata` and the weights from `rw`;
 * bounds_scaled_cprod wraps it, and bprod_ reads a dense matrix instead. With the prior list in
 * use, rebuild_column_variable_map has to run after a change of the codes and before the solve.
 */
#include "lsqr.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compressed_jacobian.h"
#include "kalddata.h"
#include "lapack.h"
#include "svd_assist_data.h"
#include "unit_table.h"

namespace kald {

namespace {

// BLAS takes the increment by address, so the constant needs an object to point at.
constexpr int one = 1;

// Element (i, col) of the Jacobian; in compressed storage the search hint moves to it, so that
// the next fetch nearby starts there.
double hinted_element(KaldData& d, bool compressed, std::int32_t i, std::int32_t col) {
  if (!compressed) return d.x(i, col);
  double value = 0.0;
  get_value_(d.ncompdim, d.xc, d.ixc, value, i, col);
  d.istart_c = d.ifound_c;
  return value;
}

// The value lists passed with these layouts follow the order of the descriptors; here atol comes
// before conlim and btol before itnlim.
constexpr std::string_view enter_layout =
    "(/,/,1P,' Enter LSQR.  ','     Least-squares solution of  Ax = b'/"
    "' The matrix  A  has',I7,' rows   and',I7,' columns'/"
    "' damp   =',E22.14,3X,'wantse =',L10/"
    "' atol   =',E10.2,15X,'conlim =',E10.2/"
    "' btol   =',E10.2,15X,'itnlim =',I10)";
constexpr std::string_view header_undamped =
    "(/,/,'   Itn       x(1)           Function     Compatible   LS        Norm A    Cond A'/"
    "80X,'    phi    dknorm   dxk  alfa_opt')";
constexpr std::string_view header_damped =
    "(/,/,'   Itn       x(1)           Function     Compatible   LS     Norm Abar Cond Abar'/"
    "80X,'    phi    dknorm   dxk  alfa_opt')";
constexpr std::string_view iteration_layout = "(1P,I6,2E17.9,4E10.2,E9.1,3E8.1)";
constexpr std::string_view exit_layout =
    "(/,1P,' Exit  LSQR.  ',5X,'istop  =',I2,15X,'itn    =',I8/"
    "' Exit  LSQR.  ',5X,'anorm  =',E12.5,5X,'acond  =',E12.5/"
    "' Exit  LSQR.  ',5X,'bnorm  =',E12.5,5X,'xnorm  =',E12.5/"
    "' Exit  LSQR.  ',5X,'rnorm  =',E12.5,5X,'arnorm =',E12.5/"
    "' Exit  LSQR.  ',5X,'max dx =',E8.1,' occurred at itn ',I8/"
    "' Exit  LSQR.  ',5X,'       =',E8.1,'*xnorm'/"
    "' Exit  LSQR.  ',5X,A)";

// Indexed directly by istop, 0 to 5, so the order of the texts is tied to the codes that lsqr_
// sets.
constexpr std::string_view stop_messages[] = {
    "The exact solution is  x = 0                         ",
    "A solution to Ax = b was found, given atol, btol     ",
    "A least-squares solution was found, given atol       ",
    "A damped least-squares solution was found, given atol",
    "Cond(Abar) seems to be too large, given conlim       ",
    "The iteration limit was reached                      ",
};

double norm(int n, const double* x) { return n > 0 ? dnrm2_(&n, x, &one) : 0.0; }

void scale(int n, double t, double* x) {
  if (n > 0) dscal_(&n, &t, x, &one);
}

// Records v as column `col` of the SVD-assist direction matrix; false when there is no such
// column (the capture is complete).
bool capture(std::int32_t n, const double* v, std::int32_t col) {
  // v number npar + 1 is the one that ends a capturing run: lsqr_ returns at once when this is
  // false.
  if (col > kalddata.npar) return false;
  KaldMatrix<double>& eigmat = svd_parm_data.eigmat;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (eigmat.contains(i, col)) eigmat(i, col) = v[i - 1];
  }
  return true;
}

// A failed log write cannot stop the solution; the caller checks the log file itself.
void log_layout(std::int32_t nout, std::string_view layout, std::initializer_list<EditValue> v) {
  static_cast<void>(kald_units().write_layout(nout, layout, v));
}

}  // namespace

// Dividing by |a| + |b| keeps the squares near 1: for 3e200 and 4e200 s is 7e200, the ratios are
// 3/7 and 4/7, and the result is 5e200, although 9e400 would overflow.
double d2norm_(double a, double b) {
  const double s = std::fabs(a) + std::fabs(b);
  if (s == 0.0) return 0.0;
  const double as = a / s;
  const double bs = b / s;
  return s * std::sqrt(as * as + bs * bs);
}

// Each pass extends the bidiagonalisation by one u and one v, then rotates the new entries away to
// update x along w, so no earlier vectors are kept. Traced for A = 2, b = 6, damp 0: beta 6 and
// alfa 2 give u = v = w = 1, rhobar 2 and phibar 6. In the first pass beta becomes 0, rho 2 and
// phi 6, so x = 6/2 = 3, rnorm is 0 and istop ends as 1.
void lsqr_(std::int32_t m, std::int32_t n, const lsqr_product& aprod, double damp, bool wantse,
           std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw, double* u,
           double* v, double* w, double* x, double* se, double atol, double btol, double conlim,
           std::int32_t itnlim, std::int32_t nout, std::int32_t& istop, std::int32_t& itn,
           double& anorm, double& acond, double& rnorm, double& arnorm, double& xnorm,
           std::int32_t vcapture) {
  const bool log = nout > 0;
  if (log) log_layout(nout, enter_layout, {m, n, damp, wantse, atol, conlim, btol, itnlim});

  const bool damped = damp > 0.0;
  const bool record = vcapture == 1;
  itn = 0;
  istop = 0;
  std::int32_t maxdx = 0;
  // With no condition limit ctol is 0, and a finite acond then never meets test3 <= ctol.
  const double ctol = conlim > 0.0 ? 1.0 / conlim : 0.0;
  anorm = 0.0;
  acond = 0.0;
  rnorm = 0.0;
  xnorm = 0.0;
  double dnorm = 0.0;
  double dxmax = 0.0;
  double res2 = 0.0;
  double psi = 0.0;
  double xnorm1 = 0.0;
  // With cs2 = -1 and sn2 = 0 the first pass gets delta = 0 and gambar = rho, so the norm(x)
  // recurrence starts without a special case.
  double cs2 = -1.0;
  double sn2 = 0.0;
  double z = 0.0;
  double bnorm = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    v[i] = 0.0;
    x[i] = 0.0;
    if (wantse) se[i] = 0.0;
  }

  double alfa = 0.0;
  double beta = norm(m, u);
  // For b = 0 nothing may be divided by beta; alfa and arnorm then stay 0, the loop is skipped,
  // and x = 0 is returned with istop 0. The same exit is taken when A^T b is 0.
  if (beta > 0.0) {
    scale(m, 1.0 / beta, u);
    aprod(2, m, n, v, u, leniw, lenrw, iw, rw);
    alfa = norm(n, v);
  }
  if (alfa > 0.0) {
    scale(n, 1.0 / alfa, v);
    if (n > 0) dcopy_(&n, v, &one, w, &one);
  }
  // A capturing run returns from here or from inside the loop once the columns are full, without
  // an exit report in the log.
  if (record && !capture(n, v, 1)) return;

  arnorm = alfa * beta;
  if (arnorm != 0.0) {
    double rhobar = alfa;
    double phibar = beta;
    bnorm = beta;
    rnorm = beta;
    if (log) {
      log_layout(nout, damped ? header_damped : header_undamped, {});
      log_layout(nout, iteration_layout, {itn, x[0], rnorm, 1.0, alfa / beta});
      log_layout(nout, "(A)", {" "});
    }

    while (istop == 0) {
      ++itn;
      // Next step of the bidiagonalisation: beta u = A v - alfa u, alfa v = A^T u - beta v.
      scale(m, -alfa, u);
      // aprod adds to its target, so u must already hold -alfa u when it is called; the same goes
      // for v and -beta below.
      aprod(1, m, n, v, u, leniw, lenrw, iw, rw);
      beta = norm(m, u);
      // Accumulates the Frobenius norm of the bidiagonal matrix, damping entries included, as an
      // estimate of the norm of A. It uses the old alfa, so it has to come before alfa is
      // replaced.
      anorm = d2norm_(anorm, d2norm_(d2norm_(alfa, beta), damp));
      // A beta of 0 ends the bidiagonalisation: v and alfa stay as they are, sn, theta and tau
      // become 0, and test2 is then 0, which stops the loop in this pass.
      if (beta > 0.0) {
        scale(m, 1.0 / beta, u);
        scale(n, -beta, v);
        aprod(2, m, n, v, u, leniw, lenrw, iw, rw);
        alfa = norm(n, v);
        if (alfa > 0.0) scale(n, 1.0 / alfa, v);
        if (record && !capture(n, v, itn + 1)) return;
      }

      // A rotation eliminates the damping parameter, another the subdiagonal beta.
      double rhbar1 = rhobar;
      if (damped) {
        // For rhobar 3, damp 4 and phibar 10, rhbar1 is 5, psi 8 and the new phibar 6. psi is the
        // part of the residual that damping fixes for good; res2 collects it below so that rnorm
        // covers the damping rows too.
        rhbar1 = d2norm_(rhobar, damp);
        const double cs1 = rhobar / rhbar1;
        const double sn1 = damp / rhbar1;
        psi = sn1 * phibar;
        phibar = cs1 * phibar;
      }
      const double rho = d2norm_(rhbar1, beta);
      const double cs = rhbar1 / rho;
      const double sn = beta / rho;
      const double theta = sn * alfa;
      rhobar = -cs * alfa;
      const double phi = cs * phibar;
      phibar = sn * phibar;
      const double tau = sn * phi;

      // Update x, w and the standard errors.
      const double t1 = phi / rho;
      const double t2 = -theta / rho;
      const double t3 = 1.0 / rho;
      double dknorm = 0.0;
      for (std::int32_t i = 0; i < n; ++i) {
        // The old w[i] is saved first, because x, the new w and the standard errors all need the
        // value from before the update.
        const double t = w[i];
        x[i] += t1 * t;
        w[i] = t2 * t + v[i];
        const double d = (t3 * t) * (t3 * t);
        if (wantse) se[i] += d;
        dknorm += d;
      }
      dknorm = std::sqrt(dknorm);
      dnorm = d2norm_(dnorm, dknorm);
      const double dxk = std::fabs(phi * dknorm);
      if (dxmax < dxk) {
        dxmax = dxk;
        maxdx = itn;
      }

      // A rotation on the right eliminates theta and gives the estimate of norm(x).
      const double delta = sn2 * rho;
      const double gambar = -cs2 * rho;
      const double rhs = phi - delta * z;
      const double zbar = rhs / gambar;
      xnorm = d2norm_(xnorm1, zbar);
      const double gamma = d2norm_(gambar, theta);
      cs2 = gambar / gamma;
      sn2 = theta / gamma;
      z = rhs / gamma;
      xnorm1 = d2norm_(xnorm1, z);

      // Estimates and the stopping tests.
      acond = anorm * dnorm;
      // phibar is the part of the residual that later passes can still reduce, so rnorm comes from
      // the two parts without forming b - A x.
      res2 = d2norm_(res2, psi);
      rnorm = d2norm_(res2, phibar);
      arnorm = alfa * std::fabs(tau);
      const double alfopt = std::sqrt(rnorm / (dnorm * xnorm));
      const double test1 = rnorm / bnorm;
      const double test2 = rnorm > 0.0 ? arnorm / (anorm * rnorm) : 0.0;
      const double test3 = 1.0 / acond;
      const double t1n = test1 / (1.0 + anorm * xnorm / bnorm);
      const double rtol = btol + atol * anorm * xnorm / bnorm;
      // Later assignments win, so a solved system (1) is reported over a least-squares solution
      // (2), that over the condition limit (4), and the iteration limit (5) only if nothing else
      // holds. The tests of the form 1.0 + t <= 1.0 stop at machine precision even when the
      // tolerances are 0.
      if (itn >= itnlim) istop = 5;
      if (1.0 + test3 <= 1.0) istop = 4;
      if (1.0 + test2 <= 1.0) istop = 2;
      if (1.0 + t1n <= 1.0) istop = 1;
      if (test3 <= ctol) istop = 4;
      if (test2 <= atol) istop = 2;
      if (test1 <= rtol) istop = 1;

      // Long runs log the first ten and last ten passes, every tenth, the last one, and those
      // within a small factor of a tolerance.
      if (log &&
          (n <= 40 || itn <= 10 || itn >= itnlim - 10 || itn % 10 == 0 || test3 <= 2.0 * ctol ||
           test2 <= 10.0 * atol || test1 <= 10.0 * rtol || istop != 0)) {
        log_layout(nout, iteration_layout,
                   {itn, x[0], rnorm, test1, test2, anorm, acond, phi, dknorm, dxk, alfopt});
        if (itn % 10 == 0) log_layout(nout, "(A)", {" "});
      }
    }

    // se holds sums of squares up to here. They are scaled by rnorm over the root of the degrees
    // of freedom: m - n when m > n, m with damping, otherwise 1.
    if (wantse) {
      double t = 1.0;
      if (m > n) t = m - n;
      if (damped) t = m;
      t = rnorm / std::sqrt(t);
      for (std::int32_t i = 0; i < n; ++i) se[i] = t * std::sqrt(se[i]);
    }
  }

  // Has to come before the exit report, which picks its text by istop.
  if (damped && istop == 2) istop = 3;
  if (log) {
    log_layout(nout, exit_layout,
               {istop, itn, anorm, acond, bnorm, xnorm, rnorm, arnorm, dxmax, maxdx,
                dxmax / (xnorm + 1.0e-20), stop_messages[istop]});
  }
}

// Counts columns and variables apart. Codes 0, -1, -1000002, 5 give columns 1, 2 and 3 for the
// first, third and fourth parameter, and the map 1, 0, 2: the second has no column, the third a
// column without a variable.
void rebuild_column_variable_map() {
  KaldData& d = kalddata;
  if (d.pr_index != 1 || !d.iestrans.contains(1)) return;
  for (std::int32_t c = d.iestrans.lower(); c <= d.iestrans.upper(); ++c) d.iestrans(c) = 0;
  std::int32_t col = 0;
  std::int32_t var = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    const std::int32_t code = d.itrans(p);
    if (code < 0 && code >= -1000001) continue;
    if (!d.iestrans.contains(++col)) return;
    if (code >= 0) d.iestrans(col) = ++var;
  }
}

// x needs one value for each parameter of code >= 0, since the loops count variables from the
// codes and use `n` only to check prior entries. In compressed storage each call moves the search
// hint in `kalddata`, so two products must not run at the same time.
void cprod_(std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y,
            std::int32_t /*leniw*/, std::int32_t /*lenrw*/, std::int32_t* /*iw*/, double* rw) {
  KaldData& d = kalddata;
  const bool compressed = d.maxcompdim > 1;
  const bool prior_list = d.pr_index == 1;
  // With the prior list, the loops over parameters stop at the observations and the list adds the
  // remaining rows; an overlap would count a row twice.
  const std::int32_t r_end = prior_list ? d.nobs : m;
  if (mode == 1) {
    d.istart_c = 1;
    for (std::int32_t i = 1; i <= r_end; ++i) {
      double s = 0.0;
      std::int32_t col = 0;
      std::int32_t var = 0;
      for (std::int32_t p = 1; p <= d.npar; ++p) {
        const std::int32_t code = d.itrans(p);
        if (code < 0 && code >= -1000001) continue;
        ++col;
        if (code < 0) continue;  // held out of this upgrade: a column but no variable
        ++var;
        const double value = hinted_element(d, compressed, i, col);
        s += value * x[var - 1];
      }
      y[i - 1] += std::sqrt(rw[i - 1]) * s;
    }
  } else {
    // Down each column in step with the store: the hint keeps every fetch next to the last one.
    std::int32_t col = 0;
    std::int32_t var = 0;
    d.istart_c = 1;
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      const std::int32_t code = d.itrans(p);
      if (code < 0 && code >= -1000001) continue;
      ++col;
      if (code < 0) continue;
      ++var;
      double s = 0.0;
      for (std::int32_t i = 1; i <= r_end; ++i) {
        const double value = hinted_element(d, compressed, i, col);
        s += value * y[i - 1] * std::sqrt(rw[i - 1]);
      }
      x[var - 1] += s;
    }
  }
  if (!prior_list) return;
  for (std::int32_t k = 1; k <= d.npr_nonzero; ++k) {
    const std::int32_t col = d.ixpc(k);
    if (!d.iestrans.contains(col)) continue;
    const std::int32_t u = d.iestrans(col);
    const std::int32_t row = d.ixpr(k);
    // Skips held-out columns (variable 0), rows already covered above, and rows past the caller's
    // m, so y is not indexed outside its range.
    if (u < 1 || u > n || row <= r_end || row > m) continue;
    const double value = compressed ? d.xpval(k) : d.x(row, col);
    const double root = std::sqrt(rw[row - 1]);
    if (mode == 1) {
      y[row - 1] += x[u - 1] * value * root;
    } else {
      x[u - 1] += value * y[row - 1] * root;
    }
  }
}

// The returned function owns `b` and a scratch vector, so it can outlive this call. With b = 2,
// damping 4 and z = 3, u is 6: the Jacobian rows get J times 6 and the extra row 2 * 6 = 12.
lsqr_product bounds_scaled_cprod(std::vector<double> b, double damping) {
  const double root = std::sqrt(std::max(0.0, damping));
  // Sized before `b` is moved into the lambda; a move first would leave its size unreliable.
  std::vector<double> scratch(b.size(), 0.0);
  return [b = std::move(b), root, scratch](
             std::int32_t mode, std::int32_t rows, std::int32_t n, double* x, double* y,
             std::int32_t leniw, std::int32_t lenrw, std::int32_t* iw, double* rw) mutable {
    // cprod_ must see only the Jacobian's rows, as the last n rows have neither a weight in `rw`
    // nor a row in the matrix.
    const std::int32_t m = rows - n;
    double* t = scratch.data();
    if (mode == 1) {
      for (std::int32_t k = 0; k < n; ++k) t[k] = b[k] * x[k];
      cprod_(1, m, n, t, y, leniw, lenrw, iw, rw);
      for (std::int32_t k = 0; k < n; ++k) y[m + k] += root * t[k];
      return;
    }
    // cprod_ adds to its target, so values left from the previous call have to be cleared.
    for (std::int32_t k = 0; k < n; ++k) t[k] = 0.0;
    cprod_(2, m, n, t, y, leniw, lenrw, iw, rw);
    for (std::int32_t k = 0; k < n; ++k) x[k] += b[k] * (t[k] + root * y[m + k]);
  };
}

// Mode 1 adds x(j) times column j to y, mode 2 adds the dot product of column j with y to x(j).
// The weights are not applied here.
void bprod_(std::int32_t mode, std::int32_t m, std::int32_t n, double* x, double* y,
            std::int32_t /*leniw*/, std::int32_t /*lenrw*/, std::int32_t* /*iw*/, double* /*rw*/) {
  const KaldMatrix<double>& a = svd_parm_data.tbx;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (mode == 1) {
      const double xj = x[j - 1];
      for (std::int32_t i = 1; i <= m; ++i) y[i - 1] += a(i, j) * xj;
    } else {
      double s = 0.0;
      for (std::int32_t i = 1; i <= m; ++i) s += a(i, j) * y[i - 1];
      x[j - 1] += s;
    }
  }
}

}  // namespace kald

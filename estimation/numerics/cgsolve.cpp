/*
 * Solves a shifted symmetric system iteratively, touching the matrix only through aprod_. Each
 * pass of the loop in cgsolve_ tests for stopping, builds the next Lanczos vector from the two
 * before it, and folds it into x with a plane rotation. After the loop x is moved from the LQ
 * point to the CG point and the residual is computed afresh, so rnorm and xnorm are measured while
 * anorm and acond remain estimates. The caller owns the work arrays, and nothing is kept between
 * calls.
 */
#include "cgsolve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "edit_format.h"
#include "program_stop.h"
#include "unit_table.h"

namespace kald {

namespace {

// Single-precision constants of the stop and log tests, widened.
constexpr double tenth = static_cast<double>(0.1f);
constexpr double hundredth = static_cast<double>(0.01f);

// Indexed directly by istop, so the order must follow the codes 0 to 6.
constexpr std::string_view stop_messages[7] = {
    " The exact solution is  X = 0.",
    " Requested accuracy achieved, as determined by  RTOL.",
    " Reasonable accuracy achieved, given  EPS.",
    " X  has converged to an eigenvector.",
    " ACOND  has exceeded  0.1/EPS.",
    " The iteration limit was reached.",
    " MSOLVE  does not define a positive definite preconditioner.",
};

// The log is a side record of the solve: a failed write does not change the solution.
class solve_log {
 public:
  explicit solve_log(std::int32_t nout) : unit_(nout) {}
  bool on() const { return unit_ > 0; }
  void line(std::string_view text) const {
    if (on()) (void)kald_units().write_line(unit_, text);
  }
  void layout(std::string_view format, std::initializer_list<EditValue> values) const {
    if (on()) (void)kald_units().write_layout(unit_, format, values);
  }

 private:
  std::int32_t unit_;
};

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// y := (A - shift I) v.
void shifted_product(std::int32_t n, const double* v, double* y, double shift, const double* a) {
  // v and y must not overlap, because aprod_ writes y while it still reads v.
  aprod_(n, v, y, a);
  if (shift != 0.0) cgdaxpy_(n, -shift, v, y);
}

void precondition(bool precon, std::int32_t n, const double* r, double* y) {
  // Without a preconditioner y is left as it was. The callers with n of at least 1 therefore first
  // make y equal to r, which amounts to using the identity.
  if (precon) msolve_(n, r, y);
}

}  // namespace

void aprod_(std::int32_t n, const double* x, double* y, const double* a) {
  if (n < 1) return;
  // Column j of the packed upper triangle starts at j(j-1)/2 (0-based j from 1).
  for (std::int32_t j = 1; j <= n; ++j) {
    // For j = 3 the column starts at 3 and occupies a[3] to a[5]. The product is formed in size_t,
    // so it does not overflow 32 bits for large j.
    const std::size_t column = at(j) * at(j - 1) / 2;
    double sum = 0.0;
    for (std::int32_t i = 1; i <= j; ++i) sum += a[column + at(i - 1)] * x[at(i - 1)];
    // This pass assigns y from the elements on and above the diagonal, so it must come before the
    // next one, which adds the mirrored elements and leaves out the diagonal to avoid counting it
    // twice.
    y[at(j - 1)] = sum;
  }
  for (std::int32_t j = 2; j <= n; ++j) {
    const std::size_t column = at(j) * at(j - 1) / 2;
    for (std::int32_t i = 1; i < j; ++i) y[at(i - 1)] += a[column + at(i - 1)] * x[at(j - 1)];
  }
}

void msolve_(std::int32_t, const double*, double*) {
  std::cout << '\n'
            << " MSOLVE SHOULD NOT BE CALLED\n"
            << " IT HAS NOTHING IN IT AT THE MOMENT\n";
  std::cout.flush();
  end_program();
}

double dnrm2_cg_(std::int32_t n, const double* x) { return std::sqrt(cgddot_(n, x, x)); }

void cgdaxpy_(std::int32_t n, double a, const double* x, double* y) {
  if (n < 1 || a == 0.0) return;
  for (std::int32_t i = 0; i < n; ++i) y[at(i)] += a * x[at(i)];
}

void dcopy_cg_(std::int32_t n, const double* x, double* y) {
  for (std::int32_t i = 0; i < n; ++i) y[at(i)] = x[at(i)];
}

double cgddot_(std::int32_t n, const double* x, const double* y) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < n; ++i) sum += x[at(i)] * y[at(i)];
  return sum;
}

void cgsolve_(std::int32_t n, const double* b, double* r1, double* r2, double* v, double* w,
              double* x, double* y, bool precon, double shift, std::int32_t nout,
              std::int32_t itnlim, double eps, double rtol, std::int32_t& istop, std::int32_t& itn,
              double& anorm, double& acond, double& rnorm, double& xnorm, const double* a) {
  const solve_log log(nout);
  log.line("");
  log.line("");
  log.line(" SYMMLQ.            Solution of symmetric  Ax = b");
  log.layout("(' N    =',I7,6X,'PRECON =',L6,6X,'SHIFT =',1PE23.14)", {n, precon, shift});
  log.layout("(' NOUT =',I7,6X,'ITNLIM =',I6,6X,'EPS   =',1PE11.2,5X,' RTOL =',1PE11.2)",
             {nout, itnlim, eps, rtol});
  // The results are cleared first so that an early exit reports defined values.
  istop = 0;
  itn = 0;
  anorm = 0.0;
  acond = 0.0;
  rnorm = 0.0;
  xnorm = 0.0;

  // Captures by reference, so it logs the values current when it is called; istop must be final by
  // then.
  const auto finish = [&] {
    log.line("");
    log.layout("(' EXIT SYMMLQ.',14X,'ISTOP =',I3,18X,'ITN =',I8)", {istop, itn});
    log.layout(
        "(' ANORM =',1PE13.5,6X,'ACOND =',1PE13.5,5X,' RNORM =',1PE13.5,6X,'XNORM =',"
        "1PE13.5)",
        {anorm, acond, rnorm, xnorm});
    log.line("");
    log.line(stop_messages[static_cast<std::size_t>(istop)]);
  };

  if (n < 1) {
    precondition(precon, n, r1, y);
    finish();
    return;
  }
  std::fill_n(x, n, 0.0);
  std::fill_n(w, n, 0.0);
  dcopy_cg_(n, b, y);
  dcopy_cg_(n, b, r1);
  precondition(precon, n, r1, y);
  // Kept only for the log, where it gives the first component of the CG point.
  const double b1 = y[0];
  // Without a preconditioner this is the squared norm of b. Zero therefore means b = 0 and the
  // zero x already stored is exact, with istop left at 0.
  double beta1 = cgddot_(n, b, y);
  if (beta1 < 0.0) istop = 6;
  if (beta1 <= 0.0) {
    finish();
    return;
  }
  beta1 = std::sqrt(beta1);
  for (std::int32_t i = 0; i < n; ++i) v[at(i)] = y[at(i)] / beta1;
  shifted_product(n, v, y, shift, a);
  double alfa = cgddot_(n, v, y);
  cgdaxpy_(n, -alfa / beta1, r1, y);

  // Local reorthogonalisation against the first Lanczos vector.
  const double zv = cgddot_(n, v, y);
  const double vv = cgddot_(n, v, v);
  // In exact arithmetic zv is already zero; this removes the rounding remainder, and must precede
  // the copy into r2, which the recurrence reuses.
  cgdaxpy_(n, -zv / vv, v, y);
  dcopy_cg_(n, y, r2);
  precondition(precon, n, r2, y);
  double oldb = beta1;
  double beta = cgddot_(n, r2, y);
  if (beta <= 0.0) {
    istop = 6;
    finish();
    return;
  }
  beta = std::sqrt(beta);
  if (log.on()) {
    const double scale = dnrm2_cg_(n, r2) * std::sqrt(vv);
    const double s1 = zv / scale;
    const double t1 = cgddot_(n, r2, v) / scale;
    log.line("");
    log.layout("(' beta1  =',1PE12.2)", {beta1});
    log.layout("(' alpha1 =',1PE12.2)", {alfa});
    log.line("");
    log.layout("(' (V1,V2) before and after ',1PE15.2)", {s1});
    log.layout("(' local reorthogonalization',1PE15.2)", {t1});
  }

  double cgnorm = beta1;
  double gbar = alfa;
  double dbar = beta;
  double rhs1 = beta1;
  double rhs2 = 0.0;
  double bstep = 0.0;
  double snprod = 1.0;
  double tnorm2 = alfa * alfa;
  double ynorm2 = 0.0;
  double ynorm = 0.0;
  double gmax = 0.0;
  // Starts large so that the first rotation replaces it; eps must be positive.
  double gmin = 1.0 / eps;
  double diag = gbar;

  for (;;) {
    anorm = std::sqrt(tnorm2);
    const double epsa = anorm * eps;
    const double epsx = anorm * ynorm * eps;
    const double epsr = anorm * ynorm * rtol;
    // A zero gbar would be divided by in the next line and again for zbar, so a value at rounding
    // level relative to anorm takes its place.
    diag = gbar == 0.0 ? epsa : gbar;
    // Estimates the residual norm at the CG point from the recurrence alone, without a matrix
    // product.
    cgnorm = snprod * beta1 * beta / std::abs(diag);
    acond = gmax / std::min(gmin, std::abs(diag));

    // Every test is made; a later one overrides an earlier.
    if (itn >= itnlim) istop = 5;
    if (acond >= tenth / eps) istop = 4;
    if (epsx >= beta1) istop = 3;
    if (epsx >= cgnorm) istop = 2;
    if (epsr >= cgnorm) istop = 1;

    if (log.on() &&
        (itn <= 10 || n <= 40 || itn >= itnlim - 10 || itn % 10 == 0 || 10.0 * epsx >= cgnorm ||
         10.0 * epsr >= cgnorm || acond >= hundredth / eps || istop != 0)) {
      const double zbar = rhs1 / diag;
      const double z = (snprod * zbar + bstep) / beta1;
      // The same move to the CG point as after the loop, done for one component only, so x itself
      // is not disturbed.
      const double x1cg = x[0] + w[0] * zbar + b1 * z;
      if (itn == 0) {
        log.line("");
        log.line("");
        log.line("     ITN       X1(CG)          Norm(R)     BSTEP       Norm(A)   Cond(A)");
      }
      log.layout("(I8,1PE19.10,1PE11.2,1PE14.5,1PE10.2,1PE10.2)",
                 {itn, x1cg, cgnorm, bstep, anorm, acond});
      if (itn % 10 == 0) log.line(" ");
    }
    if (istop != 0) break;

    // The next Lanczos vector.
    for (std::int32_t i = 0; i < n; ++i) v[at(i)] = y[at(i)] / beta;
    shifted_product(n, v, y, shift, a);
    // r1 and r2 hold the two previous unnormalised vectors, so dividing by oldb and beta turns
    // them into the normalised terms of the three-term recurrence.
    cgdaxpy_(n, -beta / oldb, r1, y);
    alfa = cgddot_(n, v, y);
    tnorm2 += alfa * alfa + 2.0 * beta * beta;
    cgdaxpy_(n, -alfa / beta, r2, y);
    // The shift must run in this order; copying y first would lose the old r2.
    dcopy_cg_(n, r2, r1);
    dcopy_cg_(n, y, r2);
    precondition(precon, n, r2, y);
    oldb = beta;
    beta = cgddot_(n, r2, y);
    if (beta <= 0.0) {
      istop = 6;
      // Unlike the failure before the loop, this one still passes through the final step, so x,
      // rnorm and xnorm describe the progress made so far.
      break;
    }
    beta = std::sqrt(beta);

    // The plane rotation that extends the LQ factorisation.
    const double gamma = std::sqrt(gbar * gbar + oldb * oldb);
    const double cs = gbar / gamma;
    const double sn = oldb / gamma;
    const double delta = cs * dbar + sn * alfa;
    // delta and gbar both need the old dbar, so dbar is replaced last.
    gbar = sn * dbar - cs * alfa;
    const double epsln = sn * beta;
    dbar = -cs * beta;

    const double z = rhs1 / gamma;
    const double s = z * cs;
    const double t = z * sn;
    for (std::int32_t i = 0; i < n; ++i) {
      // x takes its step along the old w before w is rotated.
      x[at(i)] += s * w[at(i)] + t * v[at(i)];
      w[at(i)] = sn * w[at(i)] - cs * v[at(i)];
    }

    bstep += snprod * cs * z;
    snprod *= sn;
    gmax = std::max(gmax, gamma);
    gmin = std::min(gmin, gamma);
    ynorm2 += z * z;
    // Uses the previous rhs2, so it must come before that is overwritten.
    rhs1 = rhs2 - delta * z;
    rhs2 = -epsln * z;
    ++itn;
    ynorm = std::sqrt(ynorm2);
  }

  // From the LQ point to the CG point, then the true residual.
  const double zbar = rhs1 / diag;
  // From here bstep is the multiple of b (preconditioned if asked) still to be added to x.
  bstep = (snprod * zbar + bstep) / beta1;
  if (zbar != 0.0) cgdaxpy_(n, zbar, w, x);
  dcopy_cg_(n, b, y);
  precondition(precon, n, b, y);
  if (bstep != 0.0) cgdaxpy_(n, bstep, y, x);
  shifted_product(n, x, y, shift, a);
  // y now holds the product for the final x, so r1 is the true residual rather than a recurrence
  // value.
  for (std::int32_t i = 0; i < n; ++i) r1[at(i)] = b[at(i)] - y[at(i)];
  rnorm = dnrm2_cg_(n, r1);
  xnorm = dnrm2_cg_(n, x);
  finish();
}

}  // namespace kald

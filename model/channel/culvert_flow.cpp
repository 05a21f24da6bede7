/*
 * Computes the flow through one culvert from the water levels at its ends. culv_flow first turns
 * the case so that water runs from the higher level to the lower, then picks a regime from
 * headwater depth, tailwater depth, barrel length and slope, and puts the direction back as a sign
 * at the end. A short round barrel under low head needs a root search: zbrent varies the discharge
 * and circ_func takes the critical depth for each trial from the section routines.
 */
#include "culvert_flow.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "channel_structures.h"
#include "culvert_section.h"
#include "err_struct.h"

namespace {

constexpr double kSqrt2g = 4.4294469180700204;  // sqrt(19.62)
constexpr double kInverse2g = 0.0509683995922528;

// Full-barrel area and hydraulic radius of a short culvert.
void full_barrel(long s, double D, double B, double* Af, double* R) {
  if (s == kSectionRound) {
    *Af = 3.1415926 * D * D / 4.0;
    *R = D / 4.0;
  } else if (s == kSectionOval) {
    *Af = 0.788 * B * D;
    *R = 0.299 * D;
  } else {
    *Af = D * B;
    *R = *Af / (2.0 * B + 2.0 * D);
  }
}

// Solves dh = v^2 (n^2 L / R^(4/3) + 1/2g) for the velocity v and multiplies by the area: the
// level drop pays for Manning friction and one velocity head. R must be above zero and dh not
// negative.
double friction_flow(double Ax, double R, double dh, double n, double L) {
  return Ax * std::sqrt(dh / (n * n * L / std::pow(R, 4.0 / 3.0) + kInverse2g));
}

}  // namespace

// With an upstream invert of 10.0, a slope of 0.01 and a length of 20, a given invert of 0 yields
// 9.8.
double culvert_down_invert(const hydr_element& e) {
  return e.down_invert >= 1e-4 ? e.down_invert : e.up_invert - e.slope * e.length;
}

// Zero where the trial Q equals the discharge that the head left above critical depth, H - yc, can
// drive. H must not be below yc, or the square root is not a number.
double circ_func(long s, double D, double B, double C, double H, double Q, err_struct* err) {
  double yc = 0.0;
  crit_calc(s, D, B, Q, &yc, err);
  const double A = area_calc(s, D, B, yc);
  return Q - C * A * kSqrt2g * std::sqrt(H - yc);
}

double zbrent(long s, double D, double B, double C, double H, double x1, double x2, double tol,
              long* iterations, err_struct* err) {
  constexpr long kMaxIterations = 100;
  constexpr double kEps = 3e-8;
  auto f = [&](double Q) { return circ_func(s, D, B, C, H, Q, err); };
  double a = x1, b = x2, c = x2, d = 0.0, e = 0.0;
  double fa = f(a), fb = f(b);
  *iterations = 0;
  // Only a strict sign change, or a zero at one end, counts as a bracket.
  if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0)) {
    std::fputs("Problem in ZBRENT root finder\nRoot must be bracketed\n", stdout);
    return kCulvertFailed;
  }
  double fc = fb;
  for (long it = 1; it <= kMaxIterations; ++it) {
    *iterations = it;
    // Keeps the root between b and c. On the first pass c equals b, so this always resets c to a
    // unless fb is zero.
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      e = d = b - a;
    }
    // Keeps b the best estimate so far, since b is what gets returned.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * kEps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const double sr = fb / fa;
      double p = 0.0;
      double q = 0.0;
      // With two distinct points a secant step is taken, with three an inverse quadratic one. The
      // step is p / q, and the division waits until it is accepted.
      if (a == c) {
        p = 2.0 * xm * sr;
        q = 1.0 - sr;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = sr * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (sr - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const double min2 = std::fabs(e * q);
      // The interpolated step is accepted only if it stays well inside the bracket and is under
      // half the step before last; otherwise the interval is bisected.
      if (2.0 * p < (min1 < min2 ? min1 : min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // Moves by at least tol1, so that tiny steps cannot stall the search.
    b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? std::fabs(tol1) : -std::fabs(tol1));
    fb = f(b);
  }
  std::fputs("Maximum number of iterations exceeded in ZBRENT\n", stdout);
  return kCulvertFailed;
}

void culv_flow(hydr_element* elements, long element, double hw, double tw, double* q, long* regime,
               double* y, double* A, err_struct* err) {
  const hydr_element& e = elements[element];
  // Maps the element kind to a section code by offset, so the culvert kinds must stay consecutive
  // and in the order of the section codes.
  const long s = e.kind - kStructRoundCulvert + 1;
  const double D = s == kSectionRound ? e.width : e.height;
  const double B = e.width;
  const double L = e.length;
  const double n = e.roughness;
  const double Co = e.orifice_coeff;
  const double Cd = hw <= tw ? e.disch_coeff_reverse : e.disch_coeff_forward;
  const double zu = e.up_invert;

  *regime = 0;
  *q = 0.0;
  *y = D;
  *A = 3.14 * D * D / 2.0;
  if (L < 1e-4) {
    std::fputs("Problem in culv_flow (ex_flow_route).  The culvert barrel length", stdout);
    c_printf<long>("in culvert number %ld is 0.0.  This is not possible. Program terminated.\n",
                   element);
    *q = kCulvertFailed;
    return;
  }
  const double zd = culvert_down_invert(e);
  const double S = e.down_invert >= 1e-4 ? (zu - zd) / L : e.slope;
  // With hw = 2 and tw = 3, hi is 3, lo is 2, the downstream invert becomes the inlet and sign is
  // -1.
  const bool forward = tw < hw;
  const double sign = forward ? 1.0 : -1.0;
  const double hi = forward ? hw : tw;
  const double lo = forward ? tw : hw;
  const double zin = forward ? zu : zd;
  const double zout = forward ? zd : zu;
  // Water that does not reach both inverts cannot flow; q and regime keep their zeros.
  if (hi < zin || hi < zout) return;

  // Positive when the barrel falls in the direction of flow, whichever end that starts from.
  const double slope = S * sign;
  const double zr = slope > 0.01 ? zin : zout;
  const double HWD = (hi - zr) / D;
  double Q = 0.0;
  long r = 0;
  // A barrel with D = 0.5 counts as short up to 20 m, or at any length once its slope reaches
  // 0.01.
  if (L <= 40.0 * D || slope >= 0.01) {
    if (HWD < 1.5 && lo < zout + 0.7 * (hi - zin)) {
      const bool steep = slope > 0.01;
      r = steep ? 1 : 2;
      const double H = hi - (steep ? zin : zout);
      if (H < 0.01) {
        r = 0;
      } else if (s == kSectionRound) {
        // Blends the two coefficients by relative headwater: at HWD = 0.75 each has half the
        // weight. An orifice coefficient below 0.01 counts as not given.
        const double C = Co >= 0.01 ? Co * HWD / 1.5 + (1.0 - HWD / 1.5) * Cd : Cd;
        // Upper end of the search bracket, estimated with a critical depth of two thirds of H, or
        // with a full barrel when H reaches the crown.
        const double Qh = D <= H ? C * area_calc(s, D, B, D) * kSqrt2g * std::sqrt(0.4 * H)
                                 : C * area_calc(s, D, B, H) * kSqrt2g * std::sqrt(H / 3.0);
        crit_calc(s, D, B, Qh, y, err);
        *A = area_calc(s, D, B, *y);
        long iterations = 0;
        Q = zbrent(s, D, B, C, H, 1e-4, Qh, 1e-4, &iterations, err);
        if (Q == kCulvertFailed) {
          err->message << "Problem in zbrent (ex_flow_route). Hydraulic short culvert routine \n"
                       << "The flow cannot be determine in culvert number " << element;
          // Leaves by throwing an int, so a caller has to catch it; q and regime still hold zero.
          throw 400;
        }
        crit_calc(s, D, B, Q, y, err);
      } else if (s == kSectionBox) {
        *y = 2.0 * H / 3.0;
        *A = *y * B;
        Q = Co * *A * kSqrt2g * std::sqrt(H - *y);
      }
    } else if (HWD < 1.5 && lo < zout + D) {
      r = 3;
      double P = 0.0;
      double T = 0.0;
      *y = lo - zout;
      culvsec(D, *y, B, s, A, &P, &T);
      Q = *A * Cd * std::sqrt(19.62 * (hi - lo));
    } else if (HWD >= 1.0 && lo - zout >= D) {
      r = 4;
      double Af = 0.0;
      double R = 0.0;
      full_barrel(s, D, B, &Af, &R);
      // Barrels up to 15 m long are taken as free of friction loss.
      const double K = L <= 15.0 ? 1.0 : 1.0 + 29.0 * n * n * Cd * Cd * L / std::pow(R, 4.0 / 3.0);
      Q = Cd * Af * std::sqrt(2.0 * 9.81 * (hi - lo) / K);
    } else if (HWD >= 1.5 && lo < zout + D) {
      double Af = 0.0;
      double R = 0.0;
      full_barrel(s, D, B, &Af, &R);
      const double Qi = Cd * Af * kSqrt2g * std::sqrt(hi - zin);
      const double Qo = Cd * Af * std::sqrt(19.62 * (hi - (zout + D)));
      r = Qo <= Qi ? 6 : 5;
      // Inlet and outlet limits are both worked out and the smaller governs. With heads of 2.0
      // over the inlet invert and 1.1 over the outlet crown, the outlet limit wins and the regime
      // is 6.
      Q = Qo <= Qi ? Qo : Qi;
    }
  } else {
    // Long barrel on a mild slope: a later test that holds replaces an earlier one.
    bool any = false;
    double Ax = 0.0, R = 0.0, dh = 0.0;
    auto partly_full = [&](double depth) {
      double P = 0.0;
      double T = 0.0;
      *y = depth;
      culvsec(D, depth, B, s, &Ax, &P, &T);
      *A = Ax;
      R = Ax / P;
      dh = hi - lo;
      any = true;
    };
    if (HWD < 1.5 && lo - zout < D && lo > zout) {
      r = 3;
      partly_full(((lo - zout) + 0.7 * (hi - zin)) / 2.0);
    }
    if (HWD < 1.5 && lo <= zout + 1e-6) {
      r = 2;
      partly_full(0.5 * (hi - zin));
    }
    if (HWD >= 1.5) {
      Ax = 3.14159 * D * D / 4.0;
      R = D / 4.0;
      r = lo > zout + D / 2.0 ? 4 : 6;
      // Above half the outlet height the tailwater sets the drop; below it, the outlet is taken to
      // run at mid-height.
      dh = lo > zout + D / 2.0 ? hi - lo : hi - (zout + D / 2.0);
      any = true;
    }
    if (any) Q = friction_flow(Ax, R, dh, n, L);
  }
  *q = Q * sign;
  *regime = r * static_cast<long>(sign);
}

/*
 * Supplies the hydraulic geometry of round, oval and box barrels and solves for their critical and
 * normal depths. The critical depth of a round barrel comes from one Newton iteration shared by
 * crit_calc and superlink_crit_calc, while the box has a closed form. The two differ in how they
 * fail: crit_calc sets a code and the stop flag in err and returns normally, superlink_crit_calc
 * prints a message and returns -1. Critical depth is not available for the oval.
 */
#include "culvert_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "err_struct.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kGravity = 9.81;

// Accepts depths outside the barrel: above the crown the section is full and the free width T is
// zero. An unknown section code leaves the outputs untouched.
void section_geometry(double d, double y, double B, long s, double* A, double* P, double* T) {
  if (s == kSectionRound) {
    if (y < 0.0) {
      *A = *P = *T = 0.0;
    } else if (y >= d) {
      *A = kPi * d * d / 4.0;
      *P = kPi * d;
      *T = 0.0;
    } else {
      const double r = d / 2.0;
      // Half the angle that the water surface spans at the centre. For d = 2 and y = 0.5 it is
      // 1.047, giving an area of 0.614, a width of 1.732 and a wetted perimeter of 2.094.
      const double theta = std::acos((r - y) / r);
      *A = r * r * theta - (r - y) * r * std::sin(theta);
      *T = d * std::sin(theta);
      *P = d * theta;
    }
  } else if (s == kSectionOval) {
    if (y <= 0.0) {
      *A = *P = *T = 0.0;
      return;
    }
    // Capped at 1 because the polynomials are fits in relative depth; a full oval gets an area of
    // about 0.794 d B.
    const double p = y >= d ? 1.0 : y / d;
    const double p2 = p * p;
    const double p3 = p2 * p;
    const double p4 = p3 * p;
    *A = (-0.0265118802 + 0.850625935 * p + 0.450552317 * p2 - 0.48046422 * p3) * d * B;
    *T = (0.656758295 + 3.13077957 * p - 9.66782176 * p2 + 11.9256017 * p3 - 5.88560436 * p4) * B;
    const double R =
        (-0.0382820242 + 1.1666329 * p - 1.32389992 * p2 + 1.04200851 * p3 - 0.526837711 * p4) * d;
    *P = *A / R;
  } else if (s == kSectionBox) {
    if (y < 0.0) {
      *A = 0.0;
      *P = *T = B;
    } else if (y >= d) {
      *A = d * B;
      *P = 2.0 * B + 2.0 * d;
      *T = 0.0;
    } else {
      *A = y * B;
      *P = 2.0 * y + B;
      *T = B;
    }
  }
}

// Unlike section_geometry this has no range test: y must lie in [0, d], or acos returns not a
// number.
double round_area(double d, double y) {
  const double r = d / 2.0;
  const double theta = std::acos((r - y) / r);
  return r * r * theta - (r - y) * r * std::sin(theta);
}

double round_top_width(double d, double y) {
  const double r = d / 2.0;
  return d * std::sin(std::acos(std::fabs(y - r) / r));
}

// Newton iteration on x = r - y for the critical depth of a round section; false when it has
// not converged within max_iterations.
bool round_critical_depth(double d, double Q, long max_iterations, double* yc) {
  const double r = d / 2.0;
  // Holds the depth at least 1 mm away from invert and crown, where the width goes to zero and the
  // divisions below break down. The diameter must exceed 2 mm for this range to exist.
  const double x_limit = r - 0.001;
  const double q_term = Q / std::sqrt(kGravity);
  double x = 0.001;
  for (long it = 0; it < max_iterations; ++it) {
    const double y = r - x;
    const double A = round_area(d, y);
    const double T = round_top_width(d, y);
    // Critical flow means Q^2 / g = A^3 / T; this is its square root, zero at the critical depth.
    const double f = A * std::sqrt(A / T) - q_term;
    // Exact derivative of f by x, using dA/dx = -T, since a larger x means a smaller depth.
    const double fp = ((-r * r - (r * r - 2.0 * x * x)) * std::pow(T, -0.5) * 1.5 * std::sqrt(A) +
                       (-2.0 * x) * (-0.5) * std::pow(A, 1.5) * std::pow(T, -1.5)) /
                      std::sqrt(r * r - x * x);
    const double next = std::clamp(x - f / fp, -x_limit, x_limit);
    const bool done = std::fabs(next - x) <= 1e-8;
    x = next;
    if (done) {
      *yc = r - x;
      return true;
    }
  }
  // yc is left as the caller set it.
  return false;
}

// Cube root of q^2 / g with q the discharge per metre of width: B = 2 and Q = 4 give about 0.74.
// The result is not limited to the barrel height.
double box_critical_depth(double B, double Q) {
  return std::pow((Q / B) * (Q / B) / kGravity, 0.3333333333333);
}

}  // namespace

void culvsec(double d, double y, double B, long s, double* A, double* P, double* T) {
  section_geometry(d, y, B, s, A, P, T);
}

void superlink_culvsec(double d, double y, double B, long s, double* A, double* P, double* T) {
  section_geometry(d, y, B, s, A, P, T);
}

// Area for the critical-depth work: a negative depth in a box counts as empty, and the oval yields
// 0.
double area_calc(long s, double d, double B, double y) {
  if (s == kSectionRound) return round_area(d, y);
  if (s == kSectionBox) return std::max(y * B, 0.0);
  return 0.0;
}

double T_calc(long s, double d, double B, double y) {
  if (s == kSectionRound) return round_top_width(d, y);
  if (s == kSectionBox) return B;
  return 0.0;
}

// Without the floor of area_calc, a negative depth in a box gives a negative area here.
double superlink_area_calc(long s, double d, double B, double y) {
  if (s == kSectionRound) return round_area(d, y);
  if (s == kSectionBox) return y * B;
  return 0.0;
}

double superlink_T_calc(long s, double d, double B, double y) {
  // Same width as round_top_width, with the angle measured from the other side: d = 2 and y = 0.5
  // give 1.732 either way.
  if (s == kSectionRound) return d * std::sin(std::acos((2.0 * y - d) / d));
  if (s == kSectionBox) return B;
  return 0.0;
}

void crit_calc(long s, double d, double B, double Q, double* yc, err_struct* err) {
  if (s == kSectionRound) {
    if (!round_critical_depth(d, Q, 1000, yc)) {
      // On failure yc keeps its earlier value, so callers must look at err before relying on it.
      err->code = 122;
      err->stop = 1;
    }
  } else if (s == kSectionOval) {
    err->code = 123;
    err->stop = 1;
  } else if (s == kSectionBox) {
    *yc = box_critical_depth(B, Q);
  }
}

long superlink_crit_calc(long s, double d, double B, double Q, double* yc) {
  if (s == kSectionRound) {
    if (round_critical_depth(d, Q, 10000, yc)) return 0;
    std::fputs("no convergence in culvert critical depth routine\nprogram terminated.\n", stdout);
    return -1;
  }
  if (s == kSectionOval) {
    std::fputs(
        "arch culverts not yet supported in subroutine superlink_crit_calc() \nprogram "
        "terminated\n",
        stdout);
    return -1;
  }
  if (s == kSectionBox) *yc = box_critical_depth(B, Q);
  return 0;
}

// Finds the depth at which Manning's formula carries Q, by iteration. S must be above zero, since
// the conveyance factor is a divisor in the updates. A return of 0 means success, -1 failure.
long superlink_norm_calc(long s, double d, double B, double n, double Q, double S, double* yn) {
  const double manning = std::sqrt(S) / n;
  if (s == kSectionRound) {
    const double r = d / 2.0;
    double y = d / 4.0;
    for (long it = 1; it <= 1000; ++it) {
      const double x = r - y;
      const double theta = std::acos(x / r);
      const double A = r * r * theta - x * r * std::sin(theta);
      const double P = d * theta;
      const double R = A / P;
      const double width = d * std::sin(theta);
      // Slope of R = A / P with depth, by the quotient rule; the square root is the sine of theta.
      const double dR = width / P - A * 2.0 / (P * P * std::sqrt(1.0 - 4.0 * x * x / (d * d)));
      const double next = y + (Q - manning * std::pow(R, 2.0 / 3.0) * A) /
                                  (manning * ((2.0 / 3.0) * std::pow(R, -1.0 / 3.0) * dR * A +
                                              std::pow(R, 2.0 / 3.0) * width));
      // A step to the crown or beyond ends the search with a full barrel, which counts as success
      // and keeps acos within its range.
      if (next >= d) {
        *yn = d;
        return 0;
      }
      const bool done = std::fabs(next - y) <= 1e-8;
      y = next;
      if (done) {
        *yn = y;
        return 0;
      }
    }
    std::fputs("no convergence in culvert normal depth routine\nprogram terminated.\n", stdout);
    return -1;
  }
  if (s == kSectionOval) {
    std::fputs(
        "arch culverts not yet supported in subroutine superlink_norm_calc() \nprogram "
        "terminated\n",
        stdout);
    return -1;
  }
  if (s == kSectionBox) {
    double y = d / 2.0;
    // yn is stored on each pass, so after a failure it holds the last depth tried, whereas a
    // failed round search leaves it untouched.
    for (long it = 1; it <= 251; ++it) {
      *yn = y;
      const double A = B * y;
      const double P = 2.0 * y + B;
      const double next = y + (Q - manning * std::pow(A / P, 2.0 / 3.0) * A) /
                                  ((2.0 * A / P + B * B + B / P) * manning);
      if (std::fabs(next - y) <= 1e-8) return 0;
      y = next;
    }
    std::fputs(
        "WARNING NO CONVERGENCE IN NORMCALC!!!\nAFTER 250 ITERATIONS.  PROGRAM WILL\nFAIL.  CHECK "
        "OUTLET SLOPE.  MUST BE\nPOSITIVE AND SUBCRITICAL.\n",
        stdout);
    return -1;
  }
  return 0;
}

#include <algorithm>
#include <cmath>

#include "pipe_inlet.h"
#include "superlink_network.h"

namespace {

constexpr double kFeetPerMetre = 3.28;
constexpr double kCubicMetresPerCubicFoot = 0.02832;

// One grate in US customary units: weir flow over three sides of a square grate at shallow
// depth, orifice flow through its opening when deep, the smaller of the two in between.
double grate_flow(double depth, double b, double D) {
  const double d_ft = kFeetPerMetre * depth;
  const double weir = 3.0 * (3.0 * kFeetPerMetre * b) * std::pow(d_ft, 1.5);
  const double orifice = 0.67 * (0.785 * D * D * 10.764) * std::sqrt(64.4 * d_ft);
  if (d_ft <= 0.4) return kCubicMetresPerCubicFoot * weir;
  if (d_ft >= 1.0) return kCubicMetresPerCubicFoot * orifice;
  return kCubicMetresPerCubicFoot * std::min(weir, orifice);
}

}  // namespace

double inlet_flow(long n, long surcharge, double head, double ground, double plan_area, double dt,
                  double* h, long cell, double cell_area, double b, double D, double* volume) {
  *volume = 0.0;
  if (n <= 0) return 0.0;
  double q = 0.0;
  double room = 0.0;
  if (surcharge != 0 && head > ground) {
    // The inlet count enters twice: once here and once in the total below.
    q = -static_cast<double>(n) * (head - ground) * plan_area / dt;
  } else {
    const double d = h[cell];
    if (d > 1e-16) room = d * cell_area;
    if (d > 1e-16 && n <= 9) q = grate_flow(d, b, D);
    if (n == 10) {
      h[cell] = 0.0;
      *volume = room;
      return room / dt;
    }
  }
  double Q = static_cast<double>(n) * q;
  double V = Q * dt;
  if (V > room) {
    V = room;
    Q = room / dt;
  }
  h[cell] -= V / cell_area;
  *volume = V;
  return Q;
}

double superlinks::inlet_flow(long n, long surcharge, double head, double ground, double area,
                              double dt, double* h, long cell, double cell_area, double b, double D,
                              double* vol) {
  return ::inlet_flow(n, surcharge, head, ground, area, dt, h, cell, cell_area, b, D, vol);
}

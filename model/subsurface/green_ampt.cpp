#include "green_ampt.h"

#include <cmath>

#include "parallel_work.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kCmPerHourPerMetrePerSecond = 3.6e5;

bool is_head_boundary(long type) { return type == 2 || type == 3 || type == 9; }

// Cumulative depth at the end of the step from the implicit Green-Ampt equation
// K dt = Fn - F0 - N ln((Fn + N) / (F0 + N)), N = psi * (porosity - theta_i), by Newton's
// method; the residual is tested before each update.
double green_ampt_depth(double K, double dt, double N, double F0) {
  double Fn = F0 + 0.001;
  double r = 6.0;
  while (std::fabs(r) > 1e-6) {
    r = dt * K - Fn + F0 + N * std::log((Fn + N) / (F0 + N));
    Fn -= r / (N / (Fn + N) - 1.0);
  }
  return Fn;
}

}  // namespace

void inf_gna(int64_t n, double dt, const double*, const double*, double* h, const long*,
             const double* theta_i, double* F, double* rate, int64_t, const double* K, int64_t,
             const double* psi, int64_t, const long*, int64_t area_reduction,
             const double* area_factor, const double* porosity, int64_t channel_flag,
             const long* channel_marker, int64_t boundary_flag, const long* boundary_type,
             double* boundary_volume, double cell_size) {
  const double area = cell_size * cell_size;
  // One cell's step; returns the volume a head-boundary cell passes to the boundary.
  auto step = [&](int64_t i) -> double {
    if (h[i] < kTiny) {
      rate[i] = 0.0;
      h[i] = 0.0;
      return 0.0;
    }
    if (channel_flag != 0 && channel_marker[i] > 0) {
      rate[i] = 0.0;
      return 0.0;
    }
    const double N = psi[i] * (porosity[i] - theta_i[i]);
    const double F0 = F[i];
    const double Fn = green_ampt_depth(K[i], dt, N, F0);
    double f = Fn > kTiny ? K[i] * (N / Fn + 1.0) : K[i];
    if (area_reduction != 0) f *= area_factor[i];
    const bool keeps_depth = boundary_flag != 0 && is_head_boundary(boundary_type[i]);
    double to_boundary = 0.0;
    if (f * dt >= h[i]) {
      f = h[i] / dt;
      if (keeps_depth) {
        to_boundary = h[i] * area;
      } else {
        h[i] = 0.0;
      }
    } else if (keeps_depth) {
      to_boundary = f * dt * area;
    } else {
      h[i] -= f * dt;
    }
    F[i] = F0 + f * dt;
    rate[i] = f * kCmPerHourPerMetrePerSecond;
    return to_boundary;
  };

  const bool boundaries = boundary_flag != 0;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (!boundaries || !is_head_boundary(boundary_type[i])) step(i);
  }
  // Boundary cells are few; summing them in cell order keeps the total thread-independent.
  if (!boundaries) return;
  for (int64_t i = 1; i <= n; ++i) {
    if (is_head_boundary(boundary_type[i])) *boundary_volume += step(i);
  }
}

#pragma once

// A plain overland constituent transporter to hold the model's against: one constituent, no
// lakes, the direction split with a predictor and a corrector in each direction, upwind
// advection and dispersion by min(D h) across each face, half of the source in each direction.
// Four grid loops per direction, each face computed once per stage.

#include <algorithm>

struct reference_transport {
  long cells = 0;
  double dt = 0.0;     // s
  double width = 0.0;  // m
  const long* rightcon = nullptr;
  const long* belowcon = nullptr;
  const long* abovecon = nullptr;
  const long* leftcon = nullptr;
  const double* h = nullptr;
  const double* qx = nullptr;  // east face, positive eastward
  const double* qy = nullptr;  // south face, positive southward
  const double* disp = nullptr;
  const double* source = nullptr;  // g/s
  double* conc = nullptr;
  double* mass = nullptr;
  // Scratch of cells + 1 values each: face fluxes of the two stages, predicted state.
  double* fd = nullptr;
  double* fa = nullptr;
  double* gd = nullptr;
  double* ga = nullptr;
  double* Cp = nullptr;
  double* Mp = nullptr;
  double* negative = nullptr;  // kg cleared from wet cells, added to
};

namespace reference_detail {

constexpr double kTiny = 1e-16;

// The fluxes of the face between c and its upstream neighbour u from the concentrations C.
inline void face(const reference_transport& r, const long* up, const double* q, const double* C,
                 long c, double& fd, double& fa) {
  const long u = up[c];
  if (u == 0) {
    fd = fa = 0.0;
    return;
  }
  const double* h = r.h;
  fd = h[u] > kTiny && h[c] > kTiny
           ? (C[u] - C[c]) * std::min(r.disp[c] * h[c], r.disp[u] * h[u])
           : 0.0;
  fa = q[u] >= 0.0 ? q[u] * C[u] : q[u] * C[c];
}

inline void direction(reference_transport& r, const long* up, const long* down, const double* q) {
  const long n = r.cells;
  const double area = r.width * r.width;
  const double dt = r.dt;
  // Element 0 stands for the missing neighbour, which contributes no flux.
  r.fd[0] = r.fa[0] = r.gd[0] = r.ga[0] = 0.0;
#pragma omp parallel for schedule(static)
  for (long c = 1; c <= n; ++c) face(r, up, q, r.conc, c, r.fd[c], r.fa[c]);
#pragma omp parallel for schedule(static)
  for (long c = 1; c <= n; ++c) {
    const long d = down[c];
    r.Mp[c] = (r.source[c] / 2.0 + (r.fd[c] - r.fd[d]) + (r.fa[c] - r.fa[d])) * dt + r.mass[c];
    r.Cp[c] = r.h[c] < kTiny || r.Mp[c] < 0.0 ? 0.0 : r.Mp[c] / (r.h[c] * area);
  }
#pragma omp parallel for schedule(static)
  for (long c = 1; c <= n; ++c) {
    face(r, up, q, r.Cp, c, r.gd[c], r.ga[c]);
    r.gd[c] = (r.fd[c] + r.gd[c]) / 2.0;
    r.ga[c] = (r.fa[c] + r.ga[c]) / 2.0;
  }
  double negative = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : negative)
  for (long c = 1; c <= n; ++c) {
    const long d = down[c];
    double& M = r.mass[c];
    M = (r.source[c] / 2.0 + (r.gd[c] - r.gd[d]) + (r.ga[c] - r.ga[d])) * dt + M;
    if (r.h[c] < kTiny) {
      r.conc[c] = 0.0;
    } else if (M < 0.0) {
      negative += -M / 1000.0;
      M = 0.0;
      r.conc[c] = 0.0;
    } else {
      r.conc[c] = M / (r.h[c] * area);
    }
  }
  *r.negative += negative;
}

}  // namespace reference_detail

// One transport step; sweep order 2 runs east-west first, any other north-south first.
inline void run_reference_transport(reference_transport& r, long sweep_order) {
  if (sweep_order == 2) {
    reference_detail::direction(r, r.leftcon, r.rightcon, r.qx);
    reference_detail::direction(r, r.abovecon, r.belowcon, r.qy);
  } else {
    reference_detail::direction(r, r.abovecon, r.belowcon, r.qy);
    reference_detail::direction(r, r.leftcon, r.rightcon, r.qx);
  }
}

#include "green_ampt.h"

#include <algorithm>
#include <cmath>

#include "parallel_work.h"

namespace {

// The arrays of one step with the switches folded in: area_factor is nullptr without area
// reduction, channel_marker without the channel switch. cell_area in m2.
struct green_ampt_cells {
  double dt = 0.0;
  double* h = nullptr;
  const double* theta_i = nullptr;
  double* F = nullptr;
  double* rate = nullptr;
  const double* K = nullptr;
  const double* psi = nullptr;
  const double* porosity = nullptr;
  const double* area_factor = nullptr;
  const long* channel_marker = nullptr;
  double cell_area = 0.0;
};

green_ampt_cells cells_of(double dt, const green_ampt_state& state, const green_ampt_soil& soil,
                          const green_ampt_options& opt) {
  return {.dt = dt,
          .h = state.h,
          .theta_i = soil.theta_i,
          .F = state.F,
          .rate = state.rate,
          .K = soil.K,
          .psi = soil.psi,
          .porosity = soil.porosity,
          .area_factor = opt.area_reduction != 0 ? soil.area_factor : nullptr,
          .channel_marker = opt.channel_flag != 0 ? soil.channel_marker : nullptr,
          .cell_area = opt.cell_size * opt.cell_size};
}

constexpr double kTiny = 1e-16;
constexpr double kCmPerHourPerMetrePerSecond = 3.6e5;

bool is_head_boundary(long type) { return type == 2 || type == 3 || type == 9; }

// Cells whose Newton iterations run side by side: independent chains in flight hide the latency
// of the divisions and the logarithm, which bound a single chain.
constexpr int kLanes = 8;

// Cumulative depths Fn at the end of the step from the implicit Green-Ampt equation
// K dt = Fn - F0 - N ln((Fn + N) / (F0 + N)), N = psi * (porosity - theta_i), by Newton's
// method for m <= kLanes cells; the residual is tested after each update is made, and each lane
// makes exactly the updates of a lone iteration, so the result does not depend on its lanes.
// The divisions of all lanes are taken together, where the compiler can pair them; the
// logarithms only for the lanes still iterating.
void green_ampt_depths(int m, double dt, const double* K, const double* N, const double* F0,
                       double* Fn) {
  double k[kLanes], n[kLanes], f0[kLanes], fn[kLanes], base[kLanes];
  bool live[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    // Unused lanes iterate on harmless numbers and are never read.
    const bool used = l < m;
    k[l] = used ? K[l] : 0.0;
    n[l] = used ? N[l] : 1.0;
    f0[l] = used ? F0[l] : 1.0;
    fn[l] = f0[l] + 0.001;
    base[l] = f0[l] + n[l];
    live[l] = used;
  }
  for (int left = m; left > 0;) {
    double ratio[kLanes], slope[kLanes], log_ratio[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      ratio[l] = (fn[l] + n[l]) / base[l];
      slope[l] = n[l] / (fn[l] + n[l]) - 1.0;
    }
    for (int l = 0; l < kLanes; ++l) log_ratio[l] = live[l] ? std::log(ratio[l]) : 0.0;
    // Every lane's residual and update side by side; the finished lanes' are dropped.
    double r[kLanes], update[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      r[l] = dt * k[l] - fn[l] + f0[l] + n[l] * log_ratio[l];
      update[l] = r[l] / slope[l];
    }
    for (int l = 0; l < kLanes; ++l) {
      if (!live[l]) continue;
      fn[l] -= update[l];
      if (!(std::fabs(r[l]) > 1e-6)) {
        live[l] = false;
        --left;
      }
    }
  }
  for (int l = 0; l < m; ++l) Fn[l] = fn[l];
}

// One step of the cells' arrays: the per-cell work before and after the Newton iterations.
struct green_ampt_pass {
  green_ampt_cells c;
  bool boundaries = false;  // the boundary switch
  const long* boundary_type = nullptr;

  double N_of(int64_t i) const { return c.psi[i] * (c.porosity[i] - c.theta_i[i]); }

  // A cell's step before the Newton iteration; false when it infiltrates nothing.
  bool wet(int64_t i) const {
    if (c.h[i] < kTiny) {
      c.rate[i] = 0.0;
      c.h[i] = 0.0;
      return false;
    }
    if (c.channel_marker != nullptr && c.channel_marker[i] > 0) {
      c.rate[i] = 0.0;
      return false;
    }
    return true;
  }

  // The rest of a wet cell's step from its new cumulative depth; returns the volume a
  // head-boundary cell passes to the boundary.
  double finish(int64_t i, double Fn) const {
    const double dt = c.dt;
    const double F0 = c.F[i];
    double f = Fn > kTiny ? c.K[i] * (N_of(i) / Fn + 1.0) : c.K[i];
    if (c.area_factor != nullptr) f *= c.area_factor[i];
    const bool keeps_depth = boundaries && is_head_boundary(boundary_type[i]);
    double to_boundary = 0.0;
    double* h = c.h;
    if (f * dt >= h[i]) {
      f = h[i] / dt;
      if (keeps_depth) {
        to_boundary = h[i] * c.cell_area;
      } else {
        h[i] = 0.0;
      }
    } else if (keeps_depth) {
      to_boundary = f * dt * c.cell_area;
    } else {
      h[i] -= f * dt;
    }
    c.F[i] = F0 + f * dt;
    c.rate[i] = f * kCmPerHourPerMetrePerSecond;
    return to_boundary;
  }

  // Cells first..last whose pick() is true, kLanes at a time; their boundary volumes are added
  // to total in cell order.
  template <class Pick>
  void sweep(int64_t first, int64_t last, Pick pick, double& total) const {
    int64_t cell[kLanes];
    double Ks[kLanes], Ns[kLanes], F0s[kLanes], Fn[kLanes];
    int m = 0;
    auto flush = [&] {
      green_ampt_depths(m, c.dt, Ks, Ns, F0s, Fn);
      for (int l = 0; l < m; ++l) total += finish(cell[l], Fn[l]);
      m = 0;
    };
    for (int64_t i = first; i <= last; ++i) {
      if (!pick(i) || !wet(i)) continue;
      cell[m] = i;
      Ks[m] = c.K[i];
      Ns[m] = N_of(i);
      F0s[m] = c.F[i];
      if (++m == kLanes) flush();
    }
    if (m > 0) flush();
  }
};

}  // namespace

void green_ampt_range(double dt, const green_ampt_state& state, const green_ampt_soil& soil,
                      const green_ampt_options& opt, int64_t first, int64_t last) {
  const green_ampt_pass pass{.c = cells_of(dt, state, soil, opt)};
  double none = 0.0;  // no cell passes anything to a boundary
  pass.sweep(
      first, last, [](int64_t) { return true; }, none);
}

void inf_gna(int64_t n, double dt, const green_ampt_state& state, const green_ampt_soil& soil,
             const green_ampt_options& opt) {
  const long* boundary_type = soil.boundary_type;
  const green_ampt_pass pass{.c = cells_of(dt, state, soil, opt),
                             .boundaries = opt.boundary_flag != 0,
                             .boundary_type = boundary_type};
  const bool boundaries = pass.boundaries;
  auto inner = [&](int64_t i) { return !boundaries || !is_head_boundary(boundary_type[i]); };
  constexpr int64_t kBlock = 1024;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  // Taken a few blocks at a time: the Newton iterations are the run's largest arithmetic apart
  // from the routing, and on a shared machine a fixed share would wait for the slowest thread.
#pragma omp parallel for schedule(dynamic, 4) if (team_pays(n))
  for (int64_t b = 0; b < blocks; ++b) {
    double none = 0.0;  // inner cells pass nothing to the boundary
    pass.sweep(1 + b * kBlock, std::min(n, (b + 1) * kBlock), inner, none);
  }
  // Boundary cells are few; summing them in cell order keeps the total thread-independent.
  if (!boundaries) return;
  pass.sweep(
      1, n, [&](int64_t i) { return is_head_boundary(boundary_type[i]); }, *state.boundary_volume);
}

// Cost of the "ade" overland step against a bare kernel of the same arithmetic, on one thread
// and on all threads. The plane: every cell active, 10 m cells tilted 0.001 towards row + 1 and
// column + 1, n 0.05, 0.01 m of water, the outlet in the last cell, no rain.
//
//   bench_overland [rows cols steps]   (default 2000 2000 100)
//   bench_overland rows cols steps rain_mm_h ks_cm_h psi_cm porosity theta_i
//
// The second form times the step under the water of a whole run instead: the plane starts dry,
// and before every step gets the rain and loses the Green-Ampt infiltration of the given soil,
// as the program's step does; only the routing calls are timed, on all threads, and a step
// with no water anywhere is not routed, as in the program.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ade_routing.h"
#include "allocators.h"
#include "c_format.h"
#include "cell_numbering.h"
#include "err_struct.h"
#include "green_ampt.h"

namespace {

constexpr double kCell = 10.0;
constexpr double kStep = 10.0;
constexpr double kTilt = 0.001;
constexpr double kRoughness = 0.05;
constexpr double kDepth = 0.01;

// The plane's arrays come from the program's grid allocator (zeroed blocks, in huge pages where
// the kernel gives them), so that the step is timed on the same memory.
struct plane {
  plane(int64_t r, int64_t c) : rows(r), cols(c), n(r * c) {
    const auto cells = static_cast<size_t>(n + 1);
    for (auto* v : {&h, &dh, &retent, &rough, &qx, &qy, &elev, &hdummy, &qdummy, &volx, &voly,
                    &rough_exp, &mann, &hold_ov, &zero}) {
      v->assign(cells, 0.0);
    }
    for (auto* v : {&right, &below, &above, &left, &izero}) v->assign(cells, 0);
    l2_alloc(rows + 1, cols + 1, &mask, "mask");
    long number = 0;
    for (int64_t i = 1; i <= rows; ++i) {
      for (int64_t j = 1; j <= cols; ++j) {
        mask[i][j] = ++number;
        elev[number] = 100.0 - kTilt * kCell * static_cast<double>((i - 1) + (j - 1));
      }
    }
    o_connect(rows, cols, right.data(), below.data(), above.data(), left.data(), mask);
    reset();
  }
  ~plane() { l2_free(&mask); }
  plane(const plane&) = delete;
  plane& operator=(const plane&) = delete;

  void reset() {
    std::fill(h.begin() + 1, h.end(), kDepth);
    std::fill(rough.begin() + 1, rough.end(), kRoughness);
    for (auto* v : {&dh, &qx, &qy, &hdummy, &qdummy, &volx, &voly, &mann, &hold_ov}) {
      std::fill(v->begin(), v->end(), 0.0);
    }
  }

  double route(int64_t call, int64_t order, ade_step_control& control, err_struct& err) {
    overland_scheme scheme;
    scheme.grid = {.n = n,
                   .rightcon = right.data(),
                   .belowcon = below.data(),
                   .abovecon = above.data(),
                   .leftcon = left.data(),
                   .W = kCell,
                   .elev = elev.data(),
                   .mask = mask};
    scheme.depths = {.h = h.data(),
                     .dh = dh.data(),
                     .retent_dep = retent.data(),
                     .dist_rough = rough.data(),
                     .qx = qx.data(),
                     .qy = qy.data()};
    scheme.outlet = {.outlet = n, .outlet_slope = kTilt, .chan_outlet = 0};
    scheme.dikes = {.dike_mask = izero.data(), .low_spot_flow_cell = izero.data()};
    scheme.lakes = {
        .oland_lake_mask = izero.data(), .oland_lake_new = izero.data(), .lake_mask = izero.data()};
    scheme.wetlands = {.wetland_mask = izero.data()};
    scheme.boundaries = {
        .boundary_type = izero.data(), .head_gain = &head_gain, .head_loss = &head_loss};
    const ade_state state{.hdummy = hdummy.data(),
                          .qdummy = qdummy.data(),
                          .volx = volx.data(),
                          .voly = voly.data(),
                          .roughness_exp = rough_exp.data(),
                          .ov_mann_exp = mann.data(),
                          .hold_ov = hold_ov.data()};
    const overland_snow snow{.snowdepth = zero.data()};
    const overland_flow_blocks blocks{.ovr_flow_block_area_frac = zero.data()};
    const ade_options opt{.scheme = ade_options::ade, .sweep_order = order, .call_count = call};
    return route_overland_ADEPC(kStep, scheme, state, snow, blocks, opt, &err, control);
  }

  int64_t rows;
  int64_t cols;
  int64_t n;
  long** mask = nullptr;
  double head_gain = 0.0;
  double head_loss = 0.0;
  grid_vector<double> h, dh, retent, rough, qx, qy, elev, hdummy, qdummy, volx, voly, rough_exp,
      mann, hold_ov, zero;
  grid_vector<long> right, below, above, left, izero;
};

// The routing steps as the time loop calls them; returns the wall time and the sub-steps of
// every step.
double time_steps(plane& p, int64_t steps, std::vector<int64_t>& substeps) {
  ade_step_control control;
  err_struct err;
  substeps.clear();
  int64_t order = 1;
  const double start = omp_get_wtime();
  for (int64_t call = 0; call < steps; ++call) {
    p.route(call, order, control, err);
    substeps.push_back(control.substep_count);
    order = order == 1 ? 2 : 1;
  }
  return omp_get_wtime() - start;
}

// The same loop stripped to its arithmetic: roughness, Manning face flux, depth update and
// volume sum, y then x, with as many sub-steps of equal length as each step took.
double time_bare_kernel(plane& p, const std::vector<int64_t>& substeps) {
  const int64_t n = p.n;
  const double W = kCell;
  const double dtw_per_s = 1.0 / (W * W);
  double* h = p.h.data();
  const double* elev = p.elev.data();
  const double* base = p.rough.data();
  const double* k = p.rough_exp.data();
  const double* retent = p.retent.data();
  double* mann = p.mann.data();
  const double start = omp_get_wtime();
  for (const int64_t count : substeps) {
    const double dt = kStep / static_cast<double>(count);
    for (int64_t s = 0; s < count; ++s) {
      for (int direction = 0; direction < 2; ++direction) {
        const long* down = direction == 0 ? p.below.data() : p.right.data();
        const long* up = direction == 0 ? p.above.data() : p.left.data();
        double* q = direction == 0 ? p.qy.data() : p.qx.data();
        double* vol = direction == 0 ? p.voly.data() : p.volx.data();
#pragma omp parallel for schedule(static)
        for (int64_t i = 1; i <= n; ++i) mann[i] = base[i] * std::exp(-(k[i] * h[i]));
#pragma omp parallel for schedule(static)
        for (int64_t i = 1; i <= n; ++i) {
          const long j = down[i];
          double flow = 0.0;
          if (j != 0) {
            const double slope = ((elev[i] + h[i]) - (elev[j] + h[j])) / W;
            const bool from_i = slope > 0.0;
            const long u = from_i ? i : j;
            const double h_f = elev[u] + h[u] - std::max(elev[i], elev[j]) - retent[u];
            if (std::fabs(slope) >= 1e-16 && h_f >= 1e-16) {
              flow = (from_i ? 1.0 : -1.0) * std::pow(h_f, 0.6666666666666666) *
                     std::sqrt(std::fabs(slope)) / mann[u] * h_f * W;
            }
          }
          q[i] = flow;
        }
#pragma omp parallel for schedule(static)
        for (int64_t i = 1; i <= n; ++i) {
          h[i] += (q[up[i]] - q[i]) * dt * dtw_per_s;
          vol[i] += q[i] * dt;
        }
      }
    }
  }
  return omp_get_wtime() - start;
}

struct soil {
  double rain = 0.0;  // m/s
  double K = 0.0;     // m/s
  double psi = 0.0;   // m
  double porosity = 0.0;
  double theta_i = 0.0;
};

struct replay_result {
  double seconds = 0.0;  // in the routing calls
  int64_t routed = 0;    // steps with water to route
  int64_t substeps = 0;
  double infiltrated = 0.0;  // m3
  double on_surface = 0.0;   // m3 at the end
};

replay_result replay_run(plane& p, int64_t steps, const soil& ground) {
  const auto cells = static_cast<size_t>(p.n + 1);
  std::vector<double> K(cells, ground.K), psi(cells, ground.psi), porosity(cells, ground.porosity),
      theta_i(cells, ground.theta_i), F(cells, 0.0), rate(cells, 0.0);
  std::fill(p.h.begin(), p.h.end(), 0.0);
  const double rain_depth = ground.rain * kStep;
  ade_step_control control;
  err_struct err;
  replay_result out;
  int64_t order = 1;
  for (int64_t step = 0; step < steps; ++step) {
    double* h = p.h.data();
#pragma omp parallel for schedule(static)
    for (int64_t i = 1; i <= p.n; ++i) h[i] += rain_depth;
    double boundary = 0.0;
    inf_gna(
        p.n, kStep, {.h = h, .F = F.data(), .rate = rate.data(), .boundary_volume = &boundary},
        {.theta_i = theta_i.data(), .K = K.data(), .psi = psi.data(), .porosity = porosity.data()},
        {.cell_size = kCell});
    bool wet = false;
#pragma omp parallel for schedule(static) reduction(|| : wet)
    for (int64_t i = 1; i <= p.n; ++i)
      wet = wet || h[i] > 1e-16 || p.qx[i] != 0.0 || p.qy[i] != 0.0;
    if (!wet) continue;
    const double start = omp_get_wtime();
    p.route(out.routed, order, control, err);
    out.seconds += omp_get_wtime() - start;
    ++out.routed;
    out.substeps += control.substep_count;
    order = order == 1 ? 2 : 1;
  }
  for (int64_t i = 1; i <= p.n; ++i) {
    out.infiltrated += F[static_cast<size_t>(i)] * kCell * kCell;
    out.on_surface += p.h[static_cast<size_t>(i)] * kCell * kCell;
  }
  return out;
}

int64_t count_argument(const char* text) { return std::strtol(text, nullptr, 10); }
double real_argument(const char* text) { return std::strtod(text, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 2000;
  int64_t cols = 2000;
  int64_t steps = 100;
  if (argc == 4 || argc == 9) {
    rows = count_argument(argv[1]);
    cols = count_argument(argv[2]);
    steps = count_argument(argv[3]);
  } else if (argc != 1) {
    c_printf(
        "usage: bench_overland [rows cols steps [rain_mm_h ks_cm_h psi_cm porosity theta_i]]\n");
    return 2;
  }
  if (rows < 1 || cols < 1 || steps < 1) {
    c_printf("bench_overland: rows, cols and steps must be positive\n");
    return 2;
  }
  const double updates = static_cast<double>(rows * cols) * static_cast<double>(steps);
  if (argc == 9) {
    const soil ground{.rain = real_argument(argv[4]) / 1000.0 / 3600.0,
                      .K = real_argument(argv[5]) / 360000.0,
                      .psi = real_argument(argv[6]) / 100.0,
                      .porosity = real_argument(argv[7]),
                      .theta_i = real_argument(argv[8])};
    if (!(ground.rain > 0.0) || !(ground.K > 0.0) || !(ground.psi >= 0.0) ||
        !(ground.porosity > ground.theta_i) || !(ground.theta_i >= 0.0)) {
      c_printf("bench_overland: the rain, the conductivity and the porosity must be positive\n");
      return 2;
    }
    c_printf("overland ADE under rain: %ld x %ld cells, %ld steps of 10 s\n", rows, cols, steps);
    plane p(rows, cols);
    const replay_result r = replay_run(p, steps, ground);
    const int threads = omp_get_max_threads();
    c_printf("threads %d: step %.3e cell-updates/s, %ld steps routed, %.2f sub-steps each\n",
             threads, r.seconds > 0.0 ? updates / r.seconds : 0.0, r.routed,
             r.routed > 0 ? static_cast<double>(r.substeps) / static_cast<double>(r.routed) : 0.0);
    c_printf("infiltrated %.1f m3, on the surface at the end %.1f m3\n", r.infiltrated,
             r.on_surface);
    return 0;
  }

  c_printf("overland ADE: %ld x %ld cells, %ld steps of 10 s\n", rows, cols, steps);
  const int all_threads = omp_get_max_threads();
  plane p(rows, cols);
  std::vector<double> depths[2];
  double step_rate[2] = {};
  int index = 0;
  for (const int threads : {1, all_threads}) {
    omp_set_num_threads(threads);
    p.reset();
    std::vector<int64_t> substeps;
    const double step_seconds = time_steps(p, steps, substeps);
    depths[index].assign(p.h.begin(), p.h.end());
    p.reset();
    const double bare_seconds = time_bare_kernel(p, substeps);
    step_rate[index] = updates / step_seconds;
    const double bare_rate = updates / bare_seconds;
    int64_t substep_total = 0;
    for (const int64_t count : substeps) substep_total += count;
    c_printf(
        "threads %2d: step %.3e cell-updates/s, bare kernel %.3e cell-updates/s, ratio %.2f, "
        "%.2f sub-steps per step\n",
        threads, step_rate[index], bare_rate, bare_rate / step_rate[index],
        static_cast<double>(substep_total) / static_cast<double>(steps));
    ++index;
  }
  c_printf("speed-up with %d threads: %.2f\n", all_threads, step_rate[1] / step_rate[0]);
  // A fingerprint of the routed depths, to compare builds of the step with one another.
  double depth_sum = 0.0;
  for (const double d : depths[0]) depth_sum += d;
  c_printf("sum of the final depths: %.17g m\n", depth_sum);
  if (std::memcmp(depths[0].data(), depths[1].data(), depths[0].size() * sizeof(double)) != 0) {
    c_printf("bench_overland: the depths on 1 and %d threads differ\n", all_threads);
    return 1;
  }
  return 0;
}

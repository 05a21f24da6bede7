// Cost of the overland constituent transport step on one thread and on all threads, on the
// plane of overland_transport_plane.h: every cell active, 10 m cells at 0.01 m, 1e-3 m3/s
// across every face that has a neighbour, dispersion 0.1 m2/s, 1 g/m3 in the western half.
// Then the transporter alone against the plain kernel of transport_reference.h on the same
// plane, side by side with the ratio of their rates; last the whole step's rate as a share of
// the transporter's, and a digest of the final masses.
//
//   bench_transport [rows cols constituents steps]   (default 1000 1000 4 10)

#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "c_format.h"
#include "overland_constituent_transport.h"
#include "overland_transport_plane.h"
#include "thread_speeds.h"
#include "transport_reference.h"

namespace {

// Every timing is the least of a few repetitions from the same start: the machine may be
// shared, and the least time is the code's own.
constexpr int kRepetitions = 3;

// Runs the steps on `threads` threads; returns the wall seconds and leaves the final masses.
double timed_run(overland_transport_plane& plane, int64_t steps, int threads,
                 std::vector<double>& masses) {
  omp_set_num_threads(threads);
  main_var_struct& s = *plane.state;
  // The pool starts before the clock does.
#pragma omp parallel
  {}
  const auto start = std::chrono::steady_clock::now();
  for (int64_t step = 0; step < steps; ++step) plane.step();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  masses.clear();
  for (long k = 1; k <= s.num_constituents; ++k) {
    for (long i = 1; i <= s.cell_count; ++i) masses.push_back(s.ov_contam_mass[k][i]);
    masses.push_back(s.event_ov_neg_mass[k]);
  }
  return wall.count();
}

// The work arrays of one constituent of the plane, for either transporter; a small source
// in every tenth cell so that the source term is exercised too.
struct kernel_arrays {
  std::vector<double> conc, mass, disp, source, s1, s2, s3, s4, s5, s6;
  double negative = 0.0;

  explicit kernel_arrays(main_var_struct& s) {
    const auto n = static_cast<size_t>(s.cell_count) + 1;
    for (auto* v : {&conc, &mass, &disp, &source, &s1, &s2, &s3, &s4, &s5, &s6}) v->assign(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
      conc[i] = s.ov_contam_conc[1][i];
      mass[i] = s.ov_contam_mass[1][i];
      disp[i] = s.ov_disp_coef_grid[1][i];
      source[i] = i % 10 == 0 ? 1e-4 : 0.0;
    }
  }
};

// The model transporter's records on the arrays of w.
struct model_records {
  overland_transport_grid grid;
  overland_transporter_state state;
  overland_transporter_options options;
};

model_records model_args(const main_var_struct& s, kernel_arrays& w) {
  model_records a;
  a.options.dt = overland_transport_plane::kStepSeconds;
  a.grid.cells = s.cell_count;
  a.grid.rightcon = s.rightcon;
  a.grid.belowcon = s.belowcon;
  a.grid.abovecon = s.abovecon;
  a.grid.leftcon = s.leftcon;
  a.grid.width = s.grid_size;
  a.state.h = s.h;
  a.state.qx = s.qx;
  a.state.qy = s.qy;
  a.state.conc_ov_cell = w.conc.data();
  a.state.mass_ov_cell = w.mass.data();
  a.state.disp_coef_ov_cell = w.disp.data();
  a.state.source_ov_cell = w.source.data();
  a.state.Adummy = w.s1.data();
  a.state.Bdummy = w.s2.data();
  a.state.Ddummy = w.s3.data();
  a.state.Edummy = w.s4.data();
  a.state.Fdummy = w.s5.data();
  a.state.Hdummy = w.s6.data();
  a.options.k = 0;
  a.state.event_ov_neg_mass = &w.negative;
  return a;
}

reference_transport reference_args(const main_var_struct& s, kernel_arrays& w) {
  reference_transport r;
  r.cells = s.cell_count;
  r.dt = overland_transport_plane::kStepSeconds;
  r.width = s.grid_size;
  r.rightcon = s.rightcon;
  r.belowcon = s.belowcon;
  r.abovecon = s.abovecon;
  r.leftcon = s.leftcon;
  r.h = s.h;
  r.qx = s.qx;
  r.qy = s.qy;
  r.disp = w.disp.data();
  r.source = w.source.data();
  r.conc = w.conc.data();
  r.mass = w.mass.data();
  r.fd = w.s1.data();
  r.fa = w.s2.data();
  r.gd = w.s3.data();
  r.ga = w.s4.data();
  r.Cp = w.s5.data();
  r.Mp = w.s6.data();
  r.negative = &w.negative;
  return r;
}

// The seconds of `steps` transporter calls with alternating sweep order on `threads` threads,
// from the arrays `start`; leaves the arrays as the calls made them.
template <class Step>
double timed_kernel(kernel_arrays& w, const kernel_arrays& start, int64_t steps, int threads,
                    Step&& step) {
  omp_set_num_threads(threads);
  w = start;
#pragma omp parallel
  {}
  const auto begin = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < steps; ++i) step(i % 2 == 0 ? 1 : 2);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The least of the times given so far.
void keep_least(double& least, double seconds, int round) {
  if (round == 0 || seconds < least) least = seconds;
}

// The model's transporter and the reference on the same plane: their least seconds on each
// thread count, and their final masses and concentrations.
struct kernel_pair {
  kernel_arrays start, model, plain;
  model_records a;
  reference_transport r;
  double model_seconds[2] = {};
  double plain_seconds[2] = {};

  explicit kernel_pair(main_var_struct& s)
      : start(s), model(s), plain(s), a(model_args(s, model)), r(reference_args(s, plain)) {}

  void time(int64_t steps, int index, int threads, int round) {
    keep_least(model_seconds[index],
               timed_kernel(model, start, steps, threads,
                            [&](long order) {
                              overland_transporter_options call = a.options;
                              call.sweep_order = order;
                              generic_overland_transporter(a.grid, a.state, call);
                            }),
               round);
    keep_least(plain_seconds[index],
               timed_kernel(plain, start, steps, threads,
                            [&](long order) { run_reference_transport(r, order); }),
               round);
  }

  // The final state of either transporter, to compare.
  static std::vector<double> result(const kernel_arrays& w) {
    std::vector<double> v = w.mass;
    v.push_back(w.negative);
    v.insert(v.end(), w.conc.begin(), w.conc.end());
    return v;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = bench_argument(argc, argv, 1, 1000);
  const int64_t cols = bench_argument(argc, argv, 2, 1000);
  const int64_t constituents = bench_argument(argc, argv, 3, 4);
  const int64_t steps = bench_argument(argc, argv, 4, 10);
  if (rows < 1 || cols < 1 || constituents < 1 || steps < 1) {
    std::fputs("usage: bench_transport [rows cols constituents steps], each at least 1\n", stderr);
    return 2;
  }
  const int all = omp_get_max_threads();
  c_printf("overland transport: %ld x %ld cells, %ld constituents, %ld steps of 10 s\n", rows, cols,
           constituents, steps);
  const double updates = static_cast<double>(rows * cols * constituents * steps);
  const int counts[2] = {1, all};
  std::vector<double> masses[2];
  double step_seconds[2] = {};
  overland_transport_plane plane(rows, cols, 1);
  kernel_pair kernels(*plane.state);
  std::vector<double> kernel_results[2];
  // The whole step and the transporter alone take turns in every round, so that a change in
  // the machine's speed falls on both.
  for (int r = 0; r < kRepetitions; ++r) {
    // Both planes are built before either run, so that their arrays are placed alike: memory
    // that an earlier run freed lands at other offsets and streams at another speed.
    overland_transport_plane first(rows, cols, constituents);
    overland_transport_plane second(rows, cols, constituents);
    overland_transport_plane* planes[2] = {&first, &second};
    for (int t = 0; t < 2; ++t) {
      keep_least(step_seconds[t], timed_run(*planes[t], steps, counts[t], masses[t]), r);
      kernels.time(steps * constituents, t, counts[t], r);
      const std::vector<double> model = kernel_pair::result(kernels.model);
      if (model != kernel_pair::result(kernels.plain)) {
        c_fprintf(stderr, "bench_transport: the transporter and the reference disagree\n");
        return 1;
      }
      kernel_results[t] = model;
    }
  }
  print_thread_speeds(updates, step_seconds[0], step_seconds[1], all);
  if (masses[0] != masses[1]) {
    c_fprintf(stderr, "bench_transport: the masses differ between 1 and %d threads\n", all);
    return 1;
  }
  if (kernel_results[0] != kernel_results[1]) {
    c_fprintf(stderr, "bench_transport: the transporter differs between 1 and %d threads\n", all);
    return 1;
  }
  const double kernel_updates =
      static_cast<double>(plane.state->cell_count) * static_cast<double>(steps * constituents);
  for (int t = 0; t < 2; ++t) {
    c_printf("transporter, threads %2d: %.3e cell-updates/s, reference %.3e, ratio %.2f\n",
             counts[t], kernel_updates / kernels.model_seconds[t],
             kernel_updates / kernels.plain_seconds[t],
             kernels.plain_seconds[t] / kernels.model_seconds[t]);
  }
  // Both count the same cell-updates, so the rate ratio is the inverse ratio of the times.
  for (int t = 0; t < 2; ++t) {
    c_printf("whole step against the transporter, threads %2d: %.2f\n", counts[t],
             kernels.model_seconds[t] / step_seconds[t]);
  }
  // A digest of the final masses, which any change that keeps the results leaves alone.
  double digest = 0.0;
  for (const double m : masses[0]) digest += m;
  c_printf("sum of the final masses: %.17g\n", digest);
  return 0;
}

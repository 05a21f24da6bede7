// Cost of the overland constituent transport step on one thread and on all threads, on the
// plane of overland_transport_plane.h: every cell active, 10 m cells at 0.01 m, 1e-3 m3/s
// across every face that has a neighbour, dispersion 0.1 m2/s, 1 g/m3 in the western half.
// Then the transporter alone, once per constituent on arrays of its own, against the plain
// kernel of transport_reference.h on the same plane, side by side with the ratio of their rates;
// last the whole step's rate as a share of the transporter's, and a digest of the final masses. The
// three take turns step by step and each rate is that of its fastest step.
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

// Seconds that f takes.
template <class F>
double seconds_of(F&& f) {
  const auto begin = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The least of the times given so far; `first` starts a new one.
void keep_least(double& least, double seconds, bool first) {
  if (first || seconds < least) least = seconds;
}

// The final masses of every constituent of a plane and its negative-mass totals.
std::vector<double> plane_masses(main_var_struct& s) {
  std::vector<double> masses;
  for (long k = 1; k <= s.num_constituents; ++k) {
    for (long i = 1; i <= s.cell_count; ++i) masses.push_back(s.ov_contam_mass[k][i]);
    masses.push_back(s.event_ov_neg_mass[k]);
  }
  return masses;
}

// The final state of either transporter, to compare.
std::vector<double> kernel_result(const kernel_arrays& w) {
  std::vector<double> v = w.mass;
  v.push_back(w.negative);
  v.insert(v.end(), w.conc.begin(), w.conc.end());
  return v;
}

// One thread count's run: the whole step on its plane and, after each step, one call per
// constituent of the model's transporter and of the reference, alternating their sweep order,
// each call on arrays of its own as each constituent of the step has its own rows. Each keeps
// the least seconds of one step's work, so that a change in the machine's speed falls on all
// three alike and the least time is the code's own.
struct turn_run {
  double step = 0.0, model = 0.0, plain = 0.0;
  std::vector<double> masses, model_result, plain_result;

  turn_run(overland_transport_plane& plane, main_var_struct& kernel_plane, int64_t steps,
           int threads) {
    omp_set_num_threads(threads);
    const auto calls = static_cast<size_t>(plane.state->num_constituents);
    std::vector<kernel_arrays> model_arrays(calls, kernel_arrays(kernel_plane));
    std::vector<kernel_arrays> plain_arrays = model_arrays;
    std::vector<model_records> a;
    std::vector<reference_transport> r;
    for (size_t c = 0; c < calls; ++c) {
      a.push_back(model_args(kernel_plane, model_arrays[c]));
      r.push_back(reference_args(kernel_plane, plain_arrays[c]));
    }
    long order = 1;
    // The pool starts before the clock does.
#pragma omp parallel
    {}
    for (int64_t i = 0; i < steps; ++i) {
      keep_least(step, seconds_of([&] { plane.step(); }), i == 0);
      const long from = order;
      keep_least(model, seconds_of([&] {
                   for (const model_records& call_records : a) {
                     overland_transporter_options call = call_records.options;
                     call.sweep_order = order;
                     generic_overland_transporter(call_records.grid, call_records.state, call);
                     order = order == 1 ? 2 : 1;
                   }
                 }),
                 i == 0);
      order = from;
      keep_least(plain, seconds_of([&] {
                   for (reference_transport& call_records : r) {
                     run_reference_transport(call_records, order);
                     order = order == 1 ? 2 : 1;
                   }
                 }),
                 i == 0);
    }
    masses = plane_masses(*plane.state);
    for (size_t c = 0; c < calls; ++c) {
      const std::vector<double> m = kernel_result(model_arrays[c]);
      const std::vector<double> p = kernel_result(plain_arrays[c]);
      model_result.insert(model_result.end(), m.begin(), m.end());
      plain_result.insert(plain_result.end(), p.begin(), p.end());
    }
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
  // Both planes are built before either run, so that their arrays are placed alike: memory
  // that an earlier run freed lands at other offsets and streams at another speed.
  overland_transport_plane first(rows, cols, constituents);
  overland_transport_plane second(rows, cols, constituents);
  overland_transport_plane kernel_plane(rows, cols, 1);
  const turn_run runs[2] = {turn_run(first, *kernel_plane.state, steps, counts[0]),
                            turn_run(second, *kernel_plane.state, steps, counts[1])};
  const auto whole = [&](double per_step) { return per_step * static_cast<double>(steps); };
  print_thread_speeds(updates, whole(runs[0].step), whole(runs[1].step), all);
  if (runs[0].masses != runs[1].masses) {
    c_fprintf(stderr, "bench_transport: the masses differ between 1 and %d threads\n", all);
    return 1;
  }
  for (const turn_run& run : runs) {
    if (run.model_result != run.plain_result) {
      c_fprintf(stderr, "bench_transport: the transporter and the reference disagree\n");
      return 1;
    }
  }
  if (runs[0].model_result != runs[1].model_result) {
    c_fprintf(stderr, "bench_transport: the transporter differs between 1 and %d threads\n", all);
    return 1;
  }
  for (int t = 0; t < 2; ++t) {
    c_printf("transporter, threads %2d: %.3e cell-updates/s, reference %.3e, ratio %.2f\n",
             counts[t], updates / whole(runs[t].model), updates / whole(runs[t].plain),
             runs[t].plain / runs[t].model);
  }
  // Both count the same cell-updates, so the rate ratio is the inverse ratio of the times.
  for (int t = 0; t < 2; ++t) {
    c_printf("whole step against the transporter, threads %2d: %.2f\n", counts[t],
             runs[t].model / runs[t].step);
  }
  // A digest of the final masses, which any change that keeps the results leaves alone.
  double digest = 0.0;
  for (const double m : runs[0].masses) digest += m;
  c_printf("sum of the final masses: %.17g\n", digest);
  return 0;
}

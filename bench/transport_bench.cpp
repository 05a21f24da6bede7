// Cost of the overland constituent transport step on one thread and on all threads, on the
// plane of overland_transport_plane.h: every cell active, 10 m cells at 0.01 m, 1e-3 m3/s
// across every face that has a neighbour, dispersion 0.1 m2/s, 1 g/m3 in the western half.
//
//   bench_transport [rows cols constituents steps]   (default 1000 1000 4 10)

#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "c_format.h"
#include "thread_speeds.h"
#include "overland_transport_plane.h"

namespace {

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
  // Both planes are built before either run, so that their arrays are placed alike: memory
  // that an earlier run freed lands at other offsets and streams at another speed.
  overland_transport_plane first(rows, cols, constituents);
  overland_transport_plane second(rows, cols, constituents);
  std::vector<double> one_thread, all_threads;
  const double serial = timed_run(first, steps, 1, one_thread);
  const double parallel = timed_run(second, steps, all, all_threads);
  print_thread_speeds(updates, serial, parallel, all);
  if (one_thread != all_threads) {
    c_fprintf(stderr, "bench_transport: the masses differ between 1 and %d threads\n", all);
    return 1;
  }
  return 0;
}

// bench_groundwater [rows cols steps]: the uncoupled groundwater step on a tilted all-active
// aquifer that drains into its last column, on one thread and then on all threads.
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aquifer_grid.h"
#include "err_struct.h"
#include "groundwater_solver.h"

namespace {

// The grid drains into its last column, where the heads are held.
struct bench_aquifer : aquifer_grid {
  bench_aquifer(long rows_, long cols_) : aquifer_grid(rows_, cols_) {
    for (long r = 1; r <= rows; ++r) {
      for (long c = 1; c <= cols; ++c) {
        const long i = cell(r, c);
        // The head falls 0.01 m per column: 40.0 m in column 1, 30.01 m in column 1000.
        head[i] = 40.0 - 0.001 * 10.0 * static_cast<double>(c - 1);
        surface[i] = 100.0;
        dx[i] = dy[i] = 10.0;
        kx[i] = ky[i] = 1e-4;
        stor[i] = 0.2;
        if (c == cols) code[i] = 2;
      }
    }
  }
};

// Runs the steps on `threads` threads; returns the cell-updates per second and the final heads.
double run(long rows, long cols, long steps, int threads, std::vector<double>& heads, bool& ok) {
  omp_set_num_threads(threads);
  // A new aquifer for each call, so both thread counts start from the same heads.
  bench_aquifer a(rows, cols);
  gw_settings settings;
  settings.relax = 1.0;
  settings.tolerance = 1e-5;
  settings.direction = 1;
  gw_work work;
  // The work arrays are sized before the clock starts, which keeps this cost out of the rate.
  work.size_for(a.n, rows, cols);
  err_struct err;
  gw_cells g = a.view();
  const auto start = std::chrono::steady_clock::now();
  for (long s = 0; s < steps; ++s) {
    // This refill is serial and inside the timed loop, so it counts in the rate at both thread
    // counts.
    for (long i = 1; i <= a.n; ++i) a.recharge[static_cast<std::size_t>(i)] = 1.0;
    groundwater(3600.0, g, settings, work, nullptr, nullptr, nullptr, err);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ok = err.code == 0;
  heads = a.head;
  // The factors are converted before multiplying, so a large grid cannot overflow long; 1000 x
  // 1000 cells and 3 steps in 2 s give 1.5e6.
  return static_cast<double>(rows) * static_cast<double>(cols) * static_cast<double>(steps) /
         seconds;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 1000;
  long cols = 1000;
  long steps = 3;
  if (argc == 4) {
    // Text that is not a number reads as 0, which the range check below rejects.
    rows = std::atol(argv[1]);
    cols = std::atol(argv[2]);
    steps = std::atol(argv[3]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: bench_groundwater [rows cols steps]\n");
    return 2;
  }
  // The last column is held, so a single column would leave no free cell.
  if (rows < 1 || cols < 2 || steps < 1) {
    std::fprintf(stderr, "bench_groundwater: rows, steps >= 1 and cols >= 2 are needed\n");
    return 2;
  }
  std::printf("groundwater: %ld x %ld cells, %ld steps of 3600 s\n", rows, cols, steps);
  // This counts the available processors, so OMP_NUM_THREADS does not change it.
  const int all = omp_get_num_procs();
  std::vector<double> one_heads;
  std::vector<double> all_heads;
  bool ok_one = false;
  bool ok_all = false;
  const double one = run(rows, cols, steps, 1, one_heads, ok_one);
  std::printf("threads %2d: %.3e cell-updates/s\n", 1, one);
  const double many = run(rows, cols, steps, all, all_heads, ok_all);
  std::printf("threads %2d: %.3e cell-updates/s\n", all, many);
  std::printf("speed-up with %d threads: %.2f\n", all, many / one);
  if (!ok_one || !ok_all) {
    std::printf("the groundwater step failed\n");
    return 1;
  }
  // The comparison is of bits, stricter than ==: 0.0 and -0.0 count as different. Both vectors
  // have the same length because both runs use the same grid.
  if (std::memcmp(one_heads.data(), all_heads.data(), one_heads.size() * sizeof(double)) != 0) {
    std::printf("the final heads on 1 and %d threads are not bitwise equal\n", all);
    return 1;
  }
  return 0;
}

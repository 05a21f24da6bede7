// Cost of the overland erosion kernel on one thread and on all threads. The plane: every cell
// active, 10 m cells tilted 0.001 towards row + 1 and column + 1, a steady sheet flow of
// 0.01 m under n 0.05, 36 mm/h of rain, the outlet in the last cell, the parent soil split
// evenly over classes of 0.01, 0.02, ... mm.
//
//   bench_erosion [rows cols classes steps]   (default 1000 1000 2 10)

#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "c_format.h"
#include "thread_speeds.h"
#include "soil_erosion_fixture.h"

namespace {

constexpr double kStep = 10.0;
constexpr double kTilt = 0.001;
constexpr double kRoughness = 0.05;
constexpr double kDepth = 0.01;
constexpr double kRain = 36.0;

std::unique_ptr<erosion_fixture> sheet_flow(int64_t rows, int64_t cols, int64_t classes) {
  auto f = std::make_unique<erosion_fixture>(rows, cols, classes);
  // Manning discharge across a 10 m face of the tilted sheet.
  const double face = 10.0 / kRoughness * std::pow(kDepth, 5.0 / 3.0) * std::sqrt(kTilt);
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      const int64_t i = (r - 1) * cols + c;
      f->elev[i] = 100.0 - kTilt * 10.0 * static_cast<double>((r - 1) + (c - 1));
      f->h[i] = kDepth;
      f->rain[i] = kRain;
      if (f->east[i] != 0) f->qx[i] = face;
      if (f->south[i] != 0) f->qy[i] = face;
    }
  }
  for (int64_t k = 1; k <= classes; ++k) {
    f->diameter[k] = 0.01 * static_cast<double>(k);
    f->fall[k] = 1e-4 * static_cast<double>(k * k);
  }
  f->outlet = f->n;
  f->outlet_q = 2.0 * face;
  return f;
}

// Runs the steps on `threads` threads; returns the wall seconds and leaves the final volumes.
double timed_run(int64_t rows, int64_t cols, int64_t classes, int64_t steps, int threads,
                 std::vector<double>& volumes) {
  omp_set_num_threads(threads);
  auto f = sheet_flow(rows, cols, classes);
  // The pool starts before the clock does.
#pragma omp parallel
  {}
  const auto start = std::chrono::steady_clock::now();
  for (int64_t s = 0; s < steps; ++s) f->run(kStep);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  volumes.clear();
  for (int64_t i = 0; i <= f->n; ++i) {
    for (int64_t k = 0; k <= classes; ++k) {
      for (int slot = 1; slot <= 4; ++slot) volumes.push_back(f->v(i, k, slot));
    }
  }
  return wall.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = bench_argument(argc, argv, 1, 1000);
  const int64_t cols = bench_argument(argc, argv, 2, 1000);
  const int64_t classes = bench_argument(argc, argv, 3, 2);
  const int64_t steps = bench_argument(argc, argv, 4, 10);
  if (rows < 1 || cols < 1 || classes < 1 || steps < 1) {
    std::fputs("usage: bench_erosion [rows cols classes steps], each at least 1\n", stderr);
    return 2;
  }
  const int all = omp_get_max_threads();
  c_printf("erosion: %ld x %ld cells, %ld classes, %ld steps of 10 s\n", rows, cols, classes,
           steps);
  const double updates = static_cast<double>(rows * cols * classes * steps);
  std::vector<double> one_thread, all_threads;
  const double serial = timed_run(rows, cols, classes, steps, 1, one_thread);
  const double parallel = timed_run(rows, cols, classes, steps, all, all_threads);
  print_thread_speeds(updates, serial, parallel, all);
  if (one_thread != all_threads) {
    c_fprintf(stderr, "bench_erosion: vol_sed differs between 1 and %d threads\n", all);
    return 1;
  }
  return 0;
}

#pragma once

// Shared pieces of the grid benchmarks that time one thread against all: the numeric
// command-line arguments and the speed lines.

#include <cstdint>
#include <cstdlib>

#include "c_format.h"

// Argument `index` as an integer, `fallback` when it is not given.
inline int64_t bench_argument(int argc, char** argv, int index, int64_t fallback) {
  return argc > index ? std::atoll(argv[index]) : fallback;
}

// The rates of the one-thread and the all-thread run and their ratio.
inline void print_thread_speeds(double updates, double serial_seconds, double parallel_seconds,
                                int all) {
  c_printf("threads %2d: %.3e cell-updates/s\n", 1, updates / serial_seconds);
  c_printf("threads %2d: %.3e cell-updates/s\n", all, updates / parallel_seconds);
  c_printf("speed-up with %d threads: %.2f\n", all, serial_seconds / parallel_seconds);
}

/*
 * Accumulates processor time per phase, in seconds, from the microsecond ticks of std::clock.
 */
#include "timers.h"

#include <ctime>

#include "c_format.h"

double get_time() {
  return static_cast<double>(std::clock()) * (1.0e6 / static_cast<double>(CLOCKS_PER_SEC));
}

double do_timer(double* timers, int64_t k, double start) {
  // One reading ends this phase and begins the next, so chained calls leave no gap.
  const double now = get_time();
  timers[k] += (now - start) / 1.0e6;
  return now;
}

void print_timers(const double* timers, int64_t count, const char* title) {
  c_printf("%s:\n", title);
  for (int64_t i = 0; i < count; ++i) {
    c_printf("%2d: %8.6lf\t", i, timers[i]);
    if ((i + 1) % 3 == 0) c_printf("\n");
  }
  if (count % 3 != 0) c_printf("\n");
}

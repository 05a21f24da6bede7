#include "constituent_booking.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"

double time_check(double dt, double interval, double amount) {
  if (dt - interval < 0.0 && std::fabs(dt - interval) > 0.5) return amount * dt / interval;
  return amount;
}

void book_step_amount(double& amount, double* run_total, double* event_total,
                      double* global_total) {
  const double kg = amount / 1000.0;
  if (run_total != nullptr) *run_total += kg;
  if (event_total != nullptr) *event_total += kg;
  if (global_total != nullptr) *global_total += kg;
  amount = 0.0;
}

void report_nan_total(double value, const char* what, const char* place, long k, long index,
                      const char* tail) {
  if (!std::isnan(value)) return;
  c_printf("%s, contam %ld %s %ld NAN%s", what, k, place, index, tail);
  std::fflush(stdout);
}

#include "constituent_booking.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"

double time_check(double dt, double interval, double amount) {
  if (dt - interval < 0.0 && std::fabs(dt - interval) > 0.5) return amount * dt / interval;
  return amount;
}

bool is_lake_cell(int64_t lakes_present, const long* lake_number, const long* lake_state,
                  long cell) {
  if (lakes_present == 0) return false;
  const long state = lake_state != nullptr ? lake_state[cell] : 0;
  const long number = lake_number != nullptr ? lake_number[cell] : 0;
  return (number >= 1 && state == 0) || state == -1;
}

bool has_lake_number(int64_t lakes_present, const long* lake_number, long cell) {
  return lakes_present != 0 && lake_number != nullptr && lake_number[cell] > 0;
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

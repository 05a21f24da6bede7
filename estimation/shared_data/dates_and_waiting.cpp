/*
 * Computes day differences and date stamps, waits, and measures processor speed. Every reading of
 * time goes through the clock that `clock_in_use` points to, so a `scoped_kald_clock` redirects
 * the waits and the speed test as well. Day counts need no clock: each date becomes a day number
 * and two numbers are subtracted.
 */
#include "dates_and_waiting.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <thread>

#include "build_variant.h"
#include "edit_format.h"

namespace kald {

namespace {

kald_clock system_clock;
kald_clock* clock_in_use = &system_clock;

// 24 x 60 x 60 x 100, the span after which the time of day starts again at 0.
constexpr int hundredths_per_day = 8'640'000;

bool is_leap_year(std::int64_t year) {
  if (year == 0) return false;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// C++ division truncates towards zero, so -1 / 4 is 0; the leap counts need -1 there to stay right
// for years before 1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Leap years before y under the plain Gregorian rule, for all integers, so that a difference
// counts the leap years of [a, b). That rule makes year 0 a leap year; the caller corrects it.
std::int64_t gregorian_leaps_before(std::int64_t y) {
  return floor_div(y - 1, 4) - floor_div(y - 1, 100) + floor_div(y - 1, 400);
}

// Days from the start of year `from` to the start of year `to`. For 2000 to 2001 the leap counts
// are 484 and 485, which gives 365 + 1 = 366.
std::int64_t days_in_years(std::int64_t from, std::int64_t to) {
  std::int64_t leaps = gregorian_leaps_before(to) - gregorian_leaps_before(from);
  if (from <= 0 && 0 < to) --leaps;  // year 0 is not a leap year
  return 365 * (to - from) + leaps;
}

std::int64_t day_of_year(int day, int month, int year) {
  static constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t n = day;
  // Only months before the given one are added, and the clamp keeps the table index in range;
  // month 13 adds all twelve. 1 March 2024 gives 1 + 31 + 28 + 1 = 61.
  const int full_months = std::clamp(month, 1, 13) - 1;
  for (int m = 1; m <= full_months; ++m) {
    n += month_days[m - 1];
    if (m == 2 && is_leap_year(year)) ++n;
  }
  return n;
}

// The origin is arbitrary and cancels when two numbers are subtracted.
std::int64_t day_number(int day, int month, int year) {
  return days_in_years(0, year) + day_of_year(day, month, year);
}

void write_speed_index(float elapsed) {
  // A run too short for the clock to register would divide by zero, so it gets a very large index
  // instead.
  const double index = elapsed == 0.0f ? 1.0e30 : static_cast<double>(10.0f / elapsed);
  std::cout << edit_text("(' Speed index for this machine = ',1PG12.5)", {index}) << '\n';
}

}  // namespace

void kald_clock::sleep_seconds(int seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

float kald_clock::processor_seconds() {
  return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);
}

int kald_clock::time_of_day_hundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The fraction comes from the same reading as the seconds, so the two cannot disagree across a
  // second boundary.
  const auto since_second =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
         static_cast<int>(since_second / 10);
}

kald_clock::calendar_reading kald_clock::local_time() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // `std::tm` counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1,    local.tm_mday,
          local.tm_hour,        local.tm_min,
          local.tm_sec + static_cast<double>(millis) / 1000.0};
}

kald_clock& kald_clock_in_use() { return *clock_in_use; }

// Scopes may nest: each remembers the clock it displaced, so they must end in reverse order.
scoped_kald_clock::scoped_kald_clock(kald_clock& replacement) : previous_(clock_in_use) {
  clock_in_use = &replacement;
}

scoped_kald_clock::~scoped_kald_clock() { clock_in_use = previous_; }

void datestring_(int day, int month, std::span<char> text) {
  static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char stamp[6];
  // A day that does not fit two digits, or an unknown month below, is shown as asterisks rather
  // than reported.
  if (day >= 0 && day <= 99) {
    stamp[0] = static_cast<char>('0' + day / 10);
    stamp[1] = static_cast<char>('0' + day % 10);
  } else {
    stamp[0] = stamp[1] = '*';
  }
  stamp[2] = ' ';
  const char* name = (month >= 1 && month <= 12) ? months[month - 1] : "***";
  std::copy(name, name + 3, stamp + 3);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i < 6 ? stamp[i] : ' ';
}

int numdays_(int day1, int month1, int year1, int day2, int month2, int year2) {
  return static_cast<int>(day_number(day2, month2, year2) - day_number(day1, month1, year1));
}

void kaldwait_(int hundredths) {
  kald_clock& clock = kald_clock_in_use();
  if (!is_mpi_build()) {
    // 250 hundredths sleep 2 seconds, and 50 are raised to 1.
    clock.sleep_seconds(std::max(1, hundredths / 100));
    return;
  }
  const int start = clock.time_of_day_hundredths();
  for (;;) {
    int passed = clock.time_of_day_hundredths() - start;
    // Past midnight the difference turns negative. From 8,639,990 to 10 it is -8,639,980, and
    // adding a day gives 20. The wait must therefore be shorter than a day, or `passed` never
    // reaches it.
    if (passed < 0) passed += hundredths_per_day;
    if (passed >= hundredths) return;
  }
}

// Each outer pass takes its input from the `x` and `y` the pass before left, so both arguments are
// changed by the test.
void speed_test_(double& x, double& y, float& start, float& elapsed) {
  kald_clock& clock = kald_clock_in_use();
  start = clock.processor_seconds();
  for (int outer = 0; outer < 20; ++outer) {
    double a = std::log(x + y);
    // The workload is measured, so the optimiser must not fold the repeated evaluations.
    volatile double a_held = a < 0.0 ? 0.00001 : std::min(a, 10.0);
    volatile double b_held = std::log(a_held);
    volatile double y_held = y;
    for (int inner = 0; inner < 999'999; ++inner) {
      const double av = a_held;
      const double bv = b_held;
      double v = bv / av + av / bv + av;
      if (v < 0.0) v = 0.00001;
      // The constant is e^10, so the result is capped at the value for v = 10.
      y_held = v > 10.0 ? 22026.465794806718 : std::exp(v);
    }
    y = y_held;
    x = 0.000001 * y;
  }
  elapsed = clock.processor_seconds() - start;
  write_speed_index(elapsed);
}

}  // namespace kald

#pragma once

#include <cstdint>

// Processor time used so far in microsecond ticks, whatever the clock's own rate.
double get_time();
// Adds the seconds since `start` (a get_time reading) to timers[k] and returns the reading now,
// the start of the next phase.
double do_timer(double* timers, int64_t k, double start);
// "<title>:\n", then "%2d: %8.6lf\t" per timer, three per line.
void print_timers(const double* timers, int64_t count, const char* title);

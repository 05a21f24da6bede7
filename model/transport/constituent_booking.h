// Pieces shared by the overland and channel constituent steps: the prorating rule of the
// overland source terms, the two lake-cell tests, the booking of a step amount into its
// mass-balance totals and the print-and-continue NaN line.
#pragma once

#include <cstdint>

// Share of an amount gathered over `interval` seconds that a transport step of dt seconds
// applies: all of it unless dt falls short of the interval by more than half a second.
double time_check(double dt, double interval, double amount);

// The channel and lake rule (eps in seconds) is chan_time_check / lake_time_check of
// channel_constituent_sources.h.

// The two lake-cell tests are inline, so that the grid loops that ask them stay free of calls.
// A cell that belongs to its channel lake: lake number at least 1 with state 0, or state -1.
inline bool is_lake_cell(int64_t lakes_present, const long* lake_number, const long* lake_state,
                         long cell) {
  if (lakes_present == 0) return false;
  const long state = lake_state != nullptr ? lake_state[cell] : 0;
  const long number = lake_number != nullptr ? lake_number[cell] : 0;
  return (number >= 1 && state == 0) || state == -1;
}

// A cell that carries a lake number above 0, whatever its state.
inline bool has_lake_number(int64_t lakes_present, const long* lake_number, long cell) {
  return lakes_present != 0 && lake_number != nullptr && lake_number[cell] > 0;
}

// Adds amount / 1000 (g to kg) to each total given (null ones are skipped), then clears it.
void book_step_amount(double& amount, double* run_total, double* event_total,
                      double* global_total);

// Prints "<what>, contam %ld <place> %ld NAN<tail>" when value is not a number; the run goes on.
void report_nan_total(double value, const char* what, const char* place, long k, long index,
                      const char* tail);

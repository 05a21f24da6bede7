/*
 * Keeps the last valid values of a weather field and puts one in place of a missing value.
 * hmet_repaired drives the rest: it stores a valid value, looks up a substitute for a missing one,
 * and ends in a throw of 400 when there is none.
 */
#include "hmet_record.h"

#include "err_struct.h"

// An hour outside 0 to 25, such as -1, skips the hourly table and updates only the latest value.
void hmet_memory::remember(int64_t hour, double value) {
  if (hour >= 0 && hour < kHours) {
    by_hour_[static_cast<std::size_t>(hour)] = value;
    known_[static_cast<std::size_t>(hour)] = true;
  }
  latest_ = value;
  any_ = true;
}

// The same hour's last value where one was read, else the field's latest.
bool hmet_memory::recall(int64_t hour, double& value) const {
  // After 5.0 at hour 3 and 7.0 at hour 4, a gap at hour 3 gives 5.0 and a gap at hour 9 gives
  // 7.0.
  if (hour >= 0 && hour < kHours && known_[static_cast<std::size_t>(hour)]) {
    value = by_hour_[static_cast<std::size_t>(hour)];
    return true;
  }
  if (!any_) return false;
  value = latest_;
  return true;
}

void hmet_missing_first_value(const char* format, const char* name, int64_t line, const char* field,
                              err_struct& err) {
  err.message << "Error: " << format << " file " << name << ", line " << line << ": the " << field
              << " is missing and no earlier record gives a value to use in its place.\n";
  throw 400;
}

double hmet_repaired(bool missing, double value, int64_t hour, hmet_memory& memory,
                     const char* format, const char* name, int64_t line, const char* field,
                     hmet_file_facts& facts, err_struct& err) {
  if (!missing) {
    memory.remember(hour, value);
    return value;
  }
  double kept = 0.0;
  if (!memory.recall(hour, kept)) hmet_missing_first_value(format, name, line, field, err);
  ++facts.missing_count;
  return kept;
}

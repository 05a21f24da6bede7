// What every weather format's reader delivers and how it repairs missing values; the format
// readers build on this and the reader that dispatches between them builds on those.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct err_struct;

// The weather of one record as the reader delivers it: radiation in W/m2, cloud cover as the
// format gives it, temperature in degrees C, humidity in percent, pressure in millibar, wind
// in m/s, and the record's date with its hour as read.
struct hmet_values {
  double direct_rad = 0.0;
  double diffuse_rad = 0.0;
  double cloud_cover = 0.0;
  double temperature = 0.0;
  double rel_humidity = 0.0;
  double pressure = 0.0;
  double wind_speed = 0.0;
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
};

// What the first scan finds out about the file, and the run-long count of repaired values.
struct hmet_file_facts {
  int64_t end_year = 0;
  int64_t end_month = 0;
  int64_t end_day = 0;
  int64_t end_hour = 0;
  int64_t record_count = 0;
  int64_t missing_count = 0;  // the caller clears it before the first scan
  double station_latitude = 0.0;
  double station_longitude = 0.0;
  std::string station_name;
};

// One repairable field: the last valid value, per hour of day for the fields the formats
// remember by hour. A value missing before any valid one of its field cannot be repaired.
class hmet_memory {
 public:
  static constexpr int kHours = 26;
  void remember(int64_t hour, double value);
  bool recall(int64_t hour, double& value) const;

 private:
  std::array<double, kHours> by_hour_{};
  std::array<bool, kHours> known_{};
  double latest_ = 0.0;
  bool any_ = false;
};

// Raises the 400 of a value missing before any valid value of its field.
[[noreturn]] void hmet_missing_first_value(const char* format, const char* name, int64_t line,
                                           const char* field, err_struct& err);

// A valid value goes into the field's memory and is returned; a missing one is replaced by
// the memory's value of the same hour (or the field's latest) and counted.
double hmet_repaired(bool missing, double value, int64_t hour, hmet_memory& memory,
                     const char* format, const char* name, int64_t line, const char* field,
                     hmet_file_facts& facts, err_struct& err);

// The Surface Airways fixed-column daily-element weather format: one line per element and day.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hmet_record.h"

struct err_struct;

class surface_airways_reader {
 public:
  // Scans the file for its dates and line count and checks that every element has as many
  // days as the temperature, then rewinds it.
  int64_t scan(FILE* file, bool quiet, hmet_values& v, hmet_file_facts& facts, err_struct& err);
  // The next hour of the assembled day; -1 at the end, else 0.
  int64_t read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
               err_struct& err);

 private:
  // One decoded line.
  struct sa_line {
    char element[3] = {};
    int64_t year = 0, month = 0, day = 0, count = 0;
    std::array<int64_t, 26> values{};
  };
  // The values of one line as its day tables take them, missing ones repaired; a position
  // not given keeps the table's value.
  struct sa_values {
    int element = -1;  // none of the seven
    int64_t count = 0;
    std::array<double, 26> values{};
    std::array<bool, 26> given{};
  };
  struct memories {
    hmet_memory direct, global, pressure, humidity, temperature, total_sky, wind;
  };

  bool next_line(FILE* file, const char* name, sa_line& line, err_struct& err);
  // Repairs are made, and counted, when a line is read.
  sa_values decode(const sa_line& line, const char* name, hmet_file_facts& facts, err_struct& err);
  void store(const sa_values& values);
  bool assemble_day(FILE* file, const char* name, hmet_file_facts& facts, err_struct& err);

  int64_t line_counter_ = 0;
  memories memory_;
  // The assembled day and the first line of the next one.
  std::array<std::array<double, 26>, 7> day_{};  // DR GR PR RH TM TS(opaque) WI(speed)
  bool direct_present_ = false;
  bool diffuse_present_ = false;
  bool day_ready_ = false;
  int64_t year_ = 0, month_ = 0, day_of_month_ = 0, next_hour_ = 0;
  sa_line pending_;
  sa_values pending_values_;
  bool has_pending_ = false;
  int64_t lines_total_ = 0;
  std::string buffer_;
};

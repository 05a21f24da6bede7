// The SAMSON fixed-column hourly weather format: two header lines, then one line per hour.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hmet_record.h"

struct err_struct;

class samson_reader {
 public:
  // Reads the station header and scans the file for its dates and record count, then rewinds.
  int64_t scan(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
               int32_t* days_in_month, err_struct& err);
  // The next hour with its missing values repaired; -1 at the end, else 1.
  int64_t read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
               int32_t* days_in_month, err_struct& err);

 private:
  struct memories {
    hmet_memory direct, diffuse, cloud, temperature, humidity, pressure, wind;
  };
  int64_t read_counter_ = 0;
  bool skip_headers_ = false;
  memories memory_;
};

// The OKB hourly weather format: eleven numbers per record, one record per line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hmet_record.h"

struct err_struct;

class okb_reader {
 public:
  // Scans the whole file for its dates and record count, then rewinds it.
  int64_t scan(FILE* file, const char* name, bool quiet, hmet_values& v, hmet_file_facts& facts,
               err_struct& err);
  // The next record with its missing values repaired; -1 at the end, else the fields read.
  int64_t read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
               err_struct& err);

 private:
  struct memories {
    hmet_memory direct, global, pressure, humidity, temperature, sky, wind;
  };
  int64_t line_counter_ = 0;
  memories memory_;
};

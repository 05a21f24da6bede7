#pragma once

#include <cstdint>
#include <cstdio>

#include "hmet_gridded.h"
#include "hmet_record.h"
#include "okb_records.h"
#include "samson_records.h"
#include "surface_airways_records.h"

struct err_struct;
struct main_var_struct;

struct hmet_formats {
  int64_t okb = 0;
  int64_t samson = 0;
  int64_t surfaways = 0;
  int64_t ascii = 0;
};

// The hydrometeorological reader; it keeps its reading state between calls.
class hmet_io {
 public:
  hmet_io() = default;
  hmet_io(const hmet_io&) = delete;
  hmet_io& operator=(const hmet_io&) = delete;

  // Call 1 scans the whole file, fills `facts` and the first record's date into `values`,
  // rewinds and returns 0; its end-of-file line is silenced by `super_quiet`, and for OKB also
  // by `calibration_quiet`. Later calls deliver the next record: -1 at the end of the data,
  // else OKB the number of fields read, SAMSON 1, Surface Airways 0, gridded ASCII 1. Format
  // errors throw 400 with the message in `err`. The gridded format writes its per-cell values
  // into `grid` (needed from call 2 on) and its basin mean temperature into `values`.
  int64_t read_hmet(FILE* file, const char* file_name, int64_t call_number,
                    const hmet_formats& formats, bool super_quiet, bool calibration_quiet,
                    hmet_values& values, hmet_file_facts& facts, int32_t* days_in_month,
                    err_struct& err, const hmet_model_grid* grid = nullptr);

 private:
  okb_reader okb_;
  samson_reader samson_;
  surface_airways_reader surfaways_;
  gridded_hmet_reader gridded_;
};

// Reads through `hmet` from the run's weather file with the run's formats and quiet flags, and
// keeps what the reader delivers in the model state (the station values and the record date
// unless the data have ended; the first scan's last date, record count and station facts).
int64_t read_hmet_into_state(main_var_struct& s, hmet_io& hmet, int64_t call_number,
                             int32_t* days_in_month, err_struct& err);

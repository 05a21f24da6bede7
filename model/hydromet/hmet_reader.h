#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

struct err_struct;
struct hmet_model_grid;
struct main_var_struct;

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

struct hmet_formats {
  int64_t okb = 0;
  int64_t samson = 0;
  int64_t surfaways = 0;
  int64_t ascii = 0;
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

// The hydrometeorological reader; it keeps its reading state between calls.
class hmet_io {
 public:
  hmet_io();
  ~hmet_io();
  hmet_io(const hmet_io&) = delete;
  hmet_io& operator=(const hmet_io&) = delete;

  // Call 1 scans the whole file, fills `facts` and the first record's date into `values`,
  // rewinds and returns 0. Later calls deliver the next record: -1 at the end of the data,
  // else OKB the number of fields read, SAMSON 1, Surface Airways 0, gridded ASCII 1. Format
  // errors throw 400 with the message in `err`. The gridded format writes its per-cell values
  // into `grid` (needed from call 2 on) and its basin mean temperature into `values`.
  int64_t read_hmet(FILE* file, const char* file_name, int64_t call_number,
                    const hmet_formats& formats, bool quiet, hmet_values& values,
                    hmet_file_facts& facts, int32_t* days_in_month, err_struct& err,
                    const hmet_model_grid* grid = nullptr);

  int64_t read_counter = 0;

 private:
  struct okb_memories {
    hmet_memory direct, global, pressure, humidity, temperature, sky, wind;
  };
  struct samson_memories {
    hmet_memory direct, diffuse, cloud, temperature, humidity, pressure, wind;
  };
  // One decoded Surface Airways line.
  struct sa_line {
    char element[3] = {};
    int64_t year = 0, month = 0, day = 0, count = 0;
    std::array<int64_t, 26> values{};
  };
  struct sa_memories {
    hmet_memory direct, global, pressure, humidity, temperature, total_sky, wind;
  };

  int64_t okb_scan(FILE* file, const char* name, bool quiet, hmet_values& v, hmet_file_facts& facts,
                   err_struct& err);
  int64_t okb_read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                   err_struct& err);
  int64_t samson_scan(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                      int32_t* days_in_month, err_struct& err);
  int64_t samson_read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                      int32_t* days_in_month, err_struct& err);
  int64_t surfaways_scan(FILE* file, const char* name, bool quiet, hmet_values& v,
                         hmet_file_facts& facts, err_struct& err);
  int64_t surfaways_read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                         err_struct& err);
  bool sa_next_line(FILE* file, const char* name, sa_line& line, err_struct& err);
  void sa_store(const sa_line& line, const char* name, hmet_file_facts& facts, err_struct& err);
  bool sa_assemble_day(FILE* file, const char* name, hmet_file_facts& facts, err_struct& err);
  int64_t gridded_scan(FILE* list, bool quiet, hmet_values& v, hmet_file_facts& facts,
                       err_struct& err);
  int64_t gridded_read(FILE* list, int64_t call_number, hmet_values& v,
                       const hmet_model_grid& model, err_struct& err);

  int64_t line_counter_ = 0;
  int64_t current_day_ = 0;
  bool skip_headers_ = false;
  okb_memories okb_;
  samson_memories samson_;
  sa_memories sa_;
  // Surface Airways: the assembled day and the first line of the next one.
  std::array<std::array<double, 26>, 7> sa_day_{};  // DR GR PR RH TM TS(opaque) WI(speed)
  bool sa_direct_present_ = false;
  bool sa_diffuse_present_ = false;
  bool sa_day_ready_ = false;
  int64_t sa_year_ = 0, sa_month_ = 0, sa_day_of_month_ = 0, sa_next_hour_ = 0;
  sa_line sa_pending_;
  bool sa_has_pending_ = false;
  int64_t sa_lines_total_ = 0;
  std::string sa_buffer_;
};

// Raises the 400 of a value missing before any valid value of its field.
[[noreturn]] void hmet_missing_first_value(const char* format, const char* name, int64_t line,
                                           const char* field, err_struct& err);

// A valid value goes into the field's memory and is returned; a missing one is replaced by
// the memory's value of the same hour (or the field's latest) and counted.
double hmet_repaired(bool missing, double value, int64_t hour, hmet_memory& memory,
                     const char* format, const char* name, int64_t line, const char* field,
                     hmet_file_facts& facts, err_struct& err);

// Reads through `hmet` from the run's weather file with the run's formats and quiet flags, and
// keeps what the reader delivers in the model state (the station values and the record date
// unless the data have ended; the first scan's last date, record count and station facts).
int64_t read_hmet_into_state(main_var_struct& s, hmet_io& hmet, int64_t call_number,
                             int32_t* days_in_month, err_struct& err);

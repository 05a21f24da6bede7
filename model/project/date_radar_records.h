// The calendar date of a precipitation record, the radar rainfall grid of a run and the
// daily-output request. (The LUMO exchange options live with the option records.)
#pragma once

#include <cstdint>

#include "g_file.h"
#include "option_records.h"

class replace_io;

struct date {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
};

// The radar grid header, the model-cell to radar-cell index and the current radar values.
struct radar_container {
  radar_container() = default;
  ~radar_container();
  radar_container(const radar_container&) = delete;
  radar_container& operator=(const radar_container&) = delete;

  int64_t model_cols = 0;
  int64_t model_rows = 0;
  double model_west = 0.0;
  double model_north = 0.0;
  double model_cell_size = 0.0;
  double* model_rain = nullptr;  // the model-state record's rainfall per cell; not owned
  int64_t cell_count = 0;
  int64_t radar_cols = 0;
  int64_t radar_rows = 0;
  double radar_xll = 0.0;
  double radar_yll = 0.0;
  double radar_cell_size = 0.0;
  double radar_nodata = 0.0;
  double radar_west = 0.0;
  double radar_north = 0.0;
  int64_t* cell_map = nullptr;  // "veska_to_precip", per active cell 1..cell_count
  double* grid = nullptr;       // "precip_data", radar_rows * radar_cols values from index 0
};

struct daily_data {
  explicit daily_data(replace_io* rio);

  int64_t daily_output = 0;
  gFILE daily_output_fp;
  char daily_output_file[kOptionNameSize] = {};
};

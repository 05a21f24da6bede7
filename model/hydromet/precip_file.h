// The precipitation file: event blocks of gage coordinates and dated records (gage depths,
// rates, accumulations, radar values, or the names of radar grid files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "date_radar_records.h"
#include "err_struct.h"
#include "file_indexed_table.h"
#include "flex_array.h"
#include "g_file.h"
#include "input_layer.h"

// The dates of the records of one event, from record 1.
using rain_date_table = file_indexed_table<date, 100000>;

// Where one event block goes: the gage and record counts, the kind flags (radar kind 1 for
// values, 2 for a list of radar files), the gage coordinates (from 1), the values
// [gage][record] and the record dates. `radar_filenames` (record j's name at j - 1) may be
// null, and then only the first name is looked at.
struct precip_event_block {
  int64_t* gage_count = nullptr;
  int64_t* period_count = nullptr;
  int64_t* radar_event = nullptr;
  int64_t* gages_card = nullptr;
  int64_t* rates_card = nullptr;
  int64_t* accum_card = nullptr;
  std::vector<double>* easting = nullptr;
  std::vector<double>* northing = nullptr;
  flex_array_2d<double>* gage_rain = nullptr;
  rain_date_table* rain_dates = nullptr;
  std::vector<std::string>* radar_filenames = nullptr;
};

// Reads the next event block from the current position of `file`: 1 after a block, 0 when the
// file ends before another EVENT card, -1 on a premature end or an unreadable gage value. A
// format error prints its lines on standard output and throws the integer -1. The gage count
// keeps its previous value when the NRGAG word is no number.
int64_t read_precip_data(gFILE& file, const precip_event_block& block, input_layer& layer,
                         err_struct& err);

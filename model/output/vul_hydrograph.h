#pragma once

// The VUL hydrograph file: the run's outlet hydrograph and cell hydrographs read back and
// written as one text file for the VUL front end.

#include <cstdint>

class gFILE;
class input_layer;

// The hydrograph locations of the run (links and nodes 1..count); the cell hydrograph file
// holds only value lines, so its cell count and description lines come from here.
struct hyd_location_list {
  int64_t count = 0;
  const long* link = nullptr;
  const long* node = nullptr;
};

// Writes the header word, the cell count N (0 when `cells` is closed), the start date and time,
// the output interval and the output count M, N description lines, the M outlet discharges and,
// for each cell, a newline and its M values; ten values to a line. `name` is not used.
void WriteVulHydrograph(gFILE& outlet, gFILE& vul, gFILE& cells, const char* name,
                        int64_t start_date, int64_t start_time, int64_t interval_steps,
                        int64_t outputs, input_layer* replace, const hyd_location_list& locations);

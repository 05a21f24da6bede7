#pragma once

#include <cstdint>

#include "g_file.h"

class input_layer;
class replace_io;
struct lumo_data_struct;
struct lumo_options;

// The LUMO flux writer of a run: one file handle bound to the run's replacement layer.
//
// Not built yet: the inflow header and the segment-flux output come with the output
// subsystem; each operation says so on standard error.
class lumo_write_data {
 public:
  explicit lumo_write_data(input_layer* replace);
  ~lumo_write_data();
  lumo_write_data(const lumo_write_data&) = delete;
  lumo_write_data& operator=(const lumo_write_data&) = delete;

  void lumoInitializeWrite(const char* file_name);
  // The variant of the TROF map type: does nothing.
  void lumoInitializeWrite_x(const char* file_name);
  // -1 on failure after reporting it through the error record.
  int64_t lumoFluxInit(lumo_data_struct* flux, const lumo_options& options, long** mask,
                       int64_t rows, int64_t cols, int64_t cells, double time_step,
                       int64_t calibration_quiet, replace_io* rio);

  gFILE file;
};

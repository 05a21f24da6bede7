#pragma once

#include "g_file.h"

class input_layer;

// The LUMO flux writer of a run: one file handle bound to the run's replacement layer.
//
// Not built yet: the inflow header and the segment-flux output come with the output
// subsystem.
class lumo_write_data {
 public:
  explicit lumo_write_data(input_layer* replace);
  ~lumo_write_data();
  lumo_write_data(const lumo_write_data&) = delete;
  lumo_write_data& operator=(const lumo_write_data&) = delete;

  gFILE file;
};

// The state of the LUMO segment-flux output, created at start-up when segment fluxes are
// requested and released through lumoFluxFree.
#pragma once

#include <cstdint>

#include "g_file.h"

class replace_io;

struct lumo_data_struct {
  explicit lumo_data_struct(replace_io* rio);
  lumo_data_struct(const lumo_data_struct&) = delete;
  lumo_data_struct& operator=(const lumo_data_struct&) = delete;

  int64_t segment_count = 0;
  int64_t* cell_segment = nullptr;
  int64_t* segment_active = nullptr;
  double* flux_sums = nullptr;
  int64_t step_count = 0;
  gFILE flux_file;
  int64_t node_count = 0;
  int64_t* link_list = nullptr;
  int64_t* node_list = nullptr;
  int64_t* segment_list = nullptr;
  int64_t first_write = 1;
  double first_day = 0.0;
};

// Frees the record's arrays that are set, closes its file, deletes it and nulls the pointer;
// a null pointer is passed over.
void lumoFluxFree(lumo_data_struct** record);

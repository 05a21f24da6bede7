#pragma once

#include <cstdint>

// The hydrometeorological reader; it keeps its reading state between calls. The record
// formats themselves come with the hydrometeorology.
class hmet_io {
 public:
  hmet_io();
  ~hmet_io();
  hmet_io(const hmet_io&) = delete;
  hmet_io& operator=(const hmet_io&) = delete;

  int64_t read_state;
};

/*
 * Keeps the option values in a plain base record and adds resetting in a derived class.
 */
#pragma once

#include <cstdint>

struct tavrinjobcontrolrecord {
  int64_t rows = 0;
};

struct tavrinoption_values {
  int64_t fast_mode = 0;
  int64_t drift = 0;
  int64_t dead_switch = 0;
  double slope_limit = 0.0;
  int64_t lateral = 0;
  char log_file[16] = {};
};

class tavrinoptions : public tavrinoption_values {
 public:
  /* Assigning a fresh object brings back the default initializers, so a new field is reset without
     a change here. */
  void reset() { *this = tavrinoptions(); }
};

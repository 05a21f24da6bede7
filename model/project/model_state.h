#pragma once

#include <cstdint>

#include "g_file.h"
#include "option_records.h"

class replace_io;
class run_results;

// The model-state record of one run, one heap block owned by the simulation object.
//
// Not built yet: this record holds only what the run driver and the project reader use; the
// run variables, file handles and arrays of the full record come with the start-up stages.
struct main_var_struct {
  explicit main_var_struct(replace_io* rio);
  ~main_var_struct();
  main_var_struct(const main_var_struct&) = delete;
  main_var_struct& operator=(const main_var_struct&) = delete;

  replace_io* rio;  // not owned

  int64_t run_flag = 0;  // set by the time-step set-up; the loop ends after a pass that clears it
  int64_t pass_count = 0;
  int64_t event_read_count = 0;    // kept by the rainfall member
  int64_t hmet_catch_up_done = 0;  // kept by the hydrometeorology member

  int64_t quiet = 0;
  int64_t super_quiet = 0;
  int64_t calibration_quiet = 0;
  int64_t optimize = 0;

  // The calibration sink of the run; borrowed from the caller unless calib_results_owned.
  run_results* calib_results = nullptr;
  bool calib_results_owned = false;

  gFILE summary;  // the summary file; stays closed until the output files are opened

  // The project file's options, filled by the project reader.
  tavrinoptions options;
  tavrinjobcontrolrecord job;
  tavrinprecip precip;
};

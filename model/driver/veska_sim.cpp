#include "veska_sim.h"

#include "elevation_series.h"
#include "mapping_table.h"
#include "model_state.h"
#include "run_mode.h"
#include "run_results.h"
#include "startup_readers.h"
#include "time_series.h"

veska_sim::veska_sim() : constituent_sources(&replace), lumo_writer(&replace) {
  // `replace` is built after `time_file`, so the handle is bound to it once it exists.
  time_file.SetRIO(&replace);
  replace.SetErrorPtr(&err);
  state = std::make_unique<main_var_struct>(&replace);
  state->process_id = mpidata.GetMyId();
  time_series = std::make_unique<timeseries>();
  elev_series = std::make_unique<elevseries>(&err, time_series.get(), &replace);
  mtable = std::make_unique<GISMTable>(&err, elev_series.get(), time_series.get(), &replace);
  step_timers = std::make_unique<double[]>(kStepTimerCount);
}

veska_sim::~veska_sim() {
  // A sink the calibration set-up created belongs to the model state; a borrowed one was
  // cleared from it when the run ended.
  if (state && state->calib_results_owned) {
    delete state->calib_results;
    state->calib_results = nullptr;
    state->calib_capture = nullptr;
  }
  state.reset();
  elev_series.reset();
  time_series.reset();
  mtable.reset();
  step_timers.reset();
}

void veska_sim::throw_file_open_error(const char* kind, const char* name) {
  startup_readers::throw_file_open_error(err, kind, name);
}

void veska_sim::throw_file_premature_EOF_error(const char* kind, const char* name) {
  startup_readers::throw_file_premature_EOF_error(err, kind, name);
}

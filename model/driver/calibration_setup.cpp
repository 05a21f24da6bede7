#include "model_state.h"
#include "run_results.h"
#include "veska_sim.h"

// Sizes the calibration sink for the events and output locations the run can reach.
void veska_sim::main_calib_init() {
  main_var_struct& s = *state;
  if (s.optimize == 0) return;
  if (s.calib_results == nullptr) {
    s.calib_results = new run_results();
    s.calib_results_owned = true;
  }
  run_results& sink = *s.calib_results;
  const int64_t locations = (s.optimize_sed != 0 ? s.n_sed_locations : s.n_hyd_locations) + 1;
  // Uniform rain is one event of its own; the precipitation scan that counts events never runs.
  const int64_t precipitation_events = s.uniform_rain == 1 ? 1 : s.event_count;
  const int64_t events = precipitation_events - s.first_event + 1;
  sink.allocate(events, locations);
  s.calib_capture = &sink;
}

#include "model_state.h"
#include "run_results.h"
#include "veska_sim.h"

// The counts of the sink come with the calibration subsystem, which knows the run's events and
// output locations; until then an owned sink holds no event.
void veska_sim::main_calib_init() {
  if (state->optimize == 0) return;
  if (state->calib_results == nullptr) {
    state->calib_results = new run_results();
    state->calib_results_owned = true;
  }
  run_results& sink = *state->calib_results;
  sink.allocate(sink.event_count, sink.location_count);
}

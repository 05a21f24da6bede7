#pragma once

// The sink of a calibration run: peak discharge and volume per event and output location.
//
// Not built yet: an empty type, so that callers can hand a sink to a run and the run can
// borrow it; its arrays come with the calibration set-up.
class run_results {
 public:
  run_results() = default;
  run_results(const run_results&) = delete;
  run_results& operator=(const run_results&) = delete;
};

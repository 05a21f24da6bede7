#pragma once

#include <cstdint>

#include "calibration_capture.h"

// The sink of a calibration run: the simulated peak discharge and volume of every event at every
// output location, for the optimiser to score.
class run_results : public calibration_capture {
 public:
  run_results() = default;
  ~run_results() override;
  run_results(const run_results&) = delete;
  run_results& operator=(const run_results&) = delete;

  // Sizes the arrays for the counts: location_count + 1 per-location values, all zero, and
  // event_count * location_count + 2 event values, all -1 until an event stores them.
  void allocate(int64_t events, int64_t locations);
  // Releases each array that is set and clears it, so releasing twice is harmless.
  void release();

  // The slot of event e (from 1) at location l (from 1) in peaks and volumes.
  int64_t slot(int64_t event, int64_t location) const {
    return location + location_count * (event - 1) + 1;
  }
  // Elements of peaks and volumes, 0 before allocate.
  int64_t event_slots() const { return event_slots_; }

  bool set_location(int64_t location, double peak, double volume) override;
  double location_peak(int64_t location) const override;
  double location_volume(int64_t location) const override;
  bool add_event(int64_t event, int64_t location, double peak, double volume) override;

  int64_t event_count = 0;
  int64_t location_count = 0;
  double* peaks = nullptr;
  double* volumes = nullptr;
  double* qp_loc = nullptr;
  double* vol_loc = nullptr;

 private:
  int64_t event_slots_ = 0;
};

// The slot of `event` (from 1 within the run) at `location` (0 is the outlet) in the sink's
// peaks and volumes; -1 for event 0, which is never stored.
int64_t event_location_index(const run_results& sink, int64_t event, int64_t location);

// Stores one event's peak discharge and volume at one location. The caller keeps the slot
// inside the sink's arrays.
void Add_Event_To_Calib(run_results& sink, int64_t event, int64_t location, double peak,
                        double volume);

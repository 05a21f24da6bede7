// What the end of an event hands to the calibration sink of the run. The sink belongs to the
// driver; the time loop reaches it only through this interface.
#pragma once

#include <cstdint>

class calibration_capture {
 public:
  virtual ~calibration_capture() = default;

  // The running peak and volume of output location k (from 1) for the current event; false
  // when the sink has no such location.
  virtual bool set_location(int64_t location, double peak, double volume) = 0;
  virtual double location_peak(int64_t location) const = 0;
  virtual double location_volume(int64_t location) const = 0;
  // Stores the peak and volume of event e (from 1) at location l (0 is the outlet); false when
  // that slot lies outside the sink's arrays, which are then left alone.
  virtual bool add_event(int64_t event, int64_t location, double peak, double volume) = 0;
};

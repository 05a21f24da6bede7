/*
 * Stores the simulated peaks and volumes of a calibration run in flat arrays, one set per location
 * and one per event and location. allocate must come before any store; until then, and again after
 * release, the guarded methods refuse a store or read back 0. Event values go through
 * event_location_index, which gives each event a run of location_count neighbouring slots.
 */
#include "run_results.h"

#include "allocators.h"

run_results::~run_results() { release(); }

void run_results::allocate(int64_t events, int64_t locations) {
  // Frees any earlier arrays first, so the object can be sized again for another run.
  release();
  event_count = events;
  location_count = locations;
  // The allocator gives n + 1 elements, element 0 spare.
  d_alloc(&qp_loc, locations, "qp_loc");
  d_alloc(&vol_loc, locations, "vol_loc");
  // Three events at two locations give 8 slots, 0 to 7. Locations counted from 0 use slots 1 to 6:
  // event 3 at location 1 lands at 1 + 2 * 2 + 1 = 6.
  event_slots_ = events * locations + 2;
  d_alloc(&peaks, event_slots_ - 1, "peaks");
  d_alloc(&volumes, event_slots_ - 1, "volumes");
  // An event the run never reaches keeps a negative value, which scores as a failed event.
  for (int64_t k = 0; peaks != nullptr && volumes != nullptr && k < event_slots_; ++k) {
    peaks[k] = -1.0;
    volumes[k] = -1.0;
  }
}

void run_results::release() {
  d_free(&peaks);
  d_free(&volumes);
  d_free(&qp_loc);
  d_free(&vol_loc);
  // The counts keep their old values, so it is this zero, and the null pointers, that make later
  // stores fail.
  event_slots_ = 0;
}

bool run_results::set_location(int64_t location, double peak, double volume) {
  if (qp_loc == nullptr || location < 0 || location > location_count) return false;
  qp_loc[location] = peak;
  vol_loc[location] = volume;
  return true;
}

double run_results::location_peak(int64_t location) const {
  return qp_loc != nullptr && location >= 0 && location <= location_count ? qp_loc[location]
                                                                          : 0.0;
}

double run_results::location_volume(int64_t location) const {
  return vol_loc != nullptr && location >= 0 && location <= location_count ? vol_loc[location]
                                                                           : 0.0;
}

bool run_results::add_event(int64_t event, int64_t location, double peak, double volume) {
  const int64_t index = event_location_index(*this, event, location);
  // Event 0 counts as handled, not as a failure, although nothing is stored.
  if (index == -1) return true;
  // The location is checked as well as the slot, because too high a location can still give a
  // valid slot. With two locations, event 1 at location 2 would overwrite slot 3, which belongs to
  // event 2 at location 0.
  if (index < 0 || index >= event_slots_ || location < 0 || location >= location_count) {
    return false;
  }
  Add_Event_To_Calib(*this, event, location, peak, volume);
  return true;
}

int64_t event_location_index(const run_results& sink, int64_t event, int64_t location) {
  if (event == 0) return -1;
  return sink.slot(event, location);
}

void Add_Event_To_Calib(run_results& sink, int64_t event, int64_t location, double peak,
                        double volume) {
  const int64_t index = event_location_index(sink, event, location);
  if (index == -1) return;
  sink.peaks[index] = peak;
  sink.volumes[index] = volume;
}

#include "run_results.h"

#include "allocators.h"

run_results::~run_results() { release(); }

void run_results::allocate(int64_t events, int64_t locations) {
  release();
  event_count = events;
  location_count = locations;
  // The allocator gives n + 1 elements, element 0 spare.
  d_alloc(&qp_loc, locations, "qp_loc");
  d_alloc(&vol_loc, locations, "vol_loc");
  event_slots_ = events * locations + 2;
  d_alloc(&peaks, event_slots_ - 1, "peaks");
  d_alloc(&volumes, event_slots_ - 1, "volumes");
}

void run_results::release() {
  d_free(&peaks);
  d_free(&volumes);
  d_free(&qp_loc);
  d_free(&vol_loc);
  event_slots_ = 0;
}

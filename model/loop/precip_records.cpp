/*
 * Lends out the addresses of the state's own precipitation members, so filling the block fills the
 * state, which must outlive the block.
 */
#include "precip_records.h"

#include "model_state.h"

precip_event_block precip_event_block_of(main_var_struct& s) {
  precip_event_block r;
  r.gage_count = &s.gage_count;
  r.period_count = &s.rain_period_count;
  r.radar_event = &s.radar_event;
  r.gages_card = &s.gages_card;
  r.rates_card = &s.rates_card;
  r.accum_card = &s.accum_card;
  r.easting = &s.easting;
  r.northing = &s.northing;
  r.gage_rain = &s.gage_rain;
  r.rain_dates = &s.rain_dates;
  r.radar_filenames = &s.radar_filenames;
  return r;
}

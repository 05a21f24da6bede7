/*
 * Marks an event as finished and copies the times of one schedule onto the clocks that must run in
 * step with it. The functions meet only in the model state: they read next and last times already
 * stored there, so the overland, infiltration or channel schedule has to be moved first. Repeating
 * a clock copy while its source times are unchanged alters nothing.
 */
#include "event_end.h"

#include <utility>

#include "c_format.h"
#include "model_state.h"

void end_event(main_var_struct& s, const char* reason) {
  s.event_in_progress = 0;
  s.event_over = 1;
  s.event_balance_due = 1;
  s.event_report_due = 1;
  c_printf("Event %3ld is over due to %s \n", s.event_number, reason);
}

void follow_channel_clocks(main_var_struct& s) {
  const double next = s.chan_next_time;
  const double last = s.chan_last_time;
  s.chan_trans_next = s.chan_exit_src_next = next;
  s.chan_trans_last = s.chan_exit_src_last = last;
  // A null first pointer stands for a process that is switched off; its two clocks keep their old
  // values.
  const std::pair<double*, double*> optional[] = {
      {s.first_order_reactions != 0 ? &s.chan_decay_src_next : nullptr, &s.chan_decay_src_last},
      {s.nutrients != 0 ? &s.chan_nutr_next : nullptr, &s.chan_nutr_last},
      {s.stream_loss != 0 ? &s.chan_gw_src_next : nullptr, &s.chan_gw_src_last}};
  for (const auto& [next_time, last_time] : optional) {
    if (next_time == nullptr) continue;
    *next_time = next;
    *last_time = last;
  }
}

void follow_overland_clocks(main_var_struct& s, bool channels, bool lateral_last) {
  s.ov_trans_next = s.ov_next_time;
  s.ov_trans_last = s.ov_last_time;
  s.ov_infil_src_next = s.infil_next_time;
  s.ov_precip_src_next = s.ov_next_time;
  // Transport is due at the earlier of the two clocks: with overland at 10.02 and infiltration at
  // 10.01 it takes 10.01, while the precipitation source stays at 10.02.
  if (s.ov_trans_next > s.ov_infil_src_next) s.ov_trans_next = s.ov_infil_src_next;
  if (channels) {
    s.ov_chan_lat_src_next = s.ov_next_time;
    if (lateral_last) s.ov_chan_lat_src_last = s.ov_last_time;
  } else {
    s.ov_outlet_src_next = s.ov_next_time;
  }
  if (s.first_order_reactions != 0) s.ov_uptake_src_next = s.ov_decay_src_next = s.ov_next_time;
}

void follow_constituent_source_clocks(main_var_struct& s) {
  if (s.chan_explicit == 0) {
    s.ov_outlet_src_last = s.ov_last_time;
    s.ov_outlet_src_next = s.ov_next_time;
  } else {
    s.ov_chan_lat_src_last = s.ov_last_time;
    s.ov_chan_lat_src_next = s.ov_next_time;
  }
  if (s.first_order_reactions != 0) {
    s.ov_decay_src_last = s.ov_uptake_src_last = s.ov_last_time;
    s.ov_decay_src_next = s.ov_uptake_src_next = s.ov_next_time;
  }
}

void follow_bmp_clocks(main_var_struct& s) {
  s.bmp_next_time = s.ov_next_time;
  s.bmp_last_time = s.ov_last_time;
}

// The tests that end an event and the run, and the skip of long-term runs over the dry period
// up to the next event.

#include <cstdio>

#include "c_format.h"
#include "event_end.h"
#include "loop_steps.h"
#include "model_state.h"
#include "water_storage.h"

namespace {

bool last_event(const main_var_struct& s) { return s.event_number == s.event_count; }

bool clocks_stay(const main_var_struct& s) {
  return s.inf_richards != 0 || s.gw_simulation != 0 || s.ov_point_source != 0 ||
         s.inf_redistribution != 0 || s.lake_above_min != 0 ||
         (s.ov_BMP != 0 && s.bmp_outflow_active != 0);
}

// Moves the overland, channel, constituent and BMP clocks to the next event's start, so that
// their members stay idle until then. Variant A also idles the channels.
void skip_to_next_event(main_var_struct& s, bool variant_a) {
  if (clocks_stay(s)) return;
  const int64_t next = s.event_number + 1;
  const double start = main_var_struct::kEventEntries > next ? s.event_start_jul[next] : 0.0;
  s.ov_next_time = start;
  s.ov_last_time = start - s.ov_interval_days;
  const bool channels = s.chan_explicit != 0;
  if (channels) {
    s.chan_next_time = s.ov_next_time;
    if (variant_a) s.chan_continuous = 0;
  }
  if (s.ov_con_trans != 0) follow_overland_clocks(s, channels, false);
  if (s.chan_con_trans != 0 && (variant_a || channels)) follow_channel_clocks(s);
  if (s.ov_BMP != 0) follow_bmp_clocks(s);
}

void closing_line(const main_var_struct& s, const char* line) {
  if (s.calibration_quiet != 1) std::puts(line);
}

bool channels_flowing(main_var_struct& s) {
  if (s.chan_explicit != 0 && s.nx != nullptr && s.qp != nullptr) {
    s.chan_flowing = 0;
    for (int64_t link = 1; link <= s.links; ++link) {
      for (int64_t node = 1; node <= s.nx[link]; ++node) {
        if (s.qp[node][link] > s.event_min_q) s.chan_flowing = 1;
      }
    }
  }
  return s.chan_flowing == 1;
}

void long_term_tests(main_var_struct& s) {
  if (s.outlet_discharge >= s.event_min_q) {
    if (last_event(s) && s.et_next_time == -10.0 && (s.water_table != 0 || s.sacramento != 0)) {
      end_event(s, "lack of ET data");
      s.run_flag = 0;
    }
    return;
  }
  // Counted as the event start counted it, overland lakes included, so that only water
  // gained since the start keeps the run going.
  if (last_event(s)) s.ov_volume = surface_storage(s, false) + overland_lake_storage(s);
  // Water still held on the surface after the last event's rain keeps the run going.
  if (last_event(s) && s.rain_volume > 0.0 &&
      s.ov_volume - s.ov_volume_start >= 0.05 * s.rain_volume && s.water_table == 0 &&
      s.sacramento == 0) {
    s.run_flag = 1;
    return;
  }
  if (s.peak_q < s.event_min_q) {
    if (channels_flowing(s)) {
      s.run_flag = 1;
      return;
    }
    end_event(s, "completion of runoff with peak below cutoff");
    if (last_event(s)) {
      s.run_flag = 0;
      closing_line(
          s, "simulation ended normally; peak flow after last event fell below cutoff value.");
    }
    skip_to_next_event(s, true);
    return;
  }
  end_event(s, "flow below cutoff value");
  if (last_event(s)) {
    s.run_flag = 0;
    closing_line(s, "simulation ended normally; end of data for last event reached");
  }
  skip_to_next_event(s, false);
}

}  // namespace

void mainloop_check_end_of_event(main_var_struct& s, err_struct&,
                                 const std::function<void(int64_t)>& do_analyzers) {
  if (s.abs_end_flag != 0 && s.current_time > s.abs_end_time) {
    if (s.event_in_progress != 0) {
      s.event_report_due = 1;
      c_printf("Event %3ld is over due to specified absolute end time \n", s.event_number);
    }
    std::fputs("Simulation is over due to specifed absolute end time \n", stdout);
    s.event_balance_due = 1;
    s.event_in_progress = 0;
    s.event_over = 1;
    s.run_flag = 0;
    return;
  }
  if (s.long_term == 0 && s.current_time >= s.single_event_end && s.yrm == 0) {
    s.run_flag = 0;
    end_event(s, "single event criteria");
  }
  if ((s.long_term != 0 || s.yrm != 0) && s.event_in_progress != 0 &&
      (s.rain_state == 0 || s.rain_state == 3)) {
    long_term_tests(s);
  }
  if (s.event_over != 0 && do_analyzers) do_analyzers(4);
}

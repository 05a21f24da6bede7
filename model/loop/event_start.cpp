/*
 * Starts a rain event once the simulation clock reaches its start time. One pass of
 * mainloop_read_rainfall closes a long-term event that is still open, reads the next block of the
 * precipitation file, sets the event's date and clock fields from the first record and turns the
 * records into rates. All state lives in main_var_struct: rain_state must be 0 for a pass to do
 * anything, and event_number counts the events started so far. Input errors fill err.message and
 * throw 400.
 */
#include "event_start.h"

#include <cstdio>

#include "c_format.h"
#include "dates.h"
#include "gage_rainfall.h"
#include "hmet_dates.h"
#include "loop_steps.h"
#include "precip_file.h"
#include "precip_records.h"
#include "radar_rainfall.h"
#include "simulation_clock.h"

namespace {

// One second more than a day, so records exactly 24 hours (86400 s) apart bring no warning.
constexpr double kLongPeriodSeconds = 86401.0;

[[noreturn]] void premature_end(main_var_struct& s, err_struct& err) {
  err.message << "Error: Premature end of file found for rain gauge data, file ["
              << s.precip_file_name << "].\n";
  throw 400;
}

bool progress_shown(const main_var_struct& s) {
  return s.super_quiet == 0 && s.calibration_quiet != 1;
}

// The event must start inside the weather data: from the record the reader stands at to the
// last record of the file. The check prints what does not fit.
bool event_inside_hmet_window(const main_var_struct& s) {
  return check_dates(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, s.hmet_end_year,
                     s.hmet_end_month, s.hmet_end_day, s.hmet_end_hour, s.event_year, s.event_month,
                     s.event_day, s.event_hour) != 0;
}

// In YRM mode event_number takes the wanted event's number here, before anything is read, and the
// summary file gets no line. Otherwise event_number still counts the earlier events, which is why
// the long-term messages print it plus one.
void announce_reading(main_var_struct& s) {
  if (s.yrm_event_num_flag != 0) {
    if (progress_shown(s)) {
      c_printf("Searching through precip input file for YRM event %ld\n", s.yrm_event_num);
    }
    s.event_number = s.yrm_event_num;
    return;
  }
  if (s.long_term == 0) {
    if (s.calibration_quiet != 1)
      c_printf("reading precip data from file: %s\n", s.precip_file_name);
    c_fprintf(s.summary, "reading precip data from file: %s\n", s.precip_file_name);
  } else {
    if (s.calibration_quiet != 1) {
      c_printf("reading precip. data for event %3d from file: %s\n", s.event_number + 1,
               s.precip_file_name);
    }
    c_fprintf(s.summary, "---reading precip. data for event %3d from file: %s\n",
              s.event_number + 1, s.precip_file_name);
  }
  c_fprintf(s.summary, "\n\n");
  if (s.summary != nullptr) std::fflush(s.summary);
}

// The caller goes on reading only while the result is 1; it takes 0 as no further event and -1 as
// a file that broke off.
int64_t read_next_block(main_var_struct& s, err_struct& err) {
  return read_precip_data(s.precip_file_fp, precip_event_block_of(s), *s.rio, err);
}

}  // namespace

void convert_block_to_rates(main_var_struct& s, err_struct& err, int32_t* days_in_month,
                            int64_t event) {
  const bool radar_values = s.radar_event == 1;
  // Values that come from neither GAGES, ACCUM nor radar records need no conversion and stay as
  // read.
  if (!radar_values && s.gages_card == 0 && s.accum_card == 0) return;
  for (int64_t p = 1; p < s.rain_period_count; ++p) {
    const date& from = s.rain_dates.at(p, s.precip_file_name, err);
    const date& to = s.rain_dates.at(p + 1, s.precip_file_name, err);
    double hours = 0.0;
    bool long_period = false;
    if (!radar_values) {
      // A smaller day number means the month changed between the records, so the caller's February
      // length is set for the year of the earlier one.
      if (to.day < from.day) days_in_month[2] = is_leap_year(from.year) ? 29 : 28;
      const double seconds = record_period_seconds(from, to);
      long_period = seconds > kLongPeriodSeconds;
      hours = seconds / 3600.0;
    }
    for (int64_t g = 1; g <= s.gage_count; ++g) {
      double* rates = s.gage_rain[g];
      if (radar_values) {
        rates[p] = rates[p + 1];
      } else {
        if (long_period) {
          c_printf(
              "WARNING: you have a long delta t in your precip file (>1 day) "
              "[Time:%2d %2d %4d]\n",
              from.day, from.month, from.year);
        }
        // The array is rewritten in place, and p must rise so that rates[p + 1] is still the value
        // read from the file. With records half an hour apart, a GAGES depth of 5 mm at the later
        // one gives 5 / 0.5 = 10 mm/h; ACCUM readings of 2 and 5 mm give 3 / 0.5 = 6 mm/h.
        rates[p] = s.gages_card != 0 ? rates[p + 1] / hours : (rates[p + 1] - rates[p]) / hours;
      }
      // The small margin lets a rounding residue just below zero pass. An ACCUM series that falls
      // from one record to the next ends up here.
      if (rates[p] < -1e-16) {
        err.message << "You have a negative precip value for gage " << g << ", rain period " << p
                    << "\n"
                    << "Check your rainfall inputs for event " << event << " \n";
        throw 400;
      }
    }
  }
}

void mainloop_read_rainfall(main_var_struct& s, err_struct& err, int32_t* days_in_month,
                            const std::function<void(int64_t)>& do_analyzers) {
  const bool yrm_event_mode = s.yrm_event_num_flag != 0;
  if (s.rain_state != 0 || s.event_number >= s.event_count) return;
  // Event starts are indexed from 1, so event_number + 1 is the next event; the test above keeps
  // the index within event_count.
  const double next_start = s.event_start_jul.at(s.event_number + 1, s.precip_file_name, err);
  // A start the clock passed while the event before was still raining, or a second start
  // within one step, is taken at the first pass free to take it; otherwise no later event
  // would ever start.
  if (!record_reached(next_start, s.current_time, s.update_tolerance) && !yrm_event_mode) return;

  if (do_analyzers) do_analyzers(2);
  // The right side is the number of events started since first_event. With first_event 1,
  // event_number 2 and events_closed 1, 1 < 2 shows that event 2 is still open, and its balance
  // must be made before the new event changes the state.
  if (s.long_term != 0 && s.events_closed < s.event_number + 1 - s.first_event) {
    s.event_balance_due = 1;
    s.event_report_due = 1;
    c_printf("Event %3ld is over due to start of the next event \n", s.event_number);
    ::mainloop_EoEv_Mass_Balance(s, err);
  }
  s.raining = 1;
  s.event_in_progress = 1;
  if (s.rain_from_file != 1) return;

  announce_reading(s);
  // Outside YRM mode yrm_event_num only serves as the number of blocks to read: one, since the
  // file stays positioned after the previous event.
  if (!yrm_event_mode) {
    s.yrm_event_num = 1;
    // A run that starts at START_DATE skips the blocks of the events before it.
    if (s.start_date_given == 1 && s.event_read_count == 0) s.yrm_event_num = s.event_number + 1;
  }
  ++s.event_read_count;

  int64_t result = 0;
  // The blocks before the wanted one are read merely to move the file forward; a result other than
  // 1 ends the search early.
  for (int64_t k = 1; k <= s.yrm_event_num; ++k) {
    result = read_next_block(s, err);
    if (s.rates_card != 0) ++s.rain_period_count;
    if (result != 1) break;
  }
  s.rain_record_index = 1;

  if (result == -1) premature_end(s, err);
  if (result == 0) {
    // State 2 makes the first test of this function turn later passes away. Running out of blocks
    // is a normal end once an event has been started, but an error when event_number is still 0.
    s.rain_state = 2;
    s.event_year = 1000;
    if (s.event_number == 0) premature_end(s, err);
    if (s.quiet == 0 && s.long_term != 0) {
      c_printf("Precip data for event %ld was not found in file: %s\n", s.event_number + 1,
               s.precip_file_name);
      std::puts("VESKA assumes this means all events have been simulated.");
      std::puts("Program terminating normally.");
    }
    return;
  }

  // Taken before event_number is raised below, so that error messages name the event being read.
  const int64_t event = yrm_event_mode ? s.yrm_event_num : s.event_number + 1;
  const date& first = s.rain_dates.at(1, s.precip_file_name, err);
  s.event_year = first.year;
  s.event_month = first.month;
  s.event_day = first.day;
  s.event_hour = first.hour;
  s.event_minute = first.minute;
  s.event_read_time = s.current_time;
  s.event_start_julian =
      greg_2_jul(first.year, first.month, first.day, first.hour, first.minute, 0.0);
  s.rain_state = 1;
  ++s.event_number;
  s.next_rain_time = s.event_start_julian;
  if (s.radar_event == 2) {
    // The geometry is copied at the first radar event, once the rainfall array exists.
    if (s.radar.cell_map == nullptr) SetupVESKADataForRadar(s.radar, s);
    const char* first_file = s.radar_filenames.empty() ? "" : s.radar_filenames[0].c_str();
    SetupRadarMapping(first_file, s.radar, s.mask, *s.rio, err);
  }
  if (yrm_event_mode) s.event_number = s.yrm_event_num;

  // The check reads the event date fields, so it has to follow their assignment from the first
  // record.
  if (s.long_term != 0 && !event_inside_hmet_window(s)) {
    err.message << "Error: VESKA failed on date check for precip event " << event << "\n";
    throw 400;
  }
  // A RATES block holds one period more than it has records; that period's column exists.
  if (s.rates_card != 0 && s.gage_count > 0) {
    // Gages and periods count from 1, hence the extra row and column: 2 gages with 5 periods need
    // 3 by 6. The array must have this size before the conversion and later steps index it.
    s.gage_rain.make_atleast_size(static_cast<long>(s.gage_count + 1),
                                  static_cast<long>(s.rain_period_count + 1), 0.0);
  }
  convert_block_to_rates(s, err, days_in_month, event);

  // A single gage needs no search. The index array is allocated once, but the nearest gages are
  // searched again at each event that gets this far.
  if (s.gage_count > 1 && s.rain_thiessen == 1) {
    if (s.nearest.empty()) s.nearest.assign(s.cell_count + 1, 0);
    find_neighbor(s.gage_count, s.mask, s.easting.data(), s.northing.data(), s.map_north,
                  s.map_west, s.nearest.data(), s.grid_size, s.grid_rows, s.grid_cols, err);
  }
}

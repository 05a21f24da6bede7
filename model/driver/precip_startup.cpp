/*
 * Prepares the precipitation events before the time loop starts. main_precip_hmet_init resets the
 * event counters, opens the optimization output when one is wanted, and, unless rainfall is
 * uniform, hands the precipitation file to scan_precip_file. That scan leaves event_count, the
 * event start dates and a rewound file in the shared state. Bad input and the finished YRM summary
 * alike leave by a thrown 400, so nothing after the scan runs in those cases.
 */
#include "precip_startup.h"

#include <cstdio>

#include "c_format.h"
#include "dates.h"
#include "model_state.h"
#include "precip_file.h"
#include "precip_records.h"
#include "radar_rainfall.h"
#include "run_mode.h"
#include "simulation_clock.h"
#include "veska_sim.h"

namespace {

constexpr const char* kYrmSummaryFile = "exchange/YRM_PRECIP.SUM";
constexpr int64_t kOptimizeLocations = 100;

// Console progress comes from process 0 alone, so a run on several processes prints each message
// once.
bool progress_shown(const main_var_struct& s) {
  return s.super_quiet == 0 && mpidata.GetMyId() == 0 && s.calibration_quiet != 1;
}

bool yrm_event_mode(const main_var_struct& s) { return s.yrm_event_num_flag != 0; }

// Two levels of silence apply: quiet suppresses both the console text and the summary line, while
// super_quiet or calibration_quiet suppresses just the console text.
void announce(const main_var_struct& s) {
  if (s.quiet != 0 || s.rain_from_file == 0) return;
  if (progress_shown(s)) {
    c_printf("using precipitation data from file: %s\n", s.precip_file_name);
    if (yrm_event_mode(s) && s.yrm_event_num == 0) {
      std::puts("\n\nReading precip file to write YRM summary in file: YRM_PRECIP.SUM");
    }
  }
  c_fprintf(s.summary, "using precipitation data from file: %s\n", s.precip_file_name);
}

// Needs event_count and the 1-based event_start_jul filled by the scan, and the summary stream
// already open. The current date fields serve as scratch space for calc_date.
void write_yrm_summary(main_var_struct& s, err_struct& err) {
  c_fprintf(s.yrm_precip_sum_fp, "%ld\n", s.event_count);
  for (int64_t i = 1; i <= s.event_count; ++i) {
    calc_date(s.event_start_jul.at(i, kYrmSummaryFile, err), s.current_year, s.current_month,
              s.current_day, s.current_hour, s.current_minute, s.current_second_exact);
    c_fprintf(s.yrm_precip_sum_fp, "%4d %2d %2d %2d %2d\n", s.current_year, s.current_month,
              s.current_day, s.current_hour, s.current_minute);
  }
  s.yrm_precip_sum_fp.close();
  err.message << "VESKA wrote precipitation data event summary to file: " << kYrmSummaryFile << "\n"
              << "No simulations performed.  VESKA terminated.\n\n";
  // Thrown on success too: a request for the summary ends the run here, and the 400 becomes its
  // result code.
  throw 400;
}

}  // namespace

// A result of 1 from read_precip_data means one whole event was read, -1 means the file broke off
// inside an event, and other values end the scan normally.
void scan_precip_file(main_var_struct& s, err_struct& err) {
  s.event_count = 0;
  int64_t n = 0;
  int64_t result = 0;
  const precip_event_block block = precip_event_block_of(s);
  while ((result = read_precip_data(s.precip_file_fp, block, *s.rio, err)) == 1) {
    const date& first = s.rain_dates[1];
    s.event_year = first.year;
    s.event_month = first.month;
    s.event_day = first.day;
    s.event_hour = first.hour;
    s.event_minute = first.minute;
    ++n;
    s.event_start_jul.at(n, s.precip_file_name, err) =
        greg_2_jul(first.year, first.month, first.day, first.hour, first.minute, 0.0);
    if (s.radar_event == 2 && !s.radar_filenames.empty()) {
      ReadRadarHeader(s.radar, s.radar_filenames[0].c_str(), *s.rio, err);
    }
  }
  if (result == -1) {
    // Counts the broken event as well: after three good events the message names event 4, with the
    // date of the third.
    ++n;
    err.message << "Unexpected end of file in rain gage data file.\n"
                << "Check the format of the data file.\nProgram terminated."
                << "Check rain event " << n << ", event after " << s.event_year << " "
                << s.event_month << " " << s.event_day << " \n";
    throw 400;
  }

  if (s.super_quiet != 1 && s.calibration_quiet != 1) {
    std::puts("End of precipitation input file reached.");
    if (s.yrm != 0) {
      c_printf("Precip. file contains %ld events.\n", n);
    } else if (s.long_term != 0) {
      c_printf("Precip. file contains %ld events\n", n);
    } else {
      c_printf("Precip. file contains %ld events, simulating first event only\n", n);
      std::puts("because LONG_TERM project file card not set in project file.");
    }
  }
  s.event_count = n;
  // A file with five events gives 5 in a long-term or YRM run and 1 otherwise. The tests below use
  // this reduced count.
  if (s.long_term == 0 && s.yrm == 0) s.event_count = 1;
  // The scan has consumed the file, so without the rewind the next read would start at its end.
  std::rewind(s.precip_file_fp);

  if (yrm_event_mode(s) && s.yrm_event_num == 0) write_yrm_summary(s, err);
  // Events are numbered from 1: with five events, a request for 5 passes and one for 6 ends the
  // run.
  if (yrm_event_mode(s) && s.yrm_event_num > s.event_count) {
    err.message << "\n\nYRM has requested that VESKA run event " << s.yrm_event_num
                << ".\nThe precip file specified in the project file: " << s.precip_file_name
                << "\ncontains only " << s.event_count << " events.\n\n";
    throw 400;
  }
}

void take_hmet_window(main_var_struct& s) {
  // Taken before the roll-over, so an hour of 24 is kept as 2400 on the old day. For 4 July 1998,
  // hour 13, the two fields become 1300 and 19980704.
  s.start_hhmm = s.hmet_hour * 100;
  s.start_yyyymmdd = s.hmet_day + s.hmet_year * 10000 + s.hmet_month * 100;
  roll_over_hour_24(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour);
  roll_over_hour_24(s.hmet_end_year, s.hmet_end_month, s.hmet_end_day, s.hmet_end_hour);
  // Copied after the roll-over, so the first-record fields hold the rolled date.
  s.hmet_first_year = s.hmet_year;
  s.hmet_first_month = s.hmet_month;
  s.hmet_first_day = s.hmet_day;
  s.hmet_first_hour = s.hmet_hour;
}

void veska_sim::main_precip_hmet_init() {
  main_var_struct& s = *state;
  if (s.long_term != 0) {
    start_long_term_weather(s, hmet, days_in_month, err);
  }
  ++s.hmet_record_count;
  s.event_number = 0;
  s.events_closed = 0;
  if (s.optimize != 0) {
    if (s.optimize_file[0] == '\0') {
      std::snprintf(s.optimize_file, sizeof s.optimize_file, "%s", "veska_optim.out");
    }
    if (!s.optimize_fp.open(s.optimize_file, "w")) {
      throw_file_open_error("optimization output", s.optimize_file);
    }
    s.qp_loc.assign(kOptimizeLocations, 0.0);
    s.vol_loc.assign(kOptimizeLocations, 0.0);
    if (s.super_quiet != 1 && s.calibration_quiet != 1) {
      c_fprintf(stderr, "writing output for optimization to file %s\n", s.optimize_file);
    }
    c_fprintf(s.summary, "writing output for optimization to file %s\n", s.optimize_file);
  }
  announce(s);
  if (s.uniform_rain != 1) {
    // The stream must be open before the scan, which writes to it. Event number 0 stands for a
    // request for the summary; with another number the open is skipped.
    if (yrm_event_mode(s) && s.yrm_event_num == 0 &&
        !s.yrm_precip_sum_fp.open(kYrmSummaryFile, "w")) {
      throw_file_open_error("YRM precipitation summary", kYrmSummaryFile);
    }
    // The file is opened with the run's other inputs; without it there is nothing to scan.
    if (s.precip_file_fp == nullptr) throw_file_open_error("raingage data", s.precip_file_name);
    scan_precip_file(s, err);
  }
  // Cleared last, because the weather start above and the scan still test long_term. Code that
  // runs later sees a YRM run as not long-term.
  if (s.yrm != 0) s.long_term = 0;
}

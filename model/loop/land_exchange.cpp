/*
 * Swaps grid maps and day numbers with the ecological model through files, at start-up and at an
 * event's end. main_yrm_init checks the exchange cards, sets the clocks of an event-mode run and,
 * if the other model ran first, loads its maps into the run's arrays. exchange_at_event_end writes
 * maps and day numbers first, then reads maps back unless the run is in event mode or at its last
 * event, and finally stops the run or hands over to move_to_next_event. Map transfers share one
 * file handle in the state, so each map is closed before the next is opened.
 */
#include "land_exchange.h"

#include <cstdio>

#include "c_format.h"
#include "dates.h"
#include "err_struct.h"
#include "event_end.h"
#include "grid_map_writers.h"
#include "model_state.h"
#include "soil_moisture_hotstart.h"
#include "startup_readers.h"

namespace {

// 100 cm per metre times 3600 s per hour. The maps carry Ksat in cm/h and the run holds it in m/s,
// so 0.36 cm/h in a file becomes 1e-6 m/s.
constexpr double kCmPerHourPerMetrePerSecond = 360000.0;

bool yrm_event_mode(const main_var_struct& s) { return s.yrm_event_num_flag != 0; }

bool green_ampt_method(const main_var_struct& s) {
  return s.inf_green_ampt != 0 || s.inf_redistribution != 0;
}

// An exchange card whose array the run has not made is refused before the first event.
void require_infiltration_array(const main_var_struct& s, err_struct& err, int64_t flag,
                                const double* array, const char* card) {
  if (flag != 1) return;
  // Both conditions count: an array that exists under another infiltration method is still
  // refused.
  if (green_ampt_method(s) && array != nullptr) return;
  err.message << c_format("Error: the card %s needs an infiltration method; the run has none.\n",
                          card);
  throw 400;
}

// A nonzero flag only warns on stderr; the run goes on without that map.
void warn_unexchanged(int64_t flag, const char* card) {
  if (flag == 0) return;
  c_fprintf(stderr, "veska: the %s exchange map is read from the project file but not exchanged.\n",
            card);
}

void check_exchange_cards(const main_var_struct& s, err_struct& err) {
  require_infiltration_array(s, err, s.moist_to_purv, s.infdep_all, "MOIST_TO_PURV");
  require_infiltration_array(s, err, s.ksat_to_purv, s.ks_map, "KSAT_TO_PURV");
  require_infiltration_array(s, err, s.poros_to_purv, s.phi_map, "POROS_TO_PURV");
  require_infiltration_array(s, err, s.moist_from_purv, s.thi, "MOIST_FROM_PURV");
  require_infiltration_array(s, err, s.ksat_from_purv, s.ks_map, "KSAT_FROM_PURV");
  warn_unexchanged(s.erosivity_to_purv, "EROSIVITY_TO_PURV");
  warn_unexchanged(s.crop_fact_to_purv, "CROP_FACT_TO_PURV");
  warn_unexchanged(s.net_erosion_to_purv, "NET_EROSION_TO_PURV");
  warn_unexchanged(s.erosivity_from_purv, "EROSIVITY_FROM_PURV");
  warn_unexchanged(s.crop_fact_from_purv, "CROP_FACT_FROM_PURV");
  warn_unexchanged(s.et_demand_from_purv, "ET_DEMAND_FROM_PURV");
}

// Converts in place, so it must run exactly once after each read of ks_map; a second call would
// divide by 360000 again.
void ksat_to_metres_per_second(main_var_struct& s) {
  for (int64_t i = 1; i <= s.cell_count; ++i) s.ks_map[i] /= kCmPerHourPerMetrePerSecond;
}

void write_maps_out(main_var_struct& s, err_struct& err) {
  if (s.moist_to_purv == 1) {
    write_exchange_map(s, err, s.moist_to_purv_file, "soil moisture exchange", s.infdep_all);
  }
  if (s.rough_to_purv == 1) {
    write_exchange_map(s, err, s.rough_to_purv_file, "roughness exchange", s.dist_rough);
  }
  if (s.ksat_to_purv == 1) {
    // The conversion to cm/h goes through the scratch array tmpv, which leaves ks_map in m/s for
    // the run; whatever tmpv held is overwritten.
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      s.tmpv[i] = kCmPerHourPerMetrePerSecond * s.ks_map[i];
    }
    write_exchange_map(s, err, s.ksat_to_purv_file, "Ksat exchange", s.tmpv);
  }
  if (s.poros_to_purv == 1) {
    write_exchange_map(s, err, s.poros_to_purv_file, "soil porosity exchange", s.phi_map);
  }
}

void write_day_numbers(main_var_struct& s, err_struct& err) {
  const bool last = s.event_number == s.event_count;
  s.purv_event_end_day = purv_day_number(s.current_time, s.current_year);
  // Stays -1 when the last event has ended or the next one lies beyond the start table.
  s.purv_next_event_day = -1;
  const int64_t next = s.event_number + 1;
  if (!last && next >= 1 && next < main_var_struct::kEventEntries) {
    // Both days count from the same year, so with a current year of 2001 an event at noon on 1
    // January 2002 gets 366.
    s.purv_next_event_day = purv_day_number(s.event_start_jul[next], s.current_year);
  }
  gFILE file(s.rio);
  if (!file.open(s.purv_path, "w")) {
    startup_readers::throw_file_open_error(err, "purv exchange", s.purv_path);
  }
  if (last) {
    std::fputs("999 999\n", file);
  } else {
    c_fprintf(file, "%3d %3d\n", s.purv_event_end_day, s.purv_next_event_day);
  }
  file.close();
}

void read_maps_back(main_var_struct& s, err_struct& err) {
  std::fputs("reading PURV exchange maps\n", stdout);
  std::fflush(stdout);
  const int64_t n = s.cell_count;
  if (s.moist_from_purv == 1) {
    read_exchange_map(s, err, s.moist_from_purv_file, "soil moisture exchange (reading)", s.thi);
    for (int64_t i = 1; i <= n; ++i) {
      const double residual = s.thr_map != nullptr ? s.thr_map[i] : 0.0;
      s.thi[i] = limited_moisture(s.thi[i], s.phi_map[i], residual, s.long_term != 0);
    }
    // Called after the loop so that it works from the limited moisture and not from the raw map.
    theta_all_from_green_ampt(s);
  }
  if (s.rough_from_purv == 1) {
    read_exchange_map(s, err, s.rough_from_purv_file, "roughness exchange (reading)", s.dist_rough);
    for (int64_t i = 1; i <= n; ++i) s.dist_rough[i] = limited_roughness(s.dist_rough[i]);
  }
  if (s.ksat_from_purv == 1) {
    read_exchange_map(s, err, s.ksat_from_purv_file, "Ksat exchange (reading)", s.ks_map);
    ksat_to_metres_per_second(s);
  }
}

// While one of these processes is active, move_to_next_event leaves the clocks and run_flag as
// they are. BMPs count only with their outflow active.
bool clocks_stay(const main_var_struct& s) {
  return s.inf_richards != 0 || s.gw_simulation != 0 || s.inf_redistribution != 0 ||
         s.lake_above_min != 0 || (s.ov_BMP != 0 && s.bmp_outflow_active != 0);
}

}  // namespace

void write_exchange_map(main_var_struct& s, err_struct& err, const char* name, const char* kind,
                        const double* values) {
  if (!s.exchange_map_fp.open(name, "w")) {
    startup_readers::throw_file_open_error(err, kind, name);
  }
  write_float_grass_map(s.exchange_map_fp, s.mask, s.map_north, s.map_south, s.map_east, s.map_west,
                        s.map_rows, s.map_cols, values);
  s.exchange_map_fp.close();
}

void read_exchange_map(main_var_struct& s, err_struct& err, const char* name, const char* kind,
                       double* values) {
  if (!s.exchange_map_fp.open(name, "r")) {
    startup_readers::throw_file_open_error(err, kind, name);
  }
  startup_readers::read_map(s, s.exchange_map_fp, name, 1, values);
  s.exchange_map_fp.close();
}

// The cast drops the fraction: noon on 1 January is 1.46 days after the reference and gives 1,
// while 00:30 that day gives 0.
int64_t purv_day_number(double julian, int64_t year) {
  const double reference = greg_2_jul(year - 1, 12, 31, 1, 0, 0.0);
  return static_cast<int64_t>(julian - reference);
}

double limited_moisture(double theta, double porosity, double residual, bool long_term) {
  if (long_term) {
    if (theta > porosity) theta = (porosity - residual) * 0.99 + residual;
    if (theta <= residual) theta = (porosity - residual) * 0.01 + residual;
    return theta;
  }
  if (theta > porosity) theta = 0.99 * porosity;
  if (theta < 0.1) theta = 0.1;
  return theta;
}

double limited_roughness(double n) { return n <= 0.0 ? 0.04 : n; }

void check_overland_roughness(const main_var_struct& s, err_struct& err) {
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // Asking for a value above 0, not for one at or below it, makes a NaN stop the run too.
    if (s.dist_rough[i] > 0.0) continue;
    err.message << "Overland Manning n=0 at grid cell " << i
                << ". Check your overland roughness inputs, mapping table and index map \n";
    throw 400;
  }
}

void main_yrm_init(main_var_struct& s, err_struct& err) {
  if (s.yrm != 0 && s.purv != 0) check_exchange_cards(s, err);
  if (yrm_event_mode(s)) {
    const double now = s.current_time;
    const double dt = s.time_step_days;
    // Overland flow is due at the current time, infiltration and channels one step later.
    s.ov_next_time = now;
    s.ov_last_time = now - dt;
    s.infil_next_time = now + dt;
    s.infil_last_time = now;
    s.chan_next_time = now + dt;
    s.chan_last_time = now;
    if (s.ov_con_trans != 0) {
      s.ov_trans_next = s.ov_next_time;
      s.ov_trans_last = s.ov_last_time;
    }
  }
  if (s.yrm == 0 || s.purv == 0 || s.purv_first == 0) return;
  // The ecological model ran first: its maps are taken as they are.
  if (s.moist_from_purv == 1) {
    read_exchange_map(s, err, s.moist_from_purv_file, "soil moisture exchange", s.thi);
    theta_all_from_green_ampt(s);
  }
  if (s.rough_from_purv == 1) {
    read_exchange_map(s, err, s.rough_from_purv_file, "roughness exchange", s.dist_rough);
    check_overland_roughness(s, err);
  }
  if (s.ksat_from_purv == 1) {
    read_exchange_map(s, err, s.ksat_from_purv_file, "Ksat exchange", s.ks_map);
    ksat_to_metres_per_second(s);
  }
}

void exchange_at_event_end(main_var_struct& s, err_struct& err) {
  write_maps_out(s, err);
  write_day_numbers(s, err);
  // Reading comes after writing because both use the same arrays: a Ksat map read first would
  // replace the values this run has to hand over.
  if (s.event_number < s.event_count && !yrm_event_mode(s)) read_maps_back(s, err);
  if (yrm_event_mode(s)) {
    c_printf("End of YRM event %ld\n", s.event_number);
    s.run_flag = 0;
    return;
  }
  move_to_next_event(s);
}

void move_to_next_event(main_var_struct& s) {
  if (clocks_stay(s)) return;
  const int64_t next = s.event_number + 1;
  // Behind the last event lies no start: the clock stays where the event ended.
  if (s.event_number >= s.event_count || next < 1 || next >= main_var_struct::kEventEntries) {
    s.run_flag = 0;
    return;
  }
  s.run_flag = 1;
  const double dt = s.time_step_days;
  // One step early, so that the overland and infiltration clocks set below fall due at the event's
  // start.
  s.current_time = s.event_start_jul[next] - dt;
  s.ov_next_time = s.current_time + dt;
  s.ov_last_time = s.current_time;
  s.infil_next_time = s.current_time + dt;
  s.infil_last_time = s.current_time;
  const bool channels = s.chan_explicit != 0;
  if (channels) {
    s.chan_next_time = s.current_time + dt;
    s.chan_last_time = s.current_time;
    if (s.chan_con_trans != 0) follow_channel_clocks(s);
  }
  if (s.ov_con_trans != 0) follow_overland_clocks(s, channels, true);
  if (s.ov_BMP != 0) follow_bmp_clocks(s);
}

/*
 * Sets the clock's start and gives each active process its first update time. A schedule consists
 * of an interval in seconds, the same interval in days, and the last and next update as day
 * numbers. main_set_start_time_info must run first, because the other two steps read current_time,
 * and main_time_step_setup also needs its first_event, start_date_given and time_step_days. Inside
 * the schedule setup the order of the blocks matters too, since later processes copy times and
 * intervals from earlier ones.
 */
#include <algorithm>

#include "dates.h"
#include "model_state.h"
#include "simulation_clock.h"
#include "time_series.h"
#include "veska_sim.h"
#include "xy_output_steps.h"

// The start time of the run, the relative time series made absolute from it, and the first
// update of every member's schedule.

namespace {

constexpr double kHourSeconds = 3600.0;
constexpr double kHourDays = kHourSeconds / 86400.0;

// A clock that follows another member's schedule takes its next and last update.
void follow(double& next, double& last, double source_next, double source_last) {
  next = source_next;
  last = source_last;
}

// Sets both forms of the interval together so that they cannot disagree; 3600 seconds is stored as
// 1/24 day.
void set_schedule(double& interval, double& interval_days, double seconds) {
  interval = seconds;
  interval_days = seconds / 86400.0;
}

// The start of the first event at or after START_DATE; behind the last event the table
// holds 0.
double dated_event(main_var_struct& s, err_struct& err) {
  return s.event_start_jul.at(s.first_event, s.precip_file_name, err);
}

}  // namespace

int64_t veska_sim::read_precip_data(gFILE& file, const precip_event_block& block,
                                    radar_container&) {
  // The leading :: selects the free function; without it the name would resolve to this member,
  // which takes different arguments.
  return ::read_precip_data(file, block, replace, err);
}

void veska_sim::main_set_start_time_info() {
  main_var_struct& s = *state;
  if (s.long_term == 0 && s.uniform_rain == 0) {
    s.run_start_time = s.event_start_jul[1];
    // The run starts with the first event of the precipitation file.
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    calc_date(s.run_start_time, year, month, day, hour, minute, seconds);
    // Date and time are packed as decimal digits: 14:30 becomes 30 + 14 * 100 = 1430.
    s.start_yyyymmdd = day + month * 100 + year * 10000;
    s.start_hhmm = minute + hour * 100;
  }
  if (s.long_term != 0) {
    // A long-term run starts by default on the full hour held in the hmet fields; a start date in
    // the job record replaces that below.
    s.run_start_time = greg_2_jul(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0.0);
    s.start_hhmm = s.hmet_hour * 100;
    s.start_yyyymmdd = s.hmet_day + s.hmet_year * 10000 + s.hmet_month * 100;
    const tavrinjobcontrolrecord& j = s.job;
    // Year 0 means that no start date was given, so the hmet start stands.
    if (j.start_year != 0) {
      s.start_date_given = 1;
      s.current_year = j.start_year;
      s.current_month = j.start_month;
      s.current_day = j.start_day;
      s.current_hour = j.start_hour;
      s.current_minute = j.start_minute;
      s.start_hhmm = j.start_minute + j.start_hour * 100;
      s.start_yyyymmdd = j.start_day + j.start_year * 10000 + j.start_month * 100;
      s.current_second = 0;
      s.current_time =
          greg_2_jul(j.start_year, j.start_month, j.start_day, j.start_hour, j.start_minute, 0.0);
      // One past the last event is the result when no event is late enough. With events on days
      // 10, 20 and 30, a start on day 15 selects event 2, and a start on day 35 leaves 4.
      s.first_event = s.event_count + 1;
      for (int64_t i = 1; i <= s.event_count; ++i) {
        if (s.event_start_jul.at(i, s.precip_file_name, err) >= s.current_time) {
          s.first_event = i;
          break;
        }
      }
    }
  }
  s.cell_leakage_depth = 0.0;
  s.event_start_leakage_volume = 0.0;
  s.total_leakage_volume = 0.0;
  s.event_leakage_volume = 0.0;
  s.outlet_discharge = 0.0;
  s.event_over = 0;
  s.event_in_progress = 0;
  s.update_tolerance = kUpdateTolerance;
  // Needs base_time_step, which main_prjvarinit sets, so that must have run before.
  s.time_step_days = s.base_time_step / 86400.0;
  // Both times end up equal whichever one was the source; a given start date overrides the start
  // found above.
  if (s.start_date_given == 0) {
    s.current_time = s.run_start_time;
  } else {
    s.run_start_time = s.current_time;
  }
}

void veska_sim::main_timeseries_init() {
  // Relative series are anchored at current_time, so the start must be settled before this call.
  time_series->tsUpdateRelativeTimes(state->current_time);
  Init_XY_Output();
}

void veska_sim::Init_XY_Output() { init_xy_output(*state); }

void veska_sim::Do_XY_Output() { do_xy_output(*state); }

void veska_sim::main_time_step_setup() {
  main_var_struct& s = *state;
  const bool yrm_event_mode = s.yrm_event_num_flag != 0;
  const bool dated = s.start_date_given == 1;
  // True for every event run, and for a long-term run whose surface is already saturated or whose
  // overland flow is already active. When it is false the run is long-term, so the ET clock used
  // further down has been set.
  const bool wet_start = s.long_term == 0 || s.surface_saturated == 1 || s.ov_active == 1;

  // The framework's event decides the start.
  if (s.yrm != 0) {
    const int64_t event = yrm_event_mode ? s.yrm_event_num : 1;
    // Replaces the start found earlier, and must come before `start` is read, since the schedules
    // are built on that.
    s.current_time = s.event_start_jul.at(event, s.precip_file_name, err);
  }
  const double start = s.current_time;
  const double first_event = s.event_start_jul[1];

  // Overland routing runs from the first pass unless a dry long-term run waits for rain.
  set_schedule(s.ov_interval, s.ov_interval_days, s.job.timestep);
  if (wet_start) {
    // The last update is put one interval back, so overland flow is due at the very start and its
    // first step spans a full interval.
    s.ov_last_time = start - s.ov_interval_days;
    s.ov_next_time = start;
  } else if (!dated) {
    s.ov_last_time = first_event - s.ov_interval_days;
    s.ov_next_time = first_event;
  } else {
    // Here the event start is the last update and the first one falls due an interval later,
    // whereas the undated case above is due at the event start itself.
    s.ov_last_time = dated_event(s, err);
    s.ov_next_time = s.ov_last_time + s.ov_interval_days;
  }
  if (s.nutrients != 0 && s.nutrient_main != nullptr) {
    s.nutrient_main->time_struct = {s.ov_last_time, s.ov_next_time, s.ov_interval,
                                    s.ov_interval_days};
  }
  // Event mode overrides whichever branch was taken above: overland flow is due at the start.
  if (yrm_event_mode) {
    s.ov_next_time = start;
    s.ov_last_time = start - s.ov_interval_days;
  }

  // The hourly weather members of long-term runs.
  if (s.long_term != 0) {
    set_schedule(s.hmet_interval, s.hmet_interval_days, kHourSeconds);
    s.hmet_next_time = start;
    s.hmet_last_time = start - kHourDays;
    s.hmet_read_status = 0;
    set_schedule(s.et_interval, s.et_interval_days, kHourSeconds);
    s.et_next_time = start;
    s.et_last_time = start - kHourDays;
    set_schedule(s.snow_interval, s.snow_interval_days, kHourSeconds);
    // The first snow update comes one time step short of an hour after the start: with a 60 second
    // step, after 3540 seconds.
    s.snow_next_time = start + kHourDays - s.time_step_days;
    s.snow_last_time = start;
    s.melt_ov_interval = s.ov_interval;
    s.melt_ov_interval_days = s.ov_interval_days;
    s.melt_ov_next_time = start;
    s.melt_ov_last_time = start - kHourDays;
  }

  // Groundwater and the lumped stores.
  if (s.gw_simulation == 1) {
    set_schedule(s.gw_interval, s.gw_interval_days, s.gw_timestep);
    // The start counts as already updated, so groundwater first runs one full interval later.
    s.gw_last_time = start;
    s.gw_next_time = start + s.gw_interval_days;
  }
  if (s.sacramento != 0) {
    set_schedule(s.sac_interval, s.sac_interval_days, kHourSeconds);
    s.sac_next_time = start;
  }
  if (s.conceptual_gw != 0) {
    set_schedule(s.cgw_interval, s.cgw_interval_days, kHourSeconds);
    s.cgw_next_time = start;
    s.cgw_last_time = s.cgw_next_time - kHourDays;
  }

  // Infiltration.
  const bool infiltration = s.inf_green_ampt != 0 || s.inf_redistribution != 0 ||
                            s.inf_multi_layer != 0 || s.inf_richards != 0;
  if (infiltration) {
    // Infiltration normally keeps pace with overland flow. A dry Richards run takes hourly steps
    // instead, shortened to the groundwater interval if that is smaller: with a groundwater step
    // of 600 seconds, infiltration also runs every 600. The groundwater block must therefore come
    // first.
    double interval = s.ov_interval;
    if (s.inf_richards == 1 && !wet_start) {
      interval = kHourSeconds;
      if (s.gw_simulation == 1 && s.gw_interval < interval) interval = s.gw_interval;
    }
    set_schedule(s.infil_interval, s.infil_interval_days, interval);
    // Richards infiltration runs from the start even when dry; the other methods wait for the
    // first event.
    if (wet_start || s.inf_richards != 0) {
      s.infil_last_time = start;
      s.infil_next_time = start + s.infil_interval_days;
      if (s.inf_redistribution != 0) s.redist_in_progress = 1;
    } else {
      s.infil_last_time = dated ? dated_event(s, err) : first_event;
      s.infil_next_time = s.infil_last_time + s.infil_interval_days;
    }
    if (yrm_event_mode) {
      s.infil_last_time = start;
      s.infil_next_time = start + s.time_step_days;
    }
    // Without soil-moisture accounting, groundwater may not step more coarsely than infiltration.
    // A 300 second groundwater step beside 60 second infiltration becomes 60, and its clock is set
    // again from the start.
    if (s.gw_simulation == 1 && s.infil_interval < s.gw_interval && s.inf_moisture_state == 0) {
      s.gw_interval = s.infil_interval;
      s.gw_interval_days = s.infil_interval_days;
      s.gw_last_time = start;
      s.gw_next_time = start + s.gw_interval_days;
    }
  }

  // Permafrost.
  if (s.options.permafrost_gipl == 1 || s.options.multi_layer_infil_gipl == 1) {
    // With its own step given, this clock is independent; otherwise it copies the infiltration
    // schedule, which is why it follows that block.
    if (s.gipl_timestep_given == 1) {
      set_schedule(s.gipl_interval, s.gipl_interval_days, s.gipl_timestep);
      s.gipl_last_time = start;
      s.gipl_next_time = start + s.gipl_interval_days;
    } else {
      s.gipl_interval = s.infil_interval;
      s.gipl_interval_days = s.infil_interval_days;
      s.gipl_next_time = s.infil_next_time;
      s.gipl_last_time = s.infil_last_time;
      // With a given start date the copied times could point at a later event, so the first update
      // is moved to the start.
      if (dated) {
        s.gipl_next_time = start;
        s.gipl_last_time = start - s.time_step_days;
      }
    }
  }

  // Soil moisture.
  if (s.inf_moisture_state != 0) {
    // A wet start shares the infiltration clock. A dry one runs hourly: the ET clock's first
    // update equals the start, so soil moisture is first due an hour later.
    if (wet_start) {
      s.sm_interval = s.infil_interval;
      s.sm_interval_days = s.infil_interval_days;
      s.sm_next_time = s.infil_next_time;
      s.sm_last_time = s.infil_last_time;
    } else {
      set_schedule(s.sm_interval, s.sm_interval_days, kHourSeconds);
      s.sm_next_time = s.et_next_time + kHourDays;
      s.sm_last_time = s.et_next_time;
    }
    // Overrides both cases above, but only the times: the interval chosen there stays.
    if (dated) {
      s.sm_next_time = start;
      s.sm_last_time = start - s.time_step_days;
    }
  }

  // Precipitation. The uniform event is initialised on the first pass, so its start is the
  // run's.
  if (s.uniform_rain == 0) {
    s.next_rain_time = yrm_event_mode
                           ? s.event_start_jul.at(s.yrm_event_num, s.precip_file_name, err)
                           : first_event;
    if (dated) {
      s.next_rain_time = dated_event(s, err);
      // Holds the number of the event before the first one to run: 2 when first_event is 3.
      s.event_number = s.first_event - 1;
    }
    s.rain_state = 0;
  } else {
    s.rain_record_index = 1;
    // The duration in minutes is converted to whole overland steps, and the cast drops a
    // remainder: 10 minutes at 45 seconds is 13.3, stored as 13.
    s.rain_period_count =
        static_cast<int64_t>(static_cast<double>(s.rain_duration) * 60.0 / s.ov_interval);
    s.event_number = 1;
    s.rain_state = 1;
    s.event_in_progress = 1;
    s.next_rain_time = start;
    s.event_start_julian = start;
    s.event_read_time = start;
  }

  s.event_balance_due = 0;
  s.event_report_due = 0;
  // Uniform rain has no event table to supply a start, so a year still at 0 means that no date is
  // known and the run is refused.
  if (s.uniform_rain != 0 && s.current_year == 0) {
    err.message << "You did not specify the starting date and time in the\n"
                << "project file.  You must do this for simulations with\n"
                << "uniform precipitation using the START_DATE and START_TIME\n"
                << "cards.  Edit the project file.   Program terminated.\n";
    throw 400;
  }

  // Channels.
  if (s.chan_explicit == 1) {
    s.chan_interval = s.time_step;
    s.chan_time_step_min = s.time_step / 60.0;
    s.lake_above_min = 0;
    if (s.chan_lakes == 1) {
      // Element 0 is spare, so the number of usable lakes is the shorter vector's size minus 1.
      // The cast to a signed type comes before the subtraction, so empty vectors give -1 and the
      // loop is skipped.
      const int64_t known = static_cast<int64_t>(std::min(s.initwse.size(), s.minwse.size())) - 1;
      const int64_t lakes = std::min(s.num_lakes, known);
      for (int64_t k = 1; k <= lakes; ++k) {
        if (s.initwse[k] > s.minwse[k]) {
          // One lake starting above its minimum level is enough to raise the channel step to at
          // least 60 seconds and keep the channels running continuously: a step of 20 becomes 60,
          // a step of 90 stays.
          s.chan_interval = s.time_step >= 60.0 ? s.time_step : 60.0;
          s.chan_continuous = 1;
          s.lake_above_min = 1;
        }
      }
    }
    if (s.chan_input_continuous == 1 || yrm_event_mode) s.chan_continuous = 1;
    s.chan_interval_days = s.chan_interval / 86400.0;
    // Channels that do not run continuously in a long-term run wait for the first event to be
    // simulated.
    if (s.long_term == 0 || s.chan_continuous == 1) {
      s.chan_last_time = start;
    } else {
      s.chan_last_time = dated ? dated_event(s, err) : first_event;
    }
    s.chan_next_time = s.chan_last_time + s.chan_interval_days;
    if (s.chan_con_trans != 0) {
      const double next = s.chan_next_time;
      const double last = s.chan_last_time;
      follow(s.chan_trans_next, s.chan_trans_last, next, last);
      follow(s.chan_exit_src_next, s.chan_exit_src_last, next, last);
      if (s.first_order_reactions != 0)
        follow(s.chan_decay_src_next, s.chan_decay_src_last, next, last);
      if (s.nutrients != 0) {
        follow(s.chan_nutr_next, s.chan_nutr_last, next, last);
        // Follows the soil-moisture clock rather than the channel clock, so the soil-moisture
        // block has to come earlier.
        follow(s.chan_nutr_sm_next, s.chan_nutr_sm_last, s.sm_next_time, s.sm_last_time);
      }
      if (s.gw_simulation != 0) follow(s.chan_gw_src_next, s.chan_gw_src_last, next, last);
    }
    s.chan_route_count = 0;
  }

  // Storm drains and the pipe network.
  const auto pipe_schedule = [&](double& interval, double& days, double& last, double& next,
                                 bool tiles, int64_t& active) {
    set_schedule(interval, days, s.ov_interval);
    // Long-term pipes wait for the first event unless the surface is saturated, or they are leaky
    // or tile drains with groundwater simulated, which can take in water without rain. Only pipes
    // that run from the start set `active`; otherwise it keeps its value.
    if (s.long_term != 0 && s.surface_saturated != 1 && (!tiles || s.gw_simulation == 0)) {
      last = dated ? dated_event(s, err) : first_event;
    } else {
      last = start;
      active = 1;
    }
    next = last + s.ov_interval_days;
  };
  if (s.storm_drain != 0) {
    // Gives the lambda something to write to when no drain object exists.
    int64_t unused = 0;
    int64_t& active = s.drain ? s.drain->drain_step_state : unused;
    pipe_schedule(s.drain_interval, s.drain_interval_days, s.drain_last_time, s.drain_next_time,
                  s.drain && s.drain->leaky_pipes != 0, active);
  }
  if (s.storm_sewer != 0) {
    pipe_schedule(s.sewer_interval, s.sewer_interval_days, s.sewer_last_time, s.sewer_next_time,
                  s.tile_drains != 0, s.sewer_active);
    s.sewer_step_count = 0;
  }

  // Constituents, nutrients and BMPs follow the overland and infiltration clocks.
  const double ov_next = s.ov_next_time;
  // These copies hold the overland times as they were before the point-source case below moves
  // ov_last_time.
  const double ov_last = s.ov_last_time;
  if (s.ov_con_trans != 0) {
    s.ov_trans_interval = s.ov_interval;
    s.ov_trans_interval_days = s.ov_interval_days;
    follow(s.ov_trans_next, s.ov_trans_last, ov_next, ov_last);
    follow(s.ov_precip_src_next, s.ov_precip_src_last, ov_next, ov_last);
    follow(s.ov_infil_src_next, s.ov_infil_src_last, s.infil_next_time, s.infil_last_time);
    if (s.first_order_reactions != 0) {
      follow(s.ov_uptake_src_next, s.ov_uptake_src_last, ov_next, ov_last);
      follow(s.ov_decay_src_next, s.ov_decay_src_last, ov_next, ov_last);
    }
    if (s.nutrients != 0) {
      follow(s.ov_nutr_src_next, s.ov_nutr_src_last, ov_next, ov_last);
      if (s.soil_con_trans != 0)
        follow(s.soil_nutr_src_next, s.soil_nutr_src_last, ov_next, ov_last);
    }
    // A point source starts the overland and infiltration clocks' last update at the start. The
    // copies made after this block read the members again and so pick up the moved times, while
    // those made before it keep the earlier ones.
    if (s.ov_point_source != 0) {
      s.ov_trans_next = start + s.ov_interval_days;
      s.ov_trans_last = start;
      s.ov_last_time = start;
      s.infil_last_time = start;
    }
    // Overland flow leaves either straight through the outlet or into explicit channels, so only
    // one of the two exchange clocks is set.
    if (s.chan_explicit == 0) {
      follow(s.ov_outlet_src_next, s.ov_outlet_src_last, s.ov_next_time, s.ov_last_time);
    } else {
      follow(s.ov_chan_lat_src_next, s.ov_chan_lat_src_last, s.ov_next_time, s.ov_last_time);
    }
    // Without soil-moisture accounting the soil column keeps the infiltration schedule.
    if (s.soil_con_trans != 0 && s.inf_moisture_state != 0) {
      follow(s.soil_trans_next, s.soil_trans_last, s.sm_next_time, s.sm_last_time);
    } else {
      follow(s.soil_trans_next, s.soil_trans_last, s.infil_next_time, s.infil_last_time);
    }
  }
  // Read from the members, not from ov_next and ov_last, so that the point-source change is
  // included.
  if (s.nutrients != 0) follow(s.nutr_ov_next, s.nutr_ov_last, s.ov_next_time, s.ov_last_time);
  if (s.ov_BMP != 0) {
    follow(s.bmp_next_time, s.bmp_last_time, s.ov_next_time, s.ov_last_time);
    s.bmp_interval = s.ov_interval;
    s.bmp_interval_days = s.ov_interval_days;
  }

  // The clock stands at its origin and the loop may begin.
  s.erosion_step_count = 0;
  s.infil_step_count = 0;
  s.channel_step_count = 0;
  s.step_count = 0;
  s.pass_count = 0;
  s.event_rain_read = 0;
  s.run_flag = 1;
  // Taken last, after a framework event may have replaced current_time, and together with the
  // zeroed step counts, so that step 0 falls on the actual start.
  s.clock_origin = s.current_time;
}

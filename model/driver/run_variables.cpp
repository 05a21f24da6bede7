// The job-control values of the project as the run variables of the time step, grid, output
// intervals, outlet and basin position.
#include <cmath>

#include "c_format.h"
#include "dates.h"
#include "model_state.h"
#include "run_mode.h"
#include "veska_sim.h"

namespace {

constexpr int64_t kTimeStepIsZero = 52;
constexpr int64_t kHydrographIntervalMissing = 55;
constexpr int64_t kOutletSlopeMissing = 56;
constexpr int64_t kBasinPositionMissing = 57;
constexpr int64_t kGmtOffsetMissing = 58;

// Run lengths and output intervals become date offsets and step counts: beyond the date
// arithmetic's field limit, in minutes (some 190 years), they would overflow it.
constexpr double kLongestMinutes = static_cast<double>(kDateFieldLimit);
// No cell of a watershed grid is wider than this many metres.
constexpr double kWidestCell = 1.0e6;

[[noreturn]] void refuse(err_struct& err, const std::string& text) {
  err.message << text;
  throw 400;
}

void check_finite(err_struct& err, const char* card, double value, const char* unit) {
  if (std::isfinite(value)) return;
  refuse(err, c_format("Error: %s %g is not a finite number of %s.\n", card, value, unit));
}

void check_at_most(err_struct& err, const char* card, double value, const char* unit,
                   double high) {
  if (value <= high) return;
  refuse(err, c_format("Error: %s %g %s is out of range: at most %g %s.\n", card, value, unit,
                       high, unit));
}

void check_minutes(err_struct& err, const char* card, int64_t minutes) {
  if (minutes >= 0 && minutes <= kDateFieldLimit) return;
  refuse(err, c_format("Error: %s %ld minutes is out of range: 0 to %ld minutes.\n", card,
                       minutes, kDateFieldLimit));
}

// The time and size cards, before any of them becomes a step count, a date or an area. The
// values that mean "not given" (0, a hydrograph interval of 0 or less) keep their meaning; a
// missing cell size is refused by the watershed mask reader.
void check_job_cards(err_struct& err, const tavrinjobcontrolrecord& job) {
  check_minutes(err, "TOT_TIME", job.tot_time);
  check_finite(err, "TIMESTEP", job.timestep, "seconds");
  if (job.tot_time > 0 && job.timestep > static_cast<double>(job.tot_time) * 60.0) {
    refuse(err, c_format("Error: TIMESTEP %g seconds is longer than the run (TOT_TIME %ld "
                         "minutes).\n",
                         job.timestep, job.tot_time));
  }
  check_at_most(err, "TIMESTEP", job.timestep, "seconds", kLongestMinutes * 60.0);
  check_finite(err, "ST_TIME_STEP", job.st_time_step, "seconds");
  check_at_most(err, "ST_TIME_STEP", job.st_time_step, "seconds", kLongestMinutes * 60.0);
  check_finite(err, "HYD_FREQ", job.hyd_freq, "minutes");
  check_at_most(err, "HYD_FREQ", job.hyd_freq, "minutes", kLongestMinutes);
  check_minutes(err, "MAP_FREQ", job.map_freq);
  check_finite(err, "GRIDSIZE", job.gridsize, "metres");
  check_at_most(err, "GRIDSIZE", job.gridsize, "metres", kWidestCell);
  if (job.gridsize < 0.0) {
    refuse(err, c_format("Error: GRIDSIZE %g metres is out of range: a cell size is greater "
                         "than 0.\n",
                         job.gridsize));
  }
}

}  // namespace

void veska_sim::main_prjvarinit() {
  main_var_struct& s = *state;
  tavrinjobcontrolrecord& job = s.job;
  check_job_cards(err, job);

  if (s.snow_calibrate != 0) {
    job.st_time_step = job.timestep;
    s.time_step = job.timestep;
    s.super_quiet = 1;
  }
  if (job.st_time_step < 0.01) {
    job.st_time_step = job.timestep;
    s.time_step = job.timestep;
  } else {
    s.time_step = job.timestep > job.st_time_step ? job.st_time_step : job.timestep;
  }
  if (s.time_step <= 0.001) throw kTimeStepIsZero;

  s.base_time_step = s.time_step;
  s.run_rows = job.rows;
  s.run_cols = job.cols;
  s.run_total_time = job.tot_time;

  double hyd_minutes = job.hyd_freq;
  if (hyd_minutes <= 0.0) {
    err.code = kHydrographIntervalMissing;
    err.stop = 0;
    err.main_err();
    hyd_minutes = 60.0;
  }
  s.hyd_interval_steps = static_cast<int64_t>((60.0 / s.time_step) * hyd_minutes);

  double map_minutes = static_cast<double>(job.map_freq);
  if (job.map_freq == 0) {
    map_minutes = 360.0;
    if (s.super_quiet == 0 && mpidata.GetMyId() == 0) {
      c_printf("Warning: Write solution time step not specified, defaulting to 6 hours.\n");
    }
  }
  s.map_interval_steps = static_cast<int64_t>((60.0 / s.time_step) * map_minutes);

  s.outlet_row = job.outrow;
  s.outlet_col = job.outcol;
  s.outlet_slope = job.outslope;
  if (s.outlet_slope < 1e-9) throw kOutletSlopeMissing;

  s.grid_size = job.gridsize;
  s.basin_latitude = job.latitude;
  s.basin_longitude = job.longitude;
  if (s.long_term != 0 && (s.basin_latitude < 0.01 || s.basin_longitude < 0.01)) {
    throw kBasinPositionMissing;
  }

  s.gmt_offset = job.gmt;
  s.gmt_given = job.gmt_flag;
  s.q_in_cfs = job.qout_cfs;
  s.quiet = job.quiet;
  if (s.long_term != 0 && s.gmt_given == 0) throw kGmtOffsetMissing;

  s.grid_rows = s.run_rows;
  s.grid_cols = s.run_cols;
}

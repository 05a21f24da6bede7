// The job-control values of the project as the run variables of the time step, grid, output
// intervals, outlet and basin position.
#include "c_format.h"
#include "model_state.h"
#include "run_mode.h"
#include "veska_sim.h"

namespace {

constexpr int64_t kTimeStepIsZero = 52;
constexpr int64_t kHydrographIntervalMissing = 55;
constexpr int64_t kOutletSlopeMissing = 56;
constexpr int64_t kBasinPositionMissing = 57;
constexpr int64_t kGmtOffsetMissing = 58;

}  // namespace

void veska_sim::main_prjvarinit() {
  main_var_struct& s = *state;
  tavrinjobcontrolrecord& job = s.job;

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

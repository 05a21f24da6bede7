#include <cstdio>
#include <cstring>

#include "c_format.h"
#include "elevation_series.h"
#include "model_state.h"
#include "project_reader.h"
#include "time_series.h"
#include "timers.h"
#include "veska_sim.h"

namespace {

// The mode arguments of the four control-file calibrations, whose runs are calibration-quiet.
bool is_calibration_switch(const char* mode) {
  if (mode == nullptr) return false;
  for (const char* calibration : {"-slm", "-ms", "-tr", "-mlsl"}) {
    if (std::strcmp(mode, calibration) == 0) return true;
  }
  return false;
}

}  // namespace

// The opening of the start-up sequence and the project file are built; the later stages are
// not, so the run flag stays clear and the time loop makes one pass.
void veska_sim::main_veska_init(const char* project_file, run_results* sink, const char* mode) {
  clock_start = get_time();
  err.code = 0;
  err.stop = 0;
  err.fatal = 0;

  state->calibration_quiet = is_calibration_switch(mode) ? 1 : 0;
  calib_quiet = state->calibration_quiet;

  if (sink != nullptr) {
    sink_owned = false;
    state->optimize = 1;
    state->calib_results = sink;
  }

  caReadTAVRINProject(project_file, state->options, state->job, state->precip, calib_quiet,
                      replace, *time_series, *elev_series);
  check_error();

  c_fprintf(stderr,
            "veska: the project file %s was read; the start-up stages after it are not built "
            "yet.\n",
            project_file != nullptr ? project_file : "");
}

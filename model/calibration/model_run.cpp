/*
 * Makes one model run for the calibration and collects what it produced. run_model_once writes the
 * parameter values of one slot to the model's input, calls the registered function in this
 * process, then reads the outputs into a simulation slot of the observations. The run function is
 * shared by the whole process, so set_calibration_model_run must come before the first run.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "calibration_core.h"

namespace {

// The in-process model run, set by the program entry (or a test).
calibration_model_run g_model_run = nullptr;

// Entries start at 1, so a table of size 5 ends at entry 4 whatever nobs says. NaN marks a value
// the run did not deliver, and it carries through any sum of squares that uses it.
void clear_slot(KALDControlFile& kcf, int64_t slot) {
  constexpr double kNotDelivered = std::numeric_limits<double>::quiet_NaN();
  const int64_t last = std::min<int64_t>(kcf.nobs, static_cast<int64_t>(kcf.obs.size()) - 1);
  for (int64_t i = 1; i <= last; ++i) {
    ObservationEntry& o = kcf.obs[i];
    if (slot == 0) o.sim0 = kNotDelivered;
    if (slot == 1) o.sim1 = kNotDelivered;
    if (slot == 2) o.sim2 = kNotDelivered;
  }
}

}  // namespace

void set_calibration_model_run(calibration_model_run run) { g_model_run = run; }

calibration_model_run get_calibration_model_run() { return g_model_run; }

int16_t run_model_once(KALDControlFile& kcf, char** argv, int64_t value_slot, int64_t output_slot,
                       const FileWrite& fw, FileWrite2& ins, int64_t& model_calls, bool poll_stop,
                       const std::function<void()>& counted) {
  const int64_t files =
      std::min<int64_t>(kcf.ninsfle, static_cast<int64_t>(kcf.instructions.size()) - 1);
  // A failed run must not leave the previous run's outputs to be read as its own.
  for (int64_t i = 1; i <= files; ++i) std::remove(kcf.instructions[i].outfle.c_str());
  GenerateValuesInput(kcf, value_slot);
  if (g_model_run == nullptr) {
    std::fputs("No in-process model run is set for the calibration.\n", stderr);
    return 1;
  }
  // argv[1] is read only when argv[0] exists; the null that ends a bare argument list becomes an
  // empty mode.
  const char* mode = argv != nullptr && argv[0] != nullptr ? argv[1] : nullptr;
  g_model_run(kcf.project_file.c_str(), mode != nullptr ? mode : "");
  // Buffered output must reach the files before the command or the readers below look at them.
  std::fflush(nullptr);
  if (!kcf.postrun_command.empty()) {
    const int ignored = std::system(kcf.postrun_command.c_str());
    (void)ignored;
  }
  ++model_calls;
  if (counted) counted();
  clear_slot(kcf, output_slot);
  for (int64_t i = 1; i <= files; ++i) ModelCommandLineOutput(kcf, fw, i, output_slot, ins);
  if (poll_stop) CheckSTPFile();
  return 0;
}

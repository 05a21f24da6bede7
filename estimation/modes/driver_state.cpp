/*
 * Carries the driver's progress lines, its traffic with the two register files, and its batches of
 * model runs. A batch follows a fixed order: store_run puts each parameter set in the register,
 * run_batch tags and executes the runs, and retrieve_run brings a chosen one back. driver_exit
 * comes last, because it closes the registers the other functions use.
 */
#include "driver_state.h"

#include <algorithm>
#include <cstdio>

#include "case_name.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "run_manager_state.h"
#include "run_scheduler.h"
#include "svd_assist_mode.h"
#include "unit_table.h"

namespace kald {

DriverLines::DriverLines() : record_(kalddata.irec) {}

void DriverLines::record(std::string_view layout, std::initializer_list<EditValue> values) {
  record_.put(layout, values);
}

// Screen errors are dropped on purpose; finish() answers for the run record alone.
void DriverLines::screen(std::string_view layout, std::initializer_list<EditValue> values) {
  (void)edit_write(stdout, layout, values);
}

void DriverLines::both(std::string_view layout, std::initializer_list<EditValue> values) {
  record(layout, values);
  screen(layout, values);
}

void DriverLines::record_text(std::string_view line) { record_.text(line); }

void DriverLines::screen_text(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void DriverLines::both_text(std::string_view line) {
  record_text(line);
  screen_text(line);
}

void rmr_text(std::string_view line) { (void)kald_units().write_line(kalddata.irmr, line); }

std::int32_t store_run(DriverState& state, std::int32_t i, const KaldArray<double>& values) {
  int flag = 0;
  store_parallel_register_(flag, kalddata.npar, state.parameters, i, values,
                           kalddata.parregfile.view());
  return flag == 0 ? 0 : 1;
}

std::int32_t retrieve_run(DriverState& state, std::int32_t i) {
  int flag = 0;
  retrieve_parallel_register_(flag, kalddata.npar, state.parameters, i, kalddata.pval,
                              kalddata.parregfile.view());
  // Outputs are read only after the parameters arrived. If this second read fails, kalddata.pval
  // has already been handed to the first, so the caller must not assume it still holds the former
  // values.
  if (flag == 0) {
    retrieve_parallel_register_(flag, kalddata.nobs, state.observations, i, state.modval,
                                kalddata.obsregfile.view());
  }
  return flag == 0 ? 0 : 1;
}

std::int32_t run_batch(DriverState& state, std::int32_t n, std::int32_t reason, bool& stop_two,
                       std::int32_t first_tagged, std::int32_t accept_failed,
                       std::int32_t reference_runs) {
  stop_two = false;
  // A batch never holds more runs than the tables were sized for.
  if (n < 1 || n > qorkald.runcom.upper()) {
    kalddata.errmsg = "Parallel run management error: batch exceeds the run tables.";
    return 1;
  }
  // Runs before first_tagged keep the tags they were given when stored. With first_tagged 4 and n
  // 10, runs 4 to 10 are tagged; n + 1 tags none.
  for (std::int32_t k = std::max(1, first_tagged); k <= n; ++k) {
    qorkald.runcom(k) = 1;
    qorkald.irefobs_runcom(k) = 0;
    qorkald.run_reason(k) = reason;
  }
  std::int32_t flag = 0;
  // Mode 1 keeps the results of the batch in progress in <case>.prf; mode 2 first takes back
  // those an interrupted run had received, for the batch that a restart begins with.
  std::int32_t restart_mode = kalddata.rstfle == 1 ? 1 : 0;
  if (restart_mode == 1 && (state.slave_restart != 0 || state.p1_batch_restart != 0))
    restart_mode = 2;
  // Clearing both marks lets only the first batch after a restart use mode 2.
  state.slave_restart = 0;
  state.p1_batch_restart = 0;
  // Lambda trials and the final run are never a restart's first batch; their key keeps their
  // results from being taken for the Jacobian runs of the same iteration.
  const std::int32_t batch_key =
      (reason == -1 || reason == -2) ? -1 - state.iteration_number : state.iteration_number;
  // For reasons -1 and -2 the key is negative: iteration 3 gives -4, and iteration 0 gives -1
  // rather than a 0 that would clash with its Jacobian batch.
  runmaster_(state.parameters, state.observations, n, flag, restart_mode, kalddata.iptf, batch_key,
             case_file(".prf"), 0, state.obs_work, accept_failed, 1, state.fail_count,
             reference_runs, state.slow_fac);
  // A run manager failure takes precedence over a stop request, and stop_two can become true only
  // when the batch returns 0.
  if (flag != 0) return flag;
  if (sstop == 1) return driver_stopped;
  stop_two = sstop == 2;
  return 0;
}

// The two tests must stay exclusive, or a success turned into 0 would then become 2. Other values,
// such as driver_stopped, pass through unchanged.
std::int32_t driver_exit(DriverState& state, std::int32_t flag) {
  if (flag == driver_done)
    flag = 0;
  else if (flag == driver_unset)
    flag = 2;
  for (KaldArray<double>* a :
       {&state.modval, &state.group_phi, &state.obs_work, &state.group_target_multiplier,
        &state.previous_group_target_multiplier}) {
    a->deallocate();
  }
  state.fail_count.deallocate();
  release_svd_assist();
  state.parameters.close(true);
  state.observations.close(true);
  return flag;
}

}  // namespace kald

#include "driver_sequence.h"

#include <cstdio>
#include <string>

#include "case_name.h"
#include "driver_startup.h"
#include "driver_state.h"
#include "file_opening.h"
#include "initial_runs.h"
#include "iteration_loop.h"
#include "kalddata.h"
#include "linked_model.h"
#include "model_interface_state.h"
#include "output_file_names.h"
#include "parallel_run_setup.h"
#include "regularisation_mode.h"
#include "run_manager_state.h"
#include "run_record.h"
#include "template_precision.h"
#include "unit_table.h"
#include "upgrade_solution.h"

namespace kald {

namespace {

// The entry work: the register files taken first, so that a second estimation in this folder
// stops before it deletes anything of the first; then the stop and message files.
std::int32_t enter_driver(DriverState& state) {
  KaldData& d = kalddata;
  if (open_run_register(state) != 0) return 1;
  int flag = 0;
  delfile1_(flag, "kald.stp", d.cline.span());
  if (flag != 0) return 2;
  delfile1_(flag, "kald.mmf", d.cline.span());
  if (flag != 0) return 2;
  d.cline = "";
  d.errmsg = "";
  d.errmsg_add = "";
  modcal[1] = modcal[2] = modcal[3] = 0;
  pperr() = PperrBlock{};
  sstop = 0;
  qorkald.qor_run_start_count = 0;
  normalise_recorded_settings(d);
  return 0;
}

std::int32_t start_up(DriverState& state, OptimisationState& opt, std::string_view version,
                      std::string_view title) {
  KaldData& d = kalddata;
  if (check_settings_and_switches(state, title) != 0) return 1;
  if (std::int32_t f = name_and_clean_output_files(state); f != 0) return f;
  if (std::int32_t f = check_model_substitution(); f != 0) return f;
  if (std::int32_t f = start_parallel_runs(state); f != 0) return f;
  announce_run_mode(state);
  if (std::int32_t f = open_record_files(state, version); f != 0) return f;
  if (std::int32_t f = derive_run_settings(state, opt); f != 0) return f;
  if (std::int32_t f = open_solver_record_file(state); f != 0) return f;
  if (check_group_targets(state) != 0) return 1;
  if (check_regularisation_groups(state) != 0) return 1;
  if (round_to_template_precision(state.templates) != 0) return 1;
  if (std::int32_t f = write_parallel_settings(state); f != 0) return f;
  if (std::int32_t f = size_batch_tables(state); f != 0) return f;
  // A restart continues the opening part of the run record it already has.
  if (state.restart_kind != 0) return 0;

  RunRecordValues values = run_record_values(d);
  values.regularisation = state.regularisation_active;
  values.factor_limit = state.facparmax_given;
  values.increment_bound = state.increment_bound;
  // The prediction's stored weight is already zero here: its control-file weight is kept apart.
  values.predictive_noise_weight = state.prediction_weight;
  int flag = 0;
  wrtall_(flag, values);
  if (flag != 0) return 2;
  (void)kald_units().flush(d.irec);
  return 0;
}

}  // namespace

void run_estimation_driver(std::int32_t& ifail, std::string_view version, std::string_view title) {
  DriverState state;
  OptimisationState opt;
  std::int32_t flag = enter_driver(state);
  if (flag == 0) flag = start_up(state, opt, version, title);
  if (flag == 0) flag = prepare_covariance_matrices();
  if (flag == 0) flag = prepare_regularisation_weights(state);
  // A resumed run takes its state from the restart data instead of the initial runs.
  if (flag == 0 && state.restart_kind == 0) flag = make_initial_runs(state);
  if (flag == 0) flag = run_optimisation(state, opt);
  if (kalddata.ms_status != 0) modsub_fin_();
  ifail = driver_exit(state, flag);
}

}  // namespace kald

// The estimation driver's own state: what lives from start-up through the iterations, the
// work arrays of the run, the two register files and the run door through which every batch
// of model runs passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kald_array.h"
#include "matrix_writers.h"
#include "pareto_mode.h"
#include "predictive_state.h"
#include "run_register.h"
#include "template_writer.h"

namespace kald {

// Flag values inside the driver: `driver_done` is a successful end (0 at the exit), a failure
// path that sets nothing leaves `driver_unset` (2 at the exit).
inline constexpr std::int32_t driver_done = 9999;
inline constexpr std::int32_t driver_unset = 0;
inline constexpr std::int32_t driver_stopped = -1;

// First record: iteration (0 at a fresh start, negative after a normal end), NESPAR, the
// predictive-analysis, regularisation and SVD-assist flags, P1START and IXC_DIM.
using RestartHeader = std::array<std::int32_t, 7>;
enum RestartHeaderField : std::size_t {
  header_iteration,
  header_nespar,
  header_prediction,
  header_regularisation,
  header_svda,
  header_p1start,
  header_ixc_dim
};

// The two lines that explain a termination code.
struct TerminationText {
  std::string first;
  std::string second;
};

struct DriverState {
  // Across iterations.
  std::int32_t iteration_number = 0;
  double marquardt_lambda = 0.0;
  double current_phi = 0.0;
  double lowest_phi = 0.0;
  std::int32_t lowest_phi_iteration = 0;
  std::vector<double> lowest_phi_history;
  std::int32_t small_change_count = 0;
  std::int32_t termination_code = 0;
  std::string termination_text;
  std::int32_t regularisation_active = 0;
  std::int32_t prediction_active = 0;

  // Restart state.
  std::int32_t restart_kind = 0;
  std::int32_t jacobian_restart = 0;
  std::int32_t slave_restart = 0;
  std::int32_t rrf_record_index = 0;
  std::int32_t jacobian_available = 0;   // 2: this iteration's Jacobian comes from <case>.jac
  std::int32_t keep_jst_once = 0;        // the next rewrite of <case>.rst leaves <case>.jst alone
  std::int32_t p1_batch_restart = 0;     // the repeated initial /p1 batch goes out with mode 2
  RestartHeader restart_header{};        // first record of <case>.rst as read at start-up
  double saved_reg_weight_factor = 0.0;  // from the weight-factor record, when present
  bool saved_reg_weight_factor_read = false;

  // Modes set up at start-up.
  std::int32_t inverse_weight_count = 0;
  std::vector<std::int32_t> inverse_weight_prior_row;   // per parameter (p - 1); 0 when none
  std::vector<std::int32_t> regularisation_group_flag;  // per observation group (g - 1)
  std::vector<double> reg_group_adjust_ratio;           // per observation group (g - 1)
  std::int32_t prediction_direction = 0;                // -1 minimise, 1 maximise
  double prediction_weight = 0.0;
  std::vector<double> prediction_work;  // NPREDSTP + NPAR + 100 NOBS + 303
  PredictiveState predictive;           // predictive analysis
  double reg_weight_factor = 0.0;
  double base_phimlim = 0.0;
  double phimaccept_ratio = 0.0;
  std::int32_t weight_factor_iteration_limit = 0;

  // Regularisation mode: the factor found by the iteration's search, the split of the current
  // phi (regularisation part at unit factor), the best result with the factor and weights in
  // force then (first weight below -1e35: not saved) and its two histories beside
  // lowest_phi_history, the inverse-weight memory and the weight-adjustment state.
  double new_reg_weight_factor = 0.0;
  double current_phi_meas = 0.0;
  double current_phi_reg = 0.0;
  double lowest_phi_meas = 0.0;
  double lowest_phi_reg = 0.0;
  double lowest_phi_weight_factor = 0.0;
  std::vector<double> lowest_phi_weights;  // rows 1..nxrow at r - 1
  std::vector<double> lowest_meas_history;
  std::vector<double> lowest_reg_history;
  std::vector<double> iw_base_weight;           // single-precision values
  std::vector<double> iw_relative_sensitivity;  // per parameter (p - 1), single precision
  double mean_relative_sensitivity = 0.0;
  std::vector<double> reg_row_reference_weight;  // per regularisation row, in row order
  double last_recalc_weight_factor = 1.0;

  // Settings derived at start-up.
  std::int32_t absolute_limit_count = 0;
  std::int32_t reference_run_count = 1;
  std::int32_t svda_boundscale = 0;
  std::int32_t icov_saved = 0;
  std::int32_t icor_saved = 0;
  std::int32_t ieig_saved = 0;
  double facparmax_given = 0.0;  // FACPARMAX as the control file gives it, for the record

  // Derivative state.
  std::int32_t derivative_state = 0;
  std::int32_t derivative_switch_allowed = 0;
  std::int32_t always_2_group_seen = 0;
  std::int32_t split_slope_active = 0;
  std::vector<std::int32_t> increment_bound;  // per parameter group (element g - 1)

  // Parallel runs.
  double slow_fac = 2.5;
  std::int32_t batch_setting = 1;
  std::int32_t parallel_lambdas = 0;
  std::int32_t batch_capacity = 0;
  std::int32_t batch_run_count = 0;

  // Iteration loop and termination: the lambda trials of the iteration whose runs succeeded and
  // failed, the flag that the residuals file is written once more before the final phase, the
  // iteration that switched to higher-order derivatives, whether this run wrote the Jacobian
  // file, and J^T Q J of that Jacobian (nespar x nespar, empty until formed).
  std::int32_t successful_trials = 0;
  std::int32_t failed_trials = 0;
  std::int32_t rei_before_final = 0;
  std::int32_t switch_iteration = -1;
  std::int32_t jco_written = 0;
  std::vector<double> saved_normal;

  // Work arrays of the run: model outputs (NXROW), group contributions (NOBSGP + 1), previous
  // parameter values for the parameter table, the run manager's per-batch work tables.
  KaldArray<double> modval;
  KaldArray<double> group_phi;
  KaldArray<double> obs_work;
  KaldArray<std::int32_t> fail_count;
  KaldArray<double> group_target_multiplier;
  KaldArray<double> previous_group_target_multiplier;

  // The template fields measured at start-up, through which derivative runs are rounded.
  template_tables templates;

  // The register files, opened (and so locked) at driver entry and closed with deletion by the
  // common exit.
  run_register parameters;
  run_register observations;

  // Pareto mode: the weight schedule, the base weights and the values of the record sets.
  ParetoState pareto;

  // Observation re-referencing, kept for the restart data only: the outputs against which the
  // last Jacobian step took command 1's derivatives, per command (NOBS each, command by command)
  // the outputs of its reference run, a one-byte flag per command that had one, and its run
  // number in the batch (0 for none).
  std::vector<double> reference_outputs;
  std::vector<double> command_reference_outputs;
  std::vector<char> reference_commands;
  std::vector<std::int32_t> reference_runs;
};

// Progress lines of the driver: the run record (checked; message 26 when a write fails), the
// screen, or both with the same text, record first.
class DriverLines {
 public:
  DriverLines();
  void both(std::string_view layout, std::initializer_list<EditValue> values = {});
  void record(std::string_view layout, std::initializer_list<EditValue> values = {});
  void screen(std::string_view layout, std::initializer_list<EditValue> values = {});
  void both_text(std::string_view line);
  void record_text(std::string_view line);
  void screen_text(std::string_view line);
  // 0, or 2 with message 26 formed.
  std::int32_t finish() const { return record_.finish() == 0 ? 0 : 2; }

 private:
  RecordLines record_;
};

// A line of the run management record.
void rmr_text(std::string_view line);

// One batch of runs 1..n through the run manager, whose parameter vectors are in the register
// already: the tags of runs first_tagged..n set to `reason` with command line 1 (earlier runs
// were tagged where they were formed), `runmaster_`, the stop value. 0, a failure flag, or
// `driver_stopped`; `stop_two` is set for a stop value of 2. `accept_failed` 1 lets failed runs
// come back with failure values (LAMFORGIVE trials). `reference_runs` leading observation
// re-referencing runs are waited for before the rest (obsreref_N).
std::int32_t run_batch(DriverState& state, std::int32_t n, std::int32_t reason, bool& stop_two,
                       std::int32_t first_tagged = 1, std::int32_t accept_failed = 0,
                       std::int32_t reference_runs = 0);

// Stores `values` as run i of the parameter register: 0, or 1 with the message.
std::int32_t store_run(DriverState& state, std::int32_t i, const KaldArray<double>& values);

// Reads run i back into the current parameter values and `state.modval`: 0, or 1.
std::int32_t retrieve_run(DriverState& state, std::int32_t i);

// The common exit: the flag normalised (9999 -> 0, 0 -> 2), the work arrays freed, the register
// files closed and deleted.
std::int32_t driver_exit(DriverState& state, std::int32_t flag);

}  // namespace kald

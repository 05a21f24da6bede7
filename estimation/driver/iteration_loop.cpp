#include "iteration_loop.h"

#include <algorithm>
#include <string>

#include "automatic_user_intervention.h"
#include "case_name.h"
#include "final_run.h"
#include "held_parameters.h"
#include "iteration_record.h"
#include "jacobian_step.h"
#include "kalddata.h"
#include "lambda_search.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "resolution_data.h"
#include "restart_data.h"
#include "run_messages.h"
#include "svd_assist_mode.h"
#include "termination.h"

namespace kald {

namespace {

bool any_glued(const OptimisationState& opt) {
  return std::find(opt.bound_stick_count.begin(), opt.bound_stick_count.end(), -1) !=
         opt.bound_stick_count.end();
}

// The state before the first iteration.
void initialise_loop(DriverState& state) {
  state.lowest_phi = state.current_phi;
  state.lowest_phi_iteration = 0;
  std::fill(state.lowest_phi_history.begin(), state.lowest_phi_history.end(), 1.0e300);
  state.switch_iteration = -1;
  state.marquardt_lambda = kalddata.rlambda1;
  state.small_change_count = 0;
  state.iteration_number = 0;
  regularisation_after_initial_run(state);
  start_prediction_tracking(state);
}

// Back to the parameters of the lowest phi, when the derivatives switched after an iteration
// that did not improve them.
void restore_lowest(DriverState& state) {
  KaldData& d = kalddata;
  for (std::int32_t j = 1; j <= d.npar; ++j) d.pval(j) = d.pval_o(j);
  for (std::int32_t i = 1; i <= d.nxrow; ++i) state.modval(i) = d.modval_o(i);
  state.small_change_count =
      std::max(0, state.small_change_count - (state.iteration_number - state.lowest_phi_iteration));
  state.current_phi = state.lowest_phi;
  restore_regularisation_best(state);
}

// Top of an iteration, up to the header: 0 to go on, or a flag; `ends` when NOPTMAX 0 ends the
// loop here.
std::int32_t top_of_iteration(DriverState& state, OptimisationState& opt, bool& ends) {
  const KaldData& d = kalddata;
  ends = false;
  ++state.iteration_number;
  state.successful_trials = 0;
  state.failed_trials = 0;
  // A resumed run reads back here the state that the rest of the iteration works on.
  if (std::int32_t f = restart_data_at_iteration_top(state, opt); f != 0) return f;
  if (d.kaldmode != 4) {
    if (std::int32_t f =
            write_interim_residuals(case_file(".rei"), state.iteration_number, 0, state.modval);
        f != 0) {
      return f;
    }
  }
  if (std::int32_t f = write_parameter_history(state.iteration_number - 1); f != 0) return f;
  if (d.ifinstopflag != 0) {
    state.termination_code = 3;
    state.rei_before_final = 0;
    ends = true;
    return 0;
  }
  if (std::int32_t f = write_iteration_header(state); f != 0) return f;
  return begin_iteration(state, opt);
}

// The Jacobian and the lambda search of an iteration, repeated when the derivatives switch for
// want of a usable upgrade.
std::int32_t search_iteration(DriverState& state, OptimisationState& opt,
                              LambdaSearchResult& result) {
  const KaldData& d = kalddata;
  opt.sensitivities_to_file = state.jacobian_available != 2;
  for (bool repeated = false;; repeated = true) {
    const bool jacobian_from_file = state.jacobian_available == 2;
    std::int32_t f = jacobian_step(state, opt);
    if (f != 0 || state.termination_code != 0) return f;
    if (state.iteration_number == 1 || d.noptmax < 0) keep_normal_matrix(state);
    f = regularisation_block(state, opt, jacobian_from_file);
    if (f != 0 || state.termination_code != 0) return f;
    if (!repeated) {
      const double factor = state.regularisation_active != 0 ? state.new_reg_weight_factor : 0.0;
      if (f = append_weight_factor_record(state, factor); f != 0) return f;
      if (opt.sensitivities_to_file) {
        if (f = write_sensitivity_header(state, any_glued(opt)); f != 0) return f;
      }
    }
    if (f = apply_new_weight_factor(state); f != 0) return f;
    if (f = read_hold_file(state, opt); f != 0) return f;
    if (d.noptmax != -1 && d.noptmax != -2) announce_upgrade_testing();
    result = LambdaSearchResult{};
    f = lambda_search(state, opt, false, result);
    if (f != 0 || state.termination_code != 0 || !result.repeat_iteration) return f;
  }
}

// Acceptance of the best trial and the record of the end of the iteration; `switched` tells
// whether the derivatives switched in it.
std::int32_t finish_iteration(DriverState& state, OptimisationState& opt,
                              const LambdaSearchResult& result, bool& switched) {
  KaldData& d = kalddata;
  const double starting_phi = state.current_phi;
  const double starting_meas = state.current_phi_meas;
  if (result.any_success) state.current_phi = result.best_phi;
  const ParameterChanges changes = largest_parameter_changes(opt.start_pval, d.pval);
  count_small_change(state, changes.relative);
  const bool improved = keep_lowest_phi(state);
  if (std::int32_t f = write_end_of_iteration_files(state, improved); f != 0) return f;
  note_base_parameters_due(state, improved);
  if (std::int32_t f = write_resolution_data(state, opt); f != 0) return f;
  bool back_to_lowest = false;
  // Regularisation mode compares the measurement objective functions.
  const bool regularisation = state.regularisation_active != 0;
  if (std::int32_t f =
          derivative_switch_test(state, opt, regularisation ? starting_meas : starting_phi,
                                 regularisation ? state.current_phi_meas : state.current_phi,
                                 result.any_success, back_to_lowest);
      f != 0) {
    return f;
  }
  switched = state.switch_iteration == state.iteration_number;
  if (back_to_lowest) restore_lowest(state);
  if (d.verboserec == 1) {
    int flag = 0;
    prmwrt_(flag, d.irec, d.npar, d.apar, d.pval, opt.start_pval);
    if (flag != 0) return 2;
  }
  if (switched) return 0;
  return write_largest_changes(changes);
}

}  // namespace

std::int32_t run_optimisation(DriverState& state, OptimisationState& opt) {
  // A resumed run takes its loop state from the restart data at the top of the iteration.
  if (state.restart_kind == 0) {
    initialise_loop(state);
    state.termination_code = initial_run_tests(state);
  }
  while (state.termination_code == 0) {
    bool ends = false;
    if (std::int32_t f = top_of_iteration(state, opt, ends); f != 0) return f;
    if (ends) break;
    LambdaSearchResult result;
    if (std::int32_t f = search_iteration(state, opt, result); f != 0) return f;
    if (state.termination_code != 0) break;
    if (std::int32_t f = automatic_user_intervention(state, opt, result); f != 0) return f;
    clear_automatic_holds(opt.holds);
    if (state.termination_code != 0) break;
    bool switched = false;
    if (std::int32_t f = finish_iteration(state, opt, result, switched); f != 0) return f;
    state.termination_code = end_of_iteration_tests(state, switched);
  }
  if (std::int32_t f = termination_report(state); f != 0) return f;
  return final_phase(state, any_glued(opt));
}

}  // namespace kald

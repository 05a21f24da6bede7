/*
 * Closes an estimation in the order that `final_phase` fixes: last model run, final weights,
 * history lines, final results, screen lines, restart mark. The steps share `kalddata`, whose
 * `pval_o` and `modval_o` hold the optimised parameters and their outputs, and the `DriverState`
 * of the run. A step that reports a failure ends the phase at once, so later outputs are not
 * written from incomplete results.
 */
#include "final_run.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"
#include "covariance_rotation.h"
#include "final_results.h"
#include "instruction_reader.h"
#include "iteration_record.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "model_run.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "restart_data.h"
#include "run_manager_state.h"
#include "svd_assist_mode.h"
#include "unit_table.h"

namespace kald {

namespace {

// Marks a normal matrix that was never formed.
constexpr double not_formed = -1.0e30;

// The last run on the master itself: the model input files, the command and the outputs.
std::int32_t run_on_master(DriverState& state) {
  KaldData& d = kalddata;
  std::fputs(" Doing last run on MASTER\n", stdout);
  std::fflush(stdout);
  KaldArray<double> values;
  KaldArray<double> outputs;
  if (!kald_allocate(values, 1, std::max(1, d.npar)) ||
      !kald_allocate(outputs, 1, std::max(1, d.nobs))) {
    return 1;
  }
  // The optimised set `pval_o` goes into a local array, so the model run works on a copy and the
  // stored optimum is not touched.
  for (std::int32_t j = 1; j <= d.npar; ++j) values(j) = d.pval_o(j);
  instruction_set set;
  int flag = 0;
  int skipped = 0;
  std::int32_t runcode = 0;
  // The final run is never repeated: its failure is reported as it is.
  const int repeat = 0;
  model_(flag, skipped, values, runcode, outputs, state.templates, set, d.comlin(1).view(), repeat,
         0);
  return flag;
}

// F2: the last model run with the optimised parameters.
std::int32_t last_run(DriverState& state) {
  KaldData& d = kalddata;
  DriverLines lines;
  rmr_text("");
  rmr_text(" RUNNING MODEL ONE LAST TIME WITH BEST PARAMETERS  -----> ");
  lines.screen_text("");
  lines.screen_text(" Running model one last time with best parameters.....");
  // Returns success, so the statistics and final results are still written although the model was
  // not run.
  if (d.lastrun == 0) {
    lines.screen_text(" Last model run not undertaken as LASTRUN control variable set to 0.");
    return 0;
  }
  // The set is stored as run 1 whichever way it is then run: on the master itself when
  // `qorlastloc` is set, otherwise as a batch of one through the run manager.
  if (store_run(state, 1, d.pval_o) != 0) return 1;
  if (qorkald.qorlastloc != 0) {
    if (std::int32_t f = run_on_master(state); f != 0) return f;
  } else {
    std::fflush(stdout);
    bool stop_two = false;
    // The stop file is not read after the last run.
    const std::int32_t f = run_batch(state, 1, -2, stop_two);
    // A stop during the last run is not handed on as `driver_stopped`; the phase goes on to record
    // the results it already has.
    if (f != 0 && f != driver_stopped) return f;
  }
  lines.record_text("");
  lines.record_text("    The model has been run one final time using best parameters. ");
  lines.record_text("    Thus all model input files contain best parameter values, and model ");
  lines.record_text("    output files contain model results based on these parameters.");
  return lines.finish();
}

// F3.6: the final results through their writer.
std::int32_t final_results(DriverState& state, bool glued) {
  const KaldData& d = kalddata;
  // At least 1, so that the matrices below have a first element to carry the mark even when no
  // parameter is estimated.
  const std::int32_t n = std::max(1, d.nespar);
  std::vector<double> lower(static_cast<std::size_t>(std::max(1, d.npar)), 0.0);
  std::vector<double> upper(lower.size(), 0.0);
  std::vector<double> saved = state.saved_normal;
  // A saved normal matrix counts only if it has the full size, for example 9 values for 3
  // estimated parameters. Otherwise zeros of that size take its place, with the first element
  // marked as never formed.
  if (saved.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
    saved.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    saved[0] = not_formed;
  }
  std::vector<double> work(saved.size(), 0.0);
  work[0] = not_formed;
  const std::size_t groups = static_cast<std::size_t>(std::max(1, d.nobsgp));
  std::vector<int> regularisation_groups(groups, 0);
  std::vector<double> group_phi(groups, 0.0);
  std::vector<double> group_factor(groups, 1.0);
  bool targets = false;
  // The vectors count groups from 0 and the arrays from 1, so element 0 describes group 1. A group
  // without a multiplier keeps the factor 1.0, and one beyond the flag list keeps the flag 0.
  for (std::size_t g = 0; g < groups && g < state.regularisation_group_flag.size(); ++g) {
    regularisation_groups[g] = state.regularisation_group_flag[g];
    const auto k = static_cast<std::int32_t>(g + 1);
    if (state.group_target_multiplier.contains(k))
      group_factor[g] = state.group_target_multiplier(k);
    // A target above -1.0e35 is a real one; a single such group is enough to set `targets`.
    targets = targets || (d.gtarg.contains(k) && d.gtarg(k) > -1.0e35);
  }

  FinalResultsInput in;
  in.iteration = state.iteration_number;
  in.phi = state.lowest_phi;
  // The Jacobian file is announced only when saving is switched on and one was in fact written.
  in.optimal_jacobian = d.jcosave == 1 && state.jco_written != 0 ? 1 : 0;
  if (in.optimal_jacobian != 0) in.jacobian_file = case_file(".jco");
  in.lower = lower;
  in.upper = upper;
  in.saved_normal = saved;
  in.saved_ld = n;
  in.normal_work = work;
  in.work_ld = n;
  in.covariance_groups = d.numcov;
  in.glued = glued ? 1 : 0;
  in.regularisation_groups = regularisation_groups;
  in.memsave = d.memsave == 1 ? 1 : 0;
  in.some_regularisation =
      d.svdmode != 0 || d.lsqrmode != 0 || state.regularisation_active != 0 ? 1 : 0;
  in.regularisation = state.regularisation_active;
  in.weight_factor = state.lowest_phi_weight_factor;
  in.phi_measured = state.lowest_phi_meas;
  // Group targets alone do not count as adjusted weights; regularisation has to be active too.
  in.weights_adjusted = state.regularisation_active != 0 && targets ? 1 : 0;
  in.group_phi = group_phi;
  in.group_factor = group_factor;
  // Outside predictive analysis these fields keep the defaults of their type.
  if (state.prediction_active != 0) {
    in.prediction_group = prediction_group_index();
    in.prediction_weight = state.prediction_weight;
    in.predictive_error = state.predictive.extreme_error;
    in.predictive_error_phi = state.predictive.extreme_noise_phi;
  }
  int status = 0;
  wrtfin_(status, in);
  if (status == 0) return 0;
  // The two sides number their failures differently: the writer's 2 becomes 1 here, and its other
  // nonzero values become 2.
  return status == 2 ? 1 : 2;
}

// F4: where the user finds what.
void closing_screen_lines(const DriverState& state) {
  // The record and sensitivity files are flushed before the screen names them, so that a user who
  // opens them at once finds what was written so far.
  const KaldData& d = kalddata;
  (void)kald_units().flush(d.irec);
  (void)kald_units().flush(d.isns);
  DriverLines lines;
  write_prediction_result(state, lines);
  const auto see = [&](std::string_view suffix, std::string_view what) {
    const std::string name = case_file(suffix);
    flenme() = name;
    lines.screen_text(" See file " + name + std::string(what));
  };
  lines.screen_text("");
  see(".rec", " for full run details.");
  see(".sen", " for parameter sensitivities.");
  if (d.kaldmode != 4) {
    see(".seo", " for observation sensitivities.");
    see(".res", " for residuals.");
    bool covariance = false;
    // One covariance group with observations is enough. Without groups the loop does not run and
    // the rotated residuals are not mentioned.
    for (std::int32_t k = 1; k <= d.numcov; ++k) covariance = covariance || d.nobscov(k) > 0;
    if (covariance) see(".rsr", " for rotated residuals.");
  }
  if (d.svdmode != 0) see(".svd", " for history of SVD process.");
  std::fflush(stdout);
}

}  // namespace

std::int32_t final_history_lines(const DriverState& state) {
  KaldData& d = kalddata;
  if (!history_files_requested() || d.noptmax == -1 || state.termination_code == 10) return 0;
  if (std::int32_t f = write_parameter_history(state.iteration_number); f != 0) return f;
  // The run ended with code 3 and the stop flag set, so the line is written for iteration 0 from
  // the current outputs and not from the optimised ones.
  if (state.termination_code == 3 && d.ifinstopflag != 0) {
    const double prior = d.nprior > 0 ? outputs_objective(state.modval, 4) : 0.0;
    return write_objective_history(0, state.current_phi, prior);
  }
  KaldArray<double> outputs;
  if (!kald_allocate(outputs, 1, std::max(1, d.nxrow))) return 1;
  // The prior-information calculation below writes into these rows. It gets a copy so that the
  // stored optimised outputs stay as they are.
  for (std::int32_t i = 1; i <= d.nxrow; ++i) outputs(i) = d.modval_o(i);
  if (d.nprior > 0) {
    int flag = 0;
    prrclc_(flag, d.npar, d.nobs, d.nxrow, d.nespar, first(d.pval, d.npar), first(d.itrans, d.npar),
            std::span<double>(outputs.data(), static_cast<std::size_t>(d.nxrow)), d.x,
            d.cline.span(), first(d.scale, d.npar), 0, {});
    if (flag != 0) return 2;
  }
  // Mode 1 gives the whole objective function, mode 4 the prior-information part alone.
  double phi = outputs_objective(outputs, 1);
  // The noise term of the optimised set is part of its objective function.
  if (state.prediction_active != 0 && d.prednoise > 0) phi += state.predictive.extreme_noise_phi;
  const double prior = d.nprior > 0 ? outputs_objective(outputs, 4) : 0.0;
  return write_objective_history(state.iteration_number, phi, prior);
}

std::int32_t final_phase(DriverState& state, bool glued) {
  KaldData& d = kalddata;
  DriverLines lines;
  // With NOPTMAX at zero the last run is skipped, but all the recording below still takes place.
  if (d.noptmax != 0) {
    // The order of the tests matters: an SVD-assisted run is finished in its own way whatever the
    // mode or termination code, and only what is left at the end reaches `last_run`.
    if (d.svda == 1) {
      // The model cannot run with the optimised super parameters; the base values stand in.
      if (finish_svd_assist_run(state) != 0) return 1;
    } else if (d.kaldmode == 4) {
      // Pareto mode never runs the model one last time.
    } else if (state.termination_code == 10) {
      lines.screen_text("");
      lines.screen_text(
          " Cannot run model one last time with optimised parameter values when stopping");
      lines.screen_text(" Parallel KALD manually. Use VASKIN utility with KALD to run model once ");
      lines.screen_text(" with optimised parameters.");
    } else if (std::int32_t f = last_run(state); f != 0) {
      return f;
    }
  }
  flenme() = case_file(".rec");
  if (d.kaldmode != 4) {
    lines.screen_text("");
    lines.screen_text(" Recording run statistics .....");
    std::fflush(stdout);
  }
  // The weights have to be in place before the history lines and the final results, both of which
  // report objective function values.
  apply_final_weights(state);
  if (std::int32_t f = final_history_lines(state); f != 0) return f;
  if (std::int32_t f = final_results(state, glued); f != 0) return f;
  closing_screen_lines(state);
  if (d.write_rrf != 0) (void)kald_units().close(d.irrf);
  // Written last, so the mark appears only after the history lines and final results have
  // succeeded.
  if (std::int32_t f = write_restart_mark(state); f != 0) return f;
  return driver_done;
}

}  // namespace kald

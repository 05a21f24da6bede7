/*
 * Runs the Marquardt lambda search of one iteration: it prepares the starting lambda, forms the
 * upgrade system, solves it per lambda, turns each solution into a bounded parameter set and keeps
 * the best set by the rule of the active mode. Control runs from begin_iteration to lambda_search,
 * whose short-lived LambdaSearch object loops over batch preparation, solving, trial evaluation
 * and the choice of the next lambda until end_search copies the best trial into the current set.
 * Freezing at bounds changes the transformation codes in kalddata, so the system must be formed
 * again before the next solution. What carries over between iterations lives in OptimisationState
 * and DriverState, not in the search object.
 */
#include "lambda_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "broyden_update.h"
#include "build_variant.h"
#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "edit_format.h"
#include "increment_rounding.h"
#include "jacobian_step.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "objective_function.h"
#include "parameter_value_files.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "run_messages.h"
#include "run_results_file.h"
#include "slave_waiting.h"
#include "unit_table.h"
#include "upgrade_solution.h"

namespace kald {

namespace {

// Repeated division by the factor cannot take a non-zero lambda below this value, because
// floor_lambda lifts it back.
constexpr double smallest_lambda = 1.0e-20;
// The three failure values are ordered so that next_serial_lambda keeps moving after failed runs.
// As long as they are below no_phi_yet, a second failure (1.1e35) counts as a rise over the first
// (1.0e35) and triggers a raise. A third (9.0e34) is below the first, so lambda goes on rising,
// and further equal values also pass the "not higher" test.
constexpr double first_failure_phi = static_cast<double>(1.0e35f);
constexpr double second_failure_phi = static_cast<double>(1.1e35f);
constexpr double later_failure_phi = static_cast<double>(9.0e34f);
constexpr double parallel_zero_lambda = static_cast<double>(1.0e-5f);
constexpr std::int32_t max_batches = 100000;

// Turns a 1-based index into a 0-based one. It also serves as a length: at(npar + 1) is npar as a
// size_t, which is how the array views handed to the library routines get their extents.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

// Zero passes through unchanged, so a lambda of exactly zero stays usable; anything else under the
// minimum, negative values included, becomes the minimum.
double floor_lambda(double lambda) {
  return lambda != 0.0 && lambda < smallest_lambda ? smallest_lambda : lambda;
}

void copy_array(KaldArray<double>& to, const KaldArray<double>& from) {
  // Storage is replaced only when the sizes differ. With equal sizes the destination keeps its own
  // bounds, so both arrays must then share the same index range.
  if (!to.allocated() || to.size() != from.size()) {
    to.deallocate();
    to.allocate(from.lower(), from.upper(), 0.0);
  }
  for (std::int32_t i = from.lower(); i <= from.upper(); ++i) to(i) = from(i);
}

// Every value of a trial: its objective function, lambda, limits, solution and sets.
void copy_trial(TrialRecord& to, const TrialRecord& from) {
  // The predictive error and noise terms are not part of a trial record. They sit in
  // state.predictive and have to be kept or restored beside each copy.
  to.phi = from.phi;
  to.phi_meas = from.phi_meas;
  to.phi_reg = from.phi_reg;
  to.lambda = from.lambda;
  to.failed = from.failed;
  to.limits = from.limits;
  to.solution = from.solution;
  copy_array(to.pval, from.pval);
  copy_array(to.modval, from.modval);
}

// The trial set rounded to what the templates hold; `izero` 1 when it equals the current set.
std::int32_t round_trial(DriverState& state, KaldArray<double>& trial, int& izero) {
  KaldData& d = kalddata;
  int flag = 0;
  // The trial is compared with the current set d.pval after rounding, so a change too small for
  // the template width counts as no change at all.
  zinctest_(flag, izero, d.npar, d.precis, d.nopnt, state.templates.tplwidth, 0, trial, d.pval,
            d.scale, d.offset, state.templates.tplword, d.apar, d.cline.span(), 0, 0.0);
  return flag;
}

// The trial's lambda line on the record and the screen.
std::int32_t announce_lambda(double lambda) {
  DriverLines lines;
  lines.both_text("");
  lines.both("(T9,'Lambda = ',1PG12.5,' ----->')", {lambda});
  return lines.finish();
}

// The run results file's records of a trial run, when it is kept.
std::int32_t record_trial_run(DriverState& state, const KaldArray<double>& pval,
                              const KaldArray<double>& modval) {
  if (kalddata.write_rrf == 0) return 0;
  // The index advances before the write, so each kept trial takes the next record number whichever
  // of the two writers is used.
  ++state.rrf_record_index;
  const std::string source =
      "marquardt lambda search during iteration " + std::to_string(state.iteration_number);
  if (is_mpi_build()) return write_rrf_trial_record(state.rrf_record_index, source, pval, modval);
  return write_rrf_record(state.rrf_record_index, source, pval, modval);
}

// The phi of a set of model outputs (prior-information rows formed first); 1 on failure.
std::int32_t trial_phi(TrialRecord& trial) {
  KaldData& d = kalddata;
  if (d.nprior > 0) {
    int flag = 0;
    // The prior-information rows are filled into trial.modval behind the nobs observations, so the
    // array must hold nxrow values before this call.
    prrclc_(flag, d.npar, d.nobs, d.nxrow, d.nespar, {trial.pval.data(), at(d.npar + 1)},
            {d.itrans.data(), at(d.npar + 1)}, {trial.modval.data(), at(d.nxrow + 1)}, d.x,
            d.cline.span(), {d.scale.data(), at(d.npar + 1)}, 0, {});
    // Callers only test for a non-zero result and report their own flag.
    if (flag != 0) return 2;
  }
  double phi2 = 0.0;
  objclc_(1, trial.phi, d.nxrow, d.nprior, d.nobs, {trial.modval.data(), at(d.nxrow + 1)},
          {d.oval.data(), at(d.nxrow + 1)}, {d.owght.data(), at(d.nxrow + 1)},
          {d.nobgnm.data(), at(d.nxrow + 1)}, d.nobsgp, {}, phi2);
  return 0;
}

// A run counts as failed only when every one of the nobs outputs lies below -1.0e300. One ordinary
// value, or a NaN, makes it a finished run, and without observations nothing can fail.
// Prior-information rows are not looked at.
bool run_failed(const KaldArray<double>& outputs) {
  const std::int32_t nobs = kalddata.nobs;
  if (nobs < 1) return false;
  for (std::int32_t k = 1; k <= nobs; ++k) {
    if (!(outputs(k) < -1.0e300)) return false;
  }
  return true;
}

// The phi line of a trial on the record and the screen.
std::int32_t write_phi_line(double phi, double ratio, bool failed) {
  const KaldData& d = kalddata;
  int flag = 0;
  psiwrt_(flag, d.irec, phi, ratio, failed ? 1 : 0);
  if (failed) {
    std::fputs("           Phi = cannot be calculated: model run failure\n", stdout);
  } else {
    // F7.3 has room for three digits before the point, so a ratio above 999 is shown as asterisks
    // instead of going through the format.
    const std::string ratio_text = ratio <= 999.0 ? edit_text("(F7.3)", {ratio}) : "*******";
    (void)edit_write(stdout, "(T12,'Phi = ',1PG12.5,'  (',A,A,' starting phi)')",
                     {phi, ratio_text, ratio >= 1.0 ? " times" : " of"});
  }
  return 0;
}

// The search of one iteration.
class LambdaSearch {
 public:
  // Binds references only, so the state, the optimisation data and the result must outlive the
  // object; d_ is the global kalddata.
  LambdaSearch(DriverState& state, OptimisationState& opt, LambdaSearchResult& result)
      : state_(state), opt_(opt), result_(result), d_(kalddata) {}

  std::int32_t run(bool system_formed);

 private:
  // What next_lambda decides: go on with the lambda it left in s_.lambda, or stop the search.
  enum class Next { go_on, stop };

  std::int32_t end_search();
  std::int32_t stop_line(const std::string& text);
  std::int32_t form(bool first_pass, bool& ended);
  std::int32_t no_free_parameter(bool& ended);
  std::int32_t zero_outcome(bool gradient, bool& ended);
  std::int32_t trial_from_update(bool& refreeze);
  std::int32_t freeze_pass(bool first_pass, bool& froze);
  std::int32_t run_serial_trial();
  std::int32_t run_trial_model(bool& stop_two);
  std::int32_t evaluate();
  Next next_lambda(std::int32_t& flag);
  std::int32_t prepare_and_run_batch(bool& ended);
  void abandon_batch();
  bool batch_wanted() const;
  std::int32_t batch_slot(double lambda) const;
  std::int32_t smaller_batch_slot(double lambda) const;
  std::int32_t take_batch_trial(std::int32_t slot);
  std::int32_t raise_after_failure(bool& ended);
  void reset_best_for_raise();
  void restore_best_after_reset();
  std::int32_t run_line_search();

  DriverState& state_;
  OptimisationState& opt_;
  LambdaSearchResult& result_;
  KaldData& d_;
  // The position of the search: current and starting lambda, factor, trial number, number of
  // raises, and the phi values the next one is compared with.
  SerialLambdas s_;
  // Trials counted against numlam_. Batch trials and trials that needed no model run count too.
  std::int32_t lambdas_run_ = 0;
  // The limit on lambdas for this iteration; a parallel-lambda batch lowers it to the batch size.
  std::int32_t numlam_ = 0;
  double phi_ratio_ = 0.0;
  // Stays set for the rest of the search once a parameter was frozen, which rules out further
  // batches unless parallel lambdas are in use.
  bool frozen_any_ = false;
  // True only after a serial trial with a successful model run of its own, the state in which
  // opt_.trial can feed a Broyden update. Batch trials, unchanged sets, line searches and failed
  // solutions clear it.
  bool broyden_ready_ = false;
  bool ratsuf_descent_ = false;     // taking smaller batch lambdas after the PHIRATSUF stop
  bool line_search_froze_ = false;  // the next lambda needs the system formed again
  // Predictive line search: the scaled upgrade of the lambda, and a chosen step evaluated
  // without its lines again.
  std::vector<double> scaled_update_;
  bool quiet_ = false;
  // Runs in step with batch_lambdas and slot_noise_: entry k - 1 of each belongs to model run k of
  // the batch.
  std::vector<TrialRecord> slots_;
  // Per batch slot: the predictive error term and noise contribution of its lambda.
  std::vector<std::array<double, 2>> slot_noise_;
  // The best trial before a lambda raise reset the comparison, kept for the end of the search.
  bool best_reset_ = false;
  TrialRecord best_before_reset_;
  // Held in the order prediction, error term, noise phi; the restore reads it back by index.
  std::array<double, 3> best_prediction_before_reset_{};
};

// Returns non-zero when the lines could not be written, which next_lambda hands to run through its
// flag.
std::int32_t LambdaSearch::stop_line(const std::string& text) {
  DriverLines lines;
  lines.both_text("");
  lines.both_text("    " + text);
  return lines.finish();
}

// Having nothing left to adjust ends the whole run with code 4 only if no trial was evaluated.
// After at least one trial the search just ends and the best trial so far stands.
std::int32_t LambdaSearch::no_free_parameter(bool& ended) {
  DriverLines lines;
  lines.both_text("       all parameters frozen");
  if (lines.finish() != 0) return 2;
  ended = true;
  if (result_.trials_evaluated == 0) state_.termination_code = 4;
  result_.ended_without_upgrade = result_.trials_evaluated > 0;
  return 0;
}

// Zero gradient (after the forming) or zero upgrade vector.
std::int32_t LambdaSearch::zero_outcome(bool gradient, bool& ended) {
  ended = true;
  // An earlier trial already gives this iteration a result, so a vanishing vector only closes the
  // search.
  if (result_.trials_evaluated > 0) return 0;
  // Before giving up, the derivatives may move to higher order; the iteration is then repeated and
  // no termination code is set.
  if (switch_derivatives_now(state_, opt_)) {
    result_.repeat_iteration = true;
    return 0;
  }
  // In mode 4 a zero gradient ends this search without ending the run.
  if (gradient && d_.kaldmode == 4) return 0;
  state_.termination_code = gradient ? 5 : 6;
  return 0;
}

// Forms the normal system without frozen parameters and maps the outcome to a flag. `ended` tells
// the caller to close the search even though the return value is 0, so both have to be checked.
std::int32_t LambdaSearch::form(bool first_pass, bool& ended) {
  std::int32_t flag = 0;
  const FormOutcome outcome = form_upgrade_system(state_, opt_, first_pass, flag);
  switch (outcome) {
    case FormOutcome::formed:
      return 0;
    case FormOutcome::failed:
      // A failure without a flag of its own becomes 2, so that the caller cannot take it for
      // success.
      return flag == 0 ? 2 : flag;
    case FormOutcome::no_free_parameter:
      return no_free_parameter(ended);
    case FormOutcome::gradient_zero:
      return zero_outcome(true, ended);
  }
  return 0;
}

// `froze` is only ever raised here, so a caller can accumulate several passes in one variable.
std::int32_t LambdaSearch::freeze_pass(bool first_pass, bool& froze) {
  bool any = false;
  const std::int32_t f = freeze_parameters_at_bounds(opt_.system, first_pass, any);
  froze = froze || any;
  frozen_any_ = frozen_any_ || any;
  return f;
}

}  // namespace

// Freezing at the bounds: the first pass tests gradient and update, the second the update alone.
std::int32_t freeze_parameters_at_bounds(UpgradeSystem& sys, bool first_pass, bool& froze) {
  KaldData& d = kalddata;
  DriverLines lines;
  // The freeze messages are repeated in the SVD file when SVD is on, otherwise in the LSQR file
  // when one is written; 0 means neither.
  const std::int32_t solver_unit = d.svdmode != 0 ? d.isdf : (d.lsqrwrite != 0 ? d.ilsq : 0);
  const std::string reason = first_pass ? " frozen: gradient and update vectors out of bounds"
                                        : " frozen: - update vector out of bounds";
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const double u = sys.update[at(i)];
    // A zero component cannot carry the parameter out of its bounds, so the tests below that read
    // `u <= 0.0` or `u >= 0.0` really mean strictly outward.
    if (u == 0.0) continue;
    const std::int32_t p = sys.parameter[at(i)];
    if (is_frozen_code(d.itrans(p))) continue;
    // A reference on purpose: a value that has come to rest beside a bound is moved exactly onto
    // it in the current set.
    double& v = d.pval(p);
    const double lb = d.parlbnd(p);
    const double ub = d.parubnd(p);
    const double g = sys.gradient[at(i)];
    bool freeze = false;
    // Near the bound means within a relative 1.0e-8. With a bound of 10 the tolerance is 1.0e-7,
    // so 10.00000005 is snapped to 10. For a bound of zero the tolerance vanishes and only a value
    // at or past it qualifies.
    if (v <= lb || std::abs(v - lb) <= std::abs(lb * 1.0e-8)) {
      v = lb;
      // Downhill runs against the gradient, so at the lower bound g >= 0 means that steepest
      // descent also points outward. The second pass drops that condition and freezes on the
      // update alone.
      freeze = first_pass ? (g >= 0.0 && u <= 0.0) : u <= 0.0;
    } else if (v >= ub || std::abs(v - ub) <= std::abs(ub * 1.0e-8)) {
      v = ub;
      freeze = first_pass ? (g <= 0.0 && u >= 0.0) : u >= 0.0;
    }
    if (!freeze) continue;
    // The offset marks the parameter as frozen and keeps its original code recoverable: a
    // log-transformed parameter with code 1 becomes -1999999, and begin_iteration adds 2000000 to
    // return it to 1.
    d.itrans(p) -= 2000000;
    froze = true;
    const std::string name = quoted(d.apar(p).view());
    lines.both_text("        param " + name + reason);
    if (solver_unit != 0 && (d.svdmode != 0 || d.lsqrmode == 1)) {
      (void)kald_units().write_line(solver_unit, "");
      (void)kald_units().write_line(solver_unit, " Param " + name + reason);
    }
  }
  return lines.finish();
}

// Builds one step of the line search as factor times the stored upgrade, so each step starts from
// the same direction whatever earlier steps cut or froze.
std::int32_t line_search_update(UpgradeSystem& sys, const std::vector<double>& scaled,
                                double factor, bool& froze) {
  for (std::size_t i = 0; i < sys.update.size() && i < scaled.size(); ++i) {
    sys.update[i] = factor * scaled[i];
  }
  froze = false;
  if (std::int32_t f = freeze_parameters_at_bounds(sys, true, froze); f != 0) return f;
  // The update-only pass runs just when the stricter pass froze nothing, the same order
  // trial_from_update uses.
  if (!froze) {
    if (std::int32_t f = freeze_parameters_at_bounds(sys, false, froze); f != 0) return f;
  }
  // The direction of the search stays; a frozen parameter keeps its value.
  for (std::int32_t i = 1; i <= sys.n && at(i) < sys.update.size(); ++i) {
    // This also covers parameters frozen in an earlier step, since the loop above has just written
    // their component again.
    if (is_frozen_code(kalddata.itrans(sys.parameter[at(i)]))) sys.update[at(i)] = 0.0;
  }
  return 0;
}

namespace {

// Optimum length, freezing, change limits and the new values of `opt_.trial`.
std::int32_t LambdaSearch::trial_from_update(bool& refreeze) {
  // Turns the solution in opt_.system into opt_.trial. The order matters: the length is set first,
  // then freezing looks at the scaled update, and only an update that froze nothing is limited and
  // added to the parameters.
  UpgradeSystem& sys = opt_.system;
  refreeze = false;
  if (state_.prediction_active == 0) {
    scale_to_optimum_length(sys, state_.modval);
  } else {
    scale_to_target_phi(state_, sys, state_.modval);
    // Saved before freezing and change limits touch the update, because run_line_search multiplies
    // this unrestricted vector by its own factors.
    scaled_update_ = sys.update;
  }
  bool froze = false;
  if (std::int32_t f = freeze_pass(true, froze); f != 0) return f;
  if (!froze) {
    if (std::int32_t f = freeze_pass(false, froze); f != 0) return f;
  }
  // The solution still contains the parameter just frozen, so no trial is formed. The caller has
  // to form the system again and solve the same lambda once more.
  if (froze) {
    refreeze = true;
    return 0;
  }
  // limit_changes shortens sys.update in place and form_trial_values then reads it, so the two
  // cannot change places.
  opt_.trial.limits = limit_changes(opt_, state_.iteration_number, state_.facparmax_given);
  form_trial_values(opt_, opt_.trial.pval);
  // The label comes from s_.lambda, which is why batch preparation sets that field for the
  // duration of this call.
  opt_.trial.lambda = s_.lambda;
  opt_.trial.solution = sys.solution;
  return 0;
}

std::int32_t LambdaSearch::run_serial_trial() {
  TrialRecord& trial = opt_.trial;
  if (announce_lambda(s_.lambda) != 0) return 2;
  int izero = 0;
  if (round_trial(state_, trial.pval, izero) != 0) return 1;
  ++lambdas_run_;
  // After rounding the set equals the current one, so the current outputs are reused without a
  // model run. The lambda still counts, but there is no change from which a Broyden update could
  // learn.
  if (izero == 1) {
    copy_array(trial.modval, state_.modval);
    broyden_ready_ = false;
    return evaluate();
  }
  std::fputs("        running model .....\n", stdout);
  std::fflush(stdout);
  bool stop_two = false;
  if (const std::int32_t f = run_trial_model(stop_two); f != 0) return f;
  // The trial stays unevaluated; run sees the termination code and closes the search with the best
  // trial so far.
  if (stop_two) {
    state_.termination_code = 10;
    return 0;
  }
  const std::int32_t e = evaluate();
  // Has to follow evaluate, which is where trial.failed is decided.
  broyden_ready_ = !trial.failed;
  return e;
}

// The trial set as run 1 of a batch of its own, its outputs read back into the trial.
std::int32_t LambdaSearch::run_trial_model(bool& stop_two) {
  TrialRecord& trial = opt_.trial;
  // The set passes through the same run store as a batch, so trial.modval needs its storage
  // beforehand; run provides it by copying the current outputs.
  if (store_run(state_, 1, trial.pval) != 0) return 1;
  stop_two = false;
  // A non-zero lamforgive is passed on as 1, for lambda runs that may fail without ending the
  // program.
  const std::int32_t f = run_batch(state_, 1, -1, stop_two, 1, d_.lamforgive != 0 ? 1 : 0);
  if (f != 0) return f;
  int flag = 0;
  retrieve_parallel_register_(flag, d_.nobs, state_.observations, 1, trial.modval,
                              d_.obsregfile.view());
  if (flag != 0) return 1;
  return record_trial_run(state_, trial.pval, trial.modval) != 0 ? 2 : 0;
}

// The common end of serial, batch and line-search trials: judges failure, computes phi, writes the
// lines, counts the trial and replaces the best trial if this one wins. It expects pval, modval,
// limits and lambda of opt_.trial to be filled.
std::int32_t LambdaSearch::evaluate() {
  TrialRecord& trial = opt_.trial;
  trial.failed = run_failed(trial.modval);
  if (trial.failed) {
    int flag = 0;
    const std::string_view precision = d_.precis == 1 ? "double" : "single";
    const std::string_view point = d_.nopnt == 1 ? "nopoint" : "point";
    // Super parameter values would not reproduce the failed base parameters.
    if (d_.svda == 0) {
      errprmsav_(flag, d_.npar, {d_.apar.data(), at(d_.npar + 1)},
                 {trial.pval.data(), at(d_.npar + 1)}, d_.cline.span(), precision, point,
                 {d_.scale.data(), at(d_.npar + 1)}, {d_.offset.data(), at(d_.npar + 1)},
                 opt_.error_file_count, "###error.par");
    }
    if (flag != 0) return 2;
    ++state_.failed_trials;
    ++result_.trials_failed;
    // The value depends on the trial number, not on how many runs have failed: a failure in trial
    // 2 takes the second value even if trial 1 succeeded.
    trial.phi = s_.trial == 1   ? first_failure_phi
                : s_.trial == 2 ? second_failure_phi
                                : later_failure_phi;
    trial.phi_meas = trial.phi_reg = trial.phi;
  } else {
    // Rotation works in place and must come before phi, and it must happen once per set of
    // outputs. Whoever stores outputs for a later evaluate therefore stores them unrotated.
    rotate_covariance_outputs(trial.modval);
    if (trial_phi(trial) != 0) return 2;
    if (state_.regularisation_active != 0) {
      const PhiParts parts = split_phi(state_, trial.modval);
      trial.phi_meas = parts.measurement;
      trial.phi_reg = parts.regularisation;
    }
    ++state_.successful_trials;
    result_.any_success = true;
  }
  if (state_.prediction_active != 0) evaluate_predictive_trial(state_, trial);
  ++result_.trials_evaluated;
  phi_ratio_ = trial.phi / result_.starting_phi;
  // Also taken when no phi was recorded so far, as after a solution failure used up trial 1.
  if (s_.trial == 1 || s_.first_phi >= no_phi_yet) s_.first_phi = trial.phi;
  if (!quiet_) (void)write_phi_line(trial.phi, phi_ratio_, trial.failed);
  if (state_.prediction_active != 0 && !quiet_ && !trial.failed) {
    if (write_trial_prediction_lines(state_) != 0) return 2;
  }
  if (state_.regularisation_active != 0 && !trial.failed) {
    DriverLines lines;
    lines.both("('     Meas. fn. = ',1PG12.5)", {trial.phi_meas});
    lines.both("('    Regul. fn. = ',1PG12.5)", {trial.phi_reg});
    if (lines.finish() != 0) return 2;
  }
  const std::int32_t row = opt_.prediction_row;
  // Outside predictive mode the prediction is only information: it is shown when its row exists in
  // the outputs and plays no part in the comparison below.
  if (row > 0 && state_.prediction_active == 0 && !trial.failed && trial.modval.contains(row)) {
    DriverLines lines;
    lines.both("('    Prediction = ',1PG12.5)", {trial.modval(row)});
    if (lines.finish() != 0) return 2;
  }
  // Each mode has its own idea of better; only plain estimation compares the total phi alone.
  const bool better =
      state_.regularisation_active != 0 ? better_regularisation_trial(trial, opt_.best_trial)
      : state_.prediction_active != 0   ? better_predictive_trial(state_, trial, opt_.best_trial)
                                        : trial.phi < opt_.best_trial.phi;
  if (better) {
    // state_.predictive describes the latest trial only, so its values have to be kept now, before
    // the next evaluation replaces them.
    if (state_.prediction_active != 0) keep_best_prediction(state_);
    copy_trial(opt_.best_trial, trial);
  }
  return 0;
}

// Applies the stopping rules in a fixed order and, if none holds, leaves the next lambda in
// s_.lambda. When it returns stop, `flag` is non-zero only if the closing line could not be
// written.
LambdaSearch::Next LambdaSearch::next_lambda(std::int32_t& flag) {
  const TrialRecord& trial = opt_.trial;
  const bool parallel = state_.parallel_lambdas == 1 && opt_.batch.batch_done == 1;
  auto stop = [&](const std::string& text) {
    flag = stop_line(text);
    return Next::stop;
  };
  auto allowed = [&]() {
    return stop("No more lambdas: allowed lambdas per iteration =" + edit_text("(I3)", {numlam_}));
  };
  const std::string ratsuf_text = "No more lambdas: phi is less than " +
                                  edit_text("(F6.4)", {d_.phiratsuf}) + " of starting phi";
  // PHIRATSUF is already met and smaller lambdas of the finished batch cost no further run, so
  // they are taken one after another while phi keeps falling. The first that does not improve ends
  // the search.
  if (ratsuf_descent_) {
    if (!(trial.phi < s_.previous_phi)) return stop("No more lambdas: phi rising");
    s_.previous_phi = trial.phi;
    const std::int32_t slot = smaller_batch_slot(s_.lambda);
    if (slot == 0) return stop(ratsuf_text);
    s_.lambda = opt_.batch.batch_lambdas[at(slot)];
    return Next::go_on;
  }
  if (numlam_ == 1) return allowed();
  // With a starting phi of 1000 and PHIRATSUF 0.3, a trial phi of 250 gives a ratio of 0.25 and
  // meets the test. In predictive mode phi must also still be above pd2, because nearer the target
  // the prediction decides.
  if (!parallel && phi_ratio_ <= d_.phiratsuf &&
      (state_.prediction_active == 0 || trial.phi > d_.pd2)) {
    // After a raise the smaller lambdas are not visited, so the search stops at once.
    const std::int32_t slot = s_.raises == 0 ? smaller_batch_slot(s_.lambda) : 0;
    if (slot == 0) return stop(ratsuf_text);
    ratsuf_descent_ = true;
    s_.previous_phi = trial.phi;
    s_.lambda = opt_.batch.batch_lambdas[at(slot)];
    return Next::go_on;
  }
  const bool regularisation = state_.regularisation_active != 0;
  // The limit concerns the measurement part of the best trial, not of the latest one, and
  // regcontinue switches this stop off.
  if (regularisation && d_.regcontinue == 0 && opt_.best_trial.phi_meas <= d_.phimlim) {
    return stop("No more lambdas: measurement obj. fn. less than PHIMLIM.");
  }
  const double best_phi = regularisation ? opt_.best_trial.phi_meas : opt_.best_trial.phi;
  // The MPI build has no such stop here; the end of the iteration still ends the run.
  if (!is_mpi_build() && d_.phistopthresh >= best_phi) {
    return stop("No more lambdas: PHISTOPTHRESH limit reached.");
  }
  if (lambdas_run_ >= numlam_) return allowed();
  if (parallel) {
    s_.previous_phi = trial.phi;
    // Batch lambdas are taken in the order they were prepared: after three trials lambdas_run_ is
    // 3 and slot 4 comes next. Reductions and rises of phi do not matter here.
    const std::int32_t k = lambdas_run_ + 1;
    if (k > static_cast<std::int32_t>(opt_.batch.batch_lambdas.size())) return allowed();
    s_.lambda = opt_.batch.batch_lambdas[at(k)];
    return Next::go_on;
  }
  // Both choosers update s_ themselves and return an empty text to go on, or the reason for
  // stopping.
  const std::string text =
      state_.prediction_active != 0
          ? next_predictive_lambda(s_, state_.predictive, trial.phi,
                                   state_.predictive.trial_prediction, trial.failed,
                                   opt_.best_trial.phi, predictive_lambda_settings(state_))
          : next_serial_lambda(s_, trial.phi, trial.failed, d_.phiredlam);
  if (!text.empty()) return stop(text);
  return Next::go_on;
}

// Decides whether a batch may be prepared for the current lambda. Derivative-only runs, predictive
// line searches (which choose each step from the previous one) and searches already declared
// serial are excluded.
bool LambdaSearch::batch_wanted() const {
  const LambdaBatch& b = opt_.batch;
  if (b.serial_only || b.batch_count > max_batches) return false;
  if (!(state_.batch_setting == 1 || state_.batch_setting < 0)) return false;
  if (d_.noptmax == -1 || d_.noptmax == -2) return false;
  if (state_.prediction_active != 0 && d_.nsearch > 1) return false;
  if (state_.parallel_lambdas == 0 && frozen_any_) return false;
  return true;
}

// Finds the 1-based slot of a lambda in the finished batch, or 0. The match is relative because
// lambdas are reached by repeated multiplication and division: 5 matches 5.00004, as 4.0e-5 is
// within 5.0e-5. Zero matches only zero.
std::int32_t LambdaSearch::batch_slot(double lambda) const {
  const LambdaBatch& b = opt_.batch;
  if (b.batch_done != 1) return 0;
  for (std::size_t k = 0; k < b.batch_lambdas.size(); ++k) {
    if (std::abs(lambda - b.batch_lambdas[k]) <= 1.0e-5 * std::abs(lambda)) {
      return static_cast<std::int32_t>(k + 1);
    }
  }
  return 0;
}

// The largest lambda of the finished batch below `lambda`; 0 when there is none.
std::int32_t LambdaSearch::smaller_batch_slot(double lambda) const {
  const LambdaBatch& b = opt_.batch;
  if (b.batch_done != 1) return 0;
  std::int32_t best = 0;
  for (std::size_t k = 0; k < b.batch_lambdas.size(); ++k) {
    const double v = b.batch_lambdas[k];
    // The margin keeps the lambda from finding its own slot. With a batch of 10, 5, 20 and 2.5,
    // asking below 10 gives slot 2, the value 5.
    if (!(v < lambda * (1.0 - 1.0e-5))) continue;
    if (best == 0 || v > b.batch_lambdas[at(best)]) best = static_cast<std::int32_t>(k + 1);
  }
  return best;
}

// Drops a preparation that could not be completed and returns to the bookmark taken at its start.
// The search stays serial until the batch record is renewed.
void LambdaSearch::abandon_batch() {
  LambdaBatch& b = opt_.batch;
  b.preparing_batch = 0;
  b.batch_done = 0;
  b.batch_lambdas.clear();
  b.serial_only = true;
  s_.lambda = b.mark_lambda;
  s_.trial = b.mark_trial;
  lambdas_run_ = b.mark_runs;
  s_.raises = b.mark_raises;
}

// Solves for several lambdas in advance, runs their models together and leaves the outputs in
// slots_. Nothing is evaluated here: run takes the slots through take_batch_trial. Returning 0
// without a finished batch means the search continues serially, unless `ended` or a termination
// code is set.
std::int32_t LambdaSearch::prepare_and_run_batch(bool& ended) {
  LambdaBatch& b = opt_.batch;
  ended = false;
  std::int32_t slaves = 0;
  hmruns_(0, 0, 0, 0, slaves, 0, 0, 0);
  std::int32_t size = std::min(slaves, state_.batch_capacity);
  if (b.batch_count == 1) size = std::max(size, 1);
  // Here the negated batch setting is a further cap, and the lambda limit follows the batch. With
  // 8 slaves, a capacity of at least 8, a setting of -6 and NUMLAM 10, both the size and numlam_
  // become 6.
  if (state_.parallel_lambdas == 1) {
    size = std::min(size, -state_.batch_setting);
    numlam_ = std::min(std::abs(d_.numlam), size);
    size = numlam_;
  } else {
    size = std::min(size, numlam_ <= 10 ? 10 : numlam_);
  }
  if (size <= 0) {
    b.serial_only = true;
    return 0;
  }
  // Bookmark of the serial position, restored both when the batch is abandoned and when it is
  // complete.
  b.mark_lambda = s_.lambda;
  b.mark_trial = s_.trial;
  b.mark_runs = lambdas_run_;
  b.mark_raises = s_.raises;
  b.preparing_batch = 1;
  b.batch_done = 0;
  const std::vector<double> lambdas = batch_lambda_order(
      s_.lambda, s_.factor, size, state_.parallel_lambdas == 1, b.batch_count == 1, s_.raises > 0);
  b.batch_lambdas.clear();
  slots_.clear();
  slot_noise_.clear();
  for (std::int32_t k = 1; k <= size; ++k) {
    const double lambda = lambdas[at(k)];
    std::int32_t flag = 0;
    const SolveOutcome outcome = solve_upgrade(state_, opt_, lambda, s_.trial + k, false, flag);
    if (outcome == SolveOutcome::failed) return flag == 0 ? 2 : flag;
    // A partial batch needs every solution, so one that cannot be solved or is zero drops the
    // whole preparation. A parallel-lambda batch instead stops adding here and runs the slots it
    // has.
    if (outcome != SolveOutcome::solved && state_.parallel_lambdas == 0) {
      abandon_batch();
      return 0;
    }
    if (outcome != SolveOutcome::solved) break;
    const double lambda_before = s_.lambda;
    // Lent to trial_from_update for the trial's label and put back before its result is examined.
    s_.lambda = lambda;
    bool refreeze = false;
    const std::int32_t f = trial_from_update(refreeze);
    s_.lambda = lambda_before;
    if (f != 0) return f;
    if (refreeze) {
      // Re-formed without the frozen parameters. A partial-parallelisation preparation ends
      // here and the search goes on serially from its bookmark; a parallel-lambda batch solves
      // the same slot again and keeps its batch.
      if (state_.parallel_lambdas == 0) abandon_batch();
      if (std::int32_t f2 = form(false, ended); f2 != 0 || ended) return f2;
      if (state_.parallel_lambdas == 0) return 0;
      // Solving the slot again cannot go on for ever, because a repeat happens only after at least
      // one more parameter was frozen and frozen ones are skipped.
      --k;
      continue;
    }
    int izero = 0;
    if (round_trial(state_, opt_.trial.pval, izero) != 0) return 1;
    // Stored under run number k, which equals the position about to be appended, since no slot is
    // ever left out.
    if (store_run(state_, k, opt_.trial.pval) != 0) return 1;
    b.batch_lambdas.push_back(lambda);
    slots_.push_back(TrialRecord{});
    copy_array(slots_.back().pval, opt_.trial.pval);
    slots_.back().limits = opt_.trial.limits;
    slots_.back().lambda = lambda;
    slots_.back().solution = opt_.trial.solution;
    // The next solution overwrites these two terms in state_.predictive, so they are saved with
    // the slot.
    slot_noise_.push_back({state_.predictive.lambda_error, state_.predictive.lambda_noise_phi});
  }
  b.preparing_batch = 0;
  b.batch_size = static_cast<std::int32_t>(b.batch_lambdas.size());
  // Not even the first slot could be solved, so the serial path meets the same lambda and deals
  // with the outcome.
  if (b.batch_size == 0) {
    b.serial_only = true;
    return 0;
  }
  std::printf("\n    Partial parallelisation of lambda search: running model %d times.....\n",
              b.batch_size);
  std::fflush(stdout);
  bool stop_two = false;
  const std::int32_t f =
      run_batch(state_, b.batch_size, -1, stop_two, 1, d_.lamforgive != 0 ? 1 : 0);
  if (f != 0) return f;
  // Counted only after the runs were made, so an abandoned preparation does not change which
  // lambda order the next batch gets.
  ++b.batch_count;
  for (std::int32_t k = 1; k <= b.batch_size; ++k) {
    int flag = 0;
    slots_[at(k)].modval.deallocate();
    // Sized for nxrow values, not nobs, because trial_phi later needs room for the
    // prior-information rows.
    slots_[at(k)].modval.allocate(1, std::max(1, d_.nxrow), 0.0);
    retrieve_parallel_register_(flag, d_.nobs, state_.observations, k, slots_[at(k)].modval,
                                d_.obsregfile.view());
    if (flag != 0) return 1;
    if (record_trial_run(state_, slots_[at(k)].pval, slots_[at(k)].modval) != 0) return 2;
  }
  if (stop_two) {
    state_.termination_code = 10;
    return 0;
  }
  // From here batch_slot can find the lambdas. The first slot holds the bookmarked lambda, so run
  // picks it up straight away instead of preparing another batch.
  b.batch_done = 1;
  s_.lambda = b.mark_lambda;
  s_.trial = b.mark_trial;
  lambdas_run_ = b.mark_runs;
  s_.raises = b.mark_raises;
  return 0;
}

// Evaluates a stored slot as if it had just been run; it is announced and counted like any other
// lambda.
std::int32_t LambdaSearch::take_batch_trial(std::int32_t slot) {
  TrialRecord& trial = opt_.trial;
  const TrialRecord& s = slots_[at(slot)];
  if (announce_lambda(s_.lambda) != 0) return 2;
  ++lambdas_run_;
  copy_array(trial.pval, s.pval);
  copy_array(trial.modval, s.modval);
  trial.limits = s.limits;
  trial.lambda = s.lambda;
  trial.solution = s.solution;
  broyden_ready_ = false;
  // Put back before evaluate, since state_.predictive otherwise still holds the terms of the last
  // lambda solved.
  if (state_.prediction_active != 0 && at(slot) < slot_noise_.size()) {
    state_.predictive.lambda_error = slot_noise_[at(slot)][0];
    state_.predictive.lambda_noise_phi = slot_noise_[at(slot)][1];
  }
  return evaluate();
}

// Chooses a larger lambda when the normal matrix could not be solved. With start 10 and factor 2,
// a failure in trial 1 gives 20 and a further one 40. If 10 was solved and trial 2 at 5 fails, the
// search goes to 20. A failure later on, without such raises before it, ends the search.
std::int32_t LambdaSearch::raise_after_failure(bool& ended) {
  UpgradeSystem& sys = opt_.system;
  // The message appears once per chain of failures; run clears the mark as soon as a solution
  // succeeds.
  if (!sys.previous_solution_failed) {
    DriverLines lines;
    lines.both_text(
        "        normal matrix not positive definite: cannot solve for update direction");
    if (lines.finish() != 0) return 2;
  }
  sys.previous_solution_failed = true;
  broyden_ready_ = false;
  if (s_.trial == 1) {
    s_.lambda *= s_.factor;
    sys.raise_failures = 1;
  } else if (sys.raise_failures > 0) {
    s_.lambda *= s_.factor;
    ++sys.raise_failures;
  } else if (s_.trial == 2) {
    s_.lambda = s_.start_lambda * s_.factor;
    sys.raise_failures = 1;
  } else {
    ended = true;
    return 0;
  }
  // Makes next_serial_lambda treat the next phi as a first one, without comparing it to a trial
  // from before the raise.
  s_.previous_phi = no_phi_yet;
  // The remaining lambdas depend on which of them can be solved, so partial batches are given up.
  if (state_.parallel_lambdas == 0) opt_.batch.serial_only = true;
  reset_best_for_raise();
  return 0;
}

// Every raise starts the comparison of the best trial afresh.
void LambdaSearch::reset_best_for_raise() {
  TrialRecord& best = opt_.best_trial;
  PredictiveState& p = state_.predictive;
  // A further raise keeps the better of the two bests so far.
  restore_best_after_reset();
  // Without an evaluated best trial there is nothing to set aside.
  if (best.phi < no_phi_yet) {
    best_reset_ = true;
    copy_trial(best_before_reset_, best);
    best_prediction_before_reset_ = {p.best_prediction, p.best_error, p.best_noise_phi};
  }
  best.phi = best.phi_meas = best.phi_reg = no_phi_yet;
  if (state_.prediction_active != 0) reset_best_prediction(state_);
}

// At the end of the search the best trial of before the raise stands when nothing better was
// evaluated since (no trial, only failed runs, or worse trials by the rule of the mode): the
// reset steers the rest of the search, it does not discard a better set already run.
void LambdaSearch::restore_best_after_reset() {
  // Does its work once per reset: the flag is cleared first, so a second call changes nothing.
  if (!best_reset_) return;
  best_reset_ = false;
  TrialRecord& best = opt_.best_trial;
  const TrialRecord& before = best_before_reset_;
  PredictiveState& p = state_.predictive;
  const bool nothing_since = best.phi >= no_phi_yet;
  // A failed trial carries a phi value too, so a successful set from before the raise has to win
  // over it explicitly.
  const bool only_failures = best.failed && !before.failed;
  bool before_better = false;
  if (state_.regularisation_active != 0) {
    before_better = better_regularisation_trial(before, best);
  } else if (state_.prediction_active != 0) {
    const double pd1 = d_.pd1;
    // While the new best is above pd1, the lower phi wins. Once it is within pd1, the earlier
    // trial must be within it as well and have the better prediction. With pd1 at 100, a new best
    // of 90 is not replaced by an earlier 110, however good its prediction.
    before_better = best.phi > pd1 ? before.phi < best.phi
                                   : before.phi <= pd1 &&
                                         better_prediction(state_, best_prediction_before_reset_[0],
                                                           p.best_prediction);
  } else {
    before_better = before.phi < best.phi;
  }
  if (!nothing_since && !only_failures && !before_better) return;
  // Parameters, outputs and the three predictive values belong together and are restored as one.
  copy_trial(best, best_before_reset_);
  p.best_prediction = best_prediction_before_reset_[0];
  p.best_error = best_prediction_before_reset_[1];
  p.best_noise_phi = best_prediction_before_reset_[2];
}

// The predictive line search of one lambda along its scaled upgrade; the chosen step's stored
// outputs become the trial's, evaluated without a further run.
std::int32_t LambdaSearch::run_line_search() {
  // Passed from run_step through the driver to say that the termination code is already set and no
  // error occurred.
  constexpr std::int32_t stop_requested = 4;
  UpgradeSystem& sys = opt_.system;
  TrialRecord& trial = opt_.trial;
  if (announce_lambda(s_.lambda) != 0) return 2;
  ++lambdas_run_;
  broyden_ready_ = false;
  std::vector<TrialRecord> steps;
  const std::vector<double> scaled = scaled_update_;
  // One step of the search: build the set for this factor, run the model unless the set is
  // unchanged, store it and report phi and prediction. drive_line_search decides from these which
  // factor comes next.
  auto run_step = [&](double factor, LineSearchStep& step) -> std::int32_t {
    bool froze = false;
    if (std::int32_t f = line_search_update(sys, scaled, factor, froze); f != 0) return f;
    frozen_any_ = frozen_any_ || froze;
    // The system is left as it is during the search and only formed again by run before the next
    // lambda.
    line_search_froze_ = line_search_froze_ || froze;
    trial.limits = limit_changes(opt_, state_.iteration_number, state_.facparmax_given);
    form_trial_values(opt_, trial.pval);
    trial.lambda = s_.lambda;
    int izero = 0;
    if (round_trial(state_, trial.pval, izero) != 0) return 1;
    if (izero == 1) {
      copy_array(trial.modval, state_.modval);
    } else {
      bool stop_two = false;
      if (std::int32_t f = run_trial_model(stop_two); f != 0) return f;
      if (stop_two) {
        state_.termination_code = 10;
        return stop_requested;
      }
    }
    // Every step is kept, since the driver names its choice only at the end. The outputs are
    // stored as read, unrotated, because evaluate will rotate the chosen ones.
    steps.push_back(TrialRecord{});
    TrialRecord& kept = steps.back();
    copy_array(kept.pval, trial.pval);
    copy_array(kept.modval, trial.modval);
    kept.limits = trial.limits;
    kept.lambda = trial.lambda;
    // Rotation and the prior-information rows change the outputs, so phi is computed on a copy and
    // the stored step stays untouched.
    TrialRecord scratch;
    copy_array(scratch.pval, trial.pval);
    copy_array(scratch.modval, trial.modval);
    scratch.failed = run_failed(scratch.modval);
    if (!scratch.failed) {
      rotate_covariance_outputs(scratch.modval);
      if (trial_phi(scratch) != 0) return 2;
    }
    evaluate_predictive_trial(state_, scratch);
    step.phi = scratch.failed ? first_failure_phi : scratch.phi;
    step.prediction = state_.predictive.trial_prediction;
    return 0;
  };
  std::size_t chosen = 0;
  const std::int32_t f = drive_line_search(
      state_.predictive, line_search_settings(state_), d_.initschfac, result_.starting_phi,
      state_.predictive.start_prediction, d_.prednoise > 0, run_step, chosen);
  if (f == stop_requested) return 0;
  if (f != 0) return f;
  // `chosen` counts steps from 1, and 0 means none; without a valid choice nothing is evaluated
  // for this lambda.
  if (chosen < 1 || chosen > steps.size()) return 0;
  const TrialRecord& kept = steps[chosen - 1];
  copy_array(trial.pval, kept.pval);
  copy_array(trial.modval, kept.modval);
  trial.limits = kept.limits;
  trial.lambda = kept.lambda;
  // Suppresses the phi and prediction lines for this one evaluation; counting and the comparison
  // with the best trial take place as usual.
  quiet_ = true;
  const std::int32_t e = evaluate();
  quiet_ = false;
  return e;
}

// Fills the result and makes the best trial the current set. Every regular end of the loop passes
// through here, also when a termination code is set.
std::int32_t LambdaSearch::end_search() {
  (void)kald_units().flush(d_.irec);
  restore_best_after_reset();
  const TrialRecord& best = opt_.best_trial;
  result_.best_phi = best.phi;
  result_.best_lambda = best.lambda;
  // begin_iteration lowers the next starting lambda only if this search needed no raise.
  opt_.previous_raises = s_.raises;
  if (result_.trials_evaluated > 0) {
    opt_.have_previous_best = true;
    opt_.previous_best_lambda = best.lambda;
    state_.marquardt_lambda = best.lambda;
  }
  // If every run failed, the current parameters and outputs stay those from the start of the
  // search.
  if (result_.any_success) {
    copy_array(d_.pval, best.pval);
    copy_array(state_.modval, best.modval);
    opt_.previous_limits = best.limits;
    if (state_.prediction_active != 0) accept_best_prediction(state_);
  }
  if (state_.regularisation_active != 0) return 0;
  if (state_.prediction_active != 0 && result_.any_success)
    return write_predictive_summary(state_, best.phi);
  return write_search_summary(result_);
}

// The loop of the search. `system_formed` says that the caller has already formed the normal
// system, in which case the first forming is skipped.
std::int32_t LambdaSearch::run(bool system_formed) {
  result_ = LambdaSearchResult{};
  result_.starting_phi = state_.current_phi;
  // The start set and its outputs stay fixed for the whole search, while the current set is
  // replaced only in end_search.
  copy_array(opt_.start_pval, d_.pval);
  copy_array(opt_.start_modval, state_.modval);
  opt_.best_trial.phi = opt_.best_trial.phi_meas = opt_.best_trial.phi_reg = no_phi_yet;
  opt_.best_trial.lambda = state_.marquardt_lambda;
  opt_.best_trial.solution = SolutionSummary{};
  if (state_.prediction_active != 0) {
    reset_best_prediction(state_);
    PredictiveState& p = state_.predictive;
    p.start_prediction = prediction_of(state_.modval, p.current_error);
    p.last_search_settled = false;
  }
  // Gives the trial arrays their storage and valid contents before any solution or run uses them.
  copy_array(opt_.trial.pval, d_.pval);
  copy_array(opt_.trial.modval, state_.modval);
  opt_.batch = LambdaBatch{};
  opt_.broyden_count = 0;
  opt_.system.raise_failures = 0;
  numlam_ = std::abs(d_.numlam);
  bool ended = false;
  if (!system_formed) {
    if (std::int32_t f = form(true, ended); f != 0) return f;
    if (ended) return end_search();
    // These two settings want derivatives only, so the run ends before any lambda is tried and no
    // search result is written.
    if (d_.noptmax == -1 || d_.noptmax == -2) {
      state_.termination_code = 11;
      return 0;
    }
  }
  s_.lambda = state_.marquardt_lambda;
  // The cap of 1.0e8 applies with "aui"; the floor is tested only when that cap did not act.
  if (d_.doaui.trimmed() == "aui" && s_.lambda > 1.0e8) {
    s_.lambda = 1.0e8;
  } else if (d_.rlamfac_adjust == 1 && s_.lambda < 1.0e-8) {
    s_.lambda = 1.0e-8;
  }
  s_.start_lambda = s_.lambda;
  s_.factor = d_.rlamfac;
  bool first_solution = true;
  for (;;) {
    // A batch is prepared only for a lambda that no finished slot covers, so one batch is used up
    // before the next is started.
    if (batch_wanted() && opt_.batch.preparing_batch == 0 && batch_slot(s_.lambda) == 0) {
      if (std::int32_t f = prepare_and_run_batch(ended); f != 0) return f;
      if (ended || state_.termination_code != 0) return end_search();
    }
    ++s_.trial;
    if (const std::int32_t slot = batch_slot(s_.lambda); slot != 0) {
      if (std::int32_t f = take_batch_trial(slot); f != 0) return f;
    } else {
      // The first solution uses the Jacobian as calculated. Later ones may use an update from the
      // last trial, up to JACUPDATE times per iteration.
      if (!first_solution && broyden_ready_ && d_.jacupdate > 0 &&
          opt_.broyden_count < d_.jacupdate) {
        if (std::int32_t f = broyden_jacobian_update(state_, opt_); f != 0) return f;
      }
      first_solution = false;
      bool solved_trial = false;
      // Repeats until one lambda yields a usable trial. A failed solution changes lambda and takes
      // a new trial number, while a freeze keeps both and only forms the system again.
      while (!solved_trial) {
        std::int32_t flag = 0;
        const SolveOutcome outcome = solve_upgrade(state_, opt_, s_.lambda, s_.trial, false, flag);
        if (outcome == SolveOutcome::failed) return flag == 0 ? 2 : flag;
        if (outcome == SolveOutcome::not_positive_definite) {
          if (std::int32_t f = raise_after_failure(ended); f != 0) return f;
          if (ended) return end_search();
          ++s_.trial;
          continue;
        }
        opt_.system.previous_solution_failed = false;
        // A zero update means that no lambda can move the parameters, so the search closes;
        // zero_outcome decides whether the iteration is repeated or the run ends.
        if (outcome == SolveOutcome::update_zero) {
          DriverLines lines;
          lines.both_text("       parameter update vector zero");
          if (lines.finish() != 0) return 2;
          result_.ended_without_upgrade = result_.trials_evaluated > 0;
          if (std::int32_t f = zero_outcome(false, ended); f != 0) return f;
          return end_search();
        }
        bool refreeze = false;
        if (std::int32_t f = trial_from_update(refreeze); f != 0) return f;
        if (refreeze) {
          if (std::int32_t f = form(false, ended); f != 0) return f;
          if (ended) return end_search();
          continue;
        }
        solved_trial = true;
      }
      const std::int32_t f = line_search_wanted(state_) ? run_line_search() : run_serial_trial();
      if (f != 0) return f;
      if (state_.termination_code != 0) return end_search();
      // Parameters frozen during the line search are still in the normal system, so it is formed
      // without them before another lambda is solved.
      if (line_search_froze_) {
        line_search_froze_ = false;
        if (std::int32_t g = form(false, ended); g != 0) return g;
        if (ended) return end_search();
      }
    }
    std::int32_t flag = 0;
    if (next_lambda(flag) == Next::stop) {
      if (flag != 0) return flag;
      return end_search();
    }
    // A stop requested in the meantime is honoured after the trial was evaluated, so its result is
    // not lost.
    if (sstop == 2) {
      state_.termination_code = 10;
      return end_search();
    }
  }
}

}  // namespace

std::int32_t lambda_search(DriverState& state, OptimisationState& opt, bool system_formed,
                           LambdaSearchResult& result) {
  // A new object for each call, so counters and flags of one iteration cannot reach the next.
  LambdaSearch search(state, opt, result);
  return search.run(system_formed);
}

std::int32_t begin_iteration(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  DriverLines lines;
  // Set once, at the first iteration. Change limits and tied parameters refer to these values
  // throughout.
  if (!opt.reference_pval.allocated()) copy_array(opt.reference_pval, d.pval);
  // Growing the vector leaves existing counts alone, so they run on across iterations.
  opt.bound_stick_count.resize(at(d.npar + 1), 0);
  if (d.iboundstick != 0) {
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      const std::int32_t code = d.itrans(p);
      // Tied parameters and those held at their reference value are passed over. Frozen ones have
      // codes below this range and are counted, which works because they are freed only further
      // down.
      if (code >= -1000001 && code <= -1) continue;
      std::int32_t& count = opt.bound_stick_count[at(p)];
      const double v = d.pval(p);
      if (v <= d.parlbnd(p) || v >= d.parubnd(p)) {
        // A count of -1 marks a glued parameter; it stays glued while it remains at a bound.
        if (count < 0) continue;
        ++count;
        // With iboundstick 3, the third iteration in a row that starts at a bound glues the
        // parameter.
        if (count < d.iboundstick) continue;
        count = -1;
        const bool lower = same_(v, d.parlbnd(p), 1.0e-5);
        lines.both_text("    Parameter " + quoted(d.apar(p).view()) + " permanently glued to its " +
                        (lower ? "lower" : "upper") + " bound.");
      } else {
        // Strictly inside its bounds: also a glued parameter starts counting again.
        count = 0;
      }
    }
  }
  double lambda = d.rlambda1;
  // Continues from the best lambda of the last search, lowered by one factor if that search never
  // had to raise it: a best of 5 with factor 2 starts the next iteration at 2.5.
  if (opt.have_previous_best && state.iteration_number > 1) {
    lambda = opt.previous_best_lambda;
    if (opt.previous_raises == 0) lambda /= d.rlamfac;
    lambda = floor_lambda(lambda);
  }
  if (d.doaui.trimmed() == "aui" && lambda > 1.0e8) lambda = 1.0e8;
  if (d.kaldmode == 4 && lambda == 0.0 && d.rlambda1 != 0.0) lambda = d.rlambda1;
  // Partial batches lift any small lambda, zero included, to 1.0e-8; otherwise only an exact zero
  // is replaced.
  if (state.parallel_lambdas == 0) {
    if (lambda < 1.0e-8) lambda = 1.0e-8;
  } else if (lambda == 0.0) {
    lambda = parallel_zero_lambda;
  }
  // Parallel lambdas need the adaptive factor, so it is switched on here. The given RLAMFAC
  // becomes the exponent before the next statement overwrites it, and the switch itself prevents a
  // second conversion.
  if (state.parallel_lambdas == 1 && d.rlamfac_adjust != 1) {
    d.rlamfac_adjust = 1;
    d.rlamfacexp = d.rlamfac;
  }
  if (d.rlamfac_adjust == 1) d.rlamfac = adaptive_lambda_factor(lambda, d.rlamfacexp);
  state.marquardt_lambda = lambda;
  bool any_freed = false;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!is_frozen_code(d.itrans(p))) continue;
    // Undoes the offset that freeze_parameters_at_bounds subtracted, so each iteration tests the
    // bounds anew.
    d.itrans(p) += 2000000;
    // Glued parameters lose the frozen mark too, but do not count as freed for the message.
    any_freed = any_freed || opt.bound_stick_count[at(p)] >= 0;
  }
  if (any_freed) lines.both_text("    All frozen parameters freed.");
  opt.batch = LambdaBatch{};
  opt.best_trial.phi = opt.best_trial.phi_meas = opt.best_trial.phi_reg = no_phi_yet;
  return lines.finish();
}

// The serial rule: go down while phi falls, try upwards once if the second lambda is worse, and
// stop when phi rises or gains too little. With start 10 and factor 2, phi 100 then 120 at lambda
// 5 moves to 20. An empty text means that s.lambda holds the next value.
std::string next_serial_lambda(SerialLambdas& s, double phi, bool failed, double phiredlam) {
  // The first trial after a raise is compared with trial 1, not with the worse trial 2 that caused
  // the raise: 100 and not 120 in that case.
  const double comparison = s.raise_turn && s.first_phi < no_phi_yet ? s.first_phi : s.previous_phi;
  s.raise_turn = false;
  const bool first = s.trial == 1 || s.previous_phi >= no_phi_yet;
  s.previous_phi = phi;
  if (first) {
    s.lambda = floor_lambda(s.lambda / s.factor);
    return "";
  }
  if (phi <= comparison) {
    if ((comparison - phi) / comparison < phiredlam && !failed) {
      return "No more lambdas: relative phi reduction between lambdas less than " +
             edit_text("(F6.4)", {phiredlam});
    }
    // Once raised, the search keeps its upward direction.
    if (s.raises > 0) {
      s.lambda *= s.factor;
      ++s.raises;
    } else {
      s.lambda = floor_lambda(s.lambda / s.factor);
    }
    return "";
  }
  // Only the second trial can turn the search round; a rise at any later point ends it.
  if (s.raises == 0 && s.trial == 2) {
    s.lambda = s.start_lambda * s.factor;
    s.raises = 1;
    s.raise_turn = true;
    return "";
  }
  return "No more lambdas: phi rising";
}

// Writes nothing without an evaluated trial, and the lowest phi only when at least one run
// succeeded.
std::int32_t write_search_summary(const LambdaSearchResult& result) {
  if (result.trials_evaluated == 0) return 0;
  DriverLines lines;
  if (!result.any_success) {
    // Every trial failed: no phi to show, whatever failure value the trials carry.
    lines.screen_text("    Lowest phi this iteration: none calculated.");
    return 0;
  }
  lines.both("('    Lowest phi this iteration: ',1PG12.5)", {result.best_phi});
  return lines.finish();
}

// The factor grows with the distance of lambda from 1, alike on both sides: with exponent 3,
// lambdas of 1000 and 0.001 both give 10. The result is never below 2, so a lambda of 5, whose
// root is about 1.71, also gives 2.
double adaptive_lambda_factor(double lambda, double exponent) {
  if (lambda == 1.0 || lambda <= 0.0 || exponent <= 0.0) return 2.0;
  const double l = lambda > 1.0 ? lambda : 1.0 / lambda;
  return std::max(2.0, std::pow(l, 1.0 / exponent));
}

// Lists the lambdas of a batch with the starting one first. For start 10, factor 2 and size 6 a
// first batch gives 10, 5, 20, 2.5, 1.25, 40, or 10, 5, 20, 2.5, 40, 1.25 when alternating. Later
// batches go one way only: 10, 5, 2.5 or, when raising, 10, 20, 40.
std::vector<double> batch_lambda_order(double start, double factor, std::int32_t size,
                                       bool alternate, bool first_batch, bool raising) {
  std::vector<double> out;
  if (size <= 0) return out;
  out.push_back(start);
  if (!first_batch) {
    double lambda = start;
    for (std::int32_t k = 2; k <= size; ++k) {
      lambda = raising ? lambda * factor : floor_lambda(lambda / factor);
      out.push_back(lambda);
    }
    return out;
  }
  // The two ends move separately, so each new value extends the range already covered.
  double low = start;
  double high = start;
  std::int32_t lowered_since_raise = 0;
  for (std::int32_t k = 2; k <= size; ++k) {
    bool lower = false;
    if (k == 2) {
      lower = true;
    } else if (k == 3) {
      lower = false;
    } else if (alternate) {
      lower = k % 2 == 0;
    } else {
      // Two lowered values for each raised one, counted from the last raise.
      lower = lowered_since_raise < 2;
    }
    if (lower) {
      low = floor_lambda(low / factor);
      out.push_back(low);
      ++lowered_since_raise;
    } else {
      high *= factor;
      out.push_back(high);
      lowered_since_raise = 0;
    }
  }
  return out;
}

// Scales the update so that the weighted misfit of the linearised model is smallest along its
// direction. With delta the change of outputs X u and r the residuals, the best multiplier is
// sum(w r delta) / sum(w delta delta). Unit weights, residuals 2 and 4 and deltas 1 and 1 give 6 /
// 2 = 3.
void scale_to_optimum_length(UpgradeSystem& sys, const KaldArray<double>& modval) {
  const KaldData& d = kalddata;
  // With sparse prior information the dense loops cover the observations only, and the remaining
  // rows are added from the stored non-zero elements.
  const bool sparse_prior = d.pr_index == 1;
  const std::int32_t rows = sparse_prior ? d.nobs : d.nxrow;
  double a = 0.0;
  double b = 0.0;
  std::vector<double> delta(static_cast<std::size_t>(std::max(0, d.nxrow)), 0.0);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const double u = sys.update[at(i)];
    if (u == 0.0) continue;
    const std::int32_t col = sys.column[at(i)];
    // The Jacobian is held in compressed form here, so each element has to be fetched through the
    // access routine.
    if (d.maxcompdim > 1) {
      for (std::int32_t k = 1; k <= rows; ++k) {
        double v = 0.0;
        get_value_(d.ncompdim, d.xc, d.ixc, v, k, col);
        delta[at(k)] += v * u;
      }
    } else {
      for (std::int32_t k = 1; k <= rows; ++k) delta[at(k)] += d.x(k, col) * u;
    }
  }
  if (sparse_prior) {
    for (std::int32_t j = 1; j <= d.npr_nonzero; ++j) {
      for (std::int32_t i = 1; i <= sys.n; ++i) {
        if (sys.column[at(i)] == d.ixpc(j)) delta[at(d.ixpr(j))] += d.xpval(j) * sys.update[at(i)];
      }
    }
  }
  const std::int32_t last = sparse_prior ? d.nxrow : rows;
  for (std::int32_t k = 1; k <= last; ++k) {
    const double r = d.oval(k) - modval(k);
    a += d.owght(k) * r * delta[at(k)];
    b += d.owght(k) * delta[at(k)] * delta[at(k)];
  }
  // The update has no weighted effect on the outputs; it is left as it is, which also avoids the
  // division by zero.
  if (b == 0.0) return;
  for (double& u : sys.update) u *= a / b;
}

}  // namespace kald

namespace kald {

// Damps the upgrade when the same parameter leads the same kind of limit as in the previous
// iteration but now wants to move the other way. Without such a repeat, or in the first iteration,
// the factor is 1.
double bend_factor(const ChangeLimits& now, const ChangeLimits& before, std::int32_t iteration) {
  if (iteration <= 1) return 1.0;
  bool same = false;
  for (std::size_t k = 0; k < 4; ++k) {
    same = same || (now.parameter[k] != 0 && now.parameter[k] == before.parameter[k]);
  }
  if (!same) return 1.0;
  double smallest = 0.0;
  bool first = true;
  for (std::size_t k = 0; k < 4; ++k) {
    double q = 0.0;
    if (now.parameter[k] != 0 && now.parameter[k] == before.parameter[k] &&
        before.ratio[k] != 0.0 && before.factor != 0.0) {
      // Compares the change wanted now with the change really applied last time. A previous ratio
      // of 2 with factor 0.5 and a ratio of -1 now give -1.
      q = (now.ratio[k] / before.ratio[k]) / before.factor;
    }
    // Kinds without a repeated parameter take part with 0, so the smallest value is above zero
    // only when all four kinds repeat.
    smallest = first ? q : std::min(smallest, q);
    first = false;
  }
  // Zero or a positive value gives 1, so steps in the same direction are not damped. -1 gives 2 /
  // 4 = 0.5, which is also where the second branch begins; -2 gives 0.25.
  return smallest >= -1.0 ? (smallest + 3.0) / (std::abs(smallest) + 3.0)
                          : 0.5 / std::abs(smallest);
}

namespace {

// Change ratio of component u of parameter p and its kind (-1 when none applies).
double change_ratio(std::int32_t p, double u, double factor_limit, double reference,
                    std::int32_t& kind) {
  const KaldData& d = kalddata;
  kind = -1;
  const double v = d.pval(p);
  // For a log-transformed parameter the component is already a change in log10, to be compared
  // directly with facparmax.
  if (d.itrans(p) == 1) {
    kind = 0;
    return u;
  }
  const bool towards_zero = (u > 0.0 && v < 0.0) || (u < 0.0 && v > 0.0);
  const std::int32_t type = d.parchglim(p);
  if (type == 0) {
    double den = 0.0;
    // The reference value sets a lower limit for the denominator, so that a parameter close to
    // zero is not held back by its own small size.
    if (std::abs(v) > d.facorig * std::abs(reference)) {
      if (v == 0.0) return 0.0;
      den = std::abs(v);
    } else {
      if (reference == 0.0) return 0.0;
      den = std::abs(d.facorig * reference);
    }
    kind = 1;
    // With a limit below 1, measuring against the value itself keeps a step towards zero from
    // reaching or crossing it.
    if (d.relparmax < 1.0 && towards_zero) return u / std::abs(v);
    return u / den;
  }
  if (type == 1) {
    double c = v;
    if (!towards_zero && !(std::abs(v) > std::abs(d.facorig * reference))) {
      c = d.facorig * reference;
    }
    if (c == 0.0) return 0.0;
    const bool same_sign = (u > 0.0 && c > 0.0) || (u < 0.0 && c < 0.0);
    // The largest allowed change depends on the direction. For a value of 10 and a factor of 5 it
    // is 40 away from zero and 8 towards it, so u = -8 gives a ratio of -1.
    const double product = same_sign ? c * (factor_limit - 1.0) : c * (1.0 - 1.0 / factor_limit);
    if (product == 0.0) return 0.0;
    kind = 2;
    return u / product;
  }
  if (type <= -1 && type >= -10) {
    // The negative code selects one of the absolute limits: -3 uses absparmax(3).
    const double limit = d.absparmax(-type);
    if (limit == 0.0) return 0.0;
    kind = 3;
    return u / limit;
  }
  return 0.0;
}

}  // namespace

// Shortens sys.update in place so that no parameter exceeds its change limit, and returns which
// parameter led each kind of limit. The result is stored with the trial, and the next iteration's
// bend_factor reads it.
ChangeLimits limit_changes(OptimisationState& opt, std::int32_t iteration, double facparmax_given) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  // facparmax is held as a log10; a factor given directly is preferred, since it needs no
  // conversion back.
  const double factor_limit = facparmax_given > 0.0 ? facparmax_given : std::pow(10.0, d.facparmax);
  // Indexed by the kind from change_ratio. Factor and absolute changes already arrive as fractions
  // of their limit, so theirs is 1.
  const std::array<double, 4> limit = {d.facparmax, d.relparmax, 1.0, 1.0};
  ChangeLimits now;
  std::array<double, 4> largest{};
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    double& u = sys.update[at(i)];
    if (u == 0.0) continue;
    const std::int32_t p = sys.parameter[at(i)];
    const double reference = opt.reference_pval.contains(p) ? opt.reference_pval(p) : d.pval(p);
    std::int32_t kind = -1;
    double ratio = change_ratio(p, u, factor_limit, reference, kind);
    if (kind < 0) continue;
    const std::size_t k = static_cast<std::size_t>(kind);
    // With upvecbend 1 an excessive component is cut on its own, which bends the direction of the
    // upgrade but keeps one parameter from shortening the step of all the others.
    if (d.upvecbend == 1 && std::abs(ratio) > limit[k]) {
      const double shrink = limit[k] / std::abs(ratio);
      u *= shrink;
      ratio *= shrink;
    }
    if (now.parameter[k] == 0 || std::abs(ratio) > largest[k]) {
      now.parameter[k] = p;
      now.ratio[k] = ratio;
      largest[k] = std::abs(ratio);
    }
  }
  const bool any = std::any_of(now.parameter.begin(), now.parameter.end(),
                               [](std::int32_t p) { return p != 0; });
  if (!any) {
    now.factor = 1.0;
    return now;
  }
  const double beta = bend_factor(now, opt.previous_limits, iteration);
  double overall = 1.0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (now.parameter[k] == 0) continue;
    double f = beta;
    // Without damping, a log change of 1.0 against a limit of 0.5 gives 0.5. If the damped change
    // already fits, the damping factor itself is used.
    if (beta * largest[k] > limit[k]) f = limit[k] / largest[k];
    overall = std::min(overall, f);
  }
  // One common factor for all components, so this step changes the length of the upgrade but not
  // its direction.
  for (double& u : sys.update) u *= overall;
  now.factor = overall;
  return now;
}

void form_trial_values(const OptimisationState& opt, KaldArray<double>& trial) {
  const KaldData& d = kalddata;
  const UpgradeSystem& sys = opt.system;
  if (!trial.allocated() || trial.size() != d.pval.size()) {
    trial.deallocate();
    trial.allocate(1, std::max(1, d.npar), 0.0);
  }
  // Parameters that are not in the system, frozen ones among them, keep their current value this
  // way.
  for (std::int32_t p = 1; p <= d.npar; ++p) trial(p) = d.pval(p);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const std::int32_t p = sys.parameter[at(i)];
    const double u = sys.update[at(i)];
    const double v = d.pval(p);
    double w = v + u;
    if (d.itrans(p) == 1) {
      const double e = std::log10(v) + u;
      // The exponent is checked before the power is taken, so an extreme update ends at 1.0e290 or
      // 1.0e-290 and not in overflow or zero.
      w = e > 290.0 ? 1.0e290 : (e < -290.0 ? 1.0e-290 : v * std::pow(10.0, u));
    }
    // The bounds have the last word: change limits alone do not stop a step at a bound.
    if (w >= d.parubnd(p)) w = d.parubnd(p);
    if (w <= d.parlbnd(p)) w = d.parlbnd(p);
    trial(p) = w;
  }
  auto reference = [&](std::int32_t p) {
    return opt.reference_pval.contains(p) ? opt.reference_pval(p) : d.pval(p);
  };
  // Has to follow the loop above, because tied parameters need the finished trial value of their
  // parent.
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    const std::int32_t code = d.itrans(p);
    if (code == -1000000) {
      trial(p) = reference(p);
    } else if (code < 0 && code >= -999999) {
      // The code of a tied parameter is the negated number of its parent.
      const std::int32_t parent = -code;
      // With a parent reference of zero no ratio exists, so the current value stays.
      if (parent < 1 || parent > d.npar || reference(parent) == 0.0) continue;
      // The ratio of the reference values is preserved: with a parent reference of 2 and a tied
      // one of 6, a parent trial of 3 gives 9.
      trial(p) = trial(parent) * (reference(p) / reference(parent));
    }
  }
}

}  // namespace kald

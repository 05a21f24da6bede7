/*
 * Runs one Gauss-Marquardt-Levenberg search from the current parameter values to its final report.
 * `gml_search` builds a `gml_run`, whose `search` makes the initial run or reads a restart file,
 * repeats `iteration` until an ending other than `next_iteration` comes back, makes the final run
 * that ending asks for and then reports. Each iteration records the accepted point, tests for a
 * stop, computes the Jacobian and tries several lambdas. Simulated values live in two slots:
 * `sim0` holds the base of the iteration and `sim1` the latest trial or accepted result. Parameter
 * values stay in stored form, log10 for "log" parameters, until they are printed or compared.
 */
#include "gml.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "c_format.h"
#include "covariance.h"
#include "gml_normal_equations.h"

namespace {

void print_and_record(std::FILE* rec, const char* text) {
  std::fputs(text, stdout);
  std::fputs(text, rec);
}

bool below(double a, double b) { return a < b; }  // false whenever either is not a number

// Holds the state of a single search. The control file, streams and variant are references, so
// they must outlive the object. Matrix dimensions are raised to at least 1, so that a problem
// without observations, prior items or adjustable parameters still has valid tables.
class gml_run {
 public:
  gml_run(int argc, char** argv, KALDControlFile& kcf, const FileWrite& fw, std::FILE* rec,
          std::FILE* sen, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
          const gml_variant& variant)
      : argc_(argc),
        argv_(argv),
        kcf_(kcf),
        fw_(fw),
        rec_(rec),
        sen_(sen),
        par_(par),
        tpl_(tpl),
        ins_(ins),
        variant_(variant),
        nadj_(kcf.nadj),
        rows_(kcf.nobs + kcf.nprior),
        jacobian_(rows_ > 0 ? rows_ : 1, nadj_ > 0 ? nadj_ : 1),
        best_jacobian_(rows_ > 0 ? rows_ : 1, nadj_ > 0 ? nadj_ : 1),
        weights_(rows_ > 0 ? rows_ : 1, rows_ > 0 ? rows_ : 1),
        prior_(kcf.nprior > 0 ? kcf.nprior : 1, nadj_ > 0 ? nadj_ : 1) {}

  int16_t run();

 private:
  // Tells `search` how to leave the loop: `stop_path` and `limit_path` each make their own final
  // model run, `finish` makes none. From `lambda_trials`, `next_iteration` only means that the
  // current iteration may go on to `end_of_iteration`.
  enum class ending { next_iteration, stop_path, limit_path, finish };

  int16_t search();
  void start();
  bool initial_run();
  ending iteration();
  void prepare_iteration();
  ending lambda_trials();
  ending end_of_iteration();
  void stop_path_final_run();
  void limit_path_final_run();
  void finish();

  double objective(int64_t slot);
  void run_model(int64_t output_slot, bool poll_stop, int64_t& calls);
  void rewrite_parameter_file(const std::vector<double>& values);
  void set_all_parameters(const std::vector<double>& values);
  void set_adjustable(const std::vector<double>& values, const std::vector<double>* steps);
  void copy_slot1(const std::vector<double>& values);
  void write_jacobian_file();
  void write_final_run_lines();
  void write_parameter_comparison();
  double relative_change(int64_t k) const;

  int argc_;
  char** argv_;
  KALDControlFile& kcf_;
  const FileWrite& fw_;
  std::FILE* rec_;
  std::FILE* sen_;
  std::FILE* par_;
  FileWrite2& tpl_;
  FileWrite2& ins_;
  const gml_variant& variant_;
  const int64_t nadj_;
  const int64_t rows_;

  owned_dmatrix jacobian_;
  owned_dmatrix best_jacobian_;
  owned_dmatrix weights_;
  owned_dmatrix prior_;
  std::vector<int64_t> map_;
  restart_values state_;
  std::vector<double> upgrade_;

  double measured_phi_ = 0.0;
  double prior_phi_ = 0.0;
  int16_t status_ = 0;
  bool switch_available_ = false;
  bool all_at_limits_ = false;
  bool restart_pending_ = false;
  // Set when lambda was raised above the iteration's start; only taking a trial clears it, so
  // an iteration that keeps none hands the raise on to the next.
  int64_t lambda_raised_ = 0;
};

double gml_run::objective(int64_t slot) {
  // The two parts stay in members because the progress reports print them separately. They are
  // cleared first, so without prior items the prior part is 0. Slot 0 stands for `sim0` and slot 1
  // for `sim1`.
  measured_phi_ = 0.0;
  prior_phi_ = 0.0;
  ComputeChiSquare(kcf_, slot, measured_phi_);
  if (kcf_.nprior > 0) ComputeRegulObjFunc2(kcf_, prior_.get(), prior_phi_);
  return measured_phi_ + prior_phi_;
}

void gml_run::run_model(int64_t output_slot, bool poll_stop, int64_t& calls) {
  const int16_t result = run_model_once(kcf_, argv_, 0, output_slot, fw_, ins_, calls, poll_stop);
  // Only a failure is stored, so a later successful run does not erase an earlier error code.
  if (result != 0) status_ = result;
}

void gml_run::rewrite_parameter_file(const std::vector<double>& values) {
  std::fflush(par_);
  std::rewind(par_);
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    c_fprintf(par_, "%lf\n", natural_value(kcf_.params[i], values[i]));
  }
  std::fflush(par_);
  // The new text can be shorter than the old one, and without the cut the tail of the old values
  // would remain after it. The flush before this puts the whole text into the file before its
  // length is changed.
  const long end = std::ftell(par_);
  if (end >= 0 && ftruncate(fileno(par_), end) != 0) {
    std::fputs("Error: the parameter-value file could not be shortened.\n", stderr);
  }
}

void gml_run::set_all_parameters(const std::vector<double>& values) {
  for (int64_t i = 1; i <= kcf_.npar; ++i) kcf_.params[i].parval = values[i];
}

// Adjustable values = values (+ steps); tied parameters follow their parents.
void gml_run::set_adjustable(const std::vector<double>& values, const std::vector<double>* steps) {
  // `values` and `steps` are indexed by adjustable number, not by parameter number; `map_`
  // translates. Tied parameters are refreshed last, since they depend on the parents set in this
  // loop.
  for (int64_t k = 1; k <= nadj_; ++k) {
    kcf_.params[map_[k]].parval = values[k] + (steps != nullptr ? (*steps)[k] : 0.0);
  }
  refresh_tied_parameters(kcf_, 0);
}

void gml_run::copy_slot1(const std::vector<double>& values) {
  for (int64_t i = 1; i <= kcf_.nobs; ++i) kcf_.obs[i].sim1 = values[i];
}

void gml_run::start() {
  // Derivative switching becomes available as soon as one adjustable parameter belongs to a
  // "switch" group. The first group with a matching name decides for each parameter.
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    const ParameterEntry& p = kcf_.params[i];
    int64_t kind = 0;
    AdjustableYesNo(kcf_, i, kind);
    if (kind != 0) continue;
    for (int64_t g = 1; g <= kcf_.npargp; ++g) {
      if (kcf_.groups[g].pargpnme != p.pargp) continue;
      if (kcf_.groups[g].forcen == "switch") switch_available_ = true;
      break;
    }
  }
  map_ = adjustable_map(kcf_);
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    p.at_upper = p.at_lower = p.frozen = p.held = 0;
    p.sensitivity = 0.0;
  }
  kcf_.nheld = 0;
  state_.best_params.assign(kcf_.npar + 1, 0.0);
  for (int64_t i = 1; i <= kcf_.npar; ++i) state_.best_params[i] = kcf_.params[i].parval;
  state_.best_sims.assign(kcf_.nobs + 1, 0.0);
  // Iterations index the history from 1. With a limit of 5 it gets 7 entries, 0 to 6, so the
  // counter reached after the fifth iteration still has a slot.
  state_.phi_history.assign(kcf_.noptmax > 0 ? kcf_.noptmax + 2 : 1, 0.0);
  state_.previous_adjustable.assign(nadj_ + 1, 0.0);
  upgrade_.assign(nadj_ + 1, 0.0);

  jacobian_.fill(0.0);
  best_jacobian_.fill(0.0);
  prior_.fill(0.0);
  // Prior items fill the rows below the observations: with 20 observations, item 3 goes to row 23.
  // The factors are constant, so they are entered once here, in both Jacobians as well as in
  // `prior_`. A term that names no adjustable parameter leaves no entry.
  for (int64_t l = 1; l <= kcf_.nprior; ++l) {
    const PriorInfoEntry& item = kcf_.prior[l];
    for (int64_t t = 1; t <= item.nterms && t <= 10; ++t) {
      for (int64_t k = 1; k <= nadj_; ++k) {
        if (kcf_.params[map_[k]].parnme != item.term_names[t]) continue;
        jacobian_[kcf_.nobs + l][k] = item.factors[t];
        best_jacobian_[kcf_.nobs + l][k] = item.factors[t];
        prior_[l][k] = item.factors[t];
        break;
      }
    }
  }
  weights_.fill(0.0);
  // The matrix is diagonal and holds squared weights, so a weight of 2 enters as 4. Rows follow
  // the order of the Jacobian, observations first and prior items after them.
  for (int64_t i = 1; i <= kcf_.nobs; ++i) weights_[i][i] = kcf_.obs[i].weight * kcf_.obs[i].weight;
  for (int64_t l = 1; l <= kcf_.nprior; ++l) {
    weights_[kcf_.nobs + l][kcf_.nobs + l] = kcf_.prior[l].weight * kcf_.prior[l].weight;
  }
  // The restart state only points at the two matrices, which this object owns. That is how the
  // restart reader and writer reach them.
  state_.jacobian = jacobian_.get();
  state_.jacobian_perturbed = best_jacobian_.get();
  restart_pending_ = argc_ >= 4 && std::strcmp(argv_[3], "/r") == 0;
}

// The run at the starting values; false when its outputs could not be read.
bool gml_run::initial_run() {
  run_model(0, true, state_.model_calls);
  state_.phi = objective(0);
  // An objective that is not finite is taken as a sign of unreadable output. The message names the
  // first instruction entry whose output file cannot be opened for reading, or the first entry
  // when all can be.
  if (!std::isfinite(state_.phi)) {
    const char* name = kcf_.ninsfle > 0 ? kcf_.instructions[1].outfle.c_str() : "";
    for (int64_t f = 1; f <= kcf_.ninsfle; ++f) {
      if (access(kcf_.instructions[f].outfle.c_str(), R_OK) != 0) {
        name = kcf_.instructions[f].outfle.c_str();
        break;
      }
    }
    const std::string message = c_format(
        "Error: model output file %s could not be read after the initial model run.\n", name);
    print_and_record(rec_, message.c_str());
    return false;
  }
  for (int64_t i = 1; i <= kcf_.nobs; ++i) state_.best_sims[i] = kcf_.obs[i].sim0;
  state_.lowest_phi = state_.phi;
  WriteDataToScreen(measured_phi_, prior_phi_, state_.phi, kcf_, fw_);
  WriteDataToFiles(rec_, par_, measured_phi_, prior_phi_, state_.phi, kcf_);
  // Moving the counter to 1 also tells `iteration` that there is no restart file to read.
  state_.iteration = 1;
  if (kcf_.noptmax > 0) state_.phi_history[1] = state_.phi;
  if (variant_.point_objective) variant_.point_objective(state_.phi);
  return true;
}

void gml_run::prepare_iteration() {
  kcf_.nfrozen = 0;
  kcf_.nheld = 0;
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    p.held = 0;
    // Values within 1e-8 of a bound are set exactly on it, so that rounding left by earlier steps
    // cannot hide a parameter that sits at its limit from the two tests below. The held and frozen
    // marks last for one iteration only.
    if (std::fabs(p.parval - p.parubnd) < 1e-8) p.parval = p.parubnd;
    if (std::fabs(p.parval - p.parlbnd) < 1e-8) p.parval = p.parlbnd;
    p.at_upper = p.parval >= p.parubnd;
    p.at_lower = p.parval <= p.parlbnd;
    p.frozen = 0;
  }
}

gml_run::ending gml_run::iteration() {
  // `search` skips the initial run for a restart, so the counter is still 0 here and the saved
  // state has to be loaded before anything else uses it.
  if (restart_pending_ && state_.iteration == 0) {
    ReadRSTFile(state_, kcf_, fw_);
    // The reader sizes the history to the saved iterations; later iterations append to it.
    if (state_.phi_history.size() < static_cast<size_t>(kcf_.noptmax + 2)) {
      state_.phi_history.resize(kcf_.noptmax + 2, 0.0);
    }
    // The saved counter indexes the phi history, which holds only the values the file gave.
    const int64_t held = static_cast<int64_t>(state_.phi_history.size());
    if (kcf_.noptmax > 0 && (state_.iteration < 1 || state_.iteration >= held)) {
      c_printf("\n\nThe restart file %s does not hold the phi history of iteration %ld.\n",
               fw_.rst_name, state_.iteration);
      status_ = 1;
      return ending::finish;
    }
    // The saved cyclic-update count sizes the cyclic list of every later iteration.
    if (!table_fits(static_cast<double>(kcf_.cyclic_columns) + 1.0, 1.0)) {
      status_ = 1;
      return ending::finish;
    }
    std::fputs("\n\n                             .....RESTART.....\n\n", rec_);
  }
  const int64_t n = state_.iteration;
  prepare_iteration();

  // The ratio needs the objective of the previous iteration's start, so it is taken before
  // `phi_start` is overwritten. A fall from 100 to 80 gives 0.8, which `lambda_trials` compares
  // with the full-update threshold.
  kcf_.phi_ratio = state_.phi / state_.phi_start;
  state_.phi_start = state_.phi;
  if (kcf_.noptmax > 0 && n < static_cast<int64_t>(state_.phi_history.size())) {
    state_.phi_history[n] = state_.phi;
  }
  if (below(state_.phi, state_.lowest_phi)) {
    state_.lowest_phi = state_.phi;
    // The point tested here was produced by the previous iteration: an improvement seen at the
    // start of iteration 4 is credited to iteration 3. The Jacobian copied below is likewise the
    // one that led to this point, because the new one is computed further down.
    state_.lowest_iteration = n - 1;
    for (int64_t i = 1; i <= kcf_.npar; ++i) state_.best_params[i] = kcf_.params[i].parval;
    for (int64_t i = 1; i <= kcf_.nobs; ++i) state_.best_sims[i] = kcf_.obs[i].sim1;
    rewrite_parameter_file(state_.best_params);
    for (int64_t i = 1; i <= rows_; ++i) {
      for (int64_t k = 1; k <= nadj_; ++k) best_jacobian_[i][k] = jacobian_[i][k];
    }
  }
  // The start point is not announced as accepted, so a caller that wants it on record has to store
  // it itself.
  if (variant_.accepted_point && n > 1) variant_.accepted_point(kcf_);
  if (variant_.point_objective && n > 1) variant_.point_objective(state_.phi);

  if (state_.three_point == 0 && switch_available_ && n > 1 && kcf_.noptmax > 0) {
    const double before = state_.phi_history[n - 1];
    // A fall from 100 to 99.5 is a relative reduction of 0.005, so a threshold of 0.01 turns
    // three-point derivatives on. Nothing in the loop turns them off again.
    if ((before - state_.phi_history[n]) / before <= kcf_.phiredswh) state_.three_point = 1;
  }
  if (n > 1) {
    // The accepted outputs become the base of this iteration. In the first iteration `sim0`
    // already holds the initial run, and copying `sim1` would overwrite it.
    for (int64_t i = 1; i <= kcf_.nobs; ++i) kcf_.obs[i].sim0 = kcf_.obs[i].sim1;
  }
  for (int64_t i = 1; i <= kcf_.npar; ++i) kcf_.params[i].previous_value = kcf_.params[i].parval;
  for (int64_t k = 1; k <= nadj_; ++k) {
    state_.previous_adjustable[k] = kcf_.params[map_[k]].parval;
  }

  // A limit of -1 asks for the Jacobian and its statistics only, so no stopping test may end the
  // search before the Jacobian exists.
  if (kcf_.noptmax != -1) {
    int64_t stop = 0;
    StopCheck(rec_, n, state_.lowest_iteration, state_.small_change_count,
              state_.phi_history.data(), state_.lowest_phi, state_.phi, kcf_, stop,
              state_.model_calls);
    if (stop != 0) return ending::stop_path;
    if (variant_.extra_stop && n > 1 && variant_.extra_stop(kcf_)) return ending::stop_path;
  }

  WriteDataToScreen2(kcf_, n, state_.model_calls, state_.phi, prior_phi_, state_.phi);
  WriteDataToFiles2(kcf_, rec_, n, state_.model_calls, state_.phi, prior_phi_, state_.phi);

  status_ =
      ModelSensitivityMatrix(kcf_, map_.data(), jacobian_.get(), state_.model_calls,
                             state_.three_point, tpl_, fw_, ins_, n, state_.cyclic_position, argv_);
  if (status_ != 0) {
    if (variant_.write_jacobian_file) {
      // Opening for writing empties the file, so that a failed iteration does not leave the
      // Jacobian of an earlier one behind.
      if (std::FILE* jac = std::fopen("jac.txt", "w")) std::fclose(jac);
    }
    return ending::finish;
  }
  // In the first iteration the objective equals the lowest one, so the strict test above did not
  // copy anything. This gives the best point its first Jacobian.
  if (n == 1) {
    for (int64_t i = 1; i <= rows_; ++i) {
      for (int64_t k = 1; k <= nadj_; ++k) best_jacobian_[i][k] = jacobian_[i][k];
    }
  }
  CheckForInsensitiveParameters(kcf_, jacobian_.get(), prior_.get(), rec_);
  WriteSenFile(kcf_, jacobian_.get(), prior_.get(), n, sen_, 0, fw_);
  if (variant_.write_jacobian_file) write_jacobian_file();

  if (kcf_.noptmax > 0) {
    const ending trials = lambda_trials();
    if (trials != ending::next_iteration) return trials;
  }
  return end_of_iteration();
}

void gml_run::write_jacobian_file() {
  std::FILE* jac = std::fopen("jac.txt", "w");
  if (jac == nullptr) {
    std::fputs("Error: jac.txt could not be written.\n", stderr);
    return;
  }
  for (int64_t i = 1; i <= rows_; ++i) {
    for (int64_t k = 1; k <= nadj_; ++k) c_fprintf(jac, "%lf\t", jacobian_[i][k]);
    std::fputs("\n", jac);
  }
  std::fclose(jac);
}

void gml_run::write_parameter_comparison() {
  std::fputs("      Current parameter values                 Previous parameter values\n", rec_);
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    const ParameterEntry& p = kcf_.params[i];
    c_fprintf(rec_, "      %s             %10lf                %s               %lf\n", p.parnme,
              natural_value(p, p.parval), p.parnme, natural_value(p, p.previous_value));
  }
  std::fputs("\n", rec_);
}

gml_run::ending gml_run::lambda_trials() {
  // At least one trial is made, whatever the control file says. The trial tables are 1-based, with
  // an unused entry 0.
  const int64_t table = kcf_.numlam > 0 ? kcf_.numlam : 1;
  // The tables grow with the trials actually made, so a large NUMLAM costs nothing up front.
  std::vector<double> trial_phi(1, 0.0), trial_lambda(1, 0.0);
  std::vector<std::vector<double>> trial_sims(1), trial_upgrade(1);
  const double start_lambda = kcf_.rlambda1;
  double previous_lambda = kcf_.rlambda1;
  double best_trial_phi = state_.phi;
  std::vector<double> best_trial_sims(kcf_.nobs + 1, 0.0);
  // The best trial starts as the base outputs, so when no trial improves on the start, the base
  // simulation stands in for it.
  for (int64_t i = 1; i <= kcf_.nobs; ++i) best_trial_sims[i] = kcf_.obs[i].sim0;
  const double starting_phi = state_.phi;
  const double previous_phi = state_.phi_start;

  int64_t trials = 0;
  while (true) {
    // The upgrade vector is computed afresh only while no parameter is held. Otherwise the vector
    // from before goes to `UpdateParameters2` again.
    if (kcf_.nheld == 0) {
      GMLParameterUpgrade1a2(jacobian_.get(), prior_.get(), weights_.get(), kcf_, upgrade_.data());
      OptimalUpgradeLength(jacobian_.get(), prior_.get(), weights_.get(), kcf_, upgrade_.data());
    }
    UpdateParameters2(jacobian_.get(), prior_.get(), weights_.get(), kcf_, upgrade_.data(),
                      map_.data(), rec_);
    // With 5 adjustable parameters, 3 frozen and 2 held leave none to move, so a model run would
    // be pointless. The flag makes `end_of_iteration` choose the limit path, although the value
    // returned here is `next_iteration`.
    if (nadj_ == kcf_.nfrozen + kcf_.nheld) {
      all_at_limits_ = true;
      return ending::next_iteration;
    }
    const std::string lambda_line = c_format("\tLambda = %E ----->\n", kcf_.rlambda1);
    c_printf("\n%s\trunning model ...\n", lambda_line);
    c_fprintf(rec_, "\n%s\trunning model ...\n", lambda_line);
    run_model(1, true, state_.model_calls);
    if (status_ != 0) return ending::finish;
    state_.phi = objective(1);
    // The secant update starts with the second iteration. With full updates enabled it also
    // depends on recent progress: a ratio of 0.8 against a threshold of 0.9 allows it, a ratio of
    // 0.95 does not.
    if (state_.iteration > 1 && kcf_.method == 1 &&
        (kcf_.full_update == 0 ||
         (kcf_.full_update == 1 && kcf_.phi_ratio < kcf_.full_update_threshold))) {
      BroydenRankOneUpdate(kcf_, jacobian_.get(), prior_.get());
    }
    ++trials;
    trial_phi.push_back(state_.phi);
    trial_lambda.push_back(kcf_.rlambda1);
    trial_sims.emplace_back(kcf_.nobs + 1, 0.0);
    for (int64_t i = 1; i <= kcf_.nobs; ++i) trial_sims[trials][i] = kcf_.obs[i].sim1;
    trial_upgrade.push_back(upgrade_);
    // A trial whose objective is not a number fails this test and so never becomes the best one.
    if (below(state_.phi, best_trial_phi)) {
      best_trial_phi = state_.phi;
      for (int64_t i = 1; i <= kcf_.nobs; ++i) best_trial_sims[i] = kcf_.obs[i].sim1;
    }
    const std::string phi_line =
        c_format("\tPhi =\t%E\t\t(%E of starting phi)\n\n", state_.phi, state_.phi / starting_phi);
    print_and_record(rec_, phi_line.c_str());

    int64_t chosen = 0;
    CheckToEndCurrentIteration(rec_, previous_phi, trials, trial_phi.data(), kcf_, chosen);
    if (chosen == 0) {
      // Takes the step back, so that the next lambda starts from the iteration's own values. This
      // relies on `upgrade_` holding exactly the step that was applied. Limit marks are cleared
      // for parameters that have moved back inside their bounds.
      for (int64_t k = 1; k <= nadj_; ++k) {
        ParameterEntry& p = kcf_.params[map_[k]];
        p.parval -= upgrade_[k];
        if (p.parval < p.parubnd) p.at_upper = 0;
        if (p.parval > p.parlbnd) p.at_lower = 0;
      }
      refresh_tied_parameters(kcf_, 0);
      MarquardtLambdaUpdate(start_lambda, previous_lambda, lambda_raised_, state_.phi,
                            trial_phi.data(), trials, kcf_);
      // With a table of 3, trials 1 and 2 go round again and the third falls through to the
      // restore below.
      if (trials < table) continue;
      // No trial can be kept: the iteration ends where it started.
      set_adjustable(state_.previous_adjustable, nullptr);
      // The next iteration copies `sim1` into `sim0`, so the outputs of the rejected trial must be
      // replaced here along with the parameters.
      for (int64_t i = 1; i <= kcf_.nobs; ++i) kcf_.obs[i].sim1 = kcf_.obs[i].sim0;
      state_.phi = objective(1);
      return ending::next_iteration;
    }

    const double phi_c = trial_phi[chosen];
    // If even the chosen trial of the first iteration is worse than the start, the derivatives are
    // suspected rather than lambda. The search goes back to the starting values and the first
    // lambda, and repeats with three-point derivatives.
    if (state_.iteration == 1 && phi_c > previous_phi && switch_available_) {
      state_.three_point = 1;
      kcf_.rlambda1 = trial_lambda[1];
      copy_slot1(best_trial_sims);
      state_.phi = objective(1);
      state_.phi = previous_phi;
      set_adjustable(state_.previous_adjustable, nullptr);
    } else {
      // From the second iteration on, a worse result under two-point derivatives sends the search
      // back to the best point found so far. `iteration` then sees too small a reduction and can
      // switch the derivatives.
      if (state_.three_point == 0 && switch_available_ && state_.iteration >= 2 &&
          phi_c > previous_phi) {
        set_all_parameters(state_.best_params);
        copy_slot1(state_.best_sims);
      } else {
        // The parameters currently set belong to the last trial, which need not be the chosen one.
        // They are rebuilt from the iteration's start plus the saved step of the chosen trial.
        set_adjustable(state_.previous_adjustable, &trial_upgrade[chosen]);
        copy_slot1(phi_c <= previous_phi ? best_trial_sims : trial_sims[chosen]);
      }
      state_.phi = objective(1);
      // After a raise, the lambda of the chosen trial is carried over unchanged; otherwise the
      // update routine picks the next one.
      if (lambda_raised_ == 1) {
        kcf_.rlambda1 = trial_lambda[chosen];
      } else {
        MarquardtLambdaUpdate(start_lambda, previous_lambda, lambda_raised_, state_.phi,
                              trial_phi.data(), trials, kcf_);
      }
    }
    lambda_raised_ = 0;
    write_parameter_comparison();
    return ending::next_iteration;
  }
}

double gml_run::relative_change(int64_t k) const {
  // The variant flag matters for "log" parameters. A stored move from 1 to 2 is a natural move
  // from 10 to 100, so the change is 9 on natural values but only 1 on stored ones.
  const ParameterEntry& p = kcf_.params[map_[k]];
  double start = state_.previous_adjustable[k];
  double now = p.parval;
  if (!variant_.relative_change_on_stored_values) {
    start = natural_value(p, start);
    now = natural_value(p, now);
  }
  // A start value of 0 has no relative change; its absolute change stands in.
  return start == 0.0 ? std::fabs(start - now) : std::fabs((start - now) / start);
}

gml_run::ending gml_run::end_of_iteration() {
  // The counter moves first, so the restart file written below names the iteration that is to run
  // next.
  ++state_.iteration;
  state_.max_relative_change = 0.0;
  for (int64_t k = 1; k <= nadj_; ++k) {
    state_.last_relative_change = relative_change(k);
    if (state_.last_relative_change > state_.max_relative_change) {
      state_.max_relative_change = state_.last_relative_change;
    }
  }
  // Counts small changes in a row. With a limit of 0.01, changes of 0.02, 0.005 and 0.004 give
  // counts of 0, 1 and 2, and another large change starts again from 0.
  if (state_.max_relative_change >= kcf_.relparstp) {
    state_.small_change_count = 0;
  } else {
    ++state_.small_change_count;
  }
  if (kcf_.rstfle == "restart" && kcf_.noptmax > 0) WriteRSTFile(state_, kcf_, fw_);
  // With a limit of 5, the fifth iteration raises the counter to 6 and ends the search here. A
  // limit of -1 is excluded and leaves through the next test after its single iteration.
  if ((kcf_.noptmax != -1 && state_.iteration > kcf_.noptmax) || all_at_limits_) {
    return ending::limit_path;
  }
  if (state_.iteration > kcf_.noptmax) return ending::finish;
  return ending::next_iteration;
}

void gml_run::write_final_run_lines() {
  std::fputs("The model has been run one final time using best parameters.\n", rec_);
  std::fputs("Thus all model input files contain best parameter values, and model\n", rec_);
  std::fputs("output files contain model results based on these parameters.\n", rec_);
  std::fputs("\n\n", rec_);
}

void gml_run::stop_path_final_run() {
  // The search is complete, so its restart file goes. The model then runs once more at the best
  // values, because the last run may have been a trial or a derivative run.
  std::remove(fw_.rst_name.c_str());
  set_all_parameters(state_.best_params);
  std::fputs("\nRunning model one last time with best parameters...\n\n\n", stdout);
  std::fputs("\n", rec_);
  write_final_run_lines();
  rewrite_parameter_file(state_.best_params);
  run_model(0, false, state_.model_calls);
  state_.phi = objective(0);
}

void gml_run::limit_path_final_run() {
  // The result of the last iteration never reaches the comparison at the top of `iteration`, so it
  // is compared with the best point here, before the best values are written and run.
  if (below(state_.phi, state_.lowest_phi)) {
    state_.lowest_phi = state_.phi;
    for (int64_t i = 1; i <= kcf_.npar; ++i) state_.best_params[i] = kcf_.params[i].parval;
    for (int64_t i = 1; i <= rows_; ++i) {
      for (int64_t k = 1; k <= nadj_; ++k) best_jacobian_[i][k] = jacobian_[i][k];
    }
  }
  std::remove(fw_.rst_name.c_str());
  std::fputs("\nRunning model one last time with best parameters...\n\n\n", stdout);
  if (!all_at_limits_) {
    std::fputs("Optimization complete: Maximum number of optimization iterations completed.\n",
               rec_);
    c_fprintf(rec_, "Total Model Calls:\t%ld\n", state_.model_calls);
    std::fputs("\n", rec_);
    write_final_run_lines();
  }
  rewrite_parameter_file(state_.best_params);
  set_all_parameters(state_.best_params);
  // This run is not counted in the totals.
  int64_t uncounted = state_.model_calls;
  run_model(0, false, uncounted);
  state_.phi = objective(0);
  if (all_at_limits_) {
    std::puts("Optimisation complete: all parameters at their limits.");
    c_printf("Total Model Calls:\t%ld\n", state_.model_calls);
    std::fputs("Optimisation complete: all parameters at their limits.\n", rec_);
    c_fprintf(rec_, "Total Model Calls:\t%ld\n", state_.model_calls);
    std::fputs("\n", rec_);
    write_final_run_lines();
  }
}

void gml_run::finish() {
  // With a limit of -1 the Jacobian just computed is the result, so the statistics below are based
  // on it.
  if (kcf_.noptmax == -1) {
    for (int64_t i = 1; i <= rows_; ++i) {
      for (int64_t k = 1; k <= nadj_; ++k) best_jacobian_[i][k] = jacobian_[i][k];
    }
  }
  // After a failed model run there is no final state to report, so the sensitivity summary and the
  // statistics are left out.
  if (status_ != 0) return;
  const int64_t n = nadj_ > 0 ? nadj_ : 1;
  owned_dmatrix cov(n, n), copy(n, n), cor(n, n), eigvec(n, n);
  cov.fill(0.0);
  cor.fill(0.0);
  eigvec.fill(0.0);
  std::vector<double> eigval(n + 1, 0.0);
  int16_t singular = 0;
  // With a limit of 0 no Jacobian was computed. The report then receives the matrices as zeros.
  if (kcf_.noptmax != 0) {
    WriteSenFile(kcf_, best_jacobian_.get(), prior_.get(), state_.iteration, sen_, 1, fw_);
    ParamCovMatrix(best_jacobian_.get(), weights_.get(), state_.phi, cov.get(), kcf_, singular);
    for (int64_t i = 1; i <= n; ++i) {
      for (int64_t j = 1; j <= n; ++j) copy[i][j] = cov[i][j];
    }
    // The correlation and eigenvector steps work on the copy, so the covariance matrix reaches the
    // report unchanged. When the covariance step reports a singular matrix they are skipped, and
    // the flag tells the report so.
    if (singular == 0 && nadj_ > 0) {
      ParamCorCoeffMatrix(copy.get(), cor.get(), kcf_);
      int64_t rotations = 0;
      jacobi(copy.get(), nadj_, eigval.data(), eigvec.get(), rotations);
      eigsrt(eigval.data(), eigvec.get(), nadj_);
    }
  }
  WriteDataToFiles3(rec_, state_.phi, cov.get(), cor.get(), eigvec.get(), eigval.data(), kcf_,
                    singular, prior_.get());
}

int16_t gml_run::search() {
  start();
  if (!restart_pending_) {
    if (!initial_run()) return 1;
    if (status_ != 0) return status_;
  }
  // A limit of 0 means the initial run and the report only. With a restart the first pass of the
  // loop loads the saved state in place of that run.
  if (kcf_.noptmax != 0 && status_ == 0) {
    ending next = ending::next_iteration;
    while (next == ending::next_iteration) next = iteration();
    if (next == ending::stop_path) stop_path_final_run();
    if (next == ending::limit_path) limit_path_final_run();
  }
  finish();
  return status_;
}

// The caller's totals hear of every model run made, also when the search ended early.
int16_t gml_run::run() {
  const int16_t status = search();
  if (variant_.model_runs != nullptr) *variant_.model_runs = state_.model_calls;
  if (variant_.final_objective != nullptr) *variant_.final_objective = state_.phi;
  return status;
}

}  // namespace

int16_t gml_search(int argc, char** argv, KALDControlFile& kcf, const FileWrite& fw, std::FILE* rec,
                   std::FILE* sen, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                   const gml_variant& variant) {
  // The phi history holds NOPTMAX + 2 entries; a limit that no memory can hold is refused
  // before any model run, and any other table too large ends the search the same way.
  if (kcf.noptmax > 0 && !table_fits(static_cast<double>(kcf.noptmax) + 2.0, 1.0)) return 1;
  try {
    // Construction allocates the matrices, including a square weight matrix over all rows: 10000
    // rows need 100 million entries. It therefore has to stand inside the try block together with
    // the run itself.
    gml_run search(argc, argv, kcf, fw, rec, sen, par, tpl, ins, variant);
    return search.run();
  } catch (const std::bad_alloc&) {
    ErrorMessage();
    return 1;
  }
}

int16_t GML(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
            std::FILE* sen, std::FILE*, std::FILE* par, FileWrite2& tpl, FileWrite2& ins) {
  // The default variant has no hooks and writes "jac.txt". The temporary lives until the call
  // returns, which covers the reference the search keeps to it.
  return gml_search(argc, argv, kcf, fw, rec, sen, par, tpl, ins, gml_variant{});
}

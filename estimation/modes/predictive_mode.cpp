/*
 * Drives the prediction, the model output in row `nobs`, to its maximum or minimum while phi is
 * held near the target PD0 and accepted up to PD1. For a lambda, `lagrange_update` forms the
 * upgrade and `scale_to_target_phi` stretches it; after the model run `evaluate_predictive_trial`
 * scores the trial, and `next_predictive_lambda` picks the next lambda or ends the search. A line
 * search may follow. The error terms move through `state.predictive` from lambda to trial to best
 * to current to extreme, so the functions that pass them on must be called in that order.
 */
#include "predictive_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cholesky.h"
#include "compressed_jacobian.h"
#include "edit_format.h"
#include "kalddata.h"

namespace kald {

namespace {

// Lies beyond real predictions, so the first one compared with it wins in either direction.
constexpr double far_away = 1.0e300;
constexpr double huge_change = 1.0e150;

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

bool maximising(const DriverState& state) { return state.prediction_direction == 1; }

bool with_noise() { return kalddata.prednoise > 0; }

double prediction_weight_squared(const DriverState& state) {
  return state.prediction_weight * state.prediction_weight;
}

}  // namespace

// When maximising this is -1e300, when minimising +1e300.
double worst_prediction(const DriverState& state) {
  return maximising(state) ? -far_away : far_away;
}

// Strict comparison: an equal prediction is not an improvement.
bool better_prediction(const DriverState& state, double a, double b) {
  return maximising(state) ? a > b : a < b;
}

// With predictive noise the error term is part of the prediction, so callers must pass the error
// that belongs to these outputs.
double prediction_of(const KaldArray<double>& modval, double error) {
  const std::int32_t nobs = kalddata.nobs;
  if (nobs < 1 || !modval.contains(nobs)) return 0.0;
  return modval(nobs) + (with_noise() ? error : 0.0);
}

void start_prediction_tracking(DriverState& state) {
  if (state.prediction_active == 0) return;
  const KaldData& d = kalddata;
  PredictiveState& p = state.predictive;
  // Slots filled with the worst value keep `predictions_close` from comparing a real extreme with
  // predictions that were never reached.
  p.history.assign(static_cast<std::size_t>(std::max(0, d.npredstp)), worst_prediction(state));
  p.current_error = 0.0;
  p.current_noise_phi = 0.0;
  p.extreme_error = 0.0;
  p.extreme_noise_phi = 0.0;
  p.last_search_settled = false;
  p.last_search_factor = 0.0;
  // Parameters whose phi exceeds PD1 do not qualify, so the extreme then starts at the worst value
  // and the first set within PD1 replaces it.
  p.extreme_prediction =
      state.current_phi <= d.pd1 ? prediction_of(state.modval, 0.0) : worst_prediction(state);
}

// Gives the linear change of the outputs for the upgrade `u`, which is in solution order. The
// result has `nxrow` entries, and dense rows beyond `rows` stay zero.
std::vector<double> jacobian_product(const UpgradeSystem& sys, const std::vector<double>& u,
                                     std::int32_t rows) {
  const KaldData& d = kalddata;
  std::vector<double> delta(static_cast<std::size_t>(std::max(0, d.nxrow)), 0.0);
  rows = std::min(rows, d.nxrow);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const double ui = u[at(i)];
    if (ui == 0.0) continue;
    const std::int32_t col = sys.column[at(i)];
    for (std::int32_t k = 1; k <= rows; ++k) delta[at(k)] += jacobian_element(k, col) * ui;
  }
  // With `pr_index` 1 the prior information is held as a sparse list of row, column and value. It
  // is added whatever `rows` is, so callers then pass `nobs` to keep the dense loop off the prior
  // rows.
  if (d.pr_index == 1) {
    for (std::int32_t j = 1; j <= d.npr_nonzero; ++j) {
      const std::int32_t row = d.ixpr(j);
      if (row < 1 || row > d.nxrow) continue;
      for (std::int32_t i = 1; i <= sys.n; ++i) {
        if (sys.column[at(i)] == d.ixpc(j)) delta[at(row)] += d.xpval(j) * u[at(i)];
      }
    }
  }
  return delta;
}

// Finds the upgrade that moves the prediction as far as the linear model allows with phi at PD0.
// `sys.normal` must already hold the Cholesky factor of the scaled normal matrix, because `dposl_`
// only solves with a factor. The results are `sys.update` and the multiplier, error and noise phi
// for this lambda.
void lagrange_update(DriverState& state, UpgradeSystem& sys, std::int32_t ld,
                     const KaldArray<double>& modval) {
  const KaldData& d = kalddata;
  PredictiveState& p = state.predictive;
  const std::int32_t n = sys.n;
  std::vector<double> v(at(n + 1), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) {
    v[at(i)] = sys.scale[at(i)] * jacobian_element(d.nobs, sys.column[at(i)]);
  }
  std::vector<double> y(at(n + 1), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) y[at(i)] = jacobian_element(d.nobs, sys.column[at(i)]);
  dposl_(sys.normal.data(), ld, n, v.data());
  double big_y = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Scaling before and after the solve undoes the scaling of the normal matrix, so `v` is its
    // unscaled inverse times the prediction's sensitivities, and `big_y` is the quadratic form of
    // those sensitivities.
    v[at(i)] *= sys.scale[at(i)];
    big_y += y[at(i)] * v[at(i)];
  }
  p.lagrange = p.lambda_error = p.lambda_noise_phi = 0.0;
  // Cleared before the return below, so a prediction that the free parameters do not move gives a
  // zero upgrade and a zero multiplier, not those of an earlier lambda.
  std::fill(sys.update.begin(), sys.update.end(), 0.0);
  if (std::abs(big_y) <= 1.0e-300) return;
  std::vector<double> w(sys.rhs.begin(), sys.rhs.begin() + n);
  dposl_(sys.normal.data(), ld, n, w.data());
  for (std::int32_t i = 1; i <= n; ++i) w[at(i)] *= sys.scale[at(i)];
  const std::vector<double> delta = jacobian_product(sys, w, d.pr_index == 1 ? d.nobs : d.nxrow);
  // Becomes PD0 less the phi that the linear model expects after the plain upgrade `w`, which is
  // the room left for moving the prediction.
  double big_p = d.pd0;
  for (std::int32_t k = 1; k <= d.nxrow; ++k) {
    const double r = d.oval(k) - modval(k);
    big_p += d.owght(k) * r * (delta[at(k)] - r);
  }
  const double omega2 = prediction_weight_squared(state);
  // Noise takes a share of the room in phi: its term 1/omega2 joins `big_y`, so the multiplier
  // shrinks and the rest is spent on the error.
  const double denominator = with_noise() && omega2 > 0.0 ? big_y + 1.0 / omega2 : big_y;
  const double ratio = big_p / denominator;
  // With `big_p` 9 and `big_y` 4 the ratio is 2.25 and the multiplier 1.5. Maximising makes it
  // -1.5, so the update is w + 1.5v and the linear prediction gains 1.5 * 4 = 6 over that of `w`.
  // Without room the multiplier is 0 and the update is `w`, which only lowers phi.
  double lagrange = ratio > 0.0 ? std::sqrt(ratio) : 0.0;
  if (maximising(state)) lagrange = -lagrange;
  p.lagrange = lagrange;
  if (with_noise() && omega2 > 0.0) {
    p.lambda_error = -lagrange / omega2;
    // Equals omega2 times the squared error, the error's own contribution to phi.
    p.lambda_noise_phi = lagrange * lagrange / omega2;
  }
  for (std::int32_t i = 1; i <= n; ++i) sys.update[at(i)] = w[at(i)] - lagrange * v[at(i)];
}

// Multiplies the update by t so that the linearised phi, a*t*t + 2*h*t + c, meets the target.
// Needs `sys.update` and `lambda_noise_phi` from `lagrange_update` for the same lambda.
void scale_to_target_phi(DriverState& state, UpgradeSystem& sys, const KaldArray<double>& modval) {
  const KaldData& d = kalddata;
  const std::vector<double> delta = jacobian_product(sys, sys.update, d.nobs);
  const std::int32_t last = d.pr_index == 1 ? d.nxrow : d.nobs;
  double a = 0.0, h = 0.0, c = 0.0;
  for (std::int32_t k = 1; k <= last; ++k) {
    const double dk = delta[at(k)];
    // The residual is output minus observation here, the opposite sign to the one in
    // `lagrange_update`; the sign of `h` and the roots rest on it.
    const double r = modval(k) - d.oval(k);
    // Squaring changes of this size would bring the sums to the limit of a double, so such rows
    // are left out.
    if (std::abs(dk) >= huge_change || std::abs(dk - r) >= huge_change) continue;
    const double w = d.owght(k);
    a += w * dk * dk;
    h += w * dk * r;
    c += w * r * r;
  }
  // The trial's noise contribution is added to its phi, so the parameters aim below PD0 by it.
  const double target = d.pd0 - (with_noise() ? state.predictive.lambda_noise_phi : 0.0);
  double t1 = 1.0, t2 = 1.0;
  if (a != 0.0) {
    // With a = 1, h = 0, c = 1 and target 5 the discriminant is 16 and the roots are 2 and -2. A
    // negative one means that the target cannot be met along this direction; zero then gives t =
    // -h/a, where phi is lowest.
    double disc = 4.0 * h * h - 4.0 * a * (c - target);
    if (disc < 0.0) disc = 0.0;
    t1 = (std::sqrt(disc) - 2.0 * h) / (2.0 * a);
    t2 = (-2.0 * h - std::sqrt(disc)) / (2.0 * a);
    // A zero root would wipe out the upgrade, so the unscaled step is used.
    if (t1 == 0.0) t1 = 1.0;
    if (t2 == 0.0) t2 = 1.0;
  }
  state.predictive.second_root = t2;
  for (double& u : sys.update) u *= t1;
}

void evaluate_predictive_trial(DriverState& state, TrialRecord& trial) {
  PredictiveState& p = state.predictive;
  p.trial_error = with_noise() ? p.lambda_error : 0.0;
  p.trial_noise_phi = with_noise() ? p.lambda_noise_phi : 0.0;
  // A failed run has no usable outputs; the worst prediction keeps it from winning on prediction.
  if (trial.failed) {
    p.trial_prediction = worst_prediction(state);
    return;
  }
  p.trial_prediction = prediction_of(trial.modval, p.trial_error);
  // Adds to the trial's phi in place, so a second call for the same trial would count the noise
  // twice.
  trial.phi += p.trial_noise_phi;
}

std::int32_t write_trial_prediction_lines(const DriverState& state) {
  DriverLines lines;
  lines.both("('    Prediction = ',1PG12.5)", {state.predictive.trial_prediction});
  if (with_noise()) lines.both("('   Pred. error = ',1PG12.5)", {state.predictive.trial_error});
  return lines.finish();
}

// Compares in two stages. With PD1 at 10 and a best phi of 12, a trial at 11 wins whatever its
// prediction; with a best phi of 9, a trial at 9.8 wins if its prediction is more extreme,
// although its phi is higher. The trial must have been evaluated first, and `best_prediction` must
// belong to `best`.
bool better_predictive_trial(const DriverState& state, const TrialRecord& trial,
                             const TrialRecord& best) {
  const double pd1 = kalddata.pd1;
  if (best.phi > pd1) return trial.phi < best.phi;
  return trial.phi <= pd1 && better_prediction(state, state.predictive.trial_prediction,
                                               state.predictive.best_prediction);
}

// Goes with storing the trial as the best one, or the next comparison would mix two trials.
void keep_best_prediction(DriverState& state) {
  PredictiveState& p = state.predictive;
  p.best_prediction = p.trial_prediction;
  p.best_error = p.trial_error;
  p.best_noise_phi = p.trial_noise_phi;
}

void reset_best_prediction(DriverState& state) {
  PredictiveState& p = state.predictive;
  p.best_prediction = worst_prediction(state);
  p.best_error = p.best_noise_phi = 0.0;
}

// From here on `prediction_of` with `current_error` describes the accepted parameters.
void accept_best_prediction(DriverState& state) {
  PredictiveState& p = state.predictive;
  p.current_error = p.best_error;
  p.current_noise_phi = p.best_noise_phi;
}

PredictiveLambdaSettings predictive_lambda_settings(const DriverState& state) {
  const KaldData& d = kalddata;
  return {d.pd0, d.pd1, d.pd2, d.phiredlam, d.relpredlam, d.abspredlam, maximising(state)};
}

// Returns an empty string with the next lambda in `s.lambda`, or the reason why the search ends.
// While the best phi is above PD1 only phi decides; after that the prediction decides, with PD1 as
// the limit. `s.first_phi` is read but not set here.
std::string next_predictive_lambda(SerialLambdas& s, PredictiveState& p, double phi,
                                   double prediction, bool failed, double best_phi,
                                   const PredictiveLambdaSettings& settings) {
  // The first raised lambda lies on the other side of the first trial, so it is compared with that
  // trial and not with the second, which was worse.
  const bool after_turn = s.raise_turn && s.first_phi < no_phi_yet;
  const double comparison = after_turn ? s.first_phi : s.previous_phi;
  const double compared = after_turn ? p.first_prediction : p.previous_prediction;
  s.raise_turn = false;
  // Tested before `previous_phi` is overwritten. A search without an earlier phi is treated like
  // its first trial.
  const bool first = s.trial == 1 || s.previous_phi >= no_phi_yet;
  s.previous_phi = phi;
  p.previous_prediction = prediction;
  if (s.trial == 1 || first) p.first_prediction = prediction;
  auto lower = [&s] {
    s.lambda = s.lambda / s.factor;
    // The floor stops repeated division from reaching zero; a lambda of exactly 0 stays 0.
    if (s.lambda != 0.0 && s.lambda < 1.0e-20) s.lambda = 1.0e-20;
  };
  if (first) {
    lower();
    return "";
  }
  auto same_direction = [&] {
    if (s.raises > 0) {
      s.lambda *= s.factor;
      ++s.raises;
    } else {
      lower();
    }
    return std::string();
  };
  auto turn = [&] {
    // With start lambda 10 and factor 2, trial 2 runs at 5; if it is worse, trial 3 runs at 20 and
    // the next ones at 40 and 80.
    s.lambda = s.start_lambda * s.factor;
    s.raises = 1;
    s.raise_turn = true;
    return std::string();
  };
  // Turning is possible once, straight after the second trial; later a worse result ends the
  // search.
  const bool may_turn = s.raises == 0 && s.trial == 2;
  const auto better = [&](double a, double b) { return settings.maximise ? a > b : a < b; };
  if (best_phi > settings.pd1) {
    if (phi > comparison) return may_turn ? turn() : "No more lambdas: phi rising";
    // Far above the target the reduction is taken relative to phi, nearer to it relative to the
    // distance from PD0. With PD0 10, a fall from 12 to 11.9 is under 1% of phi but 5% of that
    // distance, so the search can go on where the first measure would stop it.
    if (phi > settings.pd2) {
      if ((comparison - phi) / comparison < settings.phiredlam && !failed) {
        return "No more lambdas: relative phi reduction between lambdas less than " +
               edit_text("(F6.4)", {settings.phiredlam});
      }
    } else if (std::abs((comparison - phi) / (comparison - settings.pd0)) < settings.phiredlam) {
      return "No more lambdas: rel. [phi-pd0] reduction between lambdas less than " +
             edit_text("(F6.4)", {settings.phiredlam});
    }
    return same_direction();
  }
  if (phi > settings.pd1) return may_turn ? turn() : "No more lambdas: phi has risen above target";
  // True when the prediction is equal or more extreme than the one compared, so small gains end
  // the search and larger ones carry on in the same direction.
  if (!better(compared, prediction)) {
    const double change = std::abs(compared - prediction);
    if (compared != 0.0 && change / std::abs(compared) < settings.relpredlam) {
      return "No more lambdas: relative prediction change less than " +
             edit_text("(F8.4)", {settings.relpredlam});
    }
    if (change < settings.abspredlam) {
      return "No more lambdas: absolute prediction change less than " +
             edit_text("(F8.4)", {settings.abspredlam});
    }
    // Needed when `abspredlam` is 0: the strict test above then misses a change of 0, and the
    // relative test skips a zero prediction.
    if (compared == 0.0 && prediction == compared) {
      return "No more lambdas: no change in prediction";
    }
    return same_direction();
  }
  // The compared trial got its prediction with phi above PD1, so falling behind it does not count
  // while phi is still close to the target. With PD0 10 and PD1 10.5, a phi above 9.5 keeps the
  // search going.
  if (comparison > settings.pd1 && phi > 2.0 * settings.pd0 - settings.pd1) {
    return same_direction();
  }
  if (may_turn) return turn();
  return settings.maximise ? "No more lambdas: prediction falling"
                           : "No more lambdas: prediction rising";
}

bool line_search_wanted(const DriverState& state) {
  const KaldData& d = kalddata;
  return state.prediction_active != 0 && d.nsearch > 1 && state.lowest_phi <= d.pd2;
}

LineSearchSettings line_search_settings(const DriverState& state) {
  const KaldData& d = kalddata;
  LineSearchSettings s;
  s.pd0 = d.pd0;
  s.pd1 = d.pd1;
  s.relpredstp = d.relpredstp;
  s.abspredstp = d.abspredstp;
  s.mulschfac = d.mulschfac;
  // At most 100 steps, whatever the setting.
  s.nsearch = std::min(d.nsearch, 100);
  s.maximise = maximising(state);
  return s;
}

// Repeats model runs along the upgrade until the search says stop. Returns 0 with `chosen` set, 2
// when a line cannot be written, or the runner's own failure flag, with `chosen` left at 0 in both
// failures.
std::int32_t drive_line_search(PredictiveState& p, const LineSearchSettings& settings,
                               double initschfac, double phi0, double p0, bool noise,
                               const LineSearchStepRunner& run, std::size_t& chosen) {
  PredictiveLineSearch search(settings, phi0, p0);
  double factor = PredictiveLineSearch::first_factor(initschfac, settings.mulschfac,
                                                     p.last_search_settled, p.last_search_factor);
  // Cleared only after `first_factor` has read it, so a search that fails or ends otherwise leaves
  // no factor for the next one to start from.
  p.last_search_settled = false;
  chosen = 0;
  for (;;) {
    DriverLines lines;
    lines.both_text("");
    lines.both("(T11,'Line search factor = ',1PG12.5)", {factor});
    lines.screen_text("          running model .....");
    if (lines.finish() != 0) return 2;
    // Shows the message before the model run, which may take long.
    std::fflush(stdout);
    LineSearchStep step;
    step.factor = factor;
    if (std::int32_t f = run(factor, step); f != 0) return f;
    // The runner receives `step` by reference, so the factor is set again before the search uses
    // it.
    step.factor = factor;
    lines.both("(T26,'Phi = ',1PG12.5)", {step.phi});
    lines.both("(T19,'Prediction = ',1PG12.5)", {step.prediction});
    // Printed from shared state, so the runner has to refresh `trial_error` at each step.
    if (noise) lines.both("(T13,'Predictive error = ',1PG12.5)", {p.trial_error});
    if (lines.finish() != 0) return 2;
    const LineSearchNext next = search.next(step);
    if (next.exit == LineSearchExit::go_on) {
      factor = next.factor;
      continue;
    }
    chosen = search.chosen();
    if (next.exit == LineSearchExit::settled && step.factor > 0.0) {
      p.last_search_settled = true;
      p.last_search_factor = step.factor;
    }
    return 0;
  }
}

std::int32_t write_predictive_summary(const DriverState& state, double best_phi) {
  DriverLines lines;
  // Above PD1 the trials were ranked by phi alone, so no best prediction is reported.
  if (best_phi > kalddata.pd1) {
    lines.both("('    Best phi this iteration: ',1PG12.5)", {best_phi});
  } else {
    lines.both("('    Best  phi  this  iteration    : ',1PG12.5)", {best_phi});
    lines.both("('    Best prediction this iteration: ',1PG12.5)",
               {state.predictive.best_prediction});
  }
  return lines.finish();
}

void write_starting_noise_line(const DriverState& state, DriverLines& lines) {
  if (state.prediction_active == 0 || !with_noise()) return;
  lines.both("('    Contribution to phi from predictive error',T62,': ',1PG12.5)",
             {state.predictive.current_noise_phi});
}

void write_extreme_prediction_lines(const DriverState& state, DriverLines& lines) {
  if (state.prediction_active == 0) return;
  const std::string head = std::string(maximising(state) ? "    Maximum" : "    Minimum") +
                           " prediction so far for phi less than PD1";
  if (state.lowest_phi > kalddata.pd1) {
    lines.both("(A,T62,': min phi > PD1')", {head});
    return;
  }
  lines.both("(A,T62,': ',1PG12.5)", {head, state.predictive.extreme_prediction});
  if (with_noise()) {
    lines.both("('    Optimised predictive error',T62,': ',1PG12.5)",
               {state.predictive.extreme_error});
  }
}

void write_initial_prediction_lines(const DriverState& state, DriverLines& lines, bool long_form) {
  if (state.prediction_active == 0) return;
  const double prediction = prediction_of(state.modval, state.predictive.current_error);
  const double error = state.predictive.current_error;
  const bool noise = kalddata.prednoise != 0;
  if (long_form) {
    lines.both("('    Prediction',T62,'= ',1PG12.5)", {prediction});
    if (noise) lines.both("('    Predictive error',T62,'= ',1PG12.5)", {error});
    return;
  }
  lines.both("('    Prediction                                 = ',1PG12.5)", {prediction});
  if (noise) lines.both("('    Predictive error                           = ',1PG12.5)", {error});
}

// Takes the current parameters as the optimised set when they give a more extreme prediction
// within PD1 or, while no set has reached PD1, a lower phi. Returns false and changes nothing
// otherwise.
bool keep_extreme_prediction(DriverState& state) {
  const KaldData& d = kalddata;
  PredictiveState& p = state.predictive;
  const double prediction = prediction_of(state.modval, p.current_error);
  const bool within = state.current_phi <= d.pd1;
  const bool better = within && better_prediction(state, prediction, p.extreme_prediction);
  const bool lower = state.lowest_phi > d.pd1 && state.current_phi < state.lowest_phi;
  if (!better && !lower) return false;
  auto& phis = state.lowest_phi_history;
  if (!phis.empty()) {
    // Shifts the history by one, dropping the oldest entry; the old value must be stored before it
    // is replaced below.
    std::copy_backward(phis.begin(), phis.end() - 1, phis.end());
    phis.front() = state.lowest_phi;
  }
  if (better) {
    if (!p.history.empty()) {
      std::copy_backward(p.history.begin(), p.history.end() - 1, p.history.end());
      p.history.front() = p.extreme_prediction;
    }
    p.extreme_prediction = prediction;
  }
  // The error terms of the optimised set, also while it is only the set of lowest phi.
  p.extreme_error = p.current_error;
  p.extreme_noise_phi = p.current_noise_phi;
  // This is the phi of the optimised set and may rise: with PD1 at 10, a set at 9.5 with a better
  // prediction replaces one at 8.
  state.lowest_phi = state.current_phi;
  state.lowest_phi_iteration = state.iteration_number;
  return true;
}

bool predictions_close(DriverState& state) {
  const KaldData& d = kalddata;
  PredictiveState& p = state.predictive;
  const double now = p.extreme_prediction;
  const bool absolute = std::all_of(p.history.begin(), p.history.end(), [&](double h) {
    return std::abs(h - now) <= std::abs(d.abspredstp);
  });
  if (absolute) {
    // `close_form` records which test passed, and the text for code 12 depends on it.
    p.close_form = 1;
    return true;
  }
  // A zero extreme cannot be divided by, so only the absolute test applies to it.
  if (now == 0.0) return false;
  const bool relative = std::all_of(p.history.begin(), p.history.end(), [&](double h) {
    return std::abs((h - now) / now) <= std::abs(d.relpredstp);
  });
  if (relative) p.close_form = 2;
  return relative;
}

TerminationText predictive_termination_text(const DriverState& state, std::int32_t code) {
  const KaldData& d = kalddata;
  if (code == 8) {
    const bool extreme = state.lowest_phi <= d.pd1;
    return {edit_text(extreme ? "(I3,' optimisation iterations have elapsed since most ')"
                              : "(I3,' optimisation iterations have elapsed since lowest')",
                      {d.nprednored}),
            edit_text(extreme ? "(T27,'extreme prediction was achieved.')"
                              : "(T27,'phi was achieved.')")};
  }
  if (code == 12) {
    // Counts the present extreme along with its predecessors: a history of 3 is reported as 4
    // predictions.
    const std::int32_t count = static_cast<std::int32_t>(state.predictive.history.size()) + 1;
    const bool absolute = state.predictive.close_form != 2;
    return {edit_text("('the ',I2,' most extreme predictions with phi less ')", {count}),
            edit_text(absolute ? "(T27,'than ',1PG9.3,' are within a distance of ',1PG9.3)"
                               : "(T27,'than ',1PG9.3,' are within a rel. distance of ',1PG9.3)",
                      {d.pd1, absolute ? d.abspredstp : d.relpredstp})};
  }
  return {};
}

// Returns 0 for no switch, 1 for phi, 2 for a prediction that did not improve, and 3 or 4 for an
// absolute or relative gain that is too small. `start_prediction` must hold the value from before
// the step, and `current_error` that of the accepted trial.
std::int32_t predictive_switch_reason(const DriverState& state, double phi0, double phi1,
                                      std::int32_t iteration) {
  const KaldData& d = kalddata;
  if (phi1 > d.pd1) {
    // A rise in phi counts at any iteration, a small reduction only from `noptswitch` on. From 105
    // to 100 the reduction is 0.05, too small if `phiredswh` is 0.1.
    if (phi1 > phi0) return 1;
    if (iteration >= d.noptswitch && phi1 != 0.0 && (phi0 - phi1) / phi1 < d.phiredswh) return 1;
    return 0;
  }
  if (iteration < d.noptswitch) return 0;
  const double p0 = state.predictive.start_prediction;
  const double p1 = prediction_of(state.modval, state.predictive.current_error);
  if (!better_prediction(state, p1, p0)) return 2;
  if (std::abs(p1 - p0) < d.abspredswh) return 3;
  if (p0 != 0.0 && std::abs((p1 - p0) / p0) < d.relpredswh) return 4;
  return 0;
}

bool predictive_split_slope(const DriverState& state, double phi0, double phi1) {
  return state.current_phi <= kalddata.pd1 || phi1 > phi0 * kalddata.splitswh;
}

void write_prediction_result(const DriverState& state, DriverLines& lines) {
  if (state.prediction_active == 0) return;
  const KaldData& d = kalddata;
  lines.screen_text("");
  if (state.lowest_phi > d.pd1) {
    lines.screen_text(" Note: objective function did not fall below PD1.");
    return;
  }
  // The error term is not added to this value; it has its own line below.
  const double prediction = d.modval_o.contains(d.nobs) ? d.modval_o(d.nobs) : 0.0;
  lines.screen(maximising(state) ? "(' Maximum prediction value = ',1PG13.6)"
                                 : "(' Minimum prediction value = ',1PG13.6)",
               {prediction});
  if (d.prednoise != 0) {
    lines.screen("('  Predictive error         = ',1PG13.6)", {state.predictive.extreme_error});
  }
}

// Returns the first group whose name matches, or 0, which callers can tell from a group because
// numbers start at 1.
std::int32_t prediction_group_index() {
  const KaldData& d = kalddata;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (text_equal(d.obgnme(g).view(), "predict")) return g;
  }
  return 0;
}

}  // namespace kald

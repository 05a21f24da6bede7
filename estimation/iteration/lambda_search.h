// The Marquardt lambda search of an iteration: its starting lambda and adaptive factor, gluing
// and freeing at bounds, the trial parameter sets (optimum length, freezing, change limits,
// bounds), the trials run one at a time or in batches, the best trial and the next-lambda tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_state.h"
#include "optimisation_state.h"

namespace kald {

// Start of an iteration, before the Jacobian runs: gluing, starting lambda into
// `state.marquardt_lambda`, adaptive RLAMFAC, freeing of frozen parameters, the search state
// reset. 0, or 2 when the record cannot be written.
std::int32_t begin_iteration(DriverState& state, OptimisationState& opt);

struct LambdaSearchResult {
  std::int32_t trials_evaluated = 0;  // successful and failed
  std::int32_t trials_failed = 0;
  bool any_success = false;
  double best_phi = no_phi_yet;  // phi of `opt.best_trial`
  double best_lambda = 0.0;
  double starting_phi = 0.0;
  // The derivatives switched to higher order after a zero gradient or a zero update vector: the
  // iteration is to be repeated with a new Jacobian.
  bool repeat_iteration = false;
  // Ended, after a trial, with no free parameter left or a zero upgrade vector.
  bool ended_without_upgrade = false;
};

// The search, after " Testing parameter upgrades .....": calls `form_upgrade_system` for its
// first pass itself unless `system_formed`. On return the best trial's parameters and outputs
// are the current ones (`kalddata.pval`, `state.modval`) and `state.marquardt_lambda` is its
// lambda. 0 with `state.termination_code` 4, 5 or 6 when no usable upgrade exists, 0 otherwise,
// `driver_stopped`, or a failure flag; a stop value 2 sets code 10.
std::int32_t lambda_search(DriverState& state, OptimisationState& opt, bool system_formed,
                           LambdaSearchResult& result);

// The comparison-phi rule after a trial: the next lambda in `s.lambda` and an empty text, or
// the "No more lambdas" message that ends the search.
std::string next_serial_lambda(SerialLambdas& s, double phi, bool failed, double phiredlam);

// "Lowest phi this iteration: " with the best phi on the record and the screen; when every
// evaluated trial failed, only the screen's "none calculated." line. 0, or 2.
std::int32_t write_search_summary(const LambdaSearchResult& result);

// The adaptive factor max(2, L^(1/N)) of a starting lambda (L = lambda or 1/lambda).
double adaptive_lambda_factor(double lambda, double exponent);

// The lambdas of a batch from `start` with factor r. First batch: start, start/r, start*r, then
// alternately lowered and raised (`alternate`, parallel lambdas) or two lowered after each raise;
// later batches continue in one direction (`raising`).
std::vector<double> batch_lambda_order(double start, double factor, std::int32_t size,
                                       bool alternate, bool first_batch, bool raising);

// Scales the upgrade vector by a/b, the length that minimises phi of the linearised model.
void scale_to_optimum_length(UpgradeSystem& sys, const KaldArray<double>& modval);

// The bend factor from the limiting changes now and of the previous accepted trial.
double bend_factor(const ChangeLimits& now, const ChangeLimits& before, std::int32_t iteration);

// Applies the change limits (and UPVECBEND clipping) to `opt.system.update`; the limiting
// parameters, ratios and overall factor.
ChangeLimits limit_changes(OptimisationState& opt, std::int32_t iteration, double facparmax_given);

// Freezes, with their notices, the free parameters on a bound that `sys.update` would move out
// of it: the first pass also needs the phi gradient to point outwards, the second does not.
// `froze` tells whether any was frozen. 0, or 2 when the record cannot be written.
std::int32_t freeze_parameters_at_bounds(UpgradeSystem& sys, bool first_pass, bool& froze);

// A predictive line-search step's upgrade, `factor` times the lambda's scaled upgrade, with the
// freezing at bounds applied to it (the second pass only when the first froze nothing); the
// frozen parameters' components are zero. 0, or 2.
std::int32_t line_search_update(UpgradeSystem& sys, const std::vector<double>& scaled,
                                double factor, bool& froze);

// The trial parameter set from the current values and the upgrade: transformations, bounds,
// tied and fixed parameters.
void form_trial_values(const OptimisationState& opt, KaldArray<double>& trial);

}  // namespace kald

// What predictive analysis keeps from one step of the driver to the next: the most extreme
// prediction so far with its history, the error terms of the current parameter set, of the
// current lambda, of the trial and of the best trial, and the line-search memory of an iteration.
#pragma once

#include <cstdint>
#include <vector>

namespace kald {

struct PredictiveState {
  // Most extreme prediction among parameter sets with phi at or below PD1 (the worst possible
  // value until one exists), its predictive error and noise contribution, and the m previous
  // ones, most recent first.
  double extreme_prediction = 0.0;
  double extreme_error = 0.0;
  double extreme_noise_phi = 0.0;
  std::vector<double> history;
  // Error term and noise contribution of the current parameter set.
  double current_error = 0.0;
  double current_noise_phi = 0.0;
  // Prediction of the parameters at the start of the iteration.
  double start_prediction = 0.0;
  // Lagrange factor of the current lambda with its error term and noise contribution, and the
  // second root of the upgrade scaling.
  double lagrange = 0.0;
  double lambda_error = 0.0;
  double lambda_noise_phi = 0.0;
  double second_root = 0.0;
  // The trial being evaluated and the best trial of the search.
  double trial_prediction = 0.0;
  double trial_error = 0.0;
  double trial_noise_phi = 0.0;
  double best_prediction = 0.0;
  double best_error = 0.0;
  double best_noise_phi = 0.0;
  // Comparison predictions of the next-lambda rule.
  double previous_prediction = 0.0;
  double first_prediction = 0.0;
  // The line search of the previous lambda of this iteration ended settled with this factor.
  bool last_search_settled = false;
  double last_search_factor = 0.0;
  // Which form of the prediction test ended the run: 1 absolute, 2 relative.
  std::int32_t close_form = 0;
};

}  // namespace kald

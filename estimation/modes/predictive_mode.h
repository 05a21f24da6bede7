// Predictive analysis: a prediction (the last observation, weight 0) is maximised or minimised
// while phi is held at PD0. The Lagrange upgrade, the scaling of each upgrade to the target
// phi, the line search along it, the best-trial and next-lambda rules, the keeping of the most
// extreme prediction, its stopping and switch tests and every line that reports it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver_state.h"
#include "optimisation_state.h"
#include "predictive_line_search.h"

namespace kald {

// The worst prediction of the direction (1.0e300 when minimising, -1.0e300 when maximising).
double worst_prediction(const DriverState& state);

// True when `a` is strictly better than `b` in the direction of the run.
bool better_prediction(const DriverState& state, double a, double b);

// The prediction of a set of model outputs with its error term (the last observation).
double prediction_of(const KaldArray<double>& modval, double error);

// After the initial run: the prediction history at its worst value, the most extreme prediction
// taken from the initial set when its phi is at or below PD1.
void start_prediction_tracking(DriverState& state);

// J u over rows 1..rows, plus the prior-information rows when they are kept apart.
std::vector<double> jacobian_product(const UpgradeSystem& sys, const std::vector<double>& u,
                                     std::int32_t rows);

// The Lagrange upgrade of one lambda, after the Cholesky factorisation of `sys.normal` (leading
// dimension `ld`): u = v' - L v. The update is left zero when y.N^-1.y vanishes.
void lagrange_update(DriverState& state, UpgradeSystem& sys, std::int32_t ld,
                     const KaldArray<double>& modval);

// The upgrade lengthened or shortened so that the linearised phi equals PD0.
void scale_to_target_phi(DriverState& state, UpgradeSystem& sys, const KaldArray<double>& modval);

// The trial's prediction, error term and (added to its phi) noise contribution.
void evaluate_predictive_trial(DriverState& state, TrialRecord& trial);

// "    Prediction = " (and with predictive noise "   Pred. error = ") after a trial's phi line.
std::int32_t write_trial_prediction_lines(const DriverState& state);

// The best-trial rule of predictive analysis.
bool better_predictive_trial(const DriverState& state, const TrialRecord& trial,
                             const TrialRecord& best);

// The trial's prediction data into the best trial's.
void keep_best_prediction(DriverState& state);

// At the start of a search: the best prediction at its worst.
void reset_best_prediction(DriverState& state);

// The best trial's error terms become the current set's.
void accept_best_prediction(DriverState& state);

struct PredictiveLambdaSettings {
  double pd0 = 0.0;
  double pd1 = 0.0;
  double pd2 = 0.0;
  double phiredlam = 0.0;
  double relpredlam = 0.0;
  double abspredlam = 0.0;
  bool maximise = true;
};
PredictiveLambdaSettings predictive_lambda_settings(const DriverState& state);

// The comparison rule of predictive analysis after a serial trial: the next lambda in
// `s.lambda` and an empty text, or the "No more lambdas" message that ends the search.
std::string next_predictive_lambda(SerialLambdas& s, PredictiveState& p, double phi,
                                   double prediction, bool failed, double best_phi,
                                   const PredictiveLambdaSettings& settings);

// A line search is made for each lambda when NSEARCH exceeds 1 and the lowest phi is at or
// below PD2.
bool line_search_wanted(const DriverState& state);
LineSearchSettings line_search_settings(const DriverState& state);

// Runs the step with `factor` and gives its phi and prediction: 0, or a flag that ends the
// search (a failure, a stop).
using LineSearchStepRunner = std::function<std::int32_t(double factor, LineSearchStep& step)>;

// The line search of one lambda from the current set (phi0, p0): every step announced, run by
// `run` and reported, until an exit. `chosen` is the step (1..k) whose stored results become
// the trial's; the memory of a settled exit goes to the next lambda. 0, or the runner's flag.
std::int32_t drive_line_search(PredictiveState& p, const LineSearchSettings& settings,
                               double initschfac, double phi0, double p0, bool with_noise,
                               const LineSearchStepRunner& run, std::size_t& chosen);

// The summary lines of the search's end.
std::int32_t write_predictive_summary(const DriverState& state, double best_phi);

// Iteration header: the noise line after the starting phi, the extreme-prediction lines.
void write_starting_noise_line(const DriverState& state, DriverLines& lines);
void write_extreme_prediction_lines(const DriverState& state, DriverLines& lines);

// Initial run: the prediction lines of the short or long form.
void write_initial_prediction_lines(const DriverState& state, DriverLines& lines, bool long_form);

// End of iteration: a better prediction within PD1, or while none exists a lower phi, becomes
// the best point. True when recorded.
bool keep_extreme_prediction(DriverState& state);

// The prediction tests (`lowest_phi` at or below PD1): the m previous most extreme predictions
// all within ABSPREDSTP, or relatively within RELPREDSTP, of the present one.
bool predictions_close(DriverState& state);

// The texts of codes 8 and 12 in predictive analysis; blank for every other code, which reads as
// in estimation.
TerminationText predictive_termination_text(const DriverState& state, std::int32_t code);

// Switch to higher-order derivatives: 0 none, else its reason (1 phi reduction, 2 no
// improvement in the prediction, 3 absolute, 4 relative prediction change).
std::int32_t predictive_switch_reason(const DriverState& state, double phi0, double phi1,
                                      std::int32_t iteration);
bool predictive_split_slope(const DriverState& state, double phi0, double phi1);

// End of run, on the screen: the extreme prediction, or the note that phi stayed above PD1.
void write_prediction_result(const DriverState& state, DriverLines& lines);

// The observation group "predict" (0 when there is none).
std::int32_t prediction_group_index();

}  // namespace kald

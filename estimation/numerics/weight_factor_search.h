// The search for the regularisation weight factor mu at which the linearised upgrade gives a
// measurement objective function within the relative tolerance of its target: bracketing by
// factor steps between the bounds, then linear interpolation, with restarts after singular
// trials and repeated searches with Marquardt damping when the result sits at the upper bound.
// The trials themselves (one solution of the upgrade equations each, no model run) come from
// the caller.
#pragma once

#include <cstdint>
#include <functional>

namespace kald {

// What one trial at a factor gives.
enum class WeightTrialOutcome {
  point,                // phim, phir and phi are set
  singular,             // the trial matrix cannot be factorised or decomposed
  previous_and_end,     // the search ends with the previous point's factor
  previous_and_return,  // the routine returns at once with the previous point's factor
  stop,                 // the user asked the program to stop
  failure,              // ifail 1 from the compressed storage
};

struct WeightTrialResult {
  WeightTrialOutcome outcome = WeightTrialOutcome::point;
  double phim = 0.0;  // measurement objective function
  double phir = 0.0;  // regularisation objective function at unit factor
  double phi = 0.0;   // total objective function with the trial weights
};

// One trial at factor mu with Marquardt damping lambda (0: none).
using weight_trial = std::function<WeightTrialResult(double mu, double lambda)>;

struct WeightSearchSettings {
  double mu0 = 1.0;  // the current factor
  double wffac = 1.3;
  double phimlim = 0.0;  // target of the measurement objective function
  double wfmax = 1e10;
  double wfmin = 1e-10;
  double wftol = 0.01;
  std::int32_t maxtrial = 1000;  // interpolation trials before the estimate stands
  double lambda0 = 0.0;          // damping of the repeated searches (0: none)
  double rlamfac = 2.0;
};

enum class WeightSearchEnd {
  found,     // a factor was found (it may be the upper bound)
  returned,  // the trial asked to return at once; `mu` holds the previous point's factor
  stopped,   // stop request: the outputs are left as they stand
  failed,    // compressed-storage failure
};

struct WeightSearchResult {
  WeightSearchEnd end = WeightSearchEnd::found;
  double mu = 0.0;
  std::int32_t nsing = 0;        // singular trials of the last search
  std::int32_t instability = 0;  // 1 when the search stopped because phim no longer moved
  std::int32_t trials = 0;       // trials made in all searches
};

// Whether `mu` counts as the upper bound of the factor.
bool at_upper_factor(double mu, double wfmax);

WeightSearchResult search_weight_factor(const WeightSearchSettings& settings,
                                        const weight_trial& trial);

}  // namespace kald

// Held parameters: the hold marks of the run, the orders of the user-intervention file read
// after every Jacobian, and the holds applied while the scale factors of a pass are formed.
#pragma once

#include <cstdint>
#include <vector>

namespace kald {

struct DriverState;
class DriverLines;
struct UpgradeSystem;
struct OptimisationState;

// Hold marks: 0 free, -1 held through the user-intervention file, k >= 1 held by the k-th pass
// of automatic user intervention in the current iteration.
inline constexpr std::int32_t manual_hold = -1;

struct HoldState {
  bool active = false;                    // hold arrays exist in this run
  std::vector<std::int32_t> mark;         // per parameter (p - 1)
  std::vector<double> sensitivity;        // composite sensitivity d_p kept per parameter (p - 1)
  std::vector<std::int32_t> manual;       // hold-file flags per parameter (p - 1)
  std::vector<double> group_value;        // per group: threshold (> 0) or negated count (< 0)
  std::vector<std::int32_t> eigen_count;  // per eigenvector: its hold count from the file
  // Eigenvectors of the iteration's normal matrix, ascending eigenvalues (so that column i
  // belongs to the i-th largest eigenvalue of the covariance matrix), over the parameters of
  // `eigen_parameters`; empty when not formed.
  std::vector<double> eigenvectors;
  std::vector<std::int32_t> eigen_parameters;
  std::int32_t pass = 0;      // automatic-intervention pass counter of the iteration
  bool repeating = false;     // a repeated pass of automatic user intervention is formed
  double start_lambda = 0.0;  // lambda at the start of the iteration's first search
  // Whole run.
  std::int32_t first_hold_iteration = 0;  // iteration of the first automatic hold
  double previous_ratio = 1.0e300;        // DOAUI "auid": last phi ratio compared
};

// Whether hold arrays exist for the settings of this run.
bool hold_arrays_wanted();

// After the Jacobian: the user-intervention file read and its settings applied, the iteration's
// starting lambda kept. 0, or a failure flag with the message.
std::int32_t read_hold_file(DriverState& state, OptimisationState& opt);

// The scale factor of free parameter `p` with composite sensitivity `d` > 0: 1/d, or -1/d when
// it is held. `first_pass` writes the manual-hold lines, `announce` the automatic ones.
double held_scale(HoldState& holds, std::int32_t p, double d, std::int32_t weighted_items,
                  bool first_pass, bool announce, DriverLines& lines);

// The "lowest N" group orders over the scale factors of the pass (solution order).
void apply_group_count_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines);

// Whether eigenvector orders need the eigenvectors of this iteration.
bool eigenvector_holds_wanted(const HoldState& holds, std::int32_t ieig);

// Keeps the eigenvectors of the unscaled normal matrix `normal` (n x n, column-major) of the
// free parameters `parameters`.
void keep_eigenvectors(HoldState& holds, const std::vector<std::int32_t>& parameters,
                       std::vector<double> normal);

// The eigenvector orders over the scale factors of the pass (solution order).
void apply_eigenvector_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines);

// End of an iteration: automatic marks and kept sensitivities cleared.
void clear_automatic_holds(HoldState& holds);

}  // namespace kald

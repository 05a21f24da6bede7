// What the optimisation iterations keep between their steps: the settings derived once before the
// initial runs, the per-parameter memory of the whole run (bound sticking, reference values,
// change limits carried from the accepted trial), the Jacobian-step state of an iteration, the
// upgrade system of a pass and the lambda-search state with its best trial and batch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kald_array.h"

namespace kald {

// Lowest phi so far in a search, before any trial is known.
inline constexpr double no_phi_yet = 1.0e300;

// The serial choice of lambdas within a search.
struct SerialLambdas {
  double lambda = 0.0;  // of the current trial, then the next one
  double start_lambda = 0.0;
  double factor = 2.0;
  std::int32_t trial = 0;   // `lambda_trial`
  std::int32_t raises = 0;  // `lambda_raises`
  double previous_phi = no_phi_yet;
  double first_phi = no_phi_yet;
  bool raise_turn = false;  // the next trial is the first after the turn to raising
};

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

// The largest change ratio of each limit kind (F1 log-factor, R relative, F2 factor, A absolute)
// with its parameter (0 when none), and the overall factor applied to the upgrade.
struct ChangeLimits {
  std::array<std::int32_t, 4> parameter{};
  std::array<double, 4> ratio{};
  double factor = 0.0;
};

// What the solution for one lambda used: the lambda scaled by the largest scale factor squared
// (Cholesky and SVD of the normal matrix, else 0) and the singular values kept (SVD routes, else
// 0). The resolution data file takes the best trial's.
struct SolutionSummary {
  double scaled_lambda = 0.0;
  std::int32_t singular_values = 0;
};

// One evaluated lambda trial (`best_trial` when it is the best of the search).
struct TrialRecord {
  double phi = no_phi_yet;
  double phi_meas = no_phi_yet;
  double phi_reg = no_phi_yet;
  double lambda = 0.0;
  bool failed = false;
  KaldArray<double> pval;    // 1..npar
  KaldArray<double> modval;  // 1..nxrow
  ChangeLimits limits;
  SolutionSummary solution;
};

// The upgrade system of one pass (index i in solution order, j the Jacobian column).
struct UpgradeSystem {
  std::int32_t n = 0;                   // free (unfrozen adjustable) parameters
  std::vector<std::int32_t> column;     // Jacobian column of solution index i (i - 1)
  std::vector<std::int32_t> parameter;  // parameter number of solution index i (i - 1)
  std::vector<double> gradient;         // g (phi gradient, positive when phi grows)
  std::vector<double> half_gradient;    // g' = J'Q(o - m)
  std::vector<double> sensitivity;      // d_i
  std::vector<double> scale;            // s_i
  std::vector<double> bounds_scale;     // b_i (BOUNDSCALE only)
  std::vector<double> rhs;              // right-hand side as formed for the route
  std::vector<double> normal;           // C, leading dimension nespar, column by column
  std::vector<double> kept_diagonal;    // D_i (SVD of the normal matrix)
  std::vector<double> eigenvalues;      // E_k (SVD of the weighted Jacobian)
  std::vector<double> right_vectors;    // rows of V' (SVD of the weighted Jacobian), ld its rows
  std::vector<double> update;           // u
  double gradient_norm = 0.0;
  double update_norm = 0.0;
  std::int32_t weighted_items = 1;  // N_w
  std::int32_t no_effect_count = 0;
  bool previous_solution_failed = false;
  std::int32_t raise_failures = 0;
  SolutionSummary solution;  // of the last solve
};

// Lambda batch of parallel testing.
struct LambdaBatch {
  std::int32_t preparing_batch = 0;
  std::int32_t batch_done = 0;
  std::int32_t batch_size = 0;
  std::vector<double> batch_lambdas;
  std::int32_t batch_index = 0;
  std::int32_t batch_count = 1;
  // Bookmark of the search when the batch began.
  double mark_lambda = 0.0;
  std::int32_t mark_trial = 0;
  std::int32_t mark_runs = 0;
  std::int32_t mark_raises = 0;
  double mark_previous_phi = no_phi_yet;
  bool serial_only = false;  // the rest of this search is tested serially
};

// Transformation codes: free (untransformed or log), frozen at a bound, and both together as the
// parameters that own a Jacobian column.
inline bool is_free_code(std::int32_t code) { return code == 0 || code == 1; }
inline bool is_frozen_code(std::int32_t code) { return code < -1000001; }
inline bool owns_column(std::int32_t code) { return is_free_code(code) || is_frozen_code(code); }

struct OptimisationState {
  // Set once before the initial runs.
  std::vector<double> parameter_range;  // bounds scale per adjustable parameter (BOUNDSCALE)
  bool prior_in_covariance_group = false;
  std::int32_t prediction_row = 0;

  // Whole run.
  std::vector<std::int32_t> bound_stick_count;  // per parameter (p - 1); -1 glued
  KaldArray<double> reference_pval;             // values at the start of the run
  ChangeLimits previous_limits;                 // of the accepted trial of the last iteration
  std::int32_t previous_raises = 0;             // `lambda_raises` of the last search
  bool have_previous_best = false;
  std::int32_t error_file_count = 0;  // "###error.par." files written
  double previous_best_lambda = 0.0;

  // Jacobian step of the iteration.
  bool reuse_operational = false;
  std::vector<double> reuse_sensitivity;  // per parameter (p - 1): >= 0 reused, -1.0e300 computed
  std::int32_t jacobian_runs = 0;
  std::int32_t broyden_count = 0;
  // False in the iteration that a /j restart resumes: the stopped run wrote its sensitivities.
  bool sensitivities_to_file = true;
  KaldArray<double> start_pval;    // parameters at the start of the iteration (Broyden base)
  KaldArray<double> start_modval;  // their model outputs (1..nxrow)

  // Upgrade system and lambda search.
  UpgradeSystem system;
  bool first_pass = true;
  TrialRecord best_trial;
  TrialRecord trial;
  LambdaBatch batch;

  // Held parameters and automatic user intervention.
  HoldState holds;
};

}  // namespace kald

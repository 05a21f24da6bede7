// The final results of an estimation: the closing part of the run record, the final composite
// sensitivities of the ".sen" file, and the files ".res", ".seo", ".rsr", "._pc", "._mv" and
// "._mc".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kald {

// What the driver passes to the final-results writer; everything else comes from `kalddata`
// (the optimised values `pval_o` and `modval_o`, `oval`, `owght`, names, groups, switches, the
// Jacobian and the unit numbers).
struct FinalResultsInput {
  std::int32_t iteration = 0;         // iterations carried out; set to -1 when C cannot be formed
  double phi = 0.0;                   // final objective function
  std::int32_t optimal_jacobian = 0;  // the Jacobian of the optimised values is in `jacobian_file`
  std::string jacobian_file;
  std::span<double> lower;  // confidence limits, parameter j at j - 1 (out)
  std::span<double> upper;
  std::span<double> saved_normal;  // J^T Q J; first element below -9.9e29 when not formed
  std::int32_t saved_ld = 1;
  std::span<double> normal_work;  // work copy; first element below -9.9e29 when empty
  std::int32_t work_ld = 1;
  std::int32_t prediction_group = 0;  // index of the group "predict"; 0 outside predictions
  std::int32_t regularisation = 0;
  double weight_factor = 0.0;  // optimised regularisation weight factor
  double phi_measured = 0.0;   // measurement objective function
  double prediction_weight = 0.0;
  std::int32_t covariance_groups = 0;  // covariance groups in force
  std::int32_t glued = 0;
  std::span<const int> regularisation_groups;  // per observation group, group g at g - 1
  std::int32_t memsave = 0;
  double predictive_error = 0.0;
  double predictive_error_phi = 0.0;     // added to phi when predictive noise is in force
  std::int32_t some_regularisation = 0;  // truncated SVD, LSQR or regularisation in force
  std::span<double> group_phi;           // per observation group, work
  std::span<const double> group_factor;  // per observation group
  std::int32_t weights_adjusted = 0;
};

// 0; 1 when a file could not be opened or written (message formed); 2 when the optimal-Jacobian
// file could not be read (message in `errmsg`).
void wrtfin_(int& ifail, FinalResultsInput& in);

// Student t of the 95% two-sided limits for `df` degrees of freedom, interpolated in the
// single-precision table.
double student_t95(int df);

}  // namespace kald

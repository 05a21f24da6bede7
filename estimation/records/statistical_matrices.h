// The parameter statistical matrices of an iteration (".mtt"), and the pieces that the final
// results share with it: centred column names and the ascending eigen-decomposition of a
// covariance matrix.
#pragma once

#include <cstdint>
#include <span>

#include "fixed_text.h"

namespace kald {

// A name of trimmed length below 11 preceded by (12 - length) / 2 blanks; a longer one unchanged.
FixedText<12> centred_name(const FixedText<12>& name);

// Eigenvectors and eigenvalues of the symmetric n x n matrix `a` (leading dimension lda):
// dgesvd with JOBU "O" and JOBVT "N" (the vectors overwrite `a`), then both reversed so that the
// values run from the smallest to the largest. `info` is dgesvd's.
void ascending_eigen_(std::int32_t n, std::span<double> a, std::int32_t lda,
                      std::span<double> values, std::int32_t& info);

// What the driver passes to the ".mtt" writer; the rest comes from `kalddata`.
struct StatisticalMatricesInput {
  std::int32_t ignf = 0;   // unit for the file
  std::int32_t order = 0;  // adjustable parameters in the normal matrix
  std::int32_t iteration = 0;
  std::span<const double> pval;      // current parameter values, parameter j at j - 1
  std::span<const double> modelled;  // current modelled values, row r at r - 1
  std::span<double> normal;          // J^T Q J, order x order; overwritten
  std::int32_t icov = 0;
  std::int32_t icor = 0;
  std::int32_t ieig = 0;
  std::int32_t regularisation = 0;
  std::int32_t glued = 0;                      // sensitivities of glued parameters not recalculated
  std::span<const int> regularisation_groups;  // per observation group, group g at g - 1
  std::int32_t memsave = 0;
  double prediction_error_phi = 0.0;  // added when predictive noise is in force
  std::int32_t noptmax = 0;
};

// Writes the trimmed case name + ".mtt" anew: 0, or 1 with the message formed (message 6 when
// the file cannot be opened, 26 when a write fails).
void wrtmat_(int& ifail, const StatisticalMatricesInput& in);

}  // namespace kald

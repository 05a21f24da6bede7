// The regularisation weight factor of an iteration: the factor mu of the regularisation groups'
// weights at which the linearised upgrade brings the measurement objective function to its
// target, found without model runs (the outputs after each trial upgrade are predicted from the
// Jacobian). `optwt_` forms the measurement and regularisation parts of the normal matrix once
// and combines them per trial; `optwt_sl_` forms everything afresh per trial and solves by LSQR,
// by a singular value decomposition of the weighted Jacobian or by Cholesky, for MEMSAVE and
// LSQR runs. Both search with `search_weight_factor`.
//
// The case comes from `kalddata`: sizes, `itrans`, `oval`, `owght` (the regularisation rows
// already carrying mu0^2), `nobgnm`, the Jacobian (full or compressed), `svdmode`, `maxsing`,
// `eigthresh`, `iboundscale`, `iregadj`, `linreg`, `lsqrmode` and the LSQR settings.
#pragma once

#include <cstdint>

#include "kald_array.h"
#include "weight_factor_search.h"

namespace kald {

// What the driver supplies for one call besides `kalddata`.
struct WeightFactorInputs {
  const KaldArray<double>& modval;  // current model outputs (nxrow)
  // Participating parameters: code >= 0 and (include_all != 0 or status(e) >= 0), e counting
  // the parameters of code >= 0; the k-th participating parameter has Jacobian column k.
  std::int32_t include_all;
  const KaldArray<std::int32_t>& status;
  const KaldArray<std::int32_t>& regflags;  // per observation group: non-zero = regularisation
  // Row limits of the compressed products of `optwt_`: the last row that is not a
  // regularisation row and the first regularisation row.
  std::int32_t last_measurement_row;
  std::int32_t first_regularisation_row;
  const KaldArray<double>& boundscale;  // scale factor per participating parameter
};

// The regularisation part of the normal matrix, which the driver keeps between calls.
struct RegularisationPart {
  KaldMatrix<double> normal;  // nespar x nespar, upper triangle
  std::int32_t formed = 0;
  double wf_formed = 0.0;  // the factor whose squared weights the matrix holds
};

// Work arrays of one call (allocate_weight_factor_work sizes them). After `optwt_` with
// `combined` 1, `normal_m` holds the normal matrix for the new factor.
struct WeightFactorWork {
  KaldArray<double> weights;    // trial weights (nxrow)
  KaldArray<double> predicted;  // right-hand side, then predicted outputs (nxrow)
  KaldArray<double> scaling;    // per parameter (nespar)
  KaldArray<double> upgrade;    // per parameter (nespar)
  KaldArray<double> gradient;   // per parameter (nespar)
  KaldMatrix<double> matrix;    // trial normal matrix (nespar x nespar; nxrow x nespar for the
                                // weighted Jacobian of svdmode 2)
  KaldMatrix<double> normal_m;  // measurement normal matrix (nespar x nespar)
  KaldArray<double> gradient_m, gradient_r, diagonal_m, diagonal_r;  // per parameter
  KaldArray<double> svd_work;
  KaldArray<double> lsqr_v, lsqr_w;  // per parameter
};

// Allocates the work arrays for nxrow rows and nespar parameters; false when memory fails.
bool allocate_weight_factor_work(WeightFactorWork& work, std::int32_t nxrow, std::int32_t nespar,
                                 std::int32_t svdmode);

// ifail 1 only when a compressed-storage product fails. `nsing` counts the trials that could not
// be solved, `instability` is 1 when the search stopped because phim no longer moved, and
// `combined` is 1 when `work.normal_m` holds J^T Q(wfnew) J over the participating parameters.
// `reuse_permitted` lets a formed regularisation part be rescaled instead of formed again.
void optwt_(std::int32_t& ifail, const WeightSearchSettings& search,
            const WeightFactorInputs& inputs, std::int32_t reuse_permitted,
            RegularisationPart& regularisation, WeightFactorWork& work, double& wfnew,
            std::int32_t& nsing, std::int32_t& instability, std::int32_t& combined);

void optwt_sl_(std::int32_t& ifail, const WeightSearchSettings& search,
               const WeightFactorInputs& inputs, WeightFactorWork& work, double& wfnew,
               std::int32_t& nsing, std::int32_t& instability);

}  // namespace kald

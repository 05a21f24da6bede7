// Reading the outputs of the initial model run from a run results file (".rrf") of an earlier
// run, for the /ii switch.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "kalddata.h"

namespace kald {

// Searches `file` for the first run record whose parameter values agree with `pval` (within
// 1e-4 of the sum of their magnitudes) and reads its model outputs into `modval`. Flag 1 with
// the message in `kalddata.errmsg` when the file does not fit the case, holds no such record,
// or the record's outputs mark a failed run; `modval` may then hold the values read so far.
void read_rrf_obs_(std::int32_t& ifail, std::int32_t npar, std::int32_t nobs,
                   const KaldArray<Text12>& apar, const KaldArray<double>& pval,
                   const KaldArray<Text20>& aobs, KaldArray<double>& modval, std::string_view file);

}  // namespace kald

// The super-parameter definition of SVD-assisted estimation: base parameter values from the
// super parameter values, freezing of base parameters at their bounds, and the (re)definition of
// the super parameters as rows of `svd_parm_data.tbx` from the weighted base Jacobian.
#pragma once

#include <cstdint>

namespace kald {

// imode 0: full call; 1: compute and save the base values only; 2: only count the call.
// `irec` is the run record's unit for the offset notices, `niw` the number of inverse-weight
// super parameters, `irun` the run number of the base parameter value file (-1 main file only),
// `scaladj` the scale adjustment in force. ifail 1 with the message in `kalddata.errmsg`.
void base_pardef_(std::int32_t& ifail, std::int32_t irec, std::int32_t imode, std::int32_t niw,
                  std::int32_t irun, std::int32_t scaladj);

}  // namespace kald

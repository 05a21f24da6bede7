// Super-parameter derivatives and base-run reuse in SVD-assisted estimation: the super case's
// Jacobian combined from a base Jacobian file through the definition `svd_parm_data.tbx`, the
// model outputs of the base run, and the temporary base Jacobian built from the derivatives of
// an external program.
#pragma once

#include <cstdint>

#include "kald_array.h"

namespace kald {

// Near-equality at single precision: both values rounded to single precision, r1 finite and in
// range, and |r1 - r2| < 7 spacing(r1).
bool sequals_(double r1, double r2);

// The super case's Jacobian from the base Jacobian (ifile 1) or the temporary one (any other
// value). ifail 1: the compressed storage is full (no message); 2: error with the message in
// `kalddata.errmsg`.
void base_supdercalc_(std::int32_t& ifail, std::int32_t scaladj, std::int32_t ifile);

// The model outputs of the base run (bnxrow values) when the base Jacobian was made at the
// present base values; ifail 1 (no message) when they cannot be used.
void get_base_refobs_(std::int32_t& ifail, KaldArray<double>& modval);

// The temporary base Jacobian from the external derivatives file `kalddata.extderfle`; ifail 1
// with the message in `kalddata.errmsg`.
void process_base_par_deriv_(std::int32_t& ifail);

}  // namespace kald

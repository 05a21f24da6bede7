// Finite-difference derivative runs: the incremented parameter sets of one Jacobian column, stored
// as numbered runs in the run register, and the column formed from their results.
#pragma once

#include <cstdint>
#include <span>

#include "kald_array.h"
#include "kalddata.h"
#include "run_register.h"
#include "template_writer.h"

namespace kald {

// Phase 1 (store) rounds each incremented set of parameter `ipar` through the template fields,
// stores it under the next run number (`run_counter` + 1) in `parameter_register` and sets the
// run's attributes in `qorkald` and its message-file code in `run_codes`. Phase 2 (compute),
// called with `run_counter` back at its value before the store call, meets the same run numbers,
// reads each run's set and outputs back and forms `column` (1..nobs) from them and `base_outputs`.
// `current_method` (2 forward, 3 central) serves the switching groups; `lower_limit_flags` is per
// group; `work` and `previous_column` are nobs-value work vectors (the latter also the previous
// column for split action 3). The group settings, `dercom`, `derforgive`, `irefobs` and `numcom`
// come from `kalddata`. ifail 1 with the message in `kalddata.errmsg`.
void derclc_(int& ifail, int last_only, int current_method, int ipar, int npar, int nobs,
             int precis, int nopnt, const KaldArray<double>& pval, const KaldArray<double>& parlbnd,
             const KaldArray<double>& parubnd, const KaldArray<std::int32_t>& itrans,
             const KaldArray<double>& scale, const KaldArray<double>& offset,
             const KaldArray<std::int32_t>& ipargp, KaldArray<double>& parset,
             const KaldArray<std::int32_t>& tplwidth, KaldArray<Text23>& tplword,
             const KaldArray<Text12>& apar, const KaldArray<std::int32_t>& lower_limit_flags,
             const KaldArray<double>& base_outputs, KaldArray<double>& column,
             KaldArray<double>& work, std::span<char> cline, int& run_counter, int phase,
             KaldArray<std::int32_t>& run_codes, int& done, KaldArray<double>& previous_column,
             std::int32_t& split_switch, run_register& parameter_register,
             run_register& observation_register);

}  // namespace kald

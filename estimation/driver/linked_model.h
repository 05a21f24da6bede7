// The interface to a model linked into the program instead of run through command lines. No
// model is ever linked into this system, so the status is always 0 and the driver runs the model
// through its command lines.
#pragma once

#include <cstdint>

namespace kald {

void modsub_flag_(std::int32_t& ifail, std::int32_t& status);
// Keeps the two counts and succeeds.
void modsub_init_(std::int32_t& ifail, std::int32_t npar, std::int32_t nobs);
void modsub_mrun_(std::int32_t& ifail);
void modsub_drun_(std::int32_t& ifail);
void modsub_fin_();

}  // namespace kald

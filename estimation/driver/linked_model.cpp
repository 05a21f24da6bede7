/*
 * Stands in for a linked model: each call that has a failure flag clears it, and the two counts
 * sit in a function-local static that a later `modsub_init_` overwrites.
 */
#include "linked_model.h"

namespace kald {

namespace {

struct LinkedModelSizes {
  std::int32_t npar = 0;
  std::int32_t nobs = 0;
};

LinkedModelSizes& linked_model_sizes() {
  static LinkedModelSizes sizes;
  return sizes;
}

}  // namespace

void modsub_flag_(std::int32_t& ifail, std::int32_t& status) {
  ifail = 0;
  status = 0;
}

void modsub_init_(std::int32_t& ifail, std::int32_t npar, std::int32_t nobs) {
  linked_model_sizes() = {npar, nobs};
  ifail = 0;
}

void modsub_mrun_(std::int32_t& ifail) { ifail = 0; }

void modsub_drun_(std::int32_t& ifail) { ifail = 0; }

void modsub_fin_() {}

}  // namespace kald

/*
 * Copies the two values the kernel needs out of the model state, so the kernel never sees that
 * state.
 */
#include "flow_kernel.h"
#include "model_state.h"

flow_options flow_options_of(const main_var_struct& s) {
  flow_options r;
  r.slope_limit = s.slope_limit;
  r.lateral = s.lateral;
  return r;
}

/*
 * Copies the option record held inside the model state into the state's own fields of the same
 * names.
 */
#include "model_state.h"

#define FIXTURE_COPY_NAME(name) copy_name(s.name, o.name);

void copy_project_options(main_var_struct& s) {
  const tavrinoptions& o = s.options;
  s.drift = o.drift;
  // A drift of 0 leaves stale_copy as it was rather than clearing it.
  if (o.drift != 0) s.stale_copy = 1;
  s.slope_limit = o.slope_limit;
  s.lateral = o.lateral;
  FIXTURE_COPY_NAME(log_file)
}

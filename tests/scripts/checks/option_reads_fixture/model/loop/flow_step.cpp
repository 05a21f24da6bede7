#include "flow_kernel.h"
#include "model_state.h"

void flow_step(main_var_struct& s, pipe_record& pipe) {
  if (s.options.fast_mode == 1 || s.job.rows == 0) return;
  s.drift += 1;
  std::fopen(s.log_file, "w");
  // s.stale_copy and "stale_copy" are no reads, and neither is a plain assignment or a name
  // copied into it.
  s.stale_copy = 0;
  copy_name(s.log_file, "flow.log");
  if (pipe.lateral > 0) return;
  flow(flow_options_of(s));
}

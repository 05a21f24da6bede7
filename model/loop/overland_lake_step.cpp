// The overland lake step: the extent of the overland lakes follows their volumes.
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"

namespace {

// The shoreline kernel is not built: a run that needs it stops rather than keep stale lakes.
void olake_extent(err_struct& err) {
  err.message << "The overland lake extent (olake_extent) is not built yet.\n";
  throw 400;
}

}  // namespace

void mainloop_overland_lakes(main_var_struct& s, err_struct& err) {
  if (s.overland_lake_map == 0 || s.ov_lake_dirty == 0) return;
  olake_extent(err);
  for (int64_t k = 1; k <= s.olake_count; ++k) s.olakes[k].lake_dv = 0.0;
  s.ov_lake_dirty = 0;
}

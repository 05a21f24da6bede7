// The overland lake step: the extent of the overland lakes follows their volumes.
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "overland_scheme_records.h"
#include "surface_exchange_records.h"

void mainloop_overland_lakes(main_var_struct& s, err_struct& err) {
  if (s.overland_lake_map == 0 || s.ov_lake_dirty == 0) return;
  olake_extent(overland_grid_of(s), s.h, overland_lakes_of(s), overland_dikes_of(s),
               olake_totals_of(s), &err);
  for (int64_t k = 1; k <= s.olake_count; ++k) s.olakes[k].lake_dv = 0.0;
  s.ov_lake_dirty = 0;
}

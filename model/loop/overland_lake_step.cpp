// The overland lake step: the extent of the overland lakes follows their volumes.
#include "err_struct.h"
#include "lake_extent.h"
#include "loop_steps.h"
#include "model_state.h"

void mainloop_overland_lakes(main_var_struct& s, err_struct& err) {
  if (s.overland_lake_map == 0 || s.ov_lake_dirty == 0) return;
  olake_extent(s.mask, s.grid_size, s.elev, s.h, s.abovecon, s.belowcon, s.leftcon, s.rightcon,
               s.olake_count, s.oland_lake_mask, s.oland_lake_new, s.olakes, s.dike_map,
               s.dike_mask, &s.total_olake_rain_volume, &s.total_olake_out_volume, s.cell_count,
               s.grid_rows, s.grid_cols, &err);
  for (int64_t k = 1; k <= s.olake_count; ++k) s.olakes[k].lake_dv = 0.0;
  s.ov_lake_dirty = 0;
}

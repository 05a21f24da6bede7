// The permafrost member: the soil water contents go onto the permafrost nodes at every pass,
// and the heat model steps when its update time has come.

#include <cmath>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "permafrost_model.h"
#include "permafrost_records.h"
#include "simulation_clock.h"
#include "soil_layers.h"

void mainloop_GIPL(main_var_struct& s, err_struct&) {
  if (s.options.permafrost_gipl != 1 && s.options.multi_layer_infil_gipl != 1) return;
  const permafrost_cells cells = permafrost_cells_of(s);
  double** source = s.inf_richards != 0 ? s.THETA : (s.inf_multi_layer != 0 ? s.THETA_ML : nullptr);
  if (source != nullptr && s.THETA_GIPL != nullptr) {
    GIPL_moisture_linkage(cells, s.THETA_GIPL, source, s.node_toGIPL);
  }
  s.gipl_call_count += 1.0;
  if (!update_reached(s.gipl_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    return;
  }
  const double days = s.gipl_timestep_given == 1 ? covered_days(s.gipl_last_time, s.gipl_next_time,
                                                                s.current_time, s.update_tolerance)
                                                 : s.current_time - s.gipl_last_time;
  // Whole seconds, truncated; the microsecond allowance keeps a clock difference such as
  // 3599.9999999 (an hour of day fractions) from losing a second.
  const long dt = static_cast<long>(days * 86400.0 + 1e-6);
  if (s.perma_tem != nullptr) {
    GIPL(dt, cells, gipl_state_of(s), gipl_options_of(s));
    const permalayered& soil = s.permafrost_soil;
    for (long i = 1; i <= cells.cell_count; ++i) {
      if (s.permaf_mask[i] <= 0) continue;
      const long c = s.GIPL_soiltype[i];
      if (c < 1 || c > soil.soil_count) continue;
      for (long k = 1; k <= soil.Dn_nums[c]; ++k) s.THETA_GIPL[i][k] = 0.0;
    }
  }
  s.gipl_call_count = 0.0;
  s.gipl_step_count += 1;
  if (s.gipl_timestep_given == 1) {
    s.gipl_last_time = s.current_time;
    s.gipl_next_time = s.current_time + s.gipl_interval_days;
  } else {
    s.gipl_last_time = s.infil_last_time;
    s.gipl_next_time = s.infil_next_time;
  }
}

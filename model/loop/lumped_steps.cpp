// The hourly updates of the lumped base-flow models: each takes the depth infiltrated over
// the basin since its last update and leaves a rate for the channel lateral inflow.

#include <cmath>

#include "conceptual_groundwater.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "sacramento.h"
#include "simulation_clock.h"
#include "water_storage.h"

namespace {

// mm per hour over the basin to m3/s; both schedules are hourly.
constexpr double kMmHourToRate = 3600000.0;

}  // namespace

// Runs one Sacramento update when its clock is due. The infiltration counter is cumulative, so the
// difference from the previous update, averaged over the cells, is the input in mm: a growth of
// 0.2 m summed over 100 cells gives 2 mm.
void mainloop_sac_sma(main_var_struct& s, err_struct&) {
  if (s.sacramento == 0 ||
      !update_reached(s.sac_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    return;
  }
  fland_params& p = s.sac_params;
  if (++s.sac_call_count == 1) {
    // Storage is recorded before the first update changes it, as the starting point of the water
    // balance.
    s.sac_initial_storage = s.sac_vol_initial = p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc;
    s.sac_infil_prev = 0.0;
  }
  s.sac_last_time = s.current_time;
  s.sac_next_time = s.current_time + s.sac_interval_days;
  const double pet = 10.0 * s.avg_aet;
  // Goes in as the demand and comes back as the actual loss, which is why pet is kept apart for
  // its own total.
  double et = pet;
  const double input =
      (s.sac_infil_depth - s.sac_infil_prev) / static_cast<double>(s.cell_count) * 1000.0;
  s.sac_input_total += input;
  s.sac_vol_precip += input;
  s.event_sac_input_volume += s.watershed_area * input / 1000.0;
  s.event_sac_infil_volume += s.watershed_area * input / 1000.0;
  double deep = 0.0;
  sac_sma(p, &et, input, &deep);
  const double runoff = p.step_runoff;
  s.event_sac_et_volume += s.watershed_area * et / 1000.0;
  s.sac_pet_total += pet;
  s.sac_vol_et += et;
  s.sac_runoff_total += runoff;
  s.sac_aet_total += et;
  s.sac_deep_total += deep;
  s.event_sac_deep_volume += s.watershed_area * deep / 1000.0;
  s.sac_runoff = runoff;
  // For 3.6 km2, 1 mm of runoff in the hour is 3600 m3, or 1 m3/s.
  s.sac_baseflow_rate = s.watershed_area * runoff / kMmHourToRate;
  s.event_sac_baseflow_volume += s.watershed_area * runoff / 1000.0;
  s.sac_baseflow_volume += s.watershed_area * runoff / 1000.0;
  // Moved only after the input has been taken; otherwise the next difference would be wrong.
  s.sac_infil_prev = s.sac_infil_depth;
}

void mainloop_conceptual_groundwater(main_var_struct& s, err_struct&) {
  if (s.conceptual_gw == 0 ||
      !update_reached(s.cgw_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    return;
  }
  s.cgw_call_count += 1.0;
  if (s.cgw_call_count == 1.0) {
    s.cgw_infil_prev = 0.0;
    s.cgw_initial_storage = conceptual_storage(s);
  }
  const double input =
      (s.cgw_infil_depth - s.cgw_infil_prev) / static_cast<double>(s.cell_count) * 1000.0;
  s.cgw_last_time = s.current_time;
  // Counted from the current time, not from the old due time, so a late update shifts the
  // schedule.
  s.cgw_next_time = s.current_time + s.cgw_interval_days;
  double slow = 0.0, fast = 0.0;
  conceptual_groundwater(input, s.congw, &slow, &fast);
  s.cgw_outflow_rate = s.watershed_area * (fast + slow) / kMmHourToRate;
  s.cgw_outflow_volume += s.watershed_area * (fast + slow) / 1000.0;
  // The next update starts from this depth, so no infiltration is passed to the model twice.
  s.cgw_infil_prev = s.cgw_infil_depth;
}

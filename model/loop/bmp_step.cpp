// The BMP step: every best-management-practice structure of the grid for one overland
// interval, with the exchange volumes booked into the structures' and the run's totals.
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"
#include "surface_exchange_records.h"

void mainloop_ov_BMP(main_var_struct& s, err_struct&) {
  if (!update_reached(s.bmp_next_time, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  if (s.ov_BMP != 0 && s.bmp != nullptr) {
    BMP_struct& b = *s.bmp;
    b.bmp_active = 0;
    const double evap_rate =
        s.long_term != 0
            ? bmp_evaporation_rate(s.hmet_temperature, s.hmet_rel_humidity, s.hmet_wind_speed)
            : 0.0;
    const bmp_cells cells = bmp_cells_of(s);
    const bmp_store store = bmp_store_of(s);
    const double cell_area = s.grid_size * s.grid_size;
    for (long j = 1; j <= b.num_bmps; ++j) {
      bmp_volumes v;
      const long c = b.GNUM[j];
      BMP_structure(j, c, dt, cells, store, evap_rate, v);
      b.step_in += v.v_in;
      b.step_out += v.v_out;
      b.step_infil += v.v_infil;
      b.event_infil += v.v_infil;
      b.global_infil += v.v_infil;
      b.event_to_gw += v.v_to_gw;
      b.global_to_gw += v.v_to_gw;
      s.bmp_to_gw_volume += v.v_to_gw;
      if (s.bottomfav != nullptr) s.bottomfav[c] += v.v_to_gw / cell_area * 100.0;
    }
    b.global_in += b.step_in;
    b.global_out += b.step_out;
    b.event_in += b.step_in;
    b.event_out += b.step_out;
    // The totals the event balance and the summary read: capture from the grid is an
    // outflow of the surface, release an inflow.
    s.bmp_ov_in_volume += b.step_in;
    s.bmp_to_ov_volume += b.step_out;
    s.event_bmp_out_2 += b.step_in;
    s.event_bmp_in += b.step_out;
    b.step_in = 0.0;
    b.step_out = 0.0;
    s.bmp_outflow_active = b.bmp_active;
  }
  s.bmp_last_time = s.current_time;
  s.bmp_next_time = s.current_time + s.bmp_interval_days;
}

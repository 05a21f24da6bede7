// The BMP step: every best-management-practice structure of the grid for one overland
// interval, with the exchange volumes booked into the structures' and the run's totals.
#include <cmath>

#include "bmp_structures.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"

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
    // The kernel is handed whole metres of cell size, as the structures were laid out.
    const double width = std::trunc(s.grid_size);
    const double cell_area = s.grid_size * s.grid_size;
    for (long j = 1; j <= b.num_bmps; ++j) {
      double v_in = 0.0;
      double v_out = 0.0;
      double v_infil = 0.0;
      double v_to_gw = 0.0;
      const long c = b.GNUM[j];
      BMP_structure(j, c, dt, s.h, width, s.dist_rough, s.sox, s.soy, b.bmp_type, b.area, b.det,
                    b.Ksat, b.inflow_var, b.outflow_var, b.TSS_TE, b.Con_TE, b.vol, &v_in, &v_out,
                    b.inflow_type, b.outflow_type, &b.bmp_active, evap_rate, &v_infil, &v_to_gw,
                    b.soil_depth, b.soil_vol);
      b.step_in += v_in;
      b.step_out += v_out;
      b.step_infil += v_infil;
      b.event_infil += v_infil;
      b.global_infil += v_infil;
      b.event_to_gw += v_to_gw;
      b.global_to_gw += v_to_gw;
      s.bmp_to_gw_volume += v_to_gw;
      if (s.bottomfav != nullptr) s.bottomfav[c] += v_to_gw / cell_area * 100.0;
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

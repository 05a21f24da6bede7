// The overland boundary step: the boundary values of the cells at the clock, their conditions
// applied to the depths, channel lakes and boundary totals, then the overland pumps.
#include "elevation_series.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "overland_scheme_records.h"
#include "simulation_clock.h"
#include "surface_exchange_records.h"

void mainloop_ov_boundary(main_var_struct& s, err_struct& err, const timeseries* series,
                          const elevseries* elev_series) {
  // mainloop_overland_routing makes the same test and then moves ov_last_time and ov_next_time on,
  // so this step has to run before it in a pass; afterwards the update would no longer be due.
  if (!update_reached(s.ov_next_time, s.current_time, s.time_step_days, s.update_tolerance)) return;
  // Days to seconds: a gap of 0.0005 days gives 43.2 s.
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  const overland_xy_input xy = overland_xy_input_of(s, series);
  if (s.ov_boundary != 0 || xy.xybdy_ov_input != 0) {
    SetOverlandBoundaryValues(s.cell_count, s.boundary_val, s.boundary_type, s.boundary_temp,
                              s.current_time, series);
    // A missing series or curve stops the run only when a head is actually looked up, so projects
    // without rating curves pass through.
    const overland_rating rating = [&](double head, const elv_struct* curve) {
      if (elev_series == nullptr || curve == nullptr) {
        err.message << "An overland boundary structure has no rating curve.\n";
        throw 400;
      }
      return elev_series->elValFromElev_rating(head, curve);
    };
    DoOverlandBoundaryConditions(xy, overland_grid_of(s), overland_depths_of(s), dt,
                                 overland_boundary_cells_of(s), overland_boundary_totals_of(s),
                                 overland_lakes_of(s), overland_depth_roughness_of(s), rating);
  }
  // Pumping follows the boundary conditions and does not depend on them; without an elevation
  // series it is skipped silently.
  if (s.options.ov_pump != 0 && elev_series != nullptr) {
    elev_series->pmOverlandPumping(s.h, dt, s.current_time, s.grid_size);
  }
}

// The overland point-source step: the inflow of the elapsed transport interval onto the grid,
// on the overland constituent transport clock, and the wake-up of the surface clocks.
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "redistribution_restart.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kSecondsPerDay = 86400.0;

// A missing type array counts as no boundary, so its cells take water as depth.
bool head_boundary(const main_var_struct& s, int64_t c) {
  if (s.ov_boundary == 0 || s.boundary_type == nullptr) return false;
  const long type = s.boundary_type[c];
  return type == 2 || type == 3 || type == 9;
}

void add_point_inflow(main_var_struct& s) {
  if (s.q_cell_point == nullptr) return;
  const double dt = (s.current_time - s.ov_trans_last) * kSecondsPerDay;
  const double cell_area = s.grid_size * s.grid_size;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    // Rate times seconds gives a volume: a rate of 0.5 over 60 s is 30, which on a 10 by 10 cell
    // raises the depth by 0.3.
    const double v = s.q_cell_point[c] * dt;
    if (head_boundary(s, c)) {
      // The boundary imposes this cell's level, so the inflow is booked as leaving the grid, while
      // the source totals below still count it.
      s.ov_bdy_head_out += v;
    } else if (s.h != nullptr) {
      s.h[c] += v / cell_area;
    }
    s.event_point_source_volume += v;
    s.ov_point_source_volume += v;
  }
}

// The redistribution state of one cell starts again from the water its top layer holds.
void restart_cell(main_var_struct& s, int64_t c) {
  s.iter_pond_1[c] = s.iter_n[c] = s.no_wat_prof[c] = s.iter_i_less_k[c] = 0;
  s.vinf_n[c] = s.infdep[c] = 0.0;
  if (static_cast<int64_t>(s.infdep_b.size()) > c) s.infdep_b[c] = 0.0;
  if (s.long_term != 0) {
    const double d = s.soil_depth[c];
    if (d > kTiny) {
      // The stored water is spread over the thinner of soil and top layer: 0.03 in a 0.1 layer
      // over 0.5 of soil gives 0.3. A cell without soil takes phi_map instead, which avoids
      // dividing by zero.
      s.thi[c] = s.Ws1_L1[c] / (d > s.top_layer_depth ? s.top_layer_depth : d);
    } else {
      s.thi[c] = s.phi_map[c];
    }
    keep_restart_moisture_in_range(s, c);
    const double cell_area = s.grid_size * s.grid_size;
    if (s.gw_simulation == 0) {
      s.total_recharge_volume += s.bottomfav[c] / 100.0 * cell_area;
      s.bottomfav[c] = 0.0;
    }
    s.direct_evap_volume += s.DIRECT_EVAP[c] / 100.0 * cell_area;
    s.DIRECT_EVAP[c] = 0.0;
  }
  // This follows the range check, so all three start from the corrected value.
  s.teta_n[c] = s.surf[c] = s.thi[c];
}

}  // namespace

void mainloop_ov_contam_pointsource(main_var_struct& s, err_struct&) {
  if (s.ov_con_trans == 0 || s.ov_point_source == 0) return;
  if (!(s.ov_trans_next - s.current_time < s.update_tolerance)) return;
  add_point_inflow(s);

  const double horizon = s.current_time + s.ov_interval_days;
  if (s.ov_next_time > horizon) {
    // A clock resting further ahead is pulled back to one overland interval from now; an earlier
    // one stays.
    s.ov_next_time = horizon;
    if (s.ov_last_time > s.current_time) s.ov_last_time = s.current_time;
  }
  // If infiltration is already due within the horizon, redistribution is not restarted either.
  if (!(s.infil_next_time > horizon)) return;
  s.infil_next_time = horizon;
  if (s.infil_last_time > s.current_time) s.infil_last_time = s.current_time;

  if (s.inf_redistribution != 1 || s.redist_in_progress != 0) return;
  // The flag keeps later passes from restarting the cells while it stays set.
  s.redist_in_progress = 1;
  for (int64_t c = 1; c <= s.cell_count; ++c) restart_cell(s, c);
}

// The channel routing step: overland water over the bank weirs into the nodes, the explicit
// router over the channel interval, and the volumes that crossed the channel's borders.
#include <cmath>

#include "chan_point_input.h"
#include "channel_state_views.h"
#include "dates.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "lateral_inflow.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"

namespace {

// Parts the router would need that other pieces build: a run reaching one stops here.
void stop_unless_built(err_struct& err, int64_t option, const char* part) {
  if (option == 0) return;
  err.message << "\nThe channel routing step cannot route " << part << ": it is not built yet.\n";
  throw 400;
}

}  // namespace

// The step's interval: the clock difference, or the scheduled interval when the clock has not
// moved since the last step (the first one after start-up among them).
double channel_step_interval(const main_var_struct& s) {
  const double elapsed = s.current_time - s.chan_last_time;
  return elapsed > 1e-6 ? elapsed * 86400.0 : s.chan_interval;
}

void write_stream_head_bound(main_var_struct& s) {
  if (s.links < 1 || s.nx == nullptr || s.chan_node_depth == nullptr) return;  // no network
  const long link = static_cast<long>(s.links);
  const long node = s.nx[link];
  s.yp[node][link] = s.bound_depth + s.bel[node][link];
  s.chan_node_depth[node][link] = s.bound_depth;
}

void mainloop_channel_routing(main_var_struct& s, err_struct& err, chan_route_work& work) {
  if (std::fabs(s.chan_next_time - s.current_time) >= s.update_tolerance) return;
  if (s.snow_calibrate == 1 || s.chan_explicit != 1) return;
  stop_unless_built(err, s.chan_lakes, "channel lakes");
  stop_unless_built(err, s.head_bound != 0 && s.bound_ts != 0 ? 1 : 0, "a stream head series");
  stop_unless_built(err, s.stream_loss != 0 || s.gw_simulation != 0 ? 1 : 0,
                    "the river-groundwater exchange");
  const double dt = channel_step_interval(s);
  for (long k = 1; k <= s.links; ++k) {
    for (long i = 1; i <= s.nx[k]; ++i) s.area_old[i][k] = s.area[i][k];
  }
  const chan_network net = channel_network_of(s);
  chan_node_state node_state = channel_node_state_of(s);
  const chan_grid_stream streams = channel_grid_stream_of(s);
  chan_overland_cells cells;
  cells.ncells = static_cast<long>(s.cell_count);
  cells.h = s.h;
  cells.elev = s.elev;
  cells.grid_size = s.grid_size;
  cells.ov_boundary_flag = s.ov_boundary;
  cells.boundary_type = s.boundary_type;
  cells.lake_mask = s.lake_mask;
  long exceeded = 0;

  if (s.ov_wet != 0 || s.overbank_flow != 0) {
    lateral_inflow_options lat;
    lat.dt_chan = dt;
    lat.overbank_all_flag = s.overbank_flow;
    lat.dist_rough = s.dist_rough;
    lat.roughness_exp = s.roughness_exp;
    lat.ov_mann_exp = s.ov_mann_exp;
    const lateral_inflow_totals moved =
        lateral_inflow(net, node_state, streams, cells, lat, &exceeded, &err);
    s.ov_bdy_head_in += moved.bnd_from_cells;
    s.ov_bdy_head_out += moved.bnd_to_cells;
    s.chan_continuous = 1;
  }

  double outlet_volume = 0.0;
  if (s.chan_continuous == 1) {
    if (s.head_bound != 0) {
      write_stream_head_bound(s);
      s.qp[s.nx[s.links]][s.links] = 0.0;
    }
    chan_step_inputs in;
    in.dt_chan = dt;
    in.head_boundary_flag = s.head_bound;
    in.clock_jd = s.current_time;
    in.chan_point_flag = s.chan_point_on;
    in.chan_point_Q = s.chan_point_Q;
    chan_route_options opt;
    opt.dt_chan = dt;
    if (s.max_courant_number > 0.0) opt.max_courant = s.max_courant_number;
    opt.overbank_all_flag = s.overbank_flow;
    chan_route_totals totals;
    ex_flow_route(net, node_state, in, opt, streams, cells, &exceeded, work, totals, &err);
    ++s.chan_route_count;
    s.chan_lateral_volume += totals.lat_in_vol + totals.lat_out_vol;
    s.ov_bdy_head_in += totals.bnd_total_a;
    s.ov_bdy_head_out += totals.bnd_total_b;
    outlet_volume = totals.outlet_vol;
    s.outlet_discharge = s.qp[s.nx[s.links]][s.links];
  }
  if (s.chan_point_on != 0) {
    const long node_dim = static_cast<long>(s.maxnodes + 1);
    for (long k = 1; k <= s.links; ++k) {
      for (long i = 1; i <= s.nx[k]; ++i) {
        s.chan_point_volume += s.chan_point_Q[chan_node_slot(k, i, node_dim - 1)] * dt;
      }
    }
  }
  s.event_ov_outflow += outlet_volume;
  s.total_discharge_volume += outlet_volume;

  for (long k = 1; k <= s.links; ++k) {
    for (long i = 1; i <= s.nx[k]; ++i) s.qlat[i][k] = 0.0;
  }
  s.chan_last_time = s.current_time;
  s.chan_next_time = s.current_time + s.chan_interval_days;
  ++s.channel_step_count;
}

void mainloop_channel_point_inputs(main_var_struct& s, err_struct& err) {
  if (s.chan_point_on == 0) return;
  if (std::fabs(s.chan_point_next_time - s.current_time) >= s.update_tolerance) return;
  ++s.chan_point_count;
  const long read = update_chan_point_input(
      s.chan_point_input_fp, 0, static_cast<long>(s.maxnodes + 1), s.num_points, s.num_records,
      s.chan_point_Q, nullptr, &s.chan_point_year, &s.chan_point_month, &s.chan_point_day,
      &s.chan_point_hour, &s.chan_point_minute, s.chan_point_address, s.chan_point_count, &err);
  if (read == 1) {
    s.chan_point_next_time = greg_2_jul(s.chan_point_year, s.chan_point_month, s.chan_point_day,
                                        s.chan_point_hour, s.chan_point_minute, 0);
  } else if (read == 0) {
    s.chan_point_next_time = 0.0;
  } else {
    err.message << "Unexpected end of file in chan point input data file.\n"
                << "Check the format of the data file.\n";
    throw 400;
  }
}

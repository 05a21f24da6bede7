// The outlet peak of the event and the progress line of the passes in which the routing that
// makes the outlet discharge has just updated.

#include <algorithm>
#include <cstdio>

#include "c_format.h"
#include "loop_steps.h"
#include "model_state.h"

void mainloop_trap_hyd_peak(main_var_struct& s, err_struct&) {
  // Between hydrograph lines the "ade" outflow of single calls swings about the interval mean,
  // above any inflow the grid receives; only the reported means may make the peak.
  const bool reported = !outlet_reports_interval_mean(s) || hydrograph_pass(s);
  if (reported && s.outlet_discharge > s.peak_q) {
    s.peak_q = s.outlet_discharge;
    s.peak_date = {s.current_year, s.current_month,  s.current_day,
                   s.current_hour, s.current_minute, s.current_second};
    s.peak_time = s.current_time;
  }
  if (s.optimize == 0 || s.in_hyd_location == 0 || s.chan_explicit == 0 || s.optimize_sed != 0) {
    return;
  }
  if (s.qp == nullptr) return;
  const int64_t count =
      std::min<int64_t>(s.n_hyd_locations, static_cast<int64_t>(s.qp_loc.size()) - 1);
  for (int64_t k = 1; k <= count; ++k) {
    const double q = s.qp[s.hnode[k]][s.hlink[k]];
    if (q >= s.qp_loc[k]) s.qp_loc[k] = q;
  }
}

namespace {

// A running extreme with the node and link where it was first reached.
struct extreme {
  double value;
  long node = -1;
  long link = -1;
  void take(bool beyond, double candidate, long at_node, long at_link) {
    if (!beyond) return;
    value = candidate;
    node = at_node;
    link = at_link;
  }
};

void print_stream_extremes(const main_var_struct& s) {
  extreme max_depth{-5000.0}, min_depth{5000.0}, max_q{-5000.0}, min_q{5000.0};
  // The last link is not scanned.
  for (long link = 1; link < s.links && s.nx != nullptr; ++link) {
    for (long node = 1; node <= s.nx[link]; ++node) {
      const double depth = s.yp[node][link] - s.bel[node][link];
      const double q = s.qp[node][link];
      min_depth.take(depth < min_depth.value, depth, node, link);
      max_depth.take(depth > max_depth.value, depth, node, link);
      min_q.take(q < min_q.value, q, node, link);
      max_q.take(q > max_q.value, q, node, link);
    }
  }
  c_printf("    ==> Max Yp (N %ld, L %ld) = %lf\n", max_depth.node, max_depth.link,
           max_depth.value);
  c_printf("    ==> Min Yp (N %ld, L %ld) = %lf\n", min_depth.node, min_depth.link,
           min_depth.value);
  c_printf("    ==> Max Qp (N %ld, L %ld) = %lf\n", max_q.node, max_q.link, max_q.value);
  c_printf("    ==> Min Qp (N %ld, L %ld) = %lf\n", min_q.node, min_q.link, min_q.value);
}

}  // namespace

void mainloop_screen_output(main_var_struct& s, err_struct&) {
  const bool channels = s.chan_explicit != 0 || s.chan_mesh_routing != 0;
  if (s.current_time != (channels ? s.chan_last_time : s.ov_last_time)) return;
  if (s.quiet != 0) return;
  if (s.super_quiet == 0 && s.calibration_quiet != 1) {
    if (s.q_in_cfs != 0) {
      c_printf(
          "event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%16.8lf cfs\n",
          s.event_number, s.elapsed_minutes, s.current_month, s.current_day, s.current_year,
          s.current_hour, s.current_minute, s.current_second, s.ft3_per_m3 * s.outlet_discharge);
    } else {
      c_printf(
          "event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%16.8lf cms\n",
          s.event_number, s.elapsed_minutes, s.current_month, s.current_day, s.current_year,
          s.current_hour, s.current_minute, s.current_second, s.outlet_discharge);
    }
  }
  if (s.flush_buffer_on != 0) {
    ++s.flush_count;
    if (s.flush_count == s.flush_buffer) {
      std::fflush(stdout);
      s.flush_count = 0;
    }
  }
  if (s.options.stream_info != 0) print_stream_extremes(s);
}

// The groundwater member: the flow solution on its own schedule, the coupling of the new water
// table with the Green-Ampt soil zone, the volume totals, the wake-up of the surface processes
// when the aquifer reaches the ground, and the stream exchange while channel routing is idle.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "channel_state_views.h"
#include "err_struct.h"
#include "event_end.h"
#include "ex_section.h"
#include "groundwater_solver.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "permafrost_model.h"
#include "permafrost_profile.h"
#include "redistribution_restart.h"
#include "richards_records.h"
#include "richards_soil.h"
#include "river_exchange.h"
#include "simulation_clock.h"
#include "tile_withdrawal.h"
#include "unsaturated_update.h"
#include "water_storage.h"
#include "well_container.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kLongestChannelInterval = 3600.0;    // s
constexpr double kLongestRichardsStep = 1.0 / 360.0;  // h

// The Richards columns above the water table, for the groundwater step coupled to them: the
// storage coefficient follows the nodes the table moves through, and each column is rebuilt to
// the new table after a sub-step. Node walks stop at the column's allocation.
class richards_columns final : public gw_unsat_column {
 public:
  richards_columns(main_var_struct& s, err_struct& err) : s_(s), err_(err) {
    reset_.assign(static_cast<std::size_t>(s.cell_count) + 1, 0);
  }

  void scan(int64_t c, double sink, double& h, double& stor, int64_t& crossings) override {
    crossings = 0;
    const int64_t k = std::clamp<int64_t>(s_.numcells[c], 1, last());
    const double* dz = s_.DZ[c];
    const double* ts = s_.THETAS[c];
    if (s_.elevgw[c] >= s_.elev[c]) {
      stor = ts[1];
      return;
    }
    if (k > 2 && sink > 0.0) {
      stor = ts[k - 1];
      if (stor > 0.0 && dz[k] > 0.0) {
        crossings = static_cast<int64_t>(sink * h * 100.0 / stor / dz[k]);
      }
      return;
    }
    if (k > 2) {
      double q = -sink * h * 100.0;
      int64_t j = k - 1;
      double sum_z = 0.0;
      double sum_tz = 0.0;
      while (q > 0.0) {
        double theta_s = 1.0;
        double d = spacing(c, 0);
        if (j > 0) {
          theta_s = ts[j];
          d = dz[j];
        }
        if (!(theta_s * d > 0.0)) break;
        q -= theta_s * d;
        if (q < 0.0) d = (theta_s * d + q) / theta_s;
        sum_z += d;
        sum_tz += theta_s * d;
        --j;
      }
      crossings = k - j - 1;
      const bool within = j > 0 && dz[j] >= sum_z;
      stor = within || !(sum_z > 0.0) ? ts[k - 1] : sum_tz / sum_z;
      return;
    }
    stor = ts[k - 1];
    const double theta = s_.THETA[c][k - 1];
    const double d = dz[k - 1];
    if (sink != 0.0 && theta < stor) {
      const double x = -(100.0 * sink * h) / ((stor - theta) * d);
      if (x > d) h = std::max(-(stor - theta) * d / (100.0 * sink), 1.0);
    }
  }

  double storage(int64_t c, double head, double head_at_start) override {
    const int64_t k = std::clamp<int64_t>(s_.numcells[c], 1, last());
    const double* dz = s_.DZ[c];
    const double* ts = s_.THETAS[c];
    const double surface = s_.elev[c];
    if (head > surface) return ts[1];
    double l = (head - head_at_start) * 100.0;
    if (l == 0.0) return ts[k - 1];
    double sum_m = 0.0;
    double sum_tm = 0.0;
    int64_t j = 0;
    if (l > 0.0) {
      j = k - 1;
      while (l > 0.0) {
        double m = dz[std::max<int64_t>(j, 0)];
        if (!(m > 0.0)) break;
        l -= m;
        if (l < 0.0) m += l;
        const double theta_s = j > 0 ? ts[j] : 1.0;
        sum_tm += theta_s * m;
        sum_m += m;
        --j;
      }
      if (!(sum_m > 0.0)) return ts[k - 1];
      if (j < 1 || dz[k - 1] < sum_m) return sum_tm / sum_m;
      return ts[k - 1];
    }
    j = k;
    while (l < 0.0 && j <= last()) {
      double m = dz[std::max<int64_t>(j, 0)];
      if (!(m > 0.0)) break;
      const double theta_s = j > 0 ? ts[j] : 1.0;
      l += m;
      if (l > 0.0) m -= l;
      sum_tm += theta_s * m;
      sum_m += m;
      if (l > 0.0) l = 0.0;
      ++j;
    }
    if (!(sum_m > 0.0)) return ts[k - 1];
    if (j < 1 || dz[k - 1] + sum_m > 1.5 * table_spacing(c, head)) return sum_tm / sum_m;
    return ts[k - 1];
  }

  // The release of each sub-step joins what the earlier ones left: the next step's sources
  // take it all in at once.
  void update(int64_t c) override {
    const double waiting = s_.gw_unsat_exchange[c];
    update_unsat(s_, c, s_.elevgw, s_.gwbound, s_.numtot, s_.gw_unsat_exchange, reset_.data(),
                 err_);
    s_.gw_unsat_exchange[c] += waiting;
  }

  double domain_change_depth() const override {
    double sum = 0.0;
    for (int64_t c = 1; c <= s_.cell_count; ++c) sum += s_.gw_unsat_exchange[c];
    return sum;
  }

 private:
  int64_t last() const { return std::max<int64_t>(s_.richards_max_nodes - 1, 1); }
  const layered& soil(int64_t c) const {
    return s_.layered_soils.at(s_.soiltype[c], "the soil-type map", err_);
  }
  double spacing(int64_t c, int layer) const { return soil(c).rich_last_col[layer]; }
  // Node spacing at the water table, cm.
  double table_spacing(int64_t c, double head) const {
    const layered& t = soil(c);
    const double surface = s_.elev[c];
    if (head > surface - t.depth[0] / 100.0) return t.rich_last_col[0];
    if (head > surface - (t.depth[0] + t.depth[1]) / 100.0) return t.rich_last_col[1];
    if (head > surface - (t.depth[0] + t.depth[1] + t.depth[2]) / 100.0) {
      return t.rich_last_col[2];
    }
    return 100.0 * s_.aquifer_delta_z;
  }

  main_var_struct& s_;
  err_struct& err_;
  std::vector<int64_t> reset_;
};

// Volumes that the stream and lake exchange left in the cells for this step, into the totals;
// the solver consumes them.
void book_previous_exchange(main_var_struct& s) {
  if (s.stream_loss == 0 || s.river_source == nullptr) return;
  const bool lakes =
      s.chan_lakes != 0 && s.m_lake == 1 && s.lake_mask != nullptr && s.lake_source != nullptr;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    if (s.gwbound[c] == 4) {
      const double v = s.river_source[c];
      if (v >= 0.0) {
        s.gw_to_river_volume += v;
        s.event_gw_to_chan_volume += v;
      } else {
        s.river_to_gw_volume -= v;
        s.event_chan_to_gw_volume -= v;
      }
    }
    if (lakes && s.lake_mask[c] > 0) {
      const double v = s.lake_source[c];
      if (v >= 0.0) {
        s.gw_to_lake_volume += v;
        s.event_gw_to_lake_volume += v;
      } else {
        s.lake_to_gw_volume -= v;
        s.event_lake_to_gw_volume -= v;
      }
    }
  }
}

// What the solution did not take of that exchange (no solution at all, or a fixed-head cell) is
// dropped once it is booked, so that the next update does not book it again.
void clear_booked_exchange(main_var_struct& s) {
  if (s.stream_loss == 0 || s.river_source == nullptr) return;
  const bool lakes =
      s.chan_lakes != 0 && s.m_lake == 1 && s.lake_mask != nullptr && s.lake_source != nullptr;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    s.river_source[c] = 0.0;
    if (lakes && s.lake_mask[c] > 0) s.lake_source[c] = 0.0;
  }
}

const layered& soil_of(const main_var_struct& s, int64_t c, err_struct& err) {
  return const_cast<main_var_struct&>(s).layered_soils.at(s.soiltype[c], "the soil-type map", err);
}

// Storage coefficients of the Green-Ampt path: the soil's porosity where the water table lies
// in the soil-moisture zone, 1 at the ground, the aquifer's elsewhere.
void green_ampt_storage(main_var_struct& s, err_struct& err) {
  const bool multi = s.inf_multi_layer != 0;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    const layered* soil = multi ? &soil_of(s, c, err) : nullptr;
    if (multi) {
      s.soil_moist_depth = soil->depth[0] + soil->depth[1];
      s.top_layer_depth = soil->depth[0];
    }
    const double d = s.elev[c] - s.elevgw[c];
    if (d <= 0.0) {
      s.STOR[c] = 1.0;
    } else if (d <= s.soil_moist_depth / 100.0) {
      if (s.inf_redistribution != 0) {
        s.STOR[c] = s.phi_map[c];
      } else if (soil != nullptr) {
        s.STOR[c] = s.top_layer_depth <= s.soil_depth[c] ? soil->porosity[1] : soil->porosity[0];
      } else {
        s.STOR[c] = s.gw_array_porosity[c];
      }
    } else {
      s.STOR[c] = s.gw_array_porosity[c];
    }
    if (!(s.STOR[c] > 0.0)) {
      s.STOR[c] = s.gw_array_porosity[c];
      if (s.calibration_quiet != 1) c_printf("there is a problem with groundwater storage term");
    }
    s.elevgw_old[c] = s.elevgw[c];
  }
}

double solve(main_var_struct& s, err_struct& err, well_container& wells, gw_work& work,
             const timeseries* series, double dt, bool coupled) {
  gw_cells g;
  g.n = s.cell_count;
  g.head = s.elevgw;
  g.bottom = s.bottom_elev;
  g.surface = s.elev;
  g.dx = s.DELX;
  g.dy = s.DELY;
  g.kx = s.gw_Kx_hycond;
  g.ky = s.gw_Ky_hycond;
  g.tx = s.TXX;
  g.ty = s.TYY;
  g.stor = s.STOR;
  g.code = s.gwbound;
  g.well_flux = s.qwell;
  g.static_well = s.qwell_static;
  g.leakage = s.qrecharge;
  g.recharge_cm = s.bottomfav;
  g.exfil_m = s.exfiltrate;
  // The water the unsaturated zone gave up or took when the table last moved enters the aquifer
  // now, in either mode: the Green-Ampt coupling books it as well as the Richards columns.
  g.release_cm = s.gw_unsat_exchange;
  g.stream_m3 = s.river_source;
  g.lake_m3 = s.lake_source;
  g.sink = s.source;
  g.bound_out = s.gw_flux;
  g.index = s.mask;
  g.rows = s.grid_rows;
  g.cols = s.grid_cols;
  if (s.options.permafrost_gipl != 0) {
    if (s.extent_GIPLgw == nullptr) {
      d_alloc(&s.extent_GIPLgw, static_cast<long>(s.cell_count), "extent_GIPLgw");
    }
    g.thawed = s.extent_GIPLgw;
    g.perma_tem = s.perma_tem;
    g.permaf_mask = s.permaf_mask;
    g.permafrost_class = s.GIPL_soiltype;
    g.permafrost_soil = &s.permafrost_soil;
  }
  gw_settings set;
  set.relax = s.gw_relax_coeff;
  set.tolerance = s.gw_lsor_con;
  set.direction = s.gw_lsor_dir;
  set.order = s.gw_sweep_order;
  set.leakage_cm_h = s.gw_leakage_rate;
  set.grid_size = s.grid_size;
  set.clock = s.current_time;
  set.wells = s.wells_from_table != 0;
  set.streams = s.chan_explicit != 0 && s.river_source != nullptr;
  set.lakes = s.chan_lakes != 0 && s.m_lake != 0 && s.lake_source != nullptr;
  if (!coupled) return groundwater(dt, g, set, work, nullptr, &wells, series, err);
  richards_columns columns(s, err);
  const double volume = groundwater(dt, g, set, work, &columns, &wells, series, err);
  s.gw_domain_change_depth = columns.domain_change_depth();
  return volume;
}

// After a coupled solution: shorter Richards sub-steps, the columns' relations at their new
// heads and the recharge they passed down.
void richards_path(main_var_struct& s) {
  s.gw_sweep_order = s.gw_sweep_order == 1 ? 2 : 1;
  const double area = s.grid_size * s.grid_size;
  const richards_column_views views = richards_column_views_of(s);
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    if (s.dtr[c] >= kLongestRichardsStep) s.dtr[c] = kLongestRichardsStep;
    if (s.richards_c_option == 1) {
      brooks(c, views);
    } else {
      havercamp(c, views);
    }
    if (s.options.permafrost_gipl != 0 || s.options.multi_layer_infil_gipl == 1) {
      GIPLthermal_hydroconductivity_linkage(static_cast<long>(c), permafrost_links_of(s), s.KHEAD,
                                            s.K_init, static_cast<long>(s.numcells[c]));
    }
    if (s.erosion_step_count != 1) s.event_recharge_depth_sum += s.bottomfav[c];
    const double recharge = s.bottomfav[c] / 100.0 * area;
    s.total_recharge_volume += recharge;
    if (s.gwbound[c] != 2 && s.gwbound[c] != 5) s.gw_recharge_volume += recharge;
    s.bottomfav[c] = 0.0;
  }
  if (s.gw_domain_change_depth != 0.0) {
    const double v = s.gw_domain_change_depth / 100.0 * area;
    s.event_gw_to_unsat_volume += v;
    s.sat_unsat_volume += v;
  }
}

// Books cell c's drained water (bottomfav, cm) as the run's recharge and clears it; returns the
// volume (m3). The soil column moves mass only with drainage the aquifer has not taken.
double take_recharge(main_var_struct& s, int64_t c, double area) {
  if (s.erosion_step_count != 1 && s.gwbound[c] != 2) s.event_recharge_depth_sum += s.bottomfav[c];
  const double recharge = s.bottomfav[c] / 100.0 * area;
  s.total_recharge_volume += recharge;
  s.bottomfav[c] = 0.0;
  if (static_cast<std::size_t>(c) < s.soil_drainage_moved.size()) s.soil_drainage_moved[c] = 0.0;
  return recharge;
}

// Without a flow solution the aquifer takes no recharge: what was sent down to it leaves as on a
// held-head cell, booked once, rather than waiting in bottomfav for a solution that never comes.
void book_recharge_without_solution(main_var_struct& s) {
  if (s.bottomfav == nullptr) return;
  const double area = s.grid_size * s.grid_size;
  for (int64_t c = 1; c <= s.cell_count; ++c) take_recharge(s, c, area);
}

// Adds field-capacity water to the soil zone from depth s0 down to depth s (cm); returns it.
double fill_at_field_capacity(main_var_struct& m, int64_t c, double s0, double s, double f,
                              const layered* soil) {
  if (s <= m.top_layer_depth) {
    const double a = (s - s0) * f;
    m.Ws1_L1[c] += a;
    return a;
  }
  if (m.top_layer_depth <= s0) {
    if (soil != nullptr) f = soil->field_capacity[1];
    const double a = (s - s0) * f;
    m.Ws1_L2[c] += a;
    return a;
  }
  const double a1 = (m.top_layer_depth - s0) * f;
  m.Ws1_L1[c] += a1;
  if (soil != nullptr) f = soil->field_capacity[1];
  const double a2 = (s - m.top_layer_depth) * f;
  m.Ws1_L2[c] += a2;
  return a1 + a2;
}

void take_from_recharge(main_var_struct& s, int64_t c, double amount) {
  s.bottomfav[c] -= amount;
  if (s.gwbound[c] != 2) s.gwrechage[c] -= amount;
}

// Water (m) held in the unsaturated zone between the soil-moisture zone and the table `head`.
double retained_below_zone(const main_var_struct& s, int64_t c, double zone_cm, double head) {
  return std::max(s.elev[c] - zone_cm / 100.0 - head, 0.0) * s.gw_inf_redist_theta[c];
}

// The wetted zone of the Green-Ampt soil after the water table moved. `work` holds the heads
// the solver started from.
void couple_green_ampt(main_var_struct& s, err_struct& err, const gw_work& work) {
  const bool multi = s.inf_multi_layer != 0;
  const double area = s.grid_size * s.grid_size;
  const bool solved_from_known = work.old_head.size() > static_cast<std::size_t>(s.cell_count);
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    s.yes_exfil[c] = 0;
    s.gw_unsat_exchange[c] = 0.0;
    const long code = s.gwbound[c];
    const double recharge = take_recharge(s, c, area);
    if (code != 5 && code != 2) s.gw_recharge_volume += recharge;
    if (std::isnan(s.elevgw[c])) {
      err.message << "A non-real value for the groudwater head was detected for in cell " << c
                  << " after running the groundwater flow routine.\n";
      throw 400;
    }
    const layered* soil = multi ? &soil_of(s, c, err) : nullptr;
    const double dh = s.elevgw[c] - s.elevgw_old[c];
    const double w = (s.elev[c] - s.elevgw[c]) * 100.0;
    // The water the unsaturated zone below the soil-moisture zone gives up as the table rises
    // into it (or takes as the table falls) passes to the aquifer at its next update. A table
    // that moved across the bottom of the soil zone or the ground was solved with the storage
    // coefficient of where it started; the aquifer takes the difference from the unsaturated
    // zone now, so that each holds what its storage says.
    const double zone_cm = multi ? soil->depth[0] + soil->depth[1] : s.soil_moist_depth;
    const double h0 = s.elevgw_old[c];
    const double h1 = s.elevgw[c];
    const double from = solved_from_known ? work.old_head[c] : h0;
    const double crossing = code == 2 || code == 5
                                ? 0.0
                                : (groundwater_column(s, c, h1) - groundwater_column(s, c, from) -
                                   s.STOR[c] * (h1 - from)) *
                                      100.0;
    const double released =
        (retained_below_zone(s, c, zone_cm, h0) - retained_below_zone(s, c, zone_cm, h1)) * 100.0 -
        crossing;
    if (w <= kTiny) {
      const bool flagged =
          (s.chan_lakes == 0 && s.overland_lake_map == 0) ||
          (s.chan_lakes == 1 && s.lake_mask != nullptr && s.lake_mask[c] == 0) ||
          (s.overland_lake_map > 0 && s.oland_lake_mask != nullptr && s.oland_lake_mask[c] == 0);
      if (flagged) {
        s.yes_exfil[c] = 1;
        s.surface_saturated = 1;
        s.sat_source_cell[c] = 1;
      }
      if (code != 2) s.gwrechage[c] += s.Ws1[c];
      s.bottomfav[c] += s.Ws1[c];
      s.soil_depth[c] = s.Ws1[c] = s.Ws1_L1[c] = s.Ws1_L2[c] = 0.0;
    } else if (s.soil_depth[c] > w) {
      s.soil_depth[c] = w;
    } else if (w > s.soil_depth[c]) {
      const double s0 = s.soil_depth[c];
      s.soil_depth[c] = w;
      double f = s.field_capacity[c];
      if (multi) {
        s.soil_moist_depth = soil->depth[0] + soil->depth[1];
        s.top_layer_depth = soil->depth[0];
        f = soil->field_capacity[0];
      }
      if (w <= s.soil_moist_depth) {
        if (dh < kTiny) {
          const double added = fill_at_field_capacity(s, c, s0, s.soil_depth[c], f, soil);
          s.Ws1[c] += added;
          take_from_recharge(s, c, added);
        }
      } else {
        s.soil_depth[c] = s.soil_moist_depth;
        if (s.soil_moist_depth > s0) {
          const double added = fill_at_field_capacity(s, c, s0, s.soil_moist_depth, f, soil);
          s.Ws1[c] += added;
          take_from_recharge(s, c, added);
        }
      }
    }

    const double d = s.soil_depth[c];
    if (d > kTiny) {
      const double theta = s.Ws1[c] / d;
      double upper = 0.0, lower = 0.0, p1 = 0.0, p2 = 0.0, r1 = 0.0, r2 = 0.0;
      if (multi) {
        p1 = soil->porosity[0];
        p2 = soil->porosity[1];
        r1 = soil->residual_sat[0];
        r2 = soil->residual_sat[1];
        const double d1 = soil->depth[0];
        const double d2 = soil->depth[1];
        if (d >= s.soil_moist_depth) {
          upper = (d2 * p2 + p1 * d1) / (d2 + d1);
          lower = (d2 * r2 + r1 * d1) / (d2 + d1);
        } else if (d <= s.top_layer_depth) {
          upper = p1;
          lower = r1;
        } else {
          upper = ((d - s.top_layer_depth) * p2 + p1 * d1) / d;
          lower = ((d - s.top_layer_depth) * r2 + r1 * d1) / d;
        }
      } else {
        upper = p1 = p2 = s.phi_map[c];
        lower = r1 = r2 = s.thr_map[c];
      }
      const auto set_layers = [&s, c, d](double v1, double v2) {
        if (d > s.top_layer_depth) {
          s.Ws1_L1[c] = s.top_layer_depth * v1;
          s.Ws1_L2[c] = (d - s.top_layer_depth) * v2;
        } else {
          s.Ws1_L1[c] = d * v1;
        }
      };
      if (theta > upper) {
        set_layers(p1, p2);
        s.Ws1[c] = s.Ws1_L2[c] + s.Ws1_L1[c];
        take_from_recharge(s, c, -(theta - upper) * d);
      }
      if (theta < lower) {
        set_layers(r1, r2);
        take_from_recharge(s, c, -(theta - lower) * d);
        s.Ws1[c] = s.Ws1_L2[c] + s.Ws1_L1[c];
      }
    }
    s.gw_unsat_exchange[c] = released;
    const double v = (released + crossing) / 100.0 * area;
    s.gw_recharge_input_volume += crossing / 100.0 * area;
    s.event_gw_to_unsat_volume -= v;
    s.sat_unsat_volume += v;
  }
}

void book_step_volumes(main_var_struct& s, double dt) {
  const double area = s.grid_size * s.grid_size;
  s.surface_saturated = 0;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    s.gw_deep_leakage_volume += s.qrecharge[c] * dt * area;
    s.gw_pumping_volume += s.qwell[c] * dt * area;
    if (s.gwbound[c] == 2) s.gw_bound_flux_volume += s.gw_flux[c];
    s.gw_flux[c] = 0.0;
    if (s.yes_exfil[c] == 1) {
      s.surface_saturated = 1;
      s.sat_source_cell[c] = 1;
    }
  }
}

}  // namespace

namespace {

// The pipe network takes surface water only through inlets; codes above 776 are not inlets.
bool pipe_inlets_present(const main_var_struct& s) {
  constexpr long kLargestInletCode = 776;
  if (s.inlet_type == nullptr || s.nnodes == nullptr) return false;
  long sum = 0;
  for (int64_t l = 1; l <= s.num_superlinks; ++l) {
    for (long n = 1; n <= s.nnodes[l]; ++n) {
      const long code = s.inlet_type[n][l];
      if (code <= kLargestInletCode) sum += code;
    }
  }
  return sum > 0;
}

}  // namespace

void restart_surface_clocks(main_var_struct& s, err_struct& err) {
  s.ov_active = 1;
  s.ov_interval = s.base_time_step;
  s.infil_interval = s.ov_interval;
  s.ov_interval_days = s.base_time_step / 86400.0;
  s.infil_interval_days = s.ov_interval_days;
  s.infil_next_time = s.current_time + s.infil_interval_days;
  s.infil_last_time = s.current_time;
  s.ov_next_time = s.current_time + s.ov_interval_days;
  s.ov_last_time = s.current_time;
  if (s.ov_con_trans != 0) {
    s.ov_trans_next = s.ov_next_time;
    s.ov_trans_last = s.ov_last_time;
    s.ov_trans_interval = s.ov_interval;
    s.ov_trans_interval_days = s.ov_interval_days;
    s.ov_infil_src_last = s.infil_last_time;
    s.ov_infil_src_next = s.infil_next_time;
    follow_constituent_source_clocks(s);
  }
  const bool redist = s.inf_redistribution != 0;
  const bool multi = s.inf_multi_layer != 0;
  if (redist || multi) {
    s.sm_next_time = s.infil_next_time;
    if (s.soil_con_trans != 0) s.soil_trans_next = s.sm_next_time;
    s.sm_interval_days = s.infil_interval_days;
    s.sm_interval = s.infil_interval;
    if ((redist && s.redist_in_progress == 0) || multi) {
      if (redist) s.redist_in_progress = 1;
      for (int64_t c = 1; c <= s.cell_count; ++c) {
        const layered* soil = multi ? &soil_of(s, c, err) : nullptr;
        if (redist) {
          s.iter_pond_1[c] = s.iter_n[c] = s.no_wat_prof[c] = s.iter_i_less_k[c] = 0;
          s.vinf_n[c] = s.infdep[c] = 0.0;
          if (static_cast<int64_t>(s.infdep_b.size()) > c) s.infdep_b[c] = 0.0;
        }
        if (multi) {
          s.soil_moist_depth = soil->depth[0] + soil->depth[1];
          s.top_layer_depth = soil->depth[0];
        }
        const double d = s.soil_depth[c];
        if (d > kTiny && d > s.top_layer_depth) {
          if (redist) s.thi[c] = s.Ws1_L1[c] / s.top_layer_depth;
          if (multi) {
            s.THETA_ML[c][1] = s.Ws1_L1[c] / s.top_layer_depth;
            if (d >= s.soil_moist_depth) {
              s.THETA_ML[c][2] = s.Ws1_L2[c] / soil->depth[1];
              s.THETA_ML[c][3] = s.THETA_ML[c][2];
            } else {
              s.THETA_ML[c][2] = s.Ws1_L2[c] / (d - soil->depth[0]);
              s.THETA_ML[c][3] = soil->porosity[2];
            }
          }
        } else if (d > kTiny) {
          if (redist) s.thi[c] = s.Ws1_L1[c] / d;
          if (multi) {
            s.THETA_ML[c][1] = s.Ws1_L1[c] / d;
            s.THETA_ML[c][2] = soil->porosity[1];
            s.THETA_ML[c][3] = soil->porosity[2];
          }
        } else {
          if (redist) s.thi[c] = s.phi_map[c];
          if (multi) {
            for (int k = 1; k <= 3; ++k) s.THETA_ML[c][k] = soil->porosity[k - 1];
          }
        }
        if (redist) keep_restart_moisture_in_range(s, c);
        s.direct_evap_volume += s.DIRECT_EVAP[c] / 100.0 * s.grid_size * s.grid_size;
        s.DIRECT_EVAP[c] = 0.0;
        if (redist) s.teta_n[c] = s.surf[c] = s.thi[c];
      }
    }
  }
  if (s.storm_sewer != 0 && s.sewer_active == 0 && pipe_inlets_present(s)) {
    s.sewer_active = 1;
    s.sewer_next_time = s.current_time + s.ov_interval_days;
    s.sewer_last_time = s.current_time;
  }
}

namespace {

// The water table reached the ground between events: the surface processes run again at the
// base step.
void restart_surface_processes(main_var_struct& s, err_struct& err) {
  if (s.surface_saturated != 1 || s.event_in_progress != 0 || s.ov_active != 0) return;
  restart_surface_clocks(s, err);
  if (s.ov_BMP != 0 && s.bmp_outflow_active == 0) {
    s.bmp_next_time = s.ov_next_time;
    s.bmp_last_time = s.ov_last_time;
  }
}

}  // namespace

namespace {

// The conductivity (m/s) under a lake bed per cell, from the infiltration method; a later
// method in the order Green-Ampt, multi-layer, Richards overrides an earlier one.
std::vector<double> lake_bed_conductivity(const main_var_struct& s) {
  std::vector<double> k(static_cast<std::size_t>(s.cell_count + 1), 0.0);
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    double v = 0.0;
    if ((s.inf_green_ampt != 0 || s.inf_redistribution != 0) && s.ks_map != nullptr) {
      v = s.ks_map[c];
    }
    if (s.inf_multi_layer != 0 && s.soiltype != nullptr &&
        s.layered_soils.contains(s.soiltype[c])) {
      v = s.layered_soils[s.soiltype[c]].hyd_cond[0] / 360000.0;
    }
    if (s.inf_richards != 0 && s.KS != nullptr) v = s.KS[c][1] / 360000.0;
    k[static_cast<std::size_t>(c)] = v;
  }
  return k;
}

}  // namespace

river_exchange_args river_exchange_args_of(main_var_struct& s) {
  river_exchange_args a;
  a.qriv = s.qriv;
  a.gst_qriv = s.gst_qriv;
  a.links = static_cast<long>(s.links);
  a.nx = s.nx;
  a.ltype = s.ltype;
  a.ldex = s.ldex;
  a.node_limit = s.og_nx1;
  a.bel = s.bel;
  a.depth = s.chan_node_depth;
  a.bed_k = s.Krb;
  a.bed_thickness = s.Mrb;
  a.bottom_width = s.bottom;
  a.side_slope = s.sslope;
  a.upper_side_slope = s.sslope2;
  a.main_depth = s.bankfull_dep;
  a.table_num = s.table_num;
  a.ntables = static_cast<long>(s.ntables);
  a.table_value = s.xtw;
  a.table_rows = s.numhts;
  a.table_step = s.ht_spc;
  a.stream_cells = static_cast<long>(s.n_stream_cells);
  a.pairs_in_cell = s.gst_ncellsingrid;
  a.pair_link = s.gst_link;
  a.pair_node = s.gst_node;
  a.pair_cell = s.gst_gnum;
  a.pair_weight = s.gst_pct;
  a.head = s.elevgw;
  a.bottom = s.bottom_elev;
  a.surface = s.elev;
  a.gwbound = s.gwbound;
  a.stream_loss = s.stream_loss != 0;
  a.m_lake = s.m_lake != 0;
  a.lakes_exist = s.chan_lakes != 0;
  a.water_table_known = s.water_table != 0 || s.gw_simulation != 0;
  a.gw_simulation = s.gw_simulation != 0;
  if (a.m_lake && a.lakes_exist) {
    a.cells = static_cast<long>(s.cell_count);
    a.grid_size = s.grid_size;
    a.lake_mask = s.lake_mask;
    a.lake_elev = s.lake_elev.data();
    a.lake_bed_thickness = s.Mlake.data();
    a.calc_loss = s.calc_loss.data();
    if (s.lake_bed_k.empty()) s.lake_bed_k = lake_bed_conductivity(s);
    a.lake_bed_k = s.lake_bed_k.data();
    a.gst_qlake = s.gst_qlake;
  }
  return a;
}

namespace {

// Channels that only lose water are updated here, without routing; the volumes go to the cells
// for the next groundwater step.
void update_losing_channels(main_var_struct& s, err_struct& err, double dt) {
  for (long l = 1; l <= s.links; ++l) {
    for (long n = 1; n <= s.nx[l]; ++n) {
      double& q = s.qriv[n][l];
      double& volume = s.gst_Vp[n][l];
      volume = s.chan_dx[l] * s.area[n][l];
      const double loss = -s.chan_dx[l] * q * dt;
      if (volume - loss < 0.0 && q < 0.0) {
        q = 0.0;
        for (long g = 1; g <= s.n_stream_cells; ++g) {
          for (long p = 1; p <= s.gst_ncellsingrid[g]; ++p) {
            if (s.gst_node[g][p] != n || s.gst_link[g][p] != l) continue;
            if (s.gst_qriv[g][p] < 0.0) s.gst_qriv[g][p] *= volume / loss;
            q += s.gst_qriv[g][p] * s.gst_pct[g][p];
            if (s.chan_con_trans != 0) {
              s.gst_qriv_vol[g][p] += s.chan_dx[l] * s.gst_qriv[g][p] * s.gst_pct[g][p] * dt;
            }
          }
        }
      }
      volume += q * dt * s.chan_dx[l];
      double& a = s.area[n][l];
      a = volume / s.chan_dx[l];
      if (std::fabs(a) < 1e-15) a = 0.0;
      if (a < 0.0) {
        err.message << "Error undating channels for groundwater influence without routing: node "
                    << n << " link " << l << " \n";
        throw 400;
      }
    }
  }
  for (long g = 1; g <= s.n_stream_cells; ++g) {
    for (long p = 1; p <= s.gst_ncellsingrid[g]; ++p) {
      const long l = s.gst_link[g][p];
      const long n = s.gst_node[g][p];
      const long c = s.gst_gnum[g][p];
      if (l < 1 || l > s.links || c < 1 || c > s.cell_count) continue;
      if (is_structure_lake_or_flooded(s.ltype[l]) || n > s.nx[l]) continue;
      if (s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[c] > 0) {
        s.river_source[c] = 0.0;
      } else if (s.gwbound[c] == 4) {
        s.river_source[c] += s.gst_qriv[g][p] * dt * s.chan_dx[l] * s.gst_pct[g][p];
      }
    }
  }
}

// The lakes' seepage of the interval into their volumes and cells, each volume booked once:
// what other members left in the accumulators goes first.
void book_lake_seepage(main_var_struct& s, double dt) {
  book_lake_exchange(s);
  for (long k = 1; k <= s.num_lakes; ++k) {
    for (long j = 1; j <= s.lake_cells[k]; ++j) {
      const long c = s.mask[s.lake_search[k][1][j]][s.lake_search[k][2][j]];
      const double v = s.gst_qlake[c] * dt * s.grid_size;
      s.lake_volume[k] += v;
      if (v > 0.0) {
        s.lake_in_dv[k] += v;
      } else {
        s.lake_out_dv[k] -= v;
      }
      s.lake_source[c] += v;
    }
  }
  book_lake_exchange(s);
}

void start_channel_routing(main_var_struct& s) {
  s.chan_continuous = 1;
  s.chan_interval = s.chan_con_trans != 0 ? s.time_step : s.gw_interval;
  while (s.chan_interval > kLongestChannelInterval) s.chan_interval /= 2.0;
  s.chan_interval_days = s.chan_interval / 86400.0;
  s.chan_next_time = s.current_time;
  s.chan_last_time = s.current_time - s.chan_interval_days;
  if (s.chan_con_trans == 0) return;
  s.chan_trans_next = s.chan_exit_src_next = s.chan_gw_src_next = s.chan_next_time;
  s.chan_trans_last = s.chan_exit_src_last = s.chan_gw_src_last = s.chan_last_time;
  if (s.first_order_reactions != 0) {
    s.chan_decay_src_next = s.chan_next_time;
    s.chan_decay_src_last = s.chan_last_time;
  }
  if (s.nutrients != 0) {
    s.chan_nutr_next = s.chan_next_time;
    s.chan_nutr_last = s.chan_last_time;
  }
}

}  // namespace

void groundwater_stream_exchange(main_var_struct& s, err_struct& err, double dt) {
  if (s.chan_explicit != 1 || (s.stream_loss == 0 && s.m_lake == 0) || s.chan_continuous != 0) {
    return;
  }
  s.gw_chan_mode = gw_chan_exchange(river_exchange_args_of(s), err);
  if (err.code == 4000) return;
  if (s.chan_lakes == 1 && s.m_lake != 0) book_lake_seepage(s, dt);
  if (s.gw_chan_mode == 2) update_losing_channels(s, err, dt);
  if (s.gw_chan_mode == 1) {
    for (int64_t c = 1; c <= s.cell_count; ++c) s.river_source[c] = 0.0;
    start_channel_routing(s);
  } else if (s.gw_chan_mode == 2) {
    const chan_network net = channel_network_of(s);
    chan_node_state node_state = channel_node_state_of(s);
    long& exceeded = s.xsec_table_exceeded;
    ex_section(net, node_state, kSectionFromArea, &exceeded, &err);
  }
}

void mainloop_groundwater(main_var_struct& s, err_struct& err, well_container& wells, gw_work& work,
                          const timeseries* series) {
  if (s.gw_simulation != 1 ||
      !update_reached(s.gw_next_time, s.current_time, s.time_step_days, s.update_tolerance) ||
      s.snow_calibrate == 1) {
    return;
  }
  const double dt =
      covered_days(s.gw_last_time, s.gw_next_time, s.current_time, s.update_tolerance) * 86400.0;
  s.surface_saturated = 0;
  book_previous_exchange(s);
  // A nested run's boundary heads come from the outer model before the solution.
  if (s.options.xyinput.do_gw()) {
    double gain = 0.0;
    double loss = 0.0;
    s.options.xyinput.put_gwts(s.elevgw, s.STOR, s.grid_size, gain, loss, s.current_time, series);
    s.xy_gw_gain += gain;
    s.event_xy_gw_gain += gain;
    s.xy_gw_loss += loss;
    s.event_xy_gw_loss += loss;
  }

  // Whatever the infiltration method, the tile water leaves the aquifer before the solution. The
  // Green-Ampt coupling sees that fall as part of the interval's change of head, so the soil
  // above the falling table is booked the same way whatever lowered it.
  if (s.inf_richards != 0) {
    take_tile_water(s);
    s.gw_recharge_input_volume += solve(s, err, wells, work, series, dt, true);
    if (err.code == 4000) return;
    richards_path(s);
  } else if (s.inf_redistribution != 0 || s.inf_multi_layer != 0) {
    green_ampt_storage(s, err);
    take_tile_water(s);
    s.gw_recharge_input_volume += solve(s, err, wells, work, series, dt, false);
    if (err.code == 4000) return;
    couple_green_ampt(s, err, work);
  } else {
    take_tile_water(s);
    book_recharge_without_solution(s);
  }
  if (err.code == 4000) return;
  clear_booked_exchange(s);

  book_step_volumes(s, dt);
  restart_surface_processes(s, err);
  groundwater_stream_exchange(s, err, dt);
  if (err.code == 4000) return;

  if (s.stream_loss != 0 && s.av_qriv != nullptr) {
    for (long l = 1; l <= s.links; ++l) {
      for (long n = 1; n <= s.nx[l]; ++n) s.av_qriv[n][l] += s.qriv[n][l];
    }
  }
  s.gw_last_time = s.current_time;
  s.gw_next_time = s.current_time + s.gw_interval_days;
}

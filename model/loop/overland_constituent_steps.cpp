// The overland constituent members of the time loop: the source-term step, which gathers each
// term on its own schedule, and the transport step, which applies the gathered sources and
// moves every constituent over the grid once per overland update.

#include <algorithm>
#include <array>
#include <cmath>

#include "constituent_booking.h"
#include "constituent_rows.h"
#include "event_totals.h"
#include "green_ampt_redistribution.h"
#include "infiltration_records.h"
#include "loop_steps.h"
#include "model_state.h"
#include "nutrient_index_mapping.h"
#include "nutrient_states.h"
#include "ordered_cell_pass.h"
#include "overland_constituent_sources.h"
#include "overland_constituent_transport.h"
#include "simulation_clock.h"
#include "transport_records.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr int32_t kSoilOnlyNutrient = 3;

bool due(const main_var_struct& s, double next) {
  return update_reached(next, s.current_time, s.time_step_days, kUpdateTolerance);
}

// Seconds since a term's last update, then the term's schedule moves on.
double run_term(main_var_struct& s, double& last) {
  const double dt = (s.current_time - last) * 86400.0;
  last = s.current_time;
  return dt;
}

void gather_rain(main_var_struct& s) {
  const double dt = run_term(s, s.ov_precip_src_last);
  for (long k = 1; k <= s.num_constituents; ++k) precip_source(precip_source_args_of(s, dt, k));
  s.ov_precip_src_interval = dt;
  // Uniform rain, and rain after its last record, has no record date ahead: the term then
  // follows the overland updates while the rain falls.
  const bool record_ahead = s.next_rain_time - s.current_time >= kUpdateTolerance;
  s.ov_precip_src_next = record_ahead ? s.next_rain_time : s.current_time + s.ov_interval_days;
}

void gather_infiltration(main_var_struct& s) {
  const double dt = run_term(s, s.ov_infil_src_last);
  for (long k = 1; k <= s.num_constituents; ++k) inf_source(inf_source_args_of(s, k));
  s.ov_infil_src_interval = dt;
  s.ov_infil_src_next = s.infil_next_time;
}

void gather_uptake(main_var_struct& s) {
  const double dt = run_term(s, s.ov_uptake_src_last);
  for (long k = 1; k <= s.num_constituents; ++k) {
    if (constituent_kind(s, k) != 1) continue;
    ov_first_order_uptake_source(uptake_source_args_of(s, dt, k));
  }
  s.ov_uptake_src_interval = dt;
  const double factor = s.soil_con_trans != 0 ? 1.0 : s.kinetics_timestep_factor;
  s.ov_uptake_src_next = s.current_time + factor * s.ov_interval_days;
}

void gather_decay(main_var_struct& s) {
  const double dt = run_term(s, s.ov_decay_src_last);
  for (long k = 1; k <= s.num_constituents; ++k) {
    if (constituent_kind(s, k) != 1) continue;
    ov_first_order_decay_source(decay_source_args_of(s, dt, k));
  }
  s.ov_decay_src_interval = dt;
  s.ov_decay_src_next = s.current_time + s.kinetics_timestep_factor * s.ov_interval_days;
}

void gather_outlet(main_var_struct& s) {
  const double dt = run_term(s, s.ov_outlet_src_last);
  const long outlet = s.outlet_cell;
  for (long k = 1; k <= s.num_constituents; ++k) {
    if (outlet >= 1 && outlet <= s.cell_count) {
      s.ov_exit_mass[k] += s.ov_contam_conc[k][outlet] * s.ov_outflow_con;
    }
  }
  s.ov_outflow_con = 0.0;
  s.ov_outlet_src_interval = dt;
  s.ov_outlet_src_next = s.current_time + s.ov_interval_days;
}

void gather_channel_exchange(main_var_struct& s) {
  const double dt = run_term(s, s.ov_chan_lat_src_last);
  if (s.gst_ncellsingrid != nullptr && s.gst_Vlat != nullptr) {
    for (long k = 1; k <= s.num_constituents; ++k) {
      ov_chan_lat_source(chan_lat_source_args_of(s, k));
    }
    for (long c = 1; c <= s.n_stream_cells; ++c) {
      for (long e = 1; e <= s.gst_ncellsingrid[c]; ++e) s.gst_Vlat[c][e] = 0.0;
    }
  }
  s.ov_chan_lat_src_interval = dt;
  s.ov_chan_lat_src_next = s.current_time + s.ov_interval_days;
}

}  // namespace

void update_GAR_soil_moisture_in_layers(main_var_struct& s) {
  if (s.THETA == nullptr) return;
  const long layers = s.soil_con_layers;
  const redistribution_layers water = redistribution_layers_of(s);
  for (long i = 1; i <= s.cell_count; ++i) {
    for (long j = 1; j <= layers; ++j) {
      s.THETA[i][j] = s.inf_redistribution != 0 ? GAR_theta(i, j, layers, water) : s.theta_all[i];
    }
  }
}

void mainloop_ov_source_term(main_var_struct& s, err_struct&) {
  if (s.ov_con_trans == 0) return;
  if (s.raining != 0 && due(s, s.ov_precip_src_next)) gather_rain(s);
  if (due(s, s.ov_infil_src_next)) gather_infiltration(s);
  if (s.first_order_reactions != 0 && due(s, s.ov_uptake_src_next)) gather_uptake(s);
  if (s.first_order_reactions != 0 && due(s, s.ov_decay_src_next)) gather_decay(s);
  const double next_kinetics = s.current_time + s.kinetics_timestep_factor * s.ov_interval_days;
  if (s.nutrients != 0 && due(s, s.ov_nutr_src_next)) {
    const double days = s.current_time - s.ov_nutr_src_last;
    nutrient_update_hmet(s, days);
    nutrient_ov_kinetics(s, days);
    s.ov_nutr_src_interval_days = days;
    s.ov_nutr_src_last = s.current_time;
    s.ov_nutr_src_next = next_kinetics;
  }
  if (s.nutrients != 0 && s.soil_con_trans != 0 && due(s, s.soil_nutr_src_next)) {
    const double days = s.current_time - s.soil_nutr_src_last;
    nutrient_update_hmet(s, days);
    update_GAR_soil_moisture_in_layers(s);
    nutrient_interact_soils(s, days, interception_on(s) ? s.ri_eff : s.ri);
    s.soil_nutr_src_interval_days = days;
    s.soil_nutr_src_last = s.current_time;
    s.soil_nutr_src_next = next_kinetics;
  }
  if (s.chan_explicit == 0 && due(s, s.ov_outlet_src_next)) gather_outlet(s);
  if (s.chan_explicit != 0 && due(s, s.ov_chan_lat_src_next)) gather_channel_exchange(s);
}

namespace {

// Where the mass of a cell that dried out goes: its lake, the top soil layer (booked as
// infiltration) or back onto the land surface.
void hand_on_dry_cell(main_var_struct& s, long k, long i, double mass) {
  if (has_lake_number(s.chan_lakes, s.lake_mask, i) && s.lake_ov_inflow_mass.row_count >= k &&
      s.lake_mask[i] <= s.lake_ov_inflow_mass.row_width) {
    s.lake_ov_inflow_mass[k][s.lake_mask[i]] += mass;
    return;
  }
  if (s.soil_con_trans == 0) {
    if (s.land_mass.row_count >= k) s.land_mass[k][i] += mass;
    return;
  }
  s.ov_infil_dmt[k] += mass;
  const long row = ntr_GetIndexForOtherArray(s.first_dlv_constituent, k, true, true);
  if (row == -1) {
    s.infil_mass_unmapped[k] += mass;
  } else if (row >= 1 && row <= s.soil_infil_mass.row_count) {
    s.soil_infil_mass[row][i] += mass;
  }
}

void book_constituent(main_var_struct& s, long k) {
  if (s.chan_explicit == 0) {
    book_step_amount(s.ov_out_dmt[k], &s.OV_MASS_OUT[k], &s.event_ov_mass_out[k],
                     &s.GLOBAL_MASS_OUT[k]);
    s.ov_qlat_dmt[k] = 0.0;
  } else {
    book_step_amount(s.ov_qlat_dmt[k], &s.OV_QLAT_MASS[k], &s.event_ov_qlat_mass[k], nullptr);
    s.ov_out_dmt[k] = 0.0;
  }
  book_step_amount(s.ov_point_dmt[k], &s.OV_POINT_MASS[k], &s.event_ov_point_mass[k],
                   &s.GLOBAL_POINT_SOURCE[k]);
  book_step_amount(s.ov_decay_dmt[k], &s.OV_MASS_DECAY[k], &s.event_ov_decay_mass[k],
                   &s.GLOBAL_MASS_DECAY[k]);
  book_step_amount(s.ov_infil_dmt[k], &s.OV_INFIL_MASS[k], &s.event_ov_infil_mass[k], nullptr);
  book_step_amount(s.ov_uptake_dmt[k], &s.OV_UPTAKE_MASS[k], &s.event_ov_uptake_mass[k], nullptr);
  book_step_amount(s.ov_precip_dmt[k], &s.OV_PRECIP_MASS[k], &s.event_ov_precip_mass[k],
                   &s.GLOBAL_PRECIP_MASS[k]);
  book_step_amount(s.ov_exfil_dmt[k], &s.OV_EXFIL_MASS[k], &s.event_ov_exfil_mass[k], nullptr);
  if (s.sediment_contam != 0) {
    book_step_amount(s.sed_source_dmt[k], &s.SED_SOURCE_MASS[k], &s.event_sed_source_mass[k],
                     nullptr);
  }
  book_step_amount(s.ov_dlv_dmt_out[k], &s.OV_DLV_LOSS_MASS[k], &s.event_ov_dlv_loss_mass[k],
                   &s.GLOBAL_DLV_LOSS[k]);
  book_step_amount(s.ov_dlv_dmt_in[k], &s.OV_DLV_GAIN_MASS[k], &s.event_ov_dlv_gain_mass[k],
                   &s.GLOBAL_DLV_GAIN[k]);
}

void transport_constituent(main_var_struct& s, const overland_transport_grid& grid, long k,
                           double dt) {
  const long n = s.cell_count;
  const ov_source_state src = ov_source_state_of(s, k);
  const ov_source_options opt = ov_source_options_of(s, dt, k);
  overland_transporter_state st = overland_transporter_state_of(s, k);
  std::array<unsigned char, kCellBlocks> settle_blocks{};
  st.settle_blocks = settle_blocks.data();
  double* cell_mass = st.mass_ov_cell;
  double* cell_conc = st.conc_ov_cell;
  // The source array is zero between steps; the cells this step sets lie in [first, last].
  double* source = s.source_ov_cell;
  long first = n + 1, last = 0;
  // Cells whose sources book something are applied in cell order after the pool's probe. A
  // lake cell the probe flags costs its block only the in-order pass, which leaves it alone.
  ordered_block_pass(
      n, [&](long from, long to) { return ov_sources_pending(src, opt, from, to); },
      [&](long i) {
        if (is_lake_cell(s.chan_lakes, s.lake_mask, s.new_flooded_grid, i)) return;
        source[i] = ov_source_dmdt(src, opt, i);
        first = std::min(first, i);
        last = i;
      });
  generic_overland_transporter(grid, st, overland_transporter_options_of(s, dt, k));
  if (first <= last) {
    parallel_cell_pass(last - first + 1, [&](long i) { source[first + i - 1] = 0.0; });
  }
  // The record keeps the cell totals of the sediment-bound constituents in sed_attached_mass.
  double* total = s.sediment_contam != 0 && s.sed_attached_mass.row_count >= k
                      ? s.sed_attached_mass[k]
                      : nullptr;
  // Negative and dried-out cells book into shared totals, so they are handled in cell order;
  // without cell totals the transporter has marked their blocks.
  const auto settles = [&](long i) { return left_to_settle(cell_mass[i], s.h[i]); };
  const auto settle = [&](long i) {
    if (settles(i)) {
      double& mass = cell_mass[i];
      double& conc = cell_conc[i];
      if (mass < 0.0) {
        // A dry cell's deficit is booked as the transporter books those of wet cells.
        s.event_ov_neg_mass[k] += -mass / 1000.0;
        mass = 0.0;
        conc = 0.0;
      }
      if (s.h[i] < kTiny && mass >= kTiny) {
        hand_on_dry_cell(s, k, i, mass);
        mass = 0.0;
        conc = 0.0;
      }
      // The sediment-bound step left only the sorbed mass in the cell total.
      if (total != nullptr) total[i] = std::max(total[i] + mass, 0.0);
    }
    if (total != nullptr) report_nan_total(total[i], "Total cell mass", "cell", k, i, "");
  };
  if (total == nullptr) {
    run_pending_blocks(n, settle_blocks.data(), settle);
  } else {
    ordered_cell_pass(
        n,
        [&](long i) {
          if (settles(i)) return true;
          total[i] = std::max(total[i] + cell_mass[i], 0.0);
          return std::isnan(total[i]);
        },
        settle);
  }
  book_constituent(s, k);
}

}  // namespace

void mainloop_overland_transport(main_var_struct& s, err_struct&) {
  if (s.ov_con_trans == 0 || !due(s, s.ov_trans_next)) return;
  const double dt = (s.ov_trans_next - s.ov_trans_last) * 86400.0;
  if (dt > 0.0) {
    const overland_transport_grid grid = overland_transport_grid_of(s);
    for (long k = 1; k <= s.num_constituents; ++k) {
      if (constituent_kind(s, k) == kSoilOnlyNutrient) continue;
      transport_constituent(s, grid, k, dt);
    }
  }
  s.ov_sweep_order = s.ov_sweep_order == 1 ? 2 : 1;
  s.ov_trans_last = s.current_time;
  s.ov_trans_next = s.current_time + s.ov_trans_interval_days;
  parallel_cell_pass(s.cell_count, [&](long i) { s.h_old[i] = s.h[i]; });
}

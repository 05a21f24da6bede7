#include "soil_column_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "constituent_rows.h"
#include "event_totals.h"
#include "green_ampt_redistribution.h"
#include "infiltration_records.h"
#include "model_state.h"
#include "multi_layer_green_ampt.h"
#include "nutrient_index_mapping.h"
#include "simulation_clock.h"
#include "soil_column_transport.h"
#include "sorbed_contaminants.h"
#include "transport_records.h"

namespace {

constexpr double kTiny = 1e-16;

bool layered_run(const main_var_struct& s) {
  return s.inf_multi_layer != 0 && s.inf_redistribution == 0;
}

// Every cell's soil type, read from a map, must name an entry of the layered soil table.
void check_soil_types(main_var_struct& s, err_struct& err) {
  if (!layered_run(s)) return;
  for (long i = 1; i <= s.cell_count; ++i) {
    s.layered_soils.at(s.soiltype[i], "the soil type map", err);
  }
}

// Layer count of cell i; with layered soils each cell has its own, and the layer thicknesses
// are set to that cell's horizons (soil types checked by check_soil_types).
long cell_layers(main_var_struct& s, long i, long layers) {
  if (!layered_run(s)) return layers;
  const layered& soil = s.layered_soils[s.soiltype[i]];
  const double mixing = s.mixing_layer_depth;
  const long n = std::min(layered_cell_layers(mixing, soil.depth[0]), layers);
  double* thickness = s.soil_layer_thickness;
  if (n == 3) {
    thickness[1] = mixing / 100.0;
    thickness[2] = (soil.depth[0] - mixing) / 100.0;
    thickness[3] = soil.depth[1] / 100.0;
  } else {
    thickness[1] = soil.depth[0] / 100.0;
    thickness[2] = soil.depth[1] / 100.0;
  }
  return n;
}

// Layer water contents into THETA (and, with layered soils, the layer porosities into
// THETAS), then into the soil-column object's own table.
void refresh_water_contents(main_var_struct& s, long layers) {
  const long cells = static_cast<long>(s.cell_count);
  const redistribution_layers water = redistribution_layers_of(s);
  for (long i = 1; i <= cells; ++i) {
    if (s.inf_redistribution != 0) {
      for (long j = 1; j <= layers; ++j) s.THETA[i][j] = GAR_theta(i, j, layers, water);
    } else if (layered_run(s)) {
      const long n = cell_layers(s, i, layers);
      multi_theta(i, s.Ws1_L1, s.Ws1_L2, s.elevgw, s.elev, s.soil_layer_thickness, s.water_table,
                  s.layered_soils, s.soiltype, n, s.THETA, s.THETAS);
    } else {
      s.THETA[i][1] = s.theta_all[i];
    }
  }
  s.soil_transport.update_theta(cells, layers, s.inf_redistribution != 0 ? 1 : 0, s.THETA);
}

// A layer that holds neither water nor sorbing soil has nothing to split: all of it counts
// as dissolved rather than 0 / 0.
double layer_dissolved_fraction(double kd, double theta, double porosity) {
  const double f = dissolved_fraction(kd, theta, porosity);
  return std::isfinite(f) ? f : 1.0;
}

// Working copies of constituent c, its dissolved share per layer and, for contaminants, decay.
void prepare_layers(main_var_struct& s, long c, double dt, long layers) {
  const long kind = constituent_kind(s, c);
  soil_decay_args d = soil_decay_args_of(s, c, dt, layers);
  const double kd = s.water_soil_partition_coef[c];
  const bool layered = layered_run(s);
  for (long i = 1; i <= s.cell_count; ++i) {
    const long n = cell_layers(s, i, layers);
    d.layers = n;
    for (long j = 1; j <= n; ++j) {
      s.soil_mass_work[i][j] = s.soil_mass[c][i][j];
      s.soil_conc_work[i][j] = s.soil_conc[c][i][j];
      if (kind == 1) {
        const double porosity = layered ? s.THETAS[i][j] : s.phi_map[i];
        const double f = layer_dissolved_fraction(kd, s.soil_transport.theta[i][j], porosity);
        s.soil_dissolved_fraction[i][j] = f;
        s.soil_diss_fraction[c][i][j] = f;
        d.cell = i;
        d.layer = j;
        soil_first_order_decay(d);
      } else if (kind == 2 || kind == 3) {
        s.soil_dissolved_fraction[i][j] = 1.0;
        s.soil_diss_fraction[c][i][j] = 1.0;
      }
    }
  }
}

void write_back_and_book(main_var_struct& s, long c, long layers) {
  const long r =
      ntr_GetIndexForOtherArray(static_cast<long>(s.first_dlv_constituent), c, false, true);
  const long kind = constituent_kind(s, c);
  const long exfil_row = (kind == 0 && r >= 0) ? r : c;
  for (long i = 1; i <= s.cell_count; ++i) {
    s.land_mass[c][i] = 0.0;
    const long n = cell_layers(s, i, layers);
    for (long j = 1; j <= n; ++j) {
      double& m = s.soil_mass[c][i][j];
      m = s.soil_mass_work[i][j];
      s.soil_conc[c][i][j] = s.soil_conc_work[i][j];
      if (m < 0.0) m = s.soil_conc[c][i][j] = 0.0;
      s.land_mass[c][i] += m;
    }
    double& e = s.soil_exfil_source[c][i];
    if (exfil_row >= 1 && exfil_row <= s.ov_exfil_source.row_count)
      s.ov_exfil_source[exfil_row][i] += e;
    s.SOIL_EXFIL_MASS[c] += e / 1000.0;
    e = 0.0;
    double& infil = s.soil_infil_mass[c][i];
    s.event_soil_infil_mass[c] += infil / 1000.0;
    s.SOIL_INFIL_MASS[c] += infil / 1000.0;
    double& u = s.soil_surface_exchange[c][i];
    if (u > kTiny) s.event_soil_exchange_out[c] += u / 1000.0;
    if (u < -kTiny) s.event_soil_exchange_in[c] -= u / 1000.0;
    s.SOIL_DLV_UPTAKE_MASS[c] += u / 1000.0;
    u = 0.0;
    infil = 0.0;
    if (s.sediment_contam != 0 && s.sed_deposited_mass.row_count >= c) {
      double& bed = s.sed_deposited_mass[c][i];
      s.SED_SOIL_ERODE_MASS[c] += bed / 1000.0;
      s.event_sed_soil_erode_mass[c] += bed / 1000.0;
      bed = 0.0;
    }
  }
  s.SOIL_GW_DOWN_MASS[c] += s.soil_gw_down_dmt[c] / 1000.0;
  s.GLOBAL_MASS_OUT[c] += s.soil_gw_down_dmt[c] / 1000.0;
  s.event_soil_gw_down_mass[c] += s.soil_gw_down_dmt[c] / 1000.0;
  s.SOIL_GW_UP_MASS[c] += s.soil_gw_up_dmt[c] / 1000.0;
  s.event_soil_gw_up_mass[c] += s.soil_gw_up_dmt[c] / 1000.0;
  s.SOIL_DECAY_MASS[c] += s.soil_decay_dmt[c] / 1000.0;
  s.event_soil_decay_mass[c] += s.soil_decay_dmt[c] / 1000.0;
  s.GLOBAL_MASS_DECAY[c] += s.soil_decay_dmt[c] / 1000.0;
  s.soil_gw_down_dmt[c] = s.soil_gw_up_dmt[c] = s.soil_decay_dmt[c] = 0.0;
}

// The arrays of the soil water that the column reads, which start-up makes with the
// infiltration method.
bool has_soil_water_arrays(const main_var_struct& s) {
  if (s.phi_map == nullptr || s.theta_all == nullptr || s.bottomfav == nullptr ||
      s.yes_exfil == nullptr)
    return false;
  if (s.THETA == nullptr) return false;
  if (s.inf_redistribution == 0 && s.inf_multi_layer == 0) return true;
  if (s.inf_multi_layer != 0 && (s.THETAS == nullptr || s.soiltype == nullptr)) return false;
  const bool water_table = s.water_table == 0 || (s.elev != nullptr && s.elevgw != nullptr);
  return s.Ws1_L1 != nullptr && s.Ws1_L2 != nullptr && s.L1L2_Flux != nullptr && water_table;
}

// The drainage (cm) the column moves its mass with. Without groundwater that is bottomfav, which
// the step then books as recharge and clears. With groundwater bottomfav stays the aquifer's
// recharge until its own update takes it, so the column takes only what drained since its last
// step: soil_drainage_moved holds that share during the step and all of bottomfav after it.
const double* drainage_to_move(main_var_struct& s) {
  if (s.gw_simulation == 0) return s.bottomfav;
  std::vector<double>& moved = s.soil_drainage_moved;
  const std::size_t cells = static_cast<std::size_t>(s.cell_count);
  if (moved.size() < cells + 1) moved.resize(cells + 1, 0.0);
  for (std::size_t i = 1; i <= cells; ++i) moved[i] = s.bottomfav[i] - moved[i];
  return moved.data();
}

void finish_drainage(main_var_struct& s) {
  if (s.gw_simulation != 0) {
    for (long i = 1; i <= s.cell_count; ++i) s.soil_drainage_moved[i] = s.bottomfav[i];
    return;
  }
  // The drainage the column moved its mass with is still the soil's recharge.
  book_soil_drainage(s);
  for (long i = 1; i <= s.cell_count; ++i) s.bottomfav[i] = 0.0;
}

}  // namespace

void soil_column_step(main_var_struct& s, err_struct& err) {
  if (s.soil_con_trans == 0) return;
  if (!update_reached(s.soil_trans_next, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  const double dt = (s.current_time - s.soil_trans_last) * 86400.0;
  const long layers = std::clamp<long>(static_cast<long>(s.soil_con_layers), 0, 3);
  if (layers >= 1 && has_soil_water_arrays(s)) {
    check_soil_types(s, err);
    refresh_water_contents(s, layers);
    const double* drained = drainage_to_move(s);
    for (long c = 1; c <= s.num_constituents; ++c) {
      prepare_layers(s, c, dt, layers);
      soil_column_state column = soil_column_state_of(s, c);
      column.bottomfav = drained;
      s.soil_transport.soil_contaminant_transport(column, soil_column_options_of(s, c, layers));
      write_back_and_book(s, c, layers);
    }
    finish_drainage(s);
    for (long i = 1; i <= s.cell_count; ++i) s.soil_exfil_vol[i] = 0.0;
  }
  s.soil_trans_last = s.current_time;
  // Without soil-moisture accounting the column follows the infiltration step.
  s.soil_trans_next = s.inf_moisture_state != 0 ? s.sm_next_time : s.infil_next_time;
}

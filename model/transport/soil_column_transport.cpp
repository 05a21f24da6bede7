#include "soil_column_transport.h"

#include <algorithm>
#include <cmath>

#include "nutrient_index_mapping.h"
#include "soil_layers.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kInfiltratedShare = -10000.0;  // marks F_1 as a share of the infiltrated mass

const layered* record_of(long layered_soils, const layered* records, const long* soiltype, long i) {
  if (layered_soils == 0 || records == nullptr || soiltype == nullptr) return nullptr;
  return &records[soiltype[i]];
}

bool lake_cell(const soil_column_args& a, long i) {
  if (a.ov_lake_map != 0 && a.ov_lake_index != nullptr && a.ov_lake_index[i] > 0) return true;
  if (a.chan_lakes_present == 0 || a.ov_lake_number == nullptr) return false;
  const long state = a.ov_lake_cell_state != nullptr ? a.ov_lake_cell_state[i] : 0;
  return (a.ov_lake_number[i] >= 1 && state == 0) || state == -1;
}

// Groundwater row of constituent c: its own, or the overland species a soil pool maps to.
long groundwater_row(const soil_column_args& a) {
  long r = a.c;
  if (a.first_nutrient != 0) r = ntr_GetIndexForOtherArray(a.first_nutrient, a.c, false, true);
  return r >= 1 && r <= a.gw_rows ? r : 0;
}

}  // namespace

long layered_cell_layers(double mixing_depth, double first_horizon) {
  return mixing_depth > kTiny && mixing_depth < first_horizon ? 3 : 2;
}

double soil_layer_porosity(long layered_soils, const layered* record, double phi, long j, long n) {
  if (layered_soils == 0 || record == nullptr) return phi;
  if (j == 1) return record->porosity[0];
  if (j == 2) return n == 3 ? record->porosity[0] : record->porosity[1];
  return record->porosity[1];
}

double soil_layer_conc(double mass, double porosity, double thickness, double area) {
  const double soil_kg = (1.0 - porosity) * thickness * 2.65 * 1000.0 * area;
  return soil_kg > kTiny ? mass / soil_kg * 1000.0 : 0.0;
}

void soil_first_order_decay(const soil_decay_args& a) {
  const long i = a.cell;
  const long j = a.layer;
  double& mass = a.soil_mass[i][j];
  const double dissolved = a.dissolved_fraction[i][j] * mass;
  const double loss = std::min(a.soil_decay_coef[a.c][i] * dissolved * a.dt, dissolved);
  if (a.static_conc == 0) {
    mass -= loss;
    const layered* rec = record_of(a.layered_soils, a.layered_soil, a.soiltype, i);
    const double n = soil_layer_porosity(a.layered_soils, rec, a.phi_map[i], j, a.layers);
    a.soil_conc[i][j] = soil_layer_conc(mass, n, a.soil_layer_depth[j], a.dx * a.dx);
  }
  a.soil_decay_mass[a.c] += loss;
}

void sct::init(long cells, long layers, long redistribution_flag) {
  num_cells = cells;
  num_layers = layers;
  redistribution = redistribution_flag;
  theta.make_atleast_size(cells, std::max(layers, 3L), 0.0);
  layer_water.add_cells(layers + 1 - layer_water.get_num_cells(), 0.0);
  interface_flux.add_cells(layers + 1 - interface_flux.get_num_cells(), 0.0);
}

void sct::update_theta(long cells, long layers, long redistribution_flag, double** THETA) {
  if (num_cells == -1) init(cells, layers, redistribution_flag);
  const long rows = std::min<long>(cells, num_cells);
  const long cols = std::min<long>(layers, theta.row_width);
  for (long i = 1; i <= rows; ++i) {
    for (long j = 1; j <= cols; ++j) theta[i][j] = THETA[i][j];
  }
}

void sct::soil_contaminant_transport(const soil_column_args& a) {
  const double area = a.dx * a.dx;
  const bool flux_on = a.soil_noflux != 1;
  const bool single_layer = a.redistribution == 0 && a.layered_soils == 0;
  const long max_layers = std::min<long>(3, interface_flux.get_num_cells() - 1);
  const long rows = std::min<long>(a.cells, num_cells);
  double* F = interface_flux;
  double* W = layer_water;
  double* seep_down = a.soil_seep_down_mass + a.c;
  double* seep_up = a.soil_seep_up_mass + a.c;

  for (long i = 1; i <= rows; ++i) {
    if (lake_cell(a, i)) continue;
    double* M = a.soil_mass[i];
    double* C = a.soil_conc[i];
    const layered* rec = record_of(a.layered_soils, a.layered_soil, a.soiltype, i);

    // Sediment-bound mass that deposition brought down, less what erosion lifted.
    if (a.sediment_contam != 0 && a.static_conc == 0 && a.ov_bed_exchange_mass != nullptr) {
      double& bed = a.ov_bed_exchange_mass[a.c][i];
      if (std::fabs(bed) > kTiny) {
        M[1] += bed;
        if (M[1] < -kTiny) {
          bed -= M[1];
          M[1] = 0.0;
        }
      }
    }

    // Water through the interfaces, m (volumes, m3, in an exfiltrating cell).
    long n = a.layers;
    const bool upward = flux_on && !single_layer && a.water_table != 0 && a.yes_exfil[i] == 1;
    if (rec != nullptr && !single_layer && a.redistribution == 0) {
      n = layered_cell_layers(a.mixing_depth, rec->depth[0]);
      if (n == 3) {
        a.soil_layer_depth[1] = a.mixing_depth / 100.0;
        a.soil_layer_depth[2] = (rec->depth[0] - a.mixing_depth) / 100.0;
        a.soil_layer_depth[3] = rec->depth[1] / 100.0;
      } else {
        a.soil_layer_depth[1] = rec->depth[0] / 100.0;
        a.soil_layer_depth[2] = rec->depth[1] / 100.0;
      }
    }
    if (single_layer) n = 1;
    n = std::clamp<long>(n, 1, max_layers);
    for (long j = 0; j <= n; ++j) F[j] = 0.0;

    if (single_layer) {
      W[1] = a.theta_all[i] * a.mixing_depth / 100.0;
    } else {
      for (long j = 1; j <= n; ++j) W[j] = theta[i][j] * a.soil_layer_depth[j];
      if (upward) {
        for (long j = 0; j <= n; ++j) F[j] = -a.soil_exfil_volume[i];
      } else if (flux_on) {
        const double drain = a.bottomfav[i] / 100.0;
        const double l1l2 = a.L1L2_Flux[i] / 100.0;
        if (n == 1) {
          F[1] = drain;
        } else {
          F[1] = l1l2;
          if (a.redistribution != 0 && a.soil_moist_depth - a.top_layer_depth <= kTiny)
            F[1] = (a.soil_moist_depth - a.mixing_depth) / a.soil_moist_depth + kInfiltratedShare;
          if (n == 3) {
            F[2] = l1l2;
            F[3] = drain;
          } else {
            F[2] = drain;
          }
        }
      }
    }

    // Water to mass.
    const bool exfiltrating = upward && a.soil_exfil_volume[i] > kTiny;
    if (exfiltrating) {
      const long r = groundwater_row(a);
      for (long j = 0; j <= n; ++j) F[j] = r >= 1 ? F[j] * a.gw_conc[r][i] : 0.0;
    } else {
      const double infiltrated = a.soil_infil_mass[a.c][i];
      if (infiltrated > kTiny) F[0] = infiltrated;
      for (long j = 1; j <= n; ++j) {
        const double pore_conc =
            W[j] > kTiny ? M[j] * a.dissolved_fraction[i][j] / (W[j] * area) : 0.0;
        if (j == 1 && F[1] < -999.99)
          F[1] = (F[1] - kInfiltratedShare) * infiltrated;
        else
          F[j] = F[j] * pore_conc * area;
      }
    }

    // Layers, in the direction the water moves; a layer that would go negative passes on less.
    for (long step = 0; step < n; ++step) {
      const long j = exfiltrating ? n - step : step + 1;
      if (j == 1 && a.static_conc == 0) M[1] -= a.soil_uptake_mass[a.c][i];
      if (a.static_conc == 0) M[j] += F[j - 1] - F[j];
      if (M[j] < 0.0) {
        if (exfiltrating)
          F[j - 1] -= M[j];
        else
          F[j] += M[j];
        M[j] = 0.0;
      }
      const double porosity = soil_layer_porosity(a.layered_soils, rec, a.phi_map[i], j, n);
      C[j] = soil_layer_conc(M[j], porosity, a.soil_layer_depth[j], area);
    }

    // Booked from the fluxes as the layers left them, so the balance shows only what moved.
    if (exfiltrating) a.soil_exfil_mass[a.c][i] -= F[0];
    if (F[n] >= 0.0)
      *seep_down += F[n];
    else
      *seep_up -= F[n];
  }
}

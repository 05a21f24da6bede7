/*
 * Moves one constituent's dissolved mass through the soil layers of the cells and books what
 * leaves, seeps and decays. update_theta has to copy the water contents in first, because the
 * transport reads that copy and visits no more cells than it was sized for. For a cell, the
 * transport sets the water fluxes, turns them into masses and then updates the layers in flow
 * order. F[j] is the flux through the bottom of layer j and F[0] the one through the surface,
 * positive downwards.
 */
#include "soil_column_transport.h"

#include <algorithm>
#include <cmath>

#include "nutrient_index_mapping.h"
#include "soil_layers.h"

namespace {

constexpr double kTiny = 1e-16;
// Shifts a share far below ordinary fluxes so that both fit in one array: 0.8 is stored as
// -9999.2, and taking the marker off again gives 0.8.
constexpr double kInfiltratedShare = -10000.0;  // marks F_1 as a share of the infiltrated mass

const layered* record_of(long layered_soils, const layered* records, const long* soiltype, long i) {
  if (layered_soils == 0 || records == nullptr || soiltype == nullptr) return nullptr;
  return &records[soiltype[i]];
}

bool lake_cell(const soil_column_state& st, const soil_column_options& o, long i) {
  if (o.ov_lake_map != 0 && st.ov_lake_index != nullptr && st.ov_lake_index[i] > 0) return true;
  if (o.chan_lakes_present == 0 || st.ov_lake_number == nullptr) return false;
  const long state = st.ov_lake_cell_state != nullptr ? st.ov_lake_cell_state[i] : 0;
  // Without a state array the state counts as 0, so a lake number alone makes a lake cell. State
  // -1 makes one whatever the number, while a numbered cell in state 1 stays in the transport.
  return (st.ov_lake_number[i] >= 1 && state == 0) || state == -1;
}

// Groundwater row of constituent c: its own, or the overland species a soil pool maps to.
long groundwater_row(const soil_column_options& o) {
  long r = o.c;
  if (o.first_nutrient != 0) r = ntr_GetIndexForOtherArray(o.first_nutrient, o.c, false, true);
  // Row 0 tells the caller there is no groundwater concentration, and upward flow then carries no
  // mass.
  return r >= 1 && r <= o.gw_rows ? r : 0;
}

}  // namespace

long layered_cell_layers(double mixing_depth, double first_horizon) {
  return mixing_depth > kTiny && mixing_depth < first_horizon ? 3 : 2;
}

double soil_layer_porosity(long layered_soils, const layered* record, double phi, long j, long n) {
  if (layered_soils == 0 || record == nullptr) return phi;
  if (j == 1) return record->porosity[0];
  // With three layers the first two are both cut from the first horizon and share its porosity.
  if (j == 2) return n == 3 ? record->porosity[0] : record->porosity[1];
  return record->porosity[1];
}

double soil_layer_conc(double mass, double porosity, double thickness, double area) {
  // Solid share times 2650 kg/m3: porosity 0.4, 0.1 m and 100 m2 make 15900 kg, so 15.9 g come out
  // as 1 mg/kg.
  const double soil_kg = (1.0 - porosity) * thickness * 2.65 * 1000.0 * area;
  return soil_kg > kTiny ? mass / soil_kg * 1000.0 : 0.0;
}

void soil_first_order_decay(const soil_decay_args& a) {
  const long i = a.cell;
  const long j = a.layer;
  double& mass = a.soil_mass[i][j];
  const double dissolved = a.dissolved_fraction[i][j] * mass;
  // The step is linear in dt, so a long one could remove more than is there: 100 g at 1e-5 per
  // second lose 3.6 g in 3600 s, but over 200000 s the 200 g computed are cut to 100 g.
  const double loss = std::min(a.soil_decay_coef[a.c][i] * dissolved * a.dt, dissolved);
  // A static concentration keeps its mass, yet the loss is still added to the decay total below.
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
  // Three layers have four interfaces, counting the surface at index 0.
  interface_flux.add_cells(layers + 1 - interface_flux.get_num_cells(), 0.0);
}

void sct::update_theta(long cells, long layers, long redistribution_flag, double** THETA) {
  if (num_cells == -1) init(cells, layers, redistribution_flag);
  // Sizes stay as the first call set them; with larger arguments, only the part that fits is
  // copied.
  const long rows = std::min<long>(cells, num_cells);
  const long cols = std::min<long>(layers, theta.row_width);
  for (long i = 1; i <= rows; ++i) {
    for (long j = 1; j <= cols; ++j) theta[i][j] = THETA[i][j];
  }
}

void sct::soil_contaminant_transport(const soil_column_state& st, const soil_column_options& o) {
  const double area = o.dx * o.dx;
  const bool flux_on = o.soil_noflux != 1;
  const bool single_layer = o.redistribution == 0 && o.layered_soils == 0;
  const long max_layers = std::min<long>(3, interface_flux.get_num_cells() - 1);
  const long rows = std::min<long>(o.cells, num_cells);
  double* F = interface_flux;
  double* W = layer_water;
  double* seep_down = st.soil_seep_down_mass + o.c;
  double* seep_up = st.soil_seep_up_mass + o.c;

  for (long i = 1; i <= rows; ++i) {
    if (lake_cell(st, o, i)) continue;
    double* M = st.soil_mass[i];
    double* C = st.soil_conc[i];
    const layered* rec = record_of(o.layered_soils, st.layered_soil, st.soiltype, i);

    // Sediment-bound mass that deposition brought down, less what erosion lifted.
    if (o.sediment_contam != 0 && o.static_conc == 0 && st.ov_bed_exchange_mass != nullptr) {
      double& bed = st.ov_bed_exchange_mass[o.c][i];
      if (std::fabs(bed) > kTiny) {
        M[1] += bed;
        if (M[1] < -kTiny) {
          // Reduces the booked erosion to what the layer could give: 2 g with an exchange of -5 g
          // leaves -3 g, so the exchange becomes -2 g and the layer 0.
          bed -= M[1];
          M[1] = 0.0;
        }
      }
    }

    // Water through the interfaces, m (volumes, m3, in an exfiltrating cell).
    long n = o.layers;
    const bool upward = flux_on && !single_layer && o.water_table != 0 && st.yes_exfil[i] == 1;
    if (rec != nullptr && !single_layer && o.redistribution == 0) {
      n = layered_cell_layers(o.mixing_depth, rec->depth[0]);
      if (n == 3) {
        st.soil_layer_depth[1] = o.mixing_depth / 100.0;
        st.soil_layer_depth[2] = (rec->depth[0] - o.mixing_depth) / 100.0;
        st.soil_layer_depth[3] = rec->depth[1] / 100.0;
      } else {
        st.soil_layer_depth[1] = rec->depth[0] / 100.0;
        st.soil_layer_depth[2] = rec->depth[1] / 100.0;
      }
    }
    if (single_layer) n = 1;
    n = std::clamp<long>(n, 1, max_layers);
    // F is reused from cell to cell, so an old value would count as this cell's flux. With a
    // single layer no water flux is set afterwards, and infiltrated mass stays in the layer.
    for (long j = 0; j <= n; ++j) F[j] = 0.0;

    if (single_layer) {
      W[1] = st.theta_all[i] * o.mixing_depth / 100.0;
    } else {
      for (long j = 1; j <= n; ++j) W[j] = theta[i][j] * st.soil_layer_depth[j];
      if (upward) {
        // The same volume crosses all interfaces, so at one groundwater concentration a layer
        // gains as much as it passes on.
        for (long j = 0; j <= n; ++j) F[j] = -st.soil_exfil_volume[i];
      } else if (flux_on) {
        const double drain = st.bottomfav[i] / 100.0;
        const double l1l2 = st.L1L2_Flux[i] / 100.0;
        if (n == 1) {
          F[1] = drain;
        } else {
          F[1] = l1l2;
          if (o.redistribution != 0 && o.soil_moist_depth - o.top_layer_depth <= kTiny)
            F[1] = (o.soil_moist_depth - o.mixing_depth) / o.soil_moist_depth + kInfiltratedShare;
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
    const bool exfiltrating = upward && st.soil_exfil_volume[i] > kTiny;
    if (exfiltrating) {
      const long r = groundwater_row(o);
      for (long j = 0; j <= n; ++j) F[j] = r >= 1 ? F[j] * st.gw_conc[r][i] : 0.0;
    } else {
      const double infiltrated = st.soil_infil_mass[o.c][i];
      if (infiltrated > kTiny) F[0] = infiltrated;
      for (long j = 1; j <= n; ++j) {
        // Dissolved grams per m3 of pore water: 10 g, half of it dissolved, in 0.05 m of water
        // under 100 m2 give 1 g/m3, and a flux of 0.01 m then carries 1 g. A dry layer gives 0.
        const double pore_conc =
            W[j] > kTiny ? M[j] * st.dissolved_fraction[i][j] / (W[j] * area) : 0.0;
        if (j == 1 && F[1] < -999.99)
          F[1] = (F[1] - kInfiltratedShare) * infiltrated;
        else
          F[j] = F[j] * pore_conc * area;
      }
    }

    // Layers, in the direction the water moves; a layer that would go negative passes on less.
    for (long step = 0; step < n; ++step) {
      // Source layers come before receivers, so a flux cut short in one layer reaches the next at
      // its reduced size.
      const long j = exfiltrating ? n - step : step + 1;
      if (j == 1 && o.static_conc == 0) M[1] -= st.soil_uptake_mass[o.c][i];
      if (o.static_conc == 0) M[j] += F[j - 1] - F[j];
      if (M[j] < 0.0) {
        // Moving down, a layer with 2 g that gains 1 g and should pass on 5 g ends at -2 g; its
        // outflow becomes 3 g and its mass 0.
        if (exfiltrating)
          F[j - 1] -= M[j];
        else
          F[j] += M[j];
        M[j] = 0.0;
      }
      const double porosity = soil_layer_porosity(o.layered_soils, rec, st.phi_map[i], j, n);
      C[j] = soil_layer_conc(M[j], porosity, st.soil_layer_depth[j], area);
    }

    // Booked from the fluxes as the layers left them, so the balance shows only what moved.
    if (exfiltrating) st.soil_exfil_mass[o.c][i] -= F[0];
    if (F[n] >= 0.0)
      *seep_down += F[n];
    else
      *seep_up -= F[n];
  }
}

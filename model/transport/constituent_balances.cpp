#include "constituent_balances.h"

#include <cstdio>

#include "err_struct.h"
#include "model_state.h"
#include "nutrient_states.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kGrainDensity = 2.65;
constexpr double kWetDepth = 1e-16;

// The constituent registry may have sized the layer arrays already; their length stays.
void at_least(flex_array_1d<double>& a, long cells) {
  if (a.num_cells < cells) a.add_cells(cells - a.num_cells, 0.0);
}

void lay_out_soil_layers(main_var_struct& s) {
  flex_array_1d<double>& thick = s.soil_layer_thickness;
  flex_array_1d<double>& bottom = s.soil_layer_bottom;
  const double m = s.mixing_layer_depth;
  const double t = s.top_layer_depth;
  const double depth = s.soil_moist_depth;
  const int64_t layers = s.soil_con_layers;
  if (s.inf_redistribution != 0) {
    at_least(thick, 3);
    at_least(bottom, 3);
    thick[1] = m / 100.0;
    bottom[1] = thick[1];
    if (layers == 2) thick[2] = (depth - m) / 100.0;
    bottom[2] = bottom[1] + thick[2];
    if (layers == 3) {
      thick[2] = (t - m) / 100.0;
      bottom[2] = bottom[1] + thick[2];
      thick[3] = (depth - t) / 100.0;
      bottom[3] = bottom[2] + thick[3];
    }
  } else if (s.inf_green_ampt != 0) {
    at_least(thick, 1);
    at_least(bottom, 1);
    thick[1] = m / 100.0;
    bottom[1] = thick[1];
  } else if (s.inf_multi_layer != 0) {
    at_least(thick, 3);
    at_least(bottom, 3);
  }
}

}  // namespace

void set_soil_thickness(main_var_struct& s) {
  nutrient_states* m = s.nutrients != 0 ? nutrient_states_of(s.nutrient_main.get()) : nullptr;
  if (m != nullptr) m->soil.set_soil_thickness(s.soil_layer_thickness, s.soil_layer_bottom);
}

void init_ov_constituent_mb(main_var_struct& s, err_struct& err) {
  if (s.ov_con_trans == 0) return;
  const bool soil_constituents = s.soil_con_trans != 0;
  const bool layered_method =
      s.inf_green_ampt != 0 || s.inf_redistribution != 0 || s.inf_multi_layer != 0;
  if (soil_constituents && !layered_method) {
    // Without such a method there is no top-layer thickness for the initial soil mass.
    err.message << "Error: the soil constituent layers need GREEN_AMPT, INF_REDIST or "
                   "INF_LAYERED_SOIL infiltration; soil constituents cannot be simulated with "
                   "this infiltration method.\n";
    throw 400;
  }
  if (s.num_constituents > 0 &&
      (s.ov_contam_conc == nullptr || s.ov_contam_mass == nullptr || s.land_mass == nullptr ||
       s.ov_decay_coef_grid == nullptr || s.ov_uptake_coef_grid == nullptr ||
       (soil_constituents && (s.soil_decay_rate == nullptr || s.soil_mass[1] == nullptr ||
                              s.soil_conc[1] == nullptr)))) {
    err.message << "Error: the initial constituent balances need the constituent tables, "
                   "which the constituent readers did not set up.\n";
    throw 400;
  }
  lay_out_soil_layers(s);
  if (s.nutrients != 0) set_soil_thickness(s);

  const double area = s.grid_size * s.grid_size;
  const int64_t layers = s.soil_con_layers;
  for (int64_t i = 1; i <= s.num_constituents; ++i) {
    s.OV_MASS_INIT[i] = 0.0;
    s.OV_LAND_MASS_INIT[i] = 0.0;
    const con_type kind = s.constituent_type[i];
    for (int64_t j = 1; j <= s.cell_count; ++j) {
      if (kind == kContaminant) {
        s.ov_decay_coef_grid[i][j] /= kSecondsPerDay;
        s.ov_uptake_coef_grid[i][j] /= kSecondsPerDay;
        if (soil_constituents) s.soil_decay_rate[i][j] = s.ov_decay_coef_grid[i][j];
      }
      s.land_mass[i][j] *= 1000.0;
      const double depth = s.h[j];
      if (depth > kWetDepth) {
        s.ov_contam_mass[i][j] = s.ov_contam_conc[i][j] * depth * area;
      } else {
        s.ov_contam_mass[i][j] = 0.0;
        s.ov_contam_conc[i][j] = 0.0;
      }
      s.OV_MASS_INIT[i] += s.ov_contam_mass[i][j] / 1000.0;
      if (kind != kNutrientConstituent && kind != kTransportModuleConstituent &&
          soil_constituents) {
        for (int64_t k = 1; k <= layers; ++k) {
          s.soil_mass[i][j][k] = 0.0;
          s.soil_conc[i][j][k] = 0.0;
        }
        const double conc = s.land_mass[i][j] / 1000.0;
        s.soil_conc[i][j][1] = conc;
        double d = 0.0;
        double porosity = 0.0;
        if (s.inf_multi_layer != 0) {
          const layered& soil = s.layered_soils.at(s.soiltype[j], "the soil type map", err);
          const double first = soil.depth[0];
          d = (s.mixing_layer_depth > kWetDepth && s.mixing_layer_depth < first)
                  ? s.mixing_layer_depth / 100.0
                  : first / 100.0;
          porosity = soil.porosity[0];
        } else {
          d = s.soil_layer_thickness[1];
          porosity = s.phi_map[j];
        }
        const double mass = (1.0 - porosity) * (conc * d * area * kGrainDensity * 1000.0) / 1000.0;
        s.land_mass[i][j] = mass;
        s.soil_mass[i][j][1] = mass;
      }
      s.OV_LAND_MASS_INIT[i] += s.land_mass[i][j] / 1000.0;
      s.GLOBAL_MASS_INIT[i] += (s.ov_contam_mass[i][j] + s.land_mass[i][j]) / 1000.0;
    }
  }
}

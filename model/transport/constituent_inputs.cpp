#include "constituent_inputs.h"

#include <array>
#include <cstring>
#include <string>

#include "allocators.h"
#include "c_format.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "error_catalogue.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr int64_t kContaminantTableCode = 11;
constexpr long kContaminantTextSize = 300;

using startup_readers::announce;
using startup_readers::announce_plain;

void read_contaminant_table(main_var_struct& s, GISMTable& mtable) {
  s.first_order_reactions = 1;
  announce_plain(s, "reading contaminant transport table and map from master table file");
  const std::array<flex_array_2d<double>*, 8> columns = {
      &s.ov_disp_coef_grid, &s.ov_decay_coef_grid, &s.ov_uptake_coef_grid, &s.land_mass,
      &s.gw_conc,           &s.ov_contam_conc,     &s.soil_conc_input,     &s.ov_contam_max_conc};
  mtable.ReadContaminantMasterTable(
      s.mapping_table_file, kContaminantTableCode, columns, &s.precip_conc,
      &s.water_soil_partition_coef, s.map_north, s.map_south, s.map_east, s.map_west, s.map_rows,
      s.map_cols, s.mask, s.grid_rows, s.grid_cols, s.cell_count, s.num_contam,
      s.contam_descriptions, s.contam_output_files, &s.summary, s.calibration_quiet);
}

// A reader that came earlier (the Richards start-up) owns THETA and THETAS with its own node
// columns; they are made here only when nobody has.
void make_soil_water_tables(main_var_struct& s) {
  const long cells = static_cast<long>(s.cell_count);
  const long layers = static_cast<long>(s.soil_con_layers);
  if (cells <= 0 || layers <= 0) return;
  if (s.THETA == nullptr) d2_alloc(cells, layers, &s.THETA, "THETA");
  if (s.THETAS == nullptr) d2_alloc(cells, layers, &s.THETAS, "THETAS");
}

// Nothing in the project gives the uniform path a count: it makes one contaminant.
void name_uniform_contaminant(main_var_struct& s) {
  T_2_free(&s.contam_descriptions);
  T_2_free(&s.contam_output_files);
  c2_alloc(1, kContaminantTextSize, &s.contam_descriptions, "contamdescriptions");
  c2_alloc(1, kContaminantTextSize, &s.contam_output_files, "contamoutputfilenames");
  std::strcpy(s.contam_descriptions[1], "contaminant 1");
  std::strcpy(s.contam_output_files[1], "contaminant1");
}

bool uniform_contaminants(main_var_struct& s, err_struct& err) {
  announce_plain(s, "using uniform contaminant transport values");
  if (s.num_contam < 0) {
    s.num_contam = 0;
    err.code = 125;
    return false;
  }
  s.num_contam = 1;
  name_uniform_contaminant(s);
  malloc_basic_constituents(s, err, s.num_contam, s.cell_count, 0, nullptr);
  for (long i = 1; i <= s.num_contam; ++i) {
    for (long j = 1; j <= s.cell_count; ++j) {
      s.ov_disp_coef_grid[i][j] = s.ov_disp_coef;
      s.ov_decay_coef_grid[i][j] = s.ov_decay_coef;
      s.ov_uptake_coef_grid[i][j] = s.ov_uptake_rate;
      s.land_mass[i][j] = s.ov_mass_load;
    }
  }
  return true;
}

void read_load_map(main_var_struct& s, err_struct& err) {
  const char* name = s.contam_map_file;
  announce(s, c_format<const char*>("reading contamimant load map from file: %s\n", name),
           c_format<const char*>("reading contaminant load map from file: %s\n", name));
  if (s.contam_load_map == nullptr) d_alloc(&s.contam_load_map, s.cell_count, "contam_map");
  startup_readers::require_input(err, s.contam_map_fp, name, "contam");
  startup_readers::read_map(s, s.contam_map_fp, name, 1, s.contam_load_map);
  double* first = s.land_mass[1];
  if (first == nullptr) return;  // no contaminant to take the load
  for (long j = 1; j <= s.cell_count; ++j) first[j] = s.contam_load_map[j];
}

void make_sediment_volume_tables(main_var_struct& s) {
  const long cells = static_cast<long>(s.cell_count);
  const long classes = static_cast<long>(s.sed_flags.num_classes);
  if (cells <= 0 || classes <= 0) return;
  for (double*** t :
       {&s.ov_sed_vol_qsx, &s.ov_sed_vol_qsy, &s.ov_sed_vol_susp, &s.ov_vol_sed_susp}) {
    d2_free(t);
  }
  d2_alloc(cells, classes, &s.ov_sed_vol_qsx, "ov_sed_vol_qsx");
  d2_alloc(cells, classes, &s.ov_sed_vol_qsy, "ov_sed_vol_qsy");
  d2_alloc(cells, classes, &s.ov_sed_vol_susp, "ov_sed_vol_susp");
  d2_alloc(cells, classes, &s.ov_vol_sed_susp, "ov_vol_sed_susp");
}

}  // namespace

int64_t constituent_soil_layers(main_var_struct& s) {
  if (s.inf_green_ampt != 0 || s.inf_redistribution != 0) {
    if (s.top_layer_depth < kTiny) s.top_layer_depth = s.soil_moist_depth;
    if (s.mixing_layer_depth < kTiny) s.mixing_layer_depth = s.top_layer_depth;
  }
  if (s.inf_redistribution != 0) {
    int64_t layers = 1;
    if (s.soil_moist_depth - s.top_layer_depth > kTiny) ++layers;
    if (s.top_layer_depth - s.mixing_layer_depth > kTiny) ++layers;
    return layers;
  }
  if (s.inf_green_ampt != 0) return 1;
  if (s.inf_multi_layer != 0) return s.mixing_layer_depth > kTiny ? 3 : 2;
  return s.soil_con_layers;
}

void read_overland_contaminants(main_var_struct& s, err_struct& err, GISMTable& mtable) {
  if (s.ov_con_trans == 0) return;
  const bool table_path =
      startup_readers::table_present(s, s.mtable_flags.contaminants) || s.soil_erosion != 0;
  if (table_path) {
    if (s.ov_constituents_on == 1) {
      read_contaminant_table(s, mtable);
      if (error_pending(err)) return;
    }
    s.soil_con_layers = constituent_soil_layers(s);
    make_soil_water_tables(s);
    malloc_basic_constituents(s, err, s.num_contam, s.cell_count, 0, nullptr);
  } else if (!uniform_contaminants(s, err)) {
    return;
  }
  if (s.contam_map != 0) read_load_map(s, err);
  if (s.sediment_contam != 0) make_sediment_volume_tables(s);
  if (s.ov_point_source != 0) {
    // The point-source file has no layout to read, so its inflow stays 0.
    announce(s, c_format<const char*>("Warning: the overland point-source file %s is not read; "
                                      "overland point sources add no water.\n",
                                      s.ov_point_source_file));
  }
}

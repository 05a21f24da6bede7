#include "water_storage.h"

#include <cstdio>

#include "link_type.h"
#include "model_state.h"

namespace {

bool in_channel_lake(const main_var_struct& s, int64_t i) {
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0;
}

}  // namespace

double surface_storage(const main_var_struct& s, bool warn) {
  const double area = s.grid_size * s.grid_size;
  const bool overland_lakes = s.overland_lake_map != 0;
  const bool channel_lakes = s.chan_lakes != 0;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (overland_lakes && channel_lakes) {
      if (warn) {
        std::fputs(
            "You are simulating overland lakes and perennial lakes, not recommended presently. "
            "Contact your VESKA developer for further advice\n",
            stdout);
      }
      continue;
    }
    if (overland_lakes && s.oland_lake_new != nullptr && s.oland_lake_new[i] != 0) continue;
    if (channel_lakes && s.lake_mask != nullptr && s.lake_mask[i] != 0) continue;
    volume += cell_value(s.h, i) * area;
  }
  return volume;
}

double channel_storage(const main_var_struct& s) {
  if (s.nx == nullptr || s.area == nullptr || s.chan_dx == nullptr) return 0.0;
  double volume = 0.0;
  for (int64_t link = 1; link <= s.links; ++link) {
    if (s.ltype != nullptr && is_structure_lake_or_flooded(s.ltype[link])) continue;
    for (int64_t node = 1; node <= s.nx[link]; ++node)
      volume += s.area[node][link] * s.chan_dx[link];
  }
  return volume;
}

double snow_storage(const main_var_struct& s) {
  if (s.snow_fell == 0) return 0.0;
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (in_channel_lake(s, i)) continue;
    volume += (cell_value(s.snowdepth, i) + cell_value(s.Intercepted_Snow, i)) * area;
  }
  return volume;
}

double melt_storage(const main_var_struct& s) {
  if (s.long_term == 0) return 0.0;
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (in_channel_lake(s, i)) continue;
    volume += cell_value(s.snow_melt_to_ov, i) * area;
  }
  return volume;
}

double groundwater_storage(const main_var_struct& s) {
  if (s.gw_simulation == 0 || s.elevgw == nullptr || s.bottom_elev == nullptr ||
      s.gw_array_porosity == nullptr) {
    return 0.0;
  }
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    volume += (s.elevgw[i] - s.bottom_elev[i]) * s.gw_array_porosity[i] * area;
  }
  return volume;
}

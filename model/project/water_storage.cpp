/*
 * Adds up the water held in the model's stores as volumes, reading the run record without changing
 * it. Gridded stores turn a depth or a water column per cell into a volume with the cell area, the
 * channel uses cross-section times length, and the lumped stores scale with the watershed area.
 * The two transit functions cover water that has left one store but has not yet been booked in the
 * next. Cells, links and nodes count from 1.
 */
#include "water_storage.h"

#include <algorithm>
#include <cstdio>

#include "link_type.h"
#include "model_state.h"

namespace {

bool in_channel_lake(const main_var_struct& s, int64_t i) {
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0;
}

}  // namespace

// Lake cells are left out, since their water is not overland depth. With both kinds of lake
// switched on every cell is passed over and the result is 0.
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

double overland_lake_storage(const main_var_struct& s) {
  if (s.overland_lake_map == 0 || s.chan_lakes != 0 || s.oland_lake_new == nullptr ||
      s.olakes == nullptr) {
    return 0.0;
  }
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const long k = s.oland_lake_new[i];
    // Drops cells outside a lake, and also keeps an id beyond the lake count from indexing the
    // lake array.
    if (k <= 0 || k > s.olake_count) continue;
    // One level serves the whole lake, so the depth varies with the ground: level 101.5 over
    // ground 100 in a cell of side 10 adds 1.5 * 100 = 150.
    volume += (s.olakes[k].lake_wse - cell_value(s.elev, i)) * area;
  }
  return volume;
}

double channel_storage(const main_var_struct& s) {
  if (s.nx == nullptr || s.area == nullptr || s.chan_dx == nullptr) return 0.0;
  double volume = 0.0;
  for (int64_t link = 1; link <= s.links; ++link) {
    // Links of these types add nothing to the channel volume. Without a type array every link is
    // counted.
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

double sacramento_storage(const main_var_struct& s) {
  const fland_params& p = s.sac_params;
  // Dividing by 1000 takes the contents from millimetres to metres: 250 in all over an area of
  // 2000000 gives 500000.
  return (p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc) * s.watershed_area / 1000.0;
}

double sacramento_transit(const main_var_struct& s) {
  // The update takes the infiltrated depth summed over the cells as a basin mean.
  const double waiting = s.cell_count > 0 ? (s.sac_infil_depth - s.sac_infil_prev) *
                                                s.watershed_area / static_cast<double>(s.cell_count)
                                          : 0.0;
  // Adds the baseflow released but not yet passed to the channel. For the waiting part, a summed
  // depth rise of 0.02 over 4 cells and an area of 400 gives 0.02 * 400 / 4 = 2.
  return waiting + s.sac_baseflow_volume - s.sac_baseflow_to_chan;
}

double conceptual_storage(const main_var_struct& s) {
  return (s.congw.slow_content + s.congw.fast_content) * s.watershed_area / 1000.0;
}

double conceptual_transit(const main_var_struct& s) {
  // The depth is a sum over cells, so it is divided by their number; the test keeps an empty grid
  // from dividing by zero.
  const double waiting = s.cell_count > 0 ? (s.cgw_infil_depth - s.cgw_infil_prev) *
                                                s.watershed_area / static_cast<double>(s.cell_count)
                                          : 0.0;
  return waiting + s.cgw_outflow_volume - s.cgw_outflow_to_chan;
}

double groundwater_storage(const main_var_struct& s) {
  // groundwater_column reads the bottom elevation and porosity arrays without a test, so they are
  // checked here; a direct caller must do the same.
  if (s.gw_simulation == 0 || s.elevgw == nullptr || s.bottom_elev == nullptr ||
      s.gw_array_porosity == nullptr) {
    return 0.0;
  }
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i)
    volume += groundwater_column(s, i, s.elevgw[i]) * area;
  return volume;
}

// Gives the depth of water between the aquifer bottom and the head, filling each slab with its own
// porosity. Take ground 10, bottom 0, aquifer porosity 0.3, layers of 50 and 100 cm with
// porosities 0.5 and 0.4, and head 10.2: 8.5 * 0.3 + 1 * 0.4 + 0.5 * 0.5 + 0.2 = 3.4.
double groundwater_column(const main_var_struct& s, int64_t i, double head) {
  const double aquifer = (head - s.bottom_elev[i]) * s.gw_array_porosity[i];
  const bool redist = s.inf_redistribution != 0 && s.phi_map != nullptr;
  const bool multi =
      s.inf_multi_layer != 0 && s.soiltype != nullptr && s.layered_soils.contains(s.soiltype[i]);
  if (s.inf_richards != 0 || s.elev == nullptr || !(redist || multi)) return aquifer;
  const double ground = s.elev[i];
  double zone = s.soil_moist_depth / 100.0;
  // Without soil layers the top slab fills the whole zone, so the lower slab has no thickness and
  // adds nothing.
  double top = zone;
  double p_top = redist ? s.phi_map[i] : 0.0;
  double p_low = p_top;
  // Layered soil data takes precedence over the redistribution depth and porosity when both are
  // on.
  if (multi) {
    const layered& soil = s.layered_soils[s.soiltype[i]];
    zone = (soil.depth[0] + soil.depth[1]) / 100.0;
    top = soil.depth[0] / 100.0;
    p_top = soil.porosity[0];
    p_low = soil.porosity[1];
  }
  const double base = ground - zone;
  // At head equal to base both formulas give the same water, so the column does not jump there.
  if (head <= base) return aquifer;
  const double split = ground - top;
  double water = (base - s.bottom_elev[i]) * s.gw_array_porosity[i];
  water += (std::min(head, split) - base) * p_low;
  if (head > split) water += (std::min(head, ground) - split) * p_top;
  // Water above the ground stands free and counts in full, without a porosity.
  if (head > ground) water += head - ground;
  return water;
}

/*
 * Works out, for one constituent k per call, the mass that overland cells gain or lose through
 * rain, infiltration, decay, exchange with the soil and flow to or from channel nodes. Rain, and
 * infiltration in a drying cell, change the cell's mass and concentration at once; the other
 * amounts are added to per-process accumulators, and soil exchange also adjusts the land-surface
 * mass. Cells and constituents count from 1. Infiltration volumes are shared by all constituents,
 * so the call for the last one must come after the others.
 */
#include "overland_constituent_sources.h"

#include <algorithm>

#include "constituent_booking.h"
#include "link_type.h"
#include "nutrient_index_mapping.h"

namespace {

constexpr double kTiny = 1e-16;

// The exchanged amount reduced so that the water ends exactly at the source concentration.
double stop_at_concentration(double amount, double conc, double volume, double source_conc) {
  // With concentration 1, volume 10, amount 30 and source 3, the water would reach 4; the excess
  // of 1 takes 10 off, and 20 brings it to exactly 3. Volume must be above zero.
  const double excess = (conc * volume + amount) / volume - source_conc;
  return excess > kTiny ? amount - excess * volume : amount;
}

}  // namespace

void precip_source(const precip_source_args& a) {
  const double area = a.width * a.width;
  double* mass = a.ov_constituent_mass[a.k];
  double* conc = a.ov_constituent_conc[a.k];
  double* acc = a.ov_precip_source[a.k];
  for (long i = 1; i <= a.cells; ++i) {
    // The rain of every cell with a lake number falls into its lake, also in the step the cell
    // joins or leaves it; its mass follows the water there.
    if (has_lake_number(a.lakes_present, a.ov_lake_number, i)) continue;
    const double r = (a.interception == 1 ? a.ri_eff[i] : a.ri[i]) / 3600000.0;
    const double m = a.precip_conc[a.k] * r * area * a.dt;
    mass[i] += m;
    // Rain is added to the depth before the step, so the concentration is that of the mixed water.
    // A cell that is still dry keeps its old concentration but does gain the mass.
    const double depth = r * a.dt + a.h_old[i];
    if (depth > kTiny) conc[i] = mass[i] / (depth * area);
    acc[i] += m;
  }
}

void inf_source(const inf_source_args& a) {
  double* mass = a.ov_constituent_mass[a.k];
  double* conc = a.ov_constituent_conc[a.k];
  double* acc = a.ov_infil_source[a.k];
  // Every constituent reaches the soil once, in the row of its counterpart: a drying cell's at
  // once, every other amount when the transport step applies it.
  const long pool = (a.nutrients != 0 && a.nutrient_species != 0)
                        ? ntr_GetIndexForOtherArray(a.first_nutrient, a.k, true, true)
                        : a.k;
  for (long i = 1; i <= a.cells; ++i) {
    if (is_lake_cell(a.lakes_present, a.ov_lake_number, a.ov_lake_cell_state, i)) {
      acc[i] = 0.0;
    } else if (mass[i] > kTiny && a.h[i] < kTiny && a.infil_volume[i] > kTiny) {
      // The whole mass goes with the last water, not volume times concentration, so nothing is
      // left stranded on a dry cell.
      const double m = mass[i];
      mass[i] = 0.0;
      conc[i] = 0.0;
      // A species without a soil counterpart is tallied per constituent instead, which keeps its
      // mass in the balance.
      if (pool == -1) {
        if (a.ov_infil_unpooled_mass != nullptr) a.ov_infil_unpooled_mass[a.k] += m;
      } else if (a.soil_infil_mass != nullptr && pool >= 1 && pool <= a.soil_infil_rows &&
                 a.soil_infil_mass[pool] != nullptr) {
        a.soil_infil_mass[pool][i] += m;
      }
      a.ov_infil_dmt[a.k] += m;
    } else {
      acc[i] += a.infil_volume[i] * conc[i];
    }
    // Cleared only by the last constituent, because every earlier one still needs the same volume.
    if (a.k == a.constituents) a.infil_volume[i] = 0.0;
  }
}

void ov_first_order_decay_source(const decay_source_args& a) {
  const double area = a.width * a.width;
  const double* conc = a.ov_constituent_conc[a.k];
  const double* coef = a.ov_decay_coef[a.k];
  double* acc = a.ov_decay_source[a.k];
  for (long i = 1; i <= a.cells; ++i) {
    if (has_lake_number(a.lakes_present, a.ov_lake_number, i)) continue;
    const double c = conc[i];
    if (a.h[i] < kTiny || c < kTiny) continue;
    // The cap applies to the accumulated total. With concentration 2, depths 0.1 now and 0.3
    // before, area 100 and coefficient times dt 0.6, decay gives 24 but is held to 20.
    const double cap = c * std::min(a.h[i], a.h_old[i]) * area;
    acc[i] += c * coef[i] * ((a.h[i] + a.h_old[i]) / 2.0) * area * a.dt;
    if (acc[i] > cap) acc[i] = cap;
  }
}

void ov_first_order_uptake_source(const uptake_source_args& a) {
  const double area = a.width * a.width;
  const double* conc = a.ov_constituent_conc[a.k];
  const double* coef = a.ov_uptake_coef[a.k];
  double* land = a.ov_land_surface_mass[a.k];
  double* acc = a.ov_uptake_source[a.k];
  for (long i = 1; i <= a.cells; ++i) {
    if (has_lake_number(a.lakes_present, a.ov_lake_number, i)) continue;
    // Also keeps the volume used as a divisor below well above zero.
    if (a.h[i] <= 1e-4 || land[i] <= kTiny) continue;
    const double volume = a.h[i] * area;
    const double c = conc[i];
    double amount = 0.0;
    if (a.soil_transport == 0) {
      const double cs = a.ov_static_soil_conc[a.k][i];
      if (cs - c > 0.0) {
        amount = std::min(coef[i] * (cs - c) * area * a.dt, land[i]);
        amount = stop_at_concentration(amount, c, volume, cs);
      }
    } else {
      double water_depth = 0.0;  // water held in the top soil layer per unit area, m
      if ((a.redistribution != 0 || a.layered_soil != 0) && a.THETA == nullptr) continue;
      if (a.redistribution != 0) {
        water_depth = a.soil_layer_depth[1] * a.THETA[i][1];
      } else if (a.layered_soil != 0) {
        const long type = a.soiltype[i];
        if (type < 0 || type >= a.layered_soil_types) continue;
        const double top = a.layered_soils[type].depth[0];
        // The thinner of mixing layer and first soil layer counts: 2 against 5 gives 0.02. The
        // shared entry is rewritten for each cell.
        a.soil_layer_depth[1] = (a.mixing_layer_depth > kTiny && a.mixing_layer_depth < top)
                                    ? a.mixing_layer_depth / 100.0
                                    : top / 100.0;
        water_depth = a.soil_layer_depth[1] * a.THETA[i][1];
      } else {
        water_depth = a.mixing_layer_depth / 100.0 * a.theta_all[i];
      }
      // A layer that holds no water has no pore-water concentration to exchange with.
      if (water_depth * area <= kTiny) continue;
      const double soil = a.soil_mass[a.k][i][1];
      const double cs = a.soil_dissolved_fraction[a.k][i][1] * soil / (water_depth * area);
      // Positive moves mass from soil to water, limited by the soil's content; negative moves it
      // back, limited by the mass in the water.
      amount = (cs - c) * coef[i] * area * a.dt;
      if (amount > 0.0) {
        amount = std::min(amount, soil);
        amount = stop_at_concentration(amount, c, volume, cs);
      } else if (a.ov_constituent_mass[a.k][i] + amount < 0.0) {
        amount = -a.ov_constituent_mass[a.k][i];
      }
    }
    acc[i] += amount;
    land[i] -= amount;
  }
}

void ov_chan_lat_source(const chan_lat_source_args& a) {
  for (long s = 1; s <= a.stream_cells; ++s) {
    for (long e = 1; e <= a.gst_ncellsingrid[s]; ++e) {
      const long link = a.gst_link[s][e];
      const long node = a.gst_node[s][e];
      const long cell = a.gst_gnum[s][e];
      if (is_structure_lake_or_flooded(a.link_type[link])) continue;
      if (has_lake_number(a.lakes_present, a.ov_lake_number, cell)) continue;
      const long flat = link * a.node_stride + node;
      if (flat < 1 || flat > a.flat_nodes) continue;
      const double v = a.exchanged_volume[s][e];
      double c = a.ov_constituent_conc[a.k][cell];
      // Negative volume flows from channel to cell, so it carries the node's concentration: -2 at
      // 3 books -6 on both sides.
      if (v < 0.0) c = a.chan_node_conc != nullptr ? a.chan_node_conc[a.k][flat] : 0.0;
      if (a.chan_qlat_mass != nullptr) a.chan_qlat_mass[a.k][flat] += c * v;
      a.ov_qlat_source[a.k][cell] += c * v;
    }
  }
}

// The seepage pass: a positive depth is groundwater leaving the ground, a negative one water
// the ponded surface loses to it.
#include "seepage_pass.h"

#include "err_struct.h"
#include "model_state.h"

namespace {

// Types 2, 3 and 9 are cells whose depth the boundary sets. seepage_pass leaves their h alone and
// books the exchange as boundary volume. Without a boundary map no cell is held.
bool head_boundary_cell(const main_var_struct& s, int64_t i) {
  if (s.ov_boundary == 0 || s.boundary_type == nullptr) return false;
  const long type = s.boundary_type[i];
  return type == 2 || type == 3 || type == 9;
}

// Returns the signed depth for dt seconds without touching the pond. With groundwater on, a
// positive excess seeps by the variant's formula and any other excess gives the fixed loss. With
// it off, the two Green-Ampt variants cut a negative result to zero.
double seepage_depth(main_var_struct& s, seepage_variant v, int64_t i, double excess, double dt,
                     err_struct& err) {
  const bool gw = s.gw_simulation != 0;
  // Negative for a positive leakage rate: a rate of 0.36 over 10 s gives -0.00001.
  const double loss = -s.gw_leakage_rate / 360000.0 * dt;
  switch (v) {
    case seepage_variant::redistribution: {
      const double l = excess * s.ks_map[i] / (s.soil_moist_depth / 100.0) * dt;
      if (gw) return excess > 0.0 ? l : loss;
      return l < 0.0 ? 0.0 : l;
    }
    case seepage_variant::multi_layer: {
      const layered& soil =
          s.layered_soils.at(s.soiltype != nullptr ? s.soiltype[i] : 0, "layered soil", err);
      s.soil_moist_depth = soil.depth[0] + soil.depth[1];
      const double l = dt / 3600.0 * (excess * soil.hyd_cond[0] / s.soil_moist_depth);
      if (gw) return excess > 0.0 ? l : loss;
      return l < 0.0 ? 0.0 : l;
    }
    case seepage_variant::richards:
      // Spreads the excess over the groundwater interval: excess 0.2, dt 60, gw_interval 300 and
      // STOR 0.1 give 0.004, so five such steps at the same excess release 0.02, which is excess
      // times STOR.
      if (gw) return excess > 0.0 ? excess * dt / s.gw_interval * s.STOR[i] : loss;
      return excess * s.avgks[i] / s.totaldz[i] * dt / 3600.0;
  }
  return 0.0;
}

// Seeping groundwater brings its own concentration and water lost to the ground takes the
// surface water's; with soil transport the soil column carries the seeped water instead.
void book_seepage_constituents(main_var_struct& s, seepage_variant v, int64_t i, double volume) {
  const bool richards = v == seepage_variant::richards;
  if (richards && s.ov_con_trans == 0) return;
  if (s.soil_con_trans != 0) {
    if (i <= s.soil_exfil_vol.get_num_cells()) s.soil_exfil_vol[i] += volume;
    if (richards && s.ov_exfil_vol != nullptr) s.ov_exfil_vol[i] += volume;
    return;
  }
  if (s.ov_con_trans == 0) return;
  if (s.ov_exfil_vol != nullptr) s.ov_exfil_vol[i] += volume;
  for (long j = 1; j <= static_cast<long>(s.num_constituents); ++j) {
    double* source = s.ov_exfil_source[j];
    // The sign picks the water that carries the mass. A loss of 2 at surface concentration 5 adds
    // -10, so the source array also takes mass away.
    const double* conc = volume >= 0.0 ? s.gw_conc[j] : s.ov_contam_conc[j];
    if (source != nullptr && conc != nullptr) source[i] += volume * conc[i];
  }
}

}  // namespace

void seepage_pass(main_var_struct& s, seepage_variant v, double dt, err_struct& err) {
  if (s.surface_saturated != 1) return;
  const double area = s.grid_size * s.grid_size;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.overland_lake_map != 0 && s.oland_lake_new != nullptr && s.oland_lake_new[i] > 0)
      continue;
    if (s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0) continue;
    const int64_t may_seep = s.yes_exfil != nullptr ? s.yes_exfil[i] : 0;
    if (v == seepage_variant::richards ? may_seep != 1 : may_seep <= 0) continue;

    // Measured from the pond's surface, not the bed: elevgw 10.3, elev 10.0 and h 0.1 leave 0.2.
    const double excess = s.elevgw[i] - (s.elev[i] + s.h[i]);
    double l = seepage_depth(s, v, i, excess, dt, err);
    const bool held = head_boundary_cell(s, i);
    // A loss can't exceed the ponded water: with h 0.002, an l of -0.005 becomes -0.002 and the
    // cell ends dry.
    if (-l > s.h[i]) {
      l = -s.h[i];
      if (held) {
        s.ov_bdy_head_in += s.h[i] * area;
      } else {
        s.h[i] = 0.0;
      }
    } else if (held) {
      s.ov_bdy_head_out += l * area;
    } else {
      s.h[i] += l;
    }
    const bool blocked = s.ovr_flow_block != 0 && s.ovr_flow_block_area_frac != nullptr &&
                         s.ovr_flow_block_area_frac[i] < 1.0;
    if (v == seepage_variant::redistribution && s.exfiltrate != nullptr) s.exfiltrate[i] += l;
    // The totals and constituents below use this reduced depth, while h already took the full one.
    // Fraction 0.25 turns 0.004 into 0.003.
    if (blocked) l *= 1.0 - s.ovr_flow_block_area_frac[i];
    if (v != seepage_variant::redistribution && s.exfiltrate != nullptr) s.exfiltrate[i] += l;
    s.cell_leakage_depth = l;
    s.total_leakage_volume += l * area;
    // This pass is the only step that moves groundwater onto the surface, so its net volume is
    // the run's exfiltration as well.
    s.exfiltration_volume += l * area;
    book_seepage_constituents(s, v, i, l * area);
  }
}

#include "soil_erosion_step.h"

#include <algorithm>

#include "event_totals.h"
#include "model_state.h"
#include "soil_erosion.h"

namespace {

void book_net_volumes(main_var_struct& s) {
  ov_sed_var_struct& sed = *s.ov_sed;
  const int64_t classes = s.sed_flags.num_classes;
  const double area = s.grid_size * s.grid_size;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    double* deposited = s.ov_sed_vol_deposited[i];
    double* eroded = s.ov_sed_vol_eroded[i];
    for (int64_t c = 0; c <= classes; ++c) sed.ov_qsvol[i][c] += deposited[c] - eroded[c];
    if (s.adjust_elev == 1) s.elev[i] += (deposited[0] - eroded[0]) / area;
    if (s.soil_con_trans != 0) continue;
    std::fill_n(deposited, classes + 1, 0.0);
    std::fill_n(eroded, classes + 1, 0.0);
  }
}

}  // namespace

void clear_overland_sediment_export(main_var_struct& s) {
  if (s.ov_sed != nullptr) s.ov_sed->outlet_volume = 0.0;
}

void erode_overland_soil(main_var_struct& s, double dt) {
  ov_sed_var_struct& sed = *s.ov_sed;
  const long classes = static_cast<long>(s.sed_flags.num_classes);
  // The sediment-bound exchange reads the face and outlet volumes; without its arrays nothing
  // books them.
  const bool contam =
      s.sediment_contam != 0 && s.ov_sed_vol_qsx != nullptr && s.ov_sed_vol_qsy != nullptr;
  if (contam && s.ov_sed_outlet_volume.size() != static_cast<size_t>(classes + 1)) {
    s.ov_sed_outlet_volume.assign(static_cast<size_t>(classes + 1), 0.0);
  }
  const bool lakes = s.chan_lakes != 0;
  soil_erode(
      s.sed_scratch, static_cast<long>(s.erosion_step_count), sed.sed_K, sed.sed_fract,
      sed.part_diam, sed.spec_grav, sed.vol_sed, s.qx, s.qy, sed.qsx, sed.qsy, sed.ov_qsmax,
      sed.ov_qsvol, sed.ov_qsconc, static_cast<long>(s.sed_flags.max_sed_flux),
      static_cast<long>(s.sed_flags.net_sed_volume), static_cast<long>(s.sed_flags.vol_sed_susp),
      dt, s.grid_size, s.belowcon, s.rightcon, s.h, s.sox, s.soy, static_cast<long>(s.cell_count),
      classes, 0.0, interception_on(s) ? s.ri_eff : s.ri, sed.splash_K, sed.detach_coef,
      sed.detach_crit, sed.detach_exp, static_cast<long>(s.sed_flags.tc_method), nullptr,
      s.channel_cells, s.sed_fall, lakes ? 1 : 0, s.lake_mask, lakes ? s.lake_elev.data() : nullptr,
      s.elev, nullptr, nullptr, static_cast<long>(s.num_lakes), s.SS_conc_vol_lake,
      s.SS_vol_lake_to_overland, nullptr, static_cast<long>(s.num_fine_classes),
      static_cast<long>(s.num_sand_classes), sed.sed_class, s.sed_vol_overland_to_lake, s.sand,
      static_cast<long>(s.outlet_cell), s.outlet_slope, s.outlet_discharge,
      s.chan_explicit != 0 ? 1 : 0, &sed.outlet_volume, contam ? 1 : 0, s.ov_sed_vol_deposited,
      s.ov_sed_vol_eroded, s.ov_sed_vol_qsx, s.ov_sed_vol_qsy,
      contam ? s.ov_sed_outlet_volume.data() : nullptr, s.abovecon, s.leftcon,
      static_cast<long>(s.ovr_flow_block), s.ovr_flow_block_area_frac, s.ovr_flow_block_frac);
  book_net_volumes(s);
}

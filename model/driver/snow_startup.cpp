// Start-up of the NWSRFS snow model parameters and of the met station's position.
#include <cstdio>
#include <vector>

#include "model_state.h"
#include "nwsrfs_elevation_bands.h"
#include "veska_sim.h"

namespace {

// The card's value when the card is given, else the model's default, in every cell.
void parameter(std::vector<double>& cells, int64_t n, int64_t card, double value,
               double fallback) {
  cells.assign(static_cast<size_t>(n + 1), card != 0 ? value : fallback);
  cells[0] = 0.0;
}

}  // namespace

void veska_sim::Setup_NWSRFS_Ret() {
  state->S2.assign(static_cast<size_t>(state->cell_count + 1), 0.0);
}

void veska_sim::Read_NWSRFS_Model() {
  main_var_struct& s = *state;
  const tavrinoptions& o = s.options;
  s.snow_temp_base_value = o.snow_temp_base != 0 ? o.snow_temp_base_value : 0.0;
  s.snow_pxtemp_value = o.snow_pxtemp != 0 ? o.snow_pxtemp_value : 0.0;
  if (s.long_term == 0) return;
  const int64_t n = s.cell_count;
  const double scf = o.nwsrfs_scf != 0 ? o.nwsrfs_scf_value : 1.0;
  // A temperature-index or hybrid card takes the melt path even beside EB_SNOW, and it needs
  // the parameters below.
  const bool energy_only = s.nwsrfs_snow == 0 && s.nwsrfs_snow_w_rad == 0 && s.hy_snow == 0;
  if (s.eb_snow != 0 && energy_only) {
    if (s.SCF != nullptr) {
      for (int64_t i = 1; i <= n; ++i) s.SCF[i] = scf;
    }
    return;
  }
  parameter(s.MF_Max, n, o.nwsrfs_mf_max, o.nwsrfs_mf_max_value, 1.2);
  parameter(s.MF_Min, n, o.nwsrfs_mf_min, o.nwsrfs_mf_min_value, 0.0);
  parameter(s.fr_use, n, o.nwsrfs_fr_use, o.nwsrfs_fr_use_value, 0.0);
  parameter(s.TIPM, n, o.nwsrfs_tipm, o.nwsrfs_tipm_value, 0.2);
  parameter(s.NMF, n, o.nwsrfs_nmf, o.nwsrfs_nmf_value, 0.2);
  parameter(s.fua, n, o.nwsrfs_fua, o.nwsrfs_fua_value, 0.18);
  parameter(s.PLWHC, n, o.nwsrfs_plwhc, o.nwsrfs_plwhc_value, 0.05);
  s.mf_constant = o.nwsrfs_mf_constant;
  if (s.SCF != nullptr) {
    for (int64_t i = 1; i <= n; ++i) s.SCF[i] = scf;
  }
  if (s.nwsrfs_elev_snow != 0) read_nwsrfs_elevation_bands(s, err);
}

void veska_sim::Read_OrogVar_HMET() {
  main_var_struct& s = *state;
  const tavrinoptions& o = s.options;
  s.hmet_xcoord_gage = o.hmet_xcoord_gage;
  s.hmet_ycoord_gage = o.hmet_ycoord_gage;
  if (s.orogvar_hmet == 0) return;
  s.hmet_elev_gage_value = o.hmet_elev_gage != 0 ? o.hmet_elev_gage_value : 0.0;
  s.hmet_lapse_rate_value = o.hmet_lapse_rate != 0 ? o.hmet_lapse_rate_value : -5.0;
}

void veska_sim::Setup_Snow_Variables() {}

// The start-up of long-term weather: the gage's place in the elevation bands, each cell's
// distance to it and band, the orographic gage header and the first scan of the weather file.

#include <cmath>
#include <cstdio>

#include "basin_distribution.h"
#include "hmet_reader.h"
#include "model_state.h"
#include "precip_startup.h"
#include "veska_sim.h"

void veska_sim::main_setup_hmet_elevation_adjustments() {
  main_var_struct& s = *state;
  if (s.long_term == 0) return;
  double* gage = s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1];
  gage[kGageX] = s.hmet_xcoord_gage;
  gage[kGageY] = s.hmet_ycoord_gage;
  gage[kGageZ] = s.hmet_station_elev;
  gage[kGageLev] = (gage[kGageZ] - s.hmet_elev_min) / s.hmet_band_width + 2.0;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    const double dx = s.cell_x[c] - gage[kGageX];
    const double dy = s.cell_y[c] - gage[kGageY];
    const double dz = s.elev[c] - gage[kGageZ];
    s.Dist_Cell2Gage[c][1] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const int64_t kg = gage_level_index(gage[kGageLev]);
  if (!Assign_Elevation_Bands_to_Cells(s.cell_count, s.elev, s.hmet_band_width, s.hmet_elev_min,
                                       gage[kGageZ], kg, s.hmet_band_count, s.LR_Num,
                                       s.El_T_P_e_es_LR[1])) {
    err.message << "Error: the meteorological station at " << gage[kGageZ]
                << " m lies outside the elevation bands of the watershed.\n";
    throw 400;
  }
  for (int64_t g = 2; g <= s.hmet_station_count; ++g) {
    for (int64_t b = 0; b <= s.hmet_band_count; ++b) {
      s.El_T_P_e_es_LR[g][b][kBandEl] = s.El_T_P_e_es_LR[1][b][kBandEl];
    }
  }
  if (s.yes_dalr_flag == 1) s.orographic_lapse_rate = s.yes_dalr_flag_value;
}

namespace {

// The header of the orographic gage file: two words, "ELEV1 <m> ELEV2 <m>", five words.
void read_orographic_header(main_var_struct& s, err_struct& err) {
  FILE* file = s.hmet_orog_gages_fp;
  char word[4][256] = {};
  const int read = file == nullptr
                       ? 0
                       : std::fscanf(file, "%255s%255s%255s%lf%255s%lf", word[0], word[1], word[2],
                                     &s.orog_gage_elev_1, word[3], &s.orog_gage_elev_2);
  if (read != 6 || std::fscanf(file, "%255s%255s%255s%255s%255s", word[0], word[1], word[2],
                               word[3], word[0]) != 5) {
    err.message << "Error: the orographic gage file " << s.hmet_orog_gages_file
                << " does not begin with its header (two words, ELEV1 <elevation> ELEV2 "
                   "<elevation> and five column names).\n";
    throw 400;
  }
  // Two gages at one elevation give no lapse rate (0/0 would spread to every cell).
  if (s.orog_gage_elev_1 == s.orog_gage_elev_2) {
    err.message << "\nError: both gages of the orographic gage file " << s.hmet_orog_gages_file
                << " lie at " << s.orog_gage_elev_1
                << " m, so no lapse rate can be derived from them.\n";
    throw 400;
  }
  s.dalr_given = 1;
}

}  // namespace

void start_long_term_weather(main_var_struct& s, hmet_io& hmet, int32_t* days_in_month,
                             err_struct& err) {
  s.hmet_missing_count = 0;
  s.hmet_record_count = 1;
  if (s.hmet_orog_gages == 1) read_orographic_header(s, err);
  read_hmet_into_state(s, hmet, 1, days_in_month, err);
  take_hmet_window(s);
}

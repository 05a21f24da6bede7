#include "soil_erosion_step.h"

#include <algorithm>

#include "erosion_records.h"
#include "model_state.h"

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
  const long classes = static_cast<long>(s.sed_flags.num_classes);
  const erosion_books books = erosion_books_of(s);
  // The sediment-bound exchange reads the outlet volumes by class.
  if (books.sediment_contam && s.ov_sed_outlet_volume.size() != static_cast<size_t>(classes + 1)) {
    s.ov_sed_outlet_volume.assign(static_cast<size_t>(classes + 1), 0.0);
  }
  soil_erode(s.sed_scratch, erosion_grid_of(s, dt), erosion_sediment_of(s), erosion_lakes_of(s),
             books);
  book_net_volumes(s);
}

#include "soil_erosion_step.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "erosion_records.h"
#include "model_state.h"

namespace {

// The step's eroded and deposited volumes stay for the sediment-bound and soil constituent
// steps, which read them after the routing of the pass.
bool volumes_kept(const main_var_struct& s) {
  return s.soil_con_trans != 0 || s.sediment_contam != 0;
}

size_t slot(int64_t cell, int64_t c, int64_t classes) {
  return static_cast<size_t>(cell * (classes + 1) + c);
}

// What the books held before the call: volumes kept from earlier calls that no step has yet
// read and cleared, which are not this call's to book again. Volumes that are not kept were
// cleared after the last call, so there is nothing to remember (left empty).
void remember_net_volumes(main_var_struct& s) {
  const int64_t classes = s.sed_flags.num_classes;
  std::vector<double>& before = s.sed_scratch.net_before;
  if (!volumes_kept(s)) {
    before.clear();
    return;
  }
  before.assign(slot(s.cell_count + 1, 0, classes), 0.0);
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double* deposited = s.ov_sed_vol_deposited[i];
    const double* eroded = s.ov_sed_vol_eroded[i];
    for (int64_t c = 0; c <= classes; ++c) before[slot(i, c, classes)] = deposited[c] - eroded[c];
  }
}

void book_net_volumes(main_var_struct& s) {
  ov_sed_var_struct& sed = *s.ov_sed;
  const int64_t classes = s.sed_flags.num_classes;
  const double area = s.grid_size * s.grid_size;
  const std::vector<double>& before = s.sed_scratch.net_before;
  const bool kept = volumes_kept(s);
  const auto earlier = [&](int64_t i, int64_t c) {
    return kept ? before[slot(i, c, classes)] : 0.0;
  };
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    double* deposited = s.ov_sed_vol_deposited[i];
    double* eroded = s.ov_sed_vol_eroded[i];
    for (int64_t c = 0; c <= classes; ++c) {
      sed.ov_qsvol[i][c] += deposited[c] - eroded[c] - earlier(i, c);
    }
    if (s.adjust_elev == 1) s.elev[i] += (deposited[0] - eroded[0] - earlier(i, 0)) / area;
    if (kept) continue;
    std::fill_n(deposited, classes + 1, 0.0);
    std::fill_n(eroded, classes + 1, 0.0);
  }
}

}  // namespace

void clear_overland_sediment_export(main_var_struct& s) {
  if (s.ov_sed != nullptr) s.ov_sed->outlet_volume = 0.0;
}

void erode_overland_soil(main_var_struct& s, double dt) {
  const auto classes = static_cast<size_t>(s.sed_flags.num_classes);
  // The sediment-bound exchange reads the outlet volumes by class; sized before the books
  // take their address.
  if (s.sediment_contam != 0 && s.ov_sed_outlet_volume.size() != classes + 1) {
    s.ov_sed_outlet_volume.assign(classes + 1, 0.0);
  }
  remember_net_volumes(s);
  soil_erode(s.sed_scratch, erosion_grid_of(s, dt), erosion_sediment_of(s), erosion_lakes_of(s),
             erosion_books_of(s));
  book_net_volumes(s);
}

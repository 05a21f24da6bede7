#pragma once

// An all-active plane of 10 m cells for the overland constituent transport step: depth 0.01 m,
// 1e-3 m3/s eastward and southward across every face that has a neighbour, dispersion
// 0.1 m2/s and 1 g/m3 in the western half, every constituent alike. The transport clock is due
// at time 0 and steps of 10 s follow.

#include <cstdint>
#include <memory>

#include "allocators.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "replace_io.h"
#include "simulation_clock.h"

struct overland_transport_plane {
  static constexpr double kStepSeconds = 10.0;
  static constexpr double kWidth = 10.0;
  static constexpr double kDepth = 0.01;
  static constexpr double kFaceFlow = 1e-3;
  static constexpr double kDispersion = 0.1;
  static constexpr double kWestConc = 1.0;

  replace_io rio;
  err_struct err;
  std::unique_ptr<main_var_struct> state = std::make_unique<main_var_struct>(&rio);

  overland_transport_plane(int64_t rows, int64_t cols, int64_t constituents) {
    main_var_struct& s = *state;
    const long n = static_cast<long>(rows * cols);
    s.cell_count = n;
    s.grid_size = kWidth;
    s.update_tolerance = kUpdateTolerance;
    s.ov_con_trans = 1;
    for (double** a : {&s.h, &s.h_old, &s.qx, &s.qy, &s.Adummy, &s.Bdummy, &s.Ddummy, &s.Edummy,
                       &s.Fdummy, &s.Hdummy}) {
      d_alloc(a, n, "cells");
    }
    for (long** a : {&s.rightcon, &s.belowcon, &s.abovecon, &s.leftcon}) l_alloc(a, n, "cells");
    malloc_basic_constituents(s, err, constituents, n, 0, nullptr);
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t c = 1; c <= cols; ++c) {
        const long i = static_cast<long>((r - 1) * cols + c);
        s.rightcon[i] = c < cols ? i + 1 : 0;
        s.leftcon[i] = c > 1 ? i - 1 : 0;
        s.belowcon[i] = r < rows ? i + static_cast<long>(cols) : 0;
        s.abovecon[i] = r > 1 ? i - static_cast<long>(cols) : 0;
        s.h[i] = s.h_old[i] = kDepth;
        s.qx[i] = s.rightcon[i] != 0 ? kFaceFlow : 0.0;
        s.qy[i] = s.belowcon[i] != 0 ? kFaceFlow : 0.0;
        const double conc = 2 * c <= cols ? kWestConc : 0.0;
        for (long k = 1; k <= s.num_constituents; ++k) {
          s.ov_disp_coef_grid[k][i] = kDispersion;
          s.ov_contam_conc[k][i] = conc;
          s.ov_contam_mass[k][i] = conc * kDepth * kWidth * kWidth;
        }
      }
    }
    s.outlet_cell = n;
    s.ov_trans_interval_days = kStepSeconds / 86400.0;
    s.ov_trans_last = -s.ov_trans_interval_days;
    s.ov_trans_next = 0.0;
    s.current_time = 0.0;
  }

  // One overland update, then the clock moves to the next.
  void step() {
    mainloop_overland_transport(*state, err);
    state->current_time = state->ov_trans_next;
  }
};

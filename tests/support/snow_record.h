// A hand-filled long-term model-state record of a few cells with the snow arrays the snow
// kernels and the snow members read, every cell snow-free at 0 degrees C.
#pragma once

#include <memory>

#include "allocators.h"
#include "model_state.h"
#include "replace_io.h"

// Builds a heap-held model state whose constructor sets the scalars first, then sizes the per-cell
// arrays, then fills in the values the snow code needs to be non-zero. Tests reach the state
// through the pointer-like operators and overwrite single cells before calling a kernel.
struct snow_record {
  // Declared before the state, which is constructed with its address; members are destroyed in
  // reverse, so it also outlives the state.
  replace_io rio;
  std::unique_ptr<main_var_struct> state = std::make_unique<main_var_struct>(&rio);

  explicit snow_record(long cells = 1) {
    main_var_struct& s = *state;
    s.cell_count = cells;
    s.grid_size = 10.0;
    s.long_term = 1;
    s.super_quiet = 1;
    // The list holds the addresses of the record's pointers, so that the allocator can set the
    // members themselves.
    for (double** a : {&s.snowdepth,
                       &s.snowdepth_m,
                       &s.H_Val,
                       &s.temper_gridded,
                       &s.rh_gridded,
                       &s.pres_gridded,
                       &s.vel_gridded,
                       &s.eff_temp_gridded,
                       &s.Wq,
                       &s.Wi,
                       &s.D_2,
                       &s.ATI_2,
                       &s.snow_melt_to_ov,
                       &s.Snowpack_Temp,
                       &s.Snowpack_Density,
                       &s.Prev_Timestep_Temp,
                       &s.h,
                       &s.Intercepted_Snow,
                       &s.Sublimated_from_Canopy,
                       &s.Drip_from_Canopy,
                       &s.SHD,
                       &s.LAI_Min,
                       &s.LAI_Max,
                       &s.albedo_w_snow,
                       &s.inc_solar_rad}) {
      d_alloc(a, cells, "cells");
    }
    for (long** a : {&s.melt_occurred, &s.snow_no_infil_cell, &s.boundary_type}) {
      l_alloc(a, cells, "cells");
    }
    d2_alloc(cells, 8, &s.SNOW_PRECIP_6HR, "SNOW_PRECIP_6HR");
    d2_alloc(cells, 23, &s.sn_stat, "sn_stat");
    d2_alloc(cells, 11, &s.snap_veska_params, "snap_veska_params");
    d3_alloc(cells, 6, 3, &s.Melt_Waves, "Melt_Waves");
    d3_alloc(cells, 51, 5, &s.wave, "wave");
    // Cells are numbered from 1, so a vector needs one extra slot: with 1 cell, n is 2 and index 1
    // is valid, while slot 0 stays 0.
    const auto n = static_cast<size_t>(cells + 1);
    for (std::vector<double>* v :
         {&s.MF_Max, &s.MF_Min, &s.fr_use, &s.TIPM, &s.NMF, &s.fua, &s.PLWHC, &s.S2}) {
      v->assign(n, 0.0);
    }
    for (long i = 1; i <= cells; ++i) {
      s.rh_gridded[i] = 50.0;
      s.pres_gridded[i] = 1013.25;
      s.PLWHC[static_cast<size_t>(i)] = 0.05;
      s.TIPM[static_cast<size_t>(i)] = 0.2;
      s.NMF[static_cast<size_t>(i)] = 0.2;
      // Each cell gets its own copy of the parameters, so a test that changes snow_model_params
      // after construction must change these rows too.
      for (int k = 1; k <= 10; ++k) s.snap_veska_params[i][k] = s.snow_model_params[k];
      s.snap_veska_params[i][11] = s.snow_model_params[10];
    }
  }
  // The reference is valid only while this record lives.
  main_var_struct& operator*() { return *state; }
  main_var_struct* operator->() { return state.get(); }
};

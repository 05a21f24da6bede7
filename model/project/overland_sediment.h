// The erosion options, sediment output names and handles of a run, and the per-cell and
// per-class sediment arrays that exist only when erosion is on.
#pragma once

#include <cstdint>

#include "g_file.h"
#include "option_records.h"

class replace_io;

struct ov_sed_flags {
  explicit ov_sed_flags(replace_io* rio);

  int64_t soil_erosion = 0;
  int64_t tc_method = 0;
  int64_t adjust_channel_bed = 0;
  double water_temp = 0.0;
  double viscosity = 0.0;
  int64_t num_classes = 0;
  int64_t net_sed_volume = 0;
  int64_t vol_sed_susp = 0;
  int64_t max_sed_flux = 0;
  char vol_sed_susp_file[kOptionNameSize] = {};
  char max_sed_flux_file[kOptionNameSize] = {};
  char net_sed_volume_file[kOptionNameSize] = {};
  char outlet_sed_flux_file[kOptionNameSize] = {};
  char outlet_sed_tss_file[kOptionNameSize] = {};
  char out_tss_loc_file[kOptionNameSize] = {};
  gFILE vol_sed_susp_fp;     // "output suspended sediment"
  gFILE max_sed_flux_fp;     // "output sediment flux"
  gFILE sediment_volume_fp;  // the "sediment_volume" map dataset
  gFILE outlet_sed_flux_fp;  // "outlet sediment hydrograph"
  gFILE outlet_sed_tss_fp;   // "outlet sediment tss file"
  gFILE out_tss_loc_fp;      // "output sediment tss hydrograph locations"
};

// Per-cell arrays are indexed by active cell, per-class arrays by class, both from 1.
struct ov_sed_var_struct {
  ov_sed_var_struct() = default;
  ~ov_sed_var_struct();
  ov_sed_var_struct(const ov_sed_var_struct&) = delete;
  ov_sed_var_struct& operator=(const ov_sed_var_struct&) = delete;

  // Sediment volume that left the grid at the outlet in the step (m3), for the outlet line.
  double outlet_volume = 0.0;
  double* spec_grav = nullptr;
  double* part_diam = nullptr;
  double* f_bind = nullptr;
  char** output_filename = nullptr;  // [class], 1,024 characters each
  double* splash_K = nullptr;
  double* detach_coef = nullptr;
  double* detach_exp = nullptr;
  double* detach_crit = nullptr;
  double* sed_K = nullptr;
  double*** sed_fract = nullptr;     // [cell][class][4]
  double*** vol_sed = nullptr;       // [cell][class][4]
  double** lakebank_sand = nullptr;  // "sand_vol_deposited_lakebank"
  double* qsx = nullptr;
  double* qsy = nullptr;
  double* ov_qsmax_total = nullptr;
  double** ov_qsmax = nullptr;   // [cell][class]
  double** ov_qsvol = nullptr;   // [cell][class], "ov_sed->ov_qsvol"
  double** ov_qsconc = nullptr;  // [cell][class]
  double* ov_conc = nullptr;
  double** tot_sed = nullptr;  // [class][4]
  double* ov_net_sed = nullptr;
  int64_t* sed_class = nullptr;
};

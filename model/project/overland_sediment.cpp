/*
 * Binds the sediment file handles to one replacement layer and frees the erosion arrays.
 */
#include "overland_sediment.h"

#include <initializer_list>

#include "allocators.h"
#include "replace_io.h"

ov_sed_flags::ov_sed_flags(replace_io* rio)
    : vol_sed_susp_fp(rio),
      max_sed_flux_fp(rio),
      sediment_volume_fp(rio),
      outlet_sed_flux_fp(rio),
      outlet_sed_tss_fp(rio),
      out_tss_loc_fp(rio) {}

// The record owns its arrays, and copying is deleted so that none is freed twice; a new array
// member must be added here.
ov_sed_var_struct::~ov_sed_var_struct() {
  for (double** array :
       {&spec_grav, &part_diam, &f_bind, &splash_K, &detach_coef, &detach_exp, &detach_crit, &sed_K,
        &qsx, &qsy, &ov_qsmax_total, &ov_conc, &ov_net_sed}) {
    d_free(array);
  }
  T_2_free(&output_filename);
  d3_free(&sed_fract);
  d3_free(&vol_sed);
  for (double*** table : {&lakebank_sand, &ov_qsmax, &ov_qsvol, &ov_qsconc, &tot_sed}) {
    d2_free(table);
  }
  l_free(&sed_class);
}

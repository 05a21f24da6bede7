/*
 * Opens the sediment output files that the run's switches ask for, together with the one input
 * list of channel locations. Nothing is opened while soil erosion is off. Each file goes through
 * one helper that passes over a handle already open, so a repeated call leaves files in use as
 * they are.
 */
#include <cstdio>

#include "err_struct.h"
#include "model_state.h"
#include "output_files.h"
#include "startup_readers.h"

namespace {

// The open check must come first, because mode "w" would empty a file that already holds results.
void open_once(err_struct& err, gFILE& handle, const char* name, const char* mode,
               const char* kind) {
  if (startup_readers::is_open(handle)) return;
  if (!handle.open(name, mode)) startup_readers::throw_file_open_error(err, kind, name);
}

}  // namespace

void main_opensedfiles(main_var_struct& s, err_struct& err) {
  if (s.soil_erosion == 0) return;
  ov_sed_flags& f = s.sed_flags;
  if (f.vol_sed_susp == 1) {
    open_once(err, f.vol_sed_susp_fp, f.vol_sed_susp_file, "w", "output suspended sediment");
  }
  if (f.max_sed_flux == 1 && s.job.map_type != 0) {
    open_once(err, f.max_sed_flux_fp, f.max_sed_flux_file, "w", "output sediment flux");
  }
  open_once(err, f.outlet_sed_flux_fp, f.outlet_sed_flux_file, "w", "outlet sediment hydrograph");
  if (s.outlet_sed_tss == 1) {
    open_once(err, f.outlet_sed_tss_fp, f.outlet_sed_tss_file, "w", "outlet sediment tss file");
  }
  // The tss file nested here needs these two switches as well as its own.
  if (s.sed_locations == 1 && s.channel_sediment == 1) {
    open_once(err, s.in_sed_location_fp, s.options.in_sed_loc_file, "r",
              "input sed. hydrograph locations");
    open_once(err, s.out_sed_location_fp, s.options.out_sed_loc_file, "w",
              "output sed. hydrograph locations");
    if (s.out_tss_loc == 1) {
      open_once(err, f.out_tss_loc_fp, f.out_tss_loc_file, "w",
                "output sediment tss hydrograph locations");
    }
  }
}

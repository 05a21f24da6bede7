/*
 * Routes each call to the one format reader that the flags select: call 1 goes to a scan, later
 * calls to a read. The readers are members of hmet_io because they carry state from call to call,
 * as the OKB reader does with its line count and remembered values, so one object has to serve a
 * whole run. A request that cannot be served leaves a message in err and throws 400.
 */
#include "hmet_reader.h"

#include "err_struct.h"

int64_t hmet_io::read_hmet(FILE* file, const char* file_name, int64_t call_number,
                           const hmet_formats& formats, bool super_quiet, bool calibration_quiet,
                           hmet_values& values, hmet_file_facts& facts, int32_t* days_in_month,
                           err_struct& err, const hmet_model_grid* grid) {
  const char* name = file_name != nullptr ? file_name : "";
  if (file == nullptr) {
    err.message << "Error: the hydrometeorological file " << name << " is not open.\n";
    throw 400;
  }
  // With both the OKB and the ASCII flag set, the record formats below are used.
  if (formats.ascii != 0 && formats.okb == 0) {
    if (call_number == 1) return gridded_.scan(file, super_quiet, values, facts, err);
    // The scan takes no grid, so a null one is refused only from call 2 on.
    if (grid == nullptr) {
      err.message << "Error: the gridded hydrometeorological files of " << name
                  << " need the model grid to be sampled for.\n";
      throw 400;
    }
    return gridded_.read(file, call_number, values, *grid, err);
  }
  if (call_number == 1) {
    if (formats.okb == 1)
      return okb_.scan(file, name, super_quiet || calibration_quiet, values, facts, err);
    if (formats.surfaways == 1) return surfaways_.scan(file, super_quiet, values, facts, err);
    if (formats.samson != 0) return samson_.scan(file, name, values, facts, days_in_month, err);
  } else {
    if (formats.okb != 0) return okb_.read(file, name, values, facts, err);
    if (formats.samson != 0) return samson_.read(file, name, values, facts, days_in_month, err);
    if (formats.surfaways != 0) return surfaways_.read(file, name, values, facts, err);
  }
  err.message << "Error: no hydrometeorological file format (HMET_OKB, HMET_SAMSON or "
                 "HMET_SURFAWAYS) is given for "
              << name << ".\n";
  throw 400;
}

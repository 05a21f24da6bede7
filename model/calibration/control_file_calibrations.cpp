#include "control_file_calibrations.h"

#include <cstdio>

namespace {

int not_available(const char* mode) {
  std::fputs("veska: the ", stderr);
  std::fputs(mode, stderr);
  std::fputs(" control-file calibration is not available yet.\n", stderr);
  return kCalibrationNotBuilt;
}

}  // namespace

int slm_rvq(int, char**) { return not_available("-slm"); }

int ms_rvq(int, char**) { return not_available("-ms"); }

int tr_rvq(int, char**) { return not_available("-tr"); }

int mlsl_rvq(int, char**) { return not_available("-mlsl"); }

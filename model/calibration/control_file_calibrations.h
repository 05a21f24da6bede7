#pragma once

// The four control-file calibration drivers; each reads the control file named by the second
// argument (and an optional restart argument) from the argument vector itself.
//
// Not built yet: each prints one line on standard error naming its mode as not available and
// returns kCalibrationNotBuilt.
constexpr int kCalibrationNotBuilt = -1;

int slm_rvq(int argc, char** argv);
int ms_rvq(int argc, char** argv);
int tr_rvq(int argc, char** argv);
int mlsl_rvq(int argc, char** argv);

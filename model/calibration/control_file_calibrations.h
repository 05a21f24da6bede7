#pragma once

// The four control-file calibration drivers; each reads the control file named by the second
// argument from the argument vector itself. Each returns 0 when it ran to its end and 1 when a
// step failed or refused the case (the program's exit status).

int slm_rvq(int argc, char** argv);
int ms_rvq(int argc, char** argv);
int tr_rvq(int argc, char** argv);
int mlsl_rvq(int argc, char** argv);

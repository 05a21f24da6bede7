#pragma once

#include <cstdint>

#include "control_file.h"

// External derivatives: the "* derivatives command line" section of the control file and the
// derivatives interface file of the JUPITER convention. Failures set the flag to 1 with the
// message in `kalddata.errmsg`; values stored before the failure stay.
//
// Calls made by `read_kald_data_` (control_file_reader.cpp):
// - After the observation data and before the "* model command line" header search:
//   read_derivatives_command_line(ifail, reading.file). With JACFILE 0 it does nothing (a
//   section in the file is then passed over by the following header search); otherwise it
//   searches for the header and reads `comjac` and `extderfle`.
// - At the very end of reading, after the control file is closed, when JACFILE is 2 and `svda`
//   is 0: read_deriv_int_file_(ifail, iunit), with `iunit` any unit of kald_units() that is not
//   open (for example kald_units().free_unit(10, 99)); the file is closed again before return.

namespace kald {

void read_derivatives_command_line(std::int32_t& ifail, ControlFile& file);

// Reads the interface file named by `extderfle` into `di_*` (allocating `di_par`, `di_ies`,
// `di_parent` and `di_obs`); `extderfle` then names the derivatives file of its first line.
void read_deriv_int_file_(std::int32_t& ifail, std::int32_t iunit);

}  // namespace kald

#pragma once

#include <cstdint>

#include "control_file.h"

// The "* parameter groups" and "* parameter data" sections: the group lines, the parameter lines
// and the tie lines, read into the parameter part of `kalddata`. At the end of the parameter data
// the counts `nespar` and `nxrow` are set and the arrays of the later sections are allocated:
// the Jacobian (`x`, or `xc` and `ixc` with `ixc_dim` = `maxcompdim`), `tempfle`, `infle`,
// `insfle`, `outfle`, `obgnme`, `covind`, `gtarg`, `aobs`, `oval`, `owght`, `nobgnm`, `comlin`,
// `modval_o`, and `ipar2ies` when JACFILE is not 0. A slave (`qorslave`) gets a 1 by 1 `x` and
// `maxcompdim` 1. Failures set the flag to 1 with the message in `kalddata.errmsg`; values
// stored before the failure stay.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): after the optional method sections,
// once the parameter groups header ("* parameter gro" or "* group definit") has been checked
// and is the current line: read_parameter_sections(ifail, reading.file). It reads from the line
// after that header through the tie lines; the observation groups header search follows.

namespace kald {

void read_parameter_sections(std::int32_t& ifail, ControlFile& file);

}  // namespace kald

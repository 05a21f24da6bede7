#pragma once

#include <cstdint>

#include "control_file.h"

// The "* model command line" section (NUMCOM command lines into `comlin`, case kept) and the
// "* model input/output" section, or the pair "* model input" and "* model output" (template and
// model input file names into `tempfle` and `infle`, instruction and model output file names
// into `insfle` and `outfle`; quoted names may hold blanks). The files are neither opened nor
// checked here. Failures set the flag to 1 with the message in `kalddata.errmsg`.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): after the observation data and the
// derivatives command line (read_derivatives_command_line): read_model_sections(ifail,
// reading.file). It makes the header searches itself; the /f checks follow, then a slave stops.

namespace kald {

void read_model_sections(std::int32_t& ifail, ControlFile& file);

}  // namespace kald

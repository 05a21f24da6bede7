#pragma once

#include <cstdint>

#include "control_file.h"
#include "observation_section.h"

// The "* control data" section: its eight lines, read into `kalddata`.

namespace kald {

// What the reading of one control file carries from section to section.
struct ControlReading {
  ControlFile file;
  std::int32_t fswitch = 0;              // the /f switch of the command line
  bool tabulated_prior = false;          // NPRIOR was given negative: the tabulated prior form
  CovarianceFileNames covariance_files;  // kept from the group lines to the end of reading
};

// Reads the eight lines that follow the "* control data" header. Flag 1 with `kalddata.errmsg`
// on the first problem.
void read_control_data(std::int32_t& ifail, ControlReading& reading);

}  // namespace kald

#pragma once

#include <cstdint>
#include <vector>

#include "control_file.h"
#include "kalddata.h"

// The "* observation groups" and "* observation data" (or "* observation file") sections, read
// into the observation part of `kalddata` (rows 1..NOBS of `aobs`, `oval`, `owght`, `nobgnm`;
// `obgnme`, `gtarg`, `covind`). The observations may stand in an observation data file that
// begins with "kof"; while it is read, messages name that file and its lines. Weights are stored
// as read (the frame squares them at the end). Failures set the flag to 1 with the message in
// `kalddata.errmsg`.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): after read_parameter_sections, with
// a CovarianceFileNames object that lives until the end of reading (for example a member of
// ControlReading): read_observation_sections(ifail, reading.file, covariance_files). It makes
// the header searches for "* observation groups" and "* observation"; the derivatives command
// line and the model command line sections follow. The names it keeps are read at the end by
// read_covariance_matrices (covariance_matrix_files.h).

namespace kald {

// The covariance matrix file name of each observation group (element g - 1 for group g; blank
// when the group names none), kept from the group lines to the end of reading.
using CovarianceFileNames = std::vector<Text200>;

void read_observation_sections(std::int32_t& ifail, ControlFile& file,
                               CovarianceFileNames& covariance_files);

}  // namespace kald

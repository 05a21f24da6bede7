#pragma once

#include <cstdint>

#include "observation_section.h"

// The observation covariance matrix files named on the observation group lines: `numcov`,
// `covgp`, `nobscov` and `covar`. A file is either a plain matrix (n rows of n values) or a
// matrix file (a header line NROW NCOL ICODE, then the matrix or, for ICODE -1, its diagonal).
// Failures set the flag to 1 with the message in `kalddata.errmsg`.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): master only, at the end of reading,
// after the prior information and the mode section, before the weights are squared:
// read_covariance_matrices(ifail, reading.covariance_files) with the names kept by
// read_observation_sections. It counts `numcov`, refuses covariance matrices with a compressed
// Jacobian, then calls check_senreuse_covariance (method_sections.h) itself, so that the frame
// must not call that check separately; then it allocates `covgp`, `nobscov` and `covar` (at
// least one element each) and reads the files of the groups that have members.

namespace kald {

void read_covariance_matrices(std::int32_t& ifail, const CovarianceFileNames& covariance_files);

}  // namespace kald

#pragma once

#include <cstdint>

#include "control_file.h"

// The optional method sections between the control data and the parameter groups header
// (automatic user intervention, singular value decomposition, LSQR, sensitivity re-use,
// SVD-assist), and the check that ties sensitivity re-use to observation covariance matrices.
// Failures set the flag to 1 with the message in `kalddata.errmsg`; values read before the
// failing item stay in `kalddata`.
//
// Calls made by `read_kald_data_` (control_file_reader.cpp):
// - In the loop over the optional sections, with the header in `kalddata.cline` (lower case):
//   a line beginning "* aut" calls read_aui_section(ifail, reading.file), "* singular"
//   read_svd_section, "* lsqr" read_lsqr_section and "* sens" read_sensitivity_reuse_section.
//   Each starts on the line after the header and, on success, leaves the next line, in lower
//   case, in `kalddata.cline` for the loop to examine.
// - When the line is exactly "* svd assist": read_svd_assist_section(ifail, reading.file). On
//   success `kalddata.cline` holds the parameter groups header (lower case), already checked.
// - At the end of reading, master only, after the mode section, before the covariance matrix
//   files are read and after their compressed-Jacobian check: check_senreuse_covariance(ifail).
//   read_covariance_matrices (covariance_matrix_files.cpp) makes this call for the frame.

namespace kald {

void read_aui_section(std::int32_t& ifail, ControlFile& file);
void read_svd_section(std::int32_t& ifail, ControlFile& file);
void read_lsqr_section(std::int32_t& ifail, ControlFile& file);
void read_sensitivity_reuse_section(std::int32_t& ifail, ControlFile& file);
void read_svd_assist_section(std::int32_t& ifail, ControlFile& file);

// Sensitivity re-use ("senreuse") with uncompressed storage is refused when a group with a
// covariance matrix (`covind`) holds an observation (rows 1..NOBS), or when there is no prior
// information at all and any group has a covariance matrix.
void check_senreuse_covariance(std::int32_t& ifail);

}  // namespace kald

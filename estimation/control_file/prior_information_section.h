#pragma once

#include <cstdint>

#include "control_file.h"

// The "* prior information" section: NPRIOR items, each a row NOBS + i of `aobs`, `oval`,
// `owght`, `nobgnm` and of the Jacobian (the full `x` with MAXCOMPDIM 1, the compressed store
// otherwise). The free form is read word by word over continuation lines; the tabulated form
// (NPRIOR given negative) as label records followed by (column, row, value) records. Failures
// set the flag to 1 with the message in `kalddata.errmsg`.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): master only, after the /f checks and
// before the mode section, when NPRIOR is at least 1:
// read_prior_information_section(ifail, reading.file, reading.tabulated_prior). It makes the
// header search for "* prior information" and then reads the items (prrrd_).

namespace kald {

void read_prior_information_section(std::int32_t& ifail, ControlFile& file, bool tabulated);

// The items, from the line after the header.
void prrrd_(std::int32_t& ifail, ControlFile& file, bool tabulated);

// The message of a section that ends before its NPRIOR items; always false.
bool prior_information_ended(const ControlFile& file);

}  // namespace kald

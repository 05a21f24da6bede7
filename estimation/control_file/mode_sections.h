#pragma once

#include <cstdint>

#include "control_file.h"

// The sections of the run modes: "* predictive analysis" (KALDMODE prediction),
// "* regularisation" (regularisation) and "* pareto" (Pareto). Failures set the flag to 1 with
// the message in `kalddata.errmsg`; values read before the failing item stay in `kalddata`.
//
// Call made by `read_kald_data_` (control_file_reader.cpp): at the end of reading, master only,
// after the prior information (or after the model input/output sections when NPRIOR is 0) and
// before the covariance checks: read_mode_section(ifail, reading.file). It searches forward for
// the header of `kalddata.kaldmode` and reads that section; estimation mode reads nothing.

namespace kald {

void read_mode_section(std::int32_t& ifail, ControlFile& file);

// The section readers, each starting on the line after its header.
void read_predictive_analysis_section(std::int32_t& ifail, ControlFile& file);
void read_regularisation_section(std::int32_t& ifail, ControlFile& file);
void read_pareto_section(std::int32_t& ifail, ControlFile& file);

// Pareto mode refuses derivative increment switching (FORCEN "switch" or "switch_5") in a group
// with an adjustable parameter whose DERCOM is not 0. read_mode_section runs it before the
// search for the "* pareto" header.
void check_pareto_forcen(std::int32_t& ifail);

}  // namespace kald

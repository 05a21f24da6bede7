// The Jacobian matrix file (".jco") and the Jacobian element records of the restart data.
#pragma once

#include <span>

#include "fixed_text.h"
#include "kald_array.h"

namespace kald {

// Writes the ".jco" layout to the stream open on `unit` (either sign) and closes it. Spans hold
// element i at index i-1; `x` is the full Jacobian (nxrow x nespar), the compressed storage of
// `kalddata` is used instead when `maxcompdim` is above 1. A failed write ends the program
// with "Error writing to file <file>." on the error stream and status 1.
void jcowrite_(int npar, int nespar, int nxrow, int unit, const KaldMatrix<double>& x,
               std::span<const int> itrans, std::span<const FixedText<12>> par_names,
               std::span<const FixedText<20>> row_names, std::span<const double> outputs,
               std::span<const double> observed, std::span<const double> pval,
               std::span<const double> scale, std::span<const double> offset);

// Reads `kalddata.jcofirstfile` into the observation rows of `kalddata.x` (switch /i).
void read_jco_first_file_(int& ifail);

// Element records of the simple compressed form in the restart data open on `unit`.
void write_jacob_elems_(int unit);
void read_jacob_elems_(int& ifail, int unit);

}  // namespace kald

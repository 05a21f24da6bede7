// Parameter value files (".par" and its per-iteration, per-run and error forms) and the combined
// parameter-and-output file (".parobs").
#pragma once

#include <span>
#include <string_view>

#include "fixed_text.h"

namespace kald {

// Spans hold element i at index i-1. `precision` is "single" or "double", `point` "point" or
// "nopoint". A file that cannot be opened is simply not written (flag 0); a failed write gives
// message 10 and flag 1.

// Writes case + ".par" (i < 0 and r <= 0), case + ".par." + i (r <= 0) or
// case + ".par." + r + "_" + m.
void prmsav_(int& ifail, int npar, std::span<const FixedText<12>> names,
             std::span<const double> values, std::span<char> cline, std::string_view precision,
             std::string_view point, std::span<const double> scales,
             std::span<const double> offsets, int i, int r, int m);

// Raises k by 1 and writes base + "." + k.
void errprmsav_(int& ifail, int npar, std::span<const FixedText<12>> names,
                std::span<const double> values, std::span<char> cline, std::string_view precision,
                std::string_view point, std::span<const double> scales,
                std::span<const double> offsets, int& k, std::string_view base);

// Writes case + ".parobs" (i < 0) or case + ".parobs." + i: the parameter file followed by one
// line per observation with its model output. The MPI build has no such file.
void prmobssav_(int& ifail, int npar, std::span<const FixedText<12>> names,
                std::span<const double> values, std::span<char> cline, std::string_view precision,
                std::string_view point, std::span<const double> scales,
                std::span<const double> offsets, int nobs, std::span<const FixedText<20>> obs_names,
                std::span<const double> outputs, int i);

// Reads a value for every parameter of the case into `kalddata.pval`; flag 1 and `errmsg` on
// failure.
void read_parval_file_(int& ifail, std::string_view file);

}  // namespace kald

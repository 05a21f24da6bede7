// The run results file: a header naming the case's parameters and observations, then one record
// per recorded model run with its parameter values and model outputs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kald_array.h"

namespace kald {

// Writes the header on the unit `kalddata.irrf`: 0, or 2 with message 10.
std::int32_t write_rrf_header();

// Appends record `index` with its source text, the parameter values and the NOBS model
// outputs: 0, or 2 with message 10.
std::int32_t write_rrf_record(std::int32_t index, std::string_view source,
                              const KaldArray<double>& pval, const KaldArray<double>& modval);

// The MPI build's end of a record: the prior-information values (rows NOBS+1..NXROW of
// `outputs`, the equations' values, never rotated into a covariance matrix's frame), the total
// objective function and the group contributions, then a flush.
std::int32_t write_rrf_objectives(const KaldArray<double>& outputs, double total,
                                  std::span<const double> groups);

// The MPI build's record of a lambda-testing run, with its objective-function lines: a run with
// every output at the failure values has -1.11e35 on its output, total and group lines.
std::int32_t write_rrf_trial_record(std::int32_t index, std::string_view source,
                                    const KaldArray<double>& pval, const KaldArray<double>& modval);

}  // namespace kald

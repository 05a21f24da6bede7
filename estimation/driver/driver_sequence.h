// The estimation driver's sequence: entry, start-up, the initial model runs and the common
// exit. Later phases plug in after the initial runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// The driver as the entry calls it: 0 success, 1 or 2 failure with the message in
// `kalddata.errmsg`, -1 stopped at once through the stop file.
void run_estimation_driver(std::int32_t& ifail, std::string_view version, std::string_view title);

}  // namespace kald

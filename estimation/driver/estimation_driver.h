// The estimation driver as the entry calls it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// Runs the estimation on the master from `kalddata`: 0, 1 or 2 with its message in
// `kalddata.errmsg`, -1 when the stop file stopped it at once. `version` is the program
// version text, `title` the text of /t.
void run_kald_(std::int32_t& ifail, std::string_view version, std::string_view title);

}  // namespace kald

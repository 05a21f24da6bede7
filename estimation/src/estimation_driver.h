// The estimation driver as the entry calls it.
//
// Stand-in until the driver is built: it reports that no estimation can be made.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// Runs the estimation on the master from `kalddata`; fails with its message in
// `kalddata.errmsg`. `version` is the program version text, `title` the text of /t.
void run_kald_(std::int32_t& ifail, std::string_view version, std::string_view title);

}  // namespace kald

#pragma once

#include <cstdint>
#include <string_view>

// The estimation control-file reader.

namespace kald {

// Reads the control file `name` into `kalddata`. `restart` is the restart switch (0 none, 1 /r,
// 2 /j, 3 /s, 4 /d, 5 /i, 6 /ii); `p1start` and `fswitch` are the /p1 and /f flags. A slave
// (`qorslave`) stops after the model input and output files and the /f checks. Every weight is
// squared at the end, and the file is closed. Flag 1 with the message in `kalddata.errmsg` on
// failure.
void read_kald_data_(std::int32_t& ifail, std::int32_t restart, std::int32_t p1start,
                     std::int32_t fswitch, std::string_view name);

}  // namespace kald

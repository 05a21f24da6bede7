#pragma once

#include <cstdint>
#include <string_view>

// The estimation control-file reader.

namespace kald {

// Reads the control file `name` into `kalddata`: the first line, the control data, the optional
// sections before the parameter groups and the parameter groups header. `restart` is the
// restart switch (0 none, 1 /r, 2 /j, 3 /s, 4 /d, 5 /i, 6 /ii); `p1start` and `fswitch` are the
// /p1 and /f flags. Flag 1 with the message in `kalddata.errmsg` on failure.
//
// The sections from the parameter groups on are not read yet: a flag of 0 means that the reading
// stopped at the parameter groups header, which is then in `kalddata.cline`. Method sections
// ("* aut", "* singular", "* lsqr", "* sens", "* svd assist") are refused as not yet supported.
void read_kald_data_(std::int32_t& ifail, std::int32_t restart, std::int32_t p1start,
                     std::int32_t fswitch, std::string_view name);

}  // namespace kald

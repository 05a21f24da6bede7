// Start-up of SVD-assisted estimation: the base control file and the base Jacobian named in the
// "* svd assist" section are read into `svd_parm_data`, checked against the super case, and the
// weighted base Jacobian is loaded with the base parameter scale factors applied.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// Opens the existing file `file` for reading as a byte stream on `iunit`; ifail 0, or the
// non-zero open status. No message.
void open_jacobian_(std::int32_t& ifail, std::int32_t iunit, std::string_view file);

// `scaladj` is `svda_scaladj` in and out (4 under base bound scaling, 0 with an external
// definition); `islave` 1 reads only what "veltra.tpl" needs; `isupbound` 1 when the super case
// asked for bound scaling. ifail 1 with the message in `kalddata.errmsg`; whatever was allocated
// stays for the caller's `svda_deallocate_`.
void initialise_base_(std::int32_t& ifail, std::int32_t& scaladj, std::int32_t islave,
                      std::int32_t isupbound);

}  // namespace kald

/*
 * Fails each call with flag 1 and a fixed message in `kalddata.errmsg`, ignoring both text
 * arguments.
 */
#include "estimation_driver.h"

#include "kalddata.h"

namespace kald {

void run_kald_(std::int32_t& ifail, std::string_view, std::string_view) {
  kalddata.errmsg =
      "Estimation is not yet available in this build: the control file was read and checked, "
      "but no model run was made.";
  ifail = 1;
}

}  // namespace kald

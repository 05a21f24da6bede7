/*
 * Passes the entry's call on unchanged to `run_estimation_driver`, which sets `ifail`.
 */
#include "estimation_driver.h"

#include "driver_sequence.h"

namespace kald {

void run_kald_(std::int32_t& ifail, std::string_view version, std::string_view title) {
  run_estimation_driver(ifail, version, title);
}

}  // namespace kald

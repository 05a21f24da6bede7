// The messages between the master and a slave: the start-up header's version, the run command
// with its four run integers and SVD-assist block, and the failure values a slave returns in
// place of model outputs.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// Program version of the start-up header (eight characters, blank-padded on the wire).
inline constexpr std::string_view wire_version = "17.0";
inline constexpr std::string_view mpi_wire_version = "14.02";

// The version this process announces and expects: that of its build.
std::string_view own_wire_version();

// Run commands.
inline constexpr std::int32_t command_stop = 0;
inline constexpr std::int32_t command_run = 1;
inline constexpr std::int32_t command_new_definition = 2;

// Failure values, each sent nobs times in place of the observation vector.
inline constexpr double sentinel_output_failure = -1.01e300;
inline constexpr double sentinel_instruction_failure = -1.01e297;
inline constexpr double sentinel_command_out_of_range = -1.01e299;
inline constexpr double sentinel_rereferencing_off = -1.1e298;

// The four run integers that follow the parameter vector.
struct RunIntegers {
  std::int32_t command_number = 1;  // model command line (from 1)
  std::int32_t rereferencing = 0;   // -1 reference run ("r_"), 1 re-referenced run ("d_"), 0
  std::int32_t derforgive = 0;      // 1: a derivative run under DERFORGIVE
  std::int32_t noptmax_m3 = 0;      // 1 when NOPTMAX is -3
};
static_assert(sizeof(RunIntegers) == 16);

// Sends the SVD-assist block of a command 2 from `svd_parm_data` to slave node `node`.
void send_svd_block(std::int32_t node, std::int32_t npar);

// Receives the SVD-assist block into `svd_parm_data`; `last_nregadjpar` takes the block's own
// value, which serves this command only. Data that would size memory beyond the slave's own
// case is a fatal stop.
void receive_svd_block(std::int32_t npar, std::int32_t& last_nregadjpar);

}  // namespace kald

// Shared blocks of the model interface: run counters, stop requests and the slave's first-run
// flag.
#pragma once

#include <cstdint>

namespace kald {

// `modcal`(1): model runs of the estimation so far; (2): model runs made through `model_` in
// this process (1 during the first, when the instruction item tables are filled); (3): calls of
// the external derivatives command. Element 0 is spare.
inline std::int32_t modcal[4] = {0, 0, 0, 0};

// Stop request left for the callers of `stopress_` (1 or 2 stop, a negative value as read), and
// the value read from the stop file by the latest read.
inline std::int32_t sstop = 0;
inline std::int32_t wstop = 0;

// The slave's count of runs received without derivative forgiveness; 1 asks the instruction
// reader to check that every observation is read. It stays 0 in any other process.
inline std::int32_t mcall_not_df_flag = 0;

// Back to program start (tests run many cases in one process).
inline void reset_model_interface_state() {
  modcal[1] = modcal[2] = modcal[3] = 0;
  sstop = wstop = 0;
  mcall_not_df_flag = 0;
}

}  // namespace kald

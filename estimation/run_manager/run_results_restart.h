// The run results restart file (".prf"): while a batch runs with restart mode 1 or 2 every
// stored result is appended to it, and a batch restarted with mode 2 first takes back every
// complete result, so that those runs are not made again.
//
// Layout: sequential unformatted records; a header record holding the iteration, then per
// stored result a record holding the run number and a record of the nobs observation values.
// A run number that occurs more than once is taken from its last pair.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "run_register.h"

namespace kald {

// The restart step at the start of a batch of `nrun` runs with restart mode 1 (write) or 2
// (restore, then write); any other mode does nothing. `mode` (1..nrun: -1 unstarted, 0
// complete) and `ncomplete` take the restored runs, whose observation vectors go into the
// observation register; a run whose vector holds a failure value is made again; `obs_work`
// (1..nobs) is scratch. A file that cannot be written sets `restart_mode` to 0; one that cannot be
// read restores nothing; neither is an error. A register failure gives ifail 1 with the register's
// message. When the restored runs reach `nrefwait` (1 or more), `nrefwait` becomes 0.
void run_results_restart_step(int& ifail, int& restart_mode, int restart_unit, int iteration,
                              std::string_view restart_file, KaldArray<double>& obs_work, int nrun,
                              int nobs, int& nrefwait, KaldArray<std::int32_t>& mode,
                              int& ncomplete, run_register& obs_register);

// Appends the pair (run, obs(1..nobs)) to the restart file open on `restart_unit` and flushes
// it; 0, or 1 when a write fails.
[[nodiscard]] int append_run_result(int restart_unit, int run, const KaldArray<double>& obs,
                                    int nobs);

}  // namespace kald

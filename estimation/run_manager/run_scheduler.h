// The master run scheduler: one batch of model runs carried out on the slaves of the run manager,
// with its tables kept in `qorrun_data` between batches.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "run_register.h"

namespace kald {

// Carries out runs 1..nrun, whose parameter vectors wait in `parameters` and whose `runcom`,
// `run_reason` and `irefobs_runcom` the caller has set in `qorkald`; on return every run has
// its result in `observations`, unless a stop request ended the batch (ifail stays 0) or an
// error did (ifail 1, the text in `kalddata.errmsg`). `restart_mode` 1 writes the run results
// restart file `restart_file` on `restart_unit` and 2 first restores from it; it becomes 0 when
// the file cannot be written. `fail_count` (1..nrun) and `obs_work` (1..nobs) are work arrays.
// `nrefwait` leading runs are observation re-referencing runs, after which the master pauses.
void runmaster_(run_register& parameters, run_register& observations, std::int32_t nrun,
                std::int32_t& ifail, std::int32_t& restart_mode, std::int32_t restart_unit,
                std::int32_t iteration, std::string_view restart_file, std::int32_t unused,
                KaldArray<double>& obs_work, std::int32_t accept_failed, std::int32_t package_index,
                KaldArray<std::int32_t>& fail_count, std::int32_t nrefwait, double run_slow_fac);

// The node that gets the next run among nodes 1..highest, from the node tables of `qorpriv` and
// `qorrun_data`; 0 when none can take one. Gives nodes a duration estimate from their speed once
// some node has completed a run.
std::int32_t choose_node(std::int32_t highest);

// After a model failure on node k: holds the node back for some dispatches when more than one
// node is available.
void hold_back_node(std::int32_t k, std::int32_t highest);

// Waits at most `milliseconds` for a result of a busy node among 1..highest; with no node busy
// (the master waits for slaves) the whole time.
void tcpwait_(std::int32_t milliseconds, std::int32_t highest);

}  // namespace kald

// The run-manager primitives through which the estimation program hands model runs to slave
// processes and collects their results: start and end, the start-up header, new slaves, the
// dispatch of one run, polling, storing a result, culling, per-node timing, the slave's side of
// a run command and the fatal stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "run_manager_state.h"
#include "run_register.h"
#include "wire_protocol.h"

namespace kald {

// `word` is the argument of /h (host:port) or /m. A node limit of 1 or more selects TCP: an
// empty host makes this process the master, any host a slave. A limit below 1 selects MPI
// (`word` is then the slaves' directory stem); without an installed MPI channel the process ends
// with "STOP Compiled without MPI".
void qorinit_(std::string_view word, std::int32_t node_limit);

// Master: the header every slave receives. Slave: receives it into the four arguments.
void qorcast_(std::int32_t& npar, std::int32_t& nobs, std::int32_t& reserved, std::int32_t& svda);

// Accepts and logs pending slaves: `first` 1, `highest` the highest node number, `newest` the
// last node logged (-1 when none).
void qornode_(std::int32_t& first, std::int32_t& highest, std::int32_t& newest);

// Dispatches one run (`par` 1..npar) to node k.
void qorpush_(std::int32_t k, const KaldArray<double>& par, const RunIntegers& run);

// 1 results arrived (or node idle), 0 still running, -1 node not live.
std::int32_t qorstat_(std::int32_t k);

// Stores node k's result as run i in the registers and, when `restart` is not 0, appends it to
// the restart file open on `restart_unit`.
void qorstore_(std::int32_t k, std::int32_t i, run_register& parameters, run_register& observations,
               std::int32_t restart, std::int32_t restart_unit);

void qorcull_(std::int32_t k);
const NodeText& qortext_(std::int32_t k);
double qorwall_(std::int32_t k);
void putqorwall_(std::int32_t k, double duration);
double average_time_(double duration);

// Wall-clock seconds since 1970-01-01 00:00 UTC, to the millisecond, from the local calendar
// time and its offset from UTC.
double walltime_();
// Days from 1970-01-01 to the given calendar date, as `walltime_` counts them.
std::int64_t walltime_days(std::int64_t year, std::int64_t month, std::int64_t day);

// Slave: the next command. False for a stop; `ifail` 1 when "veltra.tpl" could not be
// rewritten (the message is in `kalddata.errmsg`).
bool qorget_(KaldArray<double>& par, std::int32_t& ifail, RunIntegers& run);
void qorput_(const KaldArray<double>& par, const KaldArray<double>& obs);

[[noreturn]] void qorfatal_(std::string_view message);
void qorfatal_ret_();

// The slave loop; fails with its message in `kalddata.errmsg`.
void runslave_(std::int32_t& ifail);

// Master: the statistics, the stop command to every live slave and the release of the state.
// Slave: closes the connection. In MPI mode the master first waits for every result still on
// its way, and only a master after its broadcast and a slave after its stop command finalise
// MPI; every other end leaves the process end to abort the job.
void qorfin_();

// Transfers of n values to or from a node, kept for callers outside the primitives.
void qorgetdoubles_(std::int32_t node, double* buffer, std::int32_t n);
void qorgetints_(std::int32_t node, std::int32_t* buffer, std::int32_t n);
void qorgetint_(std::int32_t node, std::int32_t& value);
void qorputdoubles_(std::int32_t node, const double* buffer, std::int32_t n);
void qorputints_(std::int32_t node, const std::int32_t* buffer, std::int32_t n);
void qorputint_(std::int32_t node, std::int32_t value);

}  // namespace kald

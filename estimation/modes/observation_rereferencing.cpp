/*
 * Plans, stores and reads back the model runs that supply reference outputs for derivatives, one
 * for each derivative command that needs its own. The table from reference_run_table ties
 * everything together: entry i is run i of the batch, so the same table must serve for storing the
 * runs and for reading their results. Reference runs therefore occupy the first places of a batch,
 * ahead of the others.
 */
#include "observation_rereferencing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kalddata.h"
#include "model_interface_state.h"
#include "optimisation_state.h"
#include "run_manager_state.h"
#include "stop_file.h"

namespace kald {

namespace {

constexpr std::int32_t reference_flag = -1;
constexpr std::int32_t reference_reason = -100;

// The derivative command of parameter p (1 when none is given).
std::int32_t derivative_command(std::int32_t p) {
  // A parameter outside the table and a command number below 1 both fall back to command 1.
  const KaldData& d = kalddata;
  const std::int32_t c = d.dercom.contains(p) ? d.dercom(p) : 1;
  return c < 1 ? 1 : c;
}

}  // namespace

// With several commands, command 1 gets no entry because the caller's own outputs serve it. If
// only command 3 of three has a parameter that owns a column, the table is {3} and its run is
// number 1. The table is empty when no such command is in use.
ReferenceRuns reference_run_table() {
  const KaldData& d = kalddata;
  ReferenceRuns runs;
  if (d.numcom <= 1) {
    runs.command.push_back(1);
    return runs;
  }
  for (std::int32_t c = 2; c <= d.numcom; ++c) {
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      if (owns_column(d.itrans(p)) && derivative_command(p) == c) {
        runs.command.push_back(c);
        // One parameter is enough; leaving here keeps each command to a single entry, in ascending
        // order.
        break;
      }
    }
  }
  return runs;
}

std::int32_t store_reference_runs(DriverState& state, const ReferenceRuns& runs) {
  for (std::int32_t i = 1; i <= runs.count(); ++i) {
    // All three tables are checked before run i is stored or tagged, so nothing is written outside
    // their bounds.
    if (!qorkald.runcom.contains(i) || !qorkald.irefobs_runcom.contains(i) ||
        !qorkald.run_reason.contains(i)) {
      kalddata.errmsg = "Parallel run management error: batch exceeds the run tables.";
      return 1;
    }
    // Every reference run uses the same current parameter values; only the command differs.
    if (store_run(state, i, kalddata.pval) != 0) return 1;
    qorkald.runcom(i) = runs.command[static_cast<std::size_t>(i - 1)];
    qorkald.irefobs_runcom(i) = reference_flag;
    qorkald.run_reason(i) = reference_reason;
  }
  return 0;
}

// Fills base with the outputs to difference parameter p against. With the table {2, 4}, a
// parameter of command 4 reads run 2, while one of command 1 or 3 has no run and gets a copy of
// `own`.
std::int32_t reference_base(DriverState& state, const ReferenceRuns& runs, std::int32_t p,
                            const KaldArray<double>& own, KaldArray<double>& base) {
  const KaldData& d = kalddata;
  std::int32_t run = 0;
  if (d.numcom <= 1) {
    run = 1;
  } else {
    const std::int32_t c = derivative_command(p);
    for (std::int32_t i = 1; i <= runs.count() && c >= 2; ++i) {
      if (runs.command[static_cast<std::size_t>(i - 1)] == c) run = i;
    }
  }
  if (run == 0 || run > runs.count()) {
    for (std::int32_t k = 1; k <= d.nobs && k <= own.upper() && k <= base.upper(); ++k) {
      base(k) = own(k);
    }
    return 0;
  }
  int flag = 0;
  retrieve_parallel_register_(flag, d.nobs, state.observations, run, base, d.obsregfile.view());
  return flag == 0 ? 0 : 1;
}

std::int32_t keep_reference_outputs(DriverState& state, const ReferenceRuns& runs,
                                    const KaldArray<double>& own) {
  const KaldData& d = kalddata;
  const auto nobs = static_cast<std::size_t>(std::max(0, d.nobs));
  const std::int32_t commands = std::max(1, d.numcom);
  state.reference_outputs.assign(nobs, 0.0);
  state.command_reference_outputs.assign(nobs * static_cast<std::size_t>(commands), 0.0);
  state.reference_commands.assign(static_cast<std::size_t>(commands), 0);
  state.reference_runs.assign(static_cast<std::size_t>(commands), 0);
  const auto column = [&](std::int32_t c, const KaldArray<double>& from) {
    for (std::size_t k = 1; k <= nobs && from.contains(static_cast<std::int32_t>(k)); ++k) {
      // Commands lie one after another in blocks of nobs: with 100 observations, output 5 of
      // command 3 is at index 204.
      state.command_reference_outputs[static_cast<std::size_t>(c - 1) * nobs + k - 1] =
          from(static_cast<std::int32_t>(k));
    }
  };
  // With a single command this block is filled from run 1 in the loop below instead.
  if (d.numcom > 1) column(1, own);
  KaldArray<double> outputs;
  if (!outputs.allocate(1, std::max(1, d.nobs), 0.0)) return 1;
  for (std::int32_t i = 1; i <= runs.count(); ++i) {
    const std::int32_t c = runs.command[static_cast<std::size_t>(i - 1)];
    if (c < 1 || c > commands) continue;
    int flag = 0;
    retrieve_parallel_register_(flag, d.nobs, state.observations, i, outputs, d.obsregfile.view());
    if (flag != 0) return 1;
    state.reference_commands[static_cast<std::size_t>(c - 1)] = 1;
    state.reference_runs[static_cast<std::size_t>(c - 1)] = i;
    column(c, outputs);
  }
  // The first block belongs to command 1. It always exists, since commands is at least 1.
  for (std::size_t k = 0; k < nobs; ++k)
    state.reference_outputs[k] = state.command_reference_outputs[k];
  return 0;
}

std::int32_t run_reference_runs_alone(DriverState& state) {
  const ReferenceRuns runs = reference_run_table();
  const std::int32_t n = runs.count();
  if (n == 0) return 0;
  if (std::int32_t f = store_reference_runs(state, runs); f != 0) return f;
  const std::string ending = "to obtain reference observations....";
  const std::string text = n == 1 ? "Runing model once " + ending
                                  : "Runing model " + std::to_string(n) + " times " + ending;
  std::printf("    %s\n", text.c_str());
  // Flushed so that the line is visible before the model runs begin.
  std::fflush(stdout);
  rmr_text("");
  rmr_text(" " + text);
  bool stop_two = false;
  // Passing n + 1 as first_tagged stops run_batch from resetting the commands and flags just
  // stored to those of ordinary runs.
  if (std::int32_t f = run_batch(state, n, reference_reason, stop_two, n + 1, 0,
                                 kalddata.irefobs_pause > 0 ? n : 0);
      f != 0) {
    return f;
  }
  stopress_(0);
  if (sstop == 1) return driver_stopped;
  // Stop value 2 is not an error here: the caller gets 0 and finds the request in
  // termination_code.
  if (sstop == 2) state.termination_code = 10;
  return 0;
}

}  // namespace kald

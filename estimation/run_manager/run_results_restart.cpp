#include "run_results_restart.h"

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

#include "file_opening.h"
#include "kalddata.h"
#include "sequential_records.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr double unread_value = -1.1e300;
constexpr double failure_threshold = -1e300;
constexpr int open_for_writing_message = 25;
constexpr int open_for_reading_message = 22;

bool open_restart_file(int unit, std::string_view letter, std::string_view file, int message) {
  int ifail = 0;
  ffopen_(ifail, -unit, letter, file, message, kalddata.cline);
  return ifail == 0;
}

std::span<double> values_of(KaldArray<double>& v, int n) {
  assert(n <= v.size());
  return {v.data(), static_cast<std::size_t>(n)};
}

void fill(KaldArray<double>& v, int n, double value) {
  for (double& x : values_of(v, n)) x = value;
}

int write_iteration(UnitTable& units, int unit, int iteration) {
  const std::int32_t header[] = {iteration};
  return write_record(units, unit, header);
}

int write_pair(UnitTable& units, int unit, int run, const KaldArray<double>& obs, int nobs) {
  if (nobs < 0 || nobs > obs.size()) return 1;
  const std::int32_t number[] = {run};
  if (write_record(units, unit, number) != 0) return 1;
  return write_record(units, unit,
                      std::span<const double>(obs.data(), static_cast<std::size_t>(nobs)));
}

bool holds_failure(KaldArray<double>& obs_work, int nobs) {
  for (const double v : values_of(obs_work, nobs)) {
    if (v < failure_threshold) return true;
  }
  return false;
}

// Takes the pairs of the file open on `unit` (its header already matched) into the register
// and the run states. A run number outside the batch cannot belong to it: the usable file ends
// there, as at a cut-off record. A run whose latest vector was cut short or holds failure values
// is made again: a failed first attempt whose retry had not come back is no result. 0, or 1
// when the register cannot be written.
int restore_pairs(int& ifail, int unit, KaldArray<double>& obs_work, int nrun, int nobs,
                  KaldArray<std::int32_t>& mode, int& ncomplete, run_register& obs_register) {
  UnitTable& units = kald_units();
  std::vector<bool> failed(static_cast<std::size_t>(nrun) + 1, false);
  for (;;) {
    std::int32_t number[1] = {0};
    if (read_record(units, unit, number) != ReadStatus::ok) break;
    const int r = number[0];
    if (r < 1 || r > nrun || !mode.contains(r)) break;
    fill(obs_work, nobs, unread_value);
    if (mode(r) != 0) {
      mode(r) = 0;
      ++ncomplete;
    }
    const bool cut_short = read_record(units, unit, values_of(obs_work, nobs)) != ReadStatus::ok;
    // A vector cut short is not a result: its partly read values are not kept.
    if (cut_short) fill(obs_work, nobs, unread_value);
    failed[static_cast<std::size_t>(r)] = holds_failure(obs_work, nobs);
    if (cut_short) break;
    store_parallel_register_(ifail, nobs, obs_register, r, obs_work, kalddata.obsregfile.view());
    if (ifail != 0) return 1;
  }
  for (int r = 1; r <= nrun; ++r) {
    if (!failed[static_cast<std::size_t>(r)] || mode(r) != 0) continue;
    mode(r) = -1;
    --ncomplete;
  }
  return 0;
}

}  // namespace

void run_results_restart_step(int& ifail, int& restart_mode, int restart_unit, int iteration,
                              std::string_view restart_file, KaldArray<double>& obs_work, int nrun,
                              int nobs, int& nrefwait, KaldArray<std::int32_t>& mode,
                              int& ncomplete, run_register& obs_register) {
  ifail = 0;
  if (restart_mode != 1 && restart_mode != 2) return;
  // Tables that cannot hold the batch would be indexed beyond their ends: no restart file then.
  const bool runs_fit = nrun == 0 || (mode.contains(1) && mode.contains(nrun));
  if (nobs < 0 || nobs > obs_work.size() || nrun < 0 || !runs_fit) {
    restart_mode = 0;
    return;
  }
  UnitTable& units = kald_units();

  if (restart_mode == 2 &&
      open_restart_file(restart_unit, "r", restart_file, open_for_reading_message)) {
    std::int32_t header[1] = {0};
    if (read_record(units, restart_unit, header) != ReadStatus::ok) header[0] = 0;
    if (header[0] == iteration) {
      if (restore_pairs(ifail, restart_unit, obs_work, nrun, nobs, mode, ncomplete, obs_register) !=
          0) {
        return;
      }
    }
    (void)units.close(restart_unit, true);
  }
  ifail = 0;

  if (restart_mode == 2 && nrefwait >= 1 && ncomplete >= nrefwait) nrefwait = 0;
  if (!open_restart_file(restart_unit, "w", restart_file, open_for_writing_message)) {
    ifail = 0;
    restart_mode = 0;
    return;
  }
  // Write failures only cost the restart: the batch itself goes on.
  (void)write_iteration(units, restart_unit, iteration);
  if (restart_mode == 2 && ncomplete != 0) {
    for (int r = 1; r <= nrun; ++r) {
      if (mode(r) != 0) continue;
      retrieve_parallel_register_(ifail, nobs, obs_register, r, obs_work,
                                  kalddata.obsregfile.view());
      if (ifail != 0) return;
      (void)write_pair(units, restart_unit, r, obs_work, nobs);
    }
  }
  (void)units.flush(restart_unit);
}

int append_run_result(int restart_unit, int run, const KaldArray<double>& obs, int nobs) {
  UnitTable& units = kald_units();
  if (write_pair(units, restart_unit, run, obs, nobs) != 0) return 1;
  return units.flush(restart_unit);
}

}  // namespace kald

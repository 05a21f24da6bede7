/*
 * Prepares parallel model runs: it opens the registers, reads the run management data, settles how
 * lambda runs are batched and sizes the tables of a batch. `start_parallel_runs` leaves the batch
 * setting in `state.batch_setting`, and `write_parallel_settings` must come later because it
 * reads, and may change, that value. A negative setting holds the number of parallel lambda runs
 * with its sign turned.
 */
#include "parallel_run_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "dates_and_waiting.h"
#include "file_opening.h"
#include "kalddata.h"
#include "run_clock.h"
#include "run_management_file.h"
#include "run_manager.h"
#include "run_manager_state.h"

namespace kald {

namespace {

// NUMLAM and PARLAM settle the lambda batch setting; 0 or 1 with the message.
std::int32_t settle_lambda_batches(DriverState& state, std::int32_t& parlam) {
  KaldData& d = kalddata;
  const bool from_file = parlam == -9999;
  if (from_file) {
    if (std::abs(d.numlam) == 1) {
      kalddata.errmsg =
          "If PARLAM is set to -9999 in the Parallel KALD run management file, NUMLAM in the "
          "control data section of the KALD control file must be set to a number whose absolute "
          "value is greater than one.";
      return 1;
    }
    // The sign moves from NUMLAM to PARLAM: NUMLAM 10 or -10 ends as numlam 10 and parlam -10.
    d.numlam = std::abs(d.numlam);
    state.parallel_lambdas = 1;
    parlam = -d.numlam;
  }
  // Stands before the early return so that a positive control-file value replaces the slow factor
  // in every case that gets this far.
  if (d.run_slow_fac_1 > 0.0) state.slow_fac = d.run_slow_fac_1;
  if (from_file || d.numlam >= 0) return 0;
  if (d.numlam == -1) {
    kalddata.errmsg =
        "If NUMLAM is set to less than zero in the KALD control file (which sets PARLAM to "
        "-9999) then it must be set to a number less than -1, as its absolute value indicates "
        "the number of parallelized lamdba search model runs.";
    return 1;
  }
  parlam = d.numlam;
  state.parallel_lambdas = 1;
  d.numlam = -d.numlam;
  return 0;
}

}  // namespace

std::int32_t open_run_register(DriverState& state) {
  int flag = 0;
  state.parameters.open(flag, register_kind::parameters, kalddata.parregfile.view());
  // The observation register is tried only after the parameter register has opened, so the flag
  // keeps the first failure.
  if (flag == 0) {
    state.observations.open(flag, register_kind::observations, kalddata.obsregfile.view());
  }
  return flag == 0 ? 0 : 1;
}

std::int32_t start_parallel_runs(DriverState& state) {
  KaldData& d = kalddata;
  std::int32_t npar = d.npar;
  std::int32_t nobs = d.nobs;
  std::int32_t reserved = 0;
  std::int32_t svda = d.svda;
  qorcast_(npar, nobs, reserved, svda);

  std::int32_t slaves = 0;
  std::int32_t filelist = 0;
  std::int32_t parlam = 1;
  std::int32_t runrepeat = 0;  // file-based slaves only
  int read_flag = 0;
  slavdat1_(read_flag, slaves, filelist, d.cline.span(), 1, parlam, runrepeat, state.slow_fac);
  if (read_flag != 0) {
    // The NUMLAM rules come first; the reading failure is reported after them.
    const std::string message(d.errmsg.trimmed());
    parlam = 1;
    if (settle_lambda_batches(state, parlam) != 0) return 1;
    d.errmsg = message;
    return 1;
  }
  if (settle_lambda_batches(state, parlam) != 0) return 1;

  std::fputs("\n", stdout);
  std::fflush(stdout);
  kaldwait_(6 * waitint);

  std::vector<file_slave> table;
  int flag = 0;
  // The record's name is never cut, whatever the length of the case name.
  slavdat2_(flag, slaves, table, d.cline.span(), case_file(".rmr"));
  if (flag != 0) return 1;
  int ignored = 0;
  // The result is ignored because there may be no old file to delete; the opening that follows
  // decides success.
  delfile1_(ignored, "jacob.runs", d.cline.span());
  ffopen_(flag, d.ijrf, "w", "jacob.runs", 6, d.cline.span());
  if (flag != 0) return 2;
  // Settled, and written to the record, once the record files are open and the starting
  // values rounded.
  state.batch_setting = parlam;
  return 0;
}

std::int32_t write_parallel_settings(DriverState& state) {
  std::int32_t parlam = state.batch_setting;
  // A starting lambda of zero rules out both setting 1 and lambda batches, so -10 becomes 2 here.
  // The new value reaches the state only after the settings have been written.
  if ((parlam == 1 || parlam < 0) && kalddata.rlambda1 == 0.0) parlam = 2;
  // The master's settings lines use neither the slave count nor the slave table.
  const std::vector<file_slave> table;
  int flag = 0;
  writslv2_(flag, 0, parlam, 0, table, kalddata.cline.span(), state.slow_fac);
  if (flag != 0) return 1;
  state.batch_setting = parlam;
  return 0;
}

std::int32_t batch_capacity_of_case() {
  const KaldData& d = kalddata;
  // Both end files count: a packet size of 100 with files 5 to 14 gives 10. The minimum of 2 below
  // does not apply to this case.
  if (d.noptmax == -3) return std::min(d.packetsize, d.parfile_end - d.parfile_start + 1);
  std::int32_t capacity = 0;
  bool always_2 = false;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    const std::int32_t t = d.itrans(j);
    if (t < 0 || d.scale(j) < -1.0e35) continue;
    const std::int32_t g = d.ipargp(j);
    // A parameter whose group number is out of range is counted with code 1.
    const std::int32_t f = (g >= 1 && g <= d.npargp) ? d.forcen(g) : 1;
    static constexpr std::int32_t runs[] = {0, 2, 1, 2, 4, 4};
    // Adds the runs for the parameter's derivative code; the clamp keeps the index within 1 to 5,
    // so the leading 0 is not used. Codes 1, 1, 2 add 2 + 2 + 1 = 5, and the code 2 among them
    // suppresses the extra run added further down.
    capacity += runs[std::clamp(f, 1, 5)];
    always_2 = always_2 || f == 2;
  }
  if (d.irefobs != 0) capacity += d.numcom > 1 ? d.numcom - 1 : 1;
  if (!always_2) capacity += 1;
  if (d.p1start != 0) capacity += 1;
  // With no adjustable parameter the sum can be as low as 1, which is raised to 2.
  return std::max(capacity, 2);
}

std::int32_t size_batch_tables(DriverState& state) {
  state.batch_capacity = batch_capacity_of_case();
  bool ok = true;
  for (KaldArray<std::int32_t>* a :
       {&qorkald.runcom, &qorkald.run_reason, &qorkald.irefobs_runcom, &state.fail_count}) {
    a->deallocate();
    // `allocate` comes before `&& ok` so that the remaining tables are still allocated after one
    // fails. All four share the index range 1 to batch_capacity and start at zero.
    ok = a->allocate(1, state.batch_capacity, 0) && ok;
  }
  if (ok) return 0;
  kalddata.errmsg = allocation_failure_message;
  return 1;
}

}  // namespace kald

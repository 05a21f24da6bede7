// The file-based run scheduler: one batch of model runs on slaves that share the master's file
// system and are reached only through signal files in their working directories.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "instruction_reader.h"
#include "kald_array.h"
#include "kalddata.h"
#include "run_management_file.h"
#include "run_register.h"
#include "template_writer.h"

namespace kald {

// What the driver asks of one batch. `kind` 1 is a batch of upgrade tests: fewer read attempts
// and failures per run, slave groups, and LAMFORGIVE.
struct file_batch {
  std::int32_t nrun = 0;
  std::int32_t kind = 0;
  std::int32_t restart_mode = 0;  // 0 none, 1 write, 2 restore then write; 0 when not writable
  std::int32_t restart_unit = 0;
  std::int32_t header = 0;
  Text200 restart_file;
};

// Per-run tables of the batch (index = run number; element 0 spare): status 0 pending, 99
// running, -99 complete; model failures so far; and, from the driver, the reason code that
// the model message file reports (none: 0 for every run).
struct file_run_tables {
  std::vector<std::int32_t> status;
  std::vector<std::int32_t> fail_count;
  std::vector<std::int32_t> reason;
};

// The registers and tables one batch works with.
struct file_run_context {
  instruction_set& set;
  template_tables& tables;
  run_register& parameters;
  run_register& observations;
};

// Carries out the batch: every run 1..nrun gets its outputs stored as that record of the
// observation register. `completed` is the driver's completion counter. A stop request ends the
// batch with ifail 0; failures give ifail 1 with the message in `kalddata.errmsg`.
void doruns_(int& ifail, file_batch& batch, std::int32_t& completed,
             std::vector<file_slave>& slaves, file_run_tables& runs, double slow_fac,
             std::int32_t runrepeat, file_run_context& context, std::span<char> cline);

// Writes the model input files of run `run` into the slave's directory from record `run` of the
// parameter register, which receives the values as written. A model input file that cannot be
// written sets `write_failure` (ifail stays 0); a template that cannot be opened, a value that
// does not fit its field and a register failure give ifail 1.
void pinwrit_(int& ifail, int& write_failure, int run, std::int32_t reason, const file_slave& slave,
              file_run_context& context, KaldArray<double>& parset, std::span<char> cline);

// Reads the outputs of run `run` from the slave's directory and stores them as record `run` of
// the observation register. `reading` 0 read, 1 try again later, 2 failed (the run is made
// again); a failure at the final attempt with the run's failures at `fail_limit` is ifail 1, as
// is a fault of the instruction set.
void poutrd_(int& ifail, int& reading, int final_attempt, int run, const file_slave& slave,
             std::int32_t fail_count, std::int32_t fail_limit, file_run_context& context,
             KaldArray<double>& obs, std::span<char> cline);

}  // namespace kald

// The restart data of an estimation: <case>.rst, rewritten at the top of every iteration with
// the driver's complete state, its copy <case>.jst one rewrite older, and the restart switches
// that resume a run from them. One list describes every record; the writer and the reader walk
// it alike, so that a quantity added to the driver's state is added once, in the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_state.h"
#include "optimisation_state.h"
#include "unit_table.h"

namespace kald {

// The header of the present run for `iteration`.
RestartHeader restart_header(std::int32_t iteration);

// Element types in the files: 4-byte integers (flags kept as bool are written as 0 or 1),
// 8-byte reals and fixed-width text, little-endian.
enum class RestartType { int32, flag, real, text };

struct RestartItem {
  std::string_view name;
  RestartType type = RestartType::int32;
  // Elements (characters for text), evaluated with the present settings.
  std::function<std::size_t()> length;
  // Storage of at least n elements; a reader may size it. nullptr when it cannot hold them.
  std::function<void*(std::size_t n, bool reading)> data;
};

struct RestartRecord {
  std::string_view name;
  std::function<bool()> condition;  // empty: always written
  std::vector<RestartItem> items;
  // Records that are not one fixed list of items write and read themselves on the unit:
  // write gives 0 or 1; read gives 0, 23 or 24 (the messages of a damaged or short file), or
  // -1 with its own message in `errmsg`.
  std::function<int(UnitTable&, int)> write;
  std::function<std::int32_t(UnitTable&, int)> read;
  // Checks of the saved settings once the record is read: 0, or -1 with the message.
  std::function<std::int32_t()> check;
  std::function<void()> before_write;
};

// Everything after the first record, in the order of the files.
std::vector<RestartRecord> restart_record_list(DriverState& state, OptimisationState& opt);

// The records of `list` that apply: 0, or 1 when a write fails.
int write_restart_records(UnitTable& units, int unit, const std::vector<RestartRecord>& list);

// The records of `list` into their places: 0, 23 (damaged, or written for other settings),
// 24 (the file ends early), or -1 with a check's message in `errmsg`.
std::int32_t read_restart_records(UnitTable& units, int unit,
                                  const std::vector<RestartRecord>& list);

// The compared fields of a saved header: 0, or 1 with the message (23, 138, 139, 148, 149 or
// the SVD-assist text). `with_compression` adds message 183 for a changed compression setting.
std::int32_t check_restart_header(const RestartHeader& saved, bool with_compression);

// The decision on a restart's saved first record, made once at start-up. What the run does
// next follows from the fields it leaves in `state` and `kalddata`: `restart_kind` 0 starts
// afresh (P1START 1 then repeats the initial /p1 batch with run-manager mode 2), 1 or 2 resumes.
// 0, or 1 with message 29.
std::int32_t decide_restart(DriverState& state, const RestartHeader& saved);

// Start-up at the run record's opening: a restart reads and checks the first record of
// <case>.rst and decides how to go on; a fresh run with restart data creates <case>.rst with the
// first record of iteration 0. 0, or 1 with the message.
std::int32_t start_restart_data(DriverState& state);

// On a restart with sensitivity re-use past iteration 1: the Jacobian of <case>.jac, checked
// against the present run, becomes the store that the first iteration's re-use takes from.
// 0, or 1 with the message.
std::int32_t check_restart_jacobian_file(DriverState& state);

// At the top of every iteration, right after `iteration_number` has been increased: on a
// restart the saved state is read back (the /j restart chooses between <case>.rst and
// <case>.jst by the iteration of <case>.jac); otherwise <case>.rst is copied to <case>.jst and
// rewritten with the present state. Nothing is done with "norestart" or NOPTMAX -3. 0, or 1
// with the message.
std::int32_t restart_data_at_iteration_top(DriverState& state, OptimisationState& opt);

// After the regularisation block of every iteration: <case>.rst gains the record of the weight
// factor (0 outside regularisation mode). 0, or 1 with message 10.
std::int32_t append_weight_factor_record(DriverState& state, double new_reg_weight_factor);

// End of a run that may not be resumed: <case>.rst keeps only the first record, its iteration
// negative. Skipped with "norestart", after NOPTMAX 0 and after a user stop. 0, or 1.
std::int32_t write_restart_mark(DriverState& state);

// After a switch to higher-order derivatives, when the lowest phi came from an earlier
// iteration: its parameters and model outputs become the current ones, with the record and
// screen lines that say so. 0, or 2 when the run record cannot be written.
std::int32_t restart_from_best_parameters(DriverState& state);

// `to` replaced by a copy of `from` through a temporary file beside it, so that `to` is always
// either the old or the new file whole. false when any step fails (`to` then unchanged).
bool copy_file_whole(const std::string& from, const std::string& to);

}  // namespace kald

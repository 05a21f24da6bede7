// What every optimisation iteration leaves behind: its header in the run record, the solver
// record, the run management record, the Jacobian run list and on the screen; the sensitivity
// table; the largest parameter changes; the interim residuals, parameter and Jacobian files of
// the iteration; and the lines of the two history files.
#pragma once

#include <cstdint>
#include <string>

#include "driver_state.h"
#include "kald_array.h"

namespace kald {

// The header at the top of an iteration (after `iteration_number` was raised), ending with the
// record flushed and the objective-history line: 0, or 2 with the message.
std::int32_t write_iteration_header(DriverState& state);

// The sensitivity file's heading of the iteration; `glued` adds the note on glued parameters.
std::int32_t write_sensitivity_header(const DriverState& state, bool glued);

// One line of the sensitivity table: parameter j with its sensitivity (already divided by the
// number of weighted items). 0, or 2 with message 10.
std::int32_t write_sensitivity_line(std::int32_t j, double sensitivity);

// " Testing parameter upgrades ....." on the run management record.
void announce_upgrade_testing();

// The interim residuals file (`name`, the case's ".rei" or a numbered copy) from `outputs`,
// headed as the outputs at the end of iteration `label` - 1 (or `label` when `as_given`).
std::int32_t write_interim_residuals(const std::string& name, std::int32_t label, int as_given,
                                     const KaldArray<double>& outputs);

// Largest changes from the values p to q, over the adjustable parameters that are not frozen.
struct ParameterChanges {
  double relative = 0.0;  // over all of them
  std::int32_t relative_parameter = 0;
  double relative_limited = 0.0;  // over the relative-limited ones
  std::int32_t relative_limited_parameter = 0;
  double factor = 0.0;  // over the factor- and absolute-limited ones
  std::int32_t factor_parameter = 0;
  double absolute[10] = {};  // per absolute limit index N (element N - 1)
  std::int32_t absolute_parameter[10] = {};
};

ParameterChanges largest_parameter_changes(const KaldArray<double>& p, const KaldArray<double>& q);

// The "Maximum ... change" lines on the record and the screen, the record flushed afterwards.
std::int32_t write_largest_changes(const ParameterChanges& changes);

// The files written when an iteration ends: with `improved` the optimised values and outputs
// take the current ones and the parameter value file is rewritten (and the Jacobian file from
// iteration 2 on); then the numbered copies the control file asks for. 0, or a failure flag.
std::int32_t write_end_of_iteration_files(DriverState& state, bool improved);

// The history files, when requested: the parameter line (the current values after the count of
// completed iterations) and the objective line (phi less prior information, prior information,
// phi). 0, or 2 with message 10.
std::int32_t write_parameter_history(std::int32_t count);
std::int32_t write_objective_history(std::int32_t count, double phi, double prior);

// True when the history files are requested.
bool history_files_requested();

// J^T Q J over all adjustable columns of the current Jacobian, kept for the final results.
void keep_normal_matrix(DriverState& state);

}  // namespace kald

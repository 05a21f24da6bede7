/*
 * Splits phi by observation group through `outputs_objective`, where -g selects group g and -999
 * the ungrouped prior information, either to print the parts or to store them in
 * `state.group_phi`.
 */
#include "phi_contributions.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "driver_state.h"
#include "kalddata.h"
#include "objective_function.h"
#include "predictive_mode.h"
#include "text_utilities.h"

namespace kald {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

}  // namespace

void write_group_contributions(const DriverState& state, DriverLines& lines) {
  const KaldData& d = kalddata;
  // Predictive analysis leaves out the prediction's group, and with it a single other group.
  const std::int32_t prediction_group = state.prediction_active != 0 ? prediction_group_index() : 0;
  // With two groups, one of them the prediction's, and no prior information, nothing is listed; a
  // single prior item brings the other group back.
  const bool groups = prediction_group == 0 || d.nobsgp > 2 || d.nprior > 0;
  for (std::int32_t g = 1; g <= d.nobsgp && groups; ++g) {
    if (g == prediction_group) continue;
    lines.both("('    Contribution to phi from observation group ',A,T62,': ',1PG12.5)",
               {quoted(d.obgnme(g).view()), outputs_objective(state.modval, -g)});
  }
  if (d.nprior > 0) {
    const double ungrouped = outputs_objective(state.modval, -999);
    // A value near -1e300 stands for no ungrouped prior information.
    if (ungrouped > -1.0e299) {
      lines.both("('    Contribution to phi from ungrouped prior information',T62,': ',1PG12.5)",
                 {ungrouped});
    }
  }
}

void note_group_phis(DriverState& state) {
  const KaldData& d = kalddata;
  // Both ends are checked, so an array not sized for the groups plus one slot is left untouched.
  if (!state.group_phi.contains(1) || !state.group_phi.contains(d.nobsgp + 1)) return;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g)
    state.group_phi(g) = outputs_objective(state.modval, -g);
  state.group_phi(d.nobsgp + 1) = d.nprior > 0 ? outputs_objective(state.modval, -999) : -1.0e300;
}

}  // namespace kald

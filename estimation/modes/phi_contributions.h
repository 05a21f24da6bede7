// The contributions of the observation groups and of the ungrouped prior information to phi,
// as the iteration header and the regularisation block of the run record list them.
#pragma once

namespace kald {

struct DriverState;
class DriverLines;

// The contribution of each observation group to phi (the prediction's group left out in
// predictive analysis) and that of the ungrouped prior information, to screen and record.
void write_group_contributions(const DriverState& state, DriverLines& lines);

// The objective function of each observation group for the current outputs and weights into
// `state.group_phi` (the ungrouped prior information after the last group, -1e300 without any),
// as the iteration header lists them; the regularisation block of the iteration reads them.
void note_group_phis(DriverState& state);

}  // namespace kald

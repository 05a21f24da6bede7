// Pieces of the SUPERLINK network step that its books rely on.
#pragma once

#include <vector>

struct main_var_struct;

// The per-junction volumes of the call into the run's totals: deliveries to the surface of
// overland outlets only, or of every junction under HIGH_HEAD_RELEASE (which also books the
// channel deliveries here), and the plain drains' inflow; the junction volumes are cleared.
void book_superlink_deliveries(main_var_struct& s);

// Node depths below 0.0001 m are raised to it before the solver runs.
void raise_dry_superlink_nodes(main_var_struct& s);

// A long-term network suspends between events once what it holds is small beside the rain.
bool superlink_network_suspends(const main_var_struct& s);

// Water that went into the pipes takes the same share of each cell's suspended sediment; the
// per-cell exchange volumes are booked and cleared. h_old: the depths before the solver.
void carry_sediment_into_pipes(main_var_struct& s, const std::vector<double>& h_old);

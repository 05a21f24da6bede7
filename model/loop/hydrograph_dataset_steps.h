#pragma once

// The dataset and profile lines of an output pass of the hydrograph step, after its text
// series: each writes to the files that start-up opened and returns at once when its output is
// not asked for.

struct main_var_struct;

// One step block into each open channel link/node dataset, in the order depth, sediment flux,
// discharge, velocity, stage. The sediment flux needs channel sediment transport only; the
// others need the explicit channel routing. Each file numbers its own steps from 0.
void write_channel_link_node_steps(main_var_struct& state);

// One step block into each open superlink dataset (flow, head, tile flow).
void write_superlink_link_node_steps(main_var_struct& state);

// One line of the permafrost temperature file (the header first, on the run's first pass):
// the time, the air temperature and the soil temperatures of cell 45 at the output depths.
// A grid of fewer than 45 active cells gives the time and the air temperature only. Nothing
// but the file is written.
void write_permafrost_profile(main_var_struct& state);

// One step of every channel constituent dataset: concentration, then mass, per constituent.
void write_contaminant_link_node_steps(main_var_struct& state);

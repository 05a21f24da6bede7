#pragma once

// The per-constituent datasets: overland concentration and mass grids of every contaminant and
// their channel link/node counterparts, opened at start-up, written at map (grid) and
// hydrograph (link/node) steps, and ended at the end of a run.

struct main_var_struct;
struct err_struct;

// With ALL_CONTAM_OUTPUT: the overland datasets with overland transport, the channel datasets
// with channel transport, then the soil counterpart, in that order. A grid dataset that cannot
// be created throws the opener's error record.
void main_write_open_constituentdatasets(main_var_struct& state, err_struct& err);

// Counts the contaminants (kind 1) into con_map_dataset_count and builds row j = 1..count of
// con_map_datasets: element 1 "<name>.conc" (object 5000 + (j - 1) x constituents, "conc_%02d"),
// element 2 "<name>.mass" (5001 + ..., "mass_%02d"). Element 0 and row 0 stay empty.
void OpenOvContamOutput(main_var_struct& state);

// The channel concentration and mass datasets "<name>.chan.conc" and "<name>.chan.mass" of the
// contaminants counted by OpenOvContamOutput, in con_ln_datasets rows 1..con_ln_dataset_count.
void OpenStContamOutput(main_var_struct& state);

// The soil column has no datasets of its own.
void OpenSoilContamOutput(main_var_struct& state);

// One step of the concentration, then the mass grid of each contaminant, at the elapsed minutes.
void write_constituent_map_steps(main_var_struct& state);

// The end records of every opened constituent grid and link/node dataset.
void end_constituent_datasets(main_var_struct& state);

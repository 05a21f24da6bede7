#pragma once

// The end-of-run dike and sediment sections of the summary file, the updated channel bed
// elevations and the per-node lateral sediment file.

#include <cstdint>
#include <cstdio>

struct main_var_struct;
struct err_struct;

// 100 (in - out) / in when in is above `threshold`, else 0: the balance error of every summary.
double balance_percent(double in, double out, double threshold);

// The cells where water crossed a dike low spot (DIKE_MAP or EMBANKMENT with a low-spot file).
void write_dike_overtopping(main_var_struct& state);

// The overland record's running totals per class from the cells' sediment volumes: eroded
// (negative), in suspension, deposited and exported at the outlet. Called before each report.
void sum_overland_sediment_totals(main_var_struct& state);

// The overland and channel sediment summaries, the lake sediment summary and
// "new_bed_elevations.txt", then the closing empty line of every run. False after reporting code
// 4000 when the bed-elevation file cannot be created.
bool write_sediment_summaries(main_var_struct& state, err_struct& err);

// FYSSI: appends one block of the run's lateral sediment inflow per node and class.
void write_lateral_sediment_file(main_var_struct& state);

// The event report's sediment sections: the overland summary (running totals) and the event's
// channel and lake sediment quantities.
void write_event_sediment_report(FILE* out, const main_var_struct& state);

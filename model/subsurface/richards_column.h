// The Richards soil column under every active cell: storage, start-up and the solver over one
// infiltration interval. Columns work in cm and hours; surface depths h are in m.
#pragma once

#include <cstdint>

struct main_var_struct;
struct err_struct;

// Creates the node tables (cells x max_nodes) and the solver's node work rows of this run,
// releasing any left by an earlier sizing; max_nodes is the soil-table reader's result.
void allocate_richards_columns(main_var_struct& s, int64_t max_nodes);

// Builds every column from the layered soil records and the node counts: contents, heads,
// parameters, the water-table node, conductivities; writes thi (long-term), avgks, totaldz,
// yes_exfil and the two initial volumes to the summary file. A column that would need more
// nodes than its allocation to reach the water table stops with 400 naming the cell.
void initialize_rich(main_var_struct& s, err_struct& err);

// Water in the column of cell i (cm of depth): content times spacing over nodes 1..count - 1,
// the bottom node being the column's boundary.
double richards_column_water(const main_var_struct& s, int64_t i);

// Relative saturation THETA / THETAS of the column of cell i over the soil-moisture depth:
// its nodes from the top, weighted by their spacing, up to the first whose summed spacing
// reaches soil_moist_depth. 0 for a column without soil nodes (fewer than 2).
double richards_relative_saturation(const main_var_struct& s, int64_t i);

// Advances every column over interval_seconds with adaptive sub-steps; updates THETA, PHEAD,
// h, fav (cm/h), infdep, inf_rich (m), bottomfav and gwrechage (cm), DIRECT_EVAP (cm) and the
// surface state bound_type. Returns the evapotranspired depth summed over the cells (m).
double richards_solver(main_var_struct& s, double interval_seconds, err_struct& err);

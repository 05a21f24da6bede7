// The canopy interception storage and coefficient of every cell at start-up.
#pragma once

class GISMTable;
struct err_struct;
struct main_var_struct;

// With interception on: `icep_stor` and `icep_coef` from the INTERCEPTION table, each replaced
// by its map where the map is given.
void Read_Interception(main_var_struct& s, err_struct& err, GISMTable& table);

// Start-up of the permafrost soil columns: the permafrost soil table, the node tables and the
// initial temperature profile of every permafrost cell.
#pragma once

#include <cstdint>

struct err_struct;
struct main_var_struct;
struct permalayered;
struct permafrost_links;
class GISMTable;
class soil_table_readers;

// perma_tem[i][k] of every cell i with permaf_mask above 0: the initial profile of its soil
// class interpolated linearly at the depth of node k, each node on the segment it lies in
// (the last segment extrapolates below the last point). U1 ends with the last cell's column.
// A class outside the table, or a profile of fewer than two points, stops with 400.
void init_permafrost_temperatures(const permalayered& soil, int64_t cell_count,
                                  const long* permaf_mask, const long* soil_class,
                                  double** perma_tem, double* U1, err_struct& err);

// With PERMAFROST_GIPL or MULTI_LAYER_INFIL_GIPL: GIPL_soiltype and the permafrost soil
// table from the mapping table, then the node tables and the initial temperatures.
void read_permafrost_soil(main_var_struct& s, err_struct& err, GISMTable& mtable,
                          soil_table_readers& readers);

// The run's permafrost tables as the water methods' kernels read them.
permafrost_links permafrost_links_of(main_var_struct& s);

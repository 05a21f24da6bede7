// What changes overland flow at particular cells: dikes with their low spots, wetlands and the
// overland boundary cells.
#pragma once

class GISMTable;
struct err_struct;
struct main_var_struct;

// The dike map into `dike_mask` and, when a low-spot file is named too, the low spots. Neither
// is read without a dike map.
void Read_Dikes(main_var_struct& s, err_struct& err);

// The wetland index map and records of the WETLAND_PROPERTIES table.
void Read_Wetlands(main_var_struct& s, err_struct& err, GISMTable& table);

// Boundary types and values of the cells from the OVERLAND_BOUNDARY table, with the rating
// curves of structure cells, and the boundary cells of an outer model's XY boundary input.
// With neither the table nor an outer model code 84 is stored for the driver's check after the
// reading stage.
void Read_OV_Boundary(main_var_struct& s, err_struct& err, GISMTable& table);

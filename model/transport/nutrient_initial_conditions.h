// First values of the nutrient states: overland, stream, groundwater and soil initial
// conditions from uniform values, the nutrient tables of the mapping-table files and maps.
#pragma once

#include <cstdint>

class GISMTable;
class nutr_main;
class nutr_st;
struct err_struct;
struct main_var_struct;

// What the option of an item selects (options 1 continuous map, 2 mapping table, 3 uniform
// value, 0 nothing). Each source returns false to end the reader; option 0 returns true.
template <class Uniform, class Table, class Map>
bool read_initial_condition_source(int32_t option, Uniform&& uniform, Table&& table, Map&& map) {
  switch (option) {
    case 3:
      return uniform();
    case 2:
      return table();
    case 1:
      return map();
    default:
      return true;
  }
}

// Overland items and the rain concentrations of the nutrient constituents. 119 and 80 are
// left pending and end the reader.
void ntr_ReadOVNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module);
// Stream items. 120, 80 and an unreadable stream map (400) are left pending; the reader goes on
// with the next item.
void ntr_ReadSTNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module);
// One stream item over the nodes of the stream links, node values at link * (max_nodes + 1) +
// node; the masses follow the concentrations unless conc_only.
void ntr_do_st_read_constituent(err_struct& err, GISMTable& table, int32_t option, const char* name,
                                long links, long max_nodes, const long* nodes_per_link,
                                double value, const long* link_type, double* conc, double* mass,
                                double* const* area, const double* node_spacing, long table_read,
                                const char* file_name, long conc_only);
// Both readers, overland first.
void ntr_ReadNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module);
// Groundwater nutrient concentrations from the three groundwater tables.
void ntr_ReadGWNtrInit(main_var_struct& s, GISMTable& table);
// Soil pools, half-saturation and sorption tables; every pool's top layer is then scaled by
// 1000.
void ntr_ReadDLVSoils(main_var_struct& s, GISMTable& table, nutr_main& module);
// destination[i][layer] = source[i] for i = 1..cells.
void copy_soil_array(const double* source, double* const* destination, long layer, long cells);
// Stream species masses from their concentrations; a node without water holds nothing.
void ntr_put_st_conc_to_mass(nutr_st& st);

// The surface storages of the overland grid at start-up: the overland lakes and the depression
// retention depth of every cell.
#pragma once

class GISMTable;
struct err_struct;
struct main_var_struct;

// The lake map, the lake records (largest id + 1, owned by the record) and the lake file; each
// lake's volume becomes the water above its cells at the initial level. A lake cell above its
// lake's level stops start-up with 400.
void Read_Overland_Lakes(main_var_struct& s, err_struct& err);

// `retent_dep` in metres from the retention map, the RETENTION table (both in mm) or one
// uniform depth in mm; 0 without any.
void Read_Retention_Depth(main_var_struct& s, err_struct& err, GISMTable& table);

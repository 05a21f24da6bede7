#pragma once

struct main_var_struct;
struct err_struct;

// The state a later run can start from, written at the end of a run without errors.

// One line per written channel node to the depth and discharge hotstart files opened at
// start-up. With channel lakes, flooded links and nodes beyond a link's node count are written
// (and left) dry at their bed with zero discharge.
void write_channel_hotstart(main_var_struct& s);

// "hotstart_file" with the groundwater heads of a groundwater run; false, after issuing error
// 4000, when it cannot be written (the end-of-run step stops there).
bool write_groundwater_hotstart(main_var_struct& s, err_struct& err);

// The overland-depth and soil-moisture maps their cards name; a map that cannot be written is
// skipped with a message. The start-up's hotstart input handles are closed first, so a run can
// overwrite the map it started from.
void write_overland_hotstart(main_var_struct& s);
void write_soil_moisture_hotstart(main_var_struct& s);

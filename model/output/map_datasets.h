#pragma once

// The grid datasets of the map kinds: opened with their headers at start-up, ended once after
// the last step and closed with the run's files.

struct main_var_struct;
struct err_struct;

// Opens the dataset of every requested map kind, the snow-depth dataset and the
// snow-temperature dataset. A dataset file that cannot be created throws the error record of
// the opener (code 59).
void main_mapwrite_startfiles(main_var_struct& state, err_struct& err);

// The end records of the open map-kind datasets ("ENDDS\n", or the int64 210 when binary); none
// unless the maps are datasets, and none with the drain form of channel routing.
void end_map_datasets(main_var_struct& state);

// Closes the map-kind datasets in the order of the close list: kinds 0, 1, 15, 6, 2, 12, 13,
// 3, 4, 5, 7, 8, 9.
void close_map_datasets(main_var_struct& state);

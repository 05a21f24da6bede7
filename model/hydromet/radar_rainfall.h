// Radar rainfall: every active model cell takes the rate of the radar cell that contains its
// centre, one radar grid per rainfall period.
#pragma once

#include <cstdint>

struct radar_container;
struct main_var_struct;
struct err_struct;
class replace_io;

// Centre of model cell (row, column), both from 1.
void XYfromIJ(double north, double west, int64_t row, int64_t col, double& x, double& y,
              double cell_size);
// Radar cell (I from the top row, J from the west column, both from 0) of a point; points
// above or west of the grid clamp to 0, points below or east of it give indices past the end.
void IJfromXY(double top, double left, double x, double y, int64_t& i, int64_t& j,
              double cell_size);

// Copies the model grid into the container and creates its cell index.
void SetupVESKADataForRadar(radar_container& radar, main_var_struct& s);
// 0, or -1 when the file does not open. A header of fewer than one column or row throws 400.
int64_t ReadRadarHeader(radar_container& radar, const char* file, replace_io& rio, err_struct& err);
// Maps every active cell of `cell_numbers` (rows and columns from 1) to its radar cell;
// throws -1 when the header cannot be read and 102 when a cell lies outside the radar grid.
void SetupRadarMapping(const char* file, radar_container& radar, long* const* cell_numbers,
                       replace_io& rio, err_struct& err);
// Reads one radar grid (in/h, or mm/h with `radar_mm`) into the container: 0, or -1 when the
// file does not open or does not match the mapped grid (the previous grid stays, with a
// warning) or a value does not read.
int64_t ReadRadarPrecip(const char* file, radar_container& radar, int64_t radar_mm,
                        replace_io& rio);
// The model rainfall of every active cell from the radar grid.
void PutRadarPrecipToGrid(radar_container& radar);

// Gridded ASCII weather: a list of path stems, each naming eight grid files of one hour, and
// the mapping of model cells onto the weather grids.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hmet_record.h"

struct err_struct;

// The model grid the weather grids are sampled for, and where the per-cell values go (one per
// active cell, from index 1).
struct hmet_model_grid {
  double west = 0.0;   // x of the west edge
  double north = 0.0;  // y of the north edge
  double cell = 0.0;   // cell size
  long rows = 0;
  long cols = 0;
  long cells = 0;
  long** mask = nullptr;  // [row][col] -> active cell number, 0 outside
  double* direct = nullptr;
  double* diffuse = nullptr;
  double* cloud = nullptr;
  double* temper = nullptr;
  double* rh = nullptr;
  double* pres = nullptr;
  double* vel = nullptr;
};

// Where a weather grid lies: its lower-left corner (xg, yg), its cell size cg and its size.
struct weather_grid_frame {
  double yg = 0.0;
  double xg = 0.0;
  double cg = 0.0;
  long grid_rows = 0;
  long grid_cols = 0;
};

// 0-based column of the weather grid under the centre of model cell (i, j), clamped.
long X_from_I(long i, long j, const hmet_model_grid& model, const weather_grid_frame& grid);
// 0-based row, counted from the top, of the weather grid under the centre of (i, j), clamped.
long Y_from_J(long i, long j, const hmet_model_grid& model, const weather_grid_frame& grid);
// Distance between the cell centre and the chosen grid cell's corner; prints an error line
// when it exceeds 1.3 grid cells. Never stops the run.
double Check_XY_Error(long i, long j, const hmet_model_grid& model, const weather_grid_frame& grid,
                      long X, long Y);

// The list of gridded ASCII weather hours.
class gridded_hmet_reader {
 public:
  // Scans the list for its dates and count, then rewinds it.
  int64_t scan(FILE* list, bool quiet, hmet_values& v, hmet_file_facts& facts, err_struct& err);
  // Reads the next hour's grids and samples them for the model grid; -1 at the end, else 1.
  int64_t read(FILE* list, int64_t call_number, hmet_values& v, const hmet_model_grid& model,
               err_struct& err);
};

#pragma once

// Terrain shading: for each hour of a day, which cells lie in the shadow of the terrain.
// The grid is the cell-number map (rows 1..rows from north, columns 1..cols from west, 0
// outside the watershed) with elevations per cell number.

#include <cstdint>

struct shading_grid {
  long** mask = nullptr;
  const double* elev = nullptr;
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t cells = 0;
  double cell_size = 0.0;
};

// Fills hours 0 to 23 of `shaded` (cells 1..N, 24 flags each); returns the shaded percentage
// of hour 23.
double Calculate_HOURLY_Shaded_Raster(bool** shaded, const shading_grid& grid,
                                      double latitude_degrees, double declination);
// Fills one hour; returns the shaded percentage of the active cells.
double Calculate_Shaded_Raster(bool** shaded, const shading_grid& grid, double zenith,
                               double azimuth, int64_t hour);
// 1.0 when the terrain shades the cell at row i, column j, else 0.
double Direction_Shading(const shading_grid& grid, int64_t i, int64_t j, double zenith,
                         double azimuth);
void Find_Position_Based_on_Angle(double azimuth, double& row_step, double& col_step,
                                  double& length);
// Offsets of the two cells around step n of the march and the horizontal distance in cells;
// returns the interpolation fraction.
double Find_Next_Cell_at_Angle(int64_t n, double row_step, double col_step, int64_t& a, int64_t& b,
                               int64_t& a2, int64_t& b2, double& distance);
int64_t Closest_Neighbor_Int(double x);
double Determine_Point_Elevation(const shading_grid& grid, int64_t r1, int64_t c1, int64_t r2,
                                 int64_t c2, double fraction);
// Height of the sun ray above its start after a horizontal distance.
double Calculate_Sun_Elevation(double zenith, double distance);

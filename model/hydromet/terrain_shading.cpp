/*
 * Marks, for each hour of a day, the grid cells that terrain hides from the sun. The hour's zenith
 * and azimuth come from the sun geometry functions; from each active cell a march then steps
 * towards the sun and compares the ground with the height of the sun's ray. Terrain above the ray
 * ends the march as shaded, while reaching the grid's border ends it as sunlit. Cells are numbered
 * from 1, row by row, in the mask, and that number indexes both the elevations and the shading
 * flags.
 */
#include "terrain_shading.h"

#include <cmath>
#include <cstdio>

#include "sun_geometry.h"

namespace {

// The march directions use their own value of pi; the ray height the sun-angle value.
constexpr double kPiMarch = 3.141592654;
constexpr double kPiSun = 3.14159265;

bool inside(const shading_grid& g, int64_t r, int64_t c) {
  return r >= 1 && r <= g.rows && c >= 1 && c <= g.cols;
}

}  // namespace

double Calculate_HOURLY_Shaded_Raster(bool** shaded, const shading_grid& grid,
                                      double latitude_degrees, double declination) {
  double percent = 0.0;
  for (int64_t h = 0; h < 24; ++h) {
    const double omega = Hour_Angle(static_cast<double>(h));
    const double zenith = Sun_Zenith_Angle(latitude_degrees, omega, declination);
    const double azimuth = Sun_Azimuth_Angle(latitude_degrees, omega, declination);
    percent = Calculate_Shaded_Raster(shaded, grid, zenith, azimuth, h);
  }
  // This is the shaded percentage of hour 23, the last one marched.
  return percent;
}

double Calculate_Shaded_Raster(bool** shaded, const shading_grid& grid, double zenith,
                               double azimuth, int64_t hour) {
  if (hour < 0 || hour > 23) return 0.0;
  int64_t k = 0;
  int64_t count = 0;
  for (int64_t i = 1; i <= grid.rows; ++i) {
    for (int64_t j = 1; j <= grid.cols; ++j) {
      if (grid.mask[i][j] <= 0) continue;
      ++k;
      // The running count must equal the mask's number, because flags are written by the count and
      // elevations read by the mask. A mismatch is reported and the run continues.
      if (k != grid.mask[i][j])
        std::fputs("\nError With 'Calculate_Shaded_Raster' function!!", stdout);
      // Keeps the write inside the rows for the grid's cells.
      if (k > grid.cells) continue;
      bool& flag = shaded[k][hour];
      flag = false;
      // With the sun below the horizon the cell is dark whatever the terrain, so the march is
      // skipped.
      if (zenith > 1.570796325) {
        flag = true;
      } else if (Direction_Shading(grid, i, j, zenith, azimuth) > 0.9) {
        flag = true;
      }
      if (flag) ++count;
    }
  }
  return grid.cells > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(grid.cells)
                        : 0.0;
}

double Direction_Shading(const shading_grid& grid, int64_t i, int64_t j, double zenith,
                         double azimuth) {
  const double start = grid.elev[grid.mask[i][j]];
  double terrain = 0.0;
  double dr = 0.0, dc = 0.0, length = 0.0;
  for (int64_t n = 1;; ++n) {
    // The step depends on the azimuth alone, so one calculation serves the whole march.
    if (n == 1) Find_Position_Based_on_Angle(azimuth, dr, dc, length);
    int64_t a = 0, b = 0, a2 = 0, b2 = 0;
    double cells_away = 0.0;
    const double fraction = Find_Next_Cell_at_Angle(n, dr, dc, a, b, a2, b2, cells_away);
    const double distance = cells_away * grid.cell_size;
    if (azimuth > 2.0 * kPiMarch || azimuth < 0.0) return 0.0;
    const int64_t r1 = i + a, c1 = j + b;
    // Stopping one cell short of the edge keeps the second cell, at most one row and column
    // further, inside the grid.
    if (r1 < 2 || r1 > grid.rows - 1 || c1 < 2 || c1 > grid.cols - 1) return 0.0;
    // Over an inactive cell the last reading stays. The ray does not sink with distance while the
    // sun is up, so a reading that failed to reach it earlier cannot do so now.
    if (grid.mask[r1][c1] > 0) {
      terrain = Determine_Point_Elevation(grid, r1, c1, i + a2, j + b2, fraction);
    }
    if (terrain > start + Calculate_Sun_Elevation(zenith, distance)) return 1.0;
    // Bounds the march even when the step is 0 and the position never changes.
    if (n > grid.cells) return 0.0;
  }
}

void Find_Position_Based_on_Angle(double a, double& row_step, double& col_step, double& length) {
  constexpr double pi = kPiMarch;
  constexpr double tol = 1e-4;
  struct exact {
    double angle, row, col;
  };
  // Rows grow southward and columns eastward, so north is row -1. The table covers the multiples
  // of pi/4, which the strict comparisons below leave out.
  static constexpr exact kExact[] = {{0.0, -1, 0},        {pi / 4, -1, 1},      {pi / 2, 0, 1},
                                     {3 * pi / 4, 1, 1},  {pi, 1, 0},           {5 * pi / 4, 1, -1},
                                     {3 * pi / 2, 0, -1}, {7 * pi / 4, -1, -1}, {2 * pi, -1, 0}};
  row_step = 0.0;
  col_step = 0.0;
  bool found = false;
  for (const exact& e : kExact) {
    if (std::fabs(a - e.angle) < tol) {
      row_step = e.row;
      col_step = e.col;
      found = true;
      break;
    }
  }
  if (!found) {
    found = true;
    // One axis moves a whole cell and the other the tangent, at most 1: an azimuth of pi/6 gives
    // row -1 and column 0.577.
    if (a > 0 && a < pi / 4) {
      row_step = -1;
      col_step = std::tan(a);
    } else if (a > pi / 4 && a < pi / 2) {
      row_step = -std::tan(pi / 2 - a);
      col_step = 1;
    } else if (a > pi / 2 && a < 3 * pi / 4) {
      row_step = std::tan(a - pi / 2);
      col_step = 1;
    } else if (a > 3 * pi / 4 && a < pi) {
      row_step = 1;
      col_step = std::tan(pi - a);
    } else if (a > pi && a < 5 * pi / 4) {
      row_step = 1;
      col_step = -std::tan(a - pi);
    } else if (a > 5 * pi / 4 && a < 3 * pi / 2) {
      row_step = std::tan(3 * pi / 2 - a);
      col_step = -1;
    } else if (a > 3 * pi / 2 && a < 7 * pi / 4) {
      row_step = -std::tan(a - 3 * pi / 2);
      col_step = -1;
    } else if (a > 7 * pi / 4 && a < 2 * pi) {
      row_step = -1;
      col_step = -std::tan(2 * pi - a);
    } else {
      found = false;
    }
  }
  if (!found) {
    std::puts("\n\n\n\nERROR IN FINDING THE NEXT CELL, THE ANGLE IS RIDONKULOUS!!!!!!!!!!!!!!! ");
    std::fputs("Please Fix and Start Over!!!   ", stdout);
  }
  length = std::sqrt(row_step * row_step + col_step * col_step);
}

double Find_Next_Cell_at_Angle(int64_t n, double row_step, double col_step, int64_t& a, int64_t& b,
                               int64_t& a2, int64_t& b2, double& distance) {
  const double x = static_cast<double>(n) * row_step;
  const double y = static_cast<double>(n) * col_step;
  distance = std::sqrt(x * x + y * y);
  // The ray passes between two cells: the nearer is (a, b), the other (a2, b2), and the fraction
  // is the offset from the nearer. Step 2 at -1 and 0.577 reaches (-2, 1.155), so the cells are
  // (-2, 1) and (-2, 2) with fraction 0.155.
  a = Closest_Neighbor_Int(x);
  b = Closest_Neighbor_Int(y);
  a2 = a;
  b2 = b;
  double fraction = 0.0;
  const double dx = std::fabs(x - static_cast<double>(a));
  const double dy = std::fabs(y - static_cast<double>(b));
  // An offset up to 0.01 counts as hitting the cell's centre, and the second cell stays equal to
  // the first.
  if (dx > 0.01) {
    a2 = x > static_cast<double>(a) ? a + 1 : a - 1;
    fraction = dx;
  }
  if (dy > 0.01) {
    b2 = y > static_cast<double>(b) ? b + 1 : b - 1;
    if (dy > fraction) fraction = dy;
  }
  return fraction;
}

int64_t Closest_Neighbor_Int(double x) {
  const double magnitude = std::fabs(x);
  const double whole = std::trunc(magnitude);
  // Halves round towards zero, with a small margin for rounding error: 2.5 gives 2, and -2.7 gives
  // -3.
  const int64_t result = static_cast<int64_t>(whole) + (magnitude - whole > 0.5001 ? 1 : 0);
  return x < 0.0 ? -result : result;
}

double Determine_Point_Elevation(const shading_grid& grid, int64_t r1, int64_t c1, int64_t r2,
                                 int64_t c2, double fraction) {
  const auto elevation_at = [&](int64_t r, int64_t c) {
    if (!inside(grid, r, c) || grid.mask[r][c] < 1 || grid.mask[r][c] > grid.cells) return -9999.0;
    return grid.elev[grid.mask[r][c]];
  };
  const double first = elevation_at(r1, c1);
  const double second = elevation_at(r2, c2);
  if (first < -999.9 && second < -999.9) return 99999999.99;
  // With one elevation absent the other stands in unweighted, so the -9999 marker never enters the
  // interpolation.
  if (first < -999.9) return second;
  if (second < -999.9) return first;
  if (fraction > 1.0) {
    std::puts("WE HAVE AN ERROR IN THE ELEVATION FINDER!!!!!!!!!!!!!!!!!!");
    return first;
  }
  // Elevations 100 and 120 with fraction 0.155 give 103.1.
  return first + (second - first) * fraction;
}

double Calculate_Sun_Elevation(double zenith, double distance) {
  constexpr double pi = kPiSun;
  constexpr double half = 1.570796325;
  constexpr double quarter = 0.7853981625;
  constexpr double tol = 0.001;
  if (zenith < 0.0 || zenith > pi) {
    std::fputs("We have an Issue with the Zenith Angle, Please Fix!!!!     ", stdout);
    return 0.0;
  }
  // With the sun overhead the ray is higher than any terrain; this also avoids dividing by a
  // tangent of 0.
  if (std::fabs(zenith) < tol) return 999999999.9;
  if (std::fabs(zenith - quarter) < tol) return distance;
  if (std::fabs(zenith - half) < tol) return 0.0;
  if (std::fabs(zenith - 3.0 * quarter) < tol) return -distance;
  if (std::fabs(zenith - pi) < tol) return -999999999.9;
  if (zenith < quarter) return distance / std::tan(zenith);
  // The same ratio as above by the complementary angle, which keeps the tangent small near the
  // horizon: a zenith of 60 degrees and a distance of 100 give 57.7.
  if (zenith < half) return distance * std::tan(half - zenith);
  if (zenith < 3.0 * quarter) return -distance * std::tan(zenith - half);
  return -distance / std::tan(pi - zenith);
}

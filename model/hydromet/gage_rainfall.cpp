/*
 * Turns the gage rates of one rainfall period into a rate for each active cell. The nearest-gage
 * method takes two steps: find_neighbor fills a table of gage numbers, and thiess_rain then looks
 * rates up in it for each period. inv_dist_rain needs no table and measures the distances anew on
 * each call. Gages, cells, rows and columns all count from 1.
 */
#include "gage_rainfall.h"

#include <cmath>
#include <cstdio>

#include "parallel_work.h"

namespace {

constexpr double kSearchStart = 1000000.0;
// Lower than the search start, so a cell that found no gage at all, still at 1,000,000, also fails
// the test.
constexpr double kNoUsableGage = 900000.0;

double centre_x(double west, int64_t col, double cell_size) {
  return west + (static_cast<double>(col) - 0.5) * cell_size;
}

double centre_y(double north, int64_t row, double cell_size) {
  return north - (static_cast<double>(row) - 0.5) * cell_size;
}

}  // namespace

bool find_neighbor(int64_t gage_count, const int64_t* const* mask, const double* easting,
                   const double* northing, double north, double west, int64_t* nearest,
                   double cell_size, int64_t rows, int64_t cols, err_struct& err) {
  bool failed = false;
  // Each thread stops assigning after its own failure; the flags meet after the loop.
#pragma omp parallel for schedule(static) \
    reduction(||                          \
              : failed) if (team_pays(rows * cols * gage_count))
  for (int64_t r = 1; r <= rows; ++r) {
    if (failed) continue;
    const double y = centre_y(north, r, cell_size);
    for (int64_t c = 1; c <= cols && !failed; ++c) {
      const int64_t cell = mask[r][c];
      // Cells outside the watershed have no entry in `nearest`, so they are skipped before any
      // distance is measured.
      if (cell <= 0) continue;
      const double x = centre_x(west, c, cell_size);
      double smallest = kSearchStart;
      for (int64_t g = 1; g <= gage_count; ++g) {
        const double d = std::hypot(x - easting[g], y - northing[g]);
        if (d < smallest) {
          smallest = d;
          nearest[cell] = g;
        }
      }
      if (smallest > kNoUsableGage) failed = true;
    }
  }
  if (!failed) return true;
  std::fputs("Failure to identify closest raingauge in find_neighbor\n", stdout);
  std::fputs("check rain gage data file, particularly gage coordinates\n", stdout);
  err.code = 4000;
  return false;
}

void inv_dist_rain(double cell_size, int64_t period, const int64_t* const* mask, int64_t gage_count,
                   const double* northing, const double* easting, double north, double west,
                   const double* const* rates, double* ri, int64_t rows, int64_t cols) {
#pragma omp parallel for schedule(static) if (team_pays(rows * cols * gage_count))
  // Rows can run in parallel because each cell number belongs to one grid position, so no two
  // threads write the same entry.
  for (int64_t r = 1; r <= rows; ++r) {
    const double y = centre_y(north, r, cell_size);
    for (int64_t c = 1; c <= cols; ++c) {
      const int64_t cell = mask[r][c];
      if (cell <= 0) continue;
      // An event may name no gages; it brings no rain rather than a 0/0 rate.
      if (gage_count < 1) {
        ri[cell] = 0.0;
        continue;
      }
      if (gage_count == 1) {
        ri[cell] = rates[1][period];
        continue;
      }
      const double x = centre_x(west, c, cell_size);
      double weighted = 0.0;
      double weights = 0.0;
      bool at_gage = false;
      for (int64_t g = 1; g <= gage_count; ++g) {
        const double dx = x - easting[g];
        const double dy = y - northing[g];
        const double d2 = dx * dx + dy * dy;
        // This also keeps a zero distance out of the divisions below. The first such gage in
        // number order wins, even if a later one is closer.
        if (std::sqrt(d2) < cell_size) {
          ri[cell] = rates[g][period];
          at_gage = true;
          break;
        }
        weighted += rates[g][period] / d2;
        weights += 1.0 / d2;
      }
      // Gages at 100 and 200 with rates 10 and 5 weigh 0.0001 and 0.000025, giving 0.001125 /
      // 0.000125 = 9.
      if (!at_gage) ri[cell] = weighted / weights;
    }
  }
}

void thiess_rain(int64_t period, int64_t gage_count, const int64_t* nearest,
                 const double* const* rates, double* ri, int64_t cell_count) {
#pragma omp parallel for schedule(static) if (team_pays(cell_count))
  for (int64_t cell = 1; cell <= cell_count; ++cell) {
    // Without gages no nearest gage was searched for, and no rain falls.
    if (gage_count < 1) {
      ri[cell] = 0.0;
      continue;
    }
    // With two or more gages `nearest` must already be filled by a successful find_neighbor, since
    // its value is used as an index unchecked.
    const int64_t g = gage_count == 1 ? 1 : nearest[cell];
    ri[cell] = rates[g][period];
  }
}

// Terrain shading by a march along the sun's azimuth.

#include "terrain_shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sun_geometry.h"

namespace {

// A grid of rows x cols active cells numbered row by row, with a border row and column of 0.
class ShadingGrid {
 public:
  ShadingGrid(int64_t rows, int64_t cols, double flat)
      : rows_(rows),
        cols_(cols),
        table_((rows + 2) * (cols + 2), 0),
        pointers_(rows + 2),
        elev_(rows * cols + 1, flat),
        flags_(rows * cols + 1),
        flag_pointers_(rows * cols + 1, nullptr) {
    long k = 0;
    for (int64_t i = 0; i <= rows + 1; ++i) pointers_[i] = &table_[i * (cols + 2)];
    for (int64_t i = 1; i <= rows; ++i) {
      for (int64_t j = 1; j <= cols; ++j) pointers_[i][j] = ++k;
    }
    for (std::size_t c = 1; c < flags_.size(); ++c) flag_pointers_[c] = flags_[c].data();
  }
  shading_grid grid() {
    return {pointers_.data(), elev_.data(), rows_, cols_, rows_ * cols_, 10.0};
  }
  double& elevation(int64_t i, int64_t j) { return elev_[pointers_[i][j]]; }
  bool shaded(int64_t i, int64_t j, int hour) { return flags_[pointers_[i][j]][hour]; }
  bool** flags() { return flag_pointers_.data(); }

 private:
  int64_t rows_, cols_;
  std::vector<long> table_;
  std::vector<long*> pointers_;
  std::vector<double> elev_;
  std::vector<std::array<bool, 24>> flags_;
  std::vector<bool*> flag_pointers_;
};

TEST(TerrainShading, SunBelowTheHorizonShadesEveryCell) {
  ShadingGrid g(4, 4, 100.0);
  EXPECT_DOUBLE_EQ(Calculate_Shaded_Raster(g.flags(), g.grid(), 1.6, 1.0, 3), 100.0);
  EXPECT_TRUE(g.shaded(1, 1, 3));
  EXPECT_FALSE(g.shaded(1, 1, 4));
  EXPECT_DOUBLE_EQ(Calculate_Shaded_Raster(g.flags(), g.grid(), 0.5, 1.0, 3), 0.0);
  EXPECT_FALSE(g.shaded(1, 1, 3));
}

TEST(TerrainShading, RayHeightGrowsWithTheCotangentOfTheZenith) {
  EXPECT_DOUBLE_EQ(Calculate_Sun_Elevation(0.7853981625, 30.0), 30.0);
  EXPECT_DOUBLE_EQ(Calculate_Sun_Elevation(1.570796325, 30.0), 0.0);
  EXPECT_NEAR(Calculate_Sun_Elevation(0.3, 30.0), 30.0 / std::tan(0.3), 1e-9);
  EXPECT_NEAR(Calculate_Sun_Elevation(1.2, 30.0), 30.0 / std::tan(1.2), 1e-6);
  EXPECT_NEAR(Calculate_Sun_Elevation(2.0, 30.0), 30.0 / std::tan(2.0), 1e-6);
}

TEST(TerrainShading, RayHeightAtTheExactZenithsAndOutsideZeroToPi) {
  const double quarter = 0.7853981625;
  EXPECT_EQ(Calculate_Sun_Elevation(0.0, 30.0), 999999999.9);
  EXPECT_EQ(Calculate_Sun_Elevation(3.0 * quarter, 30.0), -30.0);
  EXPECT_EQ(Calculate_Sun_Elevation(3.14159265, 30.0), -999999999.9);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Calculate_Sun_Elevation(-0.1, 30.0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "We have an Issue with the Zenith Angle, Please Fix!!!!     ");
}

TEST(TerrainShading, UnitStepPointsAlongTheAzimuth) {
  constexpr double pi = 3.141592654;
  for (int k = 0; k <= 8; ++k) {
    for (const double offset : {0.0, 5e-5, -5e-5, 1.5e-4, -1.5e-4, 0.3, -0.3}) {
      const double azimuth = k * pi / 4.0 + offset;
      if (azimuth < 0.0 || azimuth > 2.0 * pi) continue;
      double dr = 0.0, dc = 0.0, length = 0.0;
      Find_Position_Based_on_Angle(azimuth, dr, dc, length);
      // Rows grow southwards and columns eastwards; within 1e-4 of a multiple of pi/4 the
      // step is that direction's own.
      const double expected = std::fabs(offset) < 1e-4 ? k * pi / 4.0 : azimuth;
      const double direction = std::atan2(dc, -dr);
      EXPECT_NEAR(std::remainder(direction - expected, 2.0 * pi), 0.0, 1e-9) << k << " " << offset;
      EXPECT_DOUBLE_EQ(std::max(std::fabs(dr), std::fabs(dc)), 1.0) << k << " " << offset;
      EXPECT_DOUBLE_EQ(length, std::hypot(dr, dc));
    }
  }
}

TEST(TerrainShading, PointElevationBetweenTwoCellsAndAtTheGridEdge) {
  ShadingGrid g(5, 5, 100.0);
  g.elevation(5, 3) = 200.0;
  // The second cell may lie on the last row.
  EXPECT_DOUBLE_EQ(Determine_Point_Elevation(g.grid(), 4, 3, 5, 3, 0.25), 125.0);
  // Off the grid a cell gives no elevation: the other one's is taken.
  EXPECT_DOUBLE_EQ(Determine_Point_Elevation(g.grid(), 5, 3, 6, 3, 0.25), 200.0);
  EXPECT_DOUBLE_EQ(Determine_Point_Elevation(g.grid(), 0, 3, 5, 3, 0.25), 200.0);
  EXPECT_DOUBLE_EQ(Determine_Point_Elevation(g.grid(), 0, 3, 6, 3, 0.25), 99999999.99);
}

TEST(TerrainShading, RidgeOnTheLastInnerRowOrDueNorthShadesItsNeighbour) {
  ShadingGrid g(5, 5, 100.0);
  for (int64_t j = 1; j <= 5; ++j) {
    g.elevation(4, j) = 120.0;  // row rows - 1, south of the cell
    g.elevation(2, j) = 120.0;  // row 2, north of it
  }
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.3, 3.141592654), 1.0);
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.3, 0.0), 1.0);
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.3, 2.0 * 3.141592654), 1.0);
}

TEST(TerrainShading, MarchStepsAndNearestIntegers) {
  double dr = 0.0, dc = 0.0, length = 0.0;
  Find_Position_Based_on_Angle(3.141592654, dr, dc, length);
  EXPECT_EQ(dr, 1.0);
  EXPECT_EQ(dc, 0.0);
  Find_Position_Based_on_Angle(3.141592654 / 2.0 + 0.3, dr, dc, length);
  EXPECT_DOUBLE_EQ(dr, std::tan(0.3));
  EXPECT_EQ(dc, 1.0);
  EXPECT_DOUBLE_EQ(length, std::sqrt(1.0 + dr * dr));
  EXPECT_EQ(Closest_Neighbor_Int(2.5), 2);
  EXPECT_EQ(Closest_Neighbor_Int(2.51), 3);
  EXPECT_EQ(Closest_Neighbor_Int(-2.51), -3);
  int64_t a = 0, b = 0, a2 = 0, b2 = 0;
  double distance = 0.0;
  EXPECT_NEAR(Find_Next_Cell_at_Angle(2, 1.0, 0.3, a, b, a2, b2, distance), 0.4, 1e-12);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(b2, 0);
  EXPECT_NEAR(distance, std::sqrt(4.0 + 0.36), 1e-12);
}

TEST(TerrainShading, MarchLeavingTheGridEndsUnshaded) {
  ShadingGrid g(5, 5, 100.0);
  g.elevation(1, 3) = 1000.0;  // on the edge row, which the march never inspects
  // The sun due north of cell (3, 3), low: the march runs north to row 2, then off the grid.
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.5, 0.0), 0.0);
  // An azimuth outside 0 to 2 pi ends the march at once.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.5, 7.0), 0.0);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().ends_with("Please Fix and Start Over!!!   "));
}

TEST(TerrainShading, RidgeShadesItsLeeCellAtLowSunNotAtNoon) {
  // Sun in the south (azimuth pi): the ridge on row 4 shades the cell north of it.
  ShadingGrid g(6, 5, 100.0);
  for (int64_t j = 1; j <= 5; ++j) g.elevation(4, j) = 120.0;
  const double south = 3.141592654;
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 1.3, south), 1.0);
  EXPECT_EQ(Direction_Shading(g.grid(), 3, 3, 0.3, south), 0.0);
  // The ridge itself and the cell south of it lie in the sun.
  EXPECT_EQ(Direction_Shading(g.grid(), 4, 3, 1.3, south), 0.0);
  EXPECT_EQ(Direction_Shading(g.grid(), 5, 3, 1.3, south), 0.0);
  // A June day at latitude 40: night everywhere at midnight, the lee cell sunny at noon.
  Calculate_HOURLY_Shaded_Raster(g.flags(), g.grid(), 40.0, Solar_Declination_Angle(152));
  EXPECT_TRUE(g.shaded(3, 3, 0));
  EXPECT_FALSE(g.shaded(3, 3, 12));
  EXPECT_FALSE(g.shaded(2, 3, 12));
}

TEST(TerrainShading, MorningAndAfternoonShadeMirroredSlopes) {
  // A valley running north-south between ridges on columns 2 and 8, mirrored about column 5.
  ShadingGrid g(5, 9, 100.0);
  for (int64_t i = 1; i <= 5; ++i) g.elevation(i, 2) = g.elevation(i, 8) = 130.0;
  // On the equator at the equinox the sun stands due east all morning and due west all
  // afternoon, 45 degrees up at hours 9 and 15: a cell lies in shadow when a ridge rises more
  // than its distance above it, so each 30 m ridge shades the two valley cells below its sunless
  // face and the edge cell behind it.
  Calculate_HOURLY_Shaded_Raster(g.flags(), g.grid(), 0.0, 0.0);
  for (int64_t j = 1; j <= 9; ++j) {
    EXPECT_EQ(g.shaded(3, j, 9), j == 1 || j == 6 || j == 7) << "column " << j;
    EXPECT_EQ(g.shaded(3, j, 15), j == 3 || j == 4 || j == 9) << "column " << j;
  }
  // Sloping sides and a winter sun in mid latitudes: a cell at hour 12 - h sees what its mirror
  // image sees at hour 12 + h.
  ShadingGrid v(7, 9, 0.0);
  const double side[10] = {0, 160, 150, 120, 105, 100, 105, 120, 150, 160};
  for (int64_t i = 1; i <= 7; ++i) {
    for (int64_t j = 1; j <= 9; ++j) v.elevation(i, j) = side[j] + 2.0 * static_cast<double>(i);
  }
  Calculate_HOURLY_Shaded_Raster(v.flags(), v.grid(), 40.0, Solar_Declination_Angle(355));
  int64_t shaded_by_day = 0;
  for (int h = 1; h < 12; ++h) {
    for (int64_t i = 1; i <= 7; ++i) {
      for (int64_t j = 1; j <= 9; ++j) {
        EXPECT_EQ(v.shaded(i, j, 12 - h), v.shaded(i, 10 - j, 12 + h))
            << "row " << i << " column " << j << " hour " << 12 - h;
        if (h < 4 && v.shaded(i, j, 12 - h)) ++shaded_by_day;
      }
    }
  }
  EXPECT_GT(shaded_by_day, 0);
}

}  // namespace

#include "well_container.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "time_series.h"

namespace {

// A 2 x 3 grid: the index map by row - 1 and column - 1, the mask from 1.
class WellContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    l2_alloc(1, 2, &index, "Index File Data");
    l2_alloc(3, 4, &mask, "mask");
    int64_t k = 0;
    for (int64_t r = 1; r <= 2; ++r) {
      for (int64_t c = 1; c <= 3; ++c) mask[r][c] = ++k;
    }
  }
  void TearDown() override {
    l2_free(&index);
    l2_free(&mask);
  }

  long** index = nullptr;
  long** mask = nullptr;
  well_container wells;
};

TEST_F(WellContainerTest, TableWellsLandOnTheCellsOfTheirIdsAndTheTableIsDropped) {
  wells.wlAddWellFromTable(3, 0, 2.5, 0);
  wells.wlAddWellFromTable(4, 1, 0.0, 7);
  wells.wlAddWellFromTable(3, 0, 9.0, 0);  // the newer row of id 3 wins
  wells.wlAddWellFromTable(8, 0, 1.0, 0);  // no cell carries id 8
  index[0][1] = 3;
  index[1][0] = 4;
  index[1][2] = 3;
  wells.wlConvertWellsFromTableToMap(index, mask, 2, 3);
  EXPECT_TRUE(wells.table_wells().empty());
  ASSERT_EQ(wells.placed_wells().size(), 3u);
  const well_struct& first = wells.placed_wells()[0];
  EXPECT_EQ(first.cell, 2);
  EXPECT_EQ(first.rate, 9.0);
  const well_struct& second = wells.placed_wells()[1];
  EXPECT_EQ(second.cell, 4);
  EXPECT_EQ(second.series_flag, 1);
  EXPECT_EQ(second.series_index, 7);
  EXPECT_EQ(wells.placed_wells()[2].cell, 6);
  EXPECT_FALSE(wells.empty());
}

TEST_F(WellContainerTest, IdWithoutTableWellThrowsTheRecordNamingTheCell) {
  wells.wlAddWellFromTable(3, 0, 2.5, 0);
  index[1][1] = 5;
  try {
    wells.wlConvertWellsFromTableToMap(index, mask, 2, 3);
    FAIL() << "no throw";
  } catch (const err_struct& thrown) {
    EXPECT_EQ(thrown.code, 400);
    EXPECT_EQ(thrown.message.str(),
              "Error: A well was found in the index map (cell [2,2]) that \n"
              "  was not found in the well table.\n");
  }
  EXPECT_TRUE(wells.empty());
}

// Rates per unit cell area on a 100 m grid: a constant 0.01 m3/s well twice, a series well
// following its series; cells without a well keep what they held.
TEST_F(WellContainerTest, WellFluxesFollowTheirRatesAndLeaveOtherCellsAlone) {
  timeseries series;
  ts_struct* pumping = series.tsCreateEmptyTimeSeries();
  std::snprintf(pumping->name, sizeof pumping->name, "%s", "pump");
  pumping->count = 2;
  pumping->times = new double[2]{10.0, 20.0};
  pumping->values = new double[2]{0.0, 0.1};
  testing::internal::CaptureStdout();
  series.tsAddTableIndex(9, "pump");
  testing::internal::GetCapturedStdout();

  wells.wlAddWellFromTable(1, 0, 0.01, 0);
  wells.wlAddWellFromTable(2, 1, 0.0, 9);
  index[0][0] = 1;
  index[1][2] = 1;  // one id on two cells makes two wells
  index[0][2] = 2;
  wells.wlConvertWellsFromTableToMap(index, mask, 2, 3);
  ASSERT_EQ(wells.placed_wells().size(), 3u);

  for (const double t : {10.0, 15.0, 20.0}) {
    std::vector<double> flux(7, -1.0);
    wells.wlUpdateWellFlux(flux.data(), 6, t, 100.0, &series);
    EXPECT_DOUBLE_EQ(flux[1], 1e-6);
    EXPECT_DOUBLE_EQ(flux[6], 1e-6);
    EXPECT_DOUBLE_EQ(flux[3], 0.01 * (t - 10.0) / 1e4) << "t " << t;
    for (const int64_t other : {0, 2, 4, 5}) EXPECT_EQ(flux[other], -1.0);
  }
}

}  // namespace

// Gridded ASCII weather: the list of stems, the eight grids of each hour and the mapping of
// model cells onto the weather grids.

#include "hmet_gridded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "hmet_reader.h"
#include "scratch_folder.h"

namespace {

const char* const kSuffixes[8] = {"Clod", "Prcp", "Pres", "RlHm", "Temp", "Drad", "Grad", "WndS"};

std::string grid_text(const std::string& values, long cols = 2, long rows = 2) {
  return "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) +
         "\nxllcorner 500\nyllcorner 1000\ncellsize 10\nNODATA_value -9999\n" + values;
}

// A 2 x 2 model grid at (500, 1020) with 10 m cells over the weather grids of three hours.
class GriddedWeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    l2_alloc(3, 3, &mask, "mask");
    mask[1][1] = 1;
    mask[1][2] = 2;
    mask[2][1] = 3;
    mask[2][2] = 4;
    for (double*& a : arrays) a = new double[5]();
    grid.west = 500;
    grid.north = 1020;
    grid.cell = 10;
    grid.rows = grid.cols = 2;
    grid.cells = 4;
    grid.mask = mask;
    grid.direct = arrays[0];
    grid.diffuse = arrays[1];
    grid.cloud = arrays[2];
    grid.temper = arrays[3];
    grid.rh = arrays[4];
    grid.pres = arrays[5];
    grid.vel = arrays[6];
    const std::map<std::string, std::string> values = {{"Clod", "5 5\n5 5\n"},
                                                       {"Prcp", "0 0\n0 0\n"},
                                                       {"Pres", "29.92 29.92\n29.92 29.92\n"},
                                                       {"RlHm", "40 41\n42 43\n"},
                                                       {"Temp", "50 50\n50 50\n"},
                                                       {"Drad", "600 600\n600 600\n"},
                                                       {"Grad", "800 800\n800 800\n"},
                                                       {"WndS", "2 2\n2 2\n"}};
    for (const char* stem : {"s2005060112", "s2005060113", "s2005060114"}) {
      for (const auto& [suffix, v] : values)
        write(std::string(stem) + "_" + suffix + ".asc", grid_text(v));
    }
    write("list.txt", "s2005060112\ns2005060113\n s2005060114\n");
    list = std::fopen("list.txt", "r");
  }
  void TearDown() override {
    if (list != nullptr) std::fclose(list);
    l2_free(&mask);
    for (double* a : arrays) delete[] a;
  }
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
  }
  int64_t call(int64_t n, bool quiet = false, bool calibration_quiet = false) {
    return io.read_hmet(list, "list.txt", n, formats, quiet, calibration_quiet, values, facts,
                        nullptr, err, &grid);
  }
  // The 400 of a call, with the screen text it printed.
  std::string refusal(int64_t n, std::string* screen = nullptr) {
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      call(n);
    } catch (int c) {
      code = c;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (screen != nullptr) *screen = out;
    EXPECT_EQ(code, 400);
    return err.message.str();
  }

  working_folder folder;
  long** mask = nullptr;
  double* arrays[7] = {};
  hmet_model_grid grid;
  hmet_io io;
  hmet_formats formats{0, 0, 0, 1};
  hmet_values values;
  hmet_file_facts facts;
  err_struct err;
  FILE* list = nullptr;
};

TEST_F(GriddedWeatherTest, ScanCountsTheStemsAndEachCallReadsOneHour) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "End of hmet_ASCII file encountered after 3 lines\n");
  EXPECT_EQ(facts.record_count, 3);
  EXPECT_EQ(values.year * 1000000 + values.month * 10000 + values.day * 100 + values.hour,
            2005060112);
  EXPECT_EQ(facts.end_hour, 14);
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(2), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(values.hour, 12);
  for (long k = 1; k <= 4; ++k) {
    EXPECT_DOUBLE_EQ(grid.temper[k], 10.0);
    EXPECT_NEAR(grid.pres[k], 1013.25, 1e-9);
    EXPECT_DOUBLE_EQ(grid.cloud[k], 0.5);
    EXPECT_DOUBLE_EQ(grid.direct[k], 600.0);
    EXPECT_DOUBLE_EQ(grid.diffuse[k], 600.0);
    EXPECT_DOUBLE_EQ(grid.vel[k], 2.0);
  }
  // Same origin and cell size: cell (i, j) reads position (i - 1) x columns + (j - 1).
  EXPECT_EQ(grid.rh[1], 40.0);
  EXPECT_EQ(grid.rh[2], 41.0);
  EXPECT_EQ(grid.rh[3], 42.0);
  EXPECT_EQ(grid.rh[4], 43.0);
  EXPECT_DOUBLE_EQ(values.temperature, 10.0);
  EXPECT_EQ(call(3), 1);
  EXPECT_EQ(call(4), 1);
  EXPECT_EQ(values.hour, 14);
  EXPECT_EQ(call(5), -1);
}

TEST_F(GriddedWeatherTest, QuietScanPrintsNothingAndABadStemIsAFormatError) {
  testing::internal::CaptureStdout();
  call(1, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A calibration run does not silence this line.
  std::rewind(list);
  testing::internal::CaptureStdout();
  call(1, false, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "End of hmet_ASCII file encountered after 3 lines\n");
  // A stem may be the ten digits alone.
  std::fclose(list);
  write("list.txt", "2008050100\n");
  list = std::fopen("list.txt", "r");
  call(1, true);
  EXPECT_EQ(facts.record_count, 1);
  EXPECT_EQ(values.year * 1000000 + values.month * 10000 + values.day * 100 + values.hour,
            2008050100);
  std::fclose(list);
  write("list.txt", "s2005060112\nshort\n");
  list = std::fopen("list.txt", "r");
  EXPECT_EQ(refusal(1),
            "Error: Problem encountered in hmet_ASCII file, line 2 \n\nMake sure your file is in "
            "the correct format, including making sure\nthe dates are in integers and in the "
            "following format:\n Format:\nyyyymmddhh\n2008050100\n\n");
}

TEST_F(GriddedWeatherTest, MissingWindWarnsOnTheFirstReadAndFillsSilentlyLater) {
  std::remove("s2005060112_WndS.asc");
  std::remove("s2005060113_WndS.asc");
  call(1, true);
  testing::internal::CaptureStdout();
  call(2);
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(first.find("WARNING!!! CANNOT OPEN Wind Speed FILE"), std::string::npos) << first;
  EXPECT_NE(first.find("NO WIND VALUE READ, using 3.000000 \n"), std::string::npos) << first;
  for (long k = 1; k <= 4; ++k) EXPECT_EQ(grid.vel[k], 3.0);
  testing::internal::CaptureStdout();
  call(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(grid.vel[4], 3.0);
}

TEST_F(GriddedWeatherTest, CountsOfTheFirstFiveMustAgreeAndShortGridsAreRefused) {
  call(1, true);
  write("s2005060112_Temp.asc", grid_text("50 50\n50\n"));
  std::string screen;
  EXPECT_EQ(refusal(2, &screen),
            "\n\nERROR!!! Cloud/Precip/Pressure/PlHm data counts DO NOT MATCH\n\n");
  EXPECT_EQ(screen, "\n\nERROR!!! Counts DO NOT MATCH\n\n");

  // A short global-radiation grid is not compared but cannot be sampled.
  write("s2005060113_Grad.asc", grid_text("800 800\n800\n"));
  err.message.str("");
  EXPECT_EQ(refusal(3),
            "\nError: the gridded weather file s2005060113_Grad.asc holds 3 values "
            "where its header gives 2 columns by 2 rows.\n");

  // A cloud grid of nothing but no-data values counts 0 against the others' 4.
  write("s2005060114_Clod.asc", grid_text("-999999 -999999\n-999999 -999999\n"));
  err.message.str("");
  EXPECT_EQ(refusal(4), "\n\nERROR!!! Cloud/Precip/Pressure/PlHm data counts DO NOT MATCH\n\n");
}

// An hour whose first five files give no value at all has nothing to fill the cells from:
// all five missing, or every value below the no-data floor.
TEST_F(GriddedWeatherTest, HourWithoutAnyValueOfTheFirstFiveStops) {
  call(1, true);
  for (const char* suffix : {"Clod", "Prcp", "Pres", "RlHm", "Temp"}) {
    std::remove((std::string("s2005060112_") + suffix + ".asc").c_str());
    write(std::string("s2005060113_") + suffix + ".asc",
          grid_text("-999999 -999999\n-999999 -999999\n"));
  }
  std::string screen;
  EXPECT_EQ(refusal(2, &screen), "\nERROR!!  Memory NOT Allocated!\n");
  EXPECT_EQ(screen, "WARNING!!! CANNOT OPEN Cloud FILE\n");
  err.message.str("");
  EXPECT_EQ(refusal(3, &screen), "\nERROR!!  Memory NOT Allocated!\n");
  EXPECT_EQ(screen, "");
}

TEST_F(GriddedWeatherTest, EachGridIsSampledThroughItsOwnHeader) {
  // A coarser wind grid of one cell with a no-data value, beside the 2 x 2 grids.
  write("s2005060112_WndS.asc",
        "ncols 1\nnrows 1\nxllcorner 500\nyllcorner 1000\ncellsize 20\n"
        "NODATA_value -9999\n-999999\n");
  call(1, true);
  testing::internal::CaptureStdout();
  call(2);
  testing::internal::GetCapturedStdout();
  for (long k = 1; k <= 4; ++k) EXPECT_EQ(grid.vel[k], -999999.0);
  EXPECT_EQ(grid.rh[4], 43.0);
}

TEST(GriddedMappingTest, CellsOutsideTheWeatherGridTakeItsEdge) {
  // Weather grid of 3 x 2 cells of 100 m from (1000, 5000); model cells of 10 m.
  const weather_grid_frame grid{.yg = 5000, .xg = 1000, .cg = 100, .grid_rows = 2, .grid_cols = 3};
  // A model grid of 5 x 5 cells whose north-west corner is at (west, north).
  const auto model = [](double west, double north) {
    return hmet_model_grid{.west = west, .north = north, .cell = 10, .rows = 5, .cols = 5};
  };
  EXPECT_EQ(X_from_I(1, 1, model(900, 0), grid), 0);  // west of the grid
  EXPECT_EQ(X_from_I(1, 1, model(1150, 0), grid), 1);
  EXPECT_EQ(X_from_I(1, 1, model(9000, 0), grid), 2);  // east of it
  EXPECT_EQ(Y_from_J(1, 1, model(0, 4000), grid), 1);  // south: the bottom row
  EXPECT_EQ(Y_from_J(1, 1, model(0, 5195), grid), 0);
  testing::internal::CaptureStdout();
  EXPECT_NEAR(Check_XY_Error(1, 1, model(1000, 5200), grid, 0, 0), 95.0, 1e-9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

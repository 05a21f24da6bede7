// Radar grids mapped onto a model grid and applied as cell rainfall.
#include "radar_rainfall.h"

#include <gtest/gtest.h>

#include <string>

#include "allocators.h"
#include "date_radar_records.h"
#include "err_struct.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Without further arguments the grid has 3 x 3 cells of 20 m from (500, 1000) to (560, 1060),
// exactly the area of the model grid below. The header lines must keep this order, since their
// values are taken by position.
std::string radar_file(const std::string& rows_text, int ncols = 3, int nrows = 3,
                       double yll = 1000.0, double nodata = -9999.0) {
  return "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
         "\nxllcorner 500\nyllcorner " + std::to_string(yll) + "\ncellsize 20\nNODATA_value " +
         std::to_string(nodata) + "\n" + rows_text;
}

// A model grid of 6 x 6 cells of 10 m with its north-west corner at (500, 1060).
class RadarTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  replace_io rio_;
  err_struct err_;
  radar_container radar_;
  // Cells, rows and columns count from 1, hence 37 slots for 36 cells and 7 for 6 rows; slot 0 is
  // padding.
  double rain_[37] = {};
  long rows_[7][7] = {};
  long* numbers_[7] = {};
  void SetUp() override {
    radar_.model_cols = radar_.model_rows = 6;
    radar_.model_west = 500.0;
    radar_.model_north = 1060.0;
    radar_.model_cell_size = 10.0;
    radar_.model_rain = rain_;
    radar_.cell_count = 36;
    l_alloc(&radar_.cell_map, 36, "veska_to_precip");
    long n = 0;
    // Builds the table of row pointers that the mapping takes. Numbers run along each row from the
    // north-west, so row 2 starts with cell 7 and cell 36 is the south-east corner.
    for (int r = 0; r <= 6; ++r) numbers_[r] = rows_[r];
    for (int r = 1; r <= 6; ++r) {
      for (int c = 1; c <= 6; ++c) rows_[r][c] = ++n;
    }
  }
  std::string write(const std::string& name, const std::string& text) {
    program_runner::write_file(folder_.path() / name, text);
    return folder_.file(name);
  }
  // Must run before rainfall is read or applied: it fills cell_map and fixes the grid size that
  // later radar files have to match.
  void map(const std::string& text) {
    SetupRadarMapping(write("map.asc", text).c_str(), radar_, numbers_, rio_, err_);
  }
};

TEST(RadarGeometry, CellCentresAndRadarCells) {
  double x = 0.0, y = 0.0;
  // The centre of row 6, column 6 lies 5.5 cells from the corner: 500 + 55 = 555 and 1060 - 55 =
  // 1005.
  XYfromIJ(1060.0, 500.0, 6, 6, x, y, 10.0);
  EXPECT_EQ(x, 555.0);
  EXPECT_EQ(y, 1005.0);
  struct row {
    double x, y;
    int64_t i, j;
  };
  // Radar indices count from 0. The quotient is cut towards zero, so a point less than one cell
  // north or west of the grid still gives 0: (1060 - 1075) / 20 = -0.75. South and east there is
  // no such margin, and 61 / 20 = 3.05 gives 3, one past the last index.
  for (const row& r : {row{505.0, 1060.0, 0, 0}, row{505.0, 1075.0, 0, 0}, row{490.0, 1041.0, 0, 0},
                       row{545.0, 1005.0, 2, 2}, row{561.0, 999.0, 3, 3}}) {
    // Starting at -1, which no case expects, shows that the call sets both indices.
    int64_t i = -1, j = -1;
    IJfromXY(1060.0, 500.0, r.x, r.y, i, j, 20.0);
    EXPECT_EQ(i, r.i) << r.x << "," << r.y;
    EXPECT_EQ(j, r.j) << r.x << "," << r.y;
  }
}

TEST_F(RadarTest, EachRadarCellCoversFourModelCells) {
  map(radar_file("1 2 3\n4 5 6\n7 8 9\n"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      ReadRadarPrecip(write("r.asc", radar_file("1 2 3\n4 5 6\n7 8 9\n")).c_str(), radar_, 1, rio_),
      0);
  PutRadarPrecipToGrid(radar_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Peak rainfall rate read: 9.000000 mm/hr\n"
            "Peak rainfall applied to watershed: 9.000000 mm/hr\n");
  double sum = 0.0;
  for (int k = 1; k <= 36; ++k) sum += rain_[k];
  // The radar values 1 to 9 add up to 45, and each must appear in four model cells, 180 in all. A
  // cell missed or counted twice would change the sum.
  EXPECT_EQ(sum, 4.0 * 45.0);
  EXPECT_EQ(rain_[1], 1.0);
  EXPECT_EQ(rain_[2], 1.0);
  EXPECT_EQ(rain_[3], 2.0);
  EXPECT_EQ(rain_[36], 9.0);  // the last row and column are mapped like the others
}

TEST_F(RadarTest, CellsBelowTheRadarGridStopTheMapping) {
  testing::internal::CaptureStdout();
  try {
    // Raising the lower edge to 1020 puts the radar's north edge at 1080. The centres of model row
    // 5 are at 1015, and (1080 - 1015) / 20 = 3.25 gives row 3, outside 0 to 2. The mapping
    // therefore stops at that row's first column, with p_I=3 and p_J=0.
    map(radar_file("1 2 3\n4 5 6\n7 8 9\n", 3, 3, 1020.0));
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 102);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error!! p_I=3, p_J=0\n");
}

TEST_F(RadarTest, ValuesBecomeMillimetresWithoutNoDataOrNegatives) {
  map(radar_file("0 0 0\n0 0 0\n0 0 0\n", 3, 3, 1000.0, 9999.0));
  struct row {
    const char* value;
    int64_t mm;
    double expected;
    bool warned;
  };
  // Values 0.009 to either side of the NODATA value 9999 count as no data and become 0, as does a
  // negative one. With the flag at 0 the file is in inches: 5 becomes 5 x 25.4 = 127 mm and draws
  // the warning, while 1 becomes 25.4 mm without one. With the flag at 1 the 5 stays as it is.
  for (const row& r :
       {row{"9998.991", 1, 0.0, false}, row{"9999.009", 0, 0.0, false}, row{"-3", 0, 0.0, false},
        row{"5", 0, 127.0, true}, row{"5", 1, 5.0, false}, row{"1", 0, 25.4, false}}) {
    SCOPED_TRACE(r.value);
    const std::string text = std::string(r.value) + " 0 0\n0 0 0\n0 0 0\n";
    testing::internal::CaptureStdout();
    ReadRadarPrecip(write("v.asc", radar_file(text, 3, 3, 1000.0, 9999.0)).c_str(), radar_, r.mm,
                    rio_);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(radar_.grid[0], r.expected, 1e-12);
    EXPECT_EQ(out.find("Warning: suspiciously high value of precipitation: (127.000000) in cell "
                       "(0,0) from radar rainfall.\n") != std::string::npos,
              r.warned);
  }
}

TEST_F(RadarTest, UnreadableOrMismatchedFileKeepsThePreviousGridWithAWarning) {
  map(radar_file("1 2 3\n4 5 6\n7 8 9\n"));
  ReadRadarPrecip(write("a.asc", radar_file("1 2 3\n4 5 6\n7 8 9\n")).c_str(), radar_, 1, rio_);
  // One file has two rows where the mapped grid has three, the other does not exist. Both give -1
  // and leave radar_.grid alone, so applying it again still puts 9 into cell 36.
  for (const std::string& name :
       {write("short.asc", radar_file("1 1 1\n1 1 1\n", 3, 2)), folder_.file("missing.asc")}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadRadarPrecip(name.c_str(), radar_, 1, rio_), -1);
    PutRadarPrecipToGrid(radar_);
    // The file layer reports a missing name on its own line first.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: radar rainfall file " + name +
                       " could not be read or does not match the mapped grid; the previous grid "
                       "is applied again.\nPeak rainfall applied to watershed: 9.000000 mm/hr\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(rain_[36], 9.0);
  }
}

TEST_F(RadarTest, PeakOfAGridBelowOneAndAnIndexOutsideTheGridStopsTheCopy) {
  map(radar_file("1 2 3\n4 5 6\n7 8 9\n"));
  testing::internal::CaptureStdout();
  // The peak is below 1, so a search for the maximum that started from 1 would report the wrong
  // number.
  ReadRadarPrecip(write("dry.asc", radar_file("0 0 0\n0 0.5 0\n0 0 0\n")).c_str(), radar_, 1,
                  rio_);
  PutRadarPrecipToGrid(radar_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Peak rainfall rate read: 0.500000 mm/hr\n"
            "Peak rainfall applied to watershed: 0.500000 mm/hr\n");

  ReadRadarPrecip(write("wet.asc", radar_file("1 2 3\n4 5 6\n7 8 9\n")).c_str(), radar_, 1, rio_);
  radar_.cell_map[3] = 9;  // one past the last radar cell
  // A value no radar file can leave behind, so cells the copy did not reach can be told apart.
  for (double& r : rain_) r = -1.0;
  testing::internal::CaptureStdout();
  PutRadarPrecipToGrid(radar_);
  // The whole output is this one line: a copy that stops at a bad index reports no peak. Valid
  // indices are 0 to 8, and the copy works through the cells in ascending order.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: cellnum=9, totcells=9\n");
  EXPECT_EQ(rain_[2], 1.0);
  EXPECT_EQ(rain_[3], -1.0);  // from the bad cell on the previous rain stays
  EXPECT_EQ(rain_[36], -1.0);
  radar_.cell_map[3] = -1;
  testing::internal::CaptureStdout();
  PutRadarPrecipToGrid(radar_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: cellnum=-1, totcells=9\n");
}

TEST_F(RadarTest, HeaderValuesFollowTheFirstWordOfEachLine) {
  const std::string name =
      write("h.asc", "ncols 1\nnrows 1\nxllcorner 512.5\nyllcorner\ncellsize 20\nnodata -5\n");
  ASSERT_EQ(ReadRadarHeader(radar_, name.c_str(), rio_, err_), 0);
  EXPECT_EQ(radar_.radar_cols, 1);
  EXPECT_EQ(radar_.radar_rows, 1);
  EXPECT_EQ(radar_.radar_west, 512.5);
  EXPECT_EQ(radar_.radar_north, 20.0) << "a line without its value gives 0";
  EXPECT_EQ(radar_.radar_cell_size, 20.0);
  EXPECT_EQ(radar_.radar_nodata, -5.0);
  EXPECT_NE(radar_.grid, nullptr);
}

TEST_F(RadarTest, HeaderWithoutColumnsIsRefused) {
  // The last row count fits in 64 bits by itself, but three columns times 4000000000000000000 rows
  // does not, so the product has to be guarded as well as each factor.
  for (const char* header : {"ncols\nnrows 3\n", "ncols 3\nnrows 0\n",
                             "ncols 3\nnrows 4000000000000000000\n"}) {
    SCOPED_TRACE(header);
    const std::string name = write("bad.asc", header);
    // A fresh record for each header, so the message checked from its first character holds no
    // earlier text.
    err_struct err;
    EXPECT_THROW(ReadRadarHeader(radar_, name.c_str(), rio_, err), int);
    EXPECT_EQ(err.message.str().rfind("Error: radar header in file " + name + " gives ", 0), 0u);
  }

  const std::string name = write("z.asc", radar_file("", 0, 3));
  try {
    ReadRadarHeader(radar_, name.c_str(), rio_, err_);
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_EQ(err_.message.str(),
            "Error: radar header in file " + name + " gives 0 columns and 3 rows.\n");
  // The sizes are checked before any grid is allocated.
  EXPECT_EQ(radar_.grid, nullptr);
}

TEST_F(RadarTest, HeaderWithoutAPositiveCellSizeIsRefused) {
  struct row {
    const char* cell_line;
    const char* shown;
  };
  for (const row r : {row{"cellsize 0", "0.000000"}, row{"cellsize -20", "-20.000000"},
                      row{"cellsize", "0.000000"}}) {
    SCOPED_TRACE(r.cell_line);
    const std::string name =
        write("cell.asc", std::string("ncols 3\nnrows 3\nxllcorner 500\n") + "yllcorner 1000\n" +
                              r.cell_line + "\nNODATA_value -9999\n");
    err_struct err;
    try {
      ReadRadarHeader(radar_, name.c_str(), rio_, err);
      ADD_FAILURE() << "no throw";
    } catch (int code) {
      EXPECT_EQ(code, 400);
    }
    EXPECT_EQ(err.message.str(), "Error: radar header in file " + name + " gives a cell size of " +
                                     r.shown + " on line 5.\n");
    EXPECT_EQ(radar_.grid, nullptr);
  }
}

TEST_F(RadarTest, FineCellSizeIsTakenAndAMissingHeaderStopsTheMapping) {
  // A grid in degrees has cells well below one unit.
  const std::string name = write("fine.asc",
                                 "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\n"
                                 "cellsize 0.01\nNODATA_value -9999\n");
  ASSERT_EQ(ReadRadarHeader(radar_, name.c_str(), rio_, err_), 0);
  EXPECT_EQ(radar_.radar_cell_size, 0.01);
  // 3 x 0.01 need not be exactly 0.03 in binary, so the comparison allows for rounding.
  EXPECT_DOUBLE_EQ(radar_.radar_north, 0.03);

  const std::string missing = folder_.file("none.asc");
  testing::internal::CaptureStdout();
  try {
    SetupRadarMapping(missing.c_str(), radar_, numbers_, rio_, err_);
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    // A header file that cannot be read gives -1, distinct from the 400 for a header with unusable
    // values.
    EXPECT_EQ(code, -1);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to read radar header in file " + missing + "\n"),
            std::string::npos);
}

TEST_F(RadarTest, HeaderOfAnotherSizeReplacesTheGridAndOneOfTheSameSizeKeepsIt) {
  struct row {
    int ncols, nrows;
    double first;
  };
  // Each round maps and fills a 3 x 3 grid first, so grid[0] is 1 before the next header is read.
  // The same size keeps that 1, while 3 x 4 and 4 x 3 get a new grid that starts at 0.
  for (const row r : {row{3, 3, 1.0}, row{3, 4, 0.0}, row{4, 3, 0.0}}) {
    SCOPED_TRACE(std::to_string(r.ncols) + " x " + std::to_string(r.nrows));
    map(radar_file("1 2 3\n4 5 6\n7 8 9\n"));
    testing::internal::CaptureStdout();
    ReadRadarPrecip(write("a.asc", radar_file("1 2 3\n4 5 6\n7 8 9\n")).c_str(), radar_, 1, rio_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(radar_.grid[0], 1.0);
    // The file holds a header and no rows, so what is found in grid[0] afterwards cannot come from
    // it.
    const std::string name = write("next.asc", radar_file("", r.ncols, r.nrows));
    ASSERT_EQ(ReadRadarHeader(radar_, name.c_str(), rio_, err_), 0);
    EXPECT_EQ(radar_.grid[0], r.first);
  }
}

}  // namespace

#include "grass_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "temp_folder.h"
#include "token_readers.h"

namespace {

// Holes at (1,2), (2,1) and (3,3): the active cells in row order are (1,1), (1,3), (2,2),
// (2,3), (3,1) and (3,2).
const std::vector<std::vector<int64_t>> kHoles = {{1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
const std::vector<std::vector<int64_t>> kAllActive2x2 = {{1, 1}, {1, 1}};

struct thrown_record {
  int64_t code = 0;
  std::string text;
};

class GrassMapTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    rio.SetErrorPtr(&err);
    use_mask(kHoles);
  }

  void TearDown() override {
    l2_free(&mask);
    TempFolderTest::TearDown();
  }

  // Replaces the mask and refills every destination with the sentinel -1.
  void use_mask(const std::vector<std::vector<int64_t>>& cells) {
    l2_free(&mask);
    grid_rows = static_cast<int64_t>(cells.size());
    grid_cols = static_cast<int64_t>(cells[0].size());
    l2_alloc(grid_rows, grid_cols, &mask, "mask");
    for (int64_t r = 1; r <= grid_rows; ++r) {
      for (int64_t c = 1; c <= grid_cols; ++c) mask[r][c] = cells[r - 1][c - 1];
    }
    const std::size_t size = static_cast<std::size_t>(grid_rows * grid_cols + 1);
    values.assign(size, -1.0);
    second.assign(size, -1.0);
    ids.assign(size, -1);
  }

  // Reads "m.asc" holding `text` in `mode`; gives what reached standard output. A thrown record
  // is kept in `thrown`.
  std::string read(const std::string& text, int64_t mode, int64_t quiet = 0) {
    write_file("m.asc", text);
    gFILE file(&rio);
    EXPECT_TRUE(file.open("m.asc", "r"));
    thrown.reset();
    ::testing::internal::CaptureStdout();
    try {
      read_grass_map(file, "m.asc", mode, north, south, east, west, rows, cols, mask, values.data(),
                     second.data(), ids.data(), grid_rows, grid_cols, quiet, &rio);
    } catch (const err_struct& record) {
      thrown = thrown_record{record.code, record.message.str()};
    }
    return ::testing::internal::GetCapturedStdout();
  }

  std::vector<int64_t> mask_cells() const {
    std::vector<int64_t> cells;
    for (int64_t r = 1; r <= grid_rows; ++r) {
      for (int64_t c = 1; c <= grid_cols; ++c) cells.push_back(mask[r][c]);
    }
    return cells;
  }

  err_struct err;
  replace_io rio;
  int64_t** mask = nullptr;
  int64_t grid_rows = 0;
  int64_t grid_cols = 0;
  std::vector<double> values;
  std::vector<double> second;
  std::vector<int64_t> ids;
  double north = -1, south = -1, east = -1, west = -1;
  int64_t rows = -1, cols = -1;
  std::optional<thrown_record> thrown;
};

TEST_F(GrassMapTest, ZeroMapWarnsTwiceBecauseTheRecordKeepsItsText) {
  use_mask(kAllActive2x2);
  const std::string out = read(grass(2, 2, "0 0\n0 0\n"), 1);
  EXPECT_FALSE(thrown);
  EXPECT_EQ(out,
            "\nWarning: Map contains only zero values. Map: m.asc\n"
            "\nWarning: Map contains only zero values. Map: m.asc\n"
            "Warning: Map contains 4 cells with zero values. Map: m.asc\n");
  EXPECT_EQ(values, (std::vector<double>{-1, 0, 0, 0, 0}));

  // Quiet keeps the only-zero warning and drops the zero-cell count.
  EXPECT_EQ(read(grass(2, 2, "0 0\n0 0\n"), 1, 1),
            "\nWarning: Map contains only zero values. Map: m.asc\n");
}

TEST_F(GrassMapTest, RealModesFillTheActiveCellsInRowOrder) {
  const std::string body = "1.5 9 2.5\n9 3.5 4.5\n5.5 6.5 9\n";
  EXPECT_EQ(read(grass(3, 3, body), 1), "");
  EXPECT_EQ(values, (std::vector<double>{-1, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, -1, -1, -1}));
  EXPECT_EQ(second, std::vector<double>(10, -1));
  EXPECT_EQ(north, 20);
  EXPECT_EQ(south, 0);
  EXPECT_EQ(east, 20);
  EXPECT_EQ(west, 0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 3);

  use_mask(kHoles);
  EXPECT_EQ(read(grass(3, 3, body), 3), "");
  EXPECT_EQ(second, (std::vector<double>{-1, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, -1, -1, -1}));
  EXPECT_EQ(values, std::vector<double>(10, -1));
}

TEST_F(GrassMapTest, ZeroWarningsLookOnlyAtActiveCellsInRealModes) {
  // One active zero, two inactive zeros; the active cells are otherwise non-zero.
  EXPECT_EQ(read(grass(3, 3, "0 7 1\n0 1 1\n1 1 0\n"), 1),
            "\nWarning: Map contains 1 cells with zero values. Map: m.asc\n");
  EXPECT_EQ(read(grass(3, 3, "0 7 1\n0 1 1\n1 1 0\n"), 3, 1), "");

  // Only the holes carry values: zero for the real modes, non-zero for the id mode.
  const std::string holes_only = grass(3, 3, "0 7 0\n7 0 0\n0 0 7\n");
  EXPECT_EQ(read(holes_only, 3, 1), "\nWarning: Map contains only zero values. Map: m.asc\n");
  EXPECT_EQ(read(holes_only, 4), "");
  EXPECT_EQ(ids, (std::vector<int64_t>{-1, 0, 0, 0, 0, 0, 0, -1, -1, -1}));
}

TEST_F(GrassMapTest, MaskModeStoresEveryCellAsRead) {
  EXPECT_EQ(read(grass(3, 3, "1 0 5\n0 0 1\n-2 1 0\n"), 2), "");
  EXPECT_EQ(mask_cells(), (std::vector<int64_t>{1, 0, 5, 0, 0, 1, -2, 1, 0}));
  EXPECT_EQ(read(grass(3, 3, "0 0 0\n0 0 0\n0 0 0\n"), 2),
            "\nWarning: Map contains only zero values. Map: m.asc\n");
}

TEST_F(GrassMapTest, IdModePacksIdsAndCountsCategoriesInIdOrder) {
  use_mask(kAllActive2x2);
  EXPECT_EQ(read(grass(2, 2, "7 1\n2 1\n"), 4),
            "In map m.asc category 1 has 2 values\n"
            "In map m.asc category 2 has 1 values\n"
            "In map m.asc category 7 has 1 values\n");
  EXPECT_EQ(ids, (std::vector<int64_t>{-1, 7, 1, 2, 1}));
  EXPECT_EQ(read(grass(2, 2, "7 1\n2 1\n"), 4, 1), "");
}

TEST_F(GrassMapTest, IdsOutsideTheCategoryRangeAreStoredButNotCounted) {
  // Inactive cells carry 99999, 5 and 5; the active cells 7, 10000, -3, 9999, 1 and 2.
  EXPECT_EQ(read(grass(3, 3, "7 99999 10000\n5 -3 9999\n1 2 5\n"), 4),
            "In map m.asc category 1 has 1 values\n"
            "In map m.asc category 2 has 1 values\n"
            "In map m.asc category 7 has 1 values\n"
            "In map m.asc category 9999 has 1 values\n");
  EXPECT_EQ(ids, (std::vector<int64_t>{-1, 7, 10000, -3, 9999, 1, 2, -1, -1, -1}));
}

TEST_F(GrassMapTest, WrongSizeThrowsBeforeAnyCellIsStored) {
  struct size_case {
    int64_t rows;
    int64_t cols;
    const char* text;
  };
  const size_case cases[] = {
      {4, 3, "Incorrect number of rows in map: m.asc\n"},
      {3, 2, "Incorrect number of columns in map: m.asc\n"},
      {2, 4, "Incorrect number of rows and columns in map: m.asc\n"},
  };
  const std::vector<int64_t> holes = mask_cells();
  for (const size_case& c : cases) {
    for (const int64_t mode : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(mode));
      use_mask(kHoles);
      const std::string body = "1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n";
      EXPECT_EQ(read(grass(c.rows, c.cols, body), mode), "");
      ASSERT_TRUE(thrown);
      EXPECT_EQ(thrown->code, 400);
      EXPECT_EQ(thrown->text, c.text);
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(cols, c.cols);
      EXPECT_EQ(values, std::vector<double>(10, -1));
      EXPECT_EQ(second, std::vector<double>(10, -1));
      EXPECT_EQ(ids, std::vector<int64_t>(10, -1));
      EXPECT_EQ(mask_cells(), holes);
    }
  }
}

TEST_F(GrassMapTest, ShortBodyThrowsAndALastLineWithoutItsEndIsRead) {
  use_mask(kAllActive2x2);
  EXPECT_EQ(read(grass(2, 2, "1 2\n"), 1), "");
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->code, 400);
  EXPECT_EQ(thrown->text, "Unexpected end of file in file: m.asc\n");

  EXPECT_EQ(read(grass(2, 2, "1 2\n3 4"), 1), "");
  EXPECT_FALSE(thrown);
  EXPECT_EQ(values, (std::vector<double>{-1, 1, 2, 3, 4}));
}

TEST_F(GrassMapTest, HeaderLabelsAreNotComparedAndLayoutIsFree) {
  use_mask(kAllActive2x2);
  EXPECT_EQ(read("n: 12.5  s: -3\r\n\r\n e: 8\r\nw: 1 r: 2\r\nc:\t2\r\n1 2\r\n3 4\r\n", 1), "");
  EXPECT_FALSE(thrown);
  EXPECT_EQ(north, 12.5);
  EXPECT_EQ(south, -3);
  EXPECT_EQ(east, 8);
  EXPECT_EQ(west, 1);
  EXPECT_EQ(values, (std::vector<double>{-1, 1, 2, 3, 4}));
}

TEST_F(GrassMapTest, UnreadableHeaderSizeNeverPassesTheCheck) {
  use_mask(kAllActive2x2);
  EXPECT_EQ(read("north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: x\ncols: 2\n1 2\n3 4\n", 1), "");
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->text, "Incorrect number of rows and columns in map: m.asc\n");
  EXPECT_EQ(rows, 0);

  // Not even a grid of one column takes an unreadable column count.
  use_mask({{1}, {1}});
  EXPECT_EQ(read("north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: x\n1\n2\n", 1), "");
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->text, "Incorrect number of columns in map: m.asc\n");
  EXPECT_EQ(cols, 0);
}

TEST_F(GrassMapTest, BodyValuesReadAsTheTokenReadersReadThem) {
  const char* lines[] = {
      "1,2\t3 4",
      "1 x 3",
      "1 2 3 4 5 6",
      "1 \r 3 4",
      "1.5e2,,-2.5  ,7\r",
      ", ,",
      "3.7 -2 0x10 9",
      "+2 0x1p3 inf -infinity",
      "1e400 1e-400 4.9e-324 0.30000000000000001665",
      "1.5\v 12abc -0 1e",
      "\r7 -9223372036854775809 99999999999999999999 007",
      "+0 2.5e 0.1e-2x 1.7976931348623157e308",
  };
  use_mask({{1, 1, 1, 1}});
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::vector<double> expected_reals{-1};
    std::vector<int64_t> expected_ids{-1};
    char real_line[kLineLength];
    char id_line[kLineLength];
    std::strcpy(real_line, line);
    std::strcpy(id_line, line);
    for (int i = 0; i < 4; ++i) {
      double value = -1;
      int64_t id = -1;
      daReadDouble(real_line, value);
      daReadLong(id_line, id);
      expected_reals.push_back(value);
      expected_ids.push_back(id);
    }
    read(grass(1, 4, std::string(line) + "\n"), 1, 1);
    EXPECT_EQ(values, expected_reals);
    read(grass(1, 4, std::string(line) + "\n"), 4, 1);
    EXPECT_EQ(ids, expected_ids);
  }
}

TEST_F(GrassMapTest, TagsInTheBodyAreReplaced) {
  write_file("pars.in", "1\n[A] \"%6.2lf\"\n");
  write_file("vals.in", "1.5\n");
  rio.SetupParameterList("pars.in");
  rio.ReadValueFile("vals.in");
  use_mask(kAllActive2x2);
  EXPECT_EQ(read(grass(2, 2, "[A] 1\n2 [A]\n"), 1), "");
  EXPECT_EQ(values, (std::vector<double>{-1, 1.5, 1, 2, 1.5}));
}

}  // namespace

// The grid map file formats: ESRI ASCII grid, GRASS ASCII raster and the VUL grid datasets in
// their ASCII and binary forms, with the map-kind tables and the dataset openers.

#include "grid_map_writers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "grass_map.h"
#include "grid_dataset_openers.h"
#include "map_text.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// A 2 x 3 grid, W 500, S 940, E 590, N 1000, cells of 30, with cell (1,2) outside.
struct small_grid {
  // Active cells are numbered 1 to 5 along the rows inside a border of zeros.
  std::vector<std::vector<long>> rows_of{
      {0, 0, 0, 0, 0}, {0, 1, 0, 2, 0}, {0, 3, 4, 5, 0}, {0, 0, 0, 0, 0}};
  // Row pointers into rows_of. A copy of this struct would still point at the rows of the
  // original, so pass it by reference.
  std::vector<long*> table;
  // Entry k belongs to the active cell numbered k, and slot 0 is unused. The inactive cell has no
  // entry of its own.
  std::vector<double> values{0.0, 1.5, 2.25, 3.0, 4.125, 5.0};
  small_grid() {
    for (auto& row : rows_of) table.push_back(row.data());
  }
  long** mask() { return table.data(); }
  void make_inactive() {
    for (auto& row : rows_of) std::fill(row.begin(), row.end(), 0);
  }
};

class GridMapWritersTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  small_grid grid_;

  // Runs a writer on a fresh map.out and returns the bytes. The file is closed before it is read,
  // so buffered text is included, and it stays in the folder until the next call replaces it.
  // Binary writers need the mode "wb" so that no byte is translated.
  std::string written(const std::function<void(FILE*)>& write, const char* mode = "w") {
    const std::string name = folder_.file("map.out");
    FILE* file = std::fopen(name.c_str(), mode);
    write(file);
    std::fclose(file);
    return program_runner::read_file(name);
  }
  std::string esri() {
    return written([&](FILE* f) {
      write_double_ascii_map(f, grid_.mask(), 1000, 940, 590, 500, 2, 3, grid_.values.data(), 30);
    });
  }
  std::string grass() {
    return written([&](FILE* f) {
      write_float_grass_map(f, grid_.mask(), 1000, 940, 590, 500, 2, 3, grid_.values.data());
    });
  }
};

// The position is the centre of the corner cell: 500 + 15 = 515 and 940 + 15 = 955.
const std::string kThreeByTwoEsriHeader =
    "ncols \t3\nnrows \t2\nxllcenter    515.00\nyllcenter    955.00\ncellsize     30.00\n"
    "NODATA_value -9999.9999\n";
// This format gives the edges themselves, with no cell size and no NODATA line, so an inactive
// cell cannot be told from a zero in the file.
const std::string kGrassHeader =
    "north:   1000.00\nsouth:    940.00\neast:    590.00\nwest:    500.00\nrows:     2\n"
    "cols:     3\n";

TEST_F(GridMapWritersTest, EsriGridMarksTheInactiveCellAsNoData) {
  EXPECT_EQ(esri(), kThreeByTwoEsriHeader + "1.5000 -9999.9999 2.2500 \n3.0000 4.1250 5.0000 \n");
  // The per-step writer under its GRASS name gives the same grid.
  EXPECT_EQ(written([&](FILE* f) {
              // The step number 7 leaves no trace in the text.
              write_grass_map(f, 7, grid_.mask(), 1000, 940, 590, 500, 2, 3, grid_.values.data(),
                              30);
            }),
            esri());
}

// Each value is printf's "%6.4lf ", ties, signs, padding and non-finite values included, and a
// grid larger than one formatting block (formatted on the team) keeps its row order.
TEST_F(GridMapWritersTest, EsriValuesAreWhatPrintfWritesOnAGridOfManyBlocks) {
  const std::vector<double> awkward{0.03125,
                                    0.00005,
                                    -0.00005,
                                    -0.0,
                                    1e-300,
                                    0.99995,
                                    -1.23456,
                                    9999.99995,
                                    123456.78949999,
                                    1e20,
                                    -1e17,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::infinity(),
                                    2.5e-5,
                                    7.0};
  constexpr int64_t kRows = 260;
  constexpr int64_t kCols = 300;
  std::vector<std::vector<long>> rows_of(kRows + 2, std::vector<long>(kCols + 2, 0));
  std::vector<long*> mask;
  std::vector<double> values{0.0};
  for (int64_t r = 1; r <= kRows; ++r) {
    for (int64_t c = 1; c <= kCols; ++c) {
      // Row 1 loses columns 5, 16, 27 and so on, for example 7 + 3 * 5 = 22, and the gaps shift
      // from row to row.
      if ((r * 7 + c * 3) % 11 == 0) continue;  // outside
      // Every active cell gets the same mask value 1, not its number. The writer therefore has to
      // treat the mask as a flag and take the packed values in running order.
      rows_of[r][c] = 1;
      const size_t n = values.size();
      values.push_back(n % 5 == 0 ? awkward[n % awkward.size()] : 0.001 * static_cast<double>(n));
    }
  }
  for (auto& row : rows_of) mask.push_back(row.data());
  std::string expected =
      "ncols \t300\nnrows \t260\nxllcenter      5.00\nyllcenter      5.00\ncellsize     10.00\n"
      "NODATA_value -9999.9999\n";
  size_t k = 1;
  // The largest double needs 309 digits before the point, so 400 characters hold any value in this
  // format.
  char number[400];
  for (int64_t r = 1; r <= kRows; ++r) {
    for (int64_t c = 1; c <= kCols; ++c) {
      // k moves on only at active cells, which is the packed order the writer has to reproduce
      // when blocks are formatted side by side.
      std::snprintf(number, sizeof number, "%6.4lf ",
                    rows_of[r][c] != 0 ? values[k++] : -9999.9999);
      expected += number;
    }
    expected += '\n';
  }
  EXPECT_EQ(written([&](FILE* f) {
              write_double_ascii_map(f, mask.data(), 2600, 0, 3000, 0, kRows, kCols, values.data(),
                                     10);
            }),
            expected);
}

// A grid of more than 64 formatting blocks is written in several rounds; the rows of a later
// round keep their place and their packed values.
TEST_F(GridMapWritersTest, EsriGridOfSeveralRoundsKeepsItsLastRows) {
  constexpr int64_t kRows = 65;  // one block per row at this width, so two rounds
  constexpr int64_t kCols = 65536;
  std::vector<long> outside(kCols + 2, 0);
  std::vector<long> first(kCols + 2, 0);
  std::vector<long> last(kCols + 2, 0);
  first[1] = 1;
  last[kCols] = 1;
  // All rows share one inactive row, and only the first and the last get their own. That avoids
  // storing over four million mask entries.
  std::vector<long*> mask(kRows + 2, outside.data());
  mask[1] = first.data();
  mask[kRows] = last.data();
  const std::vector<double> values{0.0, 1.5, 2.25};
  const std::string text = written([&](FILE* f) {
    write_double_ascii_map(f, mask.data(), 650, 0, 655360, 0, kRows, kCols, values.data(), 10);
  });
  const std::string header =
      "ncols \t65536\nnrows \t65\nxllcenter      5.00\nyllcenter      5.00\n"
      "cellsize     10.00\nNODATA_value -9999.9999\n";
  std::string nodata;
  for (int64_t c = 1; c < kCols; ++c) nodata += "-9999.9999 ";
  // Rows with an active cell hold "x.xxxx " in place of one "-9999.9999 ".
  const std::size_t inside = nodata.size() + 8;
  // The 63 rows without an active cell are 4 characters longer, as "-9999.9999 " has 11 characters
  // and "1.5000 " has 7.
  ASSERT_EQ(text.size(), header.size() + (kRows - 2) * (inside + 4) + 2 * inside);
  EXPECT_EQ(text.substr(header.size(), inside), "1.5000 " + nodata + "\n");
  // The last cell has to take the second packed value although it lies in the second round, so the
  // count of active cells must carry over from the first.
  EXPECT_EQ(text.substr(text.size() - inside), nodata + "2.2500 \n");
}

TEST_F(GridMapWritersTest, EsriLowerLeftTakesTheSmallerEdgesWhenTheyAreSwapped) {
  const std::string text = written([&](FILE* f) {
    // North and south are exchanged, and so are east and west. The corner is taken from the
    // smaller of each pair, 500 and 940, so the header does not change.
    write_double_ascii_map(f, grid_.mask(), 940, 1000, 500, 590, 2, 3, grid_.values.data(), 30);
  });
  EXPECT_EQ(text.substr(0, kThreeByTwoEsriHeader.size()), kThreeByTwoEsriHeader);
}

TEST_F(GridMapWritersTest, GrassRasterReadsBackUnchanged) {
  const std::string text = grass();
  EXPECT_EQ(text, kGrassHeader + "1.500000 0.000000 2.250000 \n3.000000 4.125000 5.000000 \n");

  replace_io rio;
  gFILE file;
  // Reads the map.out that the grass() call above left behind, so no other writer may run in
  // between.
  ASSERT_TRUE(file.open(folder_.file("map.out").c_str(), "r"));
  double north = 0, south = 0, east = 0, west = 0;
  int64_t rows = 0, cols = 0;
  // Filled with -1 so that an entry the reader never sets would show.
  std::vector<double> back(6, -1.0);
  testing::internal::CaptureStdout();
  read_grass_map(file, "map.out", 1, north, south, east, west, rows, cols, grid_.mask(),
                 back.data(), nullptr, nullptr, 2, 3, 1, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(north, 1000.0);
  EXPECT_EQ(south, 940.0);
  EXPECT_EQ(east, 590.0);
  EXPECT_EQ(west, 500.0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
  // The five values have short binary fractions and survive six decimals unchanged, so an exact
  // comparison is right. The 0 written for the inactive cell must not take a place in the packed
  // array, or every later value would shift.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(back[k], grid_.values[k]) << k;
}

TEST_F(GridMapWritersTest, NoActiveCellWritesOnlyFillValues) {
  grid_.make_inactive();
  EXPECT_EQ(esri(), kThreeByTwoEsriHeader +
                        "-9999.9999 -9999.9999 -9999.9999 \n"
                        "-9999.9999 -9999.9999 -9999.9999 \n");
  EXPECT_EQ(grass(), kGrassHeader + "0.000000 0.000000 0.000000 \n0.000000 0.000000 0.000000 \n");
  // Both blocks keep their full length of six lines, so a reader can rely on the counts of the
  // header even when no cell is active.
  EXPECT_EQ(
      written([&](FILE* f) { write_VUL_map(f, 2.5, 2, 3, grid_.mask(), grid_.values.data(), 0); }),
      "TS 1 2.500000\n0\n0\n0\n0\n0\n0\n"
      "0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n");
}

TEST_F(GridMapWritersTest, VulAsciiStepWritesAllFlagsBeforeAllValues) {
  // The flags are 0 or 1 and not the cell numbers of the mask: cell 5 gives 1. Both lists run over
  // all six cells, with 0.000000 for the inactive one.
  EXPECT_EQ(written([&](FILE* f) {
              write_VUL_map(f, 30.166667, 2, 3, grid_.mask(), grid_.values.data(), 0);
            }),
            "TS 1 30.166667\n1\n0\n1\n1\n1\n1\n"
            "1.500000\n0.000000\n2.250000\n3.000000\n4.125000\n5.000000\n");
}

int16_t int16_at(const std::string& b, std::size_t at) {
  // The bytes go through unsigned char because a plain char may be signed, and a byte of 0x80 or
  // more would then spread its sign over the high bits.
  return static_cast<int16_t>(static_cast<unsigned char>(b[at]) |
                              (static_cast<unsigned char>(b[at + 1]) << 8));
}
double double_at(const std::string& b, std::size_t at) {
  const int64_t bits = int64_at(b, at);
  double value = 0.0;
  // Copies the bit pattern into a double, where a cast of the integer would convert its numeric
  // value.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST_F(GridMapWritersTest, VulBinaryStepIsLittleEndianWithoutPadding) {
  const std::string b = written(
      [&](FILE* f) { write_VUL_map(f, 0.5, 2, 3, grid_.mask(), grid_.values.data(), 1); }, "wb");
  // A step head of 8 + 2 + 8 = 18 bytes, then six 2-byte flags and six 8-byte values, 78 in all.
  // Aligning the time to 8 bytes would shift everything after byte 10.
  ASSERT_EQ(b.size(), 18u + 10u * 6u);
  EXPECT_EQ(int64_at(b, 0), 200);
  EXPECT_EQ(int16_at(b, 8), 1);
  EXPECT_EQ(double_at(b, 10), 0.5);
  const int16_t flags[] = {1, 0, 1, 1, 1, 1};
  const double values[] = {1.5, 0.0, 2.25, 3.0, 4.125, 5.0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(int16_at(b, 18 + 2 * k), flags[k]) << k;
    // The values start after all the flags, at 18 + 6 * 2 = 30.
    EXPECT_EQ(double_at(b, 30 + 8 * k), values[k]) << k;
  }
}

// Adds the grid size to the state, because openers that are given the state take the cell count of
// the header from there: 2 * 3 = 6.
class GridDatasetOpenerTest : public GridMapWritersTest {
 protected:
  void SetUp() override {
    s_->grid_rows = 2;
    s_->grid_cols = 3;
  }
};

TEST_F(GridDatasetOpenerTest, MapKindTablesGiveIdsAndNames) {
  // Kinds 0 to 14 have the id 1010 plus the index at both ends checked here. Ids and names are
  // separate tables with a common index, so an entry added to one must be added to the other at
  // the same place.
  EXPECT_EQ(write_id_array[0], 1010);
  EXPECT_STREQ(write_names_array[0], "depth");
  EXPECT_EQ(write_id_array[14], 1024);
  EXPECT_STREQ(write_names_array[14], "snow_water_equivalent");
  // Kind 15 breaks the run of ids and has the one name with a blank.
  EXPECT_EQ(write_id_array[15], 1061);
  EXPECT_STREQ(write_names_array[15], "cumulative discharge");

  gFILE file(&rio_);
  const std::string name = folder_.file("cum.vul");
  // The name goes into the header as it stands, with its blank and without quotes.
  Mapwrite_OpenVULGrid(name.c_str(), file, write_id_array[15], write_names_array[15], *s_);
  file.close();
  EXPECT_EQ(program_runner::read_file(name),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1061\nND 6\nNC 6\nNAME cumulative discharge\n");
}

TEST_F(GridDatasetOpenerTest, BinaryHeaderIs160BytesWithTheNameCutAt40) {
  const std::string long_name(50, 'n');
  gFILE file(&rio_);
  const std::string name = folder_.file("d.bin");
  Mapwrite_OpenBinaryGrid(name.c_str(), file, 1010, long_name.c_str(), 2, 3);
  file.close();
  const std::string b = program_runner::read_file(name);
  ASSERT_EQ(b.size(), 160u);
  // Fifteen 8-byte integers fill 120 bytes, and the name field of 40 makes 160. The id passed in
  // follows 160, and the cell count 2 * 3 = 6 follows both 170 and 180.
  const int64_t fields[] = {3000, 100, 4, 110, 8, 120, 2, 130, 160, 1010, 170, 6, 180, 6, 190};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(int64_at(b, 8 * k), fields[k]) << k;
  EXPECT_EQ(b.substr(120), std::string(40, 'n'));

  Mapwrite_OpenBinaryGrid(name.c_str(), file, 1010, "depth", 2, 3);
  file.close();
  // A short name is filled up with zero bytes, 5 + 35 = 40, so the first step starts at the same
  // offset whatever the name.
  EXPECT_EQ(program_runner::read_file(name).substr(120), "depth" + std::string(35, '\0'));
}

TEST_F(GridDatasetOpenerTest, OpenersFollowTheMapFlagsAndThrowCode59OnFailure) {
  int32_t trof = 0;
  gFILE file(&rio_);
  s_->maps_per_step = 1;
  // With a file per step there is no dataset to open, so the handle stays null and no error is
  // raised.
  Mapwrite_OpenAGridFile(1010, folder_.file("none.vul").c_str(), "depth", file, trof, *s_);
  EXPECT_TRUE(file == nullptr);
  s_->maps_per_step = 0;
  s_->map_dataset_binary = 1;
  // The flag decides the form, not the extension: this .vul file gets the 160-byte binary header.
  Mapwrite_OpenAGridFile(1010, folder_.file("b.vul").c_str(), "depth", file, trof, *s_);
  file.close();
  EXPECT_EQ(program_runner::read_file(folder_.file("b.vul")).size(), 160u);

  const std::string missing = folder_.file("nodir/x.vul");
  for (const int64_t binary : {0, 1}) {
    s_->map_dataset_binary = binary;
    // A try block instead of EXPECT_THROW, as the fields of the thrown record are checked too.
    // ADD_FAILURE catches an opener that returns normally.
    try {
      Mapwrite_OpenAGridFile(1010, missing.c_str(), "depth", file, trof, *s_);
      ADD_FAILURE() << "no throw";
    } catch (const err_struct& thrown) {
      EXPECT_EQ(thrown.code, 59);
      EXPECT_EQ(thrown.stop, 1);
      EXPECT_STREQ(thrown.file_name, missing.c_str());
    }
  }
}

}  // namespace

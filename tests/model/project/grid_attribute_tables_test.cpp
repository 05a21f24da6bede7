#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "table_reader_fixture.h"

namespace {

const std::string kIndexMap = "INDEX_MAP \"lu.asc\" \"LU\"\n";
// Cell 2 is active with id 0; id 2 has no row in the tables below.
const std::string kLandUse = grass_map(2, 2, "1 0\n3 2\n");

class GridAttributeTablesTest : public TableReaderTest {
 protected:
  void SetUp() override {
    TableReaderTest::SetUp();
    write_file("lu.asc", kLandUse);
    for (auto& d : fixed) d.assign(kCells + 1, -1.0);
    d3_alloc(kCells, 3, 3, &sed_fract, "sed_fract");
    T_three_init(sed_fract, kCells, 3, 3, -1.0);
    d2_alloc(kCells, 2, &per_con, "per_con");
    T_two_init(per_con, kCells, 2, -1.0);
  }
  void TearDown() override {
    d3_free(&sed_fract);
    d2_free(&per_con);
    TableReaderTest::TearDown();
  }

  int64_t read_erosion(int64_t classes) {
    return table.ReadSedErosPropsMasterTable(0, 0, "", "mt.cmt", 10, fixed[0].data(),
                                             fixed[1].data(), fixed[2].data(), fixed[3].data(),
                                             fixed[4].data(), sed_fract, north, south, east, west,
                                             rows, cols, mask, kRows, kCols, classes, nullptr, 1);
  }

  int64_t read_bmps(int64_t constituents) {
    std::array<double*, 10> d{};
    for (int i = 0; i < 10; ++i) d[i] = fixed[i].data();
    return table.ReadBMPMasterTable(0, 0, "", "mt.cmt", 35, d, north, south, east, west, rows, cols,
                                    mask, kRows, kCols, constituents, per_con, nullptr, 1);
  }

  std::vector<double> cells(int column) const {
    return std::vector<double>(fixed[column].begin() + 1, fixed[column].end());
  }
  std::vector<double> fractions(int c, int entry = 1) const {
    std::vector<double> out;
    for (int k = 1; k <= kCells; ++k) out.push_back(sed_fract[k][c][entry]);
    return out;
  }

  std::vector<double> fixed[10];
  double*** sed_fract = nullptr;
  double** per_con = nullptr;
};

TEST_F(GridAttributeTablesTest, SedimentsTableGivesClassesWithMissingValuesAsZero) {
  write_file("mt.cmt", kTableHeader + kIndexMap +
                           "SEDIMENTS\nNUM_SED 3\nspec_grav diameter f_bind name\n"
                           "2.65 0.002 0.5 \"sand out.dat\"\n2.5 0.0001\n2.7 0.01 0.1 " +
                           std::string(1023, 'n') + "\n");
  int64_t count = -1;
  double *spec_grav = nullptr, *part_diam = nullptr, *f_bind = nullptr;
  char** names = nullptr;
  EXPECT_EQ(table.ReadSedimentsTable("mt.cmt", count, spec_grav, part_diam, names, f_bind), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ((std::vector<double>{spec_grav[1], part_diam[1], f_bind[1]}),
            (std::vector<double>{2.65, 0.002, 0.5}));
  EXPECT_EQ((std::vector<double>{spec_grav[2], part_diam[2], f_bind[2]}),
            (std::vector<double>{2.5, 0.0001, 0.0}));
  EXPECT_STREQ(names[1], "sand out.dat");
  EXPECT_STREQ(names[2], "");
  // The longest name that a token holds fits its text whole.
  EXPECT_EQ(std::string(names[3]), std::string(1023, 'n'));
  d_free(&spec_grav);
  d_free(&part_diam);
  d_free(&f_bind);
  T_2_free(&names);
}

TEST_F(GridAttributeTablesTest, SedimentsSectionMissingOrEmptyLeavesClassesUnsetOrZero) {
  write_file("mt.cmt", kTableHeader + kIndexMap + "ROUGHNESS \"LU\"\n");
  int64_t count = -1;
  double *spec_grav = nullptr, *part_diam = nullptr, *f_bind = nullptr;
  char** names = nullptr;
  EXPECT_EQ(table.ReadSedimentsTable("mt.cmt", count, spec_grav, part_diam, names, f_bind), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(spec_grav, nullptr);
  EXPECT_EQ(names, nullptr);

  write_file("mt.cmt", kTableHeader + "SEDIMENTS\nNUM_SED 1\nheader only\n");
  table.ReadSedimentsTable("mt.cmt", count, spec_grav, part_diam, names, f_bind);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(spec_grav[1], 0.0);
  EXPECT_STREQ(names[1], "");
  d_free(&spec_grav);
  d_free(&part_diam);
  d_free(&f_bind);
  T_2_free(&names);
}

TEST_F(GridAttributeTablesTest, ErosionPropsFillFiveColumnsAndFirstEntryOfEachClass) {
  write_file("mt.cmt", kTableHeader + kIndexMap +
                           "SOIL_EROSION_PROPS \"LU\"\nNUM_IDS 2\nNUM_SED 2\nheader\n" +
                           table_row("1", "0.1 0.2 0.3 0.4 0.5 0.6 0.4") +
                           table_row("3", "1 2 3 4 5 0.7 0.3"));
  EXPECT_EQ(read_erosion(2), 1);
  EXPECT_EQ(err.code, 0);
  // Cell 2 (id 0) is left alone; cell 4's id has no row and takes 0.
  EXPECT_EQ(cells(0), (std::vector<double>{0.1, -1, 1, 0}));
  EXPECT_EQ(cells(4), (std::vector<double>{0.5, -1, 5, 0}));
  EXPECT_EQ(fractions(1), (std::vector<double>{0.6, -1, 0.7, 0}));
  EXPECT_EQ(fractions(2), (std::vector<double>{0.4, -1, 0.3, 0}));
  EXPECT_EQ(fractions(1, 2), (std::vector<double>(4, -1.0)));
  EXPECT_EQ(fractions(3), (std::vector<double>(4, -1.0)));
}

TEST_F(GridAttributeTablesTest, BmpsFillTenColumnsAndOneValuePerConstituent) {
  std::string values1 = "1 2 3 4 5 6 7 8 9 10 0.25";
  std::string values3 = "11 12 13 14 15 16 17 18 19 20 0.75";
  write_file("mt.cmt", kTableHeader + kIndexMap + "BMPS \"LU\"\nNUM_IDS 2\nNUM_CON 1\nheader\n" +
                           table_row("1", values1) + table_row("3", values3));
  EXPECT_EQ(read_bmps(1), 1);
  EXPECT_EQ(cells(0), (std::vector<double>{1, -1, 11, 0}));
  EXPECT_EQ(cells(9), (std::vector<double>{10, -1, 20, 0}));
  EXPECT_EQ((std::vector<double>{per_con[1][1], per_con[2][1], per_con[3][1], per_con[4][1]}),
            (std::vector<double>{0.25, -1, 0.75, 0}));
  EXPECT_EQ(per_con[1][2], -1.0);
}

TEST_F(GridAttributeTablesTest, ErosionAndBmpReadersRegisterTheTimeSeriesIndexOnce) {
  std::strcpy(series.tsCreateEmptyTimeSeries()->name, "inflow");
  write_file("mt.cmt", kTableHeader + kIndexMap + "BMPS \"LU\"\nNUM_IDS 1\nNUM_CON 0\nheader\n" +
                           table_row("1", "1 2 3 4 5 6 7 8 9 10") +
                           "SOIL_EROSION_PROPS \"LU\"\nNUM_IDS 1\nNUM_SED 0\nheader\n" +
                           table_row("1", "1 2 3 4 5") +
                           "TIME_SERIES_INDEX\nNUM_IDS 1\nheader\n     3 inflow\n");
  const auto registered = [this] {
    int64_t count = 0;
    for (const ts_index_entry* e = series.index_table; e != nullptr; e = e->next) ++count;
    return count;
  };
  // Each step gives the reader's result and the number of registered series after it.
  const auto step = [&](const std::function<int64_t()>& reader) {
    testing::internal::CaptureStdout();
    const int64_t result = reader();
    testing::internal::GetCapturedStdout();
    return std::pair<int64_t, int64_t>(result, registered());
  };
  const auto bmps = [this] { return read_bmps(0); };
  const auto erosion = [this] { return read_erosion(0); };
  EXPECT_EQ(step(bmps), std::make_pair(int64_t{1}, int64_t{1}));
  EXPECT_EQ(step(erosion), std::make_pair(int64_t{1}, int64_t{1}));
  table.reset_gsTimeSeriesRead();
  EXPECT_EQ(step(erosion), std::make_pair(int64_t{1}, int64_t{2}));
  ASSERT_NE(series.index_table, nullptr);
  EXPECT_EQ(series.index_table->id, 3);
}

// The second count must match the run's: the mismatch is stored for the driver, not issued.
TEST_F(GridAttributeTablesTest, ClassOrConstituentCountMismatchStores91AndFillsNothing) {
  write_file("mt.cmt", kTableHeader + kIndexMap +
                           "SOIL_EROSION_PROPS \"LU\"\nNUM_IDS 1\nNUM_SED 3\nheader\n" +
                           table_row("1", "1 2 3 4 5 6 7 8") +
                           "BMPS \"LU\"\nNUM_IDS 1\nNUM_CON 2\nheader\n" +
                           table_row("1", "1 2 3 4 5 6 7 8 9 10 11 12"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_erosion(2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(err.code, 91);
  EXPECT_EQ(err.value1, 2);
  EXPECT_EQ(err.value2, 3);
  EXPECT_EQ(err.stop, 0);
  EXPECT_EQ(cells(0), (std::vector<double>(4, -1.0)));
  EXPECT_EQ(fractions(1), (std::vector<double>(4, -1.0)));

  err.code = 0;
  EXPECT_EQ(read_bmps(1), 0);
  EXPECT_EQ(err.code, 91);
  EXPECT_EQ(err.value1, 1);
  EXPECT_EQ(err.value2, 2);
  EXPECT_EQ(cells(0), (std::vector<double>(4, -1.0)));
}

struct refusal_case {
  const char* what;
  std::string table_text;
  int64_t code;
  const char* file_kind;
  const char* file_name;
};

TEST_F(GridAttributeTablesTest, RefusesMissingFilesAndEmptyTablesAtOnce) {
  const std::string rows = "NUM_IDS 1\nNUM_SED 1\nheader\n" + table_row("1", "1 2 3 4 5 6");
  const refusal_case cases[] = {
      {"no NUM_IDS entries", kTableHeader + kIndexMap + "SOIL_EROSION_PROPS \"LU\"\nNUM_IDS 0\n",
       66, "SOIL_EROSION_PROPS", ""},
      {"no card", kTableHeader + kIndexMap, 66, "SOIL_EROSION_PROPS", ""},
      {"map name not listed", kTableHeader + kIndexMap + "SOIL_EROSION_PROPS \"XX\"\n" + rows, 66,
       "SOIL_EROSION_PROPS", ""},
      {"index map missing",
       kTableHeader + "INDEX_MAP \"gone.asc\" \"LU\"\nSOIL_EROSION_PROPS \"LU\"\n" + rows, 65, "",
       "gone.asc"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    err = err_struct{};
    write_file("mt.cmt", c.table_text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_erosion(1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.code, c.code);
    EXPECT_EQ(err.stop, 1);
    EXPECT_STREQ(err.file_kind, c.file_kind);
    if (c.code == 65) {
      EXPECT_STREQ(err.file_name, c.file_name);
    }
    EXPECT_EQ(cells(0), (std::vector<double>(4, -1.0)));
  }
  std::remove("mt.cmt");
  err = err_struct{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_erosion(1), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.code, 64);
  EXPECT_STREQ(err.file_name, "mt.cmt");
}

}  // namespace

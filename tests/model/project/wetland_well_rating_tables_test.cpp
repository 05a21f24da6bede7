/*
 * Runs the readers for wetlands, wells and rating curves on a 2 x 2 grid, with small map and table
 * files written for each case. Unlike the stream tables, these readers report by a return value of
 * 1 or 0 and by the shared err record, so a test checks both. Wetlands land in an array that the
 * reader allocates, wells are handed to a sink object, and rating curves become series pointers
 * found through a lookup object. The sink and the lookup are replaced here by small recorders,
 * which keeps the tests to what the reader itself passes on. Cells count from 1, so the per-cell
 * arrays have an unused entry 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "elevation_series.h"
#include "elevation_series_lookup.h"
#include "overland_records.h"
#include "table_reader_fixture.h"
#include "well_table_sink.h"

namespace {

// Seven values follow the id. They are multiples of 1000 and 86400, so that a converted value
// comes out as a small whole number and a missed conversion is plain to see.
const std::string kWetlandRow5 = table_row("5", "1000 2000 86400 3000 172800 7 8000");
const std::string kWetlandRow9 = table_row("9", "1 1 1 1 1 1 1");

// Holds what one read fills: the result, the count, the wetland array and the cell-to-wetland
// mask. The reader takes them by reference or pointer, and the tests look at them after read().
class WetlandTablesTest : public TableReaderTest {
 protected:
  void TearDown() override {
    // The reader allocates the array but the fixture owns it. A refused read leaves the pointer
    // null, so repeated refusals in one test lose no memory.
    T_1_free(&wetlands);
    TableReaderTest::TearDown();
  }

  void write_tables(const std::string& map_body, const std::string& rows_text, int64_t ids) {
    write_file("wl.asc", grass_map(2, 2, map_body));
    // The number of ids is given apart from the rows, so that a test can make NUM_IDS disagree
    // with the map or be 0.
    write_file("mt.cmt", kTableHeader + "INDEX_MAP \"wl.asc\" \"WL\"\n" +
                             "WETLAND_PROPERTIES \"WL\"\nNUM_IDS " + std::to_string(ids) +
                             "\nheader\n" + rows_text);
  }

  // Gives what was printed.
  std::string read() {
    testing::internal::CaptureStdout();
    // The outcome goes into the member because the return value is already used for the printed
    // text; read() has to run before result means anything.
    result = table.ReadWetlandsMasterTable(0, 0, "", "mt.cmt", 12, count, wetlands,
                                           wetland_mask.data(), north, south, east, west, rows,
                                           cols, mask, kRows, kCols, nullptr, 1);
    return testing::internal::GetCapturedStdout();
  }

  // Starts at neither 1 nor 0, so a test can't pass on a value that no read has set.
  int64_t result = -1;
  int64_t count = 0;
  wland* wetlands = nullptr;
  // One entry for each cell from 1 to 4 plus the unused entry 0; -1 marks a cell that the reader
  // has not written.
  std::vector<int64_t> wetland_mask = std::vector<int64_t>(kCells + 1, -1);
};

TEST_F(WetlandTablesTest, NumbersIdsInOrderOfAppearanceAndConvertsUnits) {
  // The map meets 9 before 5, so id 9 becomes wetland 1 and id 5 wetland 2, although the table
  // lists 5 first. The cells then read 1, 2, 0, 1, with 0 for the cell without a wetland.
  write_tables("9 5\n0 9\n", kWetlandRow5 + kWetlandRow9, 2);
  EXPECT_EQ(read(), "");
  ASSERT_EQ(result, 1);
  EXPECT_EQ(count, 2);
  const wland& w = wetlands[2];
  // Properties 1, 2, 4 and 8 are divided by 1000, and 3 and 5 by 86400: 172800 gives 2. Property 7
  // is taken as written, and property 6 has no column in the table and stays 0.
  EXPECT_EQ((std::vector<double>{w.wl_prop1, w.wl_prop2, w.wl_prop3, w.wl_prop4, w.wl_prop5,
                                 w.wl_prop6, w.wl_prop7, w.wl_prop8}),
            (std::vector<double>{1, 2, 1, 3, 2, 0, 7, 8}));
  EXPECT_DOUBLE_EQ(wetlands[1].wl_prop1, 0.001);
  EXPECT_EQ(wetlands[0].wl_prop7, 0.0);
  EXPECT_EQ(std::vector<int64_t>(wetland_mask.begin() + 1, wetland_mask.end()),
            (std::vector<int64_t>{1, 2, 0, 1}));
}

TEST_F(WetlandTablesTest, RefusesMapsAndTablesThatDoNotAgree) {
  struct refusal {
    const char* what;
    std::string map_body;
    std::string rows_text;
    int64_t ids;
    int64_t code;
    int64_t value1;
    int64_t value2;
    const char* text;
  };
  // The checks differ in what they compare. In the third case the map holds two ids, 5 and 3, and
  // the table two rows, so the count check passes and only the search for id 7 among the map's ids
  // can refuse it.
  const refusal cases[] = {
      {"three ids against two rows", "9 5\n7 9\n", kWetlandRow5 + kWetlandRow9, 2, 67, 3, 2,
       "contains\n3 ID's, while the mapping table file contains 2 ID's."},
      {"an id above 300", "301 5\n5 5\n", kWetlandRow5 + table_row("301", "1 1 1 1 1 1 1"), 2, 68,
       0, 0, "is over 300!"},
      {"a table id that no cell carries", "5 5\n3 0\n",
       kWetlandRow5 + table_row("7", "1 1 1 1 1 1 1"), 2, 400, 0, 0,
       "Error: wetland id 7 of the WETLAND_PROPERTIES table in file mt.cmt does not occur in the "
       "wetland index map wl.asc.\n"},
      {"no entries", "5 5\n5 5\n", "", 0, 66, 0, 0, "WETLAND_PROPERTIES (NUM_IDS is 0)"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader keeps a pointer to this record, so it is reset in place; otherwise the code of
    // the previous case would still be there.
    err = err_struct{};
    write_tables(c.map_body, c.rows_text, c.ids);
    const std::string printed = read();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err.code, c.code);
    EXPECT_EQ(err.stop, 1);
    if (c.code == 67) {
      EXPECT_EQ(err.value1, c.value1);
      EXPECT_EQ(err.value2, c.value2);
    }
    EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    EXPECT_EQ(wetlands, nullptr);
  }
}

TEST_F(WetlandTablesTest, MissingIndexMapIsReportedWith65) {
  // The table lists the map under the right name but the file is never written, so the fault is
  // put down to gone.asc and not to mt.cmt.
  write_file("mt.cmt", kTableHeader + "INDEX_MAP \"gone.asc\" \"WL\"\n" +
                           "WETLAND_PROPERTIES \"WL\"\nNUM_IDS 1\nheader\n" + kWetlandRow5);
  read();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err.code, 65);
  EXPECT_STREQ(err.file_name, "gone.asc");
}

// Records what the reader hands to the well store.
class recording_wells : public well_table_sink {
 public:
  void wlAddWellFromTable(int64_t id, int64_t kind, double rate, int64_t series_id) override {
    added.emplace_back(id, kind, rate, series_id);
  }
  void wlConvertWellsFromTableToMap(int64_t* const* index, int64_t* const* mask_map, int64_t r,
                                    int64_t c) override {
    // The two arrays differ in base: the index map counts rows and columns from 0, the mask from
    // 1. Using one base for both would pair each id with the wrong cell or run off an edge.
    for (int64_t i = 1; i <= r; ++i) {
      for (int64_t j = 1; j <= c; ++j) placed.emplace_back(index[i - 1][j - 1], mask_map[i][j]);
    }
  }
  std::vector<std::tuple<int64_t, int64_t, double, int64_t>> added;
  std::vector<std::pair<int64_t, int64_t>> placed;  // (id, cell) of every grid cell
};

TEST_F(WetlandTablesTest, WellRowsReachTheStoreAsKindRateAndSeries) {
  // The mask becomes 1, 0 over 2, 3. The map still has a 4 at the inactive cell, which must reach
  // the store as 0.
  deactivate(1, 2);
  write_file("wells.asc", grass_map(2, 2, "3 4\n0 4\n"));
  // Id 5 has a row but no cell, and is added all the same: unlike wetlands, well rows need not
  // occur in the map. The second value is a rate for kind 0 and a series number for kind 1, so 2.5
  // stays 2.5 while 7 becomes the series.
  write_file("mt.cmt", kTableHeader + "INDEX_MAP \"wells.asc\" \"W\"\n" +
                           "WELL_TABLE \"W\"\nNUM_IDS 3\nheader\n" + table_row("3", "0 2.5 9") +
                           table_row("4", "1 7 9") + table_row("5", "0.5 6.8 9"));
  recording_wells wells;
  EXPECT_EQ(table.ReadWellMasterTable(trof_input{}, "mt.cmt", frame(), nullptr, wells), 1);
  using well = std::tuple<int64_t, int64_t, double, int64_t>;
  // A kind that truncates to 0 is a constant rate, like the kind the well is given.
  EXPECT_EQ(wells.added,
            (std::vector<well>{well{3, 0, 2.5, 0}, well{4, 1, 0.0, 7}, well{5, 0, 6.8, 0}}));
  // The inactive cell's id is not read; the active cells keep their mask numbers.
  EXPECT_EQ(wells.placed,
            (std::vector<std::pair<int64_t, int64_t>>{{3, 1}, {0, 0}, {0, 2}, {4, 3}}));
}

TEST_F(WetlandTablesTest, WellKindThatIsNoIntegerEndsTheRead) {
  write_file("wells.asc", grass_map(2, 2, "3 0\n0 0\n"));
  // 1e300 lies far outside the 64-bit integer range, where a plain conversion has no defined
  // result. The reader has to refuse the row before it hands anything to the sink.
  write_file("mt.cmt", kTableHeader + "INDEX_MAP \"wells.asc\" \"W\"\n" +
                           "WELL_TABLE \"W\"\nNUM_IDS 1\nheader\n" + table_row("3", "1e300 2.5 9"));
  recording_wells wells;
  testing::internal::CaptureStdout();
  EXPECT_EQ(table.ReadWellMasterTable(trof_input{}, "mt.cmt", frame(), nullptr, wells), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.code, 400);
  EXPECT_NE(printed.find("well 3 of the WELL_TABLE table in file mt.cmt"), std::string::npos);
  EXPECT_TRUE(wells.added.empty());
}

// Finds the series of the names it was given.
class named_series : public elevation_series_lookup {
 public:
  // Gives null for a name it does not hold, which the reader takes as an unknown series. The name
  // must not be null itself, as a string key is built from it.
  elv_struct* elPointerFromName(const char* name) override {
    const auto found = series.find(name);
    return found == series.end() ? nullptr : found->second;
  }
  std::map<std::string, elv_struct*> series;
};

// Cells 1 to 4 have the types 6, 7, 1, 6 and the values 2, 1, 2, 5. For types 6 and 7 the value is
// the id of a rating curve row, so cell 1 wants row 2 and cell 2 wants row 1.
class RatingCurveTablesTest : public TableReaderTest {
 protected:
  void SetUp() override {
    TableReaderTest::SetUp();
    // The two addresses serve as distinct markers: the tests compare the pointers and never read
    // through them, so no real series has to be built.
    lookup.series["weir A"] = reinterpret_cast<elv_struct*>(&storage[0]);
    lookup.series["gate"] = reinterpret_cast<elv_struct*>(&storage[1]);
  }
  void TearDown() override {
    // The reader allocates this array with one element per cell and entry 0; a read that ends
    // early may leave it null, which delete[] accepts.
    delete[] elements;
    TableReaderTest::TearDown();
  }

  int64_t read(GISMTable& reader) {
    return reader.ReadOvHydroStructMasterTable("mt.cmt", elements, types, values, kCells);
  }

  named_series lookup;
  GISMTable with_series{&err, &lookup, &series, &rio};
  long storage[2] = {};
  ov_hydr_element* elements = nullptr;
  int64_t types[kCells + 1] = {0, 6, 7, 1, 6};
  double values[kCells + 1] = {0, 2, 1, 2, 5};
};

TEST_F(RatingCurveTablesTest, BoundaryCellsOfType6And7TakeTheSeriesTheirValueNames) {
  // One name is quoted because it holds a blank, the other is bare; both forms must be found. The
  // rows are crossed against the cells, so a reader that paired them by position would fail.
  write_file("mt.cmt", kTableHeader + "RATINGCURVES\nNUM_IDS 2\nid name\n" +
                           "     1 \"weir A\"\n     2 gate\n");
  EXPECT_EQ(read(with_series), 1);
  EXPECT_EQ(elements[1].series, lookup.series["gate"]);
  EXPECT_EQ(elements[2].series, lookup.series["weir A"]);
  EXPECT_EQ(elements[3].series, nullptr);  // type 1
  EXPECT_EQ(elements[4].series, nullptr);  // value 5 has no row
  EXPECT_EQ(elements[0].series, nullptr);
  EXPECT_EQ(err.code, 0);
}

TEST_F(RatingCurveTablesTest, UnknownSeriesStores86WithTheStopRequest) {
  write_file("mt.cmt", kTableHeader + "RATINGCURVES\nNUM_IDS 1\nid name\n     2 nothere\n");
  testing::internal::CaptureStdout();
  // The read itself still returns 1. A caller has to look at err.stop to learn that a series was
  // not found.
  EXPECT_EQ(read(with_series), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(err.code, 86);
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(elements[1].series, nullptr);

  // The channel subsystem's store holds no series yet, so every name is unknown.
  err = err_struct{};
  write_file("mt.cmt", kTableHeader + "RATINGCURVES\nNUM_IDS 1\nid name\n     2 gate\n");
  // The lookup of the fixture knows gate, but this reader asks the store, which is empty.
  elevseries store(&err, &series, &rio);
  GISMTable with_store{&err, &store, &series, &rio};
  EXPECT_EQ(read(with_store), 1);
  EXPECT_EQ(err.code, 86);
}

TEST_F(RatingCurveTablesTest, RowWithoutIdEndsTheReadAndMissingFileIsReported) {
  write_file("mt.cmt", kTableHeader + "RATINGCURVES\nNUM_IDS 2\nid name\nno id here\n");
  // The row has no leading number, so the read gives up with 0 but stores no code; here the return
  // value is the one sign of the fault.
  EXPECT_EQ(read(with_series), 0);
  EXPECT_EQ(err.code, 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(with_series.ReadOvHydroStructMasterTable("gone.cmt", elements, types, values, kCells),
            0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.code, 64);
}

}  // namespace

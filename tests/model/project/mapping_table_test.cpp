/*
 * Runs GISMTable against small mapping-table and index-map files written to a temporary folder.
 * The fixture supplies a 2 x 2 mask, the destination arrays and a read_table helper that performs
 * one read and returns what was printed, leaving the return value, cells and error record in
 * members for the test to inspect. Later tests cover card lookup, error reports and the
 * time-series index, and a derived fixture covers the check that sets the presence flags. State
 * such as err and the time-series "already read" mark lasts between reads within a test, so tests
 * reset it where a case must start fresh.
 */
#include "mapping_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table_flags.h"
#include "presence_list.h"
#include "replace_io.h"
#include "temp_folder.h"
#include "time_series.h"

namespace {

// A table row: id in characters 1-6, description in 7-86, values from 87.
std::string row(const std::string& id, const std::string& values) {
  std::string line = id;
  // resize cuts as well as pads, so an id of more than six characters would be shortened here.
  line.resize(6, ' ');
  line += "description";
  line.resize(86, ' ');
  return line + values + "\n";
}

const std::string kHeader = "VESKA_INDEX_MAP_TABLES\n";
// Most expected cell values below come from this table: id 1 gives 0.05 and id 2 gives 0.1.
const std::string kRoughness =
    "ROUGHNESS \"LU\"\nNUM_IDS 2\nID  description  value\n" + row("1", "0.05") + row("2", "0.1");

// A 2 x 2 grid whose cells are all active unless a test clears one.
class MappingTableTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    rio.SetErrorPtr(&err);
    // Rows and columns are counted from 1, so one extra of each is allocated and index 0 stays
    // unused. The active cells are numbered row by row: (1,1) is 1, (1,2) is 2, (2,1) is 3 and
    // (2,2) is 4.
    l2_alloc(kRows + 1, kCols + 1, &mask, "mask");
    int64_t k = 0;
    for (int64_t r = 1; r <= kRows; ++r) {
      for (int64_t c = 1; c <= kCols; ++c) mask[r][c] = ++k;
    }
    // In packed order this map gives the ids 1, 0, 2, 1, which is the pattern behind most of the
    // expected vectors.
    write_file("lu.asc", grass(2, 2, "1 0\n2 1\n"));
  }

  void TearDown() override {
    l2_free(&mask);
    TempFolderTest::TearDown();
  }

  // Reads the table of `code` into destinations filled with `fill`; gives what was printed.
  std::string read_table(int64_t code, int64_t quiet = 0, double fill = 0.0,
                         int64_t precip_count = 0, double* precip = nullptr) {
    // Each destination has five entries, with slot 0 unused. A fill that no table row contains,
    // such as -1, shows which cells the reader left alone.
    for (auto& d : dest) d.assign(kRows * kCols + 1, fill);
    gFILE summary(&rio);
    summary.open("s.out", "w");
    // Capturing starts after the summary file is opened, so output from that opening is not part
    // of the returned text.
    testing::internal::CaptureStdout();
    result = table.ReadMasterTable(quiet, 0, 0, "", "mt.cmt", code, dest[0].data(), dest[1].data(),
                                   dest[2].data(), dest[3].data(), dest[4].data(), dest[5].data(),
                                   dest[6].data(), north, south, east, west, rows, cols, mask,
                                   kRows, kCols, &summary, precip_count, precip);
    summary.close();
    return testing::internal::GetCapturedStdout();
  }

  // Drops the unused slot 0, so element 0 of the result is packed cell 1.
  std::vector<double> cells(int column = 0) const {
    return std::vector<double>(dest[column].begin() + 1, dest[column].end());
  }

  static constexpr int64_t kRows = 2;
  static constexpr int64_t kCols = 2;
  err_struct err;
  replace_io rio;
  timeseries series;
  // Declared after err, series and rio, whose addresses it takes, so that they are constructed
  // before it and destroyed after it.
  GISMTable table{&err, nullptr, &series, &rio};
  long** mask = nullptr;
  std::vector<double> dest[7];
  double north = 0, south = 0, east = 0, west = 0;
  int64_t rows = 0, cols = 0;
  // Starts at a value that no test expects, so a read that never happened cannot pass for 0 or 1.
  int64_t result = -1;
};

// The ids 1, 0, 2, 1 become 0.05, untouched, 0.1, 0.05. The summary counts agree: category 1
// covers two cells and category 2 covers one.
TEST_F(MappingTableTest, SpreadsTableOntoActiveCellsAndLeavesIdZeroUnwritten) {
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness);
  EXPECT_EQ(read_table(1, 0, -1.0), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cells(), (std::vector<double>{0.05, -1.0, 0.1, 0.05}));
  EXPECT_EQ(read_file("s.out"),
            "In map lu.asc category 1 has 2 values\nIn map lu.asc category 2 has 1 values\n");
  EXPECT_EQ(north, 20.0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(err.stop, 0);

  // read_table opens s.out for writing again, which empties it, so the empty file shows that a
  // quiet read writes no category lines.
  read_table(1, 1);
  EXPECT_EQ(read_file("s.out"), "");
}

// An inactive cell does not count: the cells after it keep their place in the packed order.
TEST_F(MappingTableTest, PacksOverMaskHolesAndIgnoresIdsOutsideTheMask) {
  // Cell (1,2) becomes a hole and the two cells after it move down to packed numbers 2 and 3. The
  // id 999 lies on the hole and raises no error, id 0 leaves packed cell 2 at -1, id 1 puts 0.05
  // in packed cell 3, and the fourth entry is not addressed at all.
  mask[1][2] = 0;
  mask[2][1] = 2;
  mask[2][2] = 3;
  write_file("lu.asc", grass(2, 2, "2 999\n0 1\n"));
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness);
  read_table(1, 0, -1.0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err.stop, 0);
  EXPECT_EQ(cells(), (std::vector<double>{0.1, -1.0, 0.05, -1.0}));
}

TEST_F(MappingTableTest, RowsGiveTheirValuesByColumnWithGapsAsZero) {
  // OVR_FLOW_BLOCK has five values per row.
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" +
                           "OVR_FLOW_BLOCK \"LU\"\nNUM_IDS 5\nheader\n" + row("1", "1 2 3 4 5") +
                           row("0", "9 9 9 9 9") + row("-4", "9 9 9 9 9") +
                           "     2 a row that ends before the values\n" + row("1", "6 7 8"));
  // The rows with ids 0 and -4 use up places in NUM_IDS 5 but supply no values; a 9 in the results
  // would mean that one of them had been stored.
  read_table(34);
  EXPECT_EQ(result, 1);
  // Id 1 takes its later row, whose last two values are missing; id 2 has no values.
  EXPECT_EQ(cells(0), (std::vector<double>{6, 0, 0, 6}));
  EXPECT_EQ(cells(2), (std::vector<double>{8, 0, 0, 8}));
  // The first row for id 1 had 4 in this column. Seeing 0 shows that the later row replaces the
  // earlier one whole, not value by value.
  EXPECT_EQ(cells(3), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(cells(5), (std::vector<double>(4, 0.0)));  // beyond the table's columns
}

// Each value is the next word, wherever in its gap it begins: a row whose values start after the
// value column reads each value once.
TEST_F(MappingTableTest, RowsWhoseValuesBeginAfterTheValueColumnKeepTheirColumns) {
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" +
                           "OVR_FLOW_BLOCK \"LU\"\nNUM_IDS 2\nheader\n" + row("1", " 1 2 3 4 5") +
                           row("2", "\t  6  7\t8 9 10"));
  read_table(34);
  EXPECT_EQ(result, 1);
  // Id 1 sits in cells 1 and 4 and id 2 in cell 3, so the first column's 1 and 6 appear as 1, 0,
  // 6, 1. A reader that took a leading blank for an empty value would shift every column by one.
  EXPECT_EQ(cells(0), (std::vector<double>{1, 0, 6, 1}));
  EXPECT_EQ(cells(1), (std::vector<double>{2, 0, 7, 2}));
  EXPECT_EQ(cells(2), (std::vector<double>{3, 0, 8, 3}));
  EXPECT_EQ(cells(4), (std::vector<double>{5, 0, 10, 5}));
}

TEST_F(MappingTableTest, ShortRowDoesNotTakeValuesLeftByALongerRow) {
  // The first row is longer than the second and has text where the second has none. If the line
  // buffer kept that tail, id 2 would pick up a value from it; cell 3 must be 0 instead.
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\nROUGHNESS \"LU\"\nNUM_IDS 2\nh\n" +
                           row("1", "0.05 and a long tail of text") + "     2 short\n");
  read_table(1);
  EXPECT_EQ(cells(), (std::vector<double>{0.05, 0, 0, 0.05}));
}

TEST_F(MappingTableTest, SearchFindsIndexMapsByExactNameLatestFirst) {
  // Forty characters is one over the longest accepted map name, just as the 304 characters used
  // below are one over the longest accepted file name.
  const std::string long_name(40, 'N');
  write_file("mt.cmt",
             kHeader + "INDEX_MAP \"old.asc\" \"LU\"\nINDEX_MAP \"lu.asc\" \"LU\"\n" +
                 "INDEX_MAP \"soil file.asc\" \"SOILS\" \n" + "INDEX_MAP \"x.asc\" \"" + long_name +
                 "\"\n" + "INDEX_MAP \"" + std::string(304, 'f') +
                 "\" \"F\"\nINDEX_MAP \"bare.asc\"\n\nINDEX_MAP \"late.asc\" \"LATE\"\n" +
                 kRoughness + "GREEN_AMPT_INFILTRATION \"SOILS\" \nRETENTION \"SOILS\"\n" +
                 "INTERCEPTION \"" + long_name + "\"\nAREA_REDUCTION \"F\"\n" +
                 "GREEN_AMPT_INITIAL_SOIL_MOISTURE \"LATE\"\nGROUNDWATER \"LU\"\nDLV_N\n");
  struct search_case {
    int64_t code;
    int64_t found;
    const char* index_file;
  };
  const search_case cases[] = {
      {1, 1, "lu.asc"},         // the later of two lines with one name
      {4, 1, "soil file.asc"},  // the trailing blank is part of both names
      {3, 0, ""},               // "SOILS" differs from "SOILS" with a trailing blank
      {2, 0, ""},               // map name over 39 characters
      {19, 0, ""},              // file name over 303 characters
      {5, 0, ""},               // INDEX_MAP line after a blank line
      {18, 0, ""},              // GROUNDWATER is not GROUNDWATER_BOUNDARY
      {17, 1, "lu.asc"},        //
      {20, 1, "bare.asc"},      // no map name on the card nor on the INDEX_MAP line
      {8, 0, ""},               // no such card
      {15, 1, ""},              // the time-series index needs no map
  };
  for (const auto& c : cases) {
    // The file is opened anew for each case so that each search starts from the top.
    gFILE file(&rio);
    ASSERT_TRUE(file.open("mt.cmt", "r"));
    // The preset text must be replaced even when nothing is found, since the expected file name is
    // then empty.
    std::string index_file = "stale";
    EXPECT_EQ(table.SearchToCard(file, c.code, index_file), c.found) << c.code;
    EXPECT_EQ(index_file, c.index_file) << c.code;
  }
}

TEST_F(MappingTableTest, IdentifiesCardsByLeadingKeyword) {
  struct card_case {
    const char* line;
    int64_t code;
  };
  // Only the start of the line is compared, which is why ROUGHNESSX still gives 1 and a leading
  // blank gives 0. Where one keyword begins another, as NUM_CON begins NUM_CONTAM, the longer one
  // must win when it fits. The match is case-sensitive.
  const card_case cases[] = {
      {"ROUGHNESSX \"LU\"", 1},
      {"ROUGH_EXP \"LU\"", 33},
      {"GROUNDWATER_BOUNDARY", 18},
      {"GROUNDWATER \"A\"", 17},
      {"NUM_CONTAM 2", 139},
      {"NUM_CON 2", 301},
      {"NUM_SED 1", 140},
      {"DLV_SOIL_KOC", 32},
      {"DLV_SOIL_KM", 31},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", 6},
      {"PRECIP_CONC 1", 50000},
      {" ROUGHNESS", 0},
      {"roughness", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GISMTable::IdentifyCard(c.line), c.code) << c.line;

  // An unknown code leaves the caller's string as it was, so a caller cannot take an empty string
  // as the sign of failure.
  std::string name = "kept";
  GISMTable::NameFromCard(999, name);
  EXPECT_EQ(name, "kept");
  GISMTable::NameFromCard(36, name);
  EXPECT_EQ(name, "SNOW_CANOPY_INTERCEPTION");
}

TEST_F(MappingTableTest, EveryKeywordGivesItsCodeAndTheCodeItsKeyword) {
  struct keyword_case {
    const char* keyword;
    int64_t code;
  };
  const keyword_case cases[] = {
      {"ROUGHNESS", 1},
      {"ROUGH_EXP", 33},
      {"OVR_FLOW_BLOCK", 34},
      {"INTERCEPTION", 2},
      {"RETENTION", 3},
      {"GREEN_AMPT_INFILTRATION", 4},
      {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", 5},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", 6},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", 7},
      {"EVAPOTRANSPIRATION", 8},
      {"SNOW_CANOPY_INTERCEPTION", 36},
      {"SEDIMENTS", 9},
      {"SOIL_EROSION_PROPS", 10},
      {"MATERIAL_INDEX", 13},
      {"NUM_IDS", 137},
      {"NUM_CONTAM", 139},
      {"NUM_SED", 140},
      {"BMPS", 35},
      {"NUM_CON", 301},
      {"MULTI_LAYER_SOIL", 201},
      {"PERMAFROST_LAYER_SOIL", 203},
      {"RATINGCURVES", 202},
      {"INDEX_MAP", 138},
      {"CONTAMINANT_TRANSPORT", 11},
      {"WETLAND_PROPERTIES", 12},
      {"OVERLAND_BOUNDARY", 14},
      {"GROUNDWATER_BOUNDARY", 18},
      {"TIME_SERIES_INDEX", 15},
      {"WELL_TABLE", 16},
      {"GROUNDWATER", 17},
      {"AREA_REDUCTION", 19},
      {"DLV_N", 20},
      {"DLV_P", 21},
      {"DLV_C", 22},
      {"DLV_OTH", 23},
      {"DISPERSION", 24},
      {"PRECIP_CONC", 50000},
      {"PARTITION", 60000},
      {"DLV_SOIL_C", 25},
      {"DLV_SOIL_N", 26},
      {"DLV_SOIL_P", 27},
      {"DLV_GW_N", 28},
      {"DLV_GW_P", 29},
      {"DLV_GW_OTH", 30},
      {"DLV_SOIL_KM", 31},
      {"DLV_SOIL_KOC", 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GISMTable::IdentifyCard((std::string(c.keyword) + " \"M\"").c_str()), c.code)
        << c.keyword;
    // A new empty string for each case matters because NameFromCard leaves its argument alone for
    // an unknown code; a reused string could carry over an earlier name.
    std::string name;
    GISMTable::NameFromCard(c.code, name);
    EXPECT_EQ(name, c.keyword);
  }
}

TEST_F(MappingTableTest, MissingOrEmptyTableReports66WithItsKeyword) {
  struct missing_case {
    const char* text;
    int64_t code;
    const char* keyword;
  };
  // Four ways to end up without entries: a count of 0, no NUM_IDS line, a card naming an index map
  // that is not listed, and no card at all. They share one message, which says NUM_IDS is 0 in
  // each case.
  const missing_case cases[] = {
      {"GREEN_AMPT_INFILTRATION \"LU\"\nNUM_IDS 0\nh\n", 4, "GREEN_AMPT_INFILTRATION"},
      {"RETENTION \"LU\"\nh\n", 3, "RETENTION"},
      {"RETENTION \"OTHER\"\nNUM_IDS 1\nh\n", 3, "RETENTION"},
      {"", 19, "AREA_REDUCTION"},
  };
  for (const auto& c : cases) {
    // Without this reset the stop flag raised by the previous case would satisfy the check below
    // by itself.
    err = err_struct();
    write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + c.text);
    EXPECT_EQ(read_table(c.code), std::string("\nProblem reading mapping table file -- no "
                                              "entries found in table ") +
                                      c.keyword + " (NUM_IDS is 0)\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err.stop, 1);
  }
}

TEST_F(MappingTableTest, UnopenableFilesReport64And65) {
  // The time-series index table is read first and reports the file as well; the record's
  // stream keeps the first text, so the second report repeats it.
  const std::string unmapped = "Error getting new filename from mt.cmt\n";
  const std::string unopened = "Unable to open Mapping Table file: mt.cmt\n";
  // Each of the two attempts prints the replacement layer's line, a newline and then the error
  // record's text. That text holds one "Unable to open" line after the first attempt and two after
  // the second, hence three in all.
  EXPECT_EQ(read_table(1), unmapped + "\n" + unopened + unmapped + "\n" + unopened + unopened);
  EXPECT_EQ(result, 0);

  write_file("mt.cmt", kHeader + "INDEX_MAP \"none.asc\" \"LU\"\n" + kRoughness);
  table.reset_gsTimeSeriesRead();
  // A new error record drops the text kept from the first half, so the output below holds only the
  // messages of this case.
  err = err_struct();
  EXPECT_EQ(read_table(1),
            "Error getting new filename from none.asc\n\nUnable to open index file none.asc\n");
  EXPECT_EQ(result, 0);
}

TEST_F(MappingTableTest, FaultyIndexMapsEndTheReadingAndWriteNoWrongCell) {
  struct map_case {
    std::string map;
    std::string printed;
    std::vector<double> cells;
  };
  // Cells are filled while the map is read, so those before a fault keep their values: in "1 2 / 3
  // 1" the ids 1 and 2 give 0.05 and 0.1, then 3 exceeds the two-id table and the rest stay -1. A
  // wrong grid size is found before any cell is written. A word that is not a number is reported
  // as an unexpected end of file.
  const map_case cases[] = {
      {grass(1, 2, "1 1\n"), "\nIncorrect number of rows in map: lu.asc\n", {-1, -1, -1, -1}},
      {grass(2, 3, "1 1 1\n1 1 1\n"),
       "\nIncorrect number of columns in map: lu.asc\n",
       {-1, -1, -1, -1}},
      {grass(3, 3, ""),
       "\nIncorrect number of rows and columns in map: lu.asc\n",
       {-1, -1, -1, -1}},
      {grass(2, 2, "1 2\n3 1\n"),
       "\nIndex ID exceeds table limit, file: lu.asc [row 2:col 1]\n",
       {0.05, 0.1, -1, -1}},
      {grass(2, 2, "1 -2\n1 1\n"),
       "\nIndex ID exceeds table limit, file: lu.asc [row 1:col 2]\n",
       {0.05, -1, -1, -1}},
      {grass(2, 2, "2 1\n1"), "\nUnexpected end of file in file: lu.asc\n", {0.1, 0.05, 0.05, -1}},
      {grass(2, 2, "2 x\n1 1\n"), "\nUnexpected end of file in file: lu.asc\n", {0.1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    err = err_struct();
    write_file("lu.asc", c.map);
    write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness);
    EXPECT_EQ(read_table(1, 0, -1.0), c.printed);
    // The return value is still 1 after a faulty map; only err.stop tells the caller that reading
    // failed.
    EXPECT_EQ(result, 1) << c.printed;
    EXPECT_EQ(err.stop, 1) << c.printed;
    EXPECT_EQ(cells(), c.cells) << c.printed;
  }
}

// The ids are read as "%ld" reads them: any blanks between them, a sign, a value past the
// range of long held at its limit; a number that stops at another character leaves it to fail
// the next id.
TEST_F(MappingTableTest, IndexIdsReadAsDecimalIntegersAmongAnyBlanks) {
  struct map_case {
    std::string body;
    std::string printed;
    std::vector<double> cells;
  };
  // The first body reads as 2, 1, 1, 2. In the second, -0 counts as id 0 and leaves its cell
  // alone, while 01 and 002 are plain 1 and 2. In "1 1.5" the second id reads as 1 and the
  // remaining ".5" fails the third, so two cells are written. A lone sign has no digits and fails
  // at once.
  const map_case cases[] = {
      {"+2\t1\r\n\v\f1   2\n", "", {0.1, 0.05, 0.05, 0.1}},
      {"-0 01\n002 1\n", "", {-1, 0.05, 0.1, 0.05}},
      {"1 1.5\n1 1\n", "\nUnexpected end of file in file: lu.asc\n", {0.05, 0.05, -1, -1}},
      {"1 - 1\n1 1\n", "\nUnexpected end of file in file: lu.asc\n", {0.05, -1, -1, -1}},
      {"1 99999999999999999999999\n1 1\n",
       "\nIndex ID exceeds table limit, file: lu.asc [row 1:col 2]\n",
       {0.05, -1, -1, -1}},
      {"1 -99999999999999999999999\n1 1\n",
       "\nIndex ID exceeds table limit, file: lu.asc [row 1:col 2]\n",
       {0.05, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    err = err_struct();
    write_file("lu.asc", grass(2, 2, c.body));
    write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness);
    EXPECT_EQ(read_table(1, 0, -1.0), c.printed) << c.body;
    EXPECT_EQ(err.stop, c.printed.empty() ? 0 : 1) << c.body;
    EXPECT_EQ(cells(), c.cells) << c.body;
  }
}

TEST_F(MappingTableTest, ReadsPrecipConcLineBeforeTheRows) {
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\nDLV_N \"LU\"\nNUM_IDS 2\n" +
                           "PRECIP_CONC 0.1 0.2 0.3 0.4\nheader\n" + row("1", "1 2 3 4") +
                           row("2", "5 6 7 8"));
  // The four concentrations are stored at indices 1 to 4, so the buffer needs five entries.
  double precip[5] = {};
  read_table(20, 1, 0.0, 4, precip);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::vector<double>(precip + 1, precip + 5), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(cells(3), (std::vector<double>{4, 0, 8, 4}));
}

TEST_F(MappingTableTest, TimeSeriesIndexIsReadOncePerRun) {
  for (const char* name : {"flow", "stage", "q"}) {
    // The index table refers to series by name, so the three series must exist before the file is
    // read.
    ts_struct* s = series.tsCreateEmptyTimeSeries();
    std::strcpy(s->name, name);
  }
  // The id and the name may be separated by a quote, by a blank or by nothing at all: 4"stage", 12
  // flow and 7q all parse.
  write_file("mt.cmt",
             kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness +
                 "TIME_SERIES_INDEX\nNUM_IDS 3\nheader\n     4\"stage\"\n    12 flow\n     7q\n");
  EXPECT_EQ(read_table(1, 1),
            "Adding table to list: stage... Adding table to list: flow... Adding table to list: "
            "q... ");
  // The second read prints nothing because the table remembers that the index was read. After the
  // reset it is read again and its entries are added to those already there, which gives six.
  EXPECT_EQ(read_table(1, 1), "");
  table.reset_gsTimeSeriesRead();
  read_table(1, 1);

  std::vector<std::pair<int64_t, std::string>> registered;
  // New entries go to the front of the list, so walking it gives the reverse of file order: 7, 12,
  // 4 for the second reading, then the same for the first.
  for (const ts_index_entry* e = series.index_table; e != nullptr; e = e->next) {
    registered.emplace_back(e->id, e->series->name);
  }
  EXPECT_EQ(registered,
            (std::vector<std::pair<int64_t, std::string>>{
                {7, "q"}, {12, "flow"}, {4, "stage"}, {7, "q"}, {12, "flow"}, {4, "stage"}}));
}

TEST(MappingTableQuotes, TakesQuotedFieldsOffALine) {
  char line[] = "a \"first field\" b \"second\" rest";
  std::string field;
  // The line is shortened in place: text before the field is dropped with it, and the line then
  // begins at the next quote. The field keeps its quotes. When no further quote follows, the
  // remainder is dropped too, so "rest" disappears with the second call and a third finds nothing.
  GISMTable::ReadOffQuotedString(line, field);
  EXPECT_EQ(field, "\"first field\"");
  EXPECT_STREQ(line, "\"second\" rest");
  GISMTable::ReadOffQuotedString(line, field);
  EXPECT_EQ(field, "\"second\"");
  EXPECT_STREQ(line, "");
  GISMTable::ReadOffQuotedString(line, field);
  EXPECT_EQ(field, "");

  char quoted[] = "\"a\"b\"\"c";
  GISMTable::RemoveQuotes(quoted);
  EXPECT_STREQ(quoted, "abc");
}

// ---- presence flags ------------------------------------------------------------------------

class MappingTablePresenceTest : public MappingTableTest {
 protected:
  std::string setup(int64_t quiet = 0, int64_t trof = 0) {
    testing::internal::CaptureStdout();
    table.SetupMTableFlags("mt.cmt", flags, trof, 0, "", quiet);
    return testing::internal::GetCapturedStdout();
  }

  // Kept between calls to setup, so a test can see whether a later check clears a flag that an
  // earlier one had set.
  master_table_flags flags;
};

TEST_F(MappingTablePresenceTest, PrintsThePresenceListInCheckOrder) {
  write_file("soils.asc", grass(2, 2, "1 1\n1 1\n"));
  // The ROUGHNESS card and its INDEX_MAP line are both present, but the map file is gone, and that
  // alone must make the table count as absent.
  std::remove("lu.asc");
  const std::string text = kHeader + "INDEX_MAP \"soils.asc\" \"SOILS\"\n" +
                           "INDEX_MAP \"lu.asc\" \"LANDUSE\"\nROUGHNESS \"LANDUSE\"\n" +
                           "GREEN_AMPT_INFILTRATION \"SOILS\"\nSEDIMENTS\nNUM_SED 2\n";
  write_file("mt.cmt", text);
  std::string expected =
      "\nChecking for presence and consistency of 2D grid mapping tables in the mapping table "
      "file...\n";
  // The missing land-use map is looked for through the replacement layer, which says so.
  expected += "Error getting new filename from lu.asc\n";
  expected += presence_list::lines({"G&A Infiltration", "Sediments"});
  EXPECT_EQ(setup(), expected);
  EXPECT_EQ(flags.ga_infiltration, 1);
  EXPECT_EQ(flags.sediments, 1);
  EXPECT_EQ(flags.roughness, 0);
  EXPECT_EQ(err.stop, 0);

  // Cuts the final "2" and newline and puts "0" in their place, so the file now says NUM_SED 0.
  // The sediments flag must go back from 1 to 0, and the quiet run drops the list but not the
  // replacement layer's message.
  write_file("mt.cmt", text.substr(0, text.size() - 2) + "0\n");
  EXPECT_EQ(setup(1), "Error getting new filename from lu.asc\n");
  EXPECT_EQ(flags.sediments, 0);
  EXPECT_EQ(flags.ga_infiltration, 1);
}

TEST_F(MappingTablePresenceTest, CountLinesDecideTablesWithoutIndexMaps) {
  struct count_case {
    const char* section;
    int64_t sediments;
    int64_t contaminants;
  };
  // For these tables the count decides: it must be present and above zero. NUM_CON does not stand
  // in for NUM_CONTAM.
  const count_case cases[] = {
      {"SEDIMENTS\nNUM_SED 3\n", 1, 0},
      {"SEDIMENTS\nNUM_SED -1\n", 0, 0},
      {"SEDIMENTS\nheader\n", 0, 0},
      {"CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n", 0, 1},
      {"CONTAMINANT_TRANSPORT\nNUM_CON 1\n", 0, 0},
  };
  for (const auto& c : cases) {
    write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + c.section);
    flags = master_table_flags();
    setup(1);
    EXPECT_EQ(flags.sediments, c.sediments) << c.section;
    EXPECT_EQ(flags.contaminants, c.contaminants) << c.section;
  }
}

TEST_F(MappingTablePresenceTest, TrofModeReadsEveryIndexedTableAsAbsent) {
  write_file("mt.cmt", kHeader + "INDEX_MAP \"lu.asc\" \"LU\"\n" + kRoughness);
  setup(1, 1);
  EXPECT_EQ(flags.roughness, 0);
  // The same file with the mode off sets the flag, which shows that the 0 above came from the mode
  // and not from the file.
  setup(1, 0);
  EXPECT_EQ(flags.roughness, 1);
}

TEST_F(MappingTablePresenceTest, UnopenableFileReports64AndSetsNoFlag) {
  // 7 is a value the check would not store, so finding it afterwards shows that the flags were
  // left alone when the file could not be opened.
  flags.roughness = 7;
  EXPECT_EQ(
      setup(),
      "Error getting new filename from mt.cmt\n\nUnable to open Mapping Table file: mt.cmt\n");
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(flags.roughness, 7);
}

TEST(MappingTablePresenceLine, FillsLabelAndDotsTo35) {
  // "Roughness" has 9 characters and gets 26 dots to reach 35. A label of 36 is already past that
  // width, so it gets no dots and is not cut.
  EXPECT_EQ(mtable_presence_line("Roughness", 0), "  Roughness..........................N\n");
  EXPECT_EQ(mtable_presence_line(std::string(36, 'L').c_str(), 1),
            "  " + std::string(36, 'L') + "Y\n");
}

}  // namespace

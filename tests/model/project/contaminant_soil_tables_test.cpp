/*
 * Runs the mapping-table readers on small files written for each test and checks return value,
 * error state, printed text and filled arrays. The contaminant tests give the reader complete
 * parameter blocks and look at the cell values that come out. The soil tests pass in a recording
 * set of section readers, so they check only what happens before and after the handover: the soil
 * map load, the file position and the treatment of the returned number. Tests that read more than
 * once share the fixture's err and mt.cmt, so they reset err and rewrite the file between steps.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "table_reader_fixture.h"
#include "token_readers.h"

namespace {

// The fields line holds three quoted names: description, index map and output file. The eight
// numbers in values form the row for id 1, and number j ends up in columns[j - 1], so "1 2 3 4 5 6
// 7 8" puts 1 in columns[0] and 8 in columns[7].
std::string block(const std::string& fields, const std::string& values) {
  return fields + "\nPRECIP_CONC 0.5\nPARTITION 2\nNUM_IDS 1\nheader\n" + table_row("1", values);
}

// The quoted names C1 and C2 are what a block's second field is matched against; a block naming XX
// finds no map.
const std::string kMaps = "INDEX_MAP \"c1.asc\" \"C1\"\nINDEX_MAP \"c2.asc\" \"C2\"\n";
const std::string kNitrate = block("\"Nitrate\" \"C1\" \"no3.out\"", "1 2 3 4 5 6 7 8");
const std::string kPhosphorus = block("\"Phosphorus\" \"C2\" \"p.out\"", "11 12 13 14 15 16 17 18");

class ContaminantTablesTest : public TableReaderTest {
 protected:
  void SetUp() override {
    TableReaderTest::SetUp();
    write_file("c1.asc", grass_map(2, 2, "1 0\n1 1\n"));
    write_file("c2.asc", grass_map(2, 2, "1 1\n1 1\n"));
    for (auto& column : storage) column = std::make_unique<flex_array_2d<double>>();
    // columns holds plain pointers in the form the reader takes, while storage keeps ownership, so
    // both must live equally long.
    for (int j = 0; j < 8; ++j) columns[j] = storage[j].get();
  }
  void TearDown() override {
    // The reader fills these two string arrays during a read, and the test has to release them.
    T_2_free(&descriptions);
    T_2_free(&output_files);
    TableReaderTest::TearDown();
  }

  // The count m is written independently of blocks, so it must agree with the number of blocks
  // passed in; 0 with an empty string gives a section without contaminants.
  void write_section(const std::string& blocks, int64_t m) {
    write_file("mt.cmt", kTableHeader + kMaps + "CONTAMINANT_TRANSPORT\nNUM_CONTAM " +
                             std::to_string(m) + "\n" + blocks);
  }

  // Gives what was printed.
  std::string read() {
    testing::internal::CaptureStdout();
    result = table.ReadContaminantMasterTable(
        "mt.cmt", 11, columns, &precip, &partition, north, south, east, west, rows, cols, mask,
        kRows, kCols, kCells, count, descriptions, output_files, nullptr, 1);
    return testing::internal::GetCapturedStdout();
  }

  // Contaminants and cells both count from 1, so element 0 of the row is skipped and the copy
  // holds cells 1 to kCells.
  std::vector<double> cells(int column, int contaminant) {
    const double* row = (*columns[column])[contaminant];
    return std::vector<double>(row + 1, row + kCells + 1);
  }

  std::unique_ptr<flex_array_2d<double>> storage[8];
  std::array<flex_array_2d<double>*, 8> columns{};
  flex_array_1d<double> precip;
  flex_array_1d<double> partition;
  int64_t result = -1;
  int64_t count = 0;
  char** descriptions = nullptr;
  char** output_files = nullptr;
};

TEST_F(ContaminantTablesTest, TwoMatchedContaminantsFillTheirOwnRows) {
  // The second block's concentration card has no value: it counts as 0.
  const std::string phosphorus = "\"Phosphorus\" \"C2\" \"p.out\"\nPRECIP_CONC\nPARTITION 2\n" +
                                 std::string("NUM_IDS 1\nheader\n") +
                                 table_row("1", "11 12 13 14 15 16 17 18");
  write_section(kNitrate + phosphorus, 2);
  // Dots pad each name so that the outcomes line up, and a successful check ends without a
  // newline, which is why the second one follows on the same line.
  EXPECT_EQ(read(),
            "\nReading contaminant table...  2 contaminants found\n"
            "  Checking Nitrate............................found and read index map"
            "  Checking Phosphorus.........................found and read index map");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err.code, 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(descriptions[1], "Nitrate");
  EXPECT_STREQ(output_files[2], "p.out");
  // The card without a value still adds an entry, so the count is 2 and later contaminants would
  // keep their index.
  EXPECT_EQ(precip.fill_count, 2);
  EXPECT_EQ(precip[1], 0.5);
  EXPECT_EQ(precip[2], 0.0);
  EXPECT_EQ(partition[2], 2.0);
  // Cell 2 of the first map has id 0 and keeps the row's initial 0.
  EXPECT_EQ(cells(0, 1), (std::vector<double>{1, 0, 1, 1}));
  EXPECT_EQ(cells(7, 1), (std::vector<double>{8, 0, 8, 8}));
  EXPECT_EQ(cells(7, 2), (std::vector<double>(4, 18.0)));
}

// Each case spoils only the first of two blocks. The second is valid, so its absence from the
// output shows that reading stopped at the first failure.
TEST_F(ContaminantTablesTest, BlockThatDoesNotReadEndsTheReadWith69) {
  struct failing_block {
    const char* what;
    std::string first_block;
    const char* printed_tail;
    // Entries in precip after the failure, which tells how far the first block got: 0 if a name or
    // the concentration itself failed, 1 if the failure came later.
    long precip_values;
  };
  // One character over the limit of 299, even before the quotes are counted.
  const std::string long_name(300, 'x');
  const failing_block cases[] = {
      {"unmatched index map", block("\"Nitrate\" \"XX\" \"no3.out\"", "1 2 3 4 5 6 7 8"),
       "  Checking Nitrate............................unable to match index map", 1},
      {"no PRECIP_CONC line",
       "\"Nitrate\" \"C1\" \"no3.out\"\nPARTITION 2\nNUM_IDS 1\nheader\n" +
           table_row("1", "1 2 3 4 5 6 7 8"),
       "Error in reading the precip concentration of constituent #1\n", 0},
      {"no PARTITION line",
       "\"Nitrate\" \"C1\" \"no3.out\"\nPRECIP_CONC 0.5\nNUM_IDS 1\nheader\n" +
           table_row("1", "1 2 3 4 5 6 7 8"),
       "Error in reading the partition coefficient of constituent #1\n", 1},
      {"description over 299 characters",
       block("\"" + long_name + "\" \"C1\" \"no3.out\"", "1 2 3 4 5 6 7 8"),
       "Error: a name of contaminant #1 is longer than 299 characters\n", 0},
      // 299 characters with its quotes fit, and no listed map has such a name.
      {"map name of 299 characters",
       block("\"Nitrate\" \"" + std::string(297, 'm') + "\" \"no3.out\"", "1 2 3 4 5 6 7 8"),
       "  Checking Nitrate............................unable to match index map", 1},
  };
  for (const failing_block& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases expect code 69, so a value left from the previous case would hide a read that sets
    // no error.
    err = err_struct{};
    precip.fill_count = 0;
    partition.fill_count = 0;
    write_section(c.first_block + kPhosphorus, 2);
    const std::string printed = read();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err.code, 69);
    EXPECT_EQ(err.stop, 1);
    const std::string expected = std::string(c.printed_tail) +
                                 "\nError reading the contaminant transport tables in the mapping "
                                 "table file.\n";
    // The sizes are unsigned: without this check a shorter output would wrap the subtraction below
    // and make substr throw.
    ASSERT_GE(printed.size(), expected.size());
    EXPECT_EQ(printed.substr(printed.size() - expected.size()), expected);
    // No later block is read.
    EXPECT_EQ(printed.find("Phosphorus"), std::string::npos);
    EXPECT_EQ(precip.fill_count, c.precip_values);
  }
}

TEST_F(ContaminantTablesTest, MissingSectionOrIndexMapIsReported) {
  write_file("mt.cmt", kTableHeader + kMaps);
  EXPECT_EQ(read(),
            "\nReading contaminant table...  \nError reading the contaminant transport tables in "
            "the mapping table file.\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err.code, 69);

  // No contaminant is no table, and no error.
  err = err_struct{};
  // The return value is 0 here as well as after a failure, so only err.code tells an empty section
  // from a broken one.
  write_section("", 0);
  EXPECT_EQ(read(), "\nReading contaminant table...  0 contaminants found\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(err.code, 0);

  err = err_struct{};
  std::remove("c1.asc");
  write_section(kNitrate, 1);
  const std::string printed = read();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err.code, 65);
  EXPECT_STREQ(err.file_name, "c1.asc");
  EXPECT_NE(printed.find("unable to open index map file.\nUnable to open index file c1.asc\n"),
            std::string::npos)
      << printed;

  err = err_struct{};
  // A file that does not begin with the expected header is turned down silently: nothing is
  // printed and no error is set.
  write_file("mt.cmt", "NOT_A_MAPPING_TABLE\n");
  EXPECT_EQ(read(), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err.code, 0);
}

// Records how the mapping-table reader hands a soil section over.
class recording_soil_readers : public soil_table_readers {
 public:
  // Copies option and layout out of args at the moment of the call, so a test can see what the
  // mapping-table reader had set by then.
  int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io*) override {
    take_next_line(file);
    option = args.option;
    layout = args.layout;
    return result;
  }
  int64_t read_multi_layered_soil_table(gFILE& file, int64_t*, layered_soil_table&,
                                        replace_io*) override {
    take_next_line(file);
    return result;
  }
  int64_t read_permafrost_layered_soil_table(gFILE& file, permalayered&, int64_t cells,
                                             replace_io*) override {
    take_next_line(file);
    cell_count = cells;
    return result;
  }

  // Reads one line from wherever the file stands at the handover. The text proves the position: it
  // should be the line right after the card. An empty string means that no line was read or that
  // no reader was called.
  void take_next_line(gFILE& file) {
    char buffer[kLineLength];
    next_line = daGetLine_noreplace(buffer, file) ? buffer : "";
  }

  // Returned by all three readers; a test picks a number and checks whether it comes back
  // unchanged or is converted.
  int64_t result = 0;
  int64_t option = 0;
  int64_t layout = 0;
  int64_t cell_count = 0;
  std::string next_line;
};

class SoilTablesTest : public TableReaderTest {
 protected:
  void SetUp() override {
    TableReaderTest::SetUp();
    write_file("soils.asc", grass_map(2, 2, "1 2\n2 3\n"));
    // args keeps a raw pointer into the vector, so soiltype must not be resized after this.
    args.soiltype = soiltype.data();
  }

  // The map line and the card share the name "S", which ties the section to map_file. Each call
  // replaces mt.cmt, so only the latest card is in the file.
  void write_section(const std::string& card, const std::string& map_file = "soils.asc") {
    write_file("mt.cmt", kTableHeader + "INDEX_MAP \"" + map_file + "\" \"S\"\n" + card +
                             " \"S\"\nfirst line of the section\n");
  }

  int64_t read_richards(int64_t option) {
    return table.ReadRichardsData("mt.cmt", option, args, readers, frame());
  }
  int64_t read_multi() {
    return table.Read_multi_layered_soil_data("mt.cmt", soiltype.data(), *layered, readers,
                                              frame());
  }
  int64_t read_permafrost() {
    return table.Read_permafrost_soil_data("mt.cmt", permafrost, kCells, soiltype.data(), readers,
                                           frame());
  }

  std::vector<int64_t> soil_types() const {
    return std::vector<int64_t>(soiltype.begin() + 1, soiltype.end());
  }

  recording_soil_readers readers;
  richards_soil_table_args args;
  // One element more than there are cells, because cells count from 1 and element 0 is unused.
  std::vector<int64_t> soiltype = std::vector<int64_t>(kCells + 1, 0);
  std::unique_ptr<layered_soil_table> layered = std::make_unique<layered_soil_table>("layered");
  permalayered permafrost;
};

TEST_F(SoilTablesTest, RichardsTableReadsTheSoilMapThenHandsOverAfterTheCard) {
  readers.result = 42;
  write_section("RICHARDS_EQN_INFILTRATION_BROOKS");
  EXPECT_EQ(read_richards(1), 42);
  EXPECT_EQ(soil_types(), (std::vector<int64_t>{1, 2, 2, 3}));
  EXPECT_EQ(readers.next_line, "first line of the section");
  EXPECT_EQ(readers.option, 1);
  EXPECT_EQ(readers.layout, 1);

  write_section("RICHARDS_EQN_INFILTRAIION_HAVERCAMP");
  // Option 2 is found under the card exactly as spelled above.
  EXPECT_EQ(read_richards(2), 42);
  EXPECT_EQ(readers.option, 2);

  std::string name = "unchanged";
  table.GetSoilFileNameFromMappingTable("mt.cmt", 2, name);
  EXPECT_EQ(name, "soils.asc");
  // The file now holds only the card for option 2, so option 1 finds nothing, and the name from
  // the previous call is overwritten with an empty string rather than kept.
  table.GetSoilFileNameFromMappingTable("mt.cmt", 1, name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(err.code, 0);
}

// The three readers report the same problem differently: Richards returns -1 with code 132,
// multi-layer returns -1 with code 136, and permafrost stores 132 and also throws it as an int. In
// the first two, stop stays 0.
TEST_F(SoilTablesTest, MissingSoilIndexMapIsStoredOrThrown) {
  testing::internal::CaptureStdout();  // the failed opens say so
  write_section("RICHARDS_EQN_INFILTRATION_BROOKS", "gone.asc");
  EXPECT_EQ(read_richards(1), -1);
  EXPECT_EQ(err.code, 132);
  EXPECT_EQ(err.stop, 0);
  EXPECT_STREQ(err.file_name, "gone.asc");
  // Still empty, so the section reader was not called once the map had failed to load.
  EXPECT_TRUE(readers.next_line.empty());

  err = err_struct{};
  write_section("MULTI_LAYER_SOIL", "gone.asc");
  EXPECT_EQ(read_multi(), -1);
  EXPECT_EQ(err.code, 136);
  EXPECT_EQ(err.stop, 0);

  err = err_struct{};
  write_section("PERMAFROST_LAYER_SOIL", "gone.asc");
  // EXPECT_THROW checks only the type, so the inner handler compares the value and then rethrows
  // for the macro to see.
  EXPECT_THROW(
      {
        try {
          read_permafrost();
        } catch (int code) {
          EXPECT_EQ(code, 132);
          throw;
        }
      },
      int);
  EXPECT_EQ(err.code, 132);
  EXPECT_STREQ(err.file_name, "gone.asc");

  // Without a mapping-table file nothing is found and the map is named empty.
  err = err_struct{};
  std::remove("mt.cmt");
  EXPECT_EQ(read_richards(1), -1);
  EXPECT_EQ(err.code, 132);
  EXPECT_STREQ(err.file_name, "");
  testing::internal::GetCapturedStdout();
}

TEST_F(SoilTablesTest, MultiLayerTableWithoutSoilsPrintsItsProblem) {
  write_section("MULTI_LAYER_SOIL");
  // Zero soils from the section reader counts as a failure and becomes -1, although the section
  // was handed over; a result of 1 is passed through below.
  readers.result = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_multi(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nProblems in your multi layer G&A table \nVESKA termanating \n");
  EXPECT_EQ(readers.next_line, "first line of the section");

  readers.result = 1;
  EXPECT_EQ(read_multi(), 1);
  EXPECT_EQ(soil_types(), (std::vector<int64_t>{1, 2, 2, 3}));
}

TEST_F(SoilTablesTest, PermafrostTableGetsTheCellCount) {
  write_section("PERMAFROST_LAYER_SOIL");
  readers.result = 2;
  EXPECT_EQ(read_permafrost(), 2);
  // The count reaches the section reader as its own argument, equal to the one given to the
  // mapping-table reader.
  EXPECT_EQ(readers.cell_count, kCells);
  EXPECT_EQ(readers.next_line, "first line of the section");
}

}  // namespace

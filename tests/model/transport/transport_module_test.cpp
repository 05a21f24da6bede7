/*
 * Checks how the transport module reads its project cards and how mapping tables turn index maps
 * into per-cell parameters. An index map gives each active cell an ID, the inverse list turns that
 * ID into a table row, and the row's values go into the arrays registered as parameters. The tests
 * write small input files into a scratch folder, read them, and compare arrays, return codes or
 * thrown codes. A last test checks the sizes and zero start of the constituent arrays.
 */
#include "transport_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "transport_module_tables.h"
#include "../../support/scratch_folder.h"

namespace {

using program_runner::write_file;

// A table row: the ID and a description in characters 1 to 86, the values after them.
std::string row(const std::string& id, const std::string& values) {
  std::string text = id + " some description";
  // The resize pads a short description and would also cut a long one, so the values start at the
  // same column whatever the ID.
  text.resize(86, ' ');
  return text + values + "\n";
}
TEST(ModuleProjectCards, ReadsEveryDeclaredCardWithItsOwnRewind) {
  scratch_folder dir;
  replace_io rio;
  err_struct err;
  // The cards lie in the opposite order of the declarations, so each needs its own rewind.
  write_file(dir.file("a.prj"),
        "TOTAL_CHAN_P \"tp.out\"\nNH4_KM 0.25\nSOIL_NOFLUX\nWATER_TEMP 20\nWATER_TEMP 30\n"
        "NUTRIENTS\nAQ_ENV \"aq.txt\"\n");
  long constituents = 0;
  pelqa module(&constituents, &rio);
  ASSERT_TRUE(module.checkIfRunning(dir.file("a.prj").c_str()));
  module.init(dir.file("a.prj").c_str(), "", "", &rio, &err);

  // Lookup ignores case: this name is in capitals and the ones below are in small letters, yet the
  // file has capitals throughout.
  const prjcard* aq = module.cards.getprjcard("AQ_ENV");
  ASSERT_NE(aq, nullptr);
  EXPECT_EQ(aq->found, 1);
  // Text values keep the quotation marks they have in the file.
  EXPECT_STREQ(aq->text_value, "\"aq.txt\"");
  EXPECT_DOUBLE_EQ(module.cards.getprjcard("water_temp")->real_value, 20.0);  // first occurrence
  EXPECT_DOUBLE_EQ(module.cards.getprjcard("nh4_km")->real_value, 0.25);
  EXPECT_EQ(module.cards.getprjcard("soil_noflux")->found, 1);
  EXPECT_STREQ(module.cards.getprjcard("total_chan_p")->text_value, "\"tp.out\"");
  // A declared card that is absent from the file still returns an entry, with found at 0; only an
  // undeclared name returns null. Callers have to tell the two apart.
  EXPECT_EQ(module.cards.getprjcard("chan_ph")->found, 0);
  EXPECT_EQ(module.cards.getprjcard("no_such_card"), nullptr);

  write_file(dir.file("b.prj"), "AQ_ENV \"aq.txt\"\n");
  pelqa idle(&constituents, &rio);
  // A card of the module is not enough to switch it on when NUTRIENTS is absent, and a file that
  // cannot be opened also answers false.
  EXPECT_FALSE(idle.checkIfRunning(dir.file("b.prj").c_str()));
  EXPECT_FALSE(idle.checkIfRunning(dir.file("missing.prj").c_str()));
}

// A 2 x 2 grid with three active cells (the cell at row 2, column 1 is outside).
class ModuleTableTest : public ::testing::Test {
 protected:
  ModuleTableTest() : state(&rio) {
    state.grid_rows = 2;
    state.grid_cols = 2;
    state.cell_count = 3;
    // Three by three because rows and columns count from 1. Active cells are numbered row by row,
    // so (1,1), (1,2) and (2,2) become cells 1, 2 and 3.
    l2_alloc(3, 3, &state.mask, "mask");
    state.mask[1][1] = state.mask[1][2] = state.mask[2][2] = 1;
    // Cells 1, 2 and 3 take IDs 10, 3 and 99. The 5 lies on the inactive cell and must be skipped
    // without shifting the cells after it.
    write_file(dir.file("ids.asc"), "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\ncols: 2\n"
                               "10 3\n5 99\n");
    tables.grid_flag = true;
    // Only the name is set here; each test that calls read_tables must write mt.cmt first.
    tables.setMtableFilenames(dir.file("mt.cmt").c_str(), "");
  }

  // Registration order is column order: the first value of a row goes to first, the next to
  // second. The table fills these fixture arrays when it is read.
  BasicMappingTable* add_table(const char* identifier) {
    BasicMappingTable* t = tables.AddNewMappingTable(nullptr, GRID_TABLE);
    t->setTableIdentifier(identifier);
    t->AddParam(&first);
    t->AddParam(&second);
    return t;
  }

  scratch_folder dir;
  // Must stay declared before state, whose constructor receives its address.
  replace_io rio;
  err_struct err;
  main_var_struct state;
  MappingTableContainer tables;
  flex_array_1d<double> first;
  flex_array_1d<double> second;
};

TEST_F(ModuleTableTest, CellsTakeTheRowOfTheirOwnIdAndZerosWithoutOne) {
  // The row IDs are unsorted and include 0, whose values of 7 must not reach a cell that has no
  // matching row.
  write_file(dir.file("mt.cmt"), "INDEX_MAP " + dir.file("ids.asc") + " soils\nDLV_TAB soils\n"
                            "NUM_IDS 5\nID description\n" +
                                row("10", "10.5 20.5") + row("3", "1.5 2.5") +
                                row("0", "7 7") + row("7", "7.5 8.5") + row("1", "1 1"));
  add_table("dlv_tab");
  tables.read_tables(&state, &rio, &err);
  ASSERT_EQ(first.num_cells, 3);
  // Cell 1 has ID 10, cell 2 ID 3, cell 3 ID 99 (beyond the largest row ID).
  EXPECT_DOUBLE_EQ(first[1], 10.5);
  EXPECT_DOUBLE_EQ(second[1], 20.5);
  EXPECT_DOUBLE_EQ(first[2], 1.5);
  EXPECT_DOUBLE_EQ(second[2], 2.5);
  // ID 99 lies outside the inverse list of 10 entries, so it needs a bounds check before the
  // lookup; the cell gets zeros.
  EXPECT_DOUBLE_EQ(first[3], 0.0);
  EXPECT_DOUBLE_EQ(second[3], 0.0);
  // The largest ID on the first row still sizes the inverse; ID 1 has a place in it.
  EXPECT_EQ(tables.first_table->id_inverse.num_cells, 10);
  // The inverse stores row numbers counted from 1: ID 10 is on row 1, ID 7 on row 4.
  EXPECT_EQ(tables.first_table->id_inverse[10], 1);
  EXPECT_EQ(tables.first_table->id_inverse[7], 4);
  EXPECT_EQ(tables.first_table->id_inverse[1], 5);
}

TEST_F(ModuleTableTest, PrecipitationLineAndShortRowsAreAccepted) {
  write_file(dir.file("ids.asc"), "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\ncols: 2\n"
                             "3 4\n0 2\n");
  write_file(dir.file("mt.cmt"), "INDEX_MAP " + dir.file("ids.asc") + " soils\nDLV_TAB soils\n"
                            "NUM_IDS 3\nPRECIP 0.1 0.2\nID description\n" +
                                row("3", "1 2") + "4 short row\n" + row("2", "5 6"));
  flex_array_1d<double> rain;
  // The precipitation line gives one concentration per parameter, in the same order as the
  // columns. It is optional, as the test above reads a table without it.
  add_table("DLV_TAB")->AddPrecipConc(&rain);
  tables.read_tables(&state, &rio, &err);
  EXPECT_DOUBLE_EQ(rain[1], 0.1);
  EXPECT_DOUBLE_EQ(rain[2], 0.2);
  EXPECT_DOUBLE_EQ(first[1], 1.0);
  EXPECT_DOUBLE_EQ(first[2], 0.0);  // ID 4's row is too short for values
  // Cell 3 has ID 2, which is the last row, so the short row before it did not upset the reading.
  EXPECT_DOUBLE_EQ(second[3], 6.0);
}

TEST_F(ModuleTableTest, MissingTableOrMapLeavesTheArraysEmpty) {
  // In the first text the table is missing; in the second it names a map that no line declares.
  for (const std::string& text :
       {std::string("INDEX_MAP x soils\nOTHER soils\n"), std::string("DLV_TAB soils\n")}) {
    write_file(dir.file("mt.cmt"), text);
    BasicMappingTable table(GRID_TABLE);
    table.setTableIdentifier("DLV_TAB");
    table.AddParam(&first);
    IndexMapList maps;
    gFILE file(&rio);
    ASSERT_TRUE(file.open(dir.file("mt.cmt").c_str(), "r"));
    maps.readMaps(file, &rio);
    table.setIndexMapList(&maps);
    // A missing table or map counts as nothing to read and returns 1, whereas an unusable ID count
    // returns 0.
    EXPECT_EQ(table.readTable(file, &rio), 1) << text;
    EXPECT_EQ(first.num_cells, 0) << text;
  }
}

TEST_F(ModuleTableTest, BadIdCountRefusesTheTable) {
  for (const char* count : {"0", "1000"}) {
    write_file(dir.file("mt.cmt"), "INDEX_MAP " + dir.file("ids.asc") + " soils\nDLV_TAB soils\n" +
                                  "NUM_IDS " + count + "\nID description\n");
    BasicMappingTable table(GRID_TABLE);
    table.setTableIdentifier("DLV_TAB");
    IndexMapList maps;
    gFILE file(&rio);
    ASSERT_TRUE(file.open(dir.file("mt.cmt").c_str(), "r"));
    maps.readMaps(file, &rio);
    table.setIndexMapList(&maps);
    EXPECT_EQ(table.readTable(file, &rio), 0) << count;
  }
}

TEST_F(ModuleTableTest, IndexMapOfAnotherSizeOrCutShortThrows) {
  struct Case {
    const char* map;
    const char* message;
  } cases[] = {
      {"north: 2\nsouth: 0\neast: 3\nwest: 0\nrows: 2\ncols: 3\n1 1 1\n1 1 1\n",
       "Incorrect number of rows and columns in map: "},
      {"north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\ncols: 2\n1 1\n1\n",
       "Unexpected end of file in file: "},
  };
  for (const Case& c : cases) {
    write_file(dir.file("m.asc"), c.map);
    GrassAsciiIndexMapReader reader;
    // A fresh record for each case, so the exact comparison below sees one message only.
    err_struct record;
    reader.init(&state, &rio, &record);
    try {
      reader.readFile(dir.file("m.asc").c_str(), &rio);
      // Without this line a reader that returned normally would let the case pass unnoticed.
      ADD_FAILURE() << "no throw: " << c.message;
    } catch (int code) {
      EXPECT_EQ(code, 400);
      EXPECT_EQ(record.message.str(), c.message + dir.file("m.asc") + "\n");
    }
  }
  GrassAsciiIndexMapReader reader;
  reader.init(&state, &rio, &err);
  write_file(dir.file("n.asc"), "ncols 2\n");
  // A header in another format is declined with 0 and not thrown on; the error code is kept for
  // files that are recognised but do not fit or end early.
  EXPECT_EQ(reader.readFile(dir.file("n.asc").c_str(), &rio), 0);
  EXPECT_EQ(StreamIndexMapReader().readFile(dir.file("ids.asc").c_str(), &rio), 0);
}

TEST(GenericConstituents, InitSizesEveryArrayToZeros) {
  generic_onelayer_constituent one;
  one.init("tracer", 4, 2);
  EXPECT_STREQ(one.name, "tracer");
  EXPECT_EQ(one.cell_values[3].num_cells, 4);
  // Reading the highest index shows that the sizes count from 1: cell 4 of 4 here, and layer 3 of
  // 3 before cell 4 in the multilayer case.
  EXPECT_DOUBLE_EQ(one.cell_values[3][4], 0.0);
  EXPECT_DOUBLE_EQ(one.cell_series[4][2], 0.0);
  generic_multilayer_constituent many;
  many.init("pool", 4, 2, 3);
  EXPECT_EQ(many.layer_values[0].row_count, 3);
  EXPECT_DOUBLE_EQ(many.layer_values[0][3][4], 0.0);
}

}  // namespace

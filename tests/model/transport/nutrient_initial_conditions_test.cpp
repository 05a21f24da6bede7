// The nutrient initial-condition readers of the overland, stream and soil states.

#include "nutrient_initial_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "link_type.h"
#include "mapping_table.h"
#include "model_state.h"
#include "nutrient_module.h"
#include "nutrient_names.h"
#include "nutrient_states.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "table_row.h"

namespace {

// Two links of at most two nodes: link 1 a stream of two nodes, link 2 a lake of one.
struct stream_network {
  static constexpr long kLinks = 2;
  static constexpr long kMaxNodes = 2;
  // Flat node arrays use 3 places per link, with place 0 and link 0 unused: 3 x 3 = 9 places, of
  // which index 8 is the highest a node can have.
  static constexpr long kFlat = (kMaxNodes + 1) * (kLinks + 1);

  long nodes[kLinks + 1] = {0, 2, 1};
  long type[kLinks + 1] = {0, kLinkTrapezoid, kLinkLake};
  double spacing[kLinks + 1] = {0.0, 10.0, 20.0};
  // area[node][link]
  std::vector<double> area_cells = std::vector<double>((kMaxNodes + 1) * (kLinks + 1), 0.0);
  std::vector<double*> area;
  // The values 7 and 5 mark untouched nodes. A test that finds them again knows that the reader
  // did not write there.
  std::vector<double> conc = std::vector<double>(kFlat + 1, 7.0);
  std::vector<double> mass = std::vector<double>(kFlat + 1, 5.0);

  stream_network() {
    // Each row pointer aims into this object's own area_cells, so the struct must not be copied:
    // the copy's pointers would still lead to the first object's cells. area[2][2] stays 0, as
    // link 2 has no second node.
    for (long n = 0; n <= kMaxNodes; ++n) area.push_back(area_cells.data() + n * (kLinks + 1));
    area[1][1] = 2.0;
    area[2][1] = 3.0;
    area[1][2] = 4.0;
  }
  // Node 2 of link 1 is 1 x 3 + 2 = 5, and node 1 of link 2 is 2 x 3 + 1 = 7.
  static long node(long link, long n) { return link * (kMaxNodes + 1) + n; }
};

// One run of the reader for a single constituent, with its own error record and network, so
// nothing carries over between cases. The table takes the address of err and therefore comes after
// it.
struct stream_item_run {
  err_struct err;
  GISMTable table{&err, nullptr, nullptr, nullptr};
  stream_network net;
  std::string out;

  // Option 1 reads a continuous map, 2 relies on the mapping table and 3 applies the uniform
  // value, here 1.5. The table_read argument says whether a table has supplied values, and only
  // option 2 looks to it in these tests.
  void run(int32_t option, long table_read, const std::string& file) {
    // Captures just the reader's own text. The capture has to be ended before the test checks
    // anything, or later output would be swallowed as well.
    testing::internal::CaptureStdout();
    ntr_do_st_read_constituent(err, table, option, "Nitrate (NO3-)", stream_network::kLinks,
                               stream_network::kMaxNodes, net.nodes, 1.5, net.type, net.conc.data(),
                               net.mass.data(), net.area.data(), net.spacing, table_read,
                               file.c_str(), 0);
    out = testing::internal::GetCapturedStdout();
  }
};

TEST(NutrientInitialConditionsTest, StreamItemGivesMassesOnlyToTheStreamLinks) {
  scratch_folder folder;
  // A stream map has one value per link, not per node: 4.0 for link 1 and 9.0 for link 2.
  program_runner::write_file(folder.path() / "no3.stm", "STREAM_MAP\nLINKS 2\n4.0\n9.0\n");
  const struct {
    int32_t option;
    double conc;
    double lake_conc;  // the map gives every link its value
    const char* text;
  } cases[] = {
      {3, 1.5, 7.0,
       "Assigning spatially uniform parameters for the stream constituent Nitrate (NO3-)\n"},
      {1, 4.0, 9.0,
       "Assigning parameters from a continuous map for the stream constituent Nitrate (NO3-)\n"},
  };
  // For the uniform case the masses on link 1 are 10 x 2 x 1.5 = 30 and 10 x 3 x 1.5 = 45. The
  // uniform value passes over the lake, which keeps 7.0, whereas the map gives it 9.0; in both
  // cases the lake's mass stays at 5.0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    stream_item_run r;
    r.run(c.option, 0, folder.file("no3.stm"));
    EXPECT_EQ(r.err.code, 0);
    EXPECT_EQ(r.out, c.text);
    for (long n = 1; n <= 2; ++n) {
      const long x = stream_network::node(1, n);
      EXPECT_DOUBLE_EQ(r.net.conc[x], c.conc);
      EXPECT_DOUBLE_EQ(r.net.mass[x], 10.0 * r.net.area[n][1] * c.conc) << "node volume x conc";
    }
    // The lake link gets no mass.
    EXPECT_DOUBLE_EQ(r.net.conc[stream_network::node(2, 1)], c.lake_conc);
    EXPECT_DOUBLE_EQ(r.net.mass[stream_network::node(2, 1)], 5.0);
  }
}

// A stream link shorter than the longest gets values on its own nodes only.
TEST(NutrientInitialConditionsTest, StreamItemStopsAtTheLastNodeOfEachLink) {
  stream_item_run r;
  // Link 2 becomes a stream link, so now it gets values. Its only node has a mass of 20 x 4 x 1.5
  // = 120, and the place for a second node keeps its marks.
  r.net.type[2] = kLinkTrapezoid;  // one node of the two a link may have
  r.run(3, 0, "");
  EXPECT_DOUBLE_EQ(r.net.conc[stream_network::node(2, 1)], 1.5);
  EXPECT_DOUBLE_EQ(r.net.mass[stream_network::node(2, 1)], 20.0 * 4.0 * 1.5);
  EXPECT_DOUBLE_EQ(r.net.conc[stream_network::node(2, 2)], 7.0);
  EXPECT_DOUBLE_EQ(r.net.mass[stream_network::node(2, 2)], 5.0);
}

// A map that opens but does not fit is code 400 with a full message, not a thrown exception. The
// mass must keep its mark, because concentrations that were not read properly must not turn into
// masses.
TEST(NutrientInitialConditionsTest, StreamMapThatDoesNotReadStopsWithItsName) {
  scratch_folder folder;
  const struct {
    const char* what;
    const char* text;
  } maps[] = {
      {"wrong first line", "STREAMMAP\nLINKS 2\n4.0\n9.0\n"},
      {"wrong link count", "STREAM_MAP\nLINKS 3\n4.0\n9.0\n1.0\n"},
      {"too few values", "STREAM_MAP\nLINKS 2\n4.0\n"},
  };
  for (const auto& m : maps) {
    SCOPED_TRACE(m.what);
    program_runner::write_file(folder.path() / "bad.stm", m.text);
    // A new run for each map, so that the message of the map before does not stay in err.
    stream_item_run r;
    const std::string file = folder.file("bad.stm");
    r.run(1, 0, file);
    EXPECT_EQ(r.err.code, 400);
    EXPECT_EQ(r.err.message.str(), "Error: Unable to read the stream map [" + file +
                                       "] for the stream Nitrate (NO3-) constituent.\n");
    // No mass from concentrations that were never read.
    EXPECT_DOUBLE_EQ(r.net.mass[stream_network::node(1, 2)], 5.0);
  }
}

// Three outcomes side by side: the table option without a table is refused with 120 and prints
// nothing; with a table it is accepted and prints its line; a map that does not open gives 80 and
// the file name.
TEST(NutrientInitialConditionsTest, StreamItemRefusalsLeaveTheNodesAlone) {
  stream_item_run table_missing;
  table_missing.run(2, 0, "");
  EXPECT_EQ(table_missing.err.code, 120);
  EXPECT_STREQ(table_missing.err.file_kind, "Nitrate (NO3-)");
  EXPECT_EQ(table_missing.out, "");

  stream_item_run table_read;
  table_read.run(2, 1, "");
  EXPECT_EQ(table_read.err.code, 0);
  EXPECT_EQ(table_read.out,
            "Assigning parameters for the stream constituent Nitrate (NO3-) from the mapping "
            "table.\n");
  // For the table option this function only reports. Neither mass nor concentration is worked out
  // here, so the mark is still there.
  EXPECT_DOUBLE_EQ(table_read.net.mass[stream_network::node(1, 1)], 5.0) << "no mass from a table";

  stream_item_run no_file;
  no_file.run(1, 0, "none.stm");
  EXPECT_EQ(no_file.err.code, 80);
  EXPECT_STREQ(no_file.err.file_name, "none.stm");
  EXPECT_EQ(no_file.out,
            "Error opening initial condition continuous map file \nfor the stream Nitrate (NO3-) "
            "constituent. \nGiven filename: none.stm\n");
  for (const stream_item_run* r : {&table_missing, &no_file}) {
    EXPECT_DOUBLE_EQ(r->net.conc[stream_network::node(1, 1)], 7.0);
  }
}

// The scaling of the top layer by 1000 does not depend on a table: no table flag is set here and
// the values put in by hand are scaled all the same. Cell 1 goes from 0.25 to 250 and cell 2 from
// 0.5 to 500.
TEST(NutrientInitialConditionsTest, SoilReaderScalesEveryTopLayerWithoutTables) {
  replace_io rio;
  main_var_struct s{&rio};
  s.cell_count = 2;
  s.first_dlv_constituent = 1;
  nutr_main owner(&rio);
  nutrient_states* m = nutrient_states_of(&owner);
  ASSERT_NE(m, nullptr);
  // Captured and dropped, only to keep what the allocation prints out of the test's output.
  testing::internal::CaptureStdout();
  m->soil.malloc(2, 2, 0, nullptr, &owner, nullptr);
  testing::internal::GetCapturedStdout();
  for (int p = 0; p < kSoilNutrientPools; ++p) {
    for (long c = 1; c <= 2; ++c) {
      m->soil.pool(p)[c][1] = 0.25 * c;
      m->soil.pool(p)[c][2] = 0.5;
    }
  }
  err_struct err;
  GISMTable table(&err, nullptr, nullptr, &rio);
  ntr_ReadDLVSoils(s, table, owner);
  for (int p = 0; p < kSoilNutrientPools; ++p) {
    SCOPED_TRACE(p);
    for (long c = 1; c <= 2; ++c) {
      EXPECT_DOUBLE_EQ(m->soil.pool(p)[c][1], 250.0 * c);
      EXPECT_DOUBLE_EQ(m->soil.pool(p)[c][2], 0.5) << "lower layers stay";
    }
  }
}

// A grid of one row of two active cells whose mapping table gives every cell id 1.
struct two_cell_grid {
  scratch_folder folder;
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;
  GISMTable table{&err, nullptr, nullptr, &rio};

  // Writes the index map and a mapping table file made of the header, the index map card and the
  // given table texts, which may be empty. It does not switch any table on: the test must set the
  // matching flag in mtable_flags, or the reader is not asked to look for it.
  explicit two_cell_grid(const std::string& tables) {
    const std::string header = "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n";
    program_runner::write_file(folder.path() / "index.asc", header + "1 1\n");
    program_runner::write_file(folder.path() / "mt.cmt", "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"" +
                                                             folder.file("index.asc") +
                                                             "\" \"ALL\"\n" + tables);
    std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "%s",
                  folder.file("mt.cmt").c_str());
    s.mapping_table = 1;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.cell_count = 2;
    s.calibration_quiet = 1;
    // With the first nutrient constituent at 1, a row written as f+k in these tests is row k + 1.
    s.first_dlv_constituent = 1;
    // The mask has one row and two columns, both counted from 1. Both entries are set, so the two
    // cells of cell_count are the two columns.
    l2_alloc(1, 2, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 1;
  }
};

// DLV_GW_N fills rows 1 to 4. The first two columns of DLV_GW_P go to rows 5 and 6, and its values
// 7 and 8 have no row: they must be dropped without an error and without the array growing.
TEST(NutrientInitialConditionsTest, GroundwaterTablesFillTheRowsTheArrayHas) {
  two_cell_grid g("DLV_GW_N \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "1 2 3 4") +
                  "DLV_GW_P \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "5 6 7 8"));
  g.s.mtable_flags.dlv_gw_nitrogen = 1;
  g.s.mtable_flags.dlv_gw_phosphorus = 1;
  g.s.gw_conc.add_arrays(6, 0.0, 2);  // rows f+0 to f+5: f+6 is not there
  ntr_ReadGWNtrInit(g.s, g.table);
  EXPECT_EQ(g.err.code, 0);
  const double expected[] = {1, 2, 3, 4, 5, 6};
  for (long row = 1; row <= 6; ++row) {
    for (long c = 1; c <= 2; ++c) EXPECT_EQ(g.s.gw_conc[row][c], expected[row - 1]) << row;
  }
  EXPECT_EQ(g.s.gw_conc.row_count, 6);
}

// DLV_GW_OTH gives rows f+8 and f+9; row f+7 (CBOD) has no groundwater column.
TEST(NutrientInitialConditionsTest, GroundwaterOtherTableFillsItsTwoRows) {
  two_cell_grid g("DLV_GW_OTH \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "8 9"));
  g.s.mtable_flags.dlv_gw_other = 1;
  // Filled with -1 so that a row the table skips can be told from one set to zero. With f = 1 the
  // skipped row f+7 is row 8, and the table's 8 and 9 land in rows 9 and 10.
  g.s.gw_conc.add_arrays(10, -1.0, 2);
  ntr_ReadGWNtrInit(g.s, g.table);
  EXPECT_EQ(g.err.code, 0);
  for (long c = 1; c <= 2; ++c) {
    EXPECT_EQ(g.s.gw_conc[8][c], -1.0);
    EXPECT_EQ(g.s.gw_conc[9][c], 8.0);
    EXPECT_EQ(g.s.gw_conc[10][c], 9.0);
  }
}

TEST(NutrientInitialConditionsTest, SoilCarbonTableFillsItsPoolsWhenItsCardIsGiven) {
  // The table is flagged in both passes, yet with card 0 nothing may arrive in the pools or in the
  // land-surface rows. Both the table flag and the card option are needed.
  for (const int32_t card : {0, 2}) {
    SCOPED_TRACE(card);
    two_cell_grid g("DLV_SOIL_C \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "0.5 0.25"));
    g.s.mtable_flags.dlv_soil_carbon = 1;
    g.s.options.soils_dlv_c = card;
    g.s.land_mass.add_arrays(13, 0.0, 2);
    nutr_main owner(&g.rio);
    nutrient_states* m = nutrient_states_of(&owner);
    testing::internal::CaptureStdout();
    m->soil.malloc(2, 1, 0, nullptr, &owner, nullptr);
    testing::internal::GetCapturedStdout();
    ntr_ReadDLVSoils(g.s, g.table, owner);
    EXPECT_EQ(g.err.code, 0);
    for (long c = 1; c <= 2; ++c) {
      // Column 1 goes to pool 0 and column 2 to pool 1, scaled by 1000 in the pools: 0.5 becomes
      // 500 and 0.25 becomes 250. Pool 2 is not a carbon pool and stays 0.
      EXPECT_DOUBLE_EQ(m->soil.pool(0)[c][1], card == 2 ? 500.0 : 0.0);
      EXPECT_DOUBLE_EQ(m->soil.pool(1)[c][1], card == 2 ? 250.0 : 0.0);
      EXPECT_DOUBLE_EQ(m->soil.pool(2)[c][1], 0.0);
    }
    // The land-surface rows keep the table values as read.
    EXPECT_DOUBLE_EQ(g.s.land_mass[1][1], card == 2 ? 0.5 : 0.0);
  }
}

// The nitrogen and phosphorus columns go to the pools in list order, scaled by 1000 in the top
// layer; the Km and Koc columns become each cell's six half-saturation and six sorption values.
TEST(NutrientInitialConditionsTest, SoilTablesFillPoolsInListOrderAndEachCellsConstants) {
  // The columns of the two pool tables run on from 1 to 11, so each value shows by itself which
  // column it came from. The constants start at 21 and 31 for the same reason.
  two_cell_grid g("DLV_SOIL_N \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "1 2 3 4 5") +
                  "DLV_SOIL_P \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "6 7 8 9 10 11") +
                  "DLV_SOIL_KM \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "21 22 23 24 25 26") +
                  "DLV_SOIL_KOC \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "31 32 33 34 35 36"));
  g.s.mtable_flags.dlv_soil_nitrogen = 1;
  g.s.mtable_flags.dlv_soil_phosphorus = 1;
  g.s.mtable_flags.dlv_soil_km = 1;
  g.s.mtable_flags.dlv_soil_koc = 1;
  g.s.options.soils_dlv_n = 2;
  g.s.options.soils_dlv_p = 2;
  g.s.land_mass.add_arrays(13, 0.0, 2);
  nutr_main owner(&g.rio);
  nutrient_states* m = nutrient_states_of(&owner);
  testing::internal::CaptureStdout();
  m->soil.malloc(2, 2, 0, nullptr, &owner, nullptr);
  testing::internal::GetCapturedStdout();
  ntr_ReadDLVSoils(g.s, g.table, owner);
  EXPECT_EQ(g.err.code, 0);
  nutr_soil& soil = m->soil;
  for (long c = 1; c <= 2; ++c) {
    SCOPED_TRACE(c);
    // Pool p (list entry p + 1) holds column p - 1 of the two tables, from the ammonium pool
    // (N column 1) to organic stable phosphorus (P column 6).
    EXPECT_EQ(soil.pool(0)[c][1], 0.0);
    EXPECT_EQ(soil.pool(1)[c][1], 0.0);
    for (int p = 2; p < kSoilNutrientPools; ++p) {
      // Pool 2 holds N column 1, so 1 becomes 1000. Pool 7 is the first of the phosphorus table
      // and holds 6, so it becomes 6000.
      EXPECT_DOUBLE_EQ(soil.pool(p)[c][1], 1000.0 * (p - 1)) << p;
      EXPECT_EQ(soil.pool(p)[c][2], 0.0) << "the lower layer stays";
      EXPECT_EQ(g.s.land_mass[1 + p][c], p - 1) << "the land-surface row keeps the table value";
    }
    // Checks that the named members are the same storage as the numbered pools: the fourth
    // nitrogen column gives 4000 and the second phosphorus column gives 7000.
    EXPECT_DOUBLE_EQ(soil.nitrogen.organic_fresh.content[c][1], 4000.0);
    EXPECT_DOUBLE_EQ(soil.phosphorus.mineral_solution.content[c][1], 7000.0);
    // One entry per cell plus the unused entry 0. This is an ASSERT because the loop below indexes
    // with the cell number and would run outside a shorter vector.
    ASSERT_EQ(soil.cell_props.size(), 3u);
    // The first six values are the Km columns and the next six the Koc columns, both in table
    // order: cell values 0 and 6 are 21 and 31.
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(soil.cell_props[static_cast<std::size_t>(c)].values[k], 21.0 + k) << k;
      EXPECT_EQ(soil.cell_props[static_cast<std::size_t>(c)].values[6 + k], 31.0 + k) << k;
    }
  }
}

// Rain concentrations go by list position: DLV_N fills 0-3, DLV_P 4-6 and DLV_OTH 7-9, so
// algae (species 6) take the third value of DLV_P and their table mark from DLV_P as well,
// while their concentrations come from column 1 of DLV_OTH.
TEST(NutrientInitialConditionsTest, OverlandTablesGiveRainByListPositionAndAlgaeFromOther) {
  two_cell_grid g(
      "DLV_N \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 0.1 0.2 0.3 0.4\nhead\n" + table_row("1", "1 2 3 4") +
      "DLV_P \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 4 5 6\nhead\n" + table_row("1", "5 6 7") +
      "DLV_OTH \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 7 8 9\nhead\n" + table_row("1", "8 9 10"));
  g.s.mtable_flags.dlv_nitrogen = 1;
  g.s.mtable_flags.dlv_phosphorus = 1;
  g.s.mtable_flags.dlv_other = 1;
  g.s.grid_size = 10.0;
  d_alloc(&g.s.h, 2, "h");
  // The cell is 10 x 10 m, so a depth of 0.1 gives 10 m3 of water, and a concentration of 0.5
  // becomes a mass of 5.
  g.s.h[1] = 0.1;
  g.s.h[2] = 0.0;  // a dry cell holds no mass
  g.s.precip_conc.add_cells(13);
  // A mark that no table supplies, so that an entry the reader leaves alone can be recognised
  // afterwards.
  for (long c = 1; c <= 13; ++c) g.s.precip_conc[c] = -1.0;
  nutr_main owner(&g.rio);
  // Algae ask for the table and nitrite for a uniform value. The other items have no card: their
  // concentrations still come from the tables, but no mass is made from them.
  owner.ov_input.option[kAlgae] = 2;
  owner.ov_input.option[kNO2] = 3;
  owner.ov_input.value[kNO2] = 0.5;
  nutrient_states* m = nutrient_states_of(&owner);
  testing::internal::CaptureStdout();
  // The depths must be allocated and set before this call, which is given their address. It must
  // itself come before the reader, which fills the arrays made here.
  m->ov.Malloc(2, g.s.h, 10.0, 20.0, nullptr);
  ntr_ReadOVNtrInit(g.s, g.err, g.table, owner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g.err.code, 0);
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the Nitrite (NO2-) constituent\n"
                     "Assigning parameters for the Algae constituent from the mapping table.\n"),
            std::string::npos)
      << out;

  // Entry 6 is the third value of DLV_P, and the first two of DLV_OTH follow in entries 7 and 8.
  // Entry 10 of precip_conc changes from -1 to 0, so it is written, but not with the 9 that stands
  // last in the table; entry 11 is not touched.
  const double rain[] = {0.1, 0.2, 0.3, 0.4, 4, 5, 6, 7, 8};
  for (long k = 0; k < 9; ++k) EXPECT_EQ(g.s.precip_conc[1 + k], rain[k]) << "species " << k;
  EXPECT_EQ(g.s.precip_conc[10], 0.0) << "position 9 goes nowhere";
  EXPECT_EQ(g.s.precip_conc[11], -1.0);

  // Table columns, with the uniform nitrite value over its column; masses only where carded.
  const double conc[] = {0.5, 2, 3, 4, 5, 6, 8, 9, 10};
  for (int k = 0; k < kNutrientSpecies; ++k) {
    SCOPED_TRACE(k);
    const VESKA_DLV_AQUATIC_SPECIES& sp = m->ov.species[static_cast<std::size_t>(k)];
    EXPECT_EQ(sp.conc.cells[1], conc[k]);
    EXPECT_EQ(sp.conc.cells[2], conc[k]);
    const bool carded = k == kNO2 || k == kAlgae;
    // Nitrite has 0.5 x 0.1 x 100 = 5 and algae 8 x 0.1 x 100 = 80. The 7 in the third column of
    // DLV_P shows up in no species, as algae take their concentration from DLV_OTH.
    EXPECT_DOUBLE_EQ(sp.mass.cells[1], carded ? conc[k] * 0.1 * 100.0 : 0.0);
    EXPECT_EQ(sp.mass.cells[2], 0.0);
  }
}

// The mapping-table route of an item passes only when a table that marks it was read: each
// table alone, and every item that asks for the table route.
TEST(NutrientInitialConditionsTest, OverlandTablesMarkOnlyTheirOwnItems) {
  // Each entry pairs a table's text with the flag that switches it on, held as a pointer to
  // member, and with the items whose table option it allows. Item 6, algae, is in the list of
  // DLV_P and not in that of DLV_OTH, although DLV_OTH carries its concentration.
  const struct {
    std::string text;
    int64_t master_table_flags::*flag;
    std::vector<int> marked;
  } tables[] = {
      {"DLV_N \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 0 0 0 0\nhead\n" + table_row("1", "1 2 3 4"),
       &master_table_flags::dlv_nitrogen,
       {0, 1, 2, 3}},
      {"DLV_P \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 0 0 0\nhead\n" + table_row("1", "5 6 7"),
       &master_table_flags::dlv_phosphorus,
       {4, 5, 6}},
      {"DLV_C \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "0.3 0.6"),
       &master_table_flags::dlv_carbon,
       {9, 10}},
      {"DLV_OTH \"ALL\"\nNUM_IDS 1\nPRECIP_CONC 0 0 0\nhead\n" + table_row("1", "8 9 10"),
       &master_table_flags::dlv_other,
       {7, 8}},
      {"DISPERSION \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "9"),
       &master_table_flags::dlv_dispersion,
       {11}},
  };
  for (const auto& t : tables) {
    // Each table is tried with each item on its own, so a mark set for a wrong item shows up as a
    // missing refusal. The grid is new each time, because a refusal stays in its error record.
    for (int item = 0; item < kOverlandNutrientItems; ++item) {
      const bool marked = std::find(t.marked.begin(), t.marked.end(), item) != t.marked.end();
      // The trace shows the first word of the text, which is the table's name, and the item
      // number.
      SCOPED_TRACE(t.text.substr(0, t.text.find(' ')) + " item " + std::to_string(item));
      two_cell_grid g(t.text);
      g.s.mtable_flags.*t.flag = 1;
      g.s.grid_size = 10.0;
      d_alloc(&g.s.h, 2, "h");
      nutr_main owner(&g.rio);
      owner.ov_input.option[item] = 2;
      nutrient_states* m = nutrient_states_of(&owner);
      testing::internal::CaptureStdout();
      m->ov.Malloc(2, g.s.h, 10.0, 20.0, nullptr);
      ntr_ReadOVNtrInit(g.s, g.err, g.table, owner);
      testing::internal::GetCapturedStdout();
      char name[kNutrientPrintNameSize] = {};
      ntr_PrintName(name, item, 0);
      // An item that the table does not mark is refused with 119, and the record then names that
      // item. An accepted item leaves the record empty.
      EXPECT_EQ(g.err.code, marked ? 0 : 119);
      EXPECT_STREQ(g.err.file_kind, marked ? "" : name);
    }
  }
}

// The same for the stream reader, which goes on after a refusal: DLV_C and DISPERSION mark no
// species.
TEST(NutrientInitialConditionsTest, StreamTablesMarkOnlyTheirOwnSpecies) {
  const struct {
    const char* table;
    const char* values;
    int64_t st_master_table_flags::*flag;
    std::vector<int> marked;
  } tables[] = {
      {"DLV_N", "1 2 3 4", &st_master_table_flags::dlv_nitrogen, {0, 1, 2, 3}},
      {"DLV_P", "5 6 7", &st_master_table_flags::dlv_phosphorus, {4, 5, 6}},
      {"DLV_C", "0.4 0.8", &st_master_table_flags::dlv_carbon, {}},
      {"DLV_OTH", "8 9 10", &st_master_table_flags::dlv_other, {7, 8}},
      {"DISPERSION", "3", &st_master_table_flags::dispersion, {}},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    scratch_folder folder;
    // Both links get id 5 in the stream index map, and the single table row is for id 5, so one
    // row serves the whole network.
    program_runner::write_file(folder.path() / "sm.txt", "STREAM_MAP\nNLINKS 2\n5\n5\n");
    program_runner::write_file(
        folder.path() / "st.cmt",
        "VESKA_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP \"" + folder.file("sm.txt") + "\" STREAMS\n" +
            t.table + " STREAMS\nNUM_IDS 1\nID DESCRIPTION\n" + table_row("5", t.values));
    stream_network net;
    // Replaces the network's own types, in which link 2 is a lake, so that both links are stream
    // links here.
    long types[] = {0, kLinkTrapezoid, kLinkTrapezoid};
    replace_io rio;
    main_var_struct s{&rio};
    s.links = stream_network::kLinks;
    s.maxnodes = stream_network::kMaxNodes;
    // The record only borrows these arrays from the test's own objects, and further down they are
    // set back to null before the record goes out of scope.
    s.nx = net.nodes;
    s.ltype = types;
    s.area = net.area.data();
    s.chan_dx = net.spacing;
    s.st_mapping_table = 1;
    std::snprintf(s.st_mapping_table_file, sizeof s.st_mapping_table_file, "%s",
                  folder.file("st.cmt").c_str());
    s.st_mtable_flags.*t.flag = 1;
    err_struct err;
    GISMTable table(&err, nullptr, nullptr, &rio);
    nutr_main owner(&rio);
    // All species ask for the table route in one run. This works because the stream reader does
    // not stop at a refusal, unlike the overland reader.
    for (int k = 0; k < kNutrientSpecies; ++k) owner.st_input.option[k] = 2;
    nutrient_states* m = nutrient_states_of(&owner);
    testing::internal::CaptureStdout();
    m->st.Malloc(s.links, s.maxnodes, net.area.data(), net.spacing, 20.0, types, nullptr, nullptr,
                 nullptr);
    ntr_ReadSTNtrInit(s, err, table, owner);
    const std::string out = testing::internal::GetCapturedStdout();
    // Takes the borrowed pointers back, so that the record ends without holding arrays that belong
    // to the test.
    s.nx = nullptr;
    s.ltype = nullptr;
    s.area = nullptr;
    s.chan_dx = nullptr;
    // Each refusal overwrites the one before, so err must name the highest species that is not
    // marked. For DLV_OTH, which marks 7 and 8, that is species 6; for the other tables it is
    // species 8.
    int last_refused = -1;
    for (int k = 0; k < kNutrientSpecies; ++k) {
      const bool marked = std::find(t.marked.begin(), t.marked.end(), k) != t.marked.end();
      if (!marked) last_refused = k;
      char name[kNutrientPrintNameSize] = {};
      ntr_PrintName(name, k, 0);
      const std::string text = std::string("Assigning parameters for the stream constituent ") +
                               name + " from the mapping table.\n";
      // The line is printed only for species that pass, so the output shows species by species
      // what the error record cannot, as that holds just one refusal.
      EXPECT_EQ(out.find(text) != std::string::npos, marked) << k << "\n" << out;
    }
    char last[kNutrientPrintNameSize] = {};
    ntr_PrintName(last, last_refused, 0);
    EXPECT_EQ(err.code, 120);
    EXPECT_STREQ(err.file_kind, last) << "the record keeps the last refusal";
  }
}

// The stream reader over the run's network: DLV_C gives organic carbon and its fraction but
// marks no species, so nitrite from the mapping table is refused; the first and the last species
// take their uniform values.
TEST(NutrientInitialConditionsTest, StreamReaderFillsEverySpeciesAndMarksOnlyItsTables) {
  scratch_folder folder;
  program_runner::write_file(folder.path() / "sm.txt", "STREAM_MAP\nNLINKS 2\n5\n5\n");
  program_runner::write_file(folder.path() / "st.cmt",
                             "VESKA_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP \"" +
                                 folder.file("sm.txt") + "\" STREAMS\nDLV_C STREAMS\nNUM_IDS 1\n" +
                                 "ID DESCRIPTION\n" + table_row("5", "0.4 0.8"));
  stream_network net;
  long types[] = {0, kLinkTrapezoid, kLinkTrapezoid};
  replace_io rio;
  main_var_struct s{&rio};
  s.links = stream_network::kLinks;
  s.maxnodes = stream_network::kMaxNodes;
  s.nx = net.nodes;
  s.ltype = types;
  s.area = net.area.data();
  s.chan_dx = net.spacing;
  s.st_mapping_table = 1;
  std::snprintf(s.st_mapping_table_file, sizeof s.st_mapping_table_file, "%s",
                folder.file("st.cmt").c_str());
  s.st_mtable_flags.dlv_carbon = 1;
  err_struct err;
  GISMTable table(&err, nullptr, nullptr, &rio);
  nutr_main owner(&rio);
  // Nitrite comes first and is refused, dissolved oxygen comes last and has a uniform value. If
  // 6.5 arrives, the reader went on past the refusal.
  owner.st_input.option[kNO2] = 2;
  owner.st_input.option[kDO] = 3;
  owner.st_input.value[kDO] = 6.5;
  nutrient_states* m = nutrient_states_of(&owner);
  testing::internal::CaptureStdout();
  m->st.Malloc(s.links, s.maxnodes, net.area.data(), net.spacing, 20.0, types, nullptr, nullptr,
               nullptr);
  ntr_ReadSTNtrInit(s, err, table, owner);
  testing::internal::GetCapturedStdout();
  s.nx = nullptr;
  s.ltype = nullptr;
  s.area = nullptr;
  s.chan_dx = nullptr;

  EXPECT_EQ(err.code, 120);
  EXPECT_STREQ(err.file_kind, "Nitrite (NO2-)");
  for (long l = 1; l <= 2; ++l) {
    // Runs to each link's own node count, so link 2 is checked at its single node only.
    for (long n = 1; n <= net.nodes[l]; ++n) {
      SCOPED_TRACE(std::to_string(l) + " " + std::to_string(n));
      const long x = stream_network::node(l, n);
      EXPECT_EQ(m->st.species[kDO].conc[x], 6.5);
      // Length x area x concentration: 10 x 2 x 6.5 = 130 at the first node of link 1, and 20 x 4
      // x 6.5 = 520 on link 2.
      EXPECT_DOUBLE_EQ(m->st.species[kDO].mass[x], net.spacing[l] * net.area[n][l] * 6.5);
      EXPECT_EQ(m->st.species[kNO2].conc[x], 0.0);
      // The table's two values reach doc and foc even though the table lets no species use the
      // table route.
      EXPECT_EQ(m->st.doc[x], 0.4);
      EXPECT_EQ(m->st.foc[x], 0.8);
    }
  }
}

TEST(NutrientInitialConditionsTest, StreamMassesFollowConcentrationsAndDryNodesEmpty) {
  nutr_main owner(nullptr);
  nutrient_states* m = nutrient_states_of(&owner);
  stream_network net;
  net.area[2][1] = 0.0;  // a dry node
  testing::internal::CaptureStdout();
  m->st.Malloc(stream_network::kLinks, stream_network::kMaxNodes, net.area.data(), net.spacing,
               20.0, net.type, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  // The conversion below needs the node count of each link. Malloc is not given it, so it has to
  // be set by hand when the reader is not run.
  m->st.nodes = net.nodes;
  for (VESKA_DLV_AQUATIC_SPECIES& sp : m->st.species) {
    // The three start values tell the outcomes apart: a mass of -1 must be replaced, while a rate
    // of 3 must survive at a wet node and be cleared at a dry one.
    for (long x = 1; x < stream_network::kFlat; ++x) {
      sp.conc[x] = 2.0;
      sp.mass[x] = -1.0;
      sp.dmdt[x] = 3.0;
    }
  }
  ntr_put_st_conc_to_mass(m->st);
  for (const VESKA_DLV_AQUATIC_SPECIES& sp : m->st.species) {
    const long wet = stream_network::node(1, 1);
    const long dry = stream_network::node(1, 2);
    // Concentration x length x area: 2 x 10 x 2 = 40. The conversion leaves the rate as it was.
    EXPECT_DOUBLE_EQ(sp.mass.cells[wet], 2.0 * 10.0 * 2.0);
    EXPECT_DOUBLE_EQ(sp.dmdt.cells[wet], 3.0);
    // With no area there is no water to hold anything, so concentration and rate are cleared along
    // with the mass and no old value comes back when the node fills again.
    EXPECT_EQ(sp.conc.cells[dry], 0.0);
    EXPECT_EQ(sp.mass.cells[dry], 0.0);
    EXPECT_EQ(sp.dmdt.cells[dry], 0.0);
    // Link 2 is a lake in this network, and it gets a mass all the same: 2 x 20 x 4 = 160. The
    // conversion differs in this from the reader of a single item, which leaves a lake's mass
    // alone.
    EXPECT_DOUBLE_EQ(sp.mass.cells[stream_network::node(2, 1)], 2.0 * 20.0 * 4.0);
  }
}

// True when out holds every text, each after the one before.
bool texts_in_order(const std::string& out, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    // The search goes on behind the last match, so a text listed twice must occur twice. An empty
    // list is true for any output.
    at = out.find(t, at);
    if (at == std::string::npos) return false;
    at += t.size();
  }
  return true;
}

// A GRASS map of the two-cell grid with the given row of values.
std::string two_cell_map(const std::string& values) {
  // The extents and the shape are the same as in the index map that two_cell_grid writes, so the
  // values fall on its two cells.
  return "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n" + values + "\n";
}

// Ammonium from a map, organic carbon from its table, its fraction uniform over the table's
// value and the dispersion from a map: each item takes its own source and prints its own text.
TEST(NutrientInitialConditionsTest, OverlandItemsTakeTheirOwnSourceAndText) {
  two_cell_grid g("DLV_C \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "0.3 0.6") +
                  "DISPERSION \"ALL\"\nNUM_IDS 1\nhead\n" + table_row("1", "9"));
  // Both tables are read, although only organic carbon uses its table in the end. The fraction's
  // 0.6 and the dispersion's 9 are there to be replaced, which shows that an item's own option
  // wins over a table.
  g.s.mtable_flags.dlv_carbon = 1;
  g.s.mtable_flags.dlv_dispersion = 1;
  g.s.grid_size = 10.0;
  d_alloc(&g.s.h, 2, "h");
  g.s.h[1] = 0.2;
  g.s.h[2] = 0.05;
  program_runner::write_file(g.folder.path() / "nh4.asc", two_cell_map("2 4"));
  program_runner::write_file(g.folder.path() / "disp.asc", two_cell_map("0.5 1.5"));
  nutr_main owner(&g.rio);
  nutr_ov_input& in = owner.ov_input;
  in.option[kNH4] = 1;
  std::snprintf(in.file_name[kNH4], kNutrientNameSize, "%s", g.folder.file("nh4.asc").c_str());
  // Items 9, 10 and 11 follow the species in the same option list: dissolved organic carbon, its
  // fraction and the dispersion coefficient.
  in.option[9] = 2;
  in.option[10] = 3;
  in.value[10] = 0.75;
  in.option[11] = 1;
  std::snprintf(in.file_name[11], kNutrientNameSize, "%s", g.folder.file("disp.asc").c_str());
  nutrient_states* m = nutrient_states_of(&owner);
  testing::internal::CaptureStdout();
  m->ov.Malloc(2, g.s.h, 10.0, 20.0, nullptr);
  ntr_ReadOVNtrInit(g.s, g.err, g.table, owner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g.err.code, 0);
  // The order matters as well as the text, since the items are worked through by number. Texts in
  // between that are not listed here are allowed.
  EXPECT_TRUE(texts_in_order(
      out, {"Assigning parameters from a continuous map for the constituent Ammonium (NH4+)\n",
            "Assigning parameters for the Dissolved Org. Carbon constituent from the mapping "
            "table.\n",
            "Opening file: \n",
            "Assigning spatially uniform parameters for the Dissolved Org. Carbon, Fraction Org. "
            "C. constituent\n",
            "Assigning parameters from a continuous map for the overland constituent Dispersion "
            "coefficient\n"}))
      << out;

  const VESKA_DLV_AQUATIC_SPECIES& nh4 = m->ov.species[kNH4];
  const double conc[] = {0.0, 2.0, 4.0};
  const double depth[] = {0.0, 0.2, 0.05};
  for (long c = 1; c <= 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(nh4.conc.cells[c], conc[c]);
    // g/m3 x m of water x 100 m2 of cell: grams.
    EXPECT_DOUBLE_EQ(nh4.mass.cells[c], conc[c] * depth[c] * 100.0);
    EXPECT_EQ(m->ov.doc.cells[c], 0.3);
    EXPECT_EQ(m->ov.foc.cells[c], 0.75);
    EXPECT_EQ(m->ov.dispersion.cells[c], c == 1 ? 0.5 : 1.5);
  }
}

// A refusal ends the overland reader: the items after it keep what they had.
TEST(NutrientInitialConditionsTest, OverlandRefusalEndsTheReaderAndLeavesLaterItems) {
  // The three cases cover a table option without its table, a species map and the dispersion map.
  // The last two give the same code but a different message, as the dispersion text speaks of the
  // overland grid.
  const struct {
    const char* what;
    int item;
    int32_t option;
    int64_t code;
    const char* kind;
    const char* text;
  } cases[] = {
      {"table without its table", kNO3, 2, 119, "Nitrate (NO3-)", ""},
      {"map that does not open", kNO3, 1, 80, "",
       "Error opening initial condition continuous map file \nfor the grid Nitrate (NO3-) "
       "constituent. \nGiven filename: none.asc\n"},
      {"dispersion map that does not open", 11, 1, 80, "",
       "Error opening initial condition continuous map file \nfor the overland grid Dispersion "
       "coefficient constituent. \nGiven filename: none.asc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    two_cell_grid g("");
    g.s.grid_size = 10.0;
    d_alloc(&g.s.h, 2, "h");
    g.s.h[1] = g.s.h[2] = 1.0;
    nutr_main owner(&g.rio);
    nutr_ov_input& in = owner.ov_input;
    in.option[c.item] = c.option;
    // Set in every case, but only the map option uses it; after the table refusal the error record
    // must therefore hold no file name.
    std::snprintf(in.file_name[c.item], kNutrientNameSize, "%s", "none.asc");
    in.option[kNO2] = 3;  // before the refusal: applied
    in.value[kNO2] = 1.5;
    in.option[kNH4] = 3;  // after it: never reached when nitrate refuses
    in.value[kNH4] = 2.5;
    nutrient_states* m = nutrient_states_of(&owner);
    testing::internal::CaptureStdout();
    m->ov.Malloc(2, g.s.h, 10.0, 20.0, nullptr);
    ntr_ReadOVNtrInit(g.s, g.err, g.table, owner);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.err.code, c.code);
    EXPECT_STREQ(g.err.file_kind, c.kind);
    EXPECT_STREQ(g.err.file_name, c.code == 80 ? "none.asc" : "");
    // The table case has an empty text, which is found in any output, so the printed message is
    // checked for the two map cases only.
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(m->ov.species[kNO2].conc.cells[2], 1.5);
    // Nitrite comes before the refused item and so is complete, mass included: 1.5 x 1.0 x 100 =
    // 150.
    EXPECT_EQ(m->ov.species[kNO2].mass.cells[2], 150.0);
    const bool nitrate_refused = c.item == kNO3;
    // Ammonium comes after nitrate but before item 11. It keeps 0 when nitrate is refused and has
    // its 2.5 when only the dispersion map fails.
    EXPECT_EQ(m->ov.species[kNH4].conc.cells[1], nitrate_refused ? 0.0 : 2.5);
    EXPECT_EQ(out.find("Ammonium"), nitrate_refused ? std::string::npos : out.find("Ammonium"));
  }
}

}  // namespace

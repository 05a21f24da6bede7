// Whole-program tests of the grid readers: the built veska reads fixture G and its variations
// in a fresh folder; what it prints, writes and exits with is compared byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "err_struct.h"
#include "error_catalogue.h"
#include "grid_fixture.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_messages.h"

namespace {

namespace fs = std::filesystem;
using grid_fixture::kPremature;
using program_runner::program_result;

using veska_messages::kFinished;
// Runs the built program on a small watershed of 3 rows and 4 columns and checks how it announces,
// accepts or refuses maps, tables and location files. A test writes any extra inputs, passes
// additional cards to run_with, and compares standard output, the summary s.out and the exit
// status. Refusals go through expect_refusal, which wants the message to be the last thing printed
// before the premature-end line. The Green-Ampt and groundwater fixtures build on the same helpers
// and write their maps before each test. Since run_with writes the watershed's own files anew, a
// test that alters the mask writes it afterwards and starts the program directly.
const std::string& kGridLines = small_watershed::kReadingLines;


// The positions of the texts in `text`, in their order; npos for one that is missing or out
// of order.
bool in_order(const std::string& text, std::initializer_list<std::string> parts) {
  // The search resumes behind each match, so parts cannot overlap and a text listed twice must
  // occur twice. Other output may lie between the parts, and an empty list counts as in order.
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    if (at == std::string::npos) return false;
    from = at + part.size();
  }
  return true;
}

using grid_fixture::message_of;

// Base of the fixtures below. Extra files a test puts in the folder stay there across several
// runs, which lets one test change a single file or card and run again.
class GridReadersProgramTest : public program_folder_test {
 protected:
  // Rewrites the fixture and p.prj before the run, so cards of an earlier call do not carry over.
  program_result run_with(const std::string& cards) {
    grid_fixture::write_fixture(dir_, cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  // Stdout ends with the text, the premature-end line after it, and the run exits `status`.
  void expect_refusal(const program_result& r, const std::string& text, int status) {
    // Comparing the end of the output, not just searching it, also shows that the program printed
    // nothing more after the refusal.
    EXPECT_TRUE(r.out.ends_with(text + kPremature)) << r.out;
    EXPECT_EQ(r.status, status);
  }
};

TEST_F(GridReadersProgramTest, MaskElevationAndOutletAreAnnouncedAndMaskmapIsWritten) {
  const program_result r = run_with("");
  // The two texts are joined, so the grid lines must follow the finished-reading line directly.
  EXPECT_NE(r.out.find(kFinished + kGridLines), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(read("s.out").find(kGridLines), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "q.out"));
  EXPECT_TRUE(read("q.out").starts_with("    0.00       0.00000000\n"));
  // The active cells are numbered row by row from 1 to 4. The edges agree with 10 m cells: 3 rows
  // span 1000 - 970 = 30 m and 4 columns span 540 - 500 = 40 m.
  EXPECT_EQ(read("maskmap"),
            "north:   1000.00\nsouth:    970.00\neast:    540.00\nwest:    500.00\nrows:     3\n"
            "cols:     4\n0 1 0 0 \n2 0 0 3 \n0 0 4 0 \n");

  // Beside the inputs and what the runner keeps, only the run's own outputs are left.
  const std::set<std::string> allowed = {"m.asc",      "e.asc",     "p.prj",        "s.out",
                                         "q.out",      "maskmap",   "out_time.out", "stdin.txt",
                                         "stdout.txt", "stderr.txt", "satsource_file"};
  // This direction of the check catches stray files: a name outside the set fails, while a listed
  // name that is absent does not.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_TRUE(allowed.count(entry.path().filename().string())) << entry.path();
  }
}

// SUPER_QUIET silences the screen only; the same lines must still reach s.out, and the run still
// succeeds.
TEST_F(GridReadersProgramTest, SuperQuietRunAnnouncesTheGridInTheSummaryOnly) {
  const program_result r = run_with("SUPER_QUIET\n");
  EXPECT_EQ(r.out.find("reading watershed mask"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("outlet is in grid cell"), std::string::npos) << r.out;
  EXPECT_NE(read("s.out").find(kGridLines), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

TEST_F(GridReadersProgramTest, CellSizeMustAgreeWithTheMaskHeaderToATenthOfAMetre) {
  // The project's cell size is changed here and the mask is left alone; the two cases below do the
  // reverse.
  expect_refusal(run_with("GRIDSIZE 10.1\n"),
                 "\n\nThe grid size specified in the project file: 10.1 m differs from\nthe "
                 "north-south dimension of the raster grid cells 10 m as calculated\nfrom the "
                 "WATERSHED_MASK header.  Check your data to make sure they agree.\n",
                 144);

  // 10.05 m cells truncate to the same tenth as 10 m.
  grid_fixture::write_fixture(dir_, "");
  std::string mask = grid_fixture::kMask;
  // Moves the north edge: (1000.15 - 970) / 3 = 10.05 m, which still counts as 10.0 and is
  // accepted.
  mask.replace(mask.find("1000"), 4, "1000.15");
  write("m.asc", mask);
  // Started directly, since run_with would put the original mask back.
  EXPECT_EQ(program_runner::run(dir_, VESKA_BIN, "p.prj", "OMP_NUM_THREADS=1").status, 0);

  mask = grid_fixture::kMask;
  // Moves the east edge: (540.4 - 500) / 4 = 10.1 m, one tenth too many. The north edge is back at
  // 1000 because the mask was copied afresh, so the message names the east-west dimension.
  mask.replace(mask.find("540"), 3, "540.4");
  write("m.asc", mask);
  expect_refusal(program_runner::run(dir_, VESKA_BIN, "p.prj", "OMP_NUM_THREADS=1"),
                 "\n\nThe grid size specified in the project file: 10 m differs from\nthe "
                 "east-west dimension of the raster grid cells 10.1 m as calculated\nfrom the "
                 "WATERSHED_MASK header.  Check your data to make sure they agree.\n",
                 144);
}

TEST_F(GridReadersProgramTest, MaskWithoutActiveCellsEndsTheRun) {
  grid_fixture::write_fixture(dir_, "");
  // Has to follow write_fixture, which writes the ordinary mask under the same name.
  write("m.asc", grid_fixture::uniform_map("0"));
  const program_result r = program_runner::run(dir_, VESKA_BIN, "p.prj", "OMP_NUM_THREADS=1");
  expect_refusal(r, "\nError: the watershed mask contains no active cells. Map: m.asc\n", 144);
  // The refusal comes before the program reports a cell count.
  EXPECT_EQ(r.out.find("number of grid cells"), std::string::npos);
}

TEST_F(GridReadersProgramTest, OutletOnAnInactiveCellIsRefused) {
  // Row 1, column 1 lies inside the grid but holds 0 in the mask, so being within the grid's
  // bounds is not enough for an outlet.
  expect_refusal(run_with("OUTROW 1\nOUTCOL 1\n"),
                 "\n\nThe outlet row and column you specified in the project file are not\ninside "
                 "the watershed mask.  Check the outlet row and column again, and\nmake sure they "
                 "are correctly specified in the project file using the\nOUTROW and OUTCOL "
                 "project file cards.\n\n",
                 144);
}

TEST_F(GridReadersProgramTest, DepthLocationOutsideTheGridOrMissingEndsTheRun) {
  // The file holds a count and then a row and column for each location. Row 4 is one past the last
  // of the 3 rows.
  write("loc.txt", "1\n4 1\n");
  const std::string cards = "OVERLAND_DEPTHS d.out\nOVERLAND_DEPTH_LOCATION loc.txt\n";
  expect_refusal(run_with(cards),
                 "\nError: location 1 (row 4, column 1) in file loc.txt lies outside the grid of "
                 "3 rows and 4 columns.\n",
                 144);
  // A negative count is refused by itself, before any location is looked for.
  write("loc.txt", "-2\n");
  expect_refusal(run_with(cards), "\nError: negative location count -2 in file loc.txt.\n", 144);
  fs::remove(dir_ / "loc.txt");
  // A file that cannot be opened exits with 4, unlike the 144 for bad contents.
  expect_refusal(run_with(cards),
                 "\n\nError: Unable to open overland depth locations file.\n  (File: loc.txt)\n",
                 4);
}

// Supplies uniform soil maps. Cards for all but the conductivity are ready in soil_cards_, so each
// test decides where the conductivity comes from.
class GreenAmptProgramTest : public GridReadersProgramTest {
 protected:
  void SetUp() override {
    write("k.asc", grid_fixture::uniform_map("1.8"));
    write("c.asc", grid_fixture::uniform_map("11.0"));
    write("p.asc", grid_fixture::uniform_map("0.45"));
    write("t.asc", grid_fixture::uniform_map("0.2"));
  }
  // CONDUCTIVITY is left out on purpose for the tests to add.
  const std::string soil_cards_ = "GREEN_AMPT\nCAPILLARY c.asc\nPOROSITY p.asc\nMOISTURE t.asc\n";

  // The mapping table of one soil, its values from character 87.
  void write_soil_table(const std::string& count) {
    // Every cell gets soil 1, the one ID in the table. In the table row, "1" and 85 blanks fill 86
    // characters, which puts the first value at character 87. The count goes into NUM_IDS only;
    // the row itself is written even when the count is 0.
    write("soils.asc", grid_fixture::uniform_map("1"));
    write("mt.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "GREEN_AMPT_INFILTRATION \"SOILS\"\nNUM_IDS " +
              count + "\nID   DESCRIPTION     KS    HC    PHI\n" + "1" + std::string(85, ' ') +
              "1.8 11 0.45 0.3 0.05 0.3 0.1\n");
  }
};

TEST_F(GreenAmptProgramTest, SoilMapsAreAnnouncedInTheirOrder) {
  // CONDUCTIVITY is the last card, yet its map is announced first: the reading order does not
  // follow the order of the cards.
  const program_result r = run_with(soil_cards_ + "CONDUCTIVITY k.asc\n");
  EXPECT_TRUE(in_order(r.out, {kGridLines,
                               "reading saturated hydraulic conductivity map from file: k.asc\n"
                               "reading capillary drive map from file: c.asc\n"
                               "reading porosity map from file: p.asc\n"
                               "reading soil moisture map from file: t.asc\n"}))
      << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(GreenAmptProgramTest, MissingConductivityMapIsRefusedUnlessTheTableGivesIt) {
  // Without a mapping table the named map is the only source, so failing to open it ends the run
  // with 4.
  expect_refusal(run_with(soil_cards_ + "CONDUCTIVITY nok.asc\n"),
                 "\n\nError: Unable to open Ks file.\n  (File: nok.asc)\n", 4);

  write_soil_table("1");
  // The card still names the missing file, but the table now supplies the values and the run
  // succeeds.
  const program_result r = run_with(soil_cards_ + "CONDUCTIVITY nok.asc\nMAPPING_TABLE mt.cmt\n");
  EXPECT_NE(
      r.out.find(
          "reading saturated hydraulic conductivity table and map from the master table file\n"),
      std::string::npos)
      << r.out;
  // soils.asc holds 1 in all twelve cells; the summary counts 4 because only the active cells
  // matter.
  EXPECT_NE(read("s.out").find("In map soils.asc category 1 has 4 values\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);

  // With NUM_IDS 0 the table offers no soil, so it cannot stand in for the missing map.
  write_soil_table("0");
  err_struct kind;
  // The kind has to be set before catalogue_text is called, so that the expected text is made for
  // this table.
  kind.set_file_kind("GREEN_AMPT_INFILTRATION");
  expect_refusal(run_with(soil_cards_ + "CONDUCTIVITY nok.asc\nMAPPING_TABLE mt.cmt\n"),
                 "\n" + catalogue_text(66, kind), 66);
}

TEST_F(GridReadersProgramTest, RedistributionNeedsPoreIndexAndResidualSaturation) {
  const std::string table =
      " card or the GREEN_AMPT_INFILTRATION table of the MAPPING_TABLE file.\n";
  // No soil map is given here at all, yet the pore index is the input named: it is checked ahead
  // of the conductivity and the others.
  expect_refusal(run_with("INF_REDIST\n"),
                 "\nFor infiltration redistribution, pore index map must be specified\n"
                 "Give it with the PORE_INDEX" + table,
                 144);
  write("pi.asc", grid_fixture::uniform_map("0.3"));
  // With the pore index supplied, the next check to fail is the residual saturation.
  expect_refusal(run_with("INF_REDIST\nPORE_INDEX pi.asc\n"),
                 "\nFor infiltration redistribution, residual saturation map must be specified\n"
                 "Give it with the RESIDUAL_SAT" + table,
                 144);
}

// A method run without a map or table it reads would read arrays that were never made: the run
// stops before the first map is read, naming the method, the input and the cards that give it.
TEST_F(GridReadersProgramTest, RefusesAMethodWithoutAMapOrTableItReads) {
  // The maps exist on disk, so what each case lacks is a card, not a file.
  grid_fixture::write_green_ampt_maps(dir_);
  // Takes the cards by value and returns a shortened copy. The line must occur in them: otherwise
  // find gives npos and erase throws std::out_of_range.
  const auto without = [](std::string cards, const std::string& line) {
    cards.erase(cards.find(line), line.size());
    return cards;
  };
  const std::string ga = grid_fixture::kGreenAmptCards;
  // Redistribution without the GREEN_AMPT card. Its two additional inputs reuse the porosity and
  // moisture maps, whose values do not matter because these runs stop before reading a map.
  const std::string redist =
      without(ga, "GREEN_AMPT\n") + "INF_REDIST\nPORE_INDEX gap.asc\nRESIDUAL_SAT gat.asc\n";
  const std::string soil_table =
      " card or the GREEN_AMPT_INFILTRATION table of the MAPPING_TABLE file";
  const std::string moisture_ways =
      "MOISTURE card, the READ_SM_HOTSTART card or the GREEN_AMPT_INITIAL_SOIL_MOISTURE table of "
      "the MAPPING_TABLE file";
  // The first eight cases each drop one soil card from a complete set, four for either
  // infiltration method. The last two keep the full set and add a method whose card names no
  // parameter file.
  const struct {
    std::string cards;
    std::string method;
    std::string input;
    std::string ways;
  } cases[] = {
      {without(ga, "CONDUCTIVITY gak.asc\n"), "Green and Ampt infiltration",
       "saturated hydraulic conductivity map", "CONDUCTIVITY" + soil_table},
      {without(ga, "CAPILLARY gac.asc\n"), "Green and Ampt infiltration", "capillary drive map",
       "CAPILLARY" + soil_table},
      {without(ga, "POROSITY gap.asc\n"), "Green and Ampt infiltration", "porosity map",
       "POROSITY" + soil_table},
      {without(ga, "MOISTURE gat.asc\n"), "Green and Ampt infiltration",
       "initial soil moisture map", moisture_ways},
      {without(redist, "CONDUCTIVITY gak.asc\n"), "infiltration redistribution",
       "saturated hydraulic conductivity map", "CONDUCTIVITY" + soil_table},
      {without(redist, "CAPILLARY gac.asc\n"), "infiltration redistribution",
       "capillary drive map", "CAPILLARY" + soil_table},
      {without(redist, "POROSITY gap.asc\n"), "infiltration redistribution", "porosity map",
       "POROSITY" + soil_table},
      {without(redist, "MOISTURE gat.asc\n"), "infiltration redistribution",
       "initial soil moisture map", moisture_ways},
      {ga + "SACRAMENTO\n", "Sacramento soil moisture accounting", "Sacramento parameter file",
       "SACRAMENTO card"},
      {ga + "CONCEPTUAL_GW\n", "conceptual groundwater", "conceptual groundwater parameter file",
       "CONCEPTUAL_GW card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const program_result r = run_with(c.cards);
    expect_refusal(r,
                   "\nFor " + c.method + ", " + c.input + " must be specified\nGive it with the " +
                       c.ways + ".\n",
                   144);
    // The mask is the first map announced, so its absence shows that the check ran before the
    // reading began.
    EXPECT_EQ(r.out.find("reading watershed mask"), std::string::npos) << r.out;
  }
  // A soil-moisture hotstart gives the initial moisture in place of the map.
  write("sm.asc", grid_fixture::uniform_map("0.25"));
  // The same cards without MOISTURE were refused above; the hotstart card alone makes the
  // difference.
  EXPECT_EQ(run_with(without(ga, "MOISTURE gat.asc\n") + "READ_SM_HOTSTART sm.asc\n").status, 0);
  // The snow methods run in long-term runs only: an event run reads nothing for them.
  for (const char* card : {"SNOW_CANOPY_INTERCEPT\n", "NWSRFS_ELEV_SNOW\n"}) {
    SCOPED_TRACE(card);
    const program_result r = run_with(ga + card);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("must be specified"), std::string::npos) << r.out;
  }
}

TEST_F(GridReadersProgramTest, MissingAreaReductionMapIsRefused) {
  grid_fixture::write_green_ampt_maps(dir_);
  // This reader has its own message and exits with 144, where other maps that cannot be opened
  // give 4.
  expect_refusal(run_with(grid_fixture::kGreenAmptCards + "AREA_REDUCTION gone.asc\n"),
                 "\nError: Can't open area reduction file [gone.asc]\n", 144);
}

// Adds the groundwater maps to the folder. Tests change the outcome by overwriting one map or by
// editing a copy of gw_cards_.
class GroundwaterProgramTest : public GridReadersProgramTest {
 protected:
  void SetUp() override { grid_fixture::write_groundwater_maps(dir_); }
  const std::string gw_cards_ = grid_fixture::kGroundwaterCards;
};

TEST_F(GroundwaterProgramTest, MapsAreAnnouncedInTheirOrder) {
  const program_result r = run_with(gw_cards_);
  // The boundary file comes last, although the maps' announcements need not be adjacent.
  EXPECT_TRUE(in_order(r.out, {"reading water table map from file: wt.asc\n",
                               "reading aquifer bottom map from file: ab.asc\n",
                               "reading the groundwater boundary file: gb.asc\n"}))
      << r.out;
  // The summary's wording lacks the "the" of the screen line, so the two texts cannot share one
  // constant.
  EXPECT_NE(read("s.out").find("reading groundwater boundary file: gb.asc\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

// No opener row takes the water table of a run without groundwater: its reader opens it.
TEST_F(GroundwaterProgramTest, WaterTableWithoutGroundwaterIsOpenedByItsReader) {
  // Both runs use Green-Ampt cards without GW_SIMULATION, so the table is read although no
  // groundwater is simulated.
  const program_result r = run_with(grid_fixture::kGreenAmptCards + "WATER_TABLE wt.asc\n");
  EXPECT_NE(r.out.find("reading water table map from file: wt.asc\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  expect_refusal(run_with(grid_fixture::kGreenAmptCards + "WATER_TABLE gone.asc\n"),
                 "\n\nError: Unable to open water table file.\n  (File: gone.asc)\n", 4);
}

TEST_F(GroundwaterProgramTest, AquiferBottomAboveTheGroundIsLoweredWithANotice) {
  // Only active cell 1 is raised to 13, above its ground at 12.5; the other active cells keep a
  // bottom of 1. The run corrects the cell and goes on to status 0.
  write("ab.asc", grid_fixture::cell_map("13", "1", "1", "1"));
  const program_result r = run_with(gw_cards_);
  EXPECT_NE(r.out.find("Aquifer bottom elevation 13.000000 for cell 1 is at or above ground "
                       "surface elevation 12.500000 \nAquifer bottom elevation set to ground "
                       "elevation \n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(GroundwaterProgramTest, WellCellsAreRefusedWithoutTheirTables) {
  // Code 3 in active cell 2 marks a dynamic well, and no mapping table is given that could
  // describe it.
  write("gb.asc", grid_fixture::cell_map("1", "3", "1", "1"));
  expect_refusal(run_with(gw_cards_),
                 "\nYou can't have a dynamic wells in the groundwater boundary map. You must use "
                 "the\nWELL_TABLE table in the mapping table file\n",
                 144);

  // Code 6 in active cell 4, at row 3 and column 3, calls for the static flux well table. That
  // file starts with a count, and each well line starts with its row and column.
  write("gb.asc", grid_fixture::cell_map("1", "1", "1", "6"));
  write("w.txt", "1\n5 3 8640\n");
  expect_refusal(run_with(gw_cards_ + "GW_FLUXBOUNDTABLE w.txt\n"),
                 "\nError: location 1 (row 5, column 3) in file w.txt lies outside the grid of 3 "
                 "rows and 4 columns.\n",
                 144);
  write("w.txt", "2\n3 3 8640\n");
  expect_refusal(run_with(gw_cards_ + "GW_FLUXBOUNDTABLE w.txt\n"),
                 "\nError: static flux well table file w.txt: well 2 of 2 on line 3 is missing or "
                 "cannot be read.\n",
                 144);
  // With no table card the file name is empty, which is why the brackets in the message are empty.
  expect_refusal(run_with(gw_cards_), "\nError: Can't open static flux well table file []\n", 144);
}

TEST_F(GroundwaterProgramTest, AquiferWithoutConductivityEndsWithCode126) {
  std::string cards = gw_cards_;
  // 18 is the length of the whole line with its newline: 14 for the card name, one blank, two
  // digits and the newline. A changed value on the card needs a matching change here, or the find
  // fails and erase throws.
  cards.erase(cards.find("GW_UNIF_HYCOND 36\n"), 18);
  const program_result r = run_with(cards);
  // Message 41 is printed on the way and is not the end of the run; the run ends with message 126,
  // which is also the exit status.
  EXPECT_NE(r.out.find(message_of(41)), std::string::npos) << r.out;
  expect_refusal(r, message_of(126), 126);
}

}  // namespace

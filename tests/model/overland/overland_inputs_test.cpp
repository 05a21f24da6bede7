// The overland start-up readers on small grids in a scratch working folder: hotstarts and
// initial heads, the lake and low-spot files, dikes, boundaries, wetlands, retention,
// interception and flow blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "dikes_and_boundaries.h"
#include "lake_file.h"
#include "low_spots.h"
#include "overland_hotstart.h"
#include "program_runner.h"
#include "roughness_inputs.h"
#include "startup_reader_test.h"
#include "surface_storages.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// Adds nothing to startup_reader_test; it only gives these tests a suite name of their own.
// GoogleTest builds a fresh fixture for each test, so flags and arrays in s carry over between the
// steps of one test but not into the next. Cells are numbered from 1, which is why the checks
// start at element 1. call gives 0 when a reader returns normally and otherwise the code it
// stopped with.
class OverlandInputsTest : public startup_reader_test {};

// The depth is the head less the ground where that is positive: 105 - 100 = 5 and 105 - 104 = 1.
// The third cell, at 110, stands above the head and must keep its water.
TEST_F(OverlandInputsTest, InitialHeadFillsTheCellsBelowItAndKeepsTheOthers) {
  grid(3, {100.0, 104.0, 110.0});
  // A depth other than zero, so that a cell left alone can be told from a cell reset to 0.
  s.h[3] = 0.3;
  s.ov_route_count = 7;
  s.options.init_elev_head = 1;
  s.options.init_elev_head_value = 105.0;
  ASSERT_EQ(call([&] { ReadOVHotstart(s, err); }), 0);
  EXPECT_EQ(s.ov_route_count, 0);
  const double depth[4] = {0, 5.0, 1.0, 0.3};
  for (long i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.h[i], depth[i]) << i;
    // Both copies of the old depth must match the new one, also in the cell the head did not
    // touch.
    EXPECT_EQ(s.h_old[i], s.h[i]) << i;
    EXPECT_EQ(s.hold_ov[i], s.h[i]) << i;
  }
  EXPECT_EQ(s.ov_wet, 0);  // kept by the loop in single-event runs

  // A depth hotstart is read first; the head then sets the cells below it.
  open(s.read_ov_hotstart_fp, "h.asc", map("0.5 0.5 0.5"));
  s.options.ov_init_depth = 1;
  std::snprintf(s.options.ov_init_depth_file, sizeof s.options.ov_init_depth_file, "h.asc");
  // Besides the map, this is what changes ov_wet from the 0 of the first call to the 1 checked
  // below.
  s.long_term = 1;
  ASSERT_EQ(call([&] { ReadOVHotstart(s, err); }), 0) << err.message.str();
  // The map gave this cell 0.5 and the head then replaced it; cell 3 lies above the head, so the
  // map's 0.5 stays and has itself replaced the earlier 0.3.
  EXPECT_DOUBLE_EQ(s.h[1], 5.0);
  EXPECT_DOUBLE_EQ(s.h[3], 0.5);
  EXPECT_EQ(s.hold_ov[3], 0.5);
  EXPECT_EQ(s.ov_wet, 1);
  EXPECT_NE(summary_text().find("reading overland hotstart map from file: h.asc\n"),
            std::string::npos);
}

// Kind 3 takes the uniform value and kind 1 takes a map. The refusal must name both the option
// given and the one it needs, so the two words are checked apart from the rest of the wording.
TEST_F(OverlandInputsTest, UniformInitialSnowNeedsALongTermRun) {
  grid(2);
  s.options.init_swe_depth_kind = 3;
  s.options.init_swe_depth_value = 0.25;
  EXPECT_EQ(call([&] { ReadOVHotstart(s, err); }), 400);
  EXPECT_NE(err.message.str().find("INIT_SWE_DEPTH"), std::string::npos);
  EXPECT_NE(err.message.str().find("LONG_TERM"), std::string::npos);

  // Nothing else changes from the refused call, so the run length alone decides whether the snow
  // is accepted.
  s.long_term = 1;
  ASSERT_EQ(call([&] { ReadOVHotstart(s, err); }), 0);
  for (long i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.snowdepth[i], 0.25) << i;
    EXPECT_EQ(s.snowdepth_m[i], 2.5) << i;
  }
  EXPECT_EQ(s.snow_fell, 1);

  // A map of no snow still marks snow as present.
  s.snow_fell = 0;
  // The uniform value of 0.25 is still set; cell 1 reading 0.0 shows that the kind chooses the
  // source.
  s.options.init_swe_depth_kind = 1;
  std::snprintf(s.options.init_swe_depth_file, sizeof s.options.init_swe_depth_file, "swe.asc");
  open(s.init_swe_depth_fp, "swe.asc", map("0 0"));
  ASSERT_EQ(call([&] { ReadOVHotstart(s, err); }), 0) << err.message.str();
  EXPECT_EQ(s.snowdepth[1], 0.0);
  EXPECT_EQ(s.snow_fell, 1);

  // The snow depth of a mapped cover is ten times its water equivalent.
  open(s.init_swe_depth_fp, "swe.asc", map("0.2 0"));
  ASSERT_EQ(call([&] { ReadOVHotstart(s, err); }), 0) << err.message.str();
  EXPECT_DOUBLE_EQ(s.snowdepth[1], 0.2);
  EXPECT_DOUBLE_EQ(s.snowdepth_m[1], 2.0);
  EXPECT_EQ(s.snowdepth_m[2], 0.0);
}

// On a match the card readers return 0 and cut the text in place up to the end of the keyword,
// keeping the blank after it. The line must therefore be a writable array. The keyword has to be a
// whole word: "lakes" returns 1.
TEST_F(OverlandInputsTest, LakeCardsAreReadCheckedAndEchoed) {
  char line[] = "  LAKE 1 2";
  EXPECT_EQ(caGetLakeCard(line), 0);
  EXPECT_STREQ(line, " 1 2");
  char other[] = "lakes 1";
  EXPECT_EQ(caGetLakeCard(other), 1);

  // expected is the number of lakes handed to the reader. message_or_echo is compared with the
  // standard output when code is 0 and with the error text otherwise.
  struct lake_case {
    const char* what;
    std::string text;
    int64_t expected;
    int code;
    std::string message_or_echo;
  };
  // The echo numbers the cards in file order, not by lake: the first card names lake 2 and is
  // echoed as 1. A line starting with "lakes" is passed over, while a lower-case "lake" counts as
  // a card. A repeated lake still adds to the count, hence "read 3". In the last case only one of
  // two cards is present, yet the bad lake number is what gets reported.
  const lake_case cases[] = {
      {"leading part of the keyword", "veska_over\nLAKE 2 99.5 7\nLAKE 1 98 0\n", 2, 0,
       "1   Elev: 99.50   Volume: 7.00\n2   Elev: 98.00   Volume: 0.00\n"},
      {"another first word", "VESKA_LAKES\nLAKE 1 1 1\n", 1, 400,
       "The overland lake input data file doesn't start with VESKA_OVERLAND_LAKE_FILE card.\n"
       "The file format is invalid."},
      {"no LAKE card", "VESKA_OVERLAND_LAKE_FILE\nlakes 1 2 3\n", 1, 400,
       "Premature end-of-file in the overland lake input data file.\nNo LAKE cards encountered "
       "before end of file.\n"},
      {"three cards for two lakes",
       "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 1 1\nLAKE 2 1 1\nlake 1 1 1\n", 2, 400,
       "Incorrect number of LAKE cards in the overland lake input data file.\nExpected 2LAKE "
       "cards, read 3.\n"},
      {"an id beyond the lakes of the map", "VESKA_OVERLAND_LAKE_FILE\nLAKE 3 1 1\n", 2, 400,
       "Error: LAKE card 1 of the overland lake file lk.txt names lake 3; the lake map has lakes "
       "1 to 2.\n"},
  };
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lakes are numbered from 1, so the array needs one element more than there are lakes.
    std::vector<lk> lakes(static_cast<size_t>(c.expected + 1));
    gFILE file(&rio);
    open(file, "lk.txt", c.text);
    testing::internal::CaptureStdout();
    const int code = call([&] { read_lake_data(file, 1, c.expected, lakes.data(), &rio); });
    // GoogleTest allows one capture of standard output at a time, so this one has to end before
    // the next case starts its own.
    const std::string echo = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(code == 0 ? echo : err.message.str(), c.message_or_echo);
    if (code == 0) {
      // The card's level sets both the current and the initial water surface.
      EXPECT_EQ(lakes[2].lake_wse, 99.5);
      EXPECT_EQ(lakes[2].init_wse, 99.5);
      EXPECT_EQ(lakes[2].volume, 7.0);
    }
  }
}

// The expected volume follows from the depths at level 100: 1.0 + 0.5 + 0.0 = 1.5 m over cells of
// 100 m2 gives 150. The cell exactly at the level adds no water but still counts as a lake cell,
// so equality is not refused.
TEST_F(OverlandInputsTest, LakeVolumeIsTheWaterAboveItsCellsAtTheInitialLevel) {
  grid(4, {99.0, 99.5, 100.0, 120.0});
  s.overland_lake_map = 1;
  std::snprintf(s.overland_lake_map_file, sizeof s.overland_lake_map_file, "lm.asc");
  open(s.overland_lake_map_fp, "lm.asc", map("3 3 3 0"));
  // The largest number on the map sets the lake count, so lakes 1 and 2 need cards although no
  // cell carries them. The cards may come in any order.
  open(s.overland_lake_file_fp, "lk.txt",
       "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 90 1\nLAKE 3 100.0 7.0\nLAKE 2 90 1\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(call([&] { Read_Overland_Lakes(s, err); }), 0) << err.message.str();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.olake_count, 3);
  EXPECT_EQ(s.lake_file_kind, 1);
  EXPECT_EQ(s.olakes[3].num_cells, 3);
  EXPECT_NEAR(s.olakes[3].volume, 150.0, 1e-9);  // the card's 7 is replaced
  // A lake without cells keeps its place in the array, and its card's volume of 1 is replaced by
  // 0.
  EXPECT_EQ(s.olakes[2].num_cells, 0);
  EXPECT_EQ(s.olakes[2].volume, 0.0);
  EXPECT_EQ(s.oland_lake_new[1], 3);
  EXPECT_EQ(s.oland_lake_new[2], 3);
  EXPECT_EQ(s.oland_lake_new[4], 0);

  // A map without lake cells has no lakes, so a LAKE card names a lake that does not exist.
  open(s.overland_lake_map_fp, "lm.asc", map("0 0 0 0"));
  open(s.overland_lake_file_fp, "lk.txt", "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 100.0 7.0\n");
  testing::internal::CaptureStdout();
  EXPECT_NE(call([&] { Read_Overland_Lakes(s, err); }), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.olake_count, 0);
  err.message.str("");

  // A lake cell above its lake's level is refused.
  open(s.overland_lake_map_fp, "lm.asc", map("1 1 1 1"));
  open(s.overland_lake_file_fp, "lk.txt", "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 100.0 7.0\n");
  testing::internal::CaptureStdout();
  // The fourth cell, with ground at 120, now belongs to a lake whose level is 100.
  EXPECT_EQ(call([&] { Read_Overland_Lakes(s, err); }), 400);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.message.str(),
            "There is a lake cell in lake 1 that is above the initial lake water surface\n"
            "elevation in that lake, which is specified as 100.  This situation is not\n"
            "physically realistic.  Check your lake map.\n");
  err.message.str("");

  // The last cell of the grid counts like any other.
  open(s.overland_lake_map_fp, "lm.asc", map("0 0 0 2"));
  open(s.overland_lake_file_fp, "lk.txt",
       "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 90 0\nLAKE 2 121.0 0\n");
  testing::internal::CaptureStdout();
  const int code = call([&] { Read_Overland_Lakes(s, err); });
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << err.message.str();
  EXPECT_EQ(s.olake_count, 2);
  EXPECT_EQ(s.oland_lake_new[4], 2);
  EXPECT_EQ(s.olakes[2].num_cells, 1);
  // One cell with 121 - 120 = 1 m of water over 100 m2.
  EXPECT_NEAR(s.olakes[2].volume, 100.0, 1e-9);
}

// A heading may be cut short ("low") and in either case, and a line starting with # is skipped. A
// heading without spots gives 147, a wrong heading 400.
TEST_F(OverlandInputsTest, LowSpotFileGivesItsSpotsOrItsRefusal) {
  char line[] = "\tSpot 2 3";
  EXPECT_EQ(caGetCard(line), 0);
  EXPECT_STREQ(line, " 2 3");

  gFILE file(&rio);
  int64_t count = 0;
  ls* spots = nullptr;
  // Each text is written and read through the same file object, with count and spots shared by the
  // calls, so the checks on the spots must come before the next read.
  const auto read = [&](const std::string& text) {
    open(file, "ls.txt", text);
    const int code = call([&] { read_lowspots(file, "ls.txt", &count, &spots, &rio); });
    file.close();
    return code;
  };
  ASSERT_EQ(read("low\nSPOT 2 3 2 1.6 100.0\n# note\nspot 1 1 8\n"), 0);
  ASSERT_EQ(count, 2);
  // Spots are stored from element 1 in the order of the file.
  EXPECT_EQ(spots[1].row, 2);
  EXPECT_EQ(spots[1].col, 3);
  EXPECT_EQ(spots[1].direction, 2);
  EXPECT_EQ(spots[1].crest_length, 1.6);
  EXPECT_EQ(spots[1].crest_elev, 100.0);
  EXPECT_EQ(spots[2].direction, 8);
  EXPECT_EQ(spots[2].crest_elev, 0.0);  // missing values read as 0

  EXPECT_EQ(read("LOWSPOT\n"), 147);
  EXPECT_EQ(read("SPOTS\nSPOT 2 3 2 1 100\n"), 400);
  EXPECT_EQ(err.message.str(),
            "The lowspot input file: ls.txt does not start with the LOWSPOT card.\nThe file "
            "format is invalid.");
  // read_lowspots hands the array out through its pointer argument, and the caller has to free it.
  T_1_free(&spots);
}

TEST_F(OverlandInputsTest, DikeMapComesFirstAndBringsTheLowSpots) {
  grid(4);
  s.lowspot_file_flag = 1;
  std::snprintf(s.lowspot_file, sizeof s.lowspot_file, "ls.txt");
  write_file("ls.txt", "LOWSPOT\nSPOT 1 2 2 1.0 100.0\n");
  // The low-spot file is valid and its flag is set, but without a dike map it is not read: the
  // count stays 0.
  ASSERT_EQ(call([&] { Read_Dikes(s, err); }), 0);
  EXPECT_EQ(s.dike_mask, nullptr);
  EXPECT_EQ(s.lowspot_count, 0);

  s.dike_map = 1;
  std::snprintf(s.dike_map_file, sizeof s.dike_map_file, "d.asc");
  // The map is now asked for but its file is not yet written, so the reader stops with 400.
  EXPECT_EQ(call([&] { Read_Dikes(s, err); }), 400);
  EXPECT_EQ(err.message.str(), "Error: Can't open input dike mask file [d.asc]\n");

  write_file("d.asc", map("0 2 8 0"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(call([&] { Read_Dikes(s, err); }), 0) << err.message.str();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<long>(s.dike_mask + 1, s.dike_mask + 5)), (std::vector<long>{0, 2, 8, 0}));
  EXPECT_EQ(s.lowspot_count, 1);
  EXPECT_EQ(s.lowspots[1].col, 2);
  EXPECT_NE(summary_text().find("reading overland flow dike map from file: d.asc\n"),
            std::string::npos);
}

// A missing table does not throw: call returns 0 and the code waits in err with stop still 0. The
// three boundary arrays must exist even then.
TEST_F(OverlandInputsTest, BoundaryWithoutItsTableLeavesCode84ForTheDriver) {
  grid(2);
  s.ov_boundary = 1;
  ASSERT_EQ(call([&] { Read_OV_Boundary(s, err, table); }), 0);
  EXPECT_EQ(err.code, 84);
  EXPECT_EQ(err.stop, 0);
  for (const void* array :
       {static_cast<const void*>(s.boundary_type), static_cast<const void*>(s.boundary_val),
        static_cast<const void*>(s.boundary_temp)}) {
    EXPECT_NE(array, nullptr);
  }
}

// The fraction is cut towards zero, not rounded or floored: 6.7 gives 6 and -0.5 gives 0, not -1.
// The second column goes to boundary_val unchanged.
TEST_F(OverlandInputsTest, BoundaryTypeIsTheIntegerPartOfTheTableValue) {
  grid(3);
  s.ov_boundary = 1;
  mapping_table("OVERLAND_BOUNDARY", "1 2 3",
                table_row("1", "6.7 2.5") + table_row("2", "-0.5 1") + table_row("3", "2 101.5"),
                s.mtable_flags.overland_boundary);
  ASSERT_EQ(call([&] { Read_OV_Boundary(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(err.code, 0);
  EXPECT_EQ((std::vector<long>(s.boundary_type + 1, s.boundary_type + 4)),
            (std::vector<long>{6, 0, 2}));
  EXPECT_EQ((std::vector<double>(s.boundary_val + 1, s.boundary_val + 4)),
            (std::vector<double>{2.5, 1, 101.5}));
  // A structure cell brings its faces and the structure table.
  EXPECT_NE(s.face_dir, nullptr);
  EXPECT_NE(s.face_head, nullptr);
  EXPECT_NE(s.ov_hydr_elements, nullptr);
}

TEST_F(OverlandInputsTest, StructureCellWhoseRatingCurveIsUnknownStopsWith86) {
  grid(1);
  s.ov_boundary = 1;
  mapping_table("OVERLAND_BOUNDARY", "1", table_row("1", "7 2"), s.mtable_flags.overland_boundary);
  // The table is appended to what the file already holds, so mapping_table has to come first.
  program_runner::write_file(
      "mt.cmt", read_file("mt.cmt") + "RATINGCURVES\nNUM_IDS 1\nid name\n     2 gate\n");
  // The code the table reader stores is thrown, so that the driver issues it.
  EXPECT_EQ(call([&] { Read_OV_Boundary(s, err, table); }), 86);
}

TEST_F(OverlandInputsTest, BoundaryWithoutStructureCellsReadsNoStructureTable) {
  grid(2);
  s.ov_boundary = 1;
  mapping_table("OVERLAND_BOUNDARY", "1 1", table_row("1", "2 100"),
                s.mtable_flags.overland_boundary);
  ASSERT_EQ(call([&] { Read_OV_Boundary(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(s.boundary_type[2], 2);
  EXPECT_EQ(s.face_dir, nullptr);
  EXPECT_EQ(s.face_head, nullptr);
  EXPECT_EQ(s.ov_hydr_elements, nullptr);

  // An outer model's boundary point makes its cell a type-9 cell.
  s.xy_ov_depth_input = 1;
  s.options.xyinput.ovpts.add_cells(1);
  // Boundary points are counted from 0 but name cells from 1, so point 0 sets boundary_type[1]. It
  // replaces the table's type 2 there, and cell 2 keeps its own.
  s.options.xyinput.ovpts[0].cell = 1;
  s.options.xyinput.num_ovpts = 1;
  ASSERT_EQ(call([&] { Read_OV_Boundary(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(s.boundary_type[1], 9);
  EXPECT_EQ(s.boundary_type[2], 2);
}

TEST_F(OverlandInputsTest, WetlandTableSwitchesWetlandsOn) {
  grid(2);
  s.super_quiet = 0;
  s.wetlands_table_on = 1;
  // The map holds the id 5, but the mask checked below holds 1, the wetland's place in the table.
  // That place is also the index into wetlands.
  mapping_table("WETLAND_PROPERTIES", "5 5", table_row("5", "1000 2000 86400 3000 172800 7 8000"),
                s.mtable_flags.wetlands);
  testing::internal::CaptureStdout();
  ASSERT_EQ(call([&] { Read_Wetlands(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Simulating wetlands\n");
  const std::string summary = summary_text();
  // Picks out the last line of the summary: the search starts before the closing newline and finds
  // the one that ends the line above.
  EXPECT_EQ(summary.substr(summary.rfind('\n', summary.size() - 2) + 1), "Simulating wetlands\n");
  EXPECT_EQ(s.wetland_count, 1);
  EXPECT_EQ(s.wetland_mask[2], 1);
  ASSERT_NE(s.wetlands, nullptr);
  // The sixth value of the row lands in wl_prop7 as it stands, without a change of unit.
  EXPECT_EQ(s.wetlands[1].wl_prop7, 7.0);
}

// Each step leaves the earlier sources switched on, so the results also give their rank: the map's
// 5 mm replaces the card's 2 mm, and the table's 3 mm replaces the map. Without any source the
// array still exists and holds 0.
TEST_F(OverlandInputsTest, RetentionIsMillimetresFromTheMapTheTableOrTheCard) {
  grid(2);
  ASSERT_EQ(call([&] { Read_Retention_Depth(s, err, table); }), 0);
  EXPECT_EQ(s.retent_dep[1], 0.0);

  s.retention = 1;
  s.uniform_retention = 2.0;
  ASSERT_EQ(call([&] { Read_Retention_Depth(s, err, table); }), 0);
  EXPECT_DOUBLE_EQ(s.retent_dep[1], 0.002);
  EXPECT_DOUBLE_EQ(s.retent_dep[2], 0.002);

  s.reten_depth = 1;
  std::snprintf(s.reten_depth_file, sizeof s.reten_depth_file, "ret.asc");
  open(s.reten_depth_fp, "ret.asc", map("5 5"));
  ASSERT_EQ(call([&] { Read_Retention_Depth(s, err, table); }), 0) << err.message.str();
  EXPECT_DOUBLE_EQ(s.retent_dep[1], 0.005);
  EXPECT_DOUBLE_EQ(s.retent_dep[2], 0.005);

  mapping_table("RETENTION", "1 1", table_row("1", "3"), s.mtable_flags.retention);
  ASSERT_EQ(call([&] { Read_Retention_Depth(s, err, table); }), 0) << err.message.str();
  EXPECT_DOUBLE_EQ(s.retent_dep[2], 0.003);
}

TEST_F(OverlandInputsTest, FlowBlockRowGivesTheAreaAndTheFourFaces) {
  grid(2);
  s.ovr_flow_block = 1;
  // Switched on but without a table, the reader still succeeds and nothing is blocked.
  ASSERT_EQ(call([&] { Read_Ovr_Flow_Block(s, err, table); }), 0);
  EXPECT_EQ(s.ovr_flow_block_area_frac[1], 0.0);

  // Each face value lands in its own column, also where a neighbour holds 0.
  const struct {
    // The first number is the blocked share of the area; the next four belong to faces 1 to 4.
    const char* row;
    std::vector<double> faces;
  } rows[] = {{"0.3 0.1 0.2 0.0 0.5", {0.1, 0.2, 0.0, 0.5}},
              {"0.3 0.6 0.7 0.8 0.9", {0.6, 0.7, 0.8, 0.9}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    mapping_table("OVR_FLOW_BLOCK", "1 1", table_row("1", r.row), s.mtable_flags.ovr_flow_block);
    ASSERT_EQ(call([&] { Read_Ovr_Flow_Block(s, err, table); }), 0) << err.message.str();
    for (long i = 1; i <= 2; ++i) {
      EXPECT_EQ(s.ovr_flow_block_area_frac[i], 0.3) << i;
      // The range covers elements 1 to 4, the same face numbers by which the FLOWXY tests set
      // their blocks.
      EXPECT_EQ((std::vector<double>(s.ovr_flow_block_frac[i] + 1, s.ovr_flow_block_frac[i] + 5)),
                r.faces)
          << i;
    }
  }
}

}  // namespace

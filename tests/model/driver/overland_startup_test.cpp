// The overland start-up members on hand-filled grids: slopes, low-spot checks, the initial
// surface volume and the soil-moisture output locations.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "allocators.h"
#include "model_state.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "table_row.h"
#include "veska_sim.h"

namespace {

// Fills small grids by hand and calls single start-up members of the simulator on them, then
// checks the arrays, volumes and messages they leave in its state. grid() sizes and numbers the
// cells and allocates the shared arrays; a test then sets the flags and extra arrays its member
// needs and goes through call(), which turns a thrown code into a return value. Calls within a
// test share sim_, so a later one sees what an earlier one left. The connectivity member runs
// before the two slope members.
class OverlandStartupTest : public ::testing::Test {
 protected:
  // An all-active grid of rows x cols cells of the given size.
  main_var_struct& grid(long rows, long cols, double size) {
    main_var_struct& s = *sim_.state;
    s.super_quiet = 1;
    s.grid_rows = rows;
    s.grid_cols = cols;
    s.grid_size = size;
    s.cell_count = rows * cols;
    // Two more rows and columns than the grid leave room for a border around the positions 1 to
    // rows and 1 to cols.
    l2_alloc(rows + 2, cols + 2, &s.mask, "mask");
    long c = 0;
    for (long r = 1; r <= rows; ++r) {
      // Cells are numbered from 1 along each row, so on a 3 x 3 grid row 2, column 3 is cell 6. A
      // position holding 0 is not an active cell.
      for (long k = 1; k <= cols; ++k) s.mask[r][k] = ++c;
    }
    // One more than the cell count, because the arrays are indexed by cell number from 1 and
    // element 0 exists as well.
    const long n = s.cell_count + 1;
    for (double** a : {&s.elev, &s.sox, &s.soy, &s.sox2, &s.soy2, &s.h}) d_alloc(a, n, "grid");
    for (long** a : {&s.rightcon, &s.belowcon, &s.abovecon, &s.leftcon, &s.dike_mask}) {
      l_alloc(a, n, "grid");
    }
    return s;
  }
  // Runs a start-up member; returns the thrown code (0 when none) and keeps the message.
  template <typename Member>
  int call(Member member) {
    // Clears the message of the call before, so that a test compares only what this call wrote.
    sim_.err.message.str("");
    try {
      (sim_.*member)();
    } catch (int code) {
      // The members refuse bad input by throwing an int; an exception of another type passes
      // through and fails the test.
      return code;
    }
    return 0;
  }
  // Google Test builds the fixture anew for each test, so every test begins with its own
  // simulator.
  veska_sim sim_;
};

TEST_F(OverlandStartupTest, PlaneGivesOneSidedAndCentredSlopesOfItsTilt) {
  main_var_struct& s = grid(3, 3, 1.0);
  for (long r = 1; r <= 3; ++r) {
    // The ground falls by 1 m per column and 2 m per row, on cells 1 m wide.
    for (long c = 1; c <= 3; ++c) s.elev[s.mask[r][c]] = 100.0 - c - 2.0 * r;
  }
  ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes_2_Sides), 0);
  // On three columns the cell below is three numbers on; 0 means that there is no neighbour on
  // that side.
  EXPECT_EQ(s.rightcon[1], 2);
  EXPECT_EQ(s.belowcon[1], 4);
  EXPECT_EQ(s.leftcon[1], 0);
  for (long i = 1; i <= 9; ++i) {
    EXPECT_DOUBLE_EQ(s.sox[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(s.soy[i], 2.0) << i;
    EXPECT_DOUBLE_EQ(s.sox2[i], 1.0) << i;
    // The centred slope down the rows has the opposite sign to the one-sided soy.
    EXPECT_DOUBLE_EQ(s.soy2[i], -2.0) << i;
  }
}

TEST_F(OverlandStartupTest, LowSpotsAreCheckedAgainstTheGridAndTheDikes) {
  main_var_struct& s = grid(3, 3, 1.0);
  s.dike_map = 1;
  s.lowspot_file_flag = 1;
  s.lowspot_count = 1;
  s.lowspots = T_alloc<ls>(1);
  for (long i = 1; i <= 9; ++i) s.elev[i] = 10.0;
  s.dike_mask[s.mask[2][3]] = 8;  // dike along the left side of row 2, col 3
  // The same wall seen from the neighbour, where 2 is the right side. A spot is refused unless
  // both cells carry the dike.
  s.dike_mask[s.mask[2][2]] = 2;
  ls& spot = s.lowspots[1];
  // Row, column, direction, width as a fraction of the cell size, crest elevation and last flow.
  // The 1.6 breaks the upper limit of 1.5, and the 5.0 is there to show that the last flow gets
  // cleared.
  spot = {2, 3, 8, 1.6, 11.0, 5.0};
  ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nThe fraction of the grid-size specified for the lowspot in the grid at\nrow 2 col 3 "
            "is unreasonable, with a value of 1.6.  Acceptable\n values range from 0.0 to 1.5.  "
            "Change the value.\n");
  // The last flow is reset even though the call was refused.
  EXPECT_EQ(spot.last_flow, 0.0);
  spot.crest_length = 1.5;
  EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0) << sim_.err.message.str();
  EXPECT_NE(s.low_spot_flow_cell, nullptr);

  // A position from the file outside the grid or on an inactive cell is refused first.
  s.mask[3][3] = 0;
  // (4,1) lies past the last row, (1,0) before the first column, and (3,3) inside the grid on the
  // cell just made inactive.
  for (const auto& [row, col] : {std::pair<long, long>{4, 1}, {1, 0}, {3, 3}}) {
    spot.row = row;
    spot.col = col;
    EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 400);
    EXPECT_EQ(sim_.err.message.str(), "\nThe low spot at row " + std::to_string(row) + " col " +
                                          std::to_string(col) +
                                          " in the file \nis not on an active cell of the "
                                          "watershed.\n");
  }
}

// Rows of '#' (active) and '.' on 10 m cells: cells at the watershed's and the grid's edges
// and one isolated cell.
//   # # .      1 2
//   # # #      3 4 5
//   . # .        6
//   . . #          7
TEST_F(OverlandStartupTest, IrregularWatershedTakesOneSidedSlopesAndCopiesAtItsEdges) {
  main_var_struct& s = grid(4, 3, 10.0);
  const char* rows[] = {"##.", "###", ".#.", "..#"};
  long n = 0;
  for (long r = 1; r <= 4; ++r) {
    // Only active cells take a number, so the cell below is no longer three numbers on: under cell
    // 2 lies cell 4.
    for (long c = 1; c <= 3; ++c) s.mask[r][c] = rows[r - 1][c - 1] == '#' ? ++n : 0;
  }
  s.cell_count = n;
  const double elev[] = {0, 100, 98, 95, 94, 90, 85, 60};
  for (long i = 1; i <= n; ++i) s.elev[i] = elev[i];
  // The progress line, silenced for a calibration's model runs.
  s.super_quiet = 0;
  for (const int64_t calibration_quiet : {1, 0}) {
    s.calibration_quiet = calibration_quiet;
    testing::internal::CaptureStdout();
    ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              calibration_quiet ? "" : "building cell to cell connectivity information\n");
  }
  ASSERT_EQ(call(&veska_sim::main_calc_slopes), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes_2_Sides), 0);
  EXPECT_EQ(s.low_spot_flow_cell, nullptr);
  // The expected links and slopes of each cell. For cell 4 (94 m) sox is (94 - 90) / 10 = 0.4 to
  // the right and soy (94 - 85) / 10 = 0.9 downward; the centred pair spans 20 m, giving (95 - 90)
  // / 20 = 0.25 and, with its sign turned, -(98 - 85) / 20 = -0.65.
  const struct {
    long right, below, above, left;
    double sox, soy, sox2, soy2;
  } cells[] = {
      {2, 3, 0, 0, 0.2, 0.5, 0.2, -0.5},    // 1
      {0, 4, 0, 1, 0.2, 0.4, 0.2, -0.4},    // 2: no right neighbour, copies cell 1
      {4, 0, 1, 0, 0.1, 0.5, 0.1, -0.5},    // 3: bottom of its column takes the slope above
      {5, 6, 2, 3, 0.4, 0.9, 0.25, -0.65},  // 4: centred between both pairs
      {0, 0, 0, 4, 0.4, 0.0, 0.4, -0.65},   // 5: last column, nothing above or below
      {0, 0, 4, 0, 0.4, 0.9, 0.4, -0.9},    // 6: copies cell 5 in the row above
      {0, 0, 0, 0, 0.4, 0.0, 0.4, -0.9},    // 7: isolated
  };
  for (long i = 1; i <= n; ++i) {
    // Where a cell has no neighbour to measure against, the centred value is that of the cell
    // numbered before it: cell 5 has the -0.65 of cell 4, and cell 7 both values of cell 6. The
    // one-sided soy is 0 in those two cells.
    const auto& c = cells[i - 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.rightcon[i], c.right);
    EXPECT_EQ(s.belowcon[i], c.below);
    EXPECT_EQ(s.abovecon[i], c.above);
    EXPECT_EQ(s.leftcon[i], c.left);
    EXPECT_NEAR(s.sox[i], c.sox, 1e-12);
    EXPECT_NEAR(s.soy[i], c.soy, 1e-12);
    EXPECT_NEAR(s.sox2[i], c.sox2, 1e-12);
    EXPECT_NEAR(s.soy2[i], c.soy2, 1e-12);
  }
}

// Two cells touching only at a corner: neither has a neighbour, so both take the zero slopes of
// element 0, which the centred pass clears first.
TEST_F(OverlandStartupTest, CellsWithoutNeighboursTakeZeroSlopes) {
  main_var_struct& s = grid(2, 2, 10.0);
  s.mask[1][2] = s.mask[2][1] = 0;
  s.mask[2][2] = 2;
  s.cell_count = 2;
  // A drop of 10 m between the two cells gives no slope, since cells that touch at a corner are
  // not linked.
  s.elev[1] = 50.0;
  s.elev[2] = 40.0;
  // Values other than 0 in element 0 would spread to both cells if the centred pass did not clear
  // them.
  s.sox2[0] = s.soy2[0] = 7.0;
  ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes_2_Sides), 0);
  for (long i = 0; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.sox[i], 0.0);
    EXPECT_EQ(s.soy[i], 0.0);
    EXPECT_EQ(s.sox2[i], 0.0);
    EXPECT_EQ(s.soy2[i], 0.0);
  }
}

// One low spot in the middle cell (row 2, col 2) of a flat 3 x 3 grid at 10 m, checked in turn
// against each rule; the first broken rule gives its message.
TEST_F(OverlandStartupTest, EachLowSpotRuleGivesItsOwnMessage) {
  const auto along = [](const std::string& label) {
    return "\nThe low spot you have specified in the grid at row 2  col 2 does not\n"
           "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
           "at this low spot across the " +
           label + " boundary of the cell, while the dike\nis running in a different " +
           "direction than along the " + label + " of the cell.\n";
  };
  const std::string e_head =
      "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
      "cell located at row 2 col 2 is 9.999 m.  This elevation is lower than the\n";
  // One spot and its surroundings per case, with the message it must give; a case without a
  // message expects acceptance. The first case sits on the limits: a fraction of 0.0 and a crest
  // level with the ground on both sides are still accepted.
  const struct {
    long row, col, direction;
    double fraction, crest, neighbour_elev;
    // The dike masks of the spot's cell and of the cell across the chosen side. A spot to the
    // right passes with 2 here and 8 there; with 2 and 1 it is refused as running along the dike.
    long own_dike, neighbour_dike;
    std::string message;
  } cases[] = {
      {2, 2, 2, 0.0, 10.0, 10.0, 2, 8, ""},
      {2, 2, 3, 1.0, 11.0, 10.0, 2, 8,
       "\nThe low spot flow direction specified in row 2 col 2 in the file spots.txt\n"
       "is not valid.  The only possible directions are: 1- top (north) boundary, 2- right "
       "(east)\nboundary, 4- bottom (south) boundary, or 8- left (west) boundary.\n"
       "Edit your lowspot file and try again.\n"},
      {2, 2, 2, 1.0, 11.0, 10.0, 0, 8,
       "\nYou have specified an overland flow dike in row 2 col 2 (cell mask 5)\n"
       "There is no dike adjacent to this grid cell.\n"},
      {2, 3, 2, 1.0, 11.0, 10.0, 2, 8,
       "\nYou have specified a low spot on the right boundary of the grid\n"
       "cell at row 2 col 3.  Either the side you have specified is not on\n"
       "an overland flow dike, or the cell on the other side is out of the\n"
       "watershed.  Check your low spot file.\n"},
      {2, 2, 4, 1.0, 11.0, 10.0, 4, 0,
       "\nYou have specified a low spot on the bottom boundary of the grid\n"
       "cell at row 2 col 2.  Either the side you have specified is not on\n"
       "an overland flow dike, or the cell on the other side is out of the\n"
       "watershed.  Check your low spot file.\n"},
      {2, 2, 2, 1.0, 9.999, 10.5, 2, 8,
       e_head + "elevation of the grid cell, which is 10m.  This situation is impossible.\n"
                "Please raise the low spot elevation to be greater than the grid cell elevation.\n"
                "Dike / low spot on right side of cell\n"},
      {2, 2, 8, 1.0, 10.2, 10.5, 8, 2,
       "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
       "cell located at row 2 col 2 is 10.2 m.  This elevation is lower than the\n"
       "elevation of the grid cell on the other side of the dike, which is 10.5m.  This "
       "situation is impossible.\n"
       "Please raise the low spot elevation to be greater than the grid cell elevation.\n"
       "Dike / low spot on left side of cell\n"},
      {2, 2, 1, 1.0, 11.0, 10.0, 1, 1, along("[top]")},
      {2, 2, 2, 1.0, 11.0, 10.0, 2, 1, along("[right]")},
      {2, 2, 4, 1.0, 11.0, 10.0, 4, 2, along("[bottom]")},
      {2, 2, 8, 1.0, 11.0, 10.0, 8, 1, along("[left]")},
      // Corner cells of the grid are positions like any other.
      {1, 1, 2, 1.0, 10.0, 10.0, 2, 8, ""},
      {3, 3, 8, 1.0, 10.0, 10.0, 8, 2, ""},
  };
  main_var_struct& s = grid(3, 3, 1.0);
  std::snprintf(s.lowspot_file, sizeof s.lowspot_file, "spots.txt");
  s.dike_map = 1;
  s.lowspot_file_flag = 1;
  s.lowspot_count = 1;
  s.lowspots = T_alloc<ls>(1);
  // Without the low-spot file, even with a dike map, nothing is checked or made.
  s.lowspot_file_flag = 0;
  // Direction 3 and fraction 9.0 would both be refused if the spot were checked, so a return of 0
  // shows that it was not.
  s.lowspots[1] = {2, 2, 3, 9.0, 0.0, 5.0};
  EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0);
  EXPECT_EQ(s.low_spot_flow_cell, nullptr);
  s.lowspot_file_flag = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from flat ground without dikes, because the one before changed up to two
    // cells.
    for (long i = 1; i <= 9; ++i) {
      s.elev[i] = 10.0;
      s.dike_mask[i] = 0;
    }
    const long cell = s.mask[c.row][c.col];
    // On the full 3 x 3 grid the cell above or below is 3 numbers away and the one beside it 1. In
    // column 3 there is none to the right, and 0 leaves the neighbour unset. The invalid direction
    // 3 falls into the right-hand branch.
    const long neighbour = c.direction == 1   ? cell - 3
                           : c.direction == 4 ? cell + 3
                           : c.direction == 8 ? cell - 1
                                              : (c.col < 3 ? cell + 1 : 0);
    s.dike_mask[cell] = c.own_dike;
    if (neighbour != 0) {
      s.dike_mask[neighbour] = c.neighbour_dike;
      s.elev[neighbour] = c.neighbour_elev;
    }
    s.lowspots[1] = {c.row, c.col, c.direction, c.fraction, c.crest, 5.0};
    EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), c.message.empty() ? 0 : 400);
    EXPECT_EQ(sim_.err.message.str(), c.message);
    // Seeded with 5.0 above, and cleared in refused and accepted cases alike.
    EXPECT_EQ(s.lowspots[1].last_flow, 0.0);
  }
}

TEST_F(OverlandStartupTest, InitialSurfaceVolumeLeavesChannelLakesOut) {
  main_var_struct& s = grid(10, 10, 30.0);
  for (long i = 1; i <= 100; ++i) s.h[i] = 0.01;
  ASSERT_EQ(call(&veska_sim::compute_OV_VOLSTART), 0);
  EXPECT_NEAR(s.init_surface_volume, 900.0, 1e-9);
  s.chan_lakes = 1;
  l_alloc(&s.lake_mask, 101, "lake_mask");
  for (long i = 1; i <= 10; ++i) s.lake_mask[i] = 1;
  ASSERT_EQ(call(&veska_sim::compute_OV_VOLSTART), 0);
  // The ten channel-lake cells drop out, leaving 90 cells of 9 m3 each.
  EXPECT_NEAR(s.init_surface_volume, 810.0, 1e-9);
  // With an overland lake map its cells are left out, dry ones too, and channel-lake cells
  // count again.
  s.overland_lake_map = 1;
  l_alloc(&s.oland_lake_mask, 101, "oland_lake_mask");
  for (long i = 91; i <= 100; ++i) s.oland_lake_mask[i] = 2;
  for (long i = 96; i <= 100; ++i) s.h[i] = 0.0;
  ASSERT_EQ(call(&veska_sim::compute_OV_VOLSTART), 0);
  // The total is 810 again but from other cells: 1 to 90 now count, 91 to 100 do not. Leaving out
  // both kinds of lake would give 720.
  EXPECT_NEAR(s.init_surface_volume, 810.0, 1e-9);
}

// The run's balance measures its snow stores over every active cell at the end, channel-lake
// cells too, so the start measures them alike; the canopy snow is a store of its own.
TEST_F(OverlandStartupTest, InitialSnowStoresCoverEveryCellAndKeepTheCanopyApart) {
  main_var_struct& s = grid(10, 10, 30.0);
  for (double** a : {&s.snowdepth, &s.Intercepted_Snow}) d_alloc(a, 100, "snow");
  for (long i = 1; i <= 100; ++i) {
    s.snowdepth[i] = 0.1;
    s.Intercepted_Snow[i] = 0.02;
  }
  s.snow_fell = 1;
  s.snow_canopy_intercept = 1;
  // Channel lakes are switched on to show that they do not reduce the snow; without the ten lake
  // cells it would come to 8100 instead of 9000 m3.
  s.chan_lakes = 1;
  l_alloc(&s.lake_mask, 101, "lake_mask");
  for (long i = 1; i <= 10; ++i) s.lake_mask[i] = 1;
  ASSERT_EQ(call(&veska_sim::compute_OV_VOLSTART), 0);
  EXPECT_NEAR(s.init_snow_volume, 100 * 0.1 * 900.0, 1e-9);
  EXPECT_NEAR(s.init_canopy_snow_volume, 100 * 0.02 * 900.0, 1e-9);
  // Without the canopy card the canopy holds nothing.
  s.snow_canopy_intercept = 0;
  // The array still holds 0.02 in each cell, so it is the flag that decides.
  ASSERT_EQ(call(&veska_sim::compute_OV_VOLSTART), 0);
  EXPECT_EQ(s.init_canopy_snow_volume, 0.0);
}

TEST_F(OverlandStartupTest, RoughnessMustBePositive) {
  main_var_struct& s = grid(2, 2, 10.0);
  for (double** a : {&s.dist_rough, &s.roughness_exp}) d_alloc(a, 5, "rough");
  s.manning_n_value = 0.05;
  ASSERT_EQ(call(&veska_sim::Read_Overland_Roughness), 0);
  EXPECT_EQ(s.dist_rough[4], 0.05);
  // The smallest uniform roughness accepted lies just above 1e-6.
  s.manning_n_value = 1.0000001e-6;
  ASSERT_EQ(call(&veska_sim::Read_Overland_Roughness), 0);
  EXPECT_EQ(s.dist_rough[1], 1.0000001e-6);
  s.manning_n_value = 1e-6;
  // The bound is strict: 1e-6 itself is refused.
  EXPECT_EQ(call(&veska_sim::Read_Overland_Roughness), 400);
  s.manning_n_value = 0.0;
  EXPECT_EQ(call(&veska_sim::Read_Overland_Roughness), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nInvalid spatially uniform overland flow Manning n value=0\nCheck your overland "
            "roughness inputs. If you specified an overland roughness mapping\ntable, you either "
            "didn't assign an index map or your index map has invalid zero values\n");
}

TEST_F(OverlandStartupTest, RoughnessTablesGiveEachCellItsIdsRowOrZeroes) {
  working_folder folder;
  main_var_struct& s = grid(1, 3, 10.0);
  for (double** a : {&s.dist_rough, &s.roughness_exp}) d_alloc(a, 4, "rough");
  const std::string header = "north: 10\nsouth: 0\neast: 30\nwest: 0\nrows: 1\ncols: 3\n";
  // Two tables share one index map: the id in a cell selects the row, which gives the roughness in
  // one table and the depth exponent in the other.
  program_runner::write_file("mt.cmt", "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"ids.asc\" \"IDS\"\n"
                                       "ROUGHNESS \"IDS\"\nNUM_IDS 2\nheader\n" +
                                           table_row("1", "0.04") + table_row("2", "0.06") +
                                           "ROUGH_EXP \"IDS\"\nNUM_IDS 2\nheader\n" +
                                           table_row("1", "0.5") + table_row("2", "0.25"));
  // Cells 1 and 3 carry id 1 and cell 2 carries id 2.
  program_runner::write_file("ids.asc", header + "1 2 1\n");
  s.mapping_table = 1;
  std::strcpy(s.mapping_table_file, "mt.cmt");
  s.roughness = 1;
  s.mtable_flags.roughness = 1;
  s.mtable_flags.rough_exp = 1;
  ASSERT_EQ(call(&veska_sim::Read_Overland_Roughness), 0) << sim_.err.message.str();
  const double n[] = {0.0, 0.04, 0.06, 0.04};
  const double e[] = {0.0, 0.5, 0.25, 0.5};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.dist_rough[i], n[i]) << i;
    EXPECT_DOUBLE_EQ(s.roughness_exp[i], e[i]) << i;
  }

  // Without a ROUGH_EXP table the roughness is constant with depth.
  s.mtable_flags.rough_exp = 0;
  ASSERT_EQ(call(&veska_sim::Read_Overland_Roughness), 0) << sim_.err.message.str();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(s.roughness_exp[i], 0.0) << i;

  // Cells of id 0 get no roughness from the table: the first such cell stops the run.
  program_runner::write_file("ids.asc", header + "1 0 0\n");
  // The earlier calls left 0.06 and 0.04 in cells 2 and 3, which would hide that the table now
  // gives them nothing.
  for (int i = 1; i <= 3; ++i) s.dist_rough[i] = 0.0;
  EXPECT_EQ(call(&veska_sim::Read_Overland_Roughness), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "Overland Manning n=0 at grid cell 2. Check your overland roughness inputs, mapping "
            "table and index map \n");
}

TEST_F(OverlandStartupTest, SnowRoughnessKeepsTheSnowFreeRoughnessUnlessDarcyFlowIsOn) {
  main_var_struct& s = grid(2, 2, 10.0);
  d_alloc(&s.dist_rough, 5, "rough");
  for (long i = 1; i <= 4; ++i) s.dist_rough[i] = 0.01 * static_cast<double>(i);
  ASSERT_EQ(call(&veska_sim::Copy_Overland_Roughness_Values), 0);
  EXPECT_EQ(s.dist_rough_copy, nullptr);

  s.snow_roughness = 1;
  s.options.snow_roughness_value = 0.2;
  ASSERT_EQ(call(&veska_sim::Copy_Overland_Roughness_Values), 0);
  EXPECT_EQ(s.snow_roughness_n, 0.2);
  ASSERT_NE(s.dist_rough_copy, nullptr);
  for (long i = 1; i <= 4; ++i) EXPECT_EQ(s.dist_rough_copy[i], s.dist_rough[i]) << i;

  // Darcy flow under snow wins over the snow roughness.
  veska_sim other;
  // The second simulator has no grid or roughness array, so the Darcy check must end the call
  // before anything is copied.
  main_var_struct& d = *other.state;
  d.snow_roughness = 1;
  d.snow_darcy_on = 1;
  testing::internal::CaptureStdout();
  other.Copy_Overland_Roughness_Values();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Both manning and darcy flow are turned on for when snow is present \nTurning off "
            "manning flow for when snow is present.  Darcy still turned on. \n");
  EXPECT_EQ(d.snow_roughness, 0);
  EXPECT_EQ(d.dist_rough_copy, nullptr);
}

TEST_F(OverlandStartupTest, SnowParametersTakeTheirDefaultsInLongTermRunsOnly) {
  main_var_struct& s = grid(2, 2, 10.0);
  ASSERT_EQ(call(&veska_sim::Setup_NWSRFS_Ret), 0);
  ASSERT_EQ(call(&veska_sim::Read_NWSRFS_Model), 0);
  EXPECT_EQ(s.S2.size(), 5u);
  EXPECT_TRUE(s.MF_Max.empty());
  s.long_term = 1;
  // SCF is allocated by the test, while MF_Max and PLWHC are sized by the reader.
  d_alloc(&s.SCF, 5, "SCF");
  ASSERT_EQ(call(&veska_sim::Read_NWSRFS_Model), 0);
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(s.MF_Max[i], 1.2) << i;
    EXPECT_EQ(s.SCF[i], 1.0) << i;
    EXPECT_EQ(s.PLWHC[i], 0.05) << i;
  }
}

TEST_F(OverlandStartupTest, StationCardsAndEnergyBalanceSnowTakeOnlyWhatTheirModelsUse) {
  main_var_struct& s = grid(2, 2, 10.0);
  s.options.hmet_xcoord_gage = 500.0;
  s.options.hmet_ycoord_gage = 1000.0;
  s.options.hmet_lapse_rate = 1;
  s.options.hmet_lapse_rate_value = -6.5;
  s.options.hmet_elev_gage_value = 120.0;  // value of a card not given
  ASSERT_EQ(call(&veska_sim::Read_OrogVar_HMET), 0);
  EXPECT_EQ(s.hmet_xcoord_gage, 500.0);
  EXPECT_EQ(s.hmet_ycoord_gage, 1000.0);
  // With orogvar_hmet off only the station's coordinates are taken over.
  EXPECT_EQ(s.hmet_lapse_rate_value, 0.0);
  EXPECT_EQ(s.hmet_elev_gage_value, 0.0);
  s.orogvar_hmet = 1;
  ASSERT_EQ(call(&veska_sim::Read_OrogVar_HMET), 0);
  EXPECT_EQ(s.hmet_lapse_rate_value, -6.5);
  // Its value of 120 is ignored, because the flag of that card is not set.
  EXPECT_EQ(s.hmet_elev_gage_value, 0.0);
  s.options.hmet_lapse_rate = 0;
  ASSERT_EQ(call(&veska_sim::Read_OrogVar_HMET), 0);
  // Without the card the lapse rate falls back to -5.0, not to the -6.5 still held in the options.
  EXPECT_EQ(s.hmet_lapse_rate_value, -5.0);

  // Energy-balance snow takes the snowfall correction and nothing else, not even a named
  // elevation-band file.
  s.long_term = 1;
  s.eb_snow = 1;
  s.nwsrfs_elev_snow = 1;
  std::snprintf(s.nwsrfs_elev_snow_file, sizeof s.nwsrfs_elev_snow_file, "%s",
                "no_such_band_file.txt");
  s.options.nwsrfs_scf = 1;
  s.options.nwsrfs_scf_value = 1.3;
  d_alloc(&s.SCF, s.cell_count, "SCF");
  ASSERT_EQ(call(&veska_sim::Read_NWSRFS_Model), 0);
  EXPECT_EQ(sim_.err.code, 0);
  EXPECT_TRUE(s.MF_Max.empty());
  EXPECT_TRUE(s.PLWHC.empty());
  for (long i = 1; i <= s.cell_count; ++i) EXPECT_EQ(s.SCF[i], 1.3) << i;
}

TEST_F(OverlandStartupTest, LongTermCellsStartSnowFreeWithTheSnowModelDefaults) {
  main_var_struct& s = grid(2, 2, 10.0);
  const long n = s.cell_count;
  s.long_term = 1;
  for (double** a : {&s.Snowpack_Temp, &s.Snowpack_Density, &s.Prev_Timestep_Temp, &s.CFGI,
                     &s.snowdepth, &s.snowdepth_m}) {
    d_alloc(a, n, "snow");
  }
  l_alloc(&s.snow_no_infil_cell, n, "snow_no_infil_cell");
  d2_alloc(n, 23, &s.sn_stat, "sn_stat");
  d2_alloc(n, 11, &s.snap_veska_params, "snap_veska_params");
  d3_alloc(n, 51, 5, &s.wave, "wave");
  d3_alloc(n, 6, 3, &s.Melt_Waves, "Melt_Waves");
  // Old values in the depth and in the last element of wave show whether the member resets them,
  // up to the far end of the array.
  s.snowdepth[2] = 0.3;
  s.wave[3][51][5] = 1.0;
  ASSERT_EQ(call(&veska_sim::main_infil_init), 0) << sim_.err.message.str();
  // Swi (slot 7) starts at its reset value, which the frozen-depth formula divides by.
  const double params[12] = {0, 0, 0, 3.0, 0.67, 10.0, 3.0, 0.07, 3600.0, 1.0, 0.077, 0.077};
  for (long j = 1; j <= n; ++j) {
    for (long k = 1; k <= 23; ++k) {
      // Slots 10 and 16 have starting values of their own, and the other 21 start at 0.
      EXPECT_EQ(s.sn_stat[j][k], k == 16 ? 3.0 : k == 10 ? 0.67 : 0.0) << j << " " << k;
    }
    for (long k = 1; k <= 11; ++k) EXPECT_EQ(s.snap_veska_params[j][k], params[k]) << k;
    EXPECT_EQ(s.snowdepth[j], 0.0) << j;
  }
  EXPECT_EQ(s.wave[3][51][5], 0.0);

  // A given initial snow keeps its depth and can bar infiltration.
  s.options.init_swe_depth_kind = 3;
  s.snow_no_infiltrate = 1;
  s.snowdepth[2] = 0.3;
  ASSERT_EQ(call(&veska_sim::main_infil_init), 0);
  EXPECT_EQ(s.snowdepth[2], 0.3);
  // Infiltration is barred cell by cell: cell 2 has snow on it, cell 1 has none.
  EXPECT_EQ(s.snow_no_infil_cell[2], 1);
  EXPECT_EQ(s.snow_no_infil_cell[1], 0);
}

TEST_F(OverlandStartupTest, SoilMoistureZoneEndsAtTheWaterTable) {
  main_var_struct& s = grid(2, 2, 10.0);
  const long n = s.cell_count;
  s.inf_redistribution = 1;
  s.inf_moisture_state = 1;
  s.water_table = 1;
  s.chan_lakes = 1;
  // Centimetres, like the zone depths and water contents below, while elevations are in metres.
  s.top_layer_depth = 10.0;
  for (double** a : {&s.thi, &s.phi_map, &s.surf, &s.teta_n, &s.vinf_n, &s.L1L2_Flux,
                     &s.soil_depth, &s.Ws1, &s.Ws1_L1, &s.Ws1_L2, &s.exfiltrate, &s.elevgw}) {
    d_alloc(a, n, "soil");
  }
  for (long** a : {&s.iter_pond_1, &s.iter_n, &s.no_wat_prof, &s.iter_i_less_k, &s.yes_exfil,
                   &s.sat_source_cell, &s.lake_mask}) {
    l_alloc(a, n, "soil");
  }
  // Water table at the ground, above it in a channel lake, 0.2 m and 1 m below it.
  const double below[5] = {0, 0.0, -0.5, 0.2, 1.0};
  for (long j = 1; j <= n; ++j) {
    s.elev[j] = 100.0;
    s.elevgw[j] = 100.0 - below[j];
    s.thi[j] = 0.25;
    s.phi_map[j] = 0.45;
  }
  s.lake_mask[2] = 1;
  ASSERT_EQ(call(&veska_sim::main_infil_init), 0) << sim_.err.message.str();
  // Zone depth in cm. It follows the water table at 0.2 m in cell 3, but in cell 4 it stops at 40
  // cm although the water lies 1 m down.
  const double depth[5] = {0, 0.0, 0.0, 20.0, 40.0};
  double water = 0.0;
  for (long j = 1; j <= n; ++j) {
    EXPECT_NEAR(s.soil_depth[j], depth[j], 1e-9) << j;
    EXPECT_DOUBLE_EQ(s.Ws1_L1[j] + s.Ws1_L2[j], s.Ws1[j]) << j;
    // Water depth in cm / 100 gives metres, times 100 m2 gives m3: 5 cm in cell 3 and 10 cm in
    // cell 4.
    water += s.Ws1[j] / 100.0 * 100.0;
  }
  // Ground that is saturated to the surface has its moisture raised from 0.25 to the porosity.
  EXPECT_EQ(s.thi[1], 0.45);
  EXPECT_EQ(s.yes_exfil[1], 1);
  EXPECT_EQ(s.yes_exfil[2], 0);  // a channel lake does not seep
  EXPECT_EQ(s.surface_saturated, 1);
  // 0.25 of the top 10 cm is 2.5 cm, and 0.25 of the 30 cm under it is 7.5 cm.
  EXPECT_DOUBLE_EQ(s.Ws1_L1[4], 2.5);
  EXPECT_DOUBLE_EQ(s.Ws1_L2[4], 7.5);
  // 0.25 of 0.2 m and of 0.4 m on 100 m2.
  EXPECT_NEAR(water, 15.0, 1e-9);
  EXPECT_NEAR(s.init_soil_volume, water, 1e-12);
  EXPECT_NEAR(s.init_simple_soil_volume, water, 1e-12);
}

// Soil type 1 has horizons of 10 and 20 cm, type 2 (cell 4) of 15 and 25 cm; the cells hold
// 0.2 in the first horizon and 0.3 in the second, under water tables 0, 0.05, 0.2 and 1 m down.
TEST_F(OverlandStartupTest, LayeredSoilZoneTakesEachHorizonsWaterDownToTheWaterTable) {
  main_var_struct& s = grid(2, 2, 10.0);
  const long n = s.cell_count;
  s.inf_multi_layer = 1;
  s.inf_moisture_state = 1;
  s.water_table = 1;
  // Set to 50 so that the 40 expected at the end can only come from the member.
  s.soil_moist_depth = 50.0;
  s.layered_soils[1].depth[0] = 10.0;
  s.layered_soils[1].depth[1] = 20.0;
  s.layered_soils[2].depth[0] = 15.0;
  s.layered_soils[2].depth[1] = 25.0;
  const double porosity[3] = {0.4, 0.35, 0.3};
  for (long t : {1, 2}) {
    for (int k = 0; k < 3; ++k) s.layered_soils[t].porosity[k] = porosity[k];
  }
  for (double** a :
       {&s.L1L2_Flux, &s.soil_depth, &s.Ws1, &s.Ws1_L1, &s.Ws1_L2, &s.exfiltrate, &s.elevgw}) {
    d_alloc(a, n, "soil");
  }
  for (long** a : {&s.yes_exfil, &s.sat_source_cell, &s.soiltype}) l_alloc(a, n, "soil");
  d2_alloc(n, 3, &s.THETA_ML, "THETA_ML");
  const double below[5] = {0, 0.0, 0.05, 0.2, 1.0};
  for (long j = 1; j <= n; ++j) {
    s.elev[j] = 100.0;
    s.elevgw[j] = 100.0 - below[j];
    s.soiltype[j] = j == 4 ? 2 : 1;
    s.THETA_ML[j][1] = 0.2;
    s.THETA_ML[j][2] = 0.3;
    // The third horizon's water is not counted in the zone, which ends with the second horizon
    // even where the water table lies deeper.
    s.THETA_ML[j][3] = 0.1;
  }
  ASSERT_EQ(call(&veska_sim::main_infil_init), 0) << sim_.err.message.str();
  // Zone depths 0, 5, 20 and 40 cm: within the first horizon, into the second, both whole.
  const double depth[5] = {0, 0.0, 5.0, 20.0, 40.0};
  // Water in cm: 5 x 0.2 = 1.0 in cell 2, 10 x 0.2 = 2.0 in cell 3 and 15 x 0.2 = 3.0 in cell 4.
  // The second horizon adds 10 x 0.3 = 3.0 in cell 3 and 25 x 0.3 = 7.5 in cell 4.
  const double upper[5] = {0, 0.0, 1.0, 2.0, 3.0};
  const double lower[5] = {0, 0.0, 0.0, 3.0, 7.5};
  for (long j = 1; j <= n; ++j) {
    EXPECT_NEAR(s.soil_depth[j], depth[j], 1e-9) << j;
    EXPECT_NEAR(s.Ws1_L1[j], upper[j], 1e-12) << j;
    EXPECT_NEAR(s.Ws1_L2[j], lower[j], 1e-12) << j;
    EXPECT_NEAR(s.Ws1[j], upper[j] + lower[j], 1e-12) << j;
  }
  // The saturated cell takes its horizons' porosities and may seep.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.THETA_ML[1][k], porosity[k - 1]) << k;
  EXPECT_EQ(s.yes_exfil[1], 1);
  EXPECT_EQ(s.yes_exfil[2], 0);
  // The zone depth of the run is that of the last cell above its water table.
  EXPECT_EQ(s.soil_moist_depth, 40.0);
  // 16.5 cm of water over 100 m2.
  EXPECT_NEAR(s.init_soil_volume, 16.5, 1e-12);
  EXPECT_NEAR(s.init_simple_soil_volume, 16.5, 1e-12);
}

// Lake 1 stands at 100.5 m over cell 1 (ground at the lake level) and cell 2 (0.5 m lower).
TEST_F(OverlandStartupTest, OverlandLakeStartsWithItsDepthOverItsCellsAndMayNotLieBelowOne) {
  main_var_struct& s = grid(2, 2, 10.0);
  s.overland_lake_map = 1;
  s.olake_count = 1;
  s.olakes = T_alloc<lk>(2);
  s.olakes[1].lake_wse = 100.5;
  l_alloc(&s.oland_lake_mask, s.cell_count, "oland_lake_mask");
  s.oland_lake_mask[1] = s.oland_lake_mask[2] = 1;
  for (long j = 1; j <= s.cell_count; ++j) s.elev[j] = 100.0;
  // Ground level with the lake is allowed and adds no water, so only cell 2 counts: 0.5 m x 100 m2
  // = 50 m3.
  s.elev[1] = 100.5;
  ASSERT_EQ(call(&veska_sim::main_infil_init), 0) << sim_.err.message.str();
  EXPECT_NEAR(s.ov_lake_volume_init, 50.0, 1e-12);

  s.elev[2] = 100.6;
  EXPECT_EQ(call(&veska_sim::main_infil_init), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nError: initial water surface elevation in lake 1 is 100.5 which is\n"
            "less than the land surface elevation in grid cell 2, 100.6.\n"
            "You should either raise your initial lake elevation or lower that grid\n"
            "cell elevation.\n");
}

TEST_F(OverlandStartupTest, ThetaLocationsBecomeCellsAndTheOutputHeader) {
  scratch_folder folder;
  main_var_struct& s = grid(6, 6, 10.0);
  s.in_theta_location = 1;
  const std::string in = (folder.path() / "theta.in").string();
  const std::string out = (folder.path() / "theta.out").string();
  std::snprintf(s.in_theta_location_file, sizeof s.in_theta_location_file, "%s", in.c_str());
  // The member reads and writes through files that are already open, so each text is written and
  // opened afresh. Both are closed before the output is read back, since buffered text might
  // otherwise be missing.
  const auto locations = [&](const std::string& text) {
    program_runner::write_file(in, text);
    s.in_theta_location_fp.open(in.c_str(), "r");
    s.out_theta_location_fp.open(out.c_str(), "w");
    const int code = call(&veska_sim::Read_Theta_Locations);
    s.in_theta_location_fp.close();
    s.out_theta_location_fp.close();
    return code;
  };
  // The first line is the number of locations, and each further line a row and a column.
  ASSERT_EQ(locations("2\n2 3\n4 5\n"), 0) << sim_.err.message.str();
  ASSERT_EQ(s.n_theta_locations, 2);
  // Cell number on six columns: (2 - 1) x 6 + 3 = 9, and (4 - 1) x 6 + 5 = 23.
  EXPECT_EQ(s.cell_loc[1], 9);
  EXPECT_EQ(s.cell_loc[2], 23);
  EXPECT_EQ(program_runner::read_file(out),
            "This file has the time series of soil moisture of the surface and second (if it "
            "exist) soil layers selected in the order of the IN_THETA_LOCATION file \n     TIME"
            "         Surface Theta(Loc 1) Surface Theta(Loc 2) \n");

  // Positions outside the grid and lists shorter than their count stop the start-up.
  EXPECT_EQ(locations("1\n7 1\n"), 400);
  EXPECT_NE(sim_.err.message.str().find("outside the grid"), std::string::npos);
  EXPECT_EQ(locations("2\n1 1\n"), 400);
  EXPECT_NE(sim_.err.message.str().find("Premature end of file"), std::string::npos)
      << sim_.err.message.str();

  // The Richards form lists node numbers of each location's soil column: columns of 5 nodes.
  s.inf_richards = 1;
  // Larger than the five nodes of each column, so that node 6 below is refused by the column's own
  // count and not by this limit.
  s.richards_max_nodes = 7;
  l_alloc(&s.numcells, s.cell_count, "numcells");
  for (int64_t i = 1; i <= s.cell_count; ++i) s.numcells[i] = 5;
  // Two locations with at most 3 nodes each. Location 1 is row 2, column 3 with 2 nodes, 1 and 4;
  // location 2 is row 4, column 5 with the single node 5.
  ASSERT_EQ(locations("2 3\n2 3 2\n1 \n4 \n4 5 1\n5 \n"), 0) << sim_.err.message.str();
  EXPECT_EQ(s.cell_loc[2], 23);
  EXPECT_EQ(s.cell_num[1], 2);
  // A flat array with 3 + 1 elements per location, indexed from 1: element 1 x 4 + 2 is the second
  // node of location 1.
  EXPECT_EQ(s.theta_loc_nodes[1 * 4 + 2], 4);
  EXPECT_EQ(s.theta_loc_nodes[2 * 4 + 1], 5);
  // The heading counts the listed nodes: node 4 of the first column appears as Cell 2.
  EXPECT_EQ(program_runner::read_file(out),
            "This file has the time series of soil moisture for every active cell in every soil "
            "column selected in the order of the IN_THETA_LOCATION file\n     TIME         "
            "Theta(Loc 1 Cell 1) Theta(Loc 1 Cell 2) Theta(Loc 2 Cell 1) \n");
  struct refusal {
    const char* text;
    const char* says;
  };
  // In turn: a node past the column's five, three nodes where two is the most, a row outside the
  // grid, and a second location that is missing.
  for (const refusal& r : {refusal{"1 2\n2 3 1\n6 \n", "names node 6"},
                           refusal{"1 2\n2 3 3\n1 \n2 \n3 \n", "more than the 2 declared"},
                           refusal{"1 2\n7 3 1\n1 \n", "not an active cell"},
                           refusal{"2 2\n2 3 1\n1 \n", "Premature end of file"}}) {
    EXPECT_EQ(locations(r.text), 400) << r.text;
    EXPECT_NE(sim_.err.message.str().find(r.says), std::string::npos) << sim_.err.message.str();
  }
  l_free(&s.numcells);
}

}  // namespace

// The grid readers inside the process: cell numbering and geometry, elevation bands, the
// permafrost mask, the allocation table and the values that the soil, area-reduction and
// groundwater readers leave in the model state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "grid_fixture.h"
#include "location_pairs.h"
#include "model_state.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_sim.h"

namespace {

namespace fs = std::filesystem;

// Names are relative, so a file lands in the current folder, where the readers later look for the
// same bare name.
void write(const std::string& name, const std::string& text) {
  program_runner::write_file(name, text);
}

// A simulation object whose record is set up by hand for the grid readers: the grid size, the
// file names and the grid tables that the start-up sequence allocates before the readers.
class grid_sim {
 public:
  // The member sim is fully built before this body runs, so its state can be filled in here. The
  // file names are only recorded: a test must write m.asc and e.asc before it calls a reader that
  // opens them.
  grid_sim(int64_t rows, int64_t cols, double gridsize) {
    main_var_struct& s = *sim.state;
    s.grid_rows = rows;
    s.grid_cols = cols;
    s.grid_size = gridsize;
    // Cells are numbered from 1, and the extra row and column leave a border around them.
    // RandomMasksNumberTheirActiveCellsInRowOrder reads rows 0 to rows + 1 and expects zeros along
    // that border, so a smaller allocation would make it read past the end.
    l2_alloc(rows + 1, cols + 1, &s.mask, "mask");
    l2_alloc(rows + 1, cols + 1, &s.data, "data");
    std::strcpy(s.watershed_mask_file, "m.asc");
    std::strcpy(s.elevation_file, "e.asc");
  }
  main_var_struct& state() { return *sim.state; }

  // The mask, then the elevations and the outlet of fixture G, quietly.
  void read_fixture_grid() {
    write("m.asc", grid_fixture::kMask);
    write("e.asc", small_watershed::kElevation);
    // Row 2, column 4 is an active cell of the fixture, number 3. The outlet is set before the
    // readers run because they turn this position into outlet_cell.
    state().outlet_row = 2;
    state().outlet_col = 4;
    ::testing::internal::CaptureStdout();
    sim.read_watershed_mask();
    // cell_count is known only after the mask has been read, and the elevation reader fills an
    // array that must already exist. The order is therefore mask, allocation, elevations.
    d_alloc(&state().elev, state().cell_count, "elev");
    sim.Read_Elevation_Map();
    ::testing::internal::GetCapturedStdout();
  }

  // Public because the tests call the readers on it directly and look at its err member.
  veska_sim sim;
};

class GridReadersTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so the folder is set up before the test body
  // or SetUp runs and released after the test ends.
  working_folder folder_;
};

TEST_F(GridReadersTest, FixtureCellsHaveTheirCentresElevationsAndArea) {
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  const main_var_struct& s = g.state();
  ASSERT_EQ(s.cell_count, 4);
  main_var_struct& m = g.state();
  // Cell 1 lies in row 1, column 2. With 10 m cells, a west edge of 500 and a north edge of 1000,
  // its centre is 500 + 1.5 * 10 = 515 across and 1000 - 0.5 * 10 = 995 up.
  EXPECT_DOUBLE_EQ(m.cell_x[1], 515.0);
  EXPECT_DOUBLE_EQ(m.cell_y[1], 995.0);
  EXPECT_DOUBLE_EQ(m.cell_x[4], 525.0);
  EXPECT_DOUBLE_EQ(m.cell_y[4], 975.0);
  // The literal list counts from 0 and the model's arrays from 1, hence the i - 1 here and in
  // later tests.
  const double elevations[] = {12.5, 11.0, 10.5, 10.0};
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(s.elev[i], elevations[i - 1]) << i;
  // Four active cells of 10 m by 10 m give 400.
  EXPECT_DOUBLE_EQ(s.watershed_area, 400.0);
  EXPECT_EQ(s.outlet_cell, 3);
  EXPECT_EQ(s.map_mode, 1);
}

// Random masks: active cells are numbered 1 to N in row order, each once, and every centre
// lies inside the map's bounds and inside its own cell.
TEST_F(GridReadersTest, RandomMasksNumberTheirActiveCellsInRowOrder) {
  // The fixed seed makes the 25 masks the same with every run, so a failing trial number can be
  // reproduced.
  std::mt19937 random(20261227);
  for (int trial = 0; trial < 25; ++trial) {
    const int64_t rows = 1 + static_cast<int64_t>(random() % 9);
    const int64_t cols = 1 + static_cast<int64_t>(random() % 9);
    std::vector<std::vector<int>> values(rows + 1, std::vector<int>(cols + 1, 0));
    std::string body;
    int64_t active = 0;
    for (int64_t i = 1; i <= rows; ++i) {
      for (int64_t j = 1; j <= cols; ++j) {
        // About a third of the cells are inactive. The others get a value from 1 to 9, so the
        // reader must number cells by their position and not copy the value in the map.
        values[i][j] = random() % 3 == 0 ? 0 : static_cast<int>(random() % 9) + 1;
        // If every earlier cell came out as 0, the last one is forced to be active, so no trial
        // has an empty watershed.
        if (i == rows && j == cols && active == 0) values[i][j] = 5;
        if (values[i][j] != 0) ++active;
        body += std::to_string(values[i][j]) + " ";
      }
      body += "\n";
    }
    const double west = 300.0;
    const double north = 2000.0;
    // The bounds are derived from the grid size so that they agree with the 30 m cells. With 4
    // rows, for instance, south is 2000 - 120 = 1880.
    write("m.asc", "north: " + std::to_string(north) +
                       "\nsouth: " + std::to_string(north - 30.0 * static_cast<double>(rows)) +
                       "\neast: " + std::to_string(west + 30.0 * static_cast<double>(cols)) +
                       "\nwest: " + std::to_string(west) + "\nrows: " + std::to_string(rows) +
                       "\ncols: " + std::to_string(cols) + "\n" + body);
    grid_sim g(rows, cols, 30.0);
    ::testing::internal::CaptureStdout();
    g.sim.read_watershed_mask();
    ::testing::internal::GetCapturedStdout();
    main_var_struct& s = g.state();
    ASSERT_EQ(s.cell_count, active) << trial;
    int64_t next = 0;
    // The loops run one step past the grid on each side to cover the border of the mask as well as
    // its cells.
    for (int64_t i = 0; i <= rows + 1; ++i) {
      for (int64_t j = 0; j <= cols + 1; ++j) {
        const bool inside = i >= 1 && i <= rows && j >= 1 && j <= cols;
        // The test of inside must come first: values has no row rows + 1 or column cols + 1, and
        // the short circuit keeps those indices from being used.
        if (!inside || values[i][j] == 0) {
          EXPECT_EQ(s.mask[i][j], 0) << trial << " " << i << " " << j;
          continue;
        }
        // The comparison also advances next, so the number expected rises by one at each active
        // cell. A skipped, repeated or misordered number stops the test here, before next is used
        // as an index below.
        ASSERT_EQ(s.mask[i][j], ++next) << trial;
        EXPECT_EQ(s.cell_row[next], i);
        EXPECT_EQ(s.cell_col[next], j);
        const double x = s.cell_x[next];
        const double y = s.cell_y[next];
        EXPECT_GT(x, west + 30.0 * static_cast<double>(j - 1));
        EXPECT_LT(x, west + 30.0 * static_cast<double>(j));
        // Rows count downwards from the north edge, so y falls as i grows: row 1 lies between 1970
        // and 2000. The strict comparisons also refuse a centre that sits on a cell edge.
        EXPECT_LT(y, north - 30.0 * static_cast<double>(i - 1));
        EXPECT_GT(y, north - 30.0 * static_cast<double>(i));
      }
    }
    // Each 30 m by 30 m cell adds 900.
    EXPECT_DOUBLE_EQ(s.watershed_area, 900.0 * static_cast<double>(active));
  }
}

TEST_F(GridReadersTest, ExplicitChannelRoutingAcceptsAnOutletOutsideTheMask) {
  grid_sim g(3, 4, 10.0);
  // This flag is what lets the outlet fall outside the mask. It is set before the readers are
  // called, as they are the ones that accept or refuse the outlet.
  g.state().chan_explicit = 1;
  write("m.asc", grid_fixture::kMask);
  write("e.asc", small_watershed::kElevation);
  // Row 1, column 1 is an inactive cell of the fixture, so its mask entry is 0 and that 0 becomes
  // the outlet cell number.
  g.state().outlet_row = 1;
  g.state().outlet_col = 1;
  ::testing::internal::CaptureStdout();
  g.sim.read_watershed_mask();
  d_alloc(&g.state().elev, g.state().cell_count, "elev");
  g.sim.Read_Elevation_Map();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("outlet is in grid cell: 0\n"),
            std::string::npos);
  EXPECT_EQ(g.state().outlet_cell, 0);
}

TEST_F(GridReadersTest, ElevationBandsSpanTheWatershedAndTheStation) {
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  main_var_struct& s = g.state();
  // The expected counts all equal the whole band widths between the lowest and highest elevation,
  // plus 4. A range of 233.6 gives 2 + 4 = 6, a range of 500 gives 5 + 4 = 9 and a range of 80
  // gives 0 + 4 = 4. In the second case the station at 600 lies above all the cells and raises the
  // maximum.
  const struct {
    double elev[4];
    double gage;
    double station, max, min;
    int64_t bands;
  } cases[] = {
      {{12.3, 245.9, 100.0, 50.0}, 0.0, 12.3, 245.9, 12.3, 6},
      {{100.0, 180.0, 120.0, 150.0}, 600.0, 600.0, 600.0, 100.0, 9},
      // A station below 1e-16, negative ones too, counts as not given.
      {{100.0, 180.0, 120.0, 150.0}, -5.0, 100.0, 180.0, 100.0, 4},
  };
  for (const auto& c : cases) {
    // The same object serves all the cases, so the call must work out the station, the limits and
    // the count afresh and keep nothing from the case before.
    for (int i = 1; i <= 4; ++i) s.elev[i] = c.elev[i - 1];
    s.options.hmet_elev_gage_value = c.gage;
    g.sim.Determine_HMET_Elevation_Bands_Information();
    EXPECT_DOUBLE_EQ(s.hmet_station_elev, c.station);
    EXPECT_DOUBLE_EQ(s.hmet_elev_max, c.max);
    EXPECT_DOUBLE_EQ(s.hmet_elev_min, c.min);
    EXPECT_EQ(s.hmet_band_count, c.bands);
    EXPECT_DOUBLE_EQ(s.hmet_band_width, 100.0);
  }
}

TEST_F(GridReadersTest, PermafrostMaskIsReadAsIdsOrRefusedWhenMissing) {
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  main_var_struct& s = g.state();
  g.sim.Read_Permafrost_Mask();  // not asked for: nothing happens
  EXPECT_EQ(s.permaf_mask, nullptr);

  s.options.permafrost_gipl = 1;
  std::strcpy(s.options.gipl_file, "pm.asc");
  ::testing::internal::CaptureStdout();
  // pm.asc has not been written yet, so this call takes the path for a missing file. The write
  // further down must stay after it.
  EXPECT_THROW(g.sim.Read_Permafrost_Mask(), int);
  ::testing::internal::GetCapturedStdout();
  // The whole message is compared, so the earlier call with the option off must have left no text
  // behind.
  EXPECT_EQ(g.sim.err.message.str(), "Error: Can't open input permafrost mask file [pm.asc]\n");

  write("pm.asc", grid_fixture::cell_map("1", "2", "0", "1"));
  ::testing::internal::CaptureStdout();
  g.sim.Read_Permafrost_Mask();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(s.permaf_mask, nullptr);
  // Ids are kept as they stand, the 0 of cell 3 included. The map holds the values 1, 2, 0 and 1,
  // which gives the two counts checked below: two cells in category 1 and one in category 2.
  const long expected[] = {1, 2, 0, 1};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.permaf_mask[i], expected[i - 1]);
  EXPECT_NE(out.find("reading permafrost mask from file: pm.asc\n"), std::string::npos);
  EXPECT_NE(out.find("In map pm.asc category 1 has 2 values\n"), std::string::npos) << out;
  EXPECT_NE(out.find("In map pm.asc category 2 has 1 values\n"), std::string::npos);
}

TEST_F(GridReadersTest, PermafrostSetUpReadsTheMaskThenStopsWithoutTheSoilTable) {
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  main_var_struct& s = g.state();
  g.sim.Setup_GIPL();  // not asked for: nothing happens
  EXPECT_EQ(s.permaf_mask, nullptr);

  s.options.multi_layer_infil_gipl = 1;
  std::strcpy(s.options.gipl_file, "pm.asc");
  write("pm.asc", grid_fixture::cell_map("1", "2", "0", "1"));
  g.sim.err.message.str("");
  // Stays 0 if nothing is thrown, so a run that does not stop fails the comparison with 132 below.
  int code = 0;
  ::testing::internal::CaptureStdout();
  try {
    g.sim.Setup_GIPL();
  } catch (int thrown) {
    code = thrown;
  }
  ::testing::internal::GetCapturedStdout();
  // No mapping table holds the permafrost soil table's index map.
  EXPECT_EQ(code, 132);
  // Both arrays must exist although the set-up stopped, which shows that the mask was read before
  // the soil table was looked for.
  EXPECT_NE(s.permaf_mask, nullptr);
  EXPECT_NE(s.GIPL_soiltype, nullptr);
}

TEST_F(GridReadersTest, LongTermRunsPlaceTheStationAndEveryCellInTheElevationBands) {
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  main_var_struct& s = g.state();
  // This call comes before the gage, distance and band tables are allocated below, so with
  // long_term still off it has to return without touching them.
  g.sim.main_setup_hmet_elevation_adjustments();  // short-term runs have no bands
  s.long_term = 1;
  s.options.hmet_elev_gage_value = 0.0;
  // Must run before the tables are allocated: it sets hmet_band_count, which sizes El_T_P_e_es_LR,
  // and the lowest elevation, where the station is placed.
  g.sim.Determine_HMET_Elevation_Bands_Information();
  s.hmet_xcoord_gage = 500.0;
  s.hmet_ycoord_gage = 1000.0;
  d2_alloc(1, 10, &s.Gage_XYZ_Lev_P_rh_c_w_t_qh, "Gage_XYZ_Lev_P_rh_c_w_t_qh");
  d2_alloc(s.cell_count, 1, &s.Dist_Cell2Gage, "Dist_Cell2Gage");
  d3_alloc(1, s.hmet_band_count, 6, &s.El_T_P_e_es_LR, "El_T_P_e_es_LR");
  l_alloc(&s.LR_Num, s.cell_count, "LR_Num");
  // The flag says that a lapse rate was given and the value beside it holds that rate. Both are
  // set before the second call, which copies the rate to orographic_lapse_rate.
  s.yes_dalr_flag = 1;
  s.yes_dalr_flag_value = 0.0065;
  g.sim.main_setup_hmet_elevation_adjustments();
  // The single lapse rate of the card is the one the distribution applies.
  EXPECT_DOUBLE_EQ(s.orographic_lapse_rate, 0.0065);
  const double* gage = s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1];
  // Without a station elevation the station stands at the lowest cell, on level 2.
  EXPECT_DOUBLE_EQ(gage[3], s.hmet_elev_min);
  EXPECT_DOUBLE_EQ(gage[4], 2.0);
  double** levels = s.El_T_P_e_es_LR[1];
  // The first column of each level holds its elevation. Level 2 sits exactly at the lowest cell,
  // so level 1 is left for the space beneath it.
  EXPECT_DOUBLE_EQ(levels[2][1], s.hmet_elev_min);
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    // A cell's band number names the level at its upper edge, so the cell's elevation lies between
    // levels b - 1 and b, with both ends allowed.
    const long b = s.LR_Num[c];
    ASSERT_GE(b, 1);
    ASSERT_LE(b, s.hmet_band_count);
    EXPECT_LE(levels[b - 1][1], s.elev[c]);
    EXPECT_LE(s.elev[c], levels[b][1]);
    // The distance is taken in three dimensions. Cell 1 is at 515, 995 and 12.5 and the station at
    // 500, 1000 and 10.0, so the distance is the root of 225 + 25 + 6.25, about 16.008.
    const double dx = s.cell_x[c] - 500.0, dy = s.cell_y[c] - 1000.0, dz = s.elev[c] - gage[3];
    EXPECT_DOUBLE_EQ(s.Dist_Cell2Gage[c][1], std::sqrt(dx * dx + dy * dy + dz * dz));
  }
}

TEST_F(GridReadersTest, OpenErrorFollowsEarlierTextInTheMessage) {
  grid_sim g(3, 4, 10.0);
  g.sim.err.message << "Warning: earlier\n";
  try {
    g.sim.throw_file_open_error("input dike mask", "d.asc");
    // Reached only if the call returns normally. The function has to throw, since callers rely on
    // it not to carry on with a file that did not open.
    FAIL();
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  try {
    g.sim.throw_file_premature_EOF_error("input low spot mask", "l.txt");
    FAIL();
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  // The message is a stream that each error appends to. Earlier warnings and errors stay in front,
  // in the order in which they were raised.
  EXPECT_EQ(g.sim.err.message.str(),
            "Warning: earlier\nError: Can't open input dike mask file [d.asc]\n"
            "Error: Premature end of file found for input low spot mask, file [l.txt].\n");
}

TEST_F(GridReadersTest, WaterTableAloneOrUnderRichardsSetsTheAquiferBottom) {
  write("wt.asc", grid_fixture::uniform_map("9"));
  // The object is built anew in each pass, so the change to aquifer_delta_z under Richards cannot
  // carry over to another pass.
  for (const bool richards : {false, true}) {
    grid_sim g(3, 4, 10.0);
    g.read_fixture_grid();
    main_var_struct& s = g.state();
    s.water_table = 1;
    s.inf_richards = richards ? 1 : 0;
    s.aquifer_delta_z = 2.0;
    std::strcpy(s.water_table_file, "wt.asc");
    // Comes before Read_GW1, which fills elevgw and, in the Richards pass, bottom_elev. Their size
    // depends on the cell_count that read_fixture_grid has set.
    g.sim.Alloc_memory();
    ::testing::internal::CaptureStdout();
    g.sim.Read_GW1();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("reading water table map from file: wt.asc\n"), std::string::npos);
    ASSERT_NE(s.exfiltrate, nullptr);
    for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(s.elevgw[i], 9.0);
    if (!richards) {
      // Without Richards the given step of 2.0 is left alone, and the checks of the aquifer bottom
      // below do not apply.
      EXPECT_DOUBLE_EQ(s.aquifer_delta_z, 2.0);
      continue;
    }
    // Under Richards the given 2.0 is replaced by 0.1, and the bottom lies that far beneath the
    // water table: 9.0 - 0.1 = 8.9.
    EXPECT_DOUBLE_EQ(s.aquifer_delta_z, 0.1);
    for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(s.bottom_elev[i], 8.9);
    // Without a retention model the column cannot be built.
    EXPECT_THROW(g.sim.Read_Richards(), int);
    EXPECT_NE(g.sim.err.message.str().find("RICHARDS_C_OPTION brooks or havercamp"),
              std::string::npos);
  }
}

// Two soils of the free-format table over fixture G: soil 1 (cells 1 and 3) with a vegetation
// value of 2.0, soil 7 (cells 2 and 4) with 0.8; three 20 cm horizons of 10 cm nodes each.
TEST_F(GridReadersTest, RichardsColumnsTakeTheirRootDepthStepAndSaturatedSources) {
  // The columns follow the order KS, THS, THR, THI, THWP, THFC, DEPTH, LAMBDA, HB, DZ, so the
  // fourth value, 0.2, is the initial moisture that the run without a water table expects in
  // theta_all.
  const std::string rows = "10 0.45 0.05 0.2 0.1 0.3 20 0.3 20 10\n";
  write("soil.txt", "2 3\n1 0.2 2.0 1 1\n" + rows + rows + rows + "7 0.2 0.8 1 1\n" + rows +
                        rows + rows);
  write("st.asc", grid_fixture::cell_map("1", "7", "1", "7"));
  for (const bool table : {false, true}) {
    SCOPED_TRACE(table);
    grid_sim g(3, 4, 10.0);
    g.read_fixture_grid();
    main_var_struct& s = g.state();
    s.inf_richards = 1;
    s.richards_c_option = 1;
    s.water_table = table ? 1 : 0;
    s.aquifer_delta_z = 0.1;
    s.time_step = 900.0;
    s.super_quiet = 1;
    g.sim.Alloc_memory();
    // Switched on only after Alloc_memory, so the long-term arrays have not been created by it.
    // The loop below allocates the four needed here if they are still null.
    s.long_term = 1;
    s.et_calc_penman = 1;
    s.soil_moist_depth = 150.0;
    for (double** a : {&s.alb, &s.veg, &s.Kt, &s.Rs}) {
      if (*a == nullptr) d_alloc(a, s.cell_count, "long-term soil value");
    }
    for (int64_t i = 1; i <= 4; ++i) {
      // Filled in both passes, so inf_richards alone must be enough for Alloc_memory to create
      // these two arrays. The heights are set by hand because this test does not call Read_GW1.
      s.bottom_elev[i] = 8.0;
      s.elevgw[i] = 10.75;  // above the ground of cells 3 (10.5 m) and 4 (10.0 m)
    }
    ASSERT_TRUE(s.soil_layer_input_file_fp.open("soil.txt", "r"));
    ASSERT_TRUE(s.soil_type_map_fp.open("st.asc", "r"));
    std::strcpy(s.soil_type_map_file, "st.asc");
    ::testing::internal::CaptureStdout();
    g.sim.Read_Richards();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "   Done\n") << "super-quiet run";
    // The root depth is the vegetation value, limited to soil_moist_depth. That limit is 150 cm,
    // or 1.5 m, so soil 1 drops from 2.0 to 1.5 while soil 7 keeps its 0.8. Entry 0 is padding for
    // the numbering from 1.
    const double root[] = {0.0, 1.5, 0.8, 1.5, 0.8};
    // Cells whose ground lies below the water table at 10.75 count as sources. Cells 1 and 2, at
    // 12.5 and 11.0, stay 0. Without a water table no cell is a source, and surface_saturated
    // follows the same rule.
    const int64_t source[] = {0, 0, 0, 1, 1};
    for (int64_t i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(s.root_depth[i], root[i]);
      // 900 / 3600 = 0.25, the time step in hours.
      EXPECT_DOUBLE_EQ(s.dtr[i], 0.25);
      EXPECT_EQ(s.sat_source_cell[i], table ? source[i] : 0);
      // The value for the cell as a whole is that of the column's first node.
      EXPECT_DOUBLE_EQ(s.theta_all[i], s.THETA[i][1]);
    }
    if (!table) {
      EXPECT_DOUBLE_EQ(s.theta_all[1], 0.2);
    }
    EXPECT_EQ(s.surface_saturated, table ? 1 : 0);
  }
}

TEST_F(GridReadersTest, LongTermPenmanReadsAlbedoAndSkipsAnUnusedWiltingPointMap) {
  write("al.asc", grid_fixture::uniform_map("0.2"));
  write("vh.asc", grid_fixture::uniform_map("3"));
  write("wp.asc", grid_fixture::uniform_map("0.1"));
  grid_sim g(3, 4, 10.0);
  g.read_fixture_grid();
  main_var_struct& s = g.state();
  s.long_term = 1;
  s.et_calc_penman = 1;
  s.albedo = 1;
  s.vheight = 1;
  // The map is asked for, but no infiltration method is switched on. The reader should then report
  // it as unused and not fail.
  s.wilting_point = 1;
  std::strcpy(s.albedo_file, "al.asc");
  std::strcpy(s.vheight_file, "vh.asc");
  std::strcpy(s.wilting_point_file, "wp.asc");
  // Set by hand because this test does not call Determine_HMET_Elevation_Bands_Information, and
  // the long-term tables need a band count when they are allocated.
  s.hmet_band_count = 4;
  g.sim.Alloc_memory();
  // Read_ET works on files that are already open, so the test opens them itself. The names copied
  // above serve the messages.
  ASSERT_TRUE(s.albedo_fp.open("al.asc", "r"));
  ASSERT_TRUE(s.vheight_fp.open("vh.asc", "r"));
  ASSERT_TRUE(s.wilting_point_fp.open("wp.asc", "r"));
  ::testing::internal::CaptureStdout();
  g.sim.Read_ET();
  const std::string out = ::testing::internal::GetCapturedStdout();
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(s.alb[i], 0.2);
    EXPECT_DOUBLE_EQ(s.albedo_w_snow[i], 0.2);
    EXPECT_DOUBLE_EQ(s.veg[i], 3.0);
  }
  // The full text is compared, so the order of the messages counts and one extra line would fail
  // the test.
  EXPECT_EQ(out,
            "reading albedo map from file: al.asc\n"
            "reading vegetation-height map from file: vh.asc\n"
            "wilting point map wp.asc is not used by this infiltration method\n");
}

// ---- allocation -----------------------------------------------------------------------------

std::map<std::string, const void*> arrays_of(main_var_struct& s) {
  std::map<std::string, const void*> arrays;
// Turns each entry of the array lists into a map entry: the field's name as text is the key and
// its current pointer the value. An array added to one of the lists can be checked by name without
// a change here.
#define VESKA_NOTE_ARRAY(name, label) arrays[#name] = s.name;
  VESKA_GRID_REAL_ARRAYS(VESKA_NOTE_ARRAY)
  VESKA_GRID_INTEGER_ARRAYS(VESKA_NOTE_ARRAY)
  VESKA_GRID_REAL_TABLES(VESKA_NOTE_ARRAY)
  VESKA_GRID_REAL_CUBES(VESKA_NOTE_ARRAY)
#undef VESKA_NOTE_ARRAY
  arrays["shaded_hours"] = s.shaded_hours;
  // The map is a snapshot of the pointers, so it must be taken after Alloc_memory.
  return arrays;
}

// One set of options with the arrays it must create and those it must leave null. The function set
// changes the state just before Alloc_memory, and options is only a label for failure messages.
struct allocation_case {
  const char* options;
  std::function<void(main_var_struct&)> set;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(GridReadersTest, AllocationCreatesTheArraysOfTheChosenOptions) {
  const std::vector<std::string> infiltration = {
      "thi",       "surf",      "infdep",         "infdep2",    "fav",       "theta_all",
      "bottomfav", "gwrechage", "gwrechargecalc", "bottomfav2", "infdep_all"};
  // The lists name telling arrays, not all of them, so an array that appears in neither list is
  // not checked. Several cases differ in one respect: snow canopy interception alone creates
  // ri_eff but not icep_stor, and groundwater creates A and D on its own but not together with
  // Richards.
  const allocation_case cases[] = {
      {"none",
       [](main_var_struct&) {},
       {"h", "hdummy", "belowcon", "retent_dep", "ov_mann_exp"},
       {"thi", "ks_map", "gwbound", "Adummy", "SCF", "ri_eff", "h_max_flood", "qmap", "qmap_cum"}},
      {"green_ampt",
       [](main_var_struct& s) { s.inf_green_ampt = 1; },
       infiltration,
       {"teta_n", "Wp", "soil_depth", "soiltype"}},
      {"inf_redist",
       [](main_var_struct& s) {
         s.inf_redistribution = 1;
         s.inf_moisture_state = 1;
       },
       {"thi", "teta_n", "Wp", "soil_depth", "iter_n", "L1L2_Flux"},
       {"gw_inf_redist_theta", "THETA_ML"}},
      {"interception and snow canopy",
       [](main_var_struct& s) {
         s.interception_coeff = 1;
         s.options.storage_capacity = 1;
         s.snow_canopy_intercept = 1;
       },
       {"icep_stor", "icep_coef", "icep_dep", "ri_eff"},
       {}},
      {"snow canopy alone",
       [](main_var_struct& s) { s.snow_canopy_intercept = 1; },
       {"ri_eff"},
       {"icep_stor"}},
      {"richards and groundwater",
       [](main_var_struct& s) {
         s.inf_richards = 1;
         s.water_table = 1;
         s.gw_simulation = 1;
       },
       {"soiltype", "num1", "numcells", "bound_type", "elevgw", "gw_flux", "bottom_elev",
        "inf_rich", "gwbound", "Adummy", "STOR", "gw_Kx_hycond"},
       {"A", "B", "C", "D", "THETA_ML"}},
      {"groundwater",
       [](main_var_struct& s) {
         s.inf_green_ampt = 1;
         s.water_table = 1;
         s.gw_simulation = 1;
       },
       {"gwbound", "elevgw", "gw_flux", "bottom_elev", "A", "D", "qwell_static", "DELX"},
       {"river_source", "inf_rich"}},
      {"long_term with penman",
       [](main_var_struct& s) {
         s.long_term = 1;
         s.et_calc_penman = 1;
       },
       {"veg", "Kt", "Rs", "SCF", "Melt_Waves", "wave", "sn_stat", "El_T_P_e_es_LR",
        "Dist_Cell2Gage", "shaded_hours", "Cell_Aspect_Eff_Rad_Percent", "alb", "SHD"},
       {"SE", "thi"}},
      {"soil maps and area reduction",
       [](main_var_struct& s) {
         s.conductivity = 1;
         s.residual_sat = 1;
         s.area_reduction = 1;
         s.ovr_flow_block = 1;
         s.cum_discharge_map = 1;
       },
       {"ks_map", "thr_map", "area_redux", "ovr_flow_block_frac", "qmap", "qmap_cum"},
       {"hc_map", "phi_map", "lam_map"}},
  };
  for (const allocation_case& c : cases) {
    // Each case gets a new object, so an array left by an earlier case cannot pass for one of its
    // own.
    grid_sim g(3, 4, 10.0);
    main_var_struct& s = g.state();
    // No mask is read in this test, so the sizes that Alloc_memory works from are given by hand.
    s.cell_count = 4;
    s.hmet_band_count = 5;
    c.set(s);
    g.sim.Alloc_memory();
    const auto arrays = arrays_of(s);
    for (const std::string& name : c.present) {
      // Checked first because at throws for an unknown key. A name that is misspelt or missing
      // from the array lists is then reported by name.
      ASSERT_TRUE(arrays.count(name)) << name;
      EXPECT_NE(arrays.at(name), nullptr) << c.options << ": " << name;
    }
    for (const std::string& name : c.absent) {
      ASSERT_TRUE(arrays.count(name)) << name;
      EXPECT_EQ(arrays.at(name), nullptr) << c.options << ": " << name;
    }
    // The starting values are checked in whichever case has created the array, so these blocks
    // belong to no single case.
    if (s.bound_type != nullptr) {
      for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.bound_type[i], 1);
      EXPECT_EQ(s.richards_list_length, 151);
    }
    if (s.SCF != nullptr) {
      for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(s.SCF[i], 1.0);
      EXPECT_DOUBLE_EQ(s.veg_trans_min, 0.4);
      EXPECT_EQ(s.melt_wave_count, 1);
      // Index 23 has to be readable, so each cell needs room for at least 24 entries, all starting
      // as false.
      for (int i = 1; i <= 4; ++i) EXPECT_FALSE(s.shaded_hours[i][23]);
    }
  }
}

TEST_F(GridReadersTest, DepthLocationListsHoldTheirPairs) {
  const struct {
    const char* file;
    int64_t count;
    // One entry more than the count is checked and must be 0. A file that promises two pairs but
    // holds only 2 4 keeps its count of 2 and leaves the second pair at 0, while a count that is
    // not a number gives an empty list.
    std::vector<long> rows, cols;  // entries 1 to count + 1
  } cases[] = {
      {"2\n2 4\n3 3\n", 2, {2, 3, 0}, {4, 3, 0}},
      {"0\n", 0, {0}, {0}},
      {"2\n2 4\n", 2, {2, 0, 0}, {4, 0, 0}},
      {"two\n", 0, {0}, {0}},
  };
  for (const auto& c : cases) {
    grid_sim g(3, 4, 10.0);
    main_var_struct& s = g.state();
    s.cell_count = 4;
    s.overland_depths = 1;
    std::strcpy(s.overland_depth_location_file, "loc.txt");
    write("loc.txt", c.file);
    // The location file is read during allocation, since its first number decides how long the
    // lists are. It must therefore be written before this call.
    g.sim.Alloc_memory();
    EXPECT_EQ(s.overland_depth_count, c.count) << c.file;
    ASSERT_NE(s.overland_depth_row, nullptr);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(s.overland_depth_row[i + 1], c.rows[i]) << c.file << i;
      EXPECT_EQ(s.overland_depth_col[i + 1], c.cols[i]) << c.file << i;
    }
  }
}

// ---- values of whole start-ups ---------------------------------------------------------------

class StartupValuesTest : public GridReadersTest {
 protected:
  // Runs fixture G with the extra cards; the simulation object keeps the record.
  int64_t run(const std::string& cards) {
    // Written again for each run with the new cards. Maps that a test needs besides the fixture
    // are written before run is called.
    grid_fixture::write_fixture(fs::current_path(), cards);
    // Replaces the object of an earlier run, so no values carry over. Pointers or references taken
    // from s() before a second run are no longer valid after it.
    sim_ = std::make_unique<veska_sim>();
    ::testing::internal::CaptureStdout();
    const int64_t code = sim_->main_veska("p.prj", nullptr, "p.prj");
    // Kept in out_ so that tests can search the messages and print them when a run ends with an
    // unexpected code.
    out_ = ::testing::internal::GetCapturedStdout();
    return code;
  }
  // Valid only after run has been called, since sim_ is null until then.
  main_var_struct& s() { return *sim_->state; }
  void expect_cells(const double* values, double expected) {
    ASSERT_NE(values, nullptr);
    // The tolerance is relative, so expected must be greater than zero. For 5e-06 it allows a
    // difference of 5e-18, where a fixed tolerance could hide a wrong unit.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(values[i], expected, 1e-12 * expected) << i;
  }
  std::unique_ptr<veska_sim> sim_;
  std::string out_;
};

TEST_F(StartupValuesTest, GreenAmptMapsAreStoredInMetresAndSeconds) {
  write("k.asc", grid_fixture::uniform_map("1.8"));
  write("c.asc", grid_fixture::uniform_map("11.0"));
  write("p.asc", grid_fixture::uniform_map("0.45"));
  write("t.asc", grid_fixture::uniform_map("0.2"));
  const std::string cards =
      "GREEN_AMPT\nCONDUCTIVITY k.asc\nCAPILLARY c.asc\nPOROSITY p.asc\nMOISTURE t.asc\n";
  ASSERT_EQ(run(cards), 0) << out_;
  // The map is in cm/h: 1.8 / 100 / 3600 = 5e-06 m/s. The capillary value goes from 11 cm to 0.11
  // m, while porosity and moisture are fractions and stay as given.
  expect_cells(s().ks_map, 5e-06);
  expect_cells(s().hc_map, 0.11);
  expect_cells(s().phi_map, 0.45);
  expect_cells(s().thi, 0.2);

  // A missing conductivity map is taken from the soil table, in the same units.
  write("soils.asc", grid_fixture::uniform_map("1"));
  // The 85 blanks take the place of the description, and the soil values follow them. The first
  // two repeat the maps above, so both ways of input must give the same stored numbers.
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "GREEN_AMPT_INFILTRATION \"SOILS\"\nNUM_IDS 1\nID   DESCRIPTION\n1" +
            std::string(85, ' ') + "1.8 11 0.45 0.3 0.05 0.3 0.1\n");
  const std::string others = "GREEN_AMPT\nCAPILLARY c.asc\nPOROSITY p.asc\nMOISTURE t.asc\n";
  // nok.asc is never written. The run must still end with 0 because the mapping table can supply
  // the conductivity.
  ASSERT_EQ(run(others + "CONDUCTIVITY nok.asc\nMAPPING_TABLE mt.cmt\n"), 0) << out_;
  expect_cells(s().ks_map, 5e-06);
  expect_cells(s().hc_map, 0.11);
}

TEST_F(StartupValuesTest, AreaReductionLeavesTheInfiltratingFraction) {
  write("ar.asc", grid_fixture::uniform_map("0.25"));
  grid_fixture::write_green_ampt_maps(fs::current_path());
  const std::string& ga = grid_fixture::kGreenAmptCards;
  ASSERT_EQ(run(ga + "AREA_REDUCTION ar.asc\n"), 0) << out_;
  // The map gives the part taken away and the model keeps the rest: 1 - 0.25 = 0.75.
  expect_cells(s().area_redux, 0.75);
  // The card without a file name, and with no mapping table to turn to, leaves the whole cell
  // infiltrating.
  ASSERT_EQ(run(ga + "AREA_REDUCTION\n"), 0) << out_;
  expect_cells(s().area_redux, 1.0);

  // With a mapping table the project also names the initial moisture.
  write("t.asc", grid_fixture::uniform_map("0.2"));
  write("zones.asc", grid_fixture::uniform_map("1"));
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"zones.asc\" \"ZONES\"\n"
        "AREA_REDUCTION \"ZONES\"\nNUM_IDS 1\nID   DESCRIPTION\n1" +
            std::string(85, ' ') + "0.4\n");
  ASSERT_EQ(run(ga + "AREA_REDUCTION\nMAPPING_TABLE mt.cmt\nMOISTURE t.asc\n"), 0) << out_;
  // The table value is treated like the map value: 1 - 0.4 = 0.6.
  expect_cells(s().area_redux, 0.6);
  EXPECT_NE(out_.find("reading area reduction map from the mapping table file.\n"),
            std::string::npos);
}

// Every cell starts with the initial moisture of its soil's three horizons (the moisture map
// later sets the whole-column value).
TEST_F(StartupValuesTest, LayeredSoilCellsStartWithTheMoistureOfTheirHorizons) {
  write("soils.asc", grid_fixture::uniform_map("1"));
  const auto horizon = [](const char* initial) {
    // Gives the values from K to THI in the order of the header. The depth D is left to the
    // caller, because the last horizon has none.
    return std::string("2.0 0.3 10 0.45 0.3 0.1 0.05 ") + initial;
  };
  write("ml.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "MULTI_LAYER_SOIL \"SOILS\"\nNUM_IDS 1\nNUM_PARAMETERS 27\n"
        "ID DESCRIPTION K LAMBDA PSI PHI FC WP THR THI D\n1 loam " +
            horizon("0.2") + " 10\nloam " + horizon("0.25") + " 20\nloam " + horizon("0.3") + "\n");
  ASSERT_EQ(run("INF_LAYERED_SOIL\nMAPPING_TABLE ml.cmt\nMOISTURE gat.asc\n"), 0) << out_;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(s().soiltype[i], 1) << i;
    // The three horizons differ only in their initial moisture and depth, so a swapped or repeated
    // horizon shows up here.
    EXPECT_DOUBLE_EQ(s().THETA_ML[i][1], 0.2) << i;
    EXPECT_DOUBLE_EQ(s().THETA_ML[i][2], 0.25) << i;
    EXPECT_DOUBLE_EQ(s().THETA_ML[i][3], 0.3) << i;
  }
}

// Redistribution needs a pore index and a residual saturation, from a map or the soil table.
TEST_F(StartupValuesTest, RedistributionWithoutItsSoilShapeInputsIsRefused) {
  grid_fixture::write_green_ampt_maps(fs::current_path());
  write("l.asc", grid_fixture::uniform_map("0.3"));
  const std::string redist =
      "INF_REDIST\nCONDUCTIVITY gak.asc\nCAPILLARY gac.asc\nPOROSITY gap.asc\nMOISTURE gat.asc\n";
  // Both inputs are missing here, and the test looks for the message about the pore index. The
  // second run supplies that map, so the residual saturation is the one left to complain about.
  EXPECT_EQ(run(redist), 400);
  EXPECT_NE(out_.find("For infiltration redistribution, pore index map must be specified\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run(redist + "PORE_INDEX l.asc\n"), 400);
  EXPECT_NE(out_.find("For infiltration redistribution, residual saturation map must be specified"),
            std::string::npos)
      << out_;
}

class GroundwaterValuesTest : public StartupValuesTest {
 protected:
  // Runs after the folder member has been built and before the test body, so a test can overwrite
  // single maps, such as ab.asc or gb.asc, before it calls run.
  void SetUp() override { grid_fixture::write_groundwater_maps(fs::current_path()); }
  const std::string gw_cards_ = grid_fixture::kGroundwaterCards;
};

TEST_F(GroundwaterValuesTest, AquiferConstantsComeFromTheUniformCards) {
  ASSERT_EQ(run(gw_cards_), 0) << out_;
  expect_cells(s().gw_Kx_hycond, 1e-4);
  expect_cells(s().gw_Ky_hycond, 1e-4);
  expect_cells(s().STOR, 0.3);
  expect_cells(s().DELX, 10.0);
  expect_cells(s().elevgw, 9.0);
  expect_cells(s().bottom_elev, 1.0);
  EXPECT_EQ(s().gwbound[2], 1);
}

TEST_F(GroundwaterValuesTest, AquiferBottomAboveTheGroundIsSetToIt) {
  // Cell 1 has its ground at 12.5, so a bottom at 13 is lowered to 12.5. Cell 2 keeps its 1.0,
  // which is below its ground at 11.0.
  write("ab.asc", grid_fixture::cell_map("13", "1", "1", "1"));
  ASSERT_EQ(run(gw_cards_), 0) << out_;
  EXPECT_DOUBLE_EQ(s().bottom_elev[1], 12.5);
  EXPECT_DOUBLE_EQ(s().bottom_elev[2], 1.0);
}

TEST_F(GroundwaterValuesTest, StaticWellRateBecomesADepthRate) {
  write("gb.asc", grid_fixture::cell_map("1", "1", "1", "6"));
  write("w.txt", "1\n3 3 8640\n");
  ASSERT_EQ(run(gw_cards_ + "GW_FLUXBOUNDTABLE w.txt\n"), 0) << out_;
  // The rate is per day and is spread over the cell: 8640 / 86400 = 0.1 per second, and divided by
  // the 100 square metres of a cell that gives 0.001. Row 3, column 3 is cell 4.
  EXPECT_DOUBLE_EQ(s().qwell_static[4], 0.001);
  EXPECT_DOUBLE_EQ(s().qwell_static[3], 0.0);
  EXPECT_EQ(s().static_flux_count, 1);

  // A well on an inactive cell is ignored; the first cell takes its well like any other.
  write("w.txt", "2\n1 1 8640\n1 2 4320\n");
  ASSERT_EQ(run(gw_cards_ + "GW_FLUXBOUNDTABLE w.txt\n"), 0) << out_;
  // Row 1, column 2 is cell 1, and 4320 / 86400 / 100 = 0.0005. Cell 4 keeps its boundary code of
  // 6 but no longer has a well in the table, so it is back at 0.
  EXPECT_DOUBLE_EQ(s().qwell_static[1], 0.0005);
  for (int i = 2; i <= 4; ++i) EXPECT_DOUBLE_EQ(s().qwell_static[i], 0.0);

  // A table whose count does not read holds no wells.
  write("w.txt", "");
  ASSERT_EQ(run(gw_cards_ + "GW_FLUXBOUNDTABLE w.txt\n"), 0) << out_;
  EXPECT_EQ(s().static_flux_count, 0);
}

TEST_F(GroundwaterValuesTest, WellInputsThatCannotBeUsedStopTheRun) {
  struct refused {
    const char* boundary;  // codes of cells 1 to 4
    const char* table;     // static flux well table, or null for none
    const char* text;
  };
  const refused cases[] = {
      {"1", "2\n3 3 8640\n", "well 2 of 2 on line 3 is missing or cannot be read."},
      {"1", "1\n5 3 8640\n", "(row 5, column 3) in file w.txt lies outside the grid"},
      {"3", nullptr,
       "You can't have a dynamic wells in the groundwater boundary map. You must use the\n"
       "WELL_TABLE table in the mapping table file\n"},
  };
  for (const refused& c : cases) {
    // The code under test goes on cell 2 and the other cells keep 1, so that cell alone decides
    // the outcome.
    write("gb.asc", grid_fixture::cell_map("1", c.boundary, "1", "1"));
    std::string cards = gw_cards_;
    if (c.table != nullptr) {
      write("w.txt", c.table);
      cards += "GW_FLUXBOUNDTABLE w.txt\n";
    }
    EXPECT_EQ(run(cards), 400) << c.text;
    EXPECT_NE(out_.find(c.text), std::string::npos) << out_;
  }
}

TEST_F(GroundwaterValuesTest, WellLevelCellsAreReadFromTheirLocationFile) {
  write("wloc.txt", "2\n2 4\n3 3\n");
  ASSERT_EQ(run(gw_cards_ + "GW_WELL_LEVEL wl.out\nOUT_WELL_LOCATION wloc.txt\n"), 0) << out_;
  // The file holds a count and then one row and column pair per well. The lists are filled from
  // entry 1 in file order.
  EXPECT_EQ(s().well_location_count, 2);
  EXPECT_EQ(s().well_row[1], 2);
  EXPECT_EQ(s().well_column[1], 4);
  EXPECT_EQ(s().well_row[2], 3);
  EXPECT_EQ(s().well_column[2], 3);
}

// The boundary codes of the mapping table once overwrote the porosity of the groundwater
// table when the conductivity came from a map.
TEST_F(GroundwaterValuesTest, TablePorosityIsKeptBesideAConductivityMap) {
  write("k.asc", grid_fixture::uniform_map("36"));
  write("zones.asc", grid_fixture::uniform_map("1"));
  const std::string pad(85, ' ');
  // The boundary code is 1 and the porosity 0.25, so if the code ended up in STOR the check below
  // would see 1. The map and the table both give a conductivity of 36, or 36 / 100 / 3600 = 1e-4
  // m/s, so that check does not depend on which of them is used.
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"zones.asc\" \"ZONES\"\n"
        "GROUNDWATER_BOUNDARY \"ZONES\"\nNUM_IDS 1\nID   DESCRIPTION\n1" +
            pad + "1\nGROUNDWATER \"ZONES\"\nNUM_IDS 1\nID   DESCRIPTION\n1" + pad + "36 0.25\n");
  ASSERT_EQ(run("WATER_TABLE wt.asc\nGW_SIMULATION\nAQUIFER_BOTTOM ab.asc\n"
                "GW_HYCOND_MAP k.asc\nMAPPING_TABLE mt.cmt\nGW_RELAX_COEFF 1.0\n"),
            0)
      << out_;
  expect_cells(s().STOR, 0.25);
  expect_cells(s().gw_Kx_hycond, 1e-4);
  EXPECT_EQ(s().gwbound[3], 1);
}

// Without aquifer cards or a groundwater table, the bottom node of each cell's Richards column
// gives the aquifer its conductivity and porosity.
TEST_F(GroundwaterValuesTest, RichardsColumnBottomSuppliesTheAquiferValues) {
  write("soils.asc", grid_fixture::uniform_map("1"));
  // The third horizon (Ks 4 cm/h, θs 0.4) reaches down into the aquifer.
  const std::string upper = "10 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n";
  // The two upper horizons have a conductivity of 10 and a porosity of 0.45, the third 4 and 0.4.
  // The expected values can therefore come only from the third horizon, at the bottom of the
  // column.
  write("rt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "RICHARDS_EQN_INFILTRATION_BROOKS \"SOILS\"\nNUM_IDS 1\nMAX_LAYERS 3\n"
        "ID NAME KS THS THR THI THWP THFC DEPTH LAMBDA HB DZ\n1 loam " +
            upper + upper + "4 0.4 0.05 0.2 0.1 0.3 20 0.3 20 2\n");
  ASSERT_EQ(run("INF_RICHARDS\nRICHARDS_C_OPTION brooks\nMAPPING_TABLE rt.cmt\n"
                "MOISTURE gat.asc\nWATER_TABLE wt.asc\nGW_SIMULATION\nAQUIFER_BOTTOM ab.asc\n"
                "GW_BOUNDFILE gb.asc\nGW_RELAX_COEFF 1.0\nAQUIFER_DELTA_Z 0.5\n"),
            0)
      << out_;
  // Converted from cm/h to m/s as with the maps, about 1.11e-5, and used for both directions.
  expect_cells(s().gw_Kx_hycond, 4.0 / 100.0 / 3600.0);
  expect_cells(s().gw_Ky_hycond, 4.0 / 100.0 / 3600.0);
  expect_cells(s().STOR, 0.4);
}

}  // namespace

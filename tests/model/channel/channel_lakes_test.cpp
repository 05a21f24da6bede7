/*
 * Tests lakes in a channel network along two routes. One feeds a whole channel input with a LAKE
 * link through `read()` or `failure()` and checks the messages printed and the lake state left in
 * `mv`; two of these tests then go on to the run's own steps, `lake_calcs(mv, err)` and
 * `flood_links_below_lakes`. The other skips the reader: `lake_row` lays out a five-cell lake in
 * plain vectors, a test changes its volume, and `lake_calcs` must turn that volume into level,
 * area and flooded cells. Arrays are indexed from 1 throughout, so they are sized one larger than
 * their count. Much of the checking is bookkeeping: water, tracer and sediment that leave a cell
 * must turn up in the lake.
 */
#include "channel_lakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "allocators.h"
#include "channel_fixture.h"
#include "channel_lake_input.h"
#include "channel_reading.h"
#include "err_struct.h"
#include "link_type.h"
#include "overland_sediment.h"

namespace {

// Link 1 is the lake, link 2 the trapezoid it drains into; `lake_cards` follow the LAKE card.
std::string lake_channel(const std::string& lake_cards) {
  // The lake cards go in between the LAKE card and link 2, so they must end with a newline or the
  // LINK 2 card would run into the last of them.
  std::string text =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 3\nCONNECT 1 2 0\nCONNECT 2 0 1 "
      "1\nLINK 1\nLAKE\n" +
      lake_cards +
      "LINK 2\nDX 10\nNODES 3\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV 99.0\nXSEC\n"
      "BOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\nNODE 2\nELEV 98.9\nNODE 3\nELEV 98.8\n";
  return text;
}

// The first row's cells lie at 99.0, 99.5 and 100.2; the rest of the grid at 101.
class ChannelLakeInputTest : public testing::Test, public channel_reading {
 protected:
  // The 18 cells form six rows of three columns, numbered along the rows: row 2, column 1 is cell
  // 4. Each cell covers 10 m by 10 m, so a metre of water over one cell is 100 m3. Elevations must
  // be set before `read()`, because the initial flooding compares them with the lake's level.
  ChannelLakeInputTest() {
    mv.cell_count = 18;
    mv.grid_size = 10.0;
    d_alloc(&mv.elev, 19, "elev");
    for (long c = 1; c <= 18; ++c) mv.elev[c] = 101.0;
    mv.elev[1] = 99.0;
    mv.elev[2] = 99.5;
    mv.elev[3] = 100.2;
  }
};

constexpr const char* kLevels = "MINWSE 99\nINITWSE 100\nMAXWSE 101\n";

TEST_F(ChannelLakeInputTest, LevelPoolLakeFloodsTheCellsBelowItsInitialLevel) {
  // At the initial level of 100 the cells at 99.0 and 99.5 are under water and the one at 100.2
  // stays dry. That gives (1.0 + 0.5) * 100 = 150 m3 over 2 * 100 = 200 m2.
  const std::string out = read(lake_channel(std::string(kLevels) + "NUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_NE(out.find("Minimum Water Surface Elevation Lake #1: 99.00\n"
                     "Initial Water Surface Elevation Lake #1: 100.00\n"
                     "Maximum Water Surface Elevation Lake #1: 101.00\n"
                     "number of coords for lake #1's search order: 3\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  number of lake links:                  1\n"), std::string::npos);
  EXPECT_EQ(mv.chan_lakes, 1);
  EXPECT_EQ(mv.num_lakes, 1);
  EXPECT_EQ(mv.lake2link[1], 1);
  EXPECT_EQ(mv.lake_cells[1], 2);
  EXPECT_DOUBLE_EQ(mv.lake_volume[1], 150.0);
  EXPECT_DOUBLE_EQ(mv.prevlake_volume[1], 150.0);
  EXPECT_DOUBLE_EQ(mv.lake_area[1], 200.0);
  EXPECT_DOUBLE_EQ(mv.lake_elev[1], 100.0);
  EXPECT_EQ(mv.lake_mask[1], 1);
  EXPECT_EQ(mv.lake_mask[2], 1);
  EXPECT_EQ(mv.lake_mask[3], 0);
  // The lake replaces link 1 in the network but keeps its connections: link 2 downstream of it,
  // and itself as the first upstream link of link 2.
  EXPECT_EQ(mv.og_dslink[1], 2);
  EXPECT_EQ(mv.og_uslinks[2][1], 1);
}

// The run's lake step: a lake growing over cells 3 and 4 takes their tracer into its
// overland-inflow mass and their fine sediment into its received volume, keeping both whole.
TEST_F(ChannelLakeInputTest, GrowingLakeOfTheRunTakesItsCellsTracerAndSediment) {
  // The fourth search cell, row 2 column 1, is cell 4 at 101.0, so the lake can grow by two cells
  // after the two it starts with.
  read(lake_channel(std::string(kLevels) + "NUMPTS 4\n1 1 1 2 1 3 2 1\n"));
  ASSERT_EQ(mv.lake_cells[1], 2);
  // Allocated just when the reader has left it empty, so an array that already exists is not
  // replaced.
  if (mv.h == nullptr) d_alloc(&mv.h, 19, "h");
  mv.chan_con_trans = 1;
  mv.num_constituents = 1;
  mv.ov_contam_conc.add_arrays(1, 0.0, 19);
  mv.ov_contam_mass.add_arrays(1, 0.0, 19);
  for (auto* table : {&mv.lake_mass, &mv.lake_conc, &mv.lake_ov_inflow_mass}) {
    table->add_arrays(1, 0.0, 2);
  }
  mv.ov_sed = std::make_unique<ov_sed_var_struct>();
  d3_alloc(19, 3, 4, &mv.ov_sed->vol_sed, "vol_sed");
  mv.sed_flags.num_classes = 2;
  l_alloc(&mv.sand, 3, "sand");
  // Class 2 is marked as sand and class 1 is left as fine sediment; the two are expected to behave
  // differently when a cell floods.
  mv.sand[2] = 1;
  d2_alloc(2, 3, &mv.sed_vol_overland_to_lake, "sed_vol_overland_to_lake");
  double tracer = 15.0;
  mv.lake_mass[1][1] = 15.0;
  for (long c : {3L, 4L}) {
    mv.h[c] = 0.05;
    mv.ov_contam_mass[1][c] = 2.0 * c;
    // Concentration is mass over the cell's water: 0.05 m on 100 m2 is 5 m3. Cell 3 thus holds a
    // mass of 6 and cell 4 a mass of 8, which with the lake's own 15 makes a total of 29.
    mv.ov_contam_conc[1][c] = 2.0 * c / 5.0;
    mv.ov_sed->vol_sed[c][1][2] = 0.1 * c;  // fine, suspended
    mv.ov_sed->vol_sed[c][2][2] = 0.2 * c;  // sand, suspended
    tracer += 2.0 * c;
  }
  err_struct err;
  testing::internal::CaptureStdout();  // the lake ends at its full extent
  // The two additions flood one cell each. The first brings 210 m3, past the 190 m3 at which the
  // level reaches cell 3's 100.2. Cell 3's own 5 m3 and the next 300 then make 515 m3, past the
  // 430 m3 at which three cells fill to cell 4's 101.0.
  for (double added : {60.0, 300.0}) {
    mv.lake_volume[1] += added;
    lake_calcs(mv, err);
    // The balance is taken after each step over the lake's mass, its overland inflow and every
    // grid cell, so tracer lost or counted twice in either step shows up at once.
    double held = mv.lake_mass[1][1] + mv.lake_ov_inflow_mass[1][1];
    double fines = mv.sed_vol_overland_to_lake[1][1];
    for (long c = 1; c <= 18; ++c) {
      held += mv.ov_contam_mass[1][c];
      fines += mv.ov_sed->vol_sed[c][1][2];
    }
    EXPECT_NEAR(held, tracer, 1e-12) << added;
    // 0.7 is the fine sediment put into cells 3 and 4, 0.3 + 0.4. Before a cell floods its share
    // is counted in the suspended slot, afterwards in the lake's received volume.
    EXPECT_NEAR(fines, 0.7, 1e-12) << added;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mv.lake_mask[3], 1);
  EXPECT_EQ(mv.lake_mask[4], 1);
  // 6 from cell 3 and 8 from cell 4: the inflow mass adds up over both calls and is not cleared
  // between them.
  EXPECT_DOUBLE_EQ(mv.lake_ov_inflow_mass[1][1], 14.0);
  EXPECT_EQ(mv.ov_contam_conc[1][4], 0.0);
  // Sand is booked twice: 0.6 + 0.8 = 1.4 goes to the lake's received volume, and the same amount
  // also lies in the deposited slot of its cell. This is why the balance inside the loop follows
  // the fine class alone.
  EXPECT_DOUBLE_EQ(mv.sed_vol_overland_to_lake[1][2], 1.4);
  EXPECT_DOUBLE_EQ(mv.ov_sed->vol_sed[4][2][3], 0.8);
  // 150 m3 to start, 360 added and 0.05 m over each of the two cells.
  EXPECT_DOUBLE_EQ(mv.lake_volume[1], 520.0);
  // The concentration rests on the lake's own mass of 15; the 14 that came in from the cells is
  // still held apart as inflow and does not count here.
  EXPECT_DOUBLE_EQ(mv.lake_conc[1][1], 15.0 / 520.0);
  // A run with a single sediment class hands its sediment on as well.
  mv.sed_flags.num_classes = 1;
  EXPECT_EQ(channel_lakes_of(mv).nsed, 1);
}

TEST_F(ChannelLakeInputTest, LakeBelowAllItsCellsWarnsAndKeepsOneCell) {
  // The lowest search cell lies at 99.0, a metre above the initial level of 98, so no cell would
  // flood by elevation. The lake still gets its first search cell and that cell's 100 m2.
  const std::string out =
      read(lake_channel("MINWSE 97\nINITWSE 98\nMAXWSE 101\nNUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_NE(out.find("WARNING: The initial water surface elevation specified for lake 1 is below "
                     "all overland cell elevations in the lake \n"
                     "Consider raising you initial lake elevation to inundate at least one "
                     "overland cell in the lake \n"
                     "VESKA will proceed with your specified initial water surface elevation "
                     "assuming one overland cell is inundated \n"
                     "Expect problems if you choose to proceed in this manner \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(mv.lake_cells[1], 1);
  EXPECT_EQ(mv.lake_mask[1], 1);
  EXPECT_EQ(mv.lake_mask[2], 0);
  EXPECT_DOUBLE_EQ(mv.lake_area[1], 100.0);
}

// Links 1 and 2 (three computational nodes each) run into the lake (link 3) at 100 m, link 4
// leaves it. Link 2 lies below the lake all through; link 1 only with its last node, which
// lies exactly at the lake's level.
TEST_F(ChannelLakeInputTest, UpstreamLinksBelowTheLakeLevelAreTakenIntoTheLake) {
  // Builds one trapezoidal link whose four nodes fall 0.2 m each from `top`. Four nodes in the
  // input leave three computational ones, as the checks on `nx` confirm.
  const auto link = [](int k, double top) {
    std::string text = "LINK " + std::to_string(k) +
                       "\nDX 10\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV " +
                       std::to_string(top) +
                       "\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\n"
                       "BANKFULL_DEPTH 1\n";
    for (int j = 2; j <= 4; ++j) {
      text += "NODE " + std::to_string(j) + "\nELEV " + std::to_string(top - 0.2 * (j - 1)) + "\n";
    }
    return text;
  };
  read(
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 4\nMAXNODES 4\nCONNECT 1 2 0\n"
      "CONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n" +
      link(1, 100.4) + link(2, 99.9) + "LINK 3\nLAKE\n" + kLevels + "NUMPTS 3\n1 1 1 2 1 3\n" +
      link(4, 99.0));
  ASSERT_DOUBLE_EQ(mv.lake_elev[1], 100.0);
  ASSERT_EQ(mv.nx[1], 3);
  ASSERT_EQ(mv.nx[2], 3);
  // Dry starting levels 0.2 m apart down each link, the lake's level at link 1's last node.
  for (const auto& [k, top] : {std::pair{1L, 100.4}, {2L, 99.9}, {4L, 99.0}}) {
    for (long i = 1; i <= 3; ++i) {
      mv.yp[i][k] = top - 0.2 * static_cast<double>(i - 1);
      mv.qp[i][k] = 0.5;
    }
  }
  // Set outright because 100.4 - 0.4 may miss 100.0 by a rounding error, and this node tests the
  // case of a level exactly equal to the lake's.
  mv.yp[3][1] = 100.0;
  flood_links_below_lakes(mv);

  struct node_row {
    long link, node;
    double level, flow;
    long taken;
  };
  // A node at or below the lake's 100.0 takes the lake's level, loses its flow and is marked as
  // taken. Link 1 keeps its first two nodes; link 2, from 99.9 down, is taken whole. Link 4 lies
  // lower still but drains the lake instead of feeding it, so it must stay as it was.
  const node_row rows[] = {
      {1, 1, 100.4, 0.5, 0}, {1, 2, 100.2, 0.5, 0}, {1, 3, 100.0, 0.0, 1}, {2, 1, 100.0, 0.0, 1},
      {2, 2, 100.0, 0.0, 1}, {2, 3, 100.0, 0.0, 1}, {4, 1, 99.0, 0.5, 0},
  };
  for (const node_row& r : rows) {
    EXPECT_NEAR(mv.yp[r.node][r.link], r.level, 1e-12) << r.link << " " << r.node;
    EXPECT_EQ(mv.qp[r.node][r.link], r.flow) << r.link << " " << r.node;
    EXPECT_EQ(mv.status_node[r.node][r.link], r.taken) << r.link << " " << r.node;
  }
  // A link taken whole has no computational nodes left, changes to a flooded type and points to
  // its lake. One taken in part just gets shorter, from three nodes to two, and keeps its type and
  // no lake of its own.
  EXPECT_EQ(mv.nx[2], 0);
  EXPECT_TRUE(is_flooded_stream(mv.ltype[2]));
  EXPECT_EQ(mv.lake2link[2], 1);
  EXPECT_EQ(mv.nx[1], 2);
  EXPECT_FALSE(is_flooded_stream(mv.ltype[1]));
  EXPECT_EQ(mv.lake2link[1], 0);
  EXPECT_EQ(mv.nx[4], 3);
}

// A lake's own MLAKE thickness turns its losses on; in a groundwater run the cells it floods
// become groundwater boundary cells (code 7).
TEST_F(ChannelLakeInputTest, LakeWithItsOwnBedThicknessLosesWaterThroughTheCellsItFloods) {
  mv.gw_simulation = 1;
  // The project's thickness differs from the card's 30 on purpose, so the check on `Mlake` shows
  // which of the two was used.
  mv.m_lake_value = 25.0;
  l_alloc(&mv.gwbound, 19, "gwbound");
  const std::string out =
      read(lake_channel(std::string(kLevels) + "MLAKE 30\nNUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_NE(out.find("Simulating Lake Losses for Lake #1, Bed Thickness: 30.0 cm\n"),
            std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(mv.Mlake[1], 30.0);
  EXPECT_EQ(mv.calc_loss[1], 1);
  EXPECT_EQ(mv.gwbound[1], 7);
  EXPECT_EQ(mv.gwbound[2], 7);
  // Cell 3 is in the search order but above the initial level; being listed is not enough to make
  // it a boundary cell.
  EXPECT_EQ(mv.gwbound[3], 0);
}

// Without a thickness of its own a lake loses nothing while the project's lake losses are off.
TEST_F(ChannelLakeInputTest, LakeWithoutBedThicknessLosesNothingWhileTheProjectsLossesAreOff) {
  // A project thickness is given here but `m_lake` is not switched on, so the value by itself must
  // not start the losses.
  mv.m_lake_value = 25.0;
  const std::string out = read(lake_channel(std::string(kLevels) + "NUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_EQ(out.find("Simulating Lake Losses"), std::string::npos) << out;
  EXPECT_EQ(mv.calc_loss[1], 0);
}

// It takes the project's thickness when the project turns lake losses on; outside a groundwater
// run no cell changes its groundwater boundary.
TEST_F(ChannelLakeInputTest, LakeWithoutBedThicknessTakesTheProjectsWhenLossesAreOn) {
  l_alloc(&mv.gwbound, 19, "gwbound");
  mv.m_lake_value = 25.0;
  // This switch is the one difference in the loss settings from the test before; with it the 25 cm
  // applies to a lake that has no MLAKE card.
  mv.m_lake = 1;
  const std::string out = read(lake_channel(std::string(kLevels) + "NUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_NE(out.find("Simulating Lake Losses for Lake #1, Bed Thickness: 25.0 cm\n"),
            std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(mv.Mlake[1], 25.0);
  EXPECT_EQ(mv.calc_loss[1], 1);
  EXPECT_EQ(mv.gwbound[1], 0);
}

TEST_F(ChannelLakeInputTest, RatingTableLakeStartsAtTheTablesVolumeAndArea) {
  // Each rating row gives elevation, volume and area. At level 100 the table says 100 m3 and 150
  // m2, where the cells' ground would give 150 m3 and 200 m2, so the two sources can't be
  // confused. The flooded cells still follow from their elevations.
  read(lake_channel(std::string(kLevels) +
                    "NUMRATE 3\n99 0 0\n100 100 150\n101 400 300\nNUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_EQ(mv.yes_defined_curve_lake[1], 1);
  EXPECT_DOUBLE_EQ(mv.lake_volume[1], 100.0);
  EXPECT_DOUBLE_EQ(mv.lake_area[1], 150.0);
  EXPECT_EQ(mv.lake_cells[1], 2);
}

TEST_F(ChannelLakeInputTest, OneRatingPointAndOneSearchCellMakeALakeAndNoneIsRefused) {
  // The smallest table and search order that are accepted. The single point lies exactly at the
  // initial level of 100, so its volume and area are taken as they stand.
  read(lake_channel(std::string(kLevels) + "NUMRATE 1\n100 50 100\nNUMPTS 1\n1 1\n"));
  EXPECT_EQ(mv.numrate[1], 1);
  EXPECT_DOUBLE_EQ(mv.lake_volume[1], 50.0);
  EXPECT_DOUBLE_EQ(mv.lake_area[1], 100.0);
  EXPECT_EQ(mv.lake_cells[1], 1);
  EXPECT_EQ(mv.lake_mask[1], 1);
}

TEST_F(ChannelLakeInputTest, RefusesARatingTableWithoutPoints) {
  const std::string text =
      failure(lake_channel(std::string(kLevels) + "NUMRATE 0\nNUMPTS 1\n1 1\n"));
  EXPECT_NE(text.find("card NUMRATE: 0 rating points are not a table\n"), std::string::npos)
      << text;
}

TEST_F(ChannelLakeInputTest, StaticLakeTakesEverySearchCell) {
  // Cell 3 at 100.2 lies above the initial level of 100 and would stay dry in an ordinary lake;
  // the STATIC card takes it in regardless of its elevation.
  read(lake_channel(std::string(kLevels) +
                    "STATIC\nNUMRATE 2\n99 0 0\n101 400 300\nNUMPTS 3\n1 1 1 2 1 3\n"));
  EXPECT_EQ(mv.lake_cells[1], 3);
  EXPECT_EQ(mv.lake_mask[3], 1);
}

TEST_F(ChannelLakeInputTest, TenSearchCellsTakeOneLineAndTheNextCardIsRead) {
  // MAXWSE follows the search cells here to show that reading goes on at the right place after ten
  // pairs on one line. The tenth pair, row 4 column 1, is the last on it.
  read(
      lake_channel("MINWSE 99\nINITWSE 100\nNUMPTS 10\n1 1 1 2 1 3 2 1 2 2 2 3 3 1 3 2 3 3 4 "
                   "1\nMAXWSE 101.5\n"));
  EXPECT_EQ(mv.numpts[1], 10);
  EXPECT_EQ(mv.lake_search[1][1][10], 4);
  EXPECT_EQ(mv.lake_search[1][2][10], 1);
  EXPECT_DOUBLE_EQ(mv.maxwse[1], 101.5);
}

TEST_F(ChannelLakeInputTest, RefusesSearchCellsOutsideTheGrid) {
  // The grid ends at row 6. The message counts cells along the search order, so it names the
  // second pair, not the valid first one.
  EXPECT_EQ(failure(lake_channel(std::string(kLevels) + "NUMPTS 2\n1 1 7 1\n")),
            "Error: search cell 2 of lake 1 (row 7, column 1) lies outside the watershed.\n");
}

TEST_F(ChannelLakeInputTest, RefusesSearchCellsOutsideTheWatershedMask) {
  // The cell is inside the grid's six rows and three columns, but a zero in the mask puts it
  // outside the watershed, which is refused with the same message.
  mv.mask[6][3] = 0;
  EXPECT_EQ(failure(lake_channel(std::string(kLevels) + "NUMPTS 1\n6 3\n")),
            "Error: search cell 1 of lake 1 (row 6, column 3) lies outside the watershed.\n");
}

// One row of five 10 m cells at 99.0, 99.2, ... 99.8, searched in that order, with lake 1
// over the first `cells` of them at `level`; lake 2 exists only to own a cell when asked.
struct lake_row {
  static constexpr long kCells = 5;
  node_table<long> mask{2, kCells + 1};
  node_table<long> rows{3, kCells + 1}, cols{3, kCells + 1};
  std::vector<long**> search{nullptr, nullptr, nullptr};
  std::vector<double> elev{0.0, 99.0, 99.2, 99.4, 99.6, 99.8}, h = std::vector<double>(6, 0.0);
  std::vector<long> lake_mask = std::vector<long>(6, 0), flooded = std::vector<long>(6, 0);
  std::vector<long> numpts{0, kCells, 0}, cells{0, 0, 0}, none{0, 0, 0}, curve{0, 0, 0},
      numrate{0, 0, 0};
  std::vector<double> volume{0, 0, 0}, level{0, 0, 0}, area{0, 0, 0}, prev{0, 0, 0}, in_dv{0, 0, 0};
  chan_lake_arrays k;
  err_struct err;
  int64_t warned = 0;

  // Starts the lake in balance: its volume is the water between level `z` and the ground of its
  // cells. With two cells at 99.3 this is (0.3 + 0.1) * 100 = 40 m3 over 200 m2. `k` holds bare
  // pointers into this object's own vectors and tables, so a `lake_row` must outlive every use of
  // `k` and is not to be copied.
  lake_row(long lake_cells, double z) {
    for (long c = 1; c <= kCells; ++c) {
      mask.get()[1][c] = c;
      rows.get()[1][c] = 1;
      cols.get()[1][c] = c;
    }
    // Index 1 leads to the rows of the search cells, index 2 to their columns. The destructor
    // frees just these pointer arrays; the numbers they lead to belong to `rows` and `cols`.
    search[1] = new long* [3] { nullptr, rows.get()[1], cols.get()[1] };
    search[2] = new long* [3] { nullptr, rows.get()[1], cols.get()[1] };
    k.nlakes = 1;
    k.numpts = numpts.data();
    k.lake_search = search.data();
    k.lake_volume = volume.data();
    k.lake_elev = level.data();
    k.lake_area = area.data();
    k.prevlake_volume = prev.data();
    k.lake_cells = cells.data();
    k.lake_in_dv = in_dv.data();
    k.yes_static_lake = none.data();
    k.yes_defined_curve_lake = curve.data();
    k.numrate = numrate.data();
    k.w = 10.0;
    k.ncells = kCells;
    k.elev = elev.data();
    k.mask = mask.get();
    k.h = h.data();
    k.lake_mask = lake_mask.data();
    k.new_flooded_grid = flooded.data();
    k.extent_warned = &warned;
    cells[1] = lake_cells;
    level[1] = z;
    area[1] = lake_cells * 100.0;
    for (long c = 1; c <= lake_cells; ++c) {
      lake_mask[c] = 1;
      volume[1] += (z - elev[c]) * 100.0;
    }
    prev[1] = volume[1];
  }
  ~lake_row() {
    delete[] search[1];
    delete[] search[2];
  }
  // Lake volume plus overland depth times the 100 m2 cell area. Water passing from a cell into the
  // lake leaves this sum unchanged, which is what the tests compare.
  double water() const { return volume[1] + 100.0 * std::accumulate(h.begin(), h.end(), 0.0); }
};

TEST(LakeCalcs, UnchangedLevelPoolLakeKeepsLevelAndCells) {
  lake_row r(2, 99.3);
  r.area[1] = 7.0;                 // the area follows the cells
  r.flooded = {0, 1, 1, 1, 1, 1};  // marks of the previous call
  lake_calcs(r.k, &r.err);
  EXPECT_DOUBLE_EQ(r.level[1], 99.3);
  EXPECT_EQ(r.cells[1], 2);
  EXPECT_DOUBLE_EQ(r.area[1], 200.0);
  EXPECT_EQ(r.lake_mask[3], 0);
  EXPECT_EQ(r.flooded, std::vector<long>(6, 0));
}

TEST(LakeCalcs, RisingLakeStopsJustShortOfTheNextCell) {
  struct row {
    double extra;  // metres above the next cell's ground the volume would lift the level
    long cells;
  };
  // The first two cases straddle the tolerance: 0.5e-7 m above the next ground floods nothing,
  // 2e-7 m does. In the third, 80 m3 are added: 20 lift the level to 99.4 and 60 remain. Cell 3's
  // own 1 m3 makes that 61, just over the 60 that fill three cells to 99.6, so the fourth cell
  // floods as well.
  for (const row& c : {row{0.5e-7, 2}, row{2e-7, 3}, row{0.3, 4}}) {
    lake_row r(2, 99.3);
    r.h[3] = 0.01;  // the next cell's overland water joins the lake when it floods
    const double before = r.water();
    r.volume[1] += 200.0 * (99.4 - 99.3 + c.extra);
    const double added = r.water() - before;
    lake_calcs(r.k, &r.err);
    EXPECT_EQ(r.cells[1], c.cells) << c.extra;
    EXPECT_NEAR(r.water() - before, added, 1e-9) << c.extra;
    // 0.01 m over the 100 m2 of cell 3 is 1 m3, reported as overland inflow once that cell has
    // joined.
    EXPECT_NEAR(r.in_dv[1], c.cells > 2 ? 1.0 : 0.0, 1e-12);
    EXPECT_EQ(r.flooded[3], c.cells > 2 ? 1 : 0);
    // Level-pool storage: the volume over the flooded cells' ground.
    double stored = 0.0;
    for (long g = 1; g <= r.cells[1]; ++g) stored += (r.level[1] - r.elev[g]) * 100.0;
    EXPECT_NEAR(stored, r.volume[1], 1e-6) << c.extra;
  }
}

TEST(LakeCalcs, FallingLakeDrainsInReverseSearchOrder) {
  lake_row r(4, 99.7);
  // From 160 m3 the lake loses 40 while four cells are wet and 30 with three. The 90 left are (0.5
  // + 0.3 + 0.1) * 100, which is level 99.5. Dividing the whole loss by the starting area would
  // miss this level.
  r.volume[1] -= 400.0 * 0.1 + 300.0 * 0.1;  // down to the ground of cell 4, then 0.1 m more
  lake_calcs(r.k, &r.err);
  EXPECT_EQ(r.cells[1], 3);
  EXPECT_EQ(r.lake_mask[4], 0);
  // The flood mark has a sign: 1 for a cell that joined in this call, -1 for one that left.
  EXPECT_EQ(r.flooded[4], -1);
  EXPECT_EQ(r.lake_mask[3], 1);
  EXPECT_NEAR(r.level[1], 99.5, 1e-12);
  EXPECT_DOUBLE_EQ(r.area[1], 300.0);
}

TEST(LakeCalcs, DryLakeKeepsItsFirstCell) {
  lake_row r(1, 99.1);
  // The lake holds 0.1 m on one cell, 10 m3, so this leaves it at -40 m3. Even then the first cell
  // stays in the lake.
  r.volume[1] -= 50.0;
  testing::internal::CaptureStdout();
  lake_calcs(r.k, &r.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Lake 1 has gone completely dry and has no inundated overland flow cells \n"
            "VESKA will proceed assuming there is one cell inundated \n"
            "Consider increasing the initial water surface elevation, or using the static lake "
            "option \n");
  EXPECT_EQ(r.cells[1], 1);
  EXPECT_EQ(r.lake_mask[1], 1);
}

TEST(LakeCalcs, ReachingAnotherLakesCellStopsTheRun) {
  lake_row r(2, 99.3);
  // Cell 3 is next in lake 1's search order but already belongs to lake 2. The 100 m3 would lift
  // the level to 99.8, well past that cell's 99.4, so the two lakes must meet.
  r.lake_mask[3] = 2;
  r.volume[1] += 100.0;
  testing::internal::CaptureStdout();
  lake_calcs(r.k, &r.err);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Your lake has potentially merged with another lake.....\n"),
            std::string::npos);
  EXPECT_EQ(r.err.code, 4000);
  EXPECT_EQ(r.lake_mask[3], 2);
}

TEST(LakeCalcs, FullExtentWarnsOnceAndTheLevelGoesOnRising) {
  lake_row r(5, 99.9);
  r.volume[1] += 500.0;
  testing::internal::CaptureStdout();
  lake_calcs(r.k, &r.err);
  // With all five cells flooded, each 500 m3 over 500 m2 adds a metre: 99.9 becomes 101.9 after
  // both calls. The capture spans the two calls, so a repeated warning would fail the comparison;
  // `warned` carries the memory from one to the next.
  r.volume[1] += 500.0;
  lake_calcs(r.k, &r.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: Lake #1 has reached your specified maximum areal extent\n"
            "This likely means you should increase the maximum water surface elevation\n"
            "The last grid cell coordinates defined in your input file are: [1][5] \n");
  EXPECT_NEAR(r.level[1], 101.9, 1e-9);
}

TEST(LakeCalcs, StageTableLakeTakesFreeCellsBelowItsLevel) {
  lake_row r(1, 99.1);
  node_table<double> vol(2, 3), elev(2, 3), area(2, 3);
  const double v[] = {0, 0, 1000}, z[] = {0, 99.0, 99.5}, a[] = {0, 100, 500};
  for (long i = 1; i <= 2; ++i) {
    vol.get()[1][i] = v[i];
    elev.get()[1][i] = z[i];
    area.get()[1][i] = a[i];
  }
  r.curve[1] = 1;
  r.numrate[1] = 2;
  r.k.lake_rate_volume = vol.get();
  r.k.lake_rate_elev = elev.get();
  r.k.lake_rate_area = area.get();
  // 600 of the table's 1000 m3 is 0.6 of the way from 99.0 to 99.5, so the level is 99.3 and the
  // area 100 + 0.6 * 400 = 340.
  r.volume[1] = r.prev[1] = 600.0;  // level 99.3
  r.h[2] = 0.02;
  lake_calcs(r.k, &r.err);
  EXPECT_NEAR(r.level[1], 99.3, 1e-12);
  EXPECT_NEAR(r.area[1], 340.0, 1e-9);
  EXPECT_EQ(r.cells[1], 2);  // cell 2 at 99.2 joins, cell 3 at 99.4 stays dry
  EXPECT_EQ(r.lake_mask[2], 1);
  // Cell 2 brings 0.02 m * 100 m2 = 2 m3 into the volume, but the level checked above still
  // belongs to the 600 m3 from before it joined.
  EXPECT_NEAR(r.volume[1], 602.0, 1e-12);
  EXPECT_EQ(r.h[2], 0.0);

  // Falling: a cell whose ground is at the level stays, one above it leaves.
  r.elev[2] = 99.25;
  r.volume[1] = 500.0;  // level 99.25
  lake_calcs(r.k, &r.err);
  EXPECT_EQ(r.level[1], 99.25);
  EXPECT_EQ(r.lake_mask[2], 1);
  EXPECT_EQ(r.cells[1], 2);
  r.h[2] = 0.01;
  // 0.4 of the table's range gives 99.2, below cell 2's ground. The depth set just above must be
  // gone after the call, so the cell leaves the lake dry.
  r.volume[1] = 400.0;  // level 99.2
  lake_calcs(r.k, &r.err);
  EXPECT_EQ(r.lake_mask[2], 0);
  EXPECT_EQ(r.flooded[2], -1);
  EXPECT_EQ(r.h[2], 0.0);
  EXPECT_EQ(r.cells[1], 1);
  EXPECT_NEAR(r.area[1], 260.0, 1e-9);  // from the table, not the cells
}

TEST(LakeRatingCurve, InterpolatesAndWarnsOutsideTheTable) {
  node_table<double> x(2, 4), y(2, 4);
  const double xs[] = {0, 1.0, 2.0, 4.0}, ys[] = {0, 10.0, 20.0, 60.0};
  for (long i = 1; i <= 3; ++i) {
    x.get()[1][i] = xs[i];
    y.get()[1][i] = ys[i];
  }
  // 3.0 is halfway between the points 2.0 and 4.0, hence halfway between 20 and 60. A value
  // exactly on a point must give that point's own number.
  EXPECT_DOUBLE_EQ(lake_rating_curve_interpolator(1, 3.0, 3, x.get(), y.get(), false), 40.0);
  EXPECT_DOUBLE_EQ(lake_rating_curve_interpolator(1, 2.0, 3, x.get(), y.get(), false), 20.0);
  testing::internal::CaptureStdout();
  // Outside the table nothing is extrapolated: the nearest end point's value is returned, with a
  // warning.
  EXPECT_DOUBLE_EQ(lake_rating_curve_interpolator(1, 0.5, 3, x.get(), y.get(), false), 10.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING!!: Lake level for lake 1 below first point in rating curve. Returning first "
            "data value [10.000000]");
  testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(lake_rating_curve_interpolator(1, 5.0, 3, x.get(), y.get(), false), 60.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING!!: Lake level for lake 1 higher than last point in rating curve. Returning "
            "max data value [60.000000].");
  testing::internal::CaptureStdout();
  // NaN compares false with every number, so it is neither below, above nor between the points; it
  // ends in the error message and a result of zero.
  EXPECT_EQ(lake_rating_curve_interpolator(1, std::nan(""), 3, x.get(), y.get(), false), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: something is really messed up with your lake rating curve for lake [1].\n");
}

TEST(GetAllDepths, LakeCellsTakeTheLakeDepth) {
  lake_row r(2, 99.3);
  // Cells 1 and 2 get an overland depth of 0.5 that differs from their lake depths, 99.3 - 99.0 =
  // 0.3 and 99.3 - 99.2 = 0.1, so the result shows which source was used.
  r.h = {0.0, 0.5, 0.5, 0.05, 0.0, 0.01};
  std::vector<double> depth(6, -1.0);
  GetAllDepths(1, r.k.lake_search, r.elev.data(), r.mask.get(), r.level.data(), r.cells.data(), 5,
               r.h.data(), depth.data(), 1, r.numpts.data(), r.lake_mask.data());
  EXPECT_NEAR(depth[1], 0.3, 1e-12);
  EXPECT_NEAR(depth[2], 0.1, 1e-12);
  EXPECT_EQ(depth[3], 0.05);
  EXPECT_EQ(depth[5], 0.01);
  // The tenth argument turns the lakes on or off; with 0 the lake's cells are treated like the
  // others and take their overland depth.
  GetAllDepths(1, r.k.lake_search, r.elev.data(), r.mask.get(), r.level.data(), r.cells.data(), 5,
               r.h.data(), depth.data(), 0, r.numpts.data(), r.lake_mask.data());
  EXPECT_EQ(depth[1], 0.5);
}

TEST(LakeCalcs, FloodedCellHandsItsConstituentsAndSedimentToTheLake) {
  lake_row r(2, 99.3);
  node_table<double> conc(2, 6), mass(2, 6), lake_mass(2, 3), lake_conc(2, 3), inflow(2, 3);
  node_table<double> to_lake(3, 3);
  // Sediment volumes [cell][class][slot]: slot 2 suspended, 3 deposited.
  std::vector<double> sed_block(6 * 3 * 4, 0.0);
  std::vector<double*> sed_rows(6 * 3);
  std::vector<double**> vol_sed(6);
  for (std::size_t c = 0; c < 6; ++c) {
    for (std::size_t j = 0; j < 3; ++j) sed_rows[c * 3 + j] = &sed_block[(c * 3 + j) * 4];
    vol_sed[c] = &sed_rows[c * 3];
  }
  const long sand[3] = {0, 0, 1};
  mass.get()[1][3] = 4.0;
  conc.get()[1][3] = 0.4;
  lake_mass.get()[1][1] = 10.0;
  vol_sed[3][1][2] = 0.2;  // silt
  vol_sed[3][2][2] = 0.3;  // sand settles in the cell as well
  r.k.con_switch = 1;
  r.k.ncon = 1;
  r.k.ov_conc = conc.get();
  r.k.ov_mass = mass.get();
  r.k.lake_mass = lake_mass.get();
  r.k.lake_conc = lake_conc.get();
  r.k.lake_ov_inflow_mass = inflow.get();
  r.k.sed_switch = 1;
  r.k.nsed = 2;
  r.k.vol_sed = vol_sed.data();
  r.k.sand = sand;
  r.k.sed_vol_overland_to_lake = to_lake.get();
  // 30 m3 over 200 m2 lift the level from 99.3 to 99.45, past cell 3 at 99.4 and short of cell 4
  // at 99.6, so exactly one cell is handed over.
  r.volume[1] += 200.0 * 0.15;
  lake_calcs(r.k, &r.err);
  ASSERT_EQ(r.lake_mask[3], 1);
  EXPECT_EQ(inflow.get()[1][1], 4.0);
  EXPECT_EQ(mass.get()[1][3], 0.0);
  EXPECT_EQ(conc.get()[1][3], 0.0);
  // Cell 3 is dry and adds no water, so the divisor is 40 + 30 = 70 m3. Its mass of 4 waits in the
  // inflow table and is not part of the 10.
  EXPECT_DOUBLE_EQ(lake_conc.get()[1][1], 10.0 / r.volume[1]);
  EXPECT_EQ(to_lake.get()[1][1], 0.2);
  EXPECT_EQ(to_lake.get()[1][2], 0.3);
  // Silt leaves the cell entirely, while sand is counted for the lake and also laid down in the
  // cell's deposited slot. The suspended slot ends empty for both.
  EXPECT_EQ(vol_sed[3][1][3], 0.0);
  EXPECT_EQ(vol_sed[3][2][3], 0.3);
  EXPECT_EQ(vol_sed[3][1][2], 0.0);
  EXPECT_EQ(vol_sed[3][2][2], 0.0);
}

}  // namespace

// The Richards soil table, the retention functions, the soil column and its update to a moving
// water table, on small columns built through the soil-table reader.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "richards_column.h"
#include "richards_records.h"
#include "richards_run.h"
#include "richards_soil.h"
#include "scratch_folder.h"
#include "unsaturated_update.h"

namespace {

// One cell of three 20 cm horizons (node spacings 2, 4 and 5 cm) over an aquifer bottom at 97 m,
// its water table at `table` m.
struct horizon_column : richards_run {
  explicit horizon_column(double table) : richards_run(1) {
    s.water_table = 1;
    s.elevgw[1] = table;
    s.bottom_elev[1] = 97.0;
    build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  }
};

TEST(RichardsSoilTable, NodeCountsTruncateAndReachTheAquiferBottom) {
  // 25 cm of 10 cm spacing gives 2 nodes; the column below the soil counts aquifer nodes of
  // 10 cm, one more when the remainder reaches a quarter node.
  struct count_case {
    int64_t water_table;
    double bottom;  // m; the soil ends at 99.55
    int64_t numtot;
  };
  const int64_t n3 = 2 + 1 + 1;  // 2 + 10/10 + 10/10, less the water-table node
  for (const count_case& c :
       {count_case{0, 90.0, 0}, count_case{1, 99.43, n3 + 2}, count_case{1, 99.42, n3 + 3},
        count_case{1, 99.60, n3 + 1}, count_case{1, 99.50, n3 + 2}}) {
    SCOPED_TRACE(c.bottom);
    richards_run run(1);
    run.s.water_table = c.water_table;
    run.s.bottom_elev[1] = c.bottom;
    const int64_t nodes = run.read(table_of(horizon(25, 10), horizon(10, 10), horizon(10, 10)));
    EXPECT_EQ(run.s.num1[1], 2);
    EXPECT_EQ(run.s.num2[1], 3);
    EXPECT_EQ(run.s.num3[1], c.water_table != 0 ? n3 : n3 + 1);
    if (c.water_table == 0) {
      EXPECT_EQ(run.s.numcells[1], n3 + 1);
    } else {
      EXPECT_EQ(run.s.numtot[1], c.numtot);
      EXPECT_EQ(run.s.numcells[1], c.numtot + 9);
    }
    EXPECT_EQ(nodes, run.s.numcells[1] + 2);
    EXPECT_DOUBLE_EQ(run.s.layered_soils[1].rich_col9[0], -20.0);
    EXPECT_DOUBLE_EQ(run.s.layered_soils[1].rich_last_col[0], 10.0);
  }
}

TEST(RichardsSoilTable, FreeFormatCarriesTheLongTermValuesOfEachSoil) {
  richards_run run(2);
  run.s.long_term = 1;
  run.s.soiltype[2] = 7;
  const std::string rows = horizon(20, 2) + horizon(20, 2) + horizon(20, 2);
  const int64_t nodes = run.read("2 3\n1 0.2 0.8 1 1\n" + rows + "7 0.2 1.5 1 1\n" + rows, 0);
  ASSERT_EQ(nodes, 31 + 2) << run.err.message.str();
  EXPECT_DOUBLE_EQ(run.s.root_depth[1], 0.8);
  EXPECT_DOUBLE_EQ(run.s.root_depth[2], 1.5);
  EXPECT_DOUBLE_EQ(run.s.layered_soils[7].hyd_cond[2], 10.0);
}

TEST(RichardsSoilTable, RefusesIdsOutsideTheTableAndLinesWithoutValues) {
  const std::string good = horizon(20, 2);
  struct refusal {
    std::string text;
    const char* says;
  };
  const refusal cases[] = {
      {table_of(good, good, good, "0"), "soil id 0, outside 1 to 99999"},
      {table_of(good, good, good, "100000"), "soil id 100000, outside 1 to 99999"},
      {table_of(good, "sand loam\n", good), "soil 1, horizon 2 is incomplete"},
      {table_of(good, good, "10 0.45 0.05\n"), "soil 1, horizon 3 is incomplete"},
      {table_of(good, horizon(20, 0), good), "soil 1, horizon 2 needs a positive node spacing"},
      {table_of(good, good, good, "2"), "cell 1 has soil 1, which the"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.says);
    richards_run run(1);
    EXPECT_EQ(run.read(c.text), -400);
    EXPECT_NE(run.err.message.str().find(c.says), std::string::npos) << run.err.message.str();
    EXPECT_NE(run.err.message.str().find("RICHARDS_EQN_INFILTRATION_BROOKS table"),
              std::string::npos);
  }
}

// The point functions of one node of each retention model, away from the Brooks-Corey
// junction band.
TEST(RichardsFunctions, HeadAndContentInvertEachOtherAndTheCapacityIsTheSlope) {
  for (const int64_t option : {int64_t{1}, int64_t{2}}) {
    richards_run run(1, option);
    run.build(table_of(horizon(20, 2, 0.2, option == 2), horizon(20, 2, 0.2, option == 2),
                       horizon(20, 2, 0.2, option == 2)));
    main_var_struct& s = run.s;
    for (const double theta : {0.06, 0.12, 0.3, 0.44}) {
      SCOPED_TRACE(option * 1000 + theta);
      s.THETA[1][2] = theta;
      const double psi = unsat_head(richards_column_views_of(s), 1, 2, option);
      ASSERT_LT(psi, 0.0);
      s.THETA[1][2] = 0.0;
      unsat_theta(richards_column_views_of(s), 1, 2, option);
      EXPECT_NEAR(s.THETA[1][2], theta, 1e-12);

      // dθ/dψ by central difference against the capacity of the functions.
      const double step = 1e-4 * std::fabs(psi);
      double side[2];
      for (int k = 0; k < 2; ++k) {
        s.PHEAD[1][2] = psi + (k == 0 ? step : -step);
        unsat_theta(richards_column_views_of(s), 1, 2, option);
        side[k] = s.THETA[1][2];
      }
      s.PHEAD[1][2] = psi;
      s.THETA[1][2] = theta;
      if (option == 1) {
        brooks(1, richards_column_views_of(s));
      } else {
        havercamp(1, richards_column_views_of(s));
      }
      EXPECT_NEAR(s.WATCAP[1][2], (side[0] - side[1]) / (2.0 * step),
                  1e-5 * s.WATCAP[1][2] + 1e-12);
      EXPECT_GT(s.KHEAD[1][2], 0.0);
      EXPECT_LT(s.KHEAD[1][2], 1.0);
    }

    // Positive heads are saturated; a node at residual content keeps its head.
    s.PHEAD[1][3] = 5.0;
    s.THETA[1][3] = 0.2;
    s.THETA[1][4] = 0.05;
    s.PHEAD[1][4] = -123.0;
    const double cap1 = option == 1 ? brooks(1, richards_column_views_of(s))
                                    : havercamp(1, richards_column_views_of(s));
    EXPECT_DOUBLE_EQ(cap1, s.WATCAP[1][1]);
    EXPECT_DOUBLE_EQ(s.KHEAD[1][0], s.KHEAD[1][1]);
    EXPECT_DOUBLE_EQ(s.KHEAD[1][3], 1.0);
    EXPECT_DOUBLE_EQ(s.WATCAP[1][3], 0.0);
    EXPECT_DOUBLE_EQ(s.THETA[1][3], option == 2 ? 0.45 : 0.2);
    EXPECT_DOUBLE_EQ(unsat_head(richards_column_views_of(s), 1, 4, option), 0.0);
    EXPECT_DOUBLE_EQ(s.PHEAD[1][4], -123.0);
  }
}

TEST(RichardsColumn, StartsFromTheSoilAndReportsBothInitialVolumes) {
  richards_run run(2);
  const std::string summary = run.folder.file("sum.txt");
  run.s.summary.open(summary.c_str(), "w");
  run.s.thi[1] = 0.123;  // only a long-term run replaces it by the root-zone mean
  run.build(table_of(horizon(20, 2), horizon(20, 2, 0.3, false, 5.0), horizon(20, 2)));
  run.s.summary.close();
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 31);
  EXPECT_EQ(s.thi[1], 0.123);
  // 30 nodes of 2 cm: 10 at 0.2, 10 at 0.3, 10 at 0.2, on 100 m2; the root zone is 20 cm.
  EXPECT_NEAR(run.water(1), 14.0, 1e-12);
  EXPECT_EQ(program_runner::read_file(summary),
            "Inital volume of water in root zone= 8.000000 \n \nInital volume of water in soil "
            "column= 28.000000 \n \n");
  EXPECT_DOUBLE_EQ(s.totaldz[1], 60.0);
  EXPECT_NEAR(s.avgks[1], 25.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.KS[1][11], 4.0 / (2.0 / 10.0 + 2.0 / 5.0));  // the horizon interface
  EXPECT_DOUBLE_EQ(s.DZ[1][0], s.DZ[1][1]);
  EXPECT_LT(s.PHEAD[1][5], s.PHEAD[1][15]);  // the wetter horizon has the higher head
}

TEST(RichardsColumn, RestsHydrostaticallyOverTheWaterTable) {
  richards_run run(1, 2);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.2;
  run.s.bottom_elev[1] = 98.0;
  run.build(
      table_of(horizon(20, 2, 0.2, true), horizon(20, 2, 0.2, true), horizon(20, 2, 0.2, true)));
  main_var_struct& s = run.s;
  const int64_t n = s.numcells[1];
  // 30 soil nodes of 2 cm and two aquifer nodes of 10 cm reach 99.2 m; the table node follows.
  ASSERT_EQ(n, 33);
  EXPECT_EQ(s.yes_exfil[1], 0);
  EXPECT_NEAR(s.PHEAD[1][n], 5.0, 1e-9);
  std::vector<double> before(s.PHEAD[1], s.PHEAD[1] + n + 1);
  const double water = run.water(1);
  richards_solver(s, 3600.0, run.err);
  for (int64_t j = 1; j <= n; ++j) EXPECT_NEAR(s.PHEAD[1][j], before[j], 1e-9) << j;
  EXPECT_NEAR(run.water(1), water, 1e-9);
  EXPECT_NEAR(s.bottomfav[1], 0.0, 1e-9);
}

// Column water changes by what enters at the top, leaves at the bottom and is extracted.
TEST(RichardsColumn, ConservesWaterThroughRainAndRootExtraction) {
  struct balance_case {
    const char* name;
    double pond;  // m
    int64_t long_term;
  };
  for (const balance_case& c :
       {balance_case{"ponded rain", 0.004, 0}, balance_case{"dry-weather extraction", 0.0, 1}}) {
    SCOPED_TRACE(c.name);
    richards_run run(1);
    run.s.long_term = c.long_term;
    // The lower horizon starts below its wilting point: roots take nothing there.
    run.build(table_of(horizon(10, 2, 0.25), horizon(10, 2, 0.08), horizon(20, 2, 0.25)));
    main_var_struct& s = run.s;
    s.h[1] = c.pond;
    s.pot_et[1] = 1e-5;   // cm/s
    s.pot_aet[1] = 1e-5;  // cm/s
    const double water = run.water(1);
    const double lower = s.THETA[1][8];
    double et = 0.0;
    for (int step = 0; step < 6; ++step) et += richards_solver(s, 600.0, run.err);
    for (int64_t j = 1; j < s.numcells[1]; ++j) ASSERT_LT(s.THETA[1][j], s.THETAS[1][j]);
    const double in = s.infdep[1] * 100.0;
    const double change = run.water(1) - water;
    EXPECT_NEAR(change, in - s.bottomfav[1] - et * 100.0, 1e-9 * water);
    EXPECT_NEAR(s.inf_rich[1] * 100.0, in - et * 100.0, 1e-9 * water);
    if (c.long_term == 0) {
      EXPECT_GT(in, 0.0);
      EXPECT_NEAR(s.h[1], c.pond - s.infdep[1], 1e-12);
    } else {
      EXPECT_GT(et, 0.0);
      EXPECT_EQ(in, 0.0);
      EXPECT_GE(s.THETA[1][8], lower - 1e-12);  // wetted from above at most
    }
  }
}

// A table above the ground or level with it saturates the column from below: one node at θs whose
// head is Δz/2 plus the table's height over the ground (1 + 5 cm, 1 + 0 cm).
TEST(RichardsColumn, ColumnSaturatedFromBelowOnlyEvaporatesItsPond) {
  for (const double table : {100.05, 100.0}) {
    SCOPED_TRACE(table);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.long_term = 1;
    run.s.elevgw[1] = table;
    run.build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 1);
    EXPECT_EQ(s.yes_exfil[1], 1);
    EXPECT_NEAR(s.PHEAD[1][1], 1.0 + (table - 100.0) * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.THETA[1][1], 0.45);
    s.h[1] = 0.01;
    s.pot_et[1] = 1e-5;  // 0.036 cm/h
    const double et = richards_solver(s, 3600.0, run.err);
    EXPECT_NEAR(s.h[1], 0.01 - 0.00036, 1e-12);
    EXPECT_NEAR(et, 0.00036, 1e-12);
    // Half an hour evaporates half as much.
    EXPECT_NEAR(richards_solver(s, 1800.0, run.err), 0.00018, 1e-12);
    EXPECT_NEAR(s.h[1], 0.01 - 0.00054, 1e-12);
    EXPECT_DOUBLE_EQ(s.THETA[1][1], 0.45);
    EXPECT_DOUBLE_EQ(s.infdep[1], 0.0);
  }
}

TEST(RichardsColumn, WaterTableBeyondTheAllocatedNodesStopsNamingTheCell) {
  richards_run run(2);
  run.s.water_table = 1;
  run.s.elevgw[1] = run.s.elevgw[2] = 99.0;
  run.s.bottom_elev[1] = run.s.bottom_elev[2] = 98.0;
  const int64_t nodes = run.read(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
  ASSERT_GT(nodes, 0);
  allocate_richards_columns(run.s, nodes);
  run.s.elevgw[2] = 97.0;  // below the aquifer bottom the nodes were counted for
  EXPECT_THROW(initialize_rich(run.s, run.err), int);
  EXPECT_NE(run.err.message.str().find("cell 2 needs more than"), std::string::npos)
      << run.err.message.str();
}

// Moves the water table of a column at rest over the aquifer nodes (10 cm) below the soil.
class UnsaturatedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.0;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
  }
  double move_to(double head) {
    run.s.elevgw[1] = head;
    update_unsat(run.s, 1, run.s.elevgw, code, run.s.numtot, release, reset, run.err);
    return release[1];
  }
  richards_run run{1};
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
};

TEST_F(UnsaturatedUpdate, ColumnWaterPlusReleaseIsConservedThroughARiseAndAFall) {
  main_var_struct& s = run.s;
  const int64_t before_nodes = s.numcells[1];
  for (const double head : {99.2, 98.9}) {
    SCOPED_TRACE(head);
    const double water = run.water(1);
    const double r = move_to(head);
    EXPECT_NEAR(run.water(1) + r, water, 1e-9 * water);
    EXPECT_EQ(reset[1], 0);
    double depth = 0.0;
    for (int64_t j = 1; j < s.numcells[1]; ++j) depth += s.DZ[1][j];
    EXPECT_NEAR(depth, (100.0 - head) * 100.0, 1e-9);
  }
  EXPECT_EQ(s.numcells[1], before_nodes + 1);
}

TEST_F(UnsaturatedUpdate, WaterTableAtTheSurfaceCollapsesTheColumn) {
  main_var_struct& s = run.s;
  EXPECT_EQ(move_to(100.3), 0.0);
  EXPECT_EQ(reset[1], 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_DOUBLE_EQ(s.DZ[1][1], 2.0);
  EXPECT_NEAR(s.PHEAD[1][1], 1.0 + 30.0, 1e-9);

  // A fixed-head cell is left alone.
  code[1] = 2;
  release[1] = 5.0;
  EXPECT_EQ(move_to(98.5), 0.0);
  EXPECT_EQ(s.numcells[1], 1);
}

// The solver's and the update's work rows belong to the run: a second run in the same process
// with deeper columns uses rows of its own size (the sanitizer build checks every access).
TEST(RichardsRunStorage, SecondRunWithMoreNodesUsesRowsOfItsOwnSize) {
  std::vector<int64_t> sizes;
  for (const double bottom : {99.0, 96.0}) {
    auto run = std::make_unique<richards_run>(1);
    run->s.water_table = 1;
    run->s.elevgw[1] = bottom + 0.3;
    run->s.bottom_elev[1] = bottom;
    run->build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
    main_var_struct& s = run->s;
    richards_solver(s, 600.0, run->err);
    int64_t code[2] = {0, 1};
    double release[2] = {};
    int64_t reset[2] = {};
    s.elevgw[1] = bottom + 0.05;
    update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run->err);
    EXPECT_GT(s.numcells[1], 0);
    sizes.push_back(s.richards_max_nodes);
  }
  EXPECT_GT(sizes[1], sizes[0] + 20);
}

}  // namespace

namespace {

// On a column of one soil at one water content every node has the same relative conductivity,
// so the geometric mean of neighbouring nodes equals their weighted arithmetic mean: one
// sub-step solved once must come out the same under either averaging option.
TEST(RichardsColumn, GeometricAndArithmeticMeansAgreeOnAUniformColumn) {
  std::vector<double> theta[3];
  double drained[3] = {};
  for (int64_t option : {1, 2}) {
    SCOPED_TRACE(option);
    richards_run run(1);
    run.s.richards_k_option = option;
    run.s.richards_iter_max = 1;
    run.build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
    main_var_struct& s = run.s;
    const int64_t n = s.numcells[1];
    // Free drainage at the bottom keeps the heads uniform: the bottom passes K(theta) for 10 s.
    const double gravity = s.KHEAD[1][n] * s.KS[1][n] * 10.0 / 3600.0;
    richards_solver(s, 10.0, run.err);
    theta[option].assign(s.THETA[1], s.THETA[1] + n + 1);
    drained[option] = s.bottomfav[1];
    EXPECT_NEAR(drained[option], gravity, 1e-9 * gravity);
  }
  EXPECT_GT(drained[1], 0.0);  // the column drains under gravity
  EXPECT_NEAR(drained[2], drained[1], 1e-12 * drained[1]);
  ASSERT_EQ(theta[2].size(), theta[1].size());
  for (size_t j = 1; j < theta[1].size(); ++j) EXPECT_NEAR(theta[2][j], theta[1][j], 1e-12) << j;
}

}  // namespace

namespace {

// The start-up totals scale with the cell area (20 m cells: 4 times the 10 m ones), a long-term
// run starts the infiltration moisture at the root zone's mean content, and a column with more
// nodes than its allocation stops the start.
TEST(RichardsColumn, StartUpScalesByTheCellAndTakesTheRootZoneMean) {
  richards_run run(2);
  run.s.grid_size = 20.0;
  run.s.long_term = 1;
  run.s.root_depth[1] = 0.3;
  const std::string summary = run.folder.file("sum.txt");
  run.s.summary.open(summary.c_str(), "w");
  run.build(table_of(horizon(20, 2), horizon(20, 2, 0.3, false, 5.0), horizon(20, 2)));
  run.s.summary.close();
  // Root zones of 30 cm (cell 1: 10 nodes at 0.2 and 5 at 0.3) and 20 cm, columns of 14 cm.
  EXPECT_EQ(program_runner::read_file(summary),
            "Inital volume of water in root zone= 44.000000 \n \nInital volume of water in soil "
            "column= 112.000000 \n \n");
  EXPECT_NEAR(run.s.thi[1], (10 * 2 * 0.2 + 5 * 2 * 0.3) / 30.0, 1e-12);
  EXPECT_NEAR(run.s.thi[2], 0.2, 1e-12);

  run.s.numcells[2] = run.s.richards_max_nodes - 1;
  int64_t code = 0;
  try {
    initialize_rich(run.s, run.err);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 400);
  EXPECT_NE(run.err.message.str().find("the Richards soil column of cell 2 has"), std::string::npos)
      << run.err.message.str();
}

}  // namespace

namespace {

// A column at rest over the water table at 99.0 m (60 cm of soil in horizons of 2, 4 and 5 cm
// nodes over 10 cm aquifer nodes) whose table then rises into each horizon or stays in the
// aquifer, on a node boundary: the nodes above the new table keep their horizon's spacing and
// reach down to it, and the column's water plus the release is what the column held.
TEST(UnsaturatedUpdateHorizons, TableRisingIntoEachHorizonKeepsItsSpacingAndTheWater) {
  struct row {
    double head;
    double spacing;  // of the horizon (or aquifer) the table lies in
  };
  for (const row& r : {row{99.9, 2.0}, row{99.68, 4.0}, row{99.5, 5.0}, row{99.2, 10.0}}) {
    SCOPED_TRACE(r.head);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    int64_t code[2] = {0, 1};
    double release[2] = {};
    int64_t reset[2] = {};
    const double water = run.water(1);
    s.elevgw[1] = r.head;
    update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
    EXPECT_EQ(reset[1], 0);
    EXPECT_NEAR(run.water(1) + release[1], water, 1e-9 * water);
    const int64_t k = s.numcells[1];
    double depth = 0.0;
    for (int64_t j = 1; j < k; ++j) {
      const double expected = depth < 20.0 - 1e-9   ? 2.0
                              : depth < 40.0 - 1e-9 ? 4.0
                              : depth < 60.0 - 1e-9 ? 5.0
                                                    : 10.0;
      if (j < k - 2) {
        EXPECT_NEAR(s.DZ[1][j], expected, 1e-9) << j;
      }
      depth += s.DZ[1][j];
    }
    EXPECT_NEAR(depth, (100.0 - r.head) * 100.0, 1e-9);
    EXPECT_NEAR(s.DZ[1][k], r.spacing, 1e-9);  // the table node
    EXPECT_NEAR(s.PHEAD[1][k], r.spacing / 2.0, 1e-9);
  }
}

}  // namespace

namespace {

// A table that falls from horizon 1 into each lower horizon or the aquifer rebuilds the nodes
// above it at their horizons' spacings down to it; boundary codes 2 and 5 leave the column.
TEST(UnsaturatedUpdateHorizons, TableFallingFromHorizonOneRebuildsTheNodesDownToIt) {
  for (const double head : {99.68, 99.5, 99.2}) {
    SCOPED_TRACE(head);
    horizon_column run(99.9);
    main_var_struct& s = run.s;
    int64_t code[2] = {0, 1};
    double release[2] = {};
    int64_t reset[2] = {};
    s.elevgw[1] = head;
    update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
    EXPECT_EQ(reset[1], 0);
    const int64_t k = s.numcells[1];
    double depth = 0.0;
    for (int64_t j = 1; j < k; ++j) {
      const double expected = depth < 20.0 - 1e-9 ? 2.0 : depth < 40.0 - 1e-9 ? 4.0 : 5.0;
      if (depth < 60.0 - 1e-9) {
        EXPECT_NEAR(s.DZ[1][j], expected, 1e-9) << j;
      }
      depth += s.DZ[1][j];
    }
    EXPECT_NEAR(depth, (100.0 - head) * 100.0, 1e-9);
    for (int64_t j = 1; j < k; ++j) EXPECT_LE(s.THETA[1][j], s.THETAS[1][j]) << j;
  }
  for (const int64_t fixed : {2, 5}) {
    horizon_column run(99.9);
    const int64_t before = run.s.numcells[1];
    int64_t code[2] = {0, fixed};
    double release[2] = {0.0, 5.0};
    int64_t reset[2] = {};
    run.s.elevgw[1] = 99.2;
    update_unsat(run.s, 1, run.s.elevgw, code, run.s.numtot, release, reset, run.err);
    EXPECT_EQ(release[1], 0.0) << fixed;
    EXPECT_EQ(run.s.numcells[1], before) << fixed;
  }
}

}  // namespace

namespace {

// A table 1 cm below the surface leaves one unsaturated node thinner than the 2 cm spacing: the
// column collapses, releasing the water of the old nodes below the table plus that thin node's.
TEST_F(UnsaturatedUpdate, ThinTopNodeCollapsesAndReleasesItsWater) {
  main_var_struct& s = run.s;
  const double water = run.water(1);
  const double top = s.THETA[1][1];
  const double r = move_to(99.99);
  EXPECT_EQ(reset[1], 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_DOUBLE_EQ(s.DZ[1][1], 2.0);
  EXPECT_NEAR(s.PHEAD[1][1], 1.0 - 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.THETA[1][1], s.THETAS[1][1]);
  // Every node goes to the aquifer: those under the table, node 1's 1 cm under it and, with
  // the collapse, its 1 cm part above it.
  EXPECT_NEAR(r, (water - 2.0 * top) + 1.0 * top + 1.0 * top, 1e-9 * water);
}

}  // namespace

namespace {

// Haverkamp columns (A = 1.2e6, B = 4.7 in every horizon): Kr = A / (A + |psi|^B) at each node.
TEST(RichardsFunctions, HaverkampColumnTakesItsConductivityLawFromEachHorizon) {
  richards_run run(1, 2);
  run.build(
      table_of(horizon(20, 2, 0.2, true), horizon(20, 2, 0.3, true), horizon(20, 2, 0.25, true)));
  const main_var_struct& s = run.s;
  for (int64_t j : {1, 15, 25}) {
    const double psi = std::fabs(s.PHEAD[1][j]);
    ASSERT_GT(psi, 0.0) << j;
    EXPECT_NEAR(s.KHEAD[1][j], 1.2e6 / (1.2e6 + std::pow(psi, 4.7)), 1e-12) << j;
  }
}

}  // namespace

namespace {

// In a long-term run a snow-covered cell neither infiltrates nor evaporates: its pond and column
// stay as they were, while the same pond on bare ground enters the soil.
TEST(RichardsColumn, SnowCoverStopsTheColumnOnlyUnderTheSnow) {
  richards_run run(2);
  run.s.long_term = 1;
  run.build(table_of(horizon(10, 2), horizon(10, 2), horizon(20, 2)));
  main_var_struct& s = run.s;
  std::vector<int64_t> snow = {0, 1, 0};
  s.snow_no_infil_cell = snow.data();
  for (int64_t i = 1; i <= 2; ++i) {
    s.h[i] = 0.004;
    s.ri[i] = 1e-6;  // raining: no evaporation from the pond
  }
  const int64_t n = s.numcells[1];
  const std::vector<double> theta(s.THETA[1], s.THETA[1] + n + 1);
  const double water = run.water(2);
  richards_solver(s, 600.0, run.err);
  s.snow_no_infil_cell = nullptr;
  EXPECT_EQ(s.h[1], 0.004);
  EXPECT_EQ(s.fav[1], 0.0);
  EXPECT_EQ(s.infdep[1], 0.0);
  for (int64_t j = 1; j <= n; ++j) EXPECT_EQ(s.THETA[1][j], theta[j]) << j;
  EXPECT_GT(s.infdep[2], 0.0);
  EXPECT_NEAR(s.h[2], 0.004 - s.infdep[2], 1e-12);
  EXPECT_NEAR(run.water(2) - water, s.infdep[2] * 100.0 - s.bottomfav[2], 1e-9 * water);
}

// A ponded surface (state 2) under the "average" upper option takes the saturated surface's
// relative conductivity 1 into the first face; the default takes the drier top node's, so the
// same pond enters the soil more slowly.
TEST(RichardsColumn, AverageUpperOptionConductsThePondFasterThanTheTopNode) {
  double infiltrated[4] = {};
  for (int64_t option : {1, 3}) {
    SCOPED_TRACE(option);
    richards_run run(1);
    run.s.richards_upper_option = option;
    run.build(table_of(horizon(10, 2), horizon(10, 2), horizon(20, 2)));
    main_var_struct& s = run.s;
    ASSERT_LT(s.KHEAD[1][1], 0.5);
    s.h[1] = 0.01;
    s.bound_type[1] = 2;
    const double water = run.water(1);
    richards_solver(s, 60.0, run.err);
    infiltrated[option] = s.infdep[1] * 100.0;
    EXPECT_NEAR(run.water(1) - water, infiltrated[option] - s.bottomfav[1], 1e-9 * water);
    EXPECT_NEAR(s.h[1], 0.01 - s.infdep[1], 1e-12);
  }
  EXPECT_GT(infiltrated[1], 0.0);
  EXPECT_GT(infiltrated[3], 1.05 * infiltrated[1]);
}

}  // namespace

namespace {

// A saturated column (Kr 1 at every node, one Ks of 10 cm/h) whose heads all equal the surface
// head is at steady state under a head boundary: heads stay and every face passes Ks; the
// surface face passes it too while a pond supplies it, and nothing without one (supply-limited).
// A 1 cm top horizon over 2 cm nodes makes the surface row differ from the next. The surface
// head is pond − Δz₀/2 when ponded (state 2) and −Δz₀/2 when saturated without a pond (state 3).
TEST(RichardsColumn, SaturatedColumnUnderAHeadBoundaryPassesKsAtEveryFace) {
  struct head_case {
    int64_t state;
    double pond;          // m
    double surface_head;  // cm
    double surface_flux;  // cm/h
  };
  for (const head_case& c : {head_case{2, 0.05, 5.0 - 0.5, 10.0}, head_case{3, 0.0, -0.5, 0.0}}) {
    SCOPED_TRACE(c.state);
    richards_run run(1);
    run.build(table_of(horizon(1, 1, 0.45), horizon(10, 2, 0.45), horizon(20, 2, 0.45)));
    main_var_struct& s = run.s;
    const int64_t n = s.numcells[1];
    ASSERT_EQ(s.DZ[1][1], 1.0);
    ASSERT_EQ(s.DZ[1][2], 2.0);
    for (int64_t j = 0; j <= n; ++j) {
      ASSERT_EQ(s.KHEAD[1][j], 1.0) << j;
      s.PHEAD[1][j] = c.surface_head;
    }
    s.h[1] = c.pond;
    s.bound_type[1] = c.state;
    richards_solver(s, 5.0, run.err);  // one sub-step: node 1 above atmospheric takes 5 s
    for (int64_t j = 1; j <= n; ++j) EXPECT_NEAR(s.PHEAD[1][j], c.surface_head, 1e-9) << j;
    EXPECT_NEAR(s.WATFLUX[1][1], c.surface_flux, 1e-9);
    for (int64_t j = 2; j <= n; ++j) EXPECT_NEAR(s.WATFLUX[1][j], 10.0, 1e-9) << j;
    EXPECT_NEAR(s.fav[1], c.surface_flux, 1e-9);
    EXPECT_NEAR(s.bottomfav[1], 10.0 * 5.0 / 3600.0, 1e-9);
    EXPECT_NEAR(s.infdep[1], c.surface_flux * 5.0 / 3600.0 / 100.0, 1e-12);
    EXPECT_NEAR(s.h[1], c.pond == 0.0 ? 0.0 : c.pond - s.infdep[1], 1e-12);
  }
}

// Node 1 above atmospheric pressure caps a proposed step longer than 0.001 h at 5 s: from 6 s the
// 6 s interval of the steady ponded column of Ks 10 cm/h (heads 4.5 cm) goes in sub-steps of 5 and
// 1 s. Nothing moves, so the step proposed after the last is 1 s · 0.0025 / 1e-4 = 25 s.
TEST(RichardsColumn, WetTopCapsTheFirstSubStepAtFiveSeconds) {
  richards_run run(1);
  run.build(table_of(horizon(1, 1, 0.45), horizon(10, 2, 0.45), horizon(20, 2, 0.45)));
  main_var_struct& s = run.s;
  for (int64_t j = 0; j <= s.numcells[1]; ++j) s.PHEAD[1][j] = 4.5;
  s.h[1] = 0.05;
  s.bound_type[1] = 2;
  s.dtr[1] = 6.0 / 3600.0;
  richards_solver(s, 6.0, run.err);
  EXPECT_NEAR(s.dtr[1], 25.0 / 3600.0, 1e-12);
  EXPECT_NEAR(s.bottomfav[1], 10.0 * 6.0 / 3600.0, 1e-9);
}

// A pond that evaporates faster than it infiltrates caps the next sub-step at the time it lasts:
// 100·h / (rate + E) hours, E the open-water rate of 3.6 cm/h.
TEST(RichardsColumn, EvaporatingPondCapsTheNextStepAtTheTimeItLasts) {
  richards_run run(1);
  run.s.long_term = 1;
  run.build(table_of(horizon(10, 2, 0.44, false, 0.1), horizon(10, 2, 0.44, false, 0.1),
                     horizon(20, 2, 0.44, false, 0.1)));
  main_var_struct& s = run.s;
  s.h[1] = 0.0003;
  s.pot_et[1] = 1e-3;
  richards_solver(s, 10.0, run.err);
  ASSERT_GT(s.h[1], 0.0);
  ASSERT_LT(s.fav[1], 3.6);
  EXPECT_NEAR(s.dtr[1], 100.0 * s.h[1] / (s.fav[1] + 3.6), 1e-12);
  EXPECT_LT(s.dtr[1], 10.0 / 3600.0 * 0.0025 / 1e-4);
}

// The first sub-step is the cell's proposed step when node 1 is below atmospheric pressure: one
// 10 s sub-step of a dry column moves no content by more than the 1e-4 floor, so the next
// proposed step is 10 s · 0.0025 / 1e-4.
TEST(RichardsColumn, DryTopTakesTheProposedStepWhole) {
  richards_run run(1);
  run.build(table_of(horizon(10, 2), horizon(10, 2), horizon(20, 2)));
  main_var_struct& s = run.s;
  ASSERT_LT(s.PHEAD[1][1], 0.0);
  const int64_t n = s.numcells[1];
  const std::vector<double> theta(s.THETA[1], s.THETA[1] + n + 1);
  richards_solver(s, 10.0, run.err);
  for (int64_t j = 1; j < n; ++j) ASSERT_LT(std::fabs(s.THETA[1][j] - theta[j]), 1e-4) << j;
  EXPECT_NEAR(s.dtr[1], 10.0 / 3600.0 * 0.0025 / 1e-4, 1e-12);
}

}  // namespace

namespace {

// A pond that a wet column cannot take switches the surface to a head boundary within the
// sub-step, and the next interval starts from it (state 2) while the pond lasts.
TEST(RichardsColumn, PondTheColumnCannotTakeHoldsAHeadBoundary) {
  richards_run run(1);
  run.build(table_of(horizon(10, 2, 0.44), horizon(10, 2, 0.44), horizon(20, 2, 0.44)));
  run.s.h[1] = 0.05;
  richards_solver(run.s, 10.0, run.err);
  EXPECT_EQ(run.s.bound_type[1], 2);
  EXPECT_GT(run.s.infdep[1], 0.0);
  EXPECT_NEAR(run.s.h[1], 0.05 - run.s.infdep[1], 1e-12);
}

// Heads and contents agree at every node after a step, the lowest solved node included: a
// column whose lower horizon is wetter drains it, and each head lies on the Brooks-Corey curve
// θ = θr + (θs − θr)·(hb/|ψ|)^λ of its content.
TEST(RichardsColumn, EveryNodeEndsTheStepOnItsRetentionCurve) {
  richards_run run(1);
  run.build(table_of(horizon(10, 2), horizon(10, 2), horizon(10, 2, 0.3)));
  main_var_struct& s = run.s;
  const int64_t n = s.numcells[1];
  const double before = s.THETA[1][n - 1];
  richards_solver(s, 600.0, run.err);
  ASSERT_LT(s.THETA[1][n - 1], before - 1e-4);  // the lowest node drains
  for (int64_t j = 1; j <= n - 1; ++j) {
    const double psi = s.PHEAD[1][j];
    ASSERT_LT(psi, -20.0) << j;
    EXPECT_NEAR(s.THETA[1][j], 0.05 + 0.4 * std::pow(20.0 / -psi, 0.3), 1e-9) << j;
  }
}

}  // namespace

namespace {

// A table falling 5 cm inside horizon 1 (2 cm nodes, from 99.9 to 99.85 m): the water of the
// last unsaturated node (2 cm) spreads over it and the 5 cm of fall, so nodes 5..8 (the last one
// 1 cm thick, the part above the table) hold 2·θ₅/7. The thin last node that is that dry is set
// to the hydrostatic head ψ(k) − Δz(k)/2 − Δz(m) = 1 − 1 − 1 = −1 cm, and the water that takes
// comes from the aquifer (a negative release).
TEST(UnsaturatedUpdateHorizons, TableFallingInsideANodeSpreadsTheLastNodesWater) {
  horizon_column run(99.9);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  const double theta5 = s.THETA[1][5];
  const double water = run.water(1);
  const table_move moved = run.move_table(99.85);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 9);
  for (int64_t j = 1; j <= 7; ++j) EXPECT_NEAR(s.DZ[1][j], 2.0, 1e-9) << j;
  EXPECT_NEAR(s.DZ[1][8], 1.0, 1e-9);
  EXPECT_EQ(s.DZ[1][9], 2.0);
  EXPECT_EQ(s.PHEAD[1][9], 1.0);
  for (int64_t j = 5; j <= 7; ++j) EXPECT_NEAR(s.THETA[1][j], 2.0 * theta5 / 7.0, 1e-12) << j;
  EXPECT_NEAR(s.PHEAD[1][8], -1.0, 1e-9);  // the 1 cm comes from elevations in metres
  const double wet = s.THETA[1][8];
  s.THETA[1][8] = 0.0;
  unsat_theta(richards_column_views_of(s), 1, 8, s.richards_c_option);
  EXPECT_EQ(wet, s.THETA[1][8]);
  EXPECT_NEAR(moved.release, -(wet - 2.0 * theta5 / 7.0) * 1.0, 1e-9);
  EXPECT_NEAR(run.water(1) + moved.release, water, 1e-9 * water);
}

}  // namespace

namespace {

// A table rising 0.5 cm inside the last unsaturated node (99.9 -> 99.905 m) keeps the node count
// and squeezes that node's water into 1.5 cm: the excess over saturation goes to the aquifer,
// 2·θ₅ − 1.5·θs, and the heads become hydrostatic from the table node down to the clipped
// node: ψ(k) = Δz(k)/2 + Δz(5) = 2.5 cm, ψ(5) = 2.5 − 1 − 0.75 = 0.75 cm.
TEST(UnsaturatedUpdateHorizons, TableRisingInsideTheLastNodeClipsItsExcessWater) {
  horizon_column run(99.9);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  const double theta5 = s.THETA[1][5];
  ASSERT_GT(2.0 * theta5 / 1.5, 0.45);
  ASSERT_LT(s.THETA[1][4], 0.45);
  const double water = run.water(1);
  const table_move moved = run.move_table(99.905);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 6);
  EXPECT_NEAR(s.DZ[1][5], 1.5, 1e-9);
  EXPECT_EQ(s.THETA[1][5], 0.45);
  EXPECT_NEAR(moved.release, 2.0 * theta5 - 1.5 * 0.45, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][6], 2.5, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][5], 0.75, 1e-9);
  EXPECT_NEAR(run.water(1) + moved.release, water, 1e-9 * water);
}

// A table falling from above the surface to 1 cm below it leaves one node thinner than the top
// spacing: the column stays collapsed with node 1 saturated whatever it held, at head
// Δz/2 − 1 cm = 0.
TEST(UnsaturatedUpdateHorizons, TableFallingJustBelowTheSurfaceKeepsTheColumnCollapsed) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 100.05;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 1);
  s.THETA[1][1] = 0.3;  // drained since
  const table_move moved = run.move_table(99.99);
  EXPECT_EQ(moved.reset, 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.DZ[1][1], 2.0);
  EXPECT_EQ(s.THETA[1][1], 0.45);
  EXPECT_NEAR(s.PHEAD[1][1], 0.0, 1e-9);
  EXPECT_EQ(moved.release, 0.0);
}

}  // namespace

namespace {

// A table falling 2.5 cm inside horizon 1 (99.9 -> 99.875 m) leaves a 0.5 cm part-node, thinner
// than half the node above it (the old table node, 2 cm at θs): it is merged into that node,
// which becomes 2.5 cm holding its old water, θ = 2·0.45/2.5 = 0.36, over the new table node.
TEST(UnsaturatedUpdateHorizons, TableFallingAFractionOfANodeMergesTheThinPartUpward) {
  horizon_column run(99.9);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  ASSERT_EQ(s.THETA[1][6], 0.45);
  const table_move moved = run.move_table(99.875);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 7);
  for (int64_t j = 1; j <= 5; ++j) EXPECT_NEAR(s.DZ[1][j], 2.0, 1e-9) << j;
  EXPECT_NEAR(s.DZ[1][6], 2.5, 1e-9);
  EXPECT_NEAR(s.THETA[1][6], 0.36, 1e-9);
  EXPECT_EQ(s.DZ[1][7], 2.0);
  EXPECT_EQ(s.THETA[1][7], 0.45);
  EXPECT_EQ(moved.release, 0.0);
}

}  // namespace

namespace {

// A table rising from 99.0 m leaves a part-node thinner than half of the node above it: the two
// merge into one node holding both their water, θ = (Δz(m)·θ(m) + part·θ(m+1))/(Δz(m) + part),
// and the old nodes below the part, now below the table, go to the aquifer.
TEST(UnsaturatedUpdateHorizons, TableRisingToAThinPartNodeMergesItIntoTheNodeAbove) {
  const struct {
    const char* name;
    double table;  // m
    int64_t m;     // the node the part merges into
    double dz, part;
    int64_t count;                // nodes after the rise
    double table_dz, table_head;  // of the new table node
  } cases[] = {
      // Into horizon 2 (4 cm nodes) to 99.71 m: a 1 cm part-node under node 12.
      {"into horizon 2", 99.71, 12, 4.0, 1.0, 13, 4.0, 2.0},
      // To 2.5 cm below the surface: a 0.5 cm part-node 2 under the 2 cm node 1.
      {"to the second node", 99.975, 1, 2.0, 0.5, 2, 2.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    const int64_t N = s.numcells[1];
    ASSERT_EQ(N, 24);
    const double theta_m = s.THETA[1][c.m], theta_part = s.THETA[1][c.m + 1];
    double below = 0.0;
    for (int64_t j = c.m + 2; j <= N - 1; ++j) below += s.DZ[1][j] * s.THETA[1][j];
    const table_move moved = run.move_table(c.table);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], c.count);
    if (c.m > 1) {
      EXPECT_NEAR(s.DZ[1][c.m - 1], c.dz, 1e-9);  // the node above keeps its size
    }
    EXPECT_NEAR(s.DZ[1][c.m], c.dz + c.part, 1e-9);
    EXPECT_NEAR(s.THETA[1][c.m], (c.dz * theta_m + c.part * theta_part) / (c.dz + c.part), 1e-12);
    EXPECT_EQ(s.DZ[1][c.count], c.table_dz);
    EXPECT_EQ(s.PHEAD[1][c.count], c.table_head);
    // The old node's part under the new table goes to the aquifer with the nodes below it.
    EXPECT_NEAR(moved.release, below + (c.dz - c.part) * theta_part, 1e-9);
  }
}

}  // namespace

namespace {

// A pond that the saturated column takes whole in the interval's only sub-step leaves the top
// node at θs, so the next interval starts at state 3. Ks = 512 cm/h and Kr = 1 at every node, the
// pond q = 0.5 cm = Δz₀/2 puts the surface head at 0 and every head stays 0 (exactly: each face
// passes Ks). One sub-step of 3.515626 s could pass Ks·dt = 0.50000014 cm, so the pond limits the
// rate to q/dt; node 1 loses 1.4e-7 of its θ, within the 1e-6 of saturation, and takes θs again
// from its head 0. Whether the nodes below hold as much at saturation (θs 0.45) or less (0.40),
// it is the top node's saturation that decides.
TEST(RichardsColumn, PondVanishingOverASaturatedTopLeavesItPondedAtSaturation) {
  for (const double lower : {0.45, 0.40}) {
    SCOPED_TRACE(lower);
    richards_run run(1);
    run.build(table_of(horizon(1, 1, 0.45, false, 512.0),
                       horizon(10, 2, lower, false, 512.0, lower),
                       horizon(20, 2, lower, false, 512.0, lower)));
    main_var_struct& s = run.s;
    const int64_t n = s.numcells[1];
    for (int64_t j = 0; j <= n; ++j) {
      ASSERT_EQ(s.KHEAD[1][j], 1.0) << j;
      s.PHEAD[1][j] = 0.0;
    }
    const double interval = 3.515626;  // s
    s.h[1] = 0.005;
    s.bound_type[1] = 2;
    richards_solver(s, interval, run.err);
    EXPECT_NEAR(s.fav[1], 0.5 / (interval / 3600.0), 1e-9);
    EXPECT_NEAR(s.infdep[1], 0.005, 1e-15);
    EXPECT_EQ(s.THETA[1][1], 0.45);
    EXPECT_EQ(s.THETA[1][2], lower);
    EXPECT_EQ(s.h[1], 0.0);
    EXPECT_EQ(s.bound_type[1], 3);
    EXPECT_LE(s.dtr[1], 0.02);
  }
}

}  // namespace

namespace {

// Horizons of 10, 20 and 30 cm (2, 4 and 5 cm nodes over 10 cm aquifer nodes), so each horizon's
// bounds come from its own thickness: a table rising from 99.0 m to 18, 40 and 70 cm below the
// surface lies in horizon 2, horizon 3 and the aquifer; the nodes above it are 5 of 2 cm, then
// 4 cm down to 30 cm, 5 cm down to 60 cm and 10 cm below, and the table node takes the spacing of
// where the table lies.
TEST(UnsaturatedUpdateHorizons, UnequalHorizonsBoundTheSpacingByTheirOwnThickness) {
  struct row {
    double head;
    int64_t k;       // the new table node
    double spacing;  // its thickness
  };
  for (const row& r : {row{99.82, 8, 4.0}, row{99.6, 13, 5.0}, row{99.3, 18, 10.0}}) {
    SCOPED_TRACE(r.head);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.0;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(10, 2), horizon(20, 4), horizon(30, 5)));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 5 + 5 + 6 + 4 + 1);
    const double water = run.water(1);
    const table_move moved = run.move_table(r.head);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], r.k);
    for (int64_t j = 1; j < r.k; ++j) {
      const double expected = j <= 5 ? 2.0 : j <= 10 ? 4.0 : j <= 16 ? 5.0 : 10.0;
      EXPECT_NEAR(s.DZ[1][j], expected, 1e-9) << j;
    }
    EXPECT_EQ(s.DZ[1][r.k], r.spacing);
    EXPECT_EQ(s.PHEAD[1][r.k], r.spacing / 2.0);
    EXPECT_NEAR(run.water(1) + moved.release, water, 1e-9 * water);
  }
}

}  // namespace

namespace {

// A table falling from 99.9 m (horizon 1, 2 cm nodes) into horizon 2 (4 cm nodes) ends in a
// part-node x: 21.5 cm down, x = 1.5 cm under a 2 cm node, at least half of it, so the column
// keeps it (12 nodes above the 4 cm table node); 25.5 cm down, x = 1.5 cm under the first 4 cm
// node, less than half of it, so it merges into that node (5.5 cm).
TEST(UnsaturatedUpdateHorizons, PartNodeMergesOnlyWhenThinnerThanHalfTheNodeAboveIt) {
  struct row {
    double head;
    int64_t k;
    double last;   // thickness of node k − 1
    double above;  // and of node k − 2
  };
  for (const row& r : {row{99.785, 12, 1.5, 2.0}, row{99.745, 12, 5.5, 2.0}}) {
    SCOPED_TRACE(r.head);
    horizon_column run(99.9);
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 6);
    const table_move moved = run.move_table(r.head);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], r.k);
    EXPECT_NEAR(s.DZ[1][r.k - 1], r.last, 1e-9);
    EXPECT_NEAR(s.DZ[1][r.k - 2], r.above, 1e-9);
    EXPECT_EQ(s.DZ[1][r.k], 4.0);
  }
}

// A table falling from 99.96 m (two unsaturated nodes) to 99.9 m spreads the water of node 2,
// the last unsaturated one, over it and the 6 cm of fall: nodes 2..4 hold 2·θ₂/8; node 1 keeps
// its water. The last node (5), that dry, takes the hydrostatic head 1 − 1 − 2 = −2 cm.
TEST(UnsaturatedUpdateHorizons, FallSpreadsOnlyTheLastUnsaturatedNodesWater) {
  horizon_column run(99.96);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 3);
  const double theta1 = s.THETA[1][1], theta2 = s.THETA[1][2];
  const table_move moved = run.move_table(99.9);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 6);
  EXPECT_EQ(s.THETA[1][1], theta1);
  for (int64_t j = 2; j <= 4; ++j) EXPECT_NEAR(s.THETA[1][j], theta2 / 4.0, 1e-12) << j;
  EXPECT_NEAR(s.PHEAD[1][5], -2.0, 1e-9);
}

// A node merged into the one above it takes the Brooks-Corey head of its new content,
// ψ = hb·((θ − θr)/(θs − θr))^(−1/λ) (hb = −20 cm, λ = 0.3, below the junction content): the
// 2.5 cm node of a 2.5 cm fall inside horizon 1, and the 5 cm node of a rise into horizon 2.
TEST(UnsaturatedUpdateHorizons, MergedNodeTakesTheHeadOfItsNewContent) {
  struct row {
    double from, to;
    int64_t node;  // the merged node
  };
  for (const row& r : {row{99.9, 99.875, 6}, row{99.0, 99.71, 12}}) {
    SCOPED_TRACE(r.to);
    horizon_column run(r.from);
    main_var_struct& s = run.s;
    run.move_table(r.to);
    ASSERT_EQ(s.numcells[1], r.node + 1);
    const double theta = s.THETA[1][r.node];
    ASSERT_LT(theta, 0.45 * (2.0 / 0.3) / (2.0 / 0.3 + 1.0));
    EXPECT_NEAR(s.PHEAD[1][r.node], -20.0 * std::pow((theta - 0.05) / 0.4, -1.0 / 0.3),
                1e-9 * 20.0);
  }
}

}  // namespace

namespace {

// A column saturated to the surface (nodes 0 and 1 at θs, as the solver leaves a ponded top) whose
// table rises 0.5 cm inside node 2 (99.96 -> 99.965 m): node 2 is squeezed into 1.5 cm and
// clipped to θs, its excess 2·θ₂ − 1.5·θs going to the aquifer, and every head becomes
// hydrostatic from the table node up to node 1: ψ₃ = 1 + 2 + 1.5 = 4.5, ψ₂ = 4.5 − 1 − 0.75 = 2.75,
// ψ₁ = 2.75 − 0.75 − 1 = 1 cm.
TEST(UnsaturatedUpdateHorizons, TableRisingUnderASaturatedColumnMakesEveryHeadHydrostatic) {
  horizon_column run(99.96);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 3);
  s.THETA[1][0] = s.THETA[1][1] = 0.45;
  const double theta2 = s.THETA[1][2];
  ASSERT_GT(2.0 * theta2 / 1.5, 0.45);
  const table_move moved = run.move_table(99.965);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 3);
  EXPECT_NEAR(s.DZ[1][2], 1.5, 1e-9);
  EXPECT_EQ(s.THETA[1][1], 0.45);
  EXPECT_EQ(s.THETA[1][2], 0.45);
  EXPECT_NEAR(moved.release, 2.0 * theta2 - 1.5 * 0.45, 1e-12);
  EXPECT_NEAR(s.PHEAD[1][3], 4.5, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][2], 2.75, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][1], 1.0, 1e-9);
}

}  // namespace

namespace {

// A falling table leaves a part-node thinner than half of the full node above it: the part merges
// into that node, which keeps its own water over the merged thickness, θ = Δz(m)·θ(m)/(Δz(m) +
// part), and the node above it keeps its water; nothing reaches the aquifer.
TEST(UnsaturatedUpdateHorizons, PartNodeUnderTheOldTableNodeMergesIntoIt) {
  const struct {
    const char* name;
    double from, to;  // m
    int64_t before, after;
    int64_t m;  // the node the part merges into
    double dz, merged;
    double next_dz;  // the node under the merged one keeps its horizon's spacing
  } cases[] = {
      // From 99.8 m, where the table node is the first 4 cm node of horizon 2 under 2 cm nodes,
      // to 99.745 m: a 1.5 cm part under that full node, which is saturated.
      {"under the old table node", 99.8, 99.745, 11, 12, 11, 4.0, 5.5, 4.0},
      // 0.5 cm inside the table node (99.9 -> 99.895 m): the old table node's 0.5 cm part merges
      // into node 5 above it.
      {"inside the table node", 99.9, 99.895, 6, 6, 5, 2.0, 2.5, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    horizon_column run(c.from);
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], c.before);
    ASSERT_EQ(s.DZ[1][c.m], c.dz);
    const double theta_m = s.THETA[1][c.m], theta_above = s.THETA[1][c.m - 1];
    const table_move moved = run.move_table(c.to);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], c.after);
    EXPECT_NEAR(s.DZ[1][c.m], c.merged, 1e-9);
    EXPECT_NEAR(s.THETA[1][c.m], c.dz * theta_m / c.merged, 1e-12);
    EXPECT_EQ(s.THETA[1][c.m - 1], theta_above);
    EXPECT_EQ(s.DZ[1][c.m + 1], c.next_dz);
    EXPECT_EQ(moved.release, 0.0);
  }
}

// 25 cm nodes make the elevations exact: a table falling from 99.75 m (one unsaturated node) to
// 99.375 m leaves a 12.5 cm part-node, exactly half the node above it, which the column keeps:
// node 1's water spreads over nodes 1..3, 25·θ₁/62.5, and the last node, that dry, takes the
// hydrostatic head 12.5 − 12.5 − 12.5 = −12.5 cm over the 25 cm table node.
TEST(UnsaturatedUpdateHorizons, PartNodeOfExactlyHalfTheNodeAboveStays) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.75;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(100, 25), horizon(100, 25), horizon(100, 25)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 2);
  const double theta1 = s.THETA[1][1];
  const table_move moved = run.move_table(99.375);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 4);
  EXPECT_EQ(s.DZ[1][3], 12.5);
  for (int64_t j = 1; j <= 2; ++j) EXPECT_NEAR(s.THETA[1][j], 25.0 * theta1 / 62.5, 1e-12) << j;
  EXPECT_EQ(s.PHEAD[1][3], -12.5);
  EXPECT_EQ(s.DZ[1][4], 25.0);
  EXPECT_EQ(s.PHEAD[1][4], 12.5);
}

}  // namespace

namespace {

// The hydrostatic head is kept for a last node drier than 3/4 of its saturation. A table falling
// from 99.82 m (2 cm nodes of horizon 1, θs 0.45) to 99.785 m (1.5 cm into horizon 2, θs 0.2,
// θr 0.05) spreads node 9's water over nodes 9..11: 2·θ₉/5.5 ≈ 0.163, above 0.75·0.2 in node 11,
// which keeps that content and its Brooks-Corey head ψ = hb·((θ − θr)/(θs − θr))^(−1/λ).
TEST(UnsaturatedUpdateHorizons, LastNodeWetterThanThreeQuartersOfSaturationKeepsItsWater) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.82;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), "10 0.2 0.05 0.15 0.1 0.15 20 0.3 20 4\n", horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 10);
  const double spread = 2.0 * s.THETA[1][9] / 5.5;
  ASSERT_GT(spread, 0.75 * 0.2);
  const table_move moved = run.move_table(99.785);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 12);
  EXPECT_NEAR(s.DZ[1][11], 1.5, 1e-9);
  for (int64_t j = 9; j <= 11; ++j) EXPECT_NEAR(s.THETA[1][j], spread, 1e-12) << j;
  EXPECT_NEAR(s.PHEAD[1][11], -20.0 * std::pow((spread - 0.05) / 0.15, -1.0 / 0.3), 1e-9 * 20.0);
  EXPECT_EQ(moved.release, 0.0);
}

}  // namespace

namespace {

// A table falling 60 cm inside the aquifer nodes (1 m thick, horizon-3 soil with hb = −5 cm):
// from 98.7 m, under a full aquifer node 16 whose water spreads over its 100 cm and the 60 cm of
// fall, θ = 100·θ₁₆/160, to 98.1 m. The last node (17, 60 cm) below 3/4 of saturation takes the
// hydrostatic head ψ(k) − Δz(k)/2 − Δz(17) = 50 − 50 − 60 = −60 cm only when its own head is
// lower: with θ₁₆ = 0.41 it stays at ψ = hb·((θ − θr)/(θs − θr))^(−1/λ) ≈ −45 cm, with θ₁₆ = 0.34
// (ψ ≈ −100 cm) it is raised to −60 cm, taking its content there from the aquifer.
TEST(UnsaturatedUpdateHorizons, DryLastNodeIsRaisedOnlyToTheHydrostaticHead) {
  const auto theta_at = [](double psi) { return 0.05 + 0.4 * std::pow(-5.0 / psi, 0.3); };
  const auto head_at = [](double theta) {
    return -5.0 * std::pow((theta - 0.05) / 0.4, -1.0 / 0.3);
  };
  for (const double theta16 : {0.41, 0.34}) {
    SCOPED_TRACE(theta16);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.aquifer_delta_z = 1.0;
    run.s.elevgw[1] = 98.7;
    run.build(table_of(horizon(10, 2), horizon(10, 2), "10 0.45 0.05 0.2 0.1 0.3 10 0.3 5 2\n"));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 17);
    ASSERT_EQ(s.DZ[1][16], 100.0);
    ASSERT_GT(s.numtot[1], 17);
    s.THETA[1][16] = theta16;
    const double spread = 100.0 * theta16 / 160.0;
    const table_move moved = run.move_table(98.1);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], 18);
    EXPECT_NEAR(s.DZ[1][17], 60.0, 1e-9);
    EXPECT_NEAR(s.THETA[1][16], spread, 1e-12);
    const double own = head_at(spread);
    if (own >= -60.0) {
      ASSERT_GT(own, -50.0);
      EXPECT_NEAR(s.PHEAD[1][17], own, 1e-9 * 60.0);
      EXPECT_NEAR(s.THETA[1][17], spread, 1e-12);
      EXPECT_EQ(moved.release, 0.0);
    } else {
      ASSERT_LT(own, -90.0);
      EXPECT_NEAR(s.PHEAD[1][17], -60.0, 1e-9);
      EXPECT_NEAR(s.THETA[1][17], theta_at(-60.0), 1e-12);
      EXPECT_NEAR(moved.release, -60.0 * (theta_at(-60.0) - spread), 1e-9);
    }
  }
}

}  // namespace

namespace {

// The water a dry last node takes at its hydrostatic head comes from the aquifer only while that
// node lies above the solver's node limit: the fall of 60 cm inside 1 m aquifer nodes (above,
// θ₁₆ = 0.34) raises node 17 to −60 cm; with limit 18 the release is −60·(θ(−60) − 100·θ₁₆/160),
// with limit 17 (the node itself) it is 0.
TEST(UnsaturatedUpdateHorizons, DryLastNodeBooksItsWaterOnlyAboveTheNodeLimit) {
  for (const int64_t limit : {18, 17}) {
    SCOPED_TRACE(limit);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.aquifer_delta_z = 1.0;
    run.s.elevgw[1] = 98.7;
    run.build(table_of(horizon(10, 2), horizon(10, 2), "10 0.45 0.05 0.2 0.1 0.3 10 0.3 5 2\n"));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 17);
    s.THETA[1][16] = 0.34;
    const double spread = 100.0 * 0.34 / 160.0;
    int64_t code[2] = {0, 1};
    int64_t node_limit[2] = {0, limit};
    double release[2] = {};
    int64_t reset[2] = {};
    s.elevgw[1] = 98.1;
    update_unsat(s, 1, s.elevgw, code, node_limit, release, reset, run.err);
    ASSERT_EQ(s.numcells[1], 18);
    const double raised = 0.05 + 0.4 * std::pow(5.0 / 60.0, 0.3);
    EXPECT_NEAR(s.THETA[1][17], raised, 1e-12);
    EXPECT_NEAR(release[1], limit > 17 ? -60.0 * (raised - spread) : 0.0, 1e-9);
  }
}

}  // namespace

namespace {

// Moves in turn keep the column whole: a rise to 2.5 cm below the surface merges node 2 into a
// 2.5 cm node 1; a fall to 99.6 m (the top of horizon 3) then rebuilds the horizon nodes from
// 2 cm again, so the unsaturated nodes reach exactly 40 cm down.
TEST(UnsaturatedUpdateHorizons, FallAfterAMergeRebuildsTheTopNodeAtItsSpacing) {
  horizon_column run(99.0);
  main_var_struct& s = run.s;
  run.move_table(99.975);
  ASSERT_EQ(s.numcells[1], 2);
  ASSERT_NEAR(s.DZ[1][1], 2.5, 1e-9);
  const table_move fall = run.move_table(99.6);
  EXPECT_EQ(fall.reset, 0);
  ASSERT_EQ(s.numcells[1], 10 + 5 + 1);
  double depth = 0.0;
  for (int64_t j = 1; j < s.numcells[1]; ++j) {
    EXPECT_NEAR(s.DZ[1][j], j <= 10 ? 2.0 : 4.0, 1e-9) << j;
    depth += s.DZ[1][j];
  }
  EXPECT_NEAR(depth, 40.0, 1e-9);
}

// A table below the aquifer bottom (96.95 m): the 10 cm aquifer nodes go on to the first node
// reaching below the bottom, 310 cm down, and the table node's head is the depth of the table
// below the centre of a node ending at the bottom, (96.95 − 0.05 − 96.5)·100 = 40 cm. The last
// node, dry after the fall, is raised to the hydrostatic 40 − 5 − 10 = 25 cm, saturated and
// clipped, which leaves the table node at 5 + 10 = 15 cm; once it has drained (θ 0.3), a table
// 10 cm lower keeps the nodes and the table node takes (96.95 − 0.05 − 96.4)·100 = 50 cm.
TEST(UnsaturatedUpdateHorizons, TableBelowTheAquiferBottomHangsTheLastNodeAboveIt) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.0;
  run.s.bottom_elev[1] = 96.95;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  const table_move moved = run.move_table(96.5);
  EXPECT_EQ(moved.reset, 0);
  const int64_t k = s.numcells[1];
  ASSERT_EQ(k, 10 + 5 + 4 + 25 + 1);
  double depth = 0.0;
  for (int64_t j = 1; j < k; ++j) depth += s.DZ[1][j];
  EXPECT_NEAR(depth, 310.0, 1e-9);
  EXPECT_EQ(s.DZ[1][k], 10.0);
  EXPECT_EQ(s.THETA[1][k - 1], 0.45);
  EXPECT_NEAR(s.PHEAD[1][k], 15.0, 1e-9);
  s.THETA[1][k - 1] = 0.3;
  run.move_table(96.4);
  ASSERT_EQ(s.numcells[1], k);
  EXPECT_NEAR(s.PHEAD[1][k], 50.0, 1e-9);
}

// A part-node under 1/10000 of the spacing (0.00015 cm of 2 cm) is added to the node above it,
// down to node 1, which keeps its content; one over it (0.00025 cm) is merged into that node by
// the thin-node check, which mixes their contents: (2·θ₅ + 0.00025·θ₆)/2.00025.
TEST(UnsaturatedUpdateHorizons, PartNodeUnderATenThousandthOfTheSpacingJoinsTheNodeAbove) {
  struct row {
    double depth;  // cm of the new table below the surface
    int64_t k;
    double part;  // of the node below k − 1 mixed into it
  };
  for (const row& r : {row{10.00015, 6, 0.0}, row{2.00015, 2, 0.0}, row{10.00025, 6, 0.00025}}) {
    SCOPED_TRACE(r.depth);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    const double above = s.THETA[1][r.k - 1], below = s.THETA[1][r.k];
    ASSERT_GT(std::fabs(below - above), 1e-4);
    const table_move moved = run.move_table(100.0 - r.depth / 100.0);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], r.k);
    const double part = r.part > 0.0 ? r.part : 0.00015;
    EXPECT_NEAR(s.DZ[1][r.k - 1], 2.0 + part, 1e-9);
    EXPECT_NEAR(s.THETA[1][r.k - 1], (2.0 * above + r.part * below) / (2.0 + r.part), 1e-12);
    EXPECT_EQ(s.DZ[1][r.k], 2.0);
  }
}

}  // namespace

namespace {

// A table rising from 99.0 m to a part-node thinner than half the node above it, where the node
// sizes change (2 cm horizon 1 over 4 cm horizon 2): 0.5 cm under the last 2 cm node (99.795 m)
// or 1.5 cm under the first 4 cm node (99.745 m). The part merges into that node, which holds
// both their water, θ = (Δz·θ + part·θ_part)/(Δz + part), over the 4 cm table node.
TEST(UnsaturatedUpdateHorizons, RiseToAThinPartAtAHorizonBoundaryMergesItIntoTheNodeAbove) {
  struct row {
    double head;
    int64_t node;  // the merged node
    double dz;     // its thickness before the merge
    double part;
  };
  for (const row& r : {row{99.795, 10, 2.0, 0.5}, row{99.745, 11, 4.0, 1.5}}) {
    SCOPED_TRACE(r.head);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    const double upper = s.THETA[1][r.node], lower = s.THETA[1][r.node + 1];
    const table_move moved = run.move_table(r.head);
    EXPECT_EQ(moved.reset, 0);
    ASSERT_EQ(s.numcells[1], r.node + 1);
    EXPECT_NEAR(s.DZ[1][r.node], r.dz + r.part, 1e-9);
    EXPECT_NEAR(s.THETA[1][r.node], (r.dz * upper + r.part * lower) / (r.dz + r.part), 1e-12);
    EXPECT_NEAR(s.DZ[1][r.node - 1], 2.0, 1e-9);
    EXPECT_EQ(s.DZ[1][r.node + 1], 4.0);
  }
}

// A top horizon of one node (2 cm, θs 0.45) over a horizon of θs 0.3: a table rising to 1 cm
// below the surface collapses the column, and node 1 takes its own θs.
TEST(UnsaturatedUpdateHorizons, CollapsedTopNodeTakesItsOwnSaturation) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.0;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(2, 2), "10 0.3 0.05 0.2 0.1 0.25 38 0.3 20 2\n", horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.THETAS[1][2], 0.3);
  const table_move moved = run.move_table(99.99);
  EXPECT_EQ(moved.reset, 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.THETA[1][1], 0.45);
}

}  // namespace

namespace {

// A table rising exactly to a horizon's bottom (20, 40, 60 cm down) lies in the horizon below, so
// its node takes that horizon's spacing (4 cm, 5 cm, the aquifer's 10 cm); one exactly at the
// surface collapses the column with no release.
TEST(UnsaturatedUpdateHorizons, TableAtAHorizonBottomTakesTheSpacingBelowIt) {
  struct row {
    double head;
    int64_t k;
    double spacing;
  };
  for (const row& r :
       {row{99.8, 11, 4.0}, row{99.6, 16, 5.0}, row{99.4, 20, 10.0}, row{100.0, 1, 2.0}}) {
    SCOPED_TRACE(r.head);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    const table_move moved = run.move_table(r.head);
    EXPECT_EQ(moved.reset, r.k == 1 ? 1 : 0);
    ASSERT_EQ(s.numcells[1], r.k);
    EXPECT_EQ(s.DZ[1][r.k], r.spacing);
    EXPECT_EQ(s.PHEAD[1][r.k], r.spacing / 2.0);
    if (r.k == 1) {
      EXPECT_EQ(moved.release, 0.0);
    }
  }
}

// A column collapsed under a table above the surface (node 1 and its surface image at θs) whose
// table falls to 10 cm down spreads the water of the image node, 2 cm at θs, over it and the
// fall: θ = 2·0.45/12 in nodes 1..4 above the dry last node.
TEST(UnsaturatedUpdateHorizons, CollapsedColumnSpreadsItsSaturatedTopWhenTheTableFalls) {
  horizon_column run(100.05);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 1);
  s.THETA[1][0] = s.THETA[1][1];  // the solver's surface image
  ASSERT_EQ(s.THETA[1][0], 0.45);
  const table_move moved = run.move_table(99.9);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 6);
  for (int64_t j = 1; j <= 4; ++j) EXPECT_NEAR(s.THETA[1][j], 2.0 * 0.45 / 12.0, 1e-12) << j;
}

// A column whose second node is 4 cm (one 2 cm node in horizon 1) collapses under a table 30 cm
// above the surface to a 2 cm node 1 at head 2/2 + 30 cm.
TEST(UnsaturatedUpdateHorizons, CollapseHeadComesFromTheTopNodesOwnThickness) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.0;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(2, 2), horizon(40, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.DZ[1][2], 4.0);
  const table_move moved = run.move_table(100.3);
  EXPECT_EQ(moved.reset, 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.DZ[1][1], 2.0);
  EXPECT_NEAR(s.PHEAD[1][1], 1.0 + 30.0, 1e-9);
}

}  // namespace

namespace {

// A collapsed column (table above the surface) whose table falls to exactly one 25 cm node down
// keeps that node whole over the new table node: its head is hydrostatic, 12.5 − 12.5 − 12.5 =
// −12.5 cm, its content θr + (θs − θr)·(hb/ψ)^λ (hb = −2 cm, λ = 0.3) and that water comes from
// the aquifer (release −25·θ).
TEST(UnsaturatedUpdateHorizons,
     TableFallingOneWholeNodeUnderACollapsedColumnDrainsItHydrostatically) {
  const std::string soil = "10 0.45 0.05 0.2 0.1 0.3 100 0.3 2 25\n";
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 100.05;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(soil, soil, soil));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 1);
  const table_move moved = run.move_table(99.75);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 2);
  EXPECT_EQ(s.DZ[1][1], 25.0);
  EXPECT_NEAR(s.PHEAD[1][1], -12.5, 1e-9);
  const double theta = 0.05 + 0.4 * std::pow(2.0 / 12.5, 0.3);
  EXPECT_NEAR(s.THETA[1][1], theta, 1e-12);
  EXPECT_NEAR(moved.release, -25.0 * theta, 1e-9);
  EXPECT_EQ(s.DZ[1][2], 25.0);
  EXPECT_EQ(s.PHEAD[1][2], 12.5);
}

}  // namespace

namespace {

// Horizons saturating at 0.45, 0.40 and 0.35: the table node takes the saturation of the horizon
// the table lies in (the aquifer nodes that of horizon 3). A table 53 cm down, 3 cm into a 5 cm
// node of horizon 3, keeps that part-node, the column reaching exactly 53 cm.
TEST(UnsaturatedUpdateHorizons, TableNodeTakesTheSaturationOfItsHorizon) {
  struct row {
    double head;
    double saturated;
  };
  for (const row& r :
       {row{99.9, 0.45}, row{99.7, 0.40}, row{99.5, 0.35}, row{99.47, 0.35}, row{99.2, 0.35}}) {
    SCOPED_TRACE(r.head);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.0;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(20, 2), "10 0.40 0.05 0.2 0.1 0.3 20 0.3 20 4\n",
                       "10 0.35 0.05 0.2 0.1 0.3 20 0.3 20 5\n"));
    main_var_struct& s = run.s;
    const table_move moved = run.move_table(r.head);
    EXPECT_EQ(moved.reset, 0);
    const int64_t k = s.numcells[1];
    EXPECT_EQ(s.THETA[1][k], r.saturated);
    double depth = 0.0;
    for (int64_t j = 1; j < k; ++j) depth += s.DZ[1][j];
    EXPECT_NEAR(depth, (100.0 - r.head) * 100.0, 1e-9);
  }
}

// A table rising to 1e-5 cm below the surface leaves a first node far thinner than 1/10000 of
// its spacing; with no node above to take it, it stays and the column collapses.
TEST(UnsaturatedUpdateHorizons, HairThinFirstNodeCollapsesTheColumn) {
  horizon_column run(99.0);
  main_var_struct& s = run.s;
  const table_move moved = run.move_table(100.0 - 1e-7);
  EXPECT_EQ(moved.reset, 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.DZ[1][1], 2.0);
}

// A table 1 cm below the surface (node 1 cut to 1 cm) falling 0.5 cm: node 1 becomes 1.5 cm
// holding its water, θ₁·1/1.5, still thinner than the 2 cm spacing, so the column collapses and
// releases that water, θ₁·1 cm.
TEST(UnsaturatedUpdateHorizons, ThinTopNodeKeepsItsWaterWhenTheTableMovesInsideIt) {
  horizon_column run(99.99);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 2);
  ASSERT_NEAR(s.DZ[1][1], 1.0, 1e-9);
  const double theta1 = s.THETA[1][1];
  const table_move moved = run.move_table(99.985);
  EXPECT_EQ(moved.reset, 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_NEAR(moved.release, 1.0 * theta1, 1e-12);
}

// A one-node top horizon (2 cm, θs 0.45) over 1 cm nodes of θs 0.3, collapsed under a table
// above the surface. A fall to 1 cm down keeps it collapsed at node 1's own θs; a fall to exactly
// the horizon's bottom keeps node 1 whole over a 1 cm table node: ψ₁ = 0.5 − 0.5 − 1 = −1 cm.
TEST(UnsaturatedUpdateHorizons, FallUnderACollapsedColumnUsesTheTopNodesOwnValues) {
  for (const double head : {99.99, 99.98}) {
    SCOPED_TRACE(head);
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 100.05;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(2, 2), "10 0.3 0.05 0.2 0.1 0.25 38 0.3 20 1\n", horizon(20, 5)));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 1);
    const table_move moved = run.move_table(head);
    if (head > 99.985) {
      EXPECT_EQ(moved.reset, 1);
      EXPECT_EQ(s.numcells[1], 1);
      EXPECT_EQ(s.THETA[1][1], 0.45);
    } else {
      EXPECT_EQ(moved.reset, 0);
      ASSERT_EQ(s.numcells[1], 2);
      EXPECT_EQ(s.DZ[1][2], 1.0);
      EXPECT_NEAR(s.PHEAD[1][1], -1.0, 1e-9);
    }
  }
}

}  // namespace

namespace {

// A cell on a fixed-head overland boundary (boundary switch on, type 2) keeps its pond: what the
// column takes is booked into the boundary volume, infiltrated depth × cell area (100 m²).
TEST(RichardsColumn, BoundaryCellKeepsItsPondAndBooksWhatTheColumnTakes) {
  richards_run run(1);
  run.build(table_of(horizon(10, 2), horizon(10, 2), horizon(20, 2)));
  main_var_struct& s = run.s;
  std::vector<long> type = {0, 2};
  s.ov_boundary = 1;
  s.boundary_type = type.data();
  s.h[1] = 0.01;
  s.bound_type[1] = 2;
  richards_solver(s, 60.0, run.err);
  s.boundary_type = nullptr;
  ASSERT_GT(s.infdep[1], 0.0);
  EXPECT_EQ(s.h[1], 0.01);
  EXPECT_NEAR(s.ov_bdy_head_in, s.infdep[1] * 100.0, 1e-12);
}

}  // namespace

namespace {

// A table falling 15.5 cm from 99.9 m (6 nodes of 2 cm) to 99.745 m ends in a 1.5 cm part-node
// under a 4 cm node that the old column did not have. The nodes from the old column's last
// unsaturated node down take its water spread over the fall, 2 θ5 / 17.5, the part joins the
// node above, and the column's water plus the release is the old column's water, whatever the
// work rows held from another cell's call.
TEST(UnsaturatedUpdateHorizons, FallPastTheOldColumnIntoAThinPartSpreadsTheLastNodesWater) {
  std::vector<double> first;
  for (const double stale : {0.0, 5.5}) {
    SCOPED_TRACE(stale);
    horizon_column run(99.9);
    main_var_struct& s = run.s;
    ASSERT_EQ(s.numcells[1], 6);
    for (int64_t j = 7; j < s.richards_max_nodes; ++j) {
      s.DZOLD[j] = stale;
      s.THETAOLD[j] = stale;
      s.THETA[1][j] = stale;
    }
    double old_water = 0.0;
    for (int64_t j = 1; j <= 5; ++j) old_water += s.DZ[1][j] * s.THETA[1][j];
    const double spread = 2.0 * s.THETA[1][5] / 17.5;
    const table_move moved = run.move_table(99.745);
    ASSERT_EQ(s.numcells[1], 12);
    EXPECT_NEAR(s.DZ[1][11], 5.5, 1e-9);
    double water = 0.0;
    std::vector<double> column;
    for (int64_t j = 1; j <= 11; ++j) {
      water += s.DZ[1][j] * s.THETA[1][j];
      column.push_back(s.THETA[1][j]);
      EXPECT_GE(s.THETA[1][j], s.THETAR[1][j]) << j;
    }
    for (int64_t j = 5; j <= 10; ++j) EXPECT_NEAR(s.THETA[1][j], spread, 1e-12) << j;
    EXPECT_NEAR(water + moved.release, old_water, 1e-12);
    if (first.empty()) {
      first = column;
    } else {
      EXPECT_EQ(column, first);
    }
  }
}

}  // namespace

namespace {

// Roots take from each root-zone node in proportion to its water stress: nothing at or below
// the wilting point (0.1), (theta - 0.1) / (0.3 - 0.1) up to field capacity, fully above it.
TEST(RichardsColumn, RootExtractionFollowsTheWaterStressOfEachNode) {
  // A 20 cm root zone of 2 cm nodes, 10 cm at `upper` over 10 cm at `lower`; one 10 s step of
  // a 1e-5 cm/s demand (1e-4 cm) takes 1e-4 (10 s_upper + 10 s_lower) / 20 cm, the stresses
  // taken from the contents at the step's start. A long-term run takes nothing while it rains.
  const struct {
    double upper, lower;
    double taken;  // cm
    double rain = 0.0;
  } cases[] = {
      {0.25, 0.08, 1e-4 * (10 * 0.75 + 10 * 0.0) / 20},  // 3.75e-5
      {0.35, 0.20, 1e-4 * (10 * 1.0 + 10 * 0.5) / 20},   // 7.5e-5
      {0.08, 0.07, 0.0},
      {0.25, 0.08, 0.0, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upper);
    richards_run run(1);
    run.s.long_term = 1;
    run.build(table_of(horizon(10, 2, c.upper), horizon(10, 2, c.lower), horizon(20, 2, 0.25)));
    main_var_struct& s = run.s;
    s.pot_et[1] = 1e-5;   // cm/s
    s.pot_aet[1] = 1e-5;  // cm/s
    s.ri[1] = c.rain;
    const double water = run.water(1);
    const double et = richards_solver(s, 10.0, run.err);
    EXPECT_NEAR(et * 100.0, c.taken, 1e-12);
    EXPECT_NEAR(run.water(1) - water, -c.taken - s.bottomfav[1], 1e-9);
  }
}

// A pond of 5e-5 cm that a 1e-4 cm evaporation demand dries halfway through the 10 s sub-step
// leaves a ponded surface (state 2) to root extraction under a flux boundary: the second half of
// the step takes 0.36 cm/h from the 2 cm root zone of node 1. Such a surface iterates up to 5
// times whatever richards_iter_max says; a flux surface (state 1) keeps the limit of 1.
// On a column of one solved node over a bottom node that copies it (θ 0.38, Ks 10 cm/h, 2 cm),
// the bottom face passes Kr·Ks and the top face the extraction, so each iteration is
//   θ⁽ᵏ⁾ = θ⁰ + (S − Kr(θ⁽ᵏ⁻¹⁾)·Ks/Δz)·dt,  S = −0.5·0.36/2 cm/h per cm,
// with Brooks-Corey Kr = Se^(3 + 2/λ), ψ = hb·Se^(−1/λ) (λ 0.3, hb −20 cm, θr 0.05, θs 0.45),
// restarted from θ⁰ until the head changes by at most 0.1 % between iterations.
TEST(RichardsColumn, PondedSurfaceUnderRootExtractionIteratesFiveTimesWhateverTheLimit) {
  const double dt = 10.0 / 3600.0;
  const double theta0 = 0.38;
  const double source = -0.5 * 0.36 / 2.0;
  const auto se = [](double theta) { return (theta - 0.05) / 0.4; };
  const auto kr = [&](double theta) { return std::pow(se(theta), 3.0 + 2.0 / 0.3); };
  const auto head = [&](double theta) { return -20.0 * std::pow(se(theta), -1.0 / 0.3); };
  const auto iterated = [&](int limit) {
    double theta = theta0;
    double previous = head(theta0);
    for (int k = 1; k <= limit; ++k) {
      const double conductivity = kr(theta);
      theta = theta0 + (source - conductivity * 10.0 / 2.0) * dt;
      const double residual = 100.0 * (head(theta) - previous) / head(theta);
      previous = head(theta);
      if (residual <= 0.1) break;
    }
    return theta;
  };
  const double once = iterated(1);
  const double converged = iterated(5);
  ASSERT_GT(std::fabs(converged - once), 1e-5);

  const struct {
    int64_t state;
    int64_t iter_max;
    double theta1;
  } cases[] = {{2, 1, converged}, {2, 5, converged}, {1, 1, once}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state * 10 + c.iter_max);
    richards_run run(1);
    run.s.long_term = 1;
    run.s.richards_iter_max = c.iter_max;
    run.s.root_depth[1] = 0.02;
    run.build(table_of(horizon(10, 2, theta0), horizon(10, 2, theta0), horizon(20, 2, theta0)));
    main_var_struct& s = run.s;
    s.numcells[1] = 2;
    s.bound_type[1] = c.state;
    s.h[1] = 5e-7;
    s.pot_et[1] = 1e-5;   // cm/s
    s.pot_aet[1] = 1e-4;  // cm/s
    const double et = richards_solver(s, 10.0, run.err);
    EXPECT_NEAR(s.THETA[1][1], c.theta1, 1e-12);
    EXPECT_NEAR(et * 100.0, 5e-5 - 2.0 * source * dt, 1e-15);
    EXPECT_EQ(s.h[1], 0.0);
    EXPECT_EQ(s.bound_type[1], 1);
  }
}

}  // namespace

namespace {

// Face conductivities between unlike nodes, from the start state of one 10 s sub-step solved
// once: horizon 1 at θ 0.2 over horizons at θ 0.3, one Ks of 10 cm/h, λ = 0.3, so
// Kr = Se^(3 + 2/λ) = Se^9.6667 with Se = (θ − 0.05)/0.4:
//   Kr(0.2) = 0.375^9.6667 = 7.62610e-5,  Kr(0.3) = 0.625^9.6667 = 1.063751e-2.
// The face above node 11, the first of horizon 2, passes under the geometric mean
//   √(7.62610e-5 · 1.063751e-2) · 10 = 9.006814e-3 cm/h,
// under the arithmetic mean weighted w = 0.25 towards the upper node
//   (0.75 · 1.063751e-2 + 0.25 · 7.62610e-5) · 10 = 7.997201e-2 cm/h;
// a face inside horizon 1 passes Kr(0.2) · 10 = 7.62610e-4 cm/h under both.
TEST(RichardsColumn, FaceBetweenUnlikeNodesTakesTheChosenMeanOfTheirConductivities) {
  struct mean_case {
    int64_t option;
    double horizon_face;  // cm/h
  };
  for (const mean_case& c : {mean_case{2, 9.006814e-3}, mean_case{1, 7.997201e-2}}) {
    SCOPED_TRACE(c.option);
    richards_run run(1);
    run.s.richards_k_option = c.option;
    run.s.richards_weight = 0.25;
    run.s.richards_iter_max = 1;
    run.build(table_of(horizon(20, 2), horizon(20, 2, 0.3), horizon(20, 2, 0.3)));
    main_var_struct& s = run.s;
    ASSERT_EQ(s.THETA[1][10], 0.2);
    ASSERT_EQ(s.THETA[1][11], 0.3);
    richards_solver(s, 10.0, run.err);
    EXPECT_NEAR(s.KRINTER[11], c.horizon_face, 1e-6 * c.horizon_face);
    EXPECT_NEAR(s.KRINTER[5], 7.62610e-4, 1e-5 * 7.62610e-4);
  }
}

// Under a 1 m pond the two 2 cm top nodes, near saturation (θ 0.449), and the first of the drier
// soil below them (θ 0.2) fill up within one 5 s sub-step. After the solve a node that is
// saturated or has a saturated neighbour keeps its solved head and takes its content from it; a
// node whose neighbours are all unsaturated keeps the content the fluxes leave and takes its head
// from it. So node 4, under the saturated node 3, ends with heads that give back the Darcy flux of
// its upper face, F₄ = K₄·(1 − (ψ₄ − ψ₃)/2), and node 5 holds θ₅ + (F₅ − F₆)/Δz₅·dt.
TEST(RichardsColumn, NodeUnderASaturatedNodeKeepsItsSolvedHead) {
  richards_run run(1);
  run.build(table_of(horizon(4, 2, 0.449), horizon(10, 2), horizon(20, 2)));
  main_var_struct& s = run.s;
  const double theta5 = s.THETA[1][5];
  s.h[1] = 1.0;
  s.bound_type[1] = 2;
  const double dt = 5.0 / 3600.0;
  richards_solver(s, 5.0, run.err);
  const double* F = s.WATFLUX[1];
  const double* psi = s.PHEAD[1];
  ASSERT_EQ(s.THETA[1][3], 0.45);
  ASSERT_LT(s.THETA[1][4], 0.45);
  ASSERT_LT(s.THETA[1][5], 0.45);
  ASSERT_GT(F[4], 0.0);
  EXPECT_NEAR(F[4], s.KRINTER[4] * (1.0 - (psi[4] - psi[3]) / 2.0), 1e-9 * F[4]);
  EXPECT_NEAR(s.THETA[1][5], theta5 + (F[5] - F[6]) / 2.0 * dt, 1e-12);
}

}  // namespace

namespace {

// A table rising 1.2 cm inside the last unsaturated node (99.9 -> 99.912 m) keeps the node count
// and leaves that node (θ 0.3, under one of 0.15) 0.8 cm thick holding its 2 cm of water,
// 2.5·0.3 = 0.75, saturated: its head is
// hydrostatic, Δz/2 = 0.4 cm, and the table node's Δz₅/2 + ψ₅ + D/2 = 0.4 + 0.4 + 1 = 1.8 cm.
// Thinner than half the 2 cm node above it, it merges into that node, which then holds the water
// of both in 2.8 cm, (2·0.15 + 2·0.3)/2.8 = 0.3214, and the new table node 5 keeps the 1.8 cm.
TEST(UnsaturatedUpdateHorizons, SaturatedThinNodeMergedAfterARiseLeavesItsHeadToTheTableNode) {
  horizon_column run(99.9);
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  s.THETA[1][4] = 0.15;                                  // drained since
  s.THETA[1][5] = 0.3;                                   // 2.5·0.3 = 0.75, saturated once squeezed
  const double merged = (2.0 * 0.15 + 2.0 * 0.3) / 2.8;  // 0.3214
  const double water = run.water(1);
  const table_move moved = run.move_table(99.912);
  EXPECT_EQ(moved.reset, 0);
  ASSERT_EQ(s.numcells[1], 5);
  EXPECT_NEAR(s.DZ[1][4], 2.8, 1e-9);
  EXPECT_NEAR(s.THETA[1][4], merged, 1e-12);
  EXPECT_EQ(s.DZ[1][5], 2.0);
  EXPECT_EQ(s.THETA[1][5], 0.45);
  EXPECT_NEAR(s.PHEAD[1][5], 1.8, 1e-9);
  EXPECT_EQ(moved.release, 0.0);
  EXPECT_NEAR(run.water(1), water, 1e-9 * water);
}

}  // namespace

namespace {

// A thin horizon 2 (one 1 cm node, θs 0.15) between horizons of θs 0.45. The table falls 2.1 cm,
// from 99.805 m (node 10 cut to 1.5 cm above it) to 99.784 m, past horizon 2 into horizon 3: the
// water of node 10 spreads over nodes 10..12 (2, 1 and 0.6 cm), 1.5·θ₁₀/(1.5 + 2.1) each, which
// saturates only node 11: its head is hydrostatic, Δz/2 = 0.5 cm, and the table node's
// 0.5 + 0.5 + Δz₁₂/2 = 1.3 cm. Node 12, that dry, takes the hydrostatic head 1 − 1 − 0.6 = −0.6 cm,
// just short of saturation, so the saturated run the table node's head is rebuilt from does not
// reach node 11.
TEST(UnsaturatedUpdateHorizons, SpreadSaturatingAThinHorizonGivesTheTableNodeItsHead) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.805;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), horizon(1, 1, 0.1, false, 10.0, 0.15), horizon(20, 2)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 11);
  ASSERT_NEAR(s.DZ[1][10], 1.5, 1e-9);
  const double spread = 1.5 * s.THETA[1][10] / 3.6;
  ASSERT_GE(spread, 0.15);
  const double water = run.water(1);
  const table_move moved = run.move_table(99.784);
  ASSERT_EQ(s.numcells[1], 13);
  EXPECT_NEAR(s.DZ[1][12], 0.6, 1e-9);
  EXPECT_NEAR(s.THETA[1][10], spread, 1e-12);
  EXPECT_NEAR(s.PHEAD[1][11], 0.5, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][12], -0.6, 1e-9);
  ASSERT_LT(s.THETA[1][12], 0.45);
  EXPECT_NEAR(s.PHEAD[1][13], 1.3, 1e-9);
  EXPECT_NEAR(run.water(1) + moved.release, water, 1e-9 * water);
}

}  // namespace
namespace {

// A pond of 1.2 mm over a 0.2 cm top node and a saturated column (Ks 100 cm/h, state 2): the face
// could take more than the pond, so the step is supply-limited and the top node drains to θr
// while its solved head is the pond's 0.12 − 0.2/2 = 0.02 cm. Its head is then taken from its own
// (residual) content, which leaves it unchanged, and every saturated node below keeps the pond's
// head: at positive heads Kr = 1 and a uniform head solves the column.
TEST(RichardsColumn, SupplyLimitedStepLeavesEverySaturatedNodeAtThePondsHead) {
  richards_run run(1);
  run.build(table_of(horizon(0.4, 0.2, 0.4, false, 100.0), horizon(10, 2, 0.45, false, 100.0),
                     horizon(20, 2, 0.45, false, 100.0)));
  main_var_struct& s = run.s;
  s.h[1] = 0.0012;
  s.bound_type[1] = 2;
  s.dtr[1] = 0.01;
  richards_solver(s, 36.0, run.err);
  EXPECT_DOUBLE_EQ(s.h[1], 0.0);
  EXPECT_DOUBLE_EQ(s.THETA[1][1], 0.05);
  EXPECT_NEAR(s.fav[1], 0.12 / 0.01, 1e-9);  // the pond over the 36 s step, cm/h
  for (int64_t j = 1; j < s.numcells[1]; ++j) {
    EXPECT_NEAR(s.PHEAD[1][j], 0.02, 1e-12) << j;
    if (j > 1) {
      EXPECT_DOUBLE_EQ(s.THETA[1][j], 0.45) << j;
    }
  }
}

}  // namespace

namespace {

// A table rising from 99.0 m to inside a node leaves that node's upper part above the table and
// puts its lower part under it: the lower part's water joins the aquifer with the whole nodes
// under it, so the column's water plus the release is what the column held. The part node
// keeps its moisture content.
TEST(UnsaturatedUpdateHorizons, TableRisingInsideANodeReleasesTheWaterOfThePartUnderIt) {
  const struct {
    double head;   // m
    double part;   // cm of the node left above the table
    double whole;  // cm of that node before the rise
  } cases[] = {
      {99.925, 1.5, 2.0},  // horizon 1
      {99.655, 2.5, 4.0},  // horizon 2
      {99.47, 3.0, 5.0},   // horizon 3
      {99.24, 6.0, 10.0},  // aquifer nodes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    horizon_column run(99.0);
    main_var_struct& s = run.s;
    const double water = run.water(1);
    const int64_t before = s.numcells[1];
    const std::vector<double> theta(s.THETA[1], s.THETA[1] + before + 1);
    const std::vector<double> dz(s.DZ[1], s.DZ[1] + before + 1);
    const table_move moved = run.move_table(c.head);
    EXPECT_EQ(moved.reset, 0);
    const int64_t k = s.numcells[1];
    ASSERT_LT(k, before);
    const int64_t m = k - 1;
    ASSERT_NEAR(dz[m], c.whole, 1e-9);
    EXPECT_NEAR(s.DZ[1][m], c.part, 1e-9);
    EXPECT_EQ(s.THETA[1][m], theta[m]);
    double swallowed = (c.whole - c.part) * theta[m];
    for (int64_t j = k; j < before; ++j) swallowed += dz[j] * theta[j];
    EXPECT_NEAR(moved.release, swallowed, 1e-9);
    EXPECT_NEAR(run.water(1) + moved.release, water, 1e-9 * water);
  }
}

}  // namespace

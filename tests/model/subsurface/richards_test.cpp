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
#include "richards_soil.h"
#include "scratch_folder.h"
#include "unsaturated_update.h"

namespace {

// One horizon line: Ks, θs, θr, θi, θwp, θfc, thickness, then λ, hb (Brooks-Corey) or
// α, β, A, B (Haverkamp), then the node spacing.
std::string horizon(double thickness, double spacing, double theta_i = 0.2, bool haverkamp = false,
                    double ks = 10.0) {
  char text[200];
  if (haverkamp) {
    std::snprintf(text, sizeof text, "%g 0.45 0.05 %g 0.1 0.3 %g 40 2 1.2e6 4.7 %g\n", ks, theta_i,
                  thickness, spacing);
  } else {
    std::snprintf(text, sizeof text, "%g 0.45 0.05 %g 0.1 0.3 %g 0.3 20 %g\n", ks, theta_i,
                  thickness, spacing);
  }
  return text;
}

// The mapping-table layout of one soil whose three horizons are given.
std::string table_of(const std::string& h1, const std::string& h2, const std::string& h3,
                     const std::string& id = "1") {
  return "NUM_IDS 1\nMAX_LAYERS 3\nID NAME KS THS THR THI THWP THFC DEPTH LAM HB DZ\n" + id +
         " Loam " + h1 + h2 + h3;
}

// A run of `cells` cells of soil 1 on ground 100 m with its column arrays.
class richards_run {
 public:
  explicit richards_run(int64_t cells, int64_t option = 1) {
    s.cell_count = cells;
    s.grid_size = 10.0;
    s.richards_c_option = option;
    s.richards_iter_max = 10;
    s.richards_weight = 0.5;
    s.richards_k_option = 1;
    s.richards_dtheta_max = 0.0025;
    s.richards_upper_option = 1;
    s.aquifer_delta_z = 0.1;
    for (double** a : {&s.elev, &s.bottom_elev, &s.elevgw, &s.totaldz, &s.avgks, &s.thi,
                       &s.root_depth, &s.h, &s.fav, &s.infdep, &s.inf_rich, &s.bottomfav,
                       &s.gwrechage, &s.dtr, &s.DIRECT_EVAP, &s.pot_et, &s.pot_aet, &s.ri}) {
      zeroed(a, cells);
    }
    for (int64_t** a : {&s.soiltype, &s.numcells, &s.numtot, &s.yes_exfil, &s.bound_type}) {
      zeroed(a, cells);
    }
    for (int64_t** a : {&s.num1, &s.num2, &s.num3}) zeroed(a, kRichardsMaxSoilId);
    for (int64_t i = 1; i <= cells; ++i) {
      s.soiltype[i] = 1;
      s.elev[i] = 100.0;
      s.bottom_elev[i] = 90.0;
      s.bound_type[i] = 1;
      s.dtr[i] = 10.0 / 3600.0;
      s.root_depth[i] = 0.2;
    }
  }

  // Reads `text` as a soil table; returns the node count or the thrown code (as a negative).
  int64_t read(const std::string& text, int64_t layout = 1) {
    const std::string name = folder.file("soil.tab");
    program_runner::write_file(name, text);
    gFILE file;
    file.open(name.c_str(), "r");
    richards_soil_table_args args;
    args.num1 = s.num1;
    args.num2 = s.num2;
    args.num3 = s.num3;
    args.option = s.richards_c_option;
    args.cell_count = s.cell_count;
    args.numcells = s.numcells;
    args.elev = s.elev;
    args.bottom_elev = s.bottom_elev;
    args.aquifer_delta_z = s.aquifer_delta_z;
    args.water_table = s.water_table;
    args.soiltype = s.soiltype;
    args.long_term = s.long_term;
    args.veg = s.root_depth;
    args.layout = layout;
    args.numtot = s.numtot;
    args.layered_soils = &s.layered_soils;
    err.message.str("");
    try {
      return read_richards_soil_table(file, args, nullptr, err);
    } catch (int code) {
      return -code;
    }
  }

  // Reads the table and builds the columns.
  void build(const std::string& text) {
    const int64_t nodes = read(text);
    ASSERT_GT(nodes, 0) << err.message.str();
    allocate_richards_columns(s, nodes);
    initialize_rich(s, err);
  }

  double water(int64_t i) const { return richards_column_water(s, i); }

  scratch_folder folder;
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;

 private:
  template <typename T>
  static void zeroed(T** a, int64_t n) {
    T_1_free(a);
    *a = new T[n + 1]();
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
      const double psi = unsat_head(s.PHEAD, s.THETA, s.THETAS, s.THETAR, s.thehac, s.ALPHA, s.BETA,
                                    s.LAM, s.BP, 1, 2, option);
      ASSERT_LT(psi, 0.0);
      s.THETA[1][2] = 0.0;
      unsat_theta(s.PHEAD, s.THETA, s.THETAS, s.THETAR, s.thehac, s.ALPHA, s.BETA, s.LAM, s.BP,
                  s.BChc, 1, 2, option);
      EXPECT_NEAR(s.THETA[1][2], theta, 1e-12);

      // dθ/dψ by central difference against the capacity of the functions.
      const double step = 1e-4 * std::fabs(psi);
      double side[2];
      for (int k = 0; k < 2; ++k) {
        s.PHEAD[1][2] = psi + (k == 0 ? step : -step);
        unsat_theta(s.PHEAD, s.THETA, s.THETAS, s.THETAR, s.thehac, s.ALPHA, s.BETA, s.LAM, s.BP,
                    s.BChc, 1, 2, option);
        side[k] = s.THETA[1][2];
      }
      s.PHEAD[1][2] = psi;
      s.THETA[1][2] = theta;
      if (option == 1) {
        brooks(1, s.PHEAD, s.KHEAD, s.THETA, s.WATCAP, s.thehac, s.BChc, s.LAM, s.BP, s.THETAR,
               s.THETAS, s.numcells);
      } else {
        havercamp(1, s.PHEAD, s.KHEAD, s.THETA, s.WATCAP, s.ALPHA, s.BETA, s.AHAV, s.BHAV, s.THETAR,
                  s.THETAS, s.numcells);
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
    const double cap1 = option == 1
                            ? brooks(1, s.PHEAD, s.KHEAD, s.THETA, s.WATCAP, s.thehac, s.BChc,
                                     s.LAM, s.BP, s.THETAR, s.THETAS, s.numcells)
                            : havercamp(1, s.PHEAD, s.KHEAD, s.THETA, s.WATCAP, s.ALPHA, s.BETA,
                                        s.AHAV, s.BHAV, s.THETAR, s.THETAS, s.numcells);
    EXPECT_DOUBLE_EQ(cap1, s.WATCAP[1][1]);
    EXPECT_DOUBLE_EQ(s.KHEAD[1][0], s.KHEAD[1][1]);
    EXPECT_DOUBLE_EQ(s.KHEAD[1][3], 1.0);
    EXPECT_DOUBLE_EQ(s.WATCAP[1][3], 0.0);
    EXPECT_DOUBLE_EQ(s.THETA[1][3], option == 2 ? 0.45 : 0.2);
    EXPECT_DOUBLE_EQ(unsat_head(s.PHEAD, s.THETA, s.THETAS, s.THETAR, s.thehac, s.ALPHA, s.BETA,
                                s.LAM, s.BP, 1, 4, option),
                     0.0);
    EXPECT_DOUBLE_EQ(s.PHEAD[1][4], -123.0);
  }
}

TEST(RichardsColumn, StartsFromTheSoilAndReportsBothInitialVolumes) {
  richards_run run(2);
  const std::string summary = run.folder.file("sum.txt");
  run.s.summary.open(summary.c_str(), "w");
  run.build(table_of(horizon(20, 2), horizon(20, 2, 0.3, false, 5.0), horizon(20, 2)));
  run.s.summary.close();
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 31);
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

TEST(RichardsColumn, ColumnSaturatedFromBelowOnlyEvaporatesItsPond) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.long_term = 1;
  run.s.elevgw[1] = 100.05;
  run.build(table_of(horizon(20, 2), horizon(20, 2), horizon(20, 2)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.yes_exfil[1], 1);
  EXPECT_NEAR(s.PHEAD[1][1], 1.0 + 5.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.THETA[1][1], 0.45);
  s.h[1] = 0.01;
  s.pot_et[1] = 1e-5;  // 0.036 cm/h
  const double et = richards_solver(s, 3600.0, run.err);
  EXPECT_NEAR(s.h[1], 0.01 - 0.00036, 1e-12);
  EXPECT_NEAR(et, 0.00036, 1e-12);
  EXPECT_DOUBLE_EQ(s.THETA[1][1], 0.45);
  EXPECT_DOUBLE_EQ(s.infdep[1], 0.0);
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
  EXPECT_NE(run.err.message.str().find("the Richards soil column of cell 2 has"),
            std::string::npos)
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
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.0;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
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
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.9;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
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
    richards_run run(1);
    run.s.water_table = 1;
    run.s.elevgw[1] = 99.9;
    run.s.bottom_elev[1] = 97.0;
    run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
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
  EXPECT_NEAR(r, (water - 2.0 * top) + 1.0 * top, 1e-9 * water);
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
  for (const head_case& c :
       {head_case{2, 0.05, 5.0 - 0.5, 10.0}, head_case{3, 0.0, -0.5, 0.0}}) {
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
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.9;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  const double theta5 = s.THETA[1][5];
  const double water = run.water(1);
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
  s.elevgw[1] = 99.85;
  update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
  EXPECT_EQ(reset[1], 0);
  ASSERT_EQ(s.numcells[1], 9);
  for (int64_t j = 1; j <= 7; ++j) EXPECT_NEAR(s.DZ[1][j], 2.0, 1e-9) << j;
  EXPECT_NEAR(s.DZ[1][8], 1.0, 1e-9);
  EXPECT_EQ(s.DZ[1][9], 2.0);
  EXPECT_EQ(s.PHEAD[1][9], 1.0);
  for (int64_t j = 5; j <= 7; ++j) EXPECT_NEAR(s.THETA[1][j], 2.0 * theta5 / 7.0, 1e-12) << j;
  EXPECT_NEAR(s.PHEAD[1][8], -1.0, 1e-9);  // the 1 cm comes from elevations in metres
  const double wet = s.THETA[1][8];
  s.THETA[1][8] = 0.0;
  unsat_theta(s.PHEAD, s.THETA, s.THETAS, s.THETAR, s.thehac, s.ALPHA, s.BETA, s.LAM, s.BP,
              s.BChc, 1, 8, s.richards_c_option);
  EXPECT_EQ(wet, s.THETA[1][8]);
  EXPECT_NEAR(release[1], -(wet - 2.0 * theta5 / 7.0) * 1.0, 1e-9);
  EXPECT_NEAR(run.water(1) + release[1], water, 1e-9 * water);
}

}  // namespace

namespace {

// A table rising 0.5 cm inside the last unsaturated node (99.9 -> 99.905 m) keeps the node count
// and squeezes that node's water into 1.5 cm: the excess over saturation goes to the aquifer,
// 2·θ₅ − 1.5·θs, and the heads become hydrostatic from the table node down to the clipped
// node: ψ(k) = Δz(k)/2 + Δz(5) = 2.5 cm, ψ(5) = 2.5 − 1 − 0.75 = 0.75 cm.
TEST(UnsaturatedUpdateHorizons, TableRisingInsideTheLastNodeClipsItsExcessWater) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.9;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  const double theta5 = s.THETA[1][5];
  ASSERT_GT(2.0 * theta5 / 1.5, 0.45);
  ASSERT_LT(s.THETA[1][4], 0.45);
  const double water = run.water(1);
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
  s.elevgw[1] = 99.905;
  update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
  EXPECT_EQ(reset[1], 0);
  ASSERT_EQ(s.numcells[1], 6);
  EXPECT_NEAR(s.DZ[1][5], 1.5, 1e-9);
  EXPECT_EQ(s.THETA[1][5], 0.45);
  EXPECT_NEAR(release[1], 2.0 * theta5 - 1.5 * 0.45, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][6], 2.5, 1e-9);
  EXPECT_NEAR(s.PHEAD[1][5], 0.75, 1e-9);
  EXPECT_NEAR(run.water(1) + release[1], water, 1e-9 * water);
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
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
  s.elevgw[1] = 99.99;
  update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
  EXPECT_EQ(reset[1], 1);
  EXPECT_EQ(s.numcells[1], 1);
  EXPECT_EQ(s.DZ[1][1], 2.0);
  EXPECT_EQ(s.THETA[1][1], 0.45);
  EXPECT_NEAR(s.PHEAD[1][1], 0.0, 1e-9);
  EXPECT_EQ(release[1], 0.0);
}

}  // namespace

namespace {

// A table falling 2.5 cm inside horizon 1 (99.9 -> 99.875 m) leaves a 0.5 cm part-node, thinner
// than half the node above it (the old table node, 2 cm at θs): it is merged into that node,
// which becomes 2.5 cm holding its old water, θ = 2·0.45/2.5 = 0.36, over the new table node.
TEST(UnsaturatedUpdateHorizons, TableFallingAFractionOfANodeMergesTheThinPartUpward) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.9;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  ASSERT_EQ(s.numcells[1], 6);
  ASSERT_EQ(s.THETA[1][6], 0.45);
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
  s.elevgw[1] = 99.875;
  update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
  EXPECT_EQ(reset[1], 0);
  ASSERT_EQ(s.numcells[1], 7);
  for (int64_t j = 1; j <= 5; ++j) EXPECT_NEAR(s.DZ[1][j], 2.0, 1e-9) << j;
  EXPECT_NEAR(s.DZ[1][6], 2.5, 1e-9);
  EXPECT_NEAR(s.THETA[1][6], 0.36, 1e-9);
  EXPECT_EQ(s.DZ[1][7], 2.0);
  EXPECT_EQ(s.THETA[1][7], 0.45);
  EXPECT_EQ(release[1], 0.0);
}

}  // namespace

namespace {

// A table rising into horizon 2 (4 cm nodes) to 99.71 m leaves a 1 cm part-node under node 12,
// thinner than half of it: the two merge into a 5 cm node holding both their water,
// θ = (4·θ₁₂ + 1·θ₁₃)/5, and the old nodes 14..23, now below the table, go to the aquifer.
TEST(UnsaturatedUpdateHorizons, TableRisingToAThinPartNodeMergesItIntoTheNodeAbove) {
  richards_run run(1);
  run.s.water_table = 1;
  run.s.elevgw[1] = 99.0;
  run.s.bottom_elev[1] = 97.0;
  run.build(table_of(horizon(20, 2), horizon(20, 4), horizon(20, 5)));
  main_var_struct& s = run.s;
  const int64_t N = s.numcells[1];
  ASSERT_EQ(N, 24);
  const double theta12 = s.THETA[1][12], theta13 = s.THETA[1][13];
  double below = 0.0;
  for (int64_t j = 14; j <= N - 1; ++j) below += s.DZ[1][j] * s.THETA[1][j];
  int64_t code[2] = {0, 1};
  double release[2] = {};
  int64_t reset[2] = {};
  s.elevgw[1] = 99.71;
  update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, run.err);
  EXPECT_EQ(reset[1], 0);
  ASSERT_EQ(s.numcells[1], 13);
  EXPECT_NEAR(s.DZ[1][11], 4.0, 1e-9);
  EXPECT_NEAR(s.DZ[1][12], 5.0, 1e-9);
  EXPECT_NEAR(s.THETA[1][12], (4.0 * theta12 + 1.0 * theta13) / 5.0, 1e-9);
  EXPECT_EQ(s.DZ[1][13], 4.0);
  EXPECT_EQ(s.PHEAD[1][13], 2.0);
  EXPECT_NEAR(release[1], below, 1e-9);
}

}  // namespace

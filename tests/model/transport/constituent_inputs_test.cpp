// The overland contaminant inputs without a mapping-table file: the layer count of the
// constituent soil column, the uniform path and what the reader leaves alone.

#include "constituent_inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "replace_io.h"
#include "startup_reader_test.h"
#include "table_row.h"
#include "time_series.h"

namespace {

class ConstituentInputsTest : public ::testing::Test {
 protected:
  static constexpr long kCells = 3;

  void SetUp() override {
    s.cell_count = kCells;
    s.ov_con_trans = 1;
    s.ov_constituents_on = 1;
  }
  // Standard output is captured around the call because the reader reports its path and warnings
  // there. An empty string therefore means that it said nothing. Errors are looked up in err
  // afterwards.
  std::string read() {
    testing::internal::CaptureStdout();
    read_overland_contaminants(s, err, table);
    return testing::internal::GetCapturedStdout();
  }

  // Declaration order counts here: the table and the model record are built from the addresses of
  // the members above them.
  replace_io rio;
  timeseries series;
  err_struct err;
  GISMTable table{&err, nullptr, &series, &rio};
  main_var_struct s{&rio};
};

// With redistribution, each distinct depth closes one layer: 40/10/1 gives three, 40/40/40 gives
// one, and a depth of zero adds none. Green-Ampt has one layer whatever the depths. The
// multi-layer method has two, plus one if a mixing depth is given.
TEST_F(ConstituentInputsTest, SoilColumnLayersFollowTheInfiltrationMethod) {
  struct layer_case {
    const char* name;
    int64_t green_ampt, redistribution, multi_layer;
    double moist, top, mixing;
    int64_t layers;
  };
  const layer_case cases[] = {
      {"redistribution 40/10/1 cm", 0, 1, 0, 40.0, 10.0, 1.0, 3},
      {"redistribution, all equal", 0, 1, 0, 40.0, 40.0, 40.0, 1},
      {"redistribution, no top or mixing depth", 0, 1, 0, 40.0, 0.0, 0.0, 1},
      {"redistribution, mixing depth only missing", 0, 1, 0, 40.0, 10.0, 0.0, 2},
      {"redistribution, top depth of exactly 1e-16 kept", 0, 1, 0, 40.0, 1e-16, 0.0, 2},
      {"Green-Ampt", 1, 0, 0, 40.0, 10.0, 1.0, 1},
      {"multi-layer, no mixing depth", 0, 0, 1, 40.0, 10.0, 0.0, 2},
      {"multi-layer with a mixing depth", 0, 0, 1, 40.0, 10.0, 5.0, 3},
      {"no layered method", 0, 0, 0, 40.0, 10.0, 1.0, 0},
  };
  for (const layer_case& c : cases) {
    // A fresh record for each row keeps the switches and depths of one row out of the next.
    main_var_struct record{&rio};
    record.inf_green_ampt = c.green_ampt;
    record.inf_redistribution = c.redistribution;
    record.inf_multi_layer = c.multi_layer;
    record.soil_moist_depth = c.moist;
    record.top_layer_depth = c.top;
    record.mixing_layer_depth = c.mixing;
    EXPECT_EQ(constituent_soil_layers(record), c.layers) << c.name;
  }
}

TEST_F(ConstituentInputsTest, WithoutOverlandTransportNothingIsReadOrMade) {
  s.ov_con_trans = 0;
  s.soil_erosion = 1;
  s.inf_redistribution = 1;
  // A zero top depth together with redistribution would matter to the layer count, so finding it
  // still zero afterwards shows that the layer setup was not reached.
  s.top_layer_depth = 0.0;
  EXPECT_EQ(read(), "");
  EXPECT_EQ(s.soil_con_layers, 0);
  EXPECT_EQ(s.top_layer_depth, 0.0);
  EXPECT_EQ(s.q_cell_point, nullptr);
  EXPECT_EQ(s.THETA, nullptr);
}

// No contaminant count is set, and the reader settles on one. The four card values are then spread
// over every cell, and the contaminant gets a default description and output name.
TEST_F(ConstituentInputsTest, UniformPathMakesOneContaminantFromTheCards) {
  s.ov_disp_coef = 0.5;
  s.ov_decay_coef = 0.1;
  s.ov_uptake_rate = 0.01;
  s.ov_mass_load = 3.0;
  EXPECT_EQ(read(), "using uniform contaminant transport values\n");
  ASSERT_EQ(err.code, 0);
  ASSERT_EQ(s.num_constituents, 1);
  EXPECT_EQ(s.num_contam, 1);
  EXPECT_STREQ(s.contam_descriptions[1], "contaminant 1");
  EXPECT_STREQ(s.contam_output_files[1], "contaminant1");
  EXPECT_EQ(s.precip_conc[1], 0.0);
  EXPECT_EQ(s.water_soil_partition_coef[1], 0.0);
  for (long j = 1; j <= kCells; ++j) {
    EXPECT_EQ(s.ov_disp_coef_grid[1][j], 0.5);
    EXPECT_EQ(s.ov_decay_coef_grid[1][j], 0.1);
    EXPECT_EQ(s.ov_uptake_coef_grid[1][j], 0.01);
    EXPECT_EQ(s.land_mass[1][j], 3.0);
  }
}

TEST_F(ConstituentInputsTest, UniformPathRefusesANegativeCount) {
  s.num_contam = -2;
  read();
  // The refusal is left in the error record and not thrown, so read() returns normally and the
  // counts must already be back at zero for whoever looks next.
  EXPECT_EQ(err.code, 125);
  EXPECT_EQ(s.num_contam, 0);
  EXPECT_EQ(s.num_constituents, 0);
}

// The soil layout does not depend on having constituents: the layer count and the water-content
// tables are made even though the constituent count stays 0.
TEST_F(ConstituentInputsTest, ErosionWithoutTheTableSwitchReadsNoTableButLaysOutTheSoil) {
  s.soil_erosion = 1;
  s.ov_constituents_on = 0;
  s.inf_redistribution = 1;
  s.top_layer_depth = 10.0;
  s.mixing_layer_depth = 1.0;
  EXPECT_EQ(read(), "");
  EXPECT_EQ(s.num_constituents, 0);
  EXPECT_EQ(s.soil_con_layers, 3);
  ASSERT_NE(s.THETA, nullptr);
  ASSERT_NE(s.THETAS, nullptr);
  EXPECT_NE(s.q_cell_point, nullptr);
}

TEST_F(ConstituentInputsTest, RichardsSoilWaterTablesSurviveTheContaminantInputs) {
  s.soil_erosion = 1;
  s.ov_constituents_on = 0;
  s.inf_richards = 1;
  s.soil_con_layers = 2;
  // Eight columns against two constituent layers: tables remade to the layer count would be too
  // narrow for the values placed in column 8.
  d2_alloc(kCells, 8, &s.THETA, "THETA");
  d2_alloc(kCells, 8, &s.THETAS, "THETAS");
  // Keeping the pointer lets the test tell a table that was left in place from one that was
  // replaced by an equal copy.
  double** theta = s.THETA;
  s.THETA[2][8] = 0.31;
  s.THETAS[2][8] = 0.45;
  read();
  EXPECT_EQ(s.THETA, theta);
  EXPECT_EQ(s.THETA[2][8], 0.31);
  EXPECT_EQ(s.THETAS[2][8], 0.45);
}

// The file is not created, since the reader only names it in a warning and goes on. The warning
// comes after the line about the uniform path.
TEST_F(ConstituentInputsTest, PointSourceFileIsNamedAsNotRead) {
  s.ov_point_source = 1;
  std::snprintf(s.ov_point_source_file, sizeof s.ov_point_source_file, "%s", "ps.txt");
  EXPECT_EQ(read(),
            "using uniform contaminant transport values\n"
            "Warning: the overland point-source file ps.txt is not read; overland point sources "
            "add no water.\n");
}

// The contaminant table of a one-cell grid, two contaminants, with the load map and
// sediment-bound transport.
class ContaminantTableInputsTest : public startup_reader_test {
 protected:
  // Writes the table section of one contaminant for a single index, 1. The fourth of the eight
  // values is the land load; the four after it are the groundwater, overland, soil and maximum
  // concentrations, as the checks below show.
  static std::string block(int k, const std::string& values) {
    const std::string n = std::to_string(k);
    return "\"contaminant " + n + "\" \"IDS\" \"c" + n +
           ".out\"\nPRECIP_CONC 0.0\nPARTITION 0.0\nNUM_IDS 1\nheader\n" + table_row("1", values);
  }
  // The index map, load map and table file must exist before the reader runs, because the table
  // names the index map and the model record names the other two.
  void SetUp() override {
    grid(1);
    program_runner::write_file("ids.asc", map("1"));
    program_runner::write_file("load.asc", map("2.5"));
    program_runner::write_file("mt.cmt",
                               "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"ids.asc\" \"IDS\"\n"
                               "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n" +
                                   block(1, "0.1 0.2 0.3 4 5 6 7 8") +
                                   block(2, "0.1 0.2 0.3 9 5 6 7 8"));
    s.mapping_table = 1;
    std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "mt.cmt");
    s.mtable_flags.contaminants = 1;
    s.ov_con_trans = 1;
    s.ov_constituents_on = 1;
    s.inf_green_ampt = 1;
    s.contam_map = 1;
    std::snprintf(s.contam_map_file, sizeof s.contam_map_file, "load.asc");
    // Together with the two sediment classes, this makes the reader set up the per-class sediment
    // tables checked at the end of the test.
    s.sediment_contam = 1;
    s.sed_flags.num_classes = 2;
  }
};

// The table gives loads of 4 and 9. The map's 2.5 takes the place of the 4, while the 9 of the
// second contaminant has to survive.
TEST_F(ContaminantTableInputsTest, LoadMapReplacesTheFirstContaminantsLoadOnly) {
  ASSERT_EQ(call([&] { read_overland_contaminants(s, err, table); }), 0) << err.message.str();
  ASSERT_EQ(err.code, 0);
  ASSERT_EQ(s.num_contam, 2);
  ASSERT_EQ(s.num_constituents, 2);
  EXPECT_EQ(s.land_mass[1][1], 2.5);
  EXPECT_EQ(s.land_mass[2][1], 9.0);
  EXPECT_EQ(s.contam_load_map[1], 2.5);
  EXPECT_EQ(s.gw_conc[2][1], 5.0);
  EXPECT_EQ(s.ov_contam_conc[2][1], 6.0);
  EXPECT_EQ(s.soil_conc_input[2][1], 7.0);
  EXPECT_EQ(s.ov_contam_max_conc[2][1], 8.0);
  EXPECT_EQ(s.first_order_reactions, 1);
  EXPECT_EQ(s.soil_con_layers, 1);
  EXPECT_NE(s.THETA, nullptr);
  EXPECT_NE(s.THETAS, nullptr);
  for (double** t : {s.ov_sed_vol_qsx, s.ov_sed_vol_qsy, s.ov_sed_vol_susp, s.ov_vol_sed_susp}) {
    ASSERT_NE(t, nullptr);
    // Column 2 is the last sediment class, so this reads the far edge of the table and expects it
    // to start at zero.
    EXPECT_EQ(t[1][2], 0.0);
  }
  EXPECT_NE(summary_text().find("reading contaminant load map from file: load.asc\n"),
            std::string::npos);
}

}  // namespace

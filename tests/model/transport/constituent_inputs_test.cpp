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
  std::string read() {
    testing::internal::CaptureStdout();
    read_overland_contaminants(s, err, table);
    return testing::internal::GetCapturedStdout();
  }

  replace_io rio;
  timeseries series;
  err_struct err;
  GISMTable table{&err, nullptr, &series, &rio};
  main_var_struct s{&rio};
};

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
      {"Green-Ampt", 1, 0, 0, 40.0, 10.0, 1.0, 1},
      {"multi-layer, no mixing depth", 0, 0, 1, 40.0, 10.0, 0.0, 2},
      {"multi-layer with a mixing depth", 0, 0, 1, 40.0, 10.0, 5.0, 3},
      {"no layered method", 0, 0, 0, 40.0, 10.0, 1.0, 0},
  };
  for (const layer_case& c : cases) {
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
  s.top_layer_depth = 0.0;
  EXPECT_EQ(read(), "");
  EXPECT_EQ(s.soil_con_layers, 0);
  EXPECT_EQ(s.top_layer_depth, 0.0);
  EXPECT_EQ(s.q_cell_point, nullptr);
  EXPECT_EQ(s.THETA, nullptr);
}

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
  EXPECT_EQ(err.code, 125);
  EXPECT_EQ(s.num_contam, 0);
  EXPECT_EQ(s.num_constituents, 0);
}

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
  d2_alloc(kCells, 8, &s.THETA, "THETA");
  d2_alloc(kCells, 8, &s.THETAS, "THETAS");
  double** theta = s.THETA;
  s.THETA[2][8] = 0.31;
  s.THETAS[2][8] = 0.45;
  read();
  EXPECT_EQ(s.THETA, theta);
  EXPECT_EQ(s.THETA[2][8], 0.31);
  EXPECT_EQ(s.THETAS[2][8], 0.45);
}

TEST_F(ConstituentInputsTest, PointSourceFileIsNamedAsNotRead) {
  s.ov_point_source = 1;
  std::snprintf(s.ov_point_source_file, sizeof s.ov_point_source_file, "%s", "ps.txt");
  EXPECT_EQ(read(),
            "using uniform contaminant transport values\n"
            "Warning: the overland point-source file ps.txt is not read; overland point sources "
            "add no water.\n");
}

}  // namespace

// The overland start-up members on hand-filled grids: slopes, low-spot checks, the initial
// surface volume and the soil-moisture output locations.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "allocators.h"
#include "model_state.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "veska_sim.h"

namespace {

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
    l2_alloc(rows + 2, cols + 2, &s.mask, "mask");
    long c = 0;
    for (long r = 1; r <= rows; ++r) {
      for (long k = 1; k <= cols; ++k) s.mask[r][k] = ++c;
    }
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
    sim_.err.message.str("");
    try {
      (sim_.*member)();
    } catch (int code) {
      return code;
    }
    return 0;
  }
  veska_sim sim_;
};

TEST_F(OverlandStartupTest, PlaneGivesOneSidedAndCentredSlopesOfItsTilt) {
  main_var_struct& s = grid(3, 3, 1.0);
  for (long r = 1; r <= 3; ++r) {
    for (long c = 1; c <= 3; ++c) s.elev[s.mask[r][c]] = 100.0 - c - 2.0 * r;
  }
  ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes), 0);
  ASSERT_EQ(call(&veska_sim::main_calc_slopes_2_Sides), 0);
  EXPECT_EQ(s.rightcon[1], 2);
  EXPECT_EQ(s.belowcon[1], 4);
  EXPECT_EQ(s.leftcon[1], 0);
  for (long i = 1; i <= 9; ++i) {
    EXPECT_DOUBLE_EQ(s.sox[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(s.soy[i], 2.0) << i;
    EXPECT_DOUBLE_EQ(s.sox2[i], 1.0) << i;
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
  s.dike_mask[s.mask[2][2]] = 2;
  ls& spot = s.lowspots[1];
  spot = {2, 3, 8, 1.6, 11.0, 5.0};
  ASSERT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nThe fraction of the grid-size specified for the lowspot in the grid at\nrow 2 col 3 "
            "is unreasonable, with a value of 1.6.  Acceptable\n values range from 0.0 to 1.5.  "
            "Change the value.\n");
  EXPECT_EQ(spot.last_flow, 0.0);
  spot.crest_length = 1.5;
  EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 0) << sim_.err.message.str();
  EXPECT_NE(s.low_spot_flow_cell, nullptr);

  // A position from the file outside the grid or on an inactive cell is refused first.
  for (const auto& [row, col] : {std::pair<long, long>{4, 1}, {1, 0}}) {
    spot.row = row;
    spot.col = col;
    EXPECT_EQ(call(&veska_sim::main_BuildCheckConnectivity), 400);
    EXPECT_NE(sim_.err.message.str().find("row " + std::to_string(row) + " col " +
                                          std::to_string(col)),
              std::string::npos);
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
  EXPECT_NEAR(s.init_surface_volume, 810.0, 1e-9);
}

TEST_F(OverlandStartupTest, RoughnessMustBePositive) {
  main_var_struct& s = grid(2, 2, 10.0);
  for (double** a : {&s.dist_rough, &s.roughness_exp}) d_alloc(a, 5, "rough");
  s.manning_n_value = 0.05;
  ASSERT_EQ(call(&veska_sim::Read_Overland_Roughness), 0);
  EXPECT_EQ(s.dist_rough[4], 0.05);
  s.manning_n_value = 0.0;
  EXPECT_EQ(call(&veska_sim::Read_Overland_Roughness), 400);
  EXPECT_EQ(sim_.err.message.str(),
            "\nInvalid spatially uniform overland flow Manning n value=0\nCheck your overland "
            "roughness inputs. If you specified an overland roughness mapping\ntable, you either "
            "didn't assign an index map or your index map has invalid zero values\n");
}

TEST_F(OverlandStartupTest, SnowParametersTakeTheirDefaultsInLongTermRunsOnly) {
  main_var_struct& s = grid(2, 2, 10.0);
  ASSERT_EQ(call(&veska_sim::Setup_NWSRFS_Ret), 0);
  ASSERT_EQ(call(&veska_sim::Read_NWSRFS_Model), 0);
  EXPECT_EQ(s.S2.size(), 5u);
  EXPECT_TRUE(s.MF_Max.empty());
  s.long_term = 1;
  d_alloc(&s.SCF, 5, "SCF");
  ASSERT_EQ(call(&veska_sim::Read_NWSRFS_Model), 0);
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(s.MF_Max[i], 1.2) << i;
    EXPECT_EQ(s.SCF[i], 1.0) << i;
    EXPECT_EQ(s.PLWHC[i], 0.05) << i;
  }
}

TEST_F(OverlandStartupTest, ThetaLocationsBecomeCellsAndTheOutputHeader) {
  scratch_folder folder;
  main_var_struct& s = grid(6, 6, 10.0);
  s.in_theta_location = 1;
  const std::string in = (folder.path() / "theta.in").string();
  const std::string out = (folder.path() / "theta.out").string();
  std::snprintf(s.in_theta_location_file, sizeof s.in_theta_location_file, "%s", in.c_str());
  const auto locations = [&](const std::string& text) {
    program_runner::write_file(in, text);
    s.in_theta_location_fp.open(in.c_str(), "r");
    s.out_theta_location_fp.open(out.c_str(), "w");
    const int code = call(&veska_sim::Read_Theta_Locations);
    s.in_theta_location_fp.close();
    s.out_theta_location_fp.close();
    return code;
  };
  ASSERT_EQ(locations("2\n2 3\n4 5\n"), 0) << sim_.err.message.str();
  ASSERT_EQ(s.n_theta_locations, 2);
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
}

}  // namespace

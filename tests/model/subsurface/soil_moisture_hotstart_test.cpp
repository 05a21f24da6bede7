// The soil-moisture hotstart handed to each infiltration method, on a 2 x 2 grid.

#include "soil_moisture_hotstart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state_test.h"
#include "scratch_folder.h"

namespace {

// Cells are numbered from 1, so arrays by cell carry an unused slot 0.
constexpr int64_t kCells = 4;
// The index is the cell number in the mask: 0.32, first value of the second map row, belongs to
// cell 3 because mask[2][1] is 3.
const double kMoisture[kCells + 1] = {0.0, 0.30, 0.31, 0.32, 0.33};

class SoilMoistureHotstartTest : public ModelStateTest {
 protected:
  void SetUp() override {
    std::ofstream("sm.asc") << "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: 2\n"
                               "0.30 0.31\n0.32 0.33\n";
    s.grid_rows = s.job.rows = 2;
    s.grid_cols = s.job.cols = 2;
    s.cell_count = kCells;
    s.calibration_quiet = 1;
    l2_alloc(3, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    s.mask[2][1] = 3;
    s.mask[2][2] = 4;
    // The tests expect 0.0 in the arrays a method must not touch, so they rely on these
    // allocations starting at zero.
    for (double** a : {&s.theta_all, &s.thi, &s.teta_n, &s.surf}) d_alloc(a, kCells, "cells");
    d2_alloc(kCells, 4, &s.THETA_ML, "THETA_ML");
    s.options.read_sm_hotstart = 1;
    std::strcpy(s.options.read_sm_hotstart_file, "sm.asc");
    // The reader takes an already open file from the state, so the map must be written before this
    // point.
    ASSERT_TRUE(s.read_sm_hotstart_fp.open("sm.asc", "r"));
  }
  // The reader's output on standard output and the code it threw (0 for none).
  int read() {
    testing::internal::CaptureStdout();
    int code = 0;
    // Only an int is caught. Catching it here lets the capture end on both paths, so a refused
    // read still hands back its output.
    try {
      read_sm_hotstart(s, err);
    } catch (int thrown) {
      code = thrown;
    }
    out = testing::internal::GetCapturedStdout();
    return code;
  }

  working_folder folder;
  // Bound when the fixture is constructed, before SetUp runs, so the base class must already have
  // created the state.
  main_var_struct& s = *s_;
  err_struct err;
  std::string out;
};

TEST_F(SoilMoistureHotstartTest, EachMethodTakesTheMoistureIntoItsOwnState) {
  s.inf_redistribution = 1;
  // A value no moisture can have, so that a stray write to layer 1 would show.
  for (int64_t i = 1; i <= kCells; ++i) s.THETA_ML[i][1] = -1.0;
  ASSERT_EQ(read(), 0) << err.message.str();
  EXPECT_EQ(out, "reading soil moisture hotstart map from file: sm.asc\n");
  for (int64_t i = 1; i <= kCells; ++i) {
    EXPECT_DOUBLE_EQ(s.theta_all[i], kMoisture[i]);
    EXPECT_DOUBLE_EQ(s.thi[i], kMoisture[i]);
    EXPECT_DOUBLE_EQ(s.teta_n[i], kMoisture[i]);
    EXPECT_DOUBLE_EQ(s.surf[i], kMoisture[i]);
    EXPECT_EQ(s.THETA_ML[i][1], -1.0) << "the redistribution method only";
  }
}

TEST_F(SoilMoistureHotstartTest, GreenAmptTakesOnlyThi) {
  s.inf_green_ampt = 1;
  ASSERT_EQ(read(), 0);
  for (int64_t i = 1; i <= kCells; ++i) {
    EXPECT_DOUBLE_EQ(s.thi[i], kMoisture[i]);
    EXPECT_EQ(s.teta_n[i], 0.0);
    EXPECT_EQ(s.surf[i], 0.0);
  }
}

TEST_F(SoilMoistureHotstartTest, LayeredMethodChangesOnlyLayerOne) {
  s.inf_multi_layer = 1;
  // Layers 2 and 3 start at 0.2, which is not in the map, so an overwrite of the deeper layers
  // cannot pass unnoticed.
  for (int64_t i = 1; i <= kCells; ++i) s.THETA_ML[i][2] = s.THETA_ML[i][3] = 0.2;
  ASSERT_EQ(read(), 0);
  for (int64_t i = 1; i <= kCells; ++i) {
    EXPECT_DOUBLE_EQ(s.THETA_ML[i][1], kMoisture[i]);
    EXPECT_EQ(s.THETA_ML[i][2], 0.2);
    EXPECT_EQ(s.THETA_ML[i][3], 0.2);
    EXPECT_EQ(s.thi[i], 0.0);
  }
}

TEST_F(SoilMoistureHotstartTest, RichardsTakesTheFirstNodeAndComesBeforeTheOtherMethods) {
  // Both flags are set on purpose: thi staying at 0.0 shows that the Richards branch excludes the
  // Green-Ampt one.
  s.inf_richards = 1;
  s.inf_green_ampt = 1;
  d2_alloc(kCells, 3, &s.THETA, "THETA");
  for (int64_t i = 1; i <= kCells; ++i) s.THETA[i][2] = 0.4;
  ASSERT_EQ(read(), 0) << err.message.str();
  for (int64_t i = 1; i <= kCells; ++i) {
    EXPECT_DOUBLE_EQ(s.THETA[i][1], kMoisture[i]);
    EXPECT_EQ(s.THETA[i][2], 0.4);
    EXPECT_EQ(s.thi[i], 0.0);
  }
}

TEST_F(SoilMoistureHotstartTest, HotstartWithoutAnInfiltrationMethodIsRefused) {
  // SetUp turns the card on but selects no method, which is the refused combination. The empty
  // output shows that the refusal comes before the reading message.
  EXPECT_EQ(read(), 400);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.message.str().rfind("Error: READ_SM_HOTSTART needs an infiltration method", 0), 0u)
      << err.message.str();
  s.options.read_sm_hotstart = 0;
  EXPECT_EQ(read(), 0) << "without the card nothing is asked of the run";
}

}  // namespace

// The grid datasets of the map kinds: opened at start-up in the form of the map type, ended
// once at the end of the run, closed with the run's files.

#include "map_datasets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

class MapDatasetsTest : public ModelStateTest {
 protected:
  working_folder here_;
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.depth = 1;
    s.cum_discharge_map = 1;
    std::snprintf(s.options.depth_file, kOptionNameSize, "%s", "depth.vul");
    std::snprintf(s.options.cum_discharge_map_file, kOptionNameSize, "%s", "cum.vul");
  }
  void start_and_end() {
    main_mapwrite_startfiles(*s_, err_);
    end_map_datasets(*s_);
    close_map_datasets(*s_);
  }
};

TEST_F(MapDatasetsTest, AsciiDatasetsGetHeaderAndEndRecord) {
  s_->map_dataset = 1;
  start_and_end();
  EXPECT_EQ(program_runner::read_file("depth.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 2\nNC 2\nNAME depth\nENDDS\n");
  EXPECT_EQ(program_runner::read_file("cum.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1061\nND 2\nNC 2\n"
            "NAME cumulative discharge\nENDDS\n");
  EXPECT_TRUE(s_->depth_map_fp == nullptr);
  EXPECT_TRUE(s_->cum_discharge_map_fp == nullptr);
}

TEST_F(MapDatasetsTest, BinaryDatasetEndsWithTheEightBytesOf210) {
  s_->map_dataset = 1;
  s_->map_dataset_binary = 1;
  start_and_end();
  const std::string b = program_runner::read_file("depth.vul");
  ASSERT_EQ(b.size(), 168u);
  EXPECT_EQ(b.substr(160), std::string("\xd2\0\0\0\0\0\0\0", 8));
}

TEST_F(MapDatasetsTest, DrainRoutingAndPerStepMapsWriteNoEndRecord) {
  s_->map_dataset = 1;
  s_->chan_drain_routing = 1;
  start_and_end();
  EXPECT_EQ(program_runner::read_file("depth.vul").find("ENDDS"), std::string::npos);

  std::filesystem::remove("depth.vul");
  s_ = std::make_unique<main_var_struct>(&rio_);
  SetUp();
  s_->maps_per_step = 1;
  start_and_end();
  EXPECT_FALSE(std::filesystem::exists("depth.vul"));
}

// The maximum-depth dataset is opened with the others at start-up; the end of the run adds its
// one step and end record. A name that cannot be created stops the start-up.
TEST_F(MapDatasetsTest, FloodGridDatasetOpensAtStartUpAndAMissingFolderStopsIt) {
  s_->depth = s_->cum_discharge_map = 0;
  s_->map_dataset = 1;
  s_->flood_grid = 1;
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "fg.vul");
  main_mapwrite_startfiles(*s_, err_);
  EXPECT_FALSE(s_->flood_grid_fp == nullptr);
  s_->flood_grid_fp.close();
  EXPECT_EQ(program_runner::read_file("fg.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 2\nNC 2\nNAME flood_grid\n");

  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "missing/fg.vul");
  try {
    main_mapwrite_startfiles(*s_, err_);
    ADD_FAILURE() << "no throw";
  } catch (const err_struct& thrown) {
    EXPECT_EQ(thrown.code, 59);
    EXPECT_STREQ(thrown.file_name, "missing/fg.vul");
  }
}

}  // namespace

// The grid datasets of the map kinds: opened at start-up in the form of the map type, ended
// once at the end of the run, closed with the run's files.

#include "map_datasets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// The datasets are named by bare file names and read back the same way, so everything depends on
// here_ being the current folder while a test runs.
class MapDatasetsTest : public ModelStateTest {
 protected:
  working_folder here_;
  err_struct err_;

  // A grid of 1 x 2 cells gives the ND 2 and NC 2 of the expected headers. One test calls this a
  // second time to fill a new state, so it must not rely on running only once.
  void SetUp() override {
    main_var_struct& s = *s_;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.depth = 1;
    s.cum_discharge_map = 1;
    std::snprintf(s.options.depth_file, kOptionNameSize, "%s", "depth.vul");
    std::snprintf(s.options.cum_discharge_map_file, kOptionNameSize, "%s", "cum.vul");
  }
  // The end records go through the open handles, so ending has to come before closing.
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
  // Closing also resets the handles to null, so a later check for an open dataset finds none.
  EXPECT_TRUE(s_->depth_map_fp == nullptr);
  EXPECT_TRUE(s_->cum_discharge_map_fp == nullptr);
}

TEST_F(MapDatasetsTest, BinaryDatasetEndsWithTheEightBytesOf210) {
  s_->map_dataset = 1;
  s_->map_dataset_binary = 1;
  start_and_end();
  const std::string b = program_runner::read_file("depth.vul");
  // 160 bytes of header and 8 of end record, with no time step in between.
  ASSERT_EQ(b.size(), 168u);
  // 210 is 0xd2, stored as a 64-bit integer with the lowest byte first. The length 8 is given
  // because the text would otherwise end at the first zero byte.
  EXPECT_EQ(b.substr(160), std::string("\xd2\0\0\0\0\0\0\0", 8));
}

TEST_F(MapDatasetsTest, DrainRoutingAndPerStepMapsWriteNoEndRecord) {
  s_->map_dataset = 1;
  s_->chan_drain_routing = 1;
  start_and_end();
  // With drain routing the dataset is still created and only its end record is left out; with
  // per-step maps below there is no dataset file at all.
  EXPECT_EQ(program_runner::read_file("depth.vul").find("ENDDS"), std::string::npos);

  // The file of the first half has to go, or the check for its absence would fail whatever the
  // code does.
  std::filesystem::remove("depth.vul");
  // Replacing the state drops the switches set above, drain routing among them, and also the grid
  // size and file names, which is why SetUp is called again.
  s_ = std::make_unique<main_var_struct>(&rio_);
  SetUp();
  s_->maps_per_step = 1;
  start_and_end();
  EXPECT_FALSE(std::filesystem::exists("depth.vul"));
}

// The maximum-depth dataset is opened with the others at start-up; the end of the run adds its
// one step and end record. A name that cannot be created stops the start-up.
TEST_F(MapDatasetsTest, FloodGridDatasetOpensAtStartUpAndAMissingFolderStopsIt) {
  // The two datasets from SetUp are switched off, so the flood grid is the only one left to open
  // or fail.
  s_->depth = s_->cum_discharge_map = 0;
  s_->map_dataset = 1;
  s_->flood_grid = 1;
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "fg.vul");
  main_mapwrite_startfiles(*s_, err_);
  // The header is there without an ENDDS line because end_map_datasets is not called here.
  EXPECT_FALSE(s_->flood_grid_fp == nullptr);
  s_->flood_grid_fp.close();
  EXPECT_EQ(program_runner::read_file("fg.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 2\nNC 2\nNAME flood_grid\n");

  // Only the name changes before the second start-up, so the error can come from nothing but the
  // missing folder.
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "missing/fg.vul");
  try {
    main_mapwrite_startfiles(*s_, err_);
    ADD_FAILURE() << "no throw";
  } catch (const err_struct& thrown) {
    EXPECT_EQ(thrown.code, 59);
    EXPECT_STREQ(thrown.file_name, "missing/fg.vul");
  }
}

// Every map kind of the end list gets exactly one end record in its own file.
TEST_F(MapDatasetsTest, EveryOpenMapKindDatasetEndsOnce) {
  main_var_struct& s = *s_;
  s.map_dataset = 1;
  s.discharge = s.dis_rain = s.gw_recharge_cum = s.gw_recharge_inc = s.inf_depth = 1;
  s.rate_of_infil = s.surf_moist = s.gw_output = s.soil_erosion = s.ov_con_trans = 1;
  s.ov_con_map = s.sed_flags.max_sed_flux = s.sed_flags.net_sed_volume = 1;
  s.sed_flags.vol_sed_susp = 1;
  // The size travels with the pointer because a char* no longer tells how long its array is, and
  // snprintf needs that bound.
  struct named_file {
    char* field;
    std::size_t size;
  };
  const named_file files[] = {
      {s.options.discharge_file, sizeof s.options.discharge_file},
      {s.options.dis_rain_file, sizeof s.options.dis_rain_file},
      {s.options.gw_recharge_cum_file, sizeof s.options.gw_recharge_cum_file},
      {s.options.gw_recharge_inc_file, sizeof s.options.gw_recharge_inc_file},
      {s.options.inf_depth_file, sizeof s.options.inf_depth_file},
      {s.options.rate_of_infil_file, sizeof s.options.rate_of_infil_file},
      {s.options.surf_moist_file, sizeof s.options.surf_moist_file},
      {s.gw_output_file, sizeof s.gw_output_file},
      {s.sed_flags.max_sed_flux_file, sizeof s.sed_flags.max_sed_flux_file},
      {s.sed_flags.net_sed_volume_file, sizeof s.sed_flags.net_sed_volume_file},
      {s.sed_flags.vol_sed_susp_file, sizeof s.sed_flags.vol_sed_susp_file},
      {s.options.ov_con_map_file, sizeof s.options.ov_con_map_file}};
  // The two datasets named by SetUp go first, so the generated names run from kind2.vul to
  // kind13.vul and cannot clash.
  std::vector<std::string> names{"depth.vul", "cum.vul"};
  for (const named_file& f : files) {
    names.push_back("kind" + std::to_string(names.size()) + ".vul");
    // The name is taken from the vector after the push, so the state and the check below use the
    // same text.
    std::snprintf(f.field, f.size, "%s", names.back().c_str());
  }
  start_and_end();
  s.contaminant_conc_map_fp.close();  // closed with the sediment files, after the others
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = program_runner::read_file(name);
    // The text must end in ENDDS, and its first and last occurrence must coincide; together the
    // two checks rule out a missing, a doubled and a misplaced end record.
    EXPECT_TRUE(text.ends_with("ENDDS\n"));
    EXPECT_EQ(text.find("ENDDS"), text.rfind("ENDDS"));
  }
}

}  // namespace

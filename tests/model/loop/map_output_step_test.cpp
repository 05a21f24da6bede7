// The map output step: which passes write maps, the names of the per-step files, the dataset
// steps and the incremental recharge map.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// One row of two cells, both active, cells of 10 m at W 0, S 0.
class MapOutputStepTest : public ::testing::Test {
 protected:
  working_folder here_;
  replace_io rio_;
  err_struct err_;
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 2;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    s.map_north = 10.0;
    s.map_east = 20.0;
    l2_alloc(2, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    d_alloc(&s.h, 2, "h");
    d_alloc(&s.h_dep, 2, "h_dep");
    s.h[1] = 0.5;
    s.h[2] = 0.25;
  }
  std::string pass(int64_t step) {
    s_->step_count = step;
    s_->elapsed_minutes = static_cast<double>(step);
    testing::internal::CaptureStdout();
    mainloop_write_maps(*s_, err_);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(MapOutputStepTest, MapsComeAtTheFirstPassAfterEachInterval) {
  s_->maps_per_step = 1;
  s_->depth = 1;
  std::snprintf(s_->options.depth_file, sizeof s_->options.depth_file, "%s", "./");
  struct interval_case {
    int64_t interval;
    int64_t step;
    bool writes;
  };
  // An interval of 0 steps counts as 1: every pass writes, the first included.
  const interval_case cases[] = {{0, 0, true},  {0, 1, true}, {1, 0, true},
                                 {3, 0, false}, {3, 1, true}, {3, 2, false},
                                 {3, 4, true},  {3, 7, true}, {3, 6, false}};
  int64_t files = 0;
  for (const interval_case& c : cases) {
    s_->map_interval_steps = c.interval;
    const std::string out = pass(c.step);
    if (c.writes) ++files;
    EXPECT_EQ(out.empty(), !c.writes) << c.interval << " " << c.step;
    EXPECT_EQ(s_->map_file_number, files);
  }
  EXPECT_EQ(program_runner::read_file("./depth.0006.asc"),
            "ncols \t2\nnrows \t1\nxllcenter      5.00\nyllcenter      5.00\n"
            "cellsize     10.00\nNODATA_value -9999.9999\n0.5000 0.2500 \n");
}

TEST_F(MapOutputStepTest, FileNamesInsertTheSlashAndKeepTheirBaseNames) {
  main_var_struct& s = *s_;
  s.maps_per_step = 1;
  s.map_interval_steps = 1;
  std::filesystem::create_directory("out");
  s.cum_discharge_map = 1;
  s.surf_moist = 1;
  d_alloc(&s.qmap_cum, 2, "qmap_cum");
  std::snprintf(s.options.cum_discharge_map_file, kOptionNameSize, "%s", "out/");
  std::snprintf(s.options.surf_moist_file, kOptionNameSize, "%s", "out");
  pass(0);
  pass(1);
  EXPECT_EQ(pass(2),
            "opening file out/ cumulative discharge.0003.asc\n"
            "opening file out/smoist.0003.asc\n");
}

TEST_F(MapOutputStepTest, DatasetStepsCarryTheIncrementalRechargeSinceTheLastMap) {
  main_var_struct& s = *s_;
  s.map_dataset = 1;
  s.map_interval_steps = 1;
  s.gw_recharge_inc = 1;
  d_alloc(&s.gwrechage, 2, "gwrechage");
  d_alloc(&s.gwrechargecalc, 2, "gwrechargecalc");
  s.gwrechargecalc[1] = 1.0;  // the start-up value
  ASSERT_TRUE(s.gw_recharge_inc_map_fp.open("inc.vul", "w"));
  s.gwrechage[1] = 3.0;
  s.gwrechage[2] = 0.5;
  pass(0);
  s.gwrechage[1] = 3.5;
  s.gwrechage[2] = 0.5;
  pass(1);
  s.gw_recharge_inc_map_fp.close();
  EXPECT_EQ(program_runner::read_file("inc.vul"),
            "TS 1 0.000000\n1\n1\n2.000000\n0.500000\n"
            "TS 1 1.000000\n1\n1\n0.500000\n0.000000\n");
  EXPECT_EQ(s.gwrechargecalc[1], 3.5);
  EXPECT_EQ(s.gwrechargecalc[2], 0.5);
}

TEST_F(MapOutputStepTest, OtherMapTypesWriteNoGridMaps) {
  main_var_struct& s = *s_;
  s.map_interval_steps = 1;
  s.depth = 1;
  ASSERT_TRUE(s.depth_map_fp.open("depth.vul", "w"));
  EXPECT_EQ(pass(0), "");
  s.depth_map_fp.close();
  EXPECT_EQ(program_runner::read_file("depth.vul"), "");
  // The depth map still follows the overland depth.
  EXPECT_EQ(s.h_dep[1], 0.5);
}

}  // namespace

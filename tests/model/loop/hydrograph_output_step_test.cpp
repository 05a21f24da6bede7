// The hydrograph step: which passes write, the time column of each file kind and the bounded
// sediment outflow values.

#include "hydrograph_output_step.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

class HydrographStepTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  replace_io rio_;
  err_struct err_;
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);

  void SetUp() override {
    s_->time_step = 30.0;
    s_->hyd_interval_steps = 2;
    s_->outlet_discharge = 0.5;
    s_->cell_count = 4;
    s_->grid_size = 10.0;
    ASSERT_TRUE(s_->outlet_hydro_fp.open(folder_.file("q.out").c_str(), "w"));
    ASSERT_TRUE(s_->runoff_mmph_fp.open(folder_.file("runoff.txt").c_str(), "w"));
  }
  // Runs the step for the passes first..last, the clock a minute per pass from `origin`.
  void passes(int64_t first, int64_t last, double origin = 2453000.5) {
    for (int64_t n = first; n <= last; ++n) {
      s_->step_count = n;
      s_->elapsed_minutes = static_cast<double>(n) * s_->time_step / 60.0;
      s_->current_time = origin + static_cast<double>(n) / 1440.0;
      mainloop_hydrograph_output(*s_, err_);
    }
  }
  std::string file(const char* name) {
    s_->outlet_hydro_fp.close();
    s_->runoff_mmph_fp.close();
    s_->out_hyd_location_fp.close();
    return program_runner::read_file(folder_.file(name));
  }
};

TEST_F(HydrographStepTest, WritesAtPassesDividedByTheIntervalFromTheFirstOn) {
  passes(0, 4);
  EXPECT_EQ(file("q.out"),
            "    0.00       0.50000000\n    1.00       0.50000000\n    2.00       0.50000000\n");
  EXPECT_EQ(s_->outlet_lines_written, 3);
  // Q over 400 m2 in mm/h, never in cubic feet.
  EXPECT_EQ(file("runoff.txt"),
            "    0.00    4500.00000000\n    1.00    4500.00000000\n"
            "    2.00    4500.00000000\n");
}

TEST_F(HydrographStepTest, IntervalOfZeroStepsWritesEveryPass) {
  s_->hyd_interval_steps = 0;
  passes(0, 2);
  EXPECT_EQ(file("q.out"),
            "    0.00       0.50000000\n    0.50       0.50000000\n    1.00       0.50000000\n");
}

TEST_F(HydrographStepTest, StrictJulianDatesReachTheOutletAndRatesButNotTheLocations) {
  s_->strict_julian_date = 1;
  s_->in_hyd_location = 1;
  s_->n_hyd_locations = 1;
  s_->links = 1;
  long hlink[2] = {0, 1};
  long hnode[2] = {0, 1};
  s_->hlink = hlink;
  s_->hnode = hnode;
  double node_q[2] = {0.0, 0.25};
  double* rows[2] = {node_q, node_q};
  s_->qp = rows;
  s_->q_in_cfs = 1;
  ASSERT_TRUE(s_->out_hyd_location_fp.open(folder_.file("hyd.out").c_str(), "w"));
  passes(0, 0);
  s_->hlink = s_->hnode = nullptr;
  s_->qp = nullptr;
  EXPECT_EQ(file("q.out"), "2453000.50000000      17.65733350\n");
  EXPECT_EQ(file("runoff.txt"), "  2453000.500000    4500.00000000\n");
  EXPECT_EQ(file("hyd.out"), "    0.00000000       8.82866675 \n");
}

TEST_F(HydrographStepTest, LongTermTimeIsTheDecimalYearWithLeapYearsEveryFourth) {
  s_->long_term = 1;
  s_->hyd_interval_steps = 1;
  struct row {
    int64_t year;
    double expected;
  };
  for (const row r : {row{2004, 2004.0 + 1440.0 / 527040.0}, row{1900, 1900.0 + 1440.0 / 527040.0},
                      row{2005, 2005.0 + 1440.0 / 525600.0}}) {
    SCOPED_TRACE(r.year);
    s_->current_year = r.year;
    s_->day_of_year = 1;
    passes(0, 0);
    EXPECT_DOUBLE_EQ(s_->long_term_output_time, r.expected);
  }
  s_->strict_julian_date = 1;
  passes(3, 3);
  EXPECT_DOUBLE_EQ(s_->long_term_output_time, 2453000.5 + 3.0 / 1440.0);
}

TEST_F(HydrographStepTest, CellAndSoilMoistureLocationsPrintTheirCellsAfterTheElapsedTime) {
  // A 1 x 2 grid: cell 1 active, the second column outside the watershed.
  long row0[4] = {0, 0, 0, 0};
  long row1[4] = {0, 1, 0, 0};
  long* mask[3] = {row0, row1, row0};
  double h[5] = {0.0, 0.125, 0.0, 0.0, 0.0};
  double elev[5] = {0.0, 100.0, 0.0, 0.0, 0.0};
  double theta[5] = {0.0, 0.3, 0.0, 0.0, 0.0};
  long rows[3] = {0, 1, 1};
  long cols[3] = {0, 1, 2};
  s_->grid_rows = 1;
  s_->grid_cols = 2;
  s_->mask = mask;
  s_->h = h;
  s_->elev = elev;
  s_->theta_all = theta;
  s_->overland_depths = s_->overland_wse = 1;
  s_->overland_depth_count = s_->overland_wse_count = 2;
  s_->overland_depth_row = s_->overland_wse_row = rows;
  s_->overland_depth_col = s_->overland_wse_col = cols;
  s_->in_theta_location = 1;
  s_->n_theta_locations = 1;
  s_->cell_loc = {0, 1};
  ASSERT_TRUE(s_->overland_depths_fp.open(folder_.file("depth.txt").c_str(), "w"));
  ASSERT_TRUE(s_->overland_wse_fp.open(folder_.file("wse.txt").c_str(), "w"));
  ASSERT_TRUE(s_->out_theta_location_fp.open(folder_.file("theta.txt").c_str(), "w"));
  passes(2, 2);
  s_->overland_depths_fp.close();
  s_->overland_wse_fp.close();
  s_->out_theta_location_fp.close();
  s_->mask = nullptr;
  s_->h = s_->elev = s_->theta_all = nullptr;
  s_->overland_depth_row = s_->overland_wse_row = s_->overland_depth_col = s_->overland_wse_col =
      nullptr;
  EXPECT_EQ(file("depth.txt"), "    1.00000000     0.125000     0.000000 \n");
  EXPECT_EQ(file("wse.txt"), "    1.00000000   100.125000     0.000000 \n");
  EXPECT_EQ(file("theta.txt"), "    1.00000000     0.300000 \n");
}

TEST(SedimentOutflows, WritesOnlyTheSandElementsTheArrayHolds) {
  const double fine[] = {0.0, 1.0, 2.0};
  const double sand[] = {0.0, 3.0, 4.0, 5.0};
  struct row {
    int64_t held;
    const char* expected;
  };
  const row rows[] = {
      // The extra sand cell exists: n_s + 1 values.
      {4, "   10.0000000000    20.0000000000    30.0000000000    40.0000000000    50.0000000000 "},
      // Two sand classes and the spare cell only: no element n_s + 1 to read.
      {3, "   10.0000000000    20.0000000000    30.0000000000    40.0000000000 "},
  };
  for (const row& r : rows) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    write_sediment_outflows(out, false, 10.0, fine, 2, sand, r.held, 2);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), r.expected);
    std::free(buffer);
  }
}

}  // namespace

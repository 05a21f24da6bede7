// The hydrograph step: which passes write, the time column of each file kind and the bounded
// sediment outflow values.

#include "hydrograph_output_step.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "lumo_writer.h"
#include "model_state.h"
#include "model_state_test.h"
#include "option_records.h"
#include "overland_sediment.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Fixture for one or more calls of mainloop_hydrograph_output on a small record. A test sets the
// options and tables it needs, opens the handles it wants written, runs passes() and compares the
// text of whole files, so a changed width, blank or digit count fails as surely as a changed
// value.
class HydrographStepTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  err_struct err_;

  void SetUp() override {
    s_->time_step = 30.0;
    // Two steps of 30 s make one output interval, so the lines lie one minute apart and the passes
    // with an even number write.
    s_->hyd_interval_steps = 2;
    s_->outlet_discharge = 0.5;
    s_->cell_count = 4;
    // Four cells of 10 m by 10 m give the 400 m2 behind the runoff rate: 0.5 m3/s / 400 m2 =
    // 0.00125 m/s, which is 4500 mm/h.
    s_->grid_size = 10.0;
    ASSERT_TRUE(s_->outlet_hydro_fp.open(folder_.file("q.out").c_str(), "w"));
    ASSERT_TRUE(s_->runoff_mmph_fp.open(folder_.file("runoff.txt").c_str(), "w"));
  }
  // Runs the step for the passes first..last, the clock a minute per pass from `origin`.
  void passes(int64_t first, int64_t last, double origin = 2453000.5) {
    // The two clocks run at different rates on purpose of the expected strings below: elapsed time
    // grows by half a minute per pass, the Julian date by a whole one. Pass 2 is therefore 1.00
    // minute elapsed but 2453000.5 + 2/1440 = 2453000.50138889, and a column that takes the wrong
    // clock shows.
    for (int64_t n = first; n <= last; ++n) {
      s_->step_count = n;
      s_->elapsed_minutes = static_cast<double>(n) * s_->time_step / 60.0;
      s_->current_time = origin + static_cast<double>(n) / 1440.0;
      mainloop_hydrograph_output(*s_, err_);
    }
  }
  std::string file(const char* name) {
    // Closing comes before reading so that buffered lines reach the disk. Tests call this more
    // than once and without opening the location file, so it relies on close() accepting a handle
    // that is already closed or was never opened. Handles other than these three must be closed by
    // the test itself.
    s_->outlet_hydro_fp.close();
    s_->runoff_mmph_fp.close();
    s_->out_hyd_location_fp.close();
    return program_runner::read_file(folder_.file(name));
  }
};

TEST_F(HydrographStepTest, WritesAtPassesDividedByTheIntervalFromTheFirstOn) {
  // Passes 0, 2 and 4 write at 0, 1 and 2 minutes; passes 1 and 3 leave no line. Pass 0 counts as
  // a multiple of the interval, which is why three lines come from five passes.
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
  // Zero cannot divide the pass number, so it has to be handled as a case of its own: passes 0, 1
  // and 2 each give a line, half a minute apart.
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
  // The tables of the record are indexed from 1, so element 0 of each array here is only padding.
  long hlink[2] = {0, 1};
  long hnode[2] = {0, 1};
  s_->hlink = hlink;
  s_->hnode = hnode;
  double node_q[2] = {0.0, 0.25};
  // qp is addressed as [node][link]. Both row pointers may share one array because only qp[1][1] =
  // 0.25 matters; in cubic feet it becomes 0.25 * 35.314667 = 8.82866675.
  double* rows[2] = {node_q, node_q};
  s_->qp = rows;
  s_->q_in_cfs = 1;
  ASSERT_TRUE(s_->out_hyd_location_fp.open(folder_.file("hyd.out").c_str(), "w"));
  passes(0, 0);
  // These arrays live on the test's stack, while the record frees the tables it still holds at its
  // end. Borrowed pointers must therefore be set to null before the test returns; the tests below
  // do the same, except for tables made with the allocators, which they leave to the record.
  s_->hlink = s_->hnode = nullptr;
  s_->qp = nullptr;
  EXPECT_EQ(file("q.out"), "2453000.50000000      17.65733350\n");
  EXPECT_EQ(file("runoff.txt"), "  2453000.500000    4500.00000000\n");
  EXPECT_EQ(file("hyd.out"), "    0.00000000       8.82866675 \n");
}

// The outlet and six-digit hydrograph lines of each run kind at pass 2 (one minute elapsed):
// Q = 0.5 m3/s, 17.6573335 ft3/s with QOUT_CFS.
TEST_F(HydrographStepTest, OutletAndSixDigitHydrographsTakeTheLayoutOfTheirRunKind) {
  s_->current_year = 2005;
  s_->day_of_year = 1;
  // Each row is a combination of flags with the exact line of both files. The outlet file changes
  // its digits with the run kind (four decimals for long-term metric flow, three for elapsed time
  // with cubic feet), while the six-digit file keeps eight decimals for the flow and two for the
  // time.
  const struct {
    long long_term, cfs, julian;
    const char* outlet;
    const char* six_digit;
  } rows[] = {
      {0, 0, 0, "    1.00       0.50000000\n", "    1.00       0.50000000\n"},
      {0, 0, 1, "2453000.50138889       0.50000000\n", "2453000.50       0.50000000\n"},
      {0, 1, 0, "    1.00     17.657\n", "    1.00      17.65733350\n"},
      {0, 1, 1, "2453000.50138889      17.65733350\n", "2453000.50      17.65733350\n"},
      {1, 0, 0, "   2005.00273973      0.5000\n", " 2005.00       0.50000000\n"},
      {1, 0, 1, "2453000.50138889      0.5000\n", "2453000.50       0.50000000\n"},
      {1, 1, 0, "   2005.00273973      17.65733350\n", " 2005.00      17.65733350\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.long_term << r.cfs << r.julian);
    s_->long_term = r.long_term;
    s_->q_in_cfs = r.cfs;
    s_->strict_julian_date = r.julian;
    s_->outlet_hydro_fp.close();
    // Mode "w" empties the file, so every case compares only its own line and not those of the
    // cases before it.
    ASSERT_TRUE(s_->outlet_hydro_fp.open(folder_.file("q.out").c_str(), "w"));
    ASSERT_TRUE(s_->sig_outlet_hydro_fp.open(folder_.file("sig.out").c_str(), "w"));
    passes(2, 2);
    s_->sig_outlet_hydro_fp.close();
    EXPECT_EQ(file("q.out"), r.outlet);
    EXPECT_EQ(program_runner::read_file(folder_.file("sig.out")), r.six_digit);
  }
}

TEST_F(HydrographStepTest, LongTermTimeIsTheDecimalYearWithLeapYearsEveryFourth) {
  s_->long_term = 1;
  s_->hyd_interval_steps = 1;
  struct row {
    int64_t year;
    double expected;
  };
  // Day 1 already counts as a full day of 1440 minutes, divided by the minutes of the year: 366 *
  // 1440 = 527040 or 365 * 1440 = 525600. The year 1900 is expected to have 366 days, so
  // divisibility by four alone decides and the century rule does not apply.
  for (const row r : {row{2004, 2004.0 + 1440.0 / 527040.0}, row{1900, 1900.0 + 1440.0 / 527040.0},
                      row{2005, 2005.0 + 1440.0 / 525600.0}}) {
    SCOPED_TRACE(r.year);
    s_->current_year = r.year;
    s_->day_of_year = 1;
    passes(0, 0);
    EXPECT_DOUBLE_EQ(s_->long_term_output_time, r.expected);
  }
  // With strict Julian dates the same field holds the Julian date in place of the decimal year.
  // Pass 3 writes only because the interval was set to one step above.
  s_->strict_julian_date = 1;
  passes(3, 3);
  EXPECT_DOUBLE_EQ(s_->long_term_output_time, 2453000.5 + 3.0 / 1440.0);
}

TEST_F(HydrographStepTest, CellAndSoilMoistureLocationsPrintTheirCellsAfterTheElapsedTime) {
  // A 1 x 2 grid: cell 1 active, the second column outside the watershed.
  long row0[4] = {0, 0, 0, 0};
  long row1[4] = {0, 1, 0, 0};
  // The mask is addressed as [row][column] from 1 and gives the cell number, 0 meaning no active
  // cell. One row of zeros serves as the border both above and below the grid.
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
  // Both files list the same two places, (1,1) and (1,2). The first is cell 1, with depth 0.125
  // and surface elevation 100 + 0.125 = 100.125; the second has mask 0 and still takes a column,
  // filled with zero, so the columns keep their places.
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

// Opens `handle` on a scratch file and returns its name for reading back.
std::string open_on(scratch_folder& folder, gFILE& handle, const char* name) {
  const std::string path = folder.file(name);
  // EXPECT is needed here because the ASSERT macros return without a value and so do not compile
  // in a function that returns a string. A failed open is recorded, but the test goes on.
  EXPECT_TRUE(handle.open(path.c_str(), "w"));
  return path;
}

// With QOUT_CFS the location discharges are in cubic feet; the channel depths, well heads,
// cumulative discharges and the rainfall rate are not.
TEST_F(HydrographStepTest, CubicFeetReachTheLocationDischargesButNotDepthsWellsOrRates) {
  s_->q_in_cfs = 1;
  // A 2 x 2 grid of cells 1 2 / 3 4; link 1 of two nodes.
  long row0[3] = {0, 0, 0};
  long row1[3] = {0, 1, 2};
  long row2[3] = {0, 3, 4};
  long* mask[3] = {row0, row1, row2};
  s_->grid_rows = s_->grid_cols = 2;
  s_->mask = mask;
  s_->links = 1;
  long hlink[3] = {0, 1, 1};
  long hnode[3] = {0, 1, 2};
  double q_node0[2] = {0.0, 0.0};
  double q_node1[2] = {0.0, 0.25};
  double q_node2[2] = {0.0, 1.0};
  // Discharges and depths are both addressed as [node][link], and the two locations are nodes 1
  // and 2 of link 1. The flows 0.25 and 1.0 m3/s print as 8.82866675 and 35.314667 ft3/s, whereas
  // the depths 0.5 and 0.75 stay as they are. Row 0 is padding, so the depth table can borrow it.
  double* qp[3] = {q_node0, q_node1, q_node2};
  double d_node1[2] = {0.0, 0.5};
  double d_node2[2] = {0.0, 0.75};
  double* depth[3] = {q_node0, d_node1, d_node2};
  s_->in_hyd_location = s_->out_dep_location = 1;
  s_->n_hyd_locations = 2;
  s_->hlink = hlink;
  s_->hnode = hnode;
  s_->qp = qp;
  s_->chan_node_depth = depth;
  double elevgw[5] = {0.0, 10.0, 20.5, 30.25, 40.0};
  double cumulative[5] = {0.0, 1.0, 2.0, 3.0, 123.456789};
  // Wells are given by row and column and reach their value through the mask: (1,2) is cell 2 with
  // head 20.5 and (2,1) is cell 3 with 30.25. A swap of row and column would reverse the two. The
  // cumulative discharge at (2,2) is cell 4.
  long well_row[3] = {0, 1, 2};
  long well_col[3] = {0, 2, 1};
  long cum_row[2] = {0, 2};
  long cum_col[2] = {0, 2};
  s_->gw_well_level = s_->cum_discharge = 1;
  s_->elevgw = elevgw;
  s_->qmap_cum = cumulative;
  s_->well_location_count = 2;
  s_->well_row = well_row;
  s_->well_column = well_col;
  s_->overland_Q_cum_count = 1;
  s_->overland_Q_cum_row = cum_row;
  s_->overland_Q_cum_col = cum_col;
  s_->mean_rainfall_rate = 36.0;
  const std::string hyd = open_on(folder_, s_->out_hyd_location_fp, "hyd.out");
  const std::string dep = open_on(folder_, s_->out_dep_location_fp, "dep.out");
  const std::string wells = open_on(folder_, s_->gw_well_level_fp, "wells.out");
  const std::string cum = open_on(folder_, s_->cum_discharge_fp, "cum.out");
  const std::string rain = open_on(folder_, s_->rainfall_mmph_fp, "rain.out");
  passes(2, 2);
  for (gFILE* f : {&s_->out_hyd_location_fp, &s_->out_dep_location_fp, &s_->gw_well_level_fp,
                   &s_->cum_discharge_fp, &s_->rainfall_mmph_fp}) {
    f->close();
  }
  s_->mask = nullptr;
  s_->hlink = s_->hnode = nullptr;
  s_->qp = s_->chan_node_depth = nullptr;
  s_->elevgw = s_->qmap_cum = nullptr;
  s_->well_row = s_->well_column = s_->overland_Q_cum_row = s_->overland_Q_cum_col = nullptr;
  EXPECT_EQ(program_runner::read_file(hyd), "    1.00000000       8.82866675      35.31466700 \n");
  EXPECT_EQ(program_runner::read_file(dep), "    1.00000000     0.500000     0.750000 \n");
  EXPECT_EQ(program_runner::read_file(wells), "    1.00000000    20.500000    30.250000 \n");
  EXPECT_EQ(program_runner::read_file(cum), "    1.00000000   123.456789 \n");
  EXPECT_EQ(program_runner::read_file(rain), "    1.00      36.00000000\n");
}

TEST_F(HydrographStepTest, GroundwaterFluxIsTheIntervalMeanTimesTheLinkLengthThenStartsAgain) {
  s_->in_gwflux_location = 1;
  s_->q_in_cfs = 1;
  s_->links = 2;
  l_alloc(&s_->nx, 2, "nx");
  s_->nx[1] = 2;
  s_->nx[2] = 1;
  d_alloc(&s_->chan_dx, 2, "chan_dx");
  s_->chan_dx[1] = 50.0;
  s_->chan_dx[2] = 10.0;
  // The exchange is summed per [node][link], so location 1 (link 1, node 2) reads [2][1] and
  // location 2 (link 2, node 1) reads [1][2]. The values differ in size and sign so that swapped
  // indices cannot pass.
  d2_alloc(2, 2, &s_->av_qriv, "av_qriv");
  s_->n_gwflux_locations = 2;
  l_alloc(&s_->gwflink, 2, "gwflink");
  l_alloc(&s_->gwfnode, 2, "gwfnode");
  s_->gwflink[1] = 1, s_->gwfnode[1] = 2;
  s_->gwflink[2] = 2, s_->gwfnode[2] = 1;
  const std::string path = open_on(folder_, s_->out_gwflux_location_fp, "gw.out");
  // Two steps of exchange per output interval.
  s_->av_qriv[2][1] = 2e-4 + 2e-4;
  // The sum is divided by the two steps of the interval and multiplied by the length of the link:
  // -1.6e-3 / 2 * 10 m = -0.008 m3/s, or -0.28251734 ft3/s. The full interval is the divisor even
  // for the line at pass 0.
  s_->av_qriv[1][2] = -8e-4 - 8e-4;
  passes(0, 0);
  // The totals must be back at zero once the line is written, or the next interval would include
  // this one's exchange again.
  EXPECT_EQ(s_->av_qriv[2][1], 0.0);
  EXPECT_EQ(s_->av_qriv[1][2], 0.0);
  s_->av_qriv[2][1] = 1.2e-4 + 1.2e-4;
  // Pass 1 writes no line and must leave the running total alone. Pass 2 then gives 2.4e-4 / 2 *
  // 50 m = 0.006 m3/s = 0.211888 ft3/s, and zero for location 2, which received nothing since the
  // last line.
  passes(1, 2);
  s_->out_gwflux_location_fp.close();
  // 2e-4 m2/s over 50 m is 0.01 m3/s, in cubic feet 0.35314667.
  EXPECT_EQ(program_runner::read_file(path),
            "    0.00000000       0.35314667      -0.28251734 \n"
            "    1.00000000       0.21188800       0.00000000 \n");
}

TEST_F(HydrographStepTest, SuperlinkFilesPrintListedJunctionAndNodeFlows) {
  s_->storm_sewer = 1;
  s_->superlink_junc_flow = s_->superlink_node_flow = 1;
  s_->num_superjunctions = 2;
  s_->num_superlinks = 1;
  d_alloc(&s_->Q_junc, 2, "Q_junc");
  s_->Q_junc[1] = 0.25;
  s_->Q_junc[2] = -0.5;
  l_alloc(&s_->nnodes, 1, "nnodes");
  s_->nnodes[1] = 2;  // two pipes: file nodes 1 to 3
  l_alloc(&s_->superlink_cnodes, 1, "superlink_cnodes");
  s_->superlink_cnodes[1] = 4;  // refined: computational nodes 1 to 5
  l2_alloc(6, 1, &s_->otc_node, "otc_node");
  // This table maps a node of the input file to its computational node: file nodes 1, 2 and 3 of
  // link 1 are computational nodes 1, 3 and 5.
  s_->otc_node[1][1] = 1, s_->otc_node[2][1] = 3, s_->otc_node[3][1] = 5;
  d2_alloc(6, 1, &s_->Q_node, "Q_node");
  for (long k = 1; k <= 5; ++k) s_->Q_node[k][1] = 0.01 * static_cast<double>(k);
  // Junction 3 and link 2 lie outside the network; file node 4 outside link 1.
  s_->n_sl_junc_locations = 3;
  l_alloc(&s_->sjunc, 3, "sjunc");
  // The columns follow the order of this list, not that of the junctions: -0.5 for junction 2,
  // zero for junction 3, which does not exist, and 0.25 for junction 1.
  s_->sjunc[1] = 2, s_->sjunc[2] = 3, s_->sjunc[3] = 1;
  s_->n_sl_node_locations = 4;
  l_alloc(&s_->sl_link, 4, "sl_link");
  l_alloc(&s_->sl_node, 4, "sl_node");
  // File node 4 has to print zero although computational node 4 exists and carries 0.04. The bound
  // is thus the number of file nodes, nnodes + 1 = 3, and not the refined count.
  const long pairs[5][2] = {{0, 0}, {1, 2}, {1, 3}, {2, 1}, {1, 4}};
  for (long k = 1; k <= 4; ++k) s_->sl_link[k] = pairs[k][0], s_->sl_node[k] = pairs[k][1];
  struct row {
    int64_t c_opt;
    const char* nodes;
  };
  // With option 0 the listed node number is used directly, so nodes 2 and 3 give 0.02 and 0.03.
  // With option 1 it goes through otc_node first, so the same nodes become 3 and 5 and give 0.03
  // and 0.05.
  const row rows[] = {
      {0, "    0.00000000       0.02000000       0.03000000       0.00000000       0.00000000 \n"},
      {1, "    0.00000000       0.03000000       0.05000000       0.00000000       0.00000000 \n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.c_opt);
    s_->superlink_c_opt = r.c_opt;
    const std::string junctions = open_on(folder_, s_->superlink_junc_flow_fp, "sj.out");
    const std::string nodes = open_on(folder_, s_->superlink_node_flow_fp, "sn.out");
    passes(0, 0);
    s_->superlink_junc_flow_fp.close();
    s_->superlink_node_flow_fp.close();
    EXPECT_EQ(program_runner::read_file(junctions),
              "    0.00000000      -0.50000000       0.00000000       0.25000000 \n");
    EXPECT_EQ(program_runner::read_file(nodes), r.nodes);
  }
}

TEST_F(HydrographStepTest, DrainOutputHoldsTheOutflowOfEveryOutletJunctionOnly) {
  s_->storm_drain = 1;
  s_->drain_output = 1;
  s_->q_in_cfs = 1;
  s_->drain = std::make_unique<drain_var_struct>();
  drain_var_struct& d = *s_->drain;
  d.num_junctions = 5;
  l2_alloc(1, 5, &d.inlet_type, "inlet_type");
  d_alloc(&d.Q_junc, 5, "Q_junc");
  // Junctions 1, 3 and 5, with codes 888, 999 and 666, get a column; 2 and 4, with codes 0 and 1,
  // get none and leave no gap. Each flow is 0.1 times its junction number, so the line shows which
  // were chosen: 0.1, 0.3 and 0.5 m3/s in cubic feet.
  const int64_t codes[6] = {0, 888, 0, 999, 1, 666};
  for (int j = 1; j <= 5; ++j) {
    d.inlet_type[0][j] = codes[j];
    d.Q_junc[j] = 0.1 * j;
  }
  const std::string path = open_on(folder_, s_->drain_output_fp, "drain.out");
  passes(0, 0);
  s_->drain_output_fp.close();
  EXPECT_EQ(program_runner::read_file(path),
            "    0.00000000       3.53146670      10.59440010      17.65733350 \n");
}

// Long-term two-layer soil moisture: each location cell shows one rule of the top-layer depth
// d1 against the soil depth D.
TEST_F(HydrographStepTest, LongTermLayeredSoilMoistureGivesTwoValuesPerLocation) {
  s_->long_term = 1;
  s_->in_theta_location = 1;
  s_->cell_count = 4;
  for (double** a : {&s_->soil_depth, &s_->Ws1_L1, &s_->Ws1_L2, &s_->phi_map}) {
    d_alloc(a, 4, "soil");
  }
  // The depths cover the cases around d1 = 40: deeper (100), shallower (30), none (0) and equal
  // (40). Water divided by layer thickness gives cell 1 12/40 = 0.3 above and 18/(100 - 40) = 0.3
  // below, cell 2 9/30 = 0.3 and cell 4 10/40 = 0.25. Cell 3 has no thickness to divide by and
  // needs its own rule.
  const double depth[5] = {0.0, 100.0, 30.0, 0.0, 40.0};
  const double top[5] = {0.0, 12.0, 9.0, 0.0, 10.0};
  const double below[5] = {0.0, 18.0, 0.0, 0.0, 0.0};
  for (int i = 1; i <= 4; ++i) {
    s_->soil_depth[i] = depth[i];
    s_->Ws1_L1[i] = top[i];
    s_->Ws1_L2[i] = below[i];
    s_->phi_map[i] = 0.45;
  }
  s_->n_theta_locations = 4;
  s_->cell_loc = {0, 1, 2, 3, 4};
  s_->top_layer_depth = 40.0;
  struct row {
    int64_t redistribution;
    double soil_moist_depth;
    const char* expected;
  };
  // Only the moisture depth differs between the rows. At 40 it is not deeper than d1, so cells 2
  // to 4 get the mark 9999.99. For cell 2 this also shows that the comparison uses the full d1 of
  // 40 and not its soil depth of 30.
  const row rows[] = {
      // Below a top layer as deep as the soil or deeper (cells 2 to 4) lies the porosity while
      // the moisture depth reaches deeper than d1, else the no-layer mark; a soil of no depth
      // (cell 3) reports its porosity for the top layer.
      {1, 100.0,
       "      0.00000000     0.300000     0.300000     0.300000     0.450000     0.450000     "
       "0.450000     0.250000     0.450000 \n"},
      {1, 40.0,
       "      0.00000000     0.300000     0.300000     0.300000  9999.990000     0.450000  "
       "9999.990000     0.250000  9999.990000 \n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.soil_moist_depth);
    s_->inf_redistribution = r.redistribution;
    s_->soil_moist_depth = r.soil_moist_depth;
    const std::string path = open_on(folder_, s_->out_theta_location_fp, "theta.out");
    passes(0, 0);
    s_->out_theta_location_fp.close();
    EXPECT_EQ(program_runner::read_file(path), r.expected);
  }
  // The top layer of cell 2 is cut to its 30 of soil for the division only; the shared depth must
  // survive the loop for the cells and passes after it.
  EXPECT_EQ(s_->top_layer_depth, 40.0);
}

TEST_F(HydrographStepTest, LayeredSoilsTakeTheTopDepthAndPorositiesOfTheSoilType) {
  s_->long_term = 1;
  s_->in_theta_location = 1;
  s_->inf_multi_layer = 1;
  s_->cell_count = 2;
  for (double** a : {&s_->soil_depth, &s_->Ws1_L1, &s_->Ws1_L2, &s_->phi_map}) {
    d_alloc(a, 2, "soil");
  }
  l_alloc(&s_->soiltype, 2, "soiltype");
  layered& soil = s_->layered_soils[7];
  // Cell 1 uses the top depth of its soil type: 6/20 = 0.3 above and 9/(50 - 20) = 0.3 below. Cell
  // 2 has only 10 of soil, so its top value is 2.5/10 = 0.25 and its lower one is the porosity of
  // the second layer, 0.35.
  soil.depth[0] = 20.0;
  soil.depth[1] = 30.0;
  soil.porosity[0] = 0.4;
  soil.porosity[1] = 0.35;
  s_->soiltype[1] = s_->soiltype[2] = 7;
  s_->soil_depth[1] = 50.0, s_->Ws1_L1[1] = 6.0, s_->Ws1_L2[1] = 9.0;
  s_->soil_depth[2] = 10.0, s_->Ws1_L1[2] = 2.5;
  // A porosity unlike those of the layers makes any use of the per-cell map visible in the output.
  s_->phi_map[1] = s_->phi_map[2] = 0.9;
  s_->n_theta_locations = 2;
  s_->cell_loc = {0, 1, 2};
  const std::string path = open_on(folder_, s_->out_theta_location_fp, "theta.out");
  passes(0, 0);
  s_->out_theta_location_fp.close();
  EXPECT_EQ(program_runner::read_file(path),
            "      0.00000000     0.300000     0.300000     0.250000     0.350000 \n");
  // In this mode the step leaves the top depth of the soil type in the record, unlike the
  // single-depth case, where the field keeps its value.
  EXPECT_EQ(s_->top_layer_depth, 20.0);
}

// The cell depth/discharge file puts five blanks after the time, two after each value and eight
// between the depths and the discharges; with cubic feet it has no depths.
TEST_F(HydrographStepTest, CellDepthAndDischargeLineKeepsItsSpacing) {
  long locater[3] = {0, 1, 2};
  double h_dep[5] = {0.0, 0.125, 0.5, 0.0, 0.0};
  // The printed flow is the magnitude of the two components: sqrt(0.6^2 + 0.8^2) = 1.0 and
  // sqrt(1.2^2 + 0.5^2) = 1.3. The negative component shows that direction does not matter, and
  // the cell width of 10 m is not multiplied in.
  double qx[5] = {0.0, 0.6, 1.2, 0.0, 0.0};
  double qy[5] = {0.0, 0.8, -0.5, 0.0, 0.0};
  s_->in_celldepdis_location = 1;
  s_->n_celldepdis_locations = 2;
  s_->gnumlocater = locater;
  s_->h_dep = h_dep;
  s_->qx = qx;
  s_->qy = qy;
  s_->current_year = 2005;
  s_->day_of_year = 1;
  const struct {
    long long_term, cfs;
    const char* line;
  } rows[] = {
      {0, 0,
       "    1.00000000         0.125000      0.500000              1.000000      1.300000  \n"},
      {0, 1, "    1.00000000                35.314667     45.909067  \n"},
      {1, 0,
       "   2005.00273973         0.125000      0.500000              1.000000      1.300000  \n"},
  };
  for (const auto& r : rows) {
    s_->long_term = r.long_term;
    s_->q_in_cfs = r.cfs;
    const std::string path = open_on(folder_, s_->out_celldepdis_location_fp, "celldepdis.out");
    passes(2, 2);
    s_->out_celldepdis_location_fp.close();
    EXPECT_EQ(program_runner::read_file(path), r.line) << r.long_term << r.cfs;
  }
  s_->gnumlocater = nullptr;
  s_->h_dep = s_->qx = s_->qy = nullptr;
}

// The lake file: elapsed minutes, or the calendar date in long-term runs, then each lake's
// water-surface elevation and volume.
TEST_F(HydrographStepTest, LakeLineGivesEachLakesLevelAndVolume) {
  s_->chan_lakes = 1;
  s_->num_lakes = 2;
  s_->lake_elev = {0.0, 101.25, 99.5};
  s_->lake_volume = {0.0, 1234.5, 20.0};
  s_->current_year = 2005;
  s_->current_month = 3;
  s_->current_day = 7;
  s_->current_hour = 4;
  s_->current_minute = 5;
  // Day 66 of 2005 is 7 March (31 + 28 + 7), which keeps the day of the year in step with the
  // month and day. The long-term line prints the calendar fields and not the decimal year.
  s_->day_of_year = 66;
  const struct {
    long long_term;
    const char* line;
  } rows[] = {
      {0, "    1.00000000   101.250   1234.500    99.500     20.000 \n"},
      {1, "2005  3  7  4  5   101.250   1234.500    99.500     20.000 \n"},
  };
  for (const auto& r : rows) {
    s_->long_term = r.long_term;
    const std::string path = open_on(folder_, s_->lake_output_fp, "lake.out");
    passes(2, 2);
    s_->lake_output_fp.close();
    EXPECT_EQ(program_runner::read_file(path), r.line) << r.long_term;
  }
}

// The outlet suspended-sediment file: the outlet time and the concentration of the last node of
// the last link, never in cubic feet.
TEST_F(HydrographStepTest, OutletSuspendedSedimentLineGivesTheOutletNodeConcentration) {
  long nx[2] = {0, 2};
  std::vector<double> rows_of_classes(8 * 2, 0.0);
  // The record wants an array of row pointers, so each one points into a single block of two
  // values per node. Eight rows cover (3 + 1) * (1 + 1) flat addresses, and the block must not be
  // resized while these pointers are in use.
  std::vector<double*> conc(8);
  for (size_t k = 0; k < conc.size(); ++k) conc[k] = &rows_of_classes[2 * k];
  // The flat address is link * (maxnodes + 1) + node, here 1 * 4 + 2 = 6. The node comes from
  // nx[1] = 2, the last computational node, and not from maxnodes; the 99.0 upstream would show a
  // wrong choice.
  conc[1 * (3 + 1) + 2][0] = 12.34567;  // link 1, node 2
  conc[1 * (3 + 1) + 1][0] = 99.0;      // an upstream node
  double sand[4] = {0.0, 0.0, 0.0, 0.0};
  double wash[2] = {0.0, 0.0};
  s_->soil_erosion = 1;
  s_->channel_sediment = 1;
  s_->links = 1;
  s_->maxnodes = 3;
  s_->nx = nx;
  s_->chan_sed_conc = conc.data();
  s_->qs_out_chan_sand = sand;
  s_->qs_out_chan_wash = wash;
  s_->q_in_cfs = 1;
  s_->current_year = 2005;
  s_->day_of_year = 1;
  const struct {
    long long_term, strict;
    const char* line;
  } rows[] = {
      {0, 0, "          1.0000          12.3457 \n"},
      {0, 1, "    2453000.5014          12.3457 \n"},
      {1, 0, "       2005.0027          12.3457 \n"},
  };
  for (const auto& r : rows) {
    s_->long_term = r.long_term;
    s_->strict_julian_date = r.strict;
    const std::string path = open_on(folder_, s_->sed_flags.outlet_sed_tss_fp, "tss.out");
    passes(2, 2);
    s_->sed_flags.outlet_sed_tss_fp.close();
    EXPECT_EQ(program_runner::read_file(path), r.line) << r.long_term << r.strict;
  }
  s_->nx = nullptr;
  s_->chan_sed_conc = nullptr;
  s_->qs_out_chan_sand = s_->qs_out_chan_wash = nullptr;
}

// The outlet sediment file with channel sediment: the time in its form, then the wash load of
// each fine class and each sand slot, in cubic feet with QOUT_CFS; without channel sediment the
// overland export of the step over the time step.
TEST_F(HydrographStepTest, OutletSedimentFluxLineTakesTheTimeFormOfItsRunKind) {
  long nx[2] = {0, 2};
  // With one sand class there are two sand values to print, elements 1 and 2, after the single
  // wash load in wash[1]. Element 0 of both arrays is padding.
  double sand[4] = {0.0, 0.25, 0.125, 0.0};
  double wash[3] = {0.0, 0.5, 0.0};
  s_->soil_erosion = 1;
  s_->links = 1;
  s_->maxnodes = 3;
  s_->nx = nx;
  s_->num_fine_classes = 1;
  s_->num_sand_classes = 1;
  s_->sed_flags.num_classes = 2;
  s_->qs_out_chan_sand = sand;
  s_->qs_out_chan_wash = wash;
  s_->ov_sed = std::make_unique<ov_sed_var_struct>();
  // Used only by the rows without channel sediment: 0.3 / 30 = 0.01 m3/s, or 0.35314667 ft3/s.
  s_->ov_sed->outlet_volume = 0.3;
  s_->current_year = 2005;
  s_->day_of_year = 1;
  const struct {
    long channel, long_term, strict, cfs;
    const char* line;
  } rows[] = {
      {1, 0, 0, 0, "    1.0000000000     0.5000000000     0.2500000000     0.1250000000\n"},
      {1, 0, 1, 0, "2453000.5013888888     0.5000000000     0.2500000000     0.1250000000\n"},
      {1, 1, 0, 0, "   2005.00273973     0.5000000000     0.2500000000     0.1250000000\n"},
      {1, 0, 0, 1, "      1.00000000    17.6573335000     8.8286667500     4.4143333750\n"},
      {1, 1, 0, 1, "   2005.00273973    17.6573335000     8.8286667500     4.4143333750\n"},
      {1, 0, 1, 1, "2453000.50138889     17.6573335000     8.8286667500     4.4143333750\n"},
      // 0.3 m3 over a 30 s step.
      {0, 0, 0, 0, "      1.00000000     0.0100000000\n"},
      {0, 0, 0, 1, "      1.00000000     0.3531466700\n"},
  };
  for (const auto& r : rows) {
    s_->channel_sediment = r.channel;
    s_->long_term = r.long_term;
    s_->strict_julian_date = r.strict;
    s_->q_in_cfs = r.cfs;
    const std::string path = open_on(folder_, s_->sed_flags.outlet_sed_flux_fp, "sed.out");
    passes(2, 2);
    s_->sed_flags.outlet_sed_flux_fp.close();
    EXPECT_EQ(program_runner::read_file(path), r.line)
        << r.channel << r.long_term << r.strict << r.cfs;
  }
  s_->nx = nullptr;
  s_->qs_out_chan_sand = s_->qs_out_chan_wash = nullptr;
}

// The sediment output nodes: every fine and sand column of qsmax at each node (in cubic feet
// with QOUT_CFS), and the suspended concentration, which is never converted.
TEST_F(HydrographStepTest, SedimentLocationsGiveEveryColumnAtEachOutputNode) {
  std::vector<double> cells(8 * 4, 0.0);
  std::vector<double*> qsmax(8);
  std::vector<double> conc_cells(8 * 3, 0.0);
  std::vector<double*> conc(8);
  for (size_t k = 0; k < 8; ++k) {
    qsmax[k] = &cells[4 * k];
    conc[k] = &conc_cells[3 * k];
  }
  // Link 1 of nodes of capacity 4: node 2 at 6, node 1 at 5.
  qsmax[6][1] = 0.5;
  qsmax[6][2] = 0.25;
  // Column 3 lies past the one fine and one sand class, yet this file prints it. The channel
  // link/node dataset differs here, as it leaves the spare column out of its sum.
  qsmax[6][3] = 0.125;
  qsmax[5][1] = 1.0;
  qsmax[5][2] = 2.0;
  qsmax[5][3] = 4.0;
  conc[6][0] = 3.5;
  conc[5][0] = 7.25;
  long slink[3] = {0, 1, 1};
  // Node 2 is listed before node 1, so the three columns of flat address 6 come first and those of
  // address 5 after them, in the flux file and the concentration file alike.
  long snode[3] = {0, 2, 1};
  s_->channel_sediment = 1;
  s_->links = 1;
  s_->maxnodes = 3;
  s_->num_fine_classes = 1;
  s_->num_sand_classes = 1;
  s_->n_sed_locations = 2;
  s_->slink = slink;
  s_->snode = snode;
  s_->qsmax = qsmax.data();
  s_->chan_sed_conc = conc.data();
  s_->q_in_cfs = 1;
  const std::string sed = open_on(folder_, s_->out_sed_location_fp, "sedloc.out");
  const std::string tss = open_on(folder_, s_->sed_flags.out_tss_loc_fp, "tss.out");
  passes(2, 2);
  s_->out_sed_location_fp.close();
  s_->sed_flags.out_tss_loc_fp.close();
  s_->slink = s_->snode = nullptr;
  s_->qsmax = s_->chan_sed_conc = nullptr;
  EXPECT_EQ(program_runner::read_file(sed),
            "    1.00000000    17.6573335000     8.8286667500     4.4143333750 "
            "   35.3146670000    70.6293340000   141.2586680000 \n");
  EXPECT_EQ(program_runner::read_file(tss), "    1.00000000           3.5000          7.2500\n");
}

// Concentration and mass-flux locations: every constituent at the location's node, the attached
// flux after the dissolved one with sediment-bound contaminants; none is a discharge.
TEST_F(HydrographStepTest, ConstituentLocationsGiveEachConstituentAtTheLocationNode) {
  long hlink[2] = {0, 1};
  long hnode[2] = {0, 2};
  s_->links = 1;
  s_->maxnodes = 3;
  s_->num_flat_nodes = 8;
  s_->hlink = hlink;
  s_->hnode = hnode;
  s_->n_hyd_locations = 1;
  s_->num_constituents = 2;
  s_->sediment_contam = 1;
  s_->q_in_cfs = 1;
  s_->chan_node_conc.add_arrays(2, 8);
  s_->dissolved_chan_flux.add_arrays(2, 8);
  s_->attached_chan_flux.add_arrays(2, 8);
  // Flat address 6 is 1 * (3 + 1) + 2 for link 1 and node 2. The first index is the constituent,
  // counted from 1.
  s_->chan_node_conc[1][6] = 1.5;
  s_->chan_node_conc[2][6] = 2.25;
  s_->chan_node_conc[1][5] = 9.0;  // node 1 of the link
  s_->dissolved_chan_flux[1][6] = 0.5;
  s_->dissolved_chan_flux[2][6] = 0.75;
  // The columns go constituent by constituent, so the two fluxes alternate: 0.5 and 0.125 for the
  // first, then 0.75 and 0.0625 for the second.
  s_->attached_chan_flux[1][6] = 0.125;
  s_->attached_chan_flux[2][6] = 0.0625;
  const std::string con = open_on(folder_, s_->out_con_location_fp, "con.out");
  const std::string mass = open_on(folder_, s_->out_mass_location_fp, "mass.out");
  passes(2, 2);
  s_->out_con_location_fp.close();
  s_->out_mass_location_fp.close();
  s_->hlink = s_->hnode = nullptr;
  EXPECT_EQ(program_runner::read_file(con), "    1.00000000     1.500000     2.250000 \n");
  EXPECT_EQ(program_runner::read_file(mass),
            "    1.00000000     0.500000     0.125000     0.750000     0.062500 \n");
}

// With the Richards soil the soil-moisture file gives each location's listed nodes, in order.
TEST_F(HydrographStepTest, RichardsSoilMoistureGivesTheListedNodesOfEachLocation) {
  double cell1[4] = {0.0, 0.11, 0.12, 0.13};
  double cell2[4] = {0.0, 0.21, 0.22, 0.23};
  double* theta[3] = {nullptr, cell1, cell2};
  s_->inf_richards = 1;
  s_->in_theta_location = 1;
  s_->THETA = theta;
  s_->cell_loc = {0, 2, 1};
  // Holds how many nodes each location lists: two for location 1, one for location 2.
  s_->cell_num = {0, 2, 1};
  s_->theta_loc_width = 2;
  // Location k, entry n at k * (width + 1) + n.
  s_->theta_loc_nodes = {0, 0, 0, 0, 3, 1, 0, 2, 0};
  const std::string path = open_on(folder_, s_->out_theta_location_fp, "theta.out");
  passes(2, 2);
  s_->out_theta_location_fp.close();
  s_->THETA = nullptr;
  EXPECT_EQ(program_runner::read_file(path),
            "    1.00000000     0.230000     0.210000     0.120000 \n");
}

// The LUMO inflow line: the day of the year with the hour and minute, seconds left out, also in
// long-term runs with Julian dates.
TEST_F(HydrographStepTest, LumoInflowLineTakesTheDayOfYearWithHourAndMinute) {
  lumo_options options;
  options.lumo_input = 1;
  s_->lumo_options_ref = &options;
  replace_io rio;
  lumo_write_data lumo(&rio);
  const std::string path = folder_.file("lumo.in");
  lumo.lumoInitializeWrite(path.c_str(), &err_);
  s_->long_term = 1;
  s_->strict_julian_date = 1;
  s_->current_year = 2005;
  s_->day_of_year = 40;
  s_->current_hour = 21;
  s_->current_minute = 36;  // 40 + 0.875 + 0.025
  s_->current_second = 59;
  s_->outlet_discharge = 2.5;
  s_->step_count = 0;
  // Called directly because passes() hands over no LUMO writer. The pass number stays 0 for both
  // calls, so each one is an output pass.
  mainloop_hydrograph_output(*s_, err_, &lumo);
  s_->current_hour = 2;
  s_->current_minute = 24;  // 40 + 0.0833 + 0.0167
  mainloop_hydrograph_output(*s_, err_, &lumo);
  // Must come before the file is read back, so that the lines written are complete on disk.
  lumo.lumoFinalizeWrite();
  // The options are a local of this test, so the record must not keep pointing at them.
  s_->lumo_options_ref = nullptr;
  EXPECT_EQ(program_runner::read_file(path),
            "  output from VESKA\n\n    JDAY     QIN\n40.9     2.5    \n40.1     2.5    \n");
}

TEST(SedimentOutflows, WritesOnlyTheSandElementsTheArrayHolds) {
  const double fine[] = {0.0, 1.0, 2.0};
  const double sand[] = {0.0, 3.0, 4.0, 5.0};
  struct row {
    int64_t held;
    const char* expected;
  };
  // The held count includes the unused element 0: 4 means elements 1 to 3 exist, 3 means only 1
  // and 2. Values are multiplied by the factor 10, first the two fine ones (10, 20), then sand up
  // to n_s + 1 = 3 or the last element held, whichever is less.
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
    // The buffer and size of a memory stream are only dependable after a flush or close, so the
    // comparison has to follow this. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), r.expected);
    std::free(buffer);
  }
}

}  // namespace

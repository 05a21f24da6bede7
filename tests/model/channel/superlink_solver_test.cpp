// The SUPERLINK solver on small networks read from text: the dense LU, the sub-step rule, the
// first call, steady flow through one pipe with its water balance, and the head system's
// refusals and resets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "culvert_section.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "pipe_network_startup.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "superlink_network.h"
#include "superlink_setup.h"

namespace {

TEST(SuperlinkLu, SolvesAKnownSystem) {
  double m[4][4] = {{0, 0, 0, 0}, {0, 2, 1, 1}, {0, 4, -6, 0}, {0, -2, 7, 2}};
  double* a[4] = {m[0], m[1], m[2], m[3]};
  long indx[4] = {};
  double parity = 0.0;
  ASSERT_EQ(superlinks::ludcmp_tmq(a, 3, indx, &parity), 0);
  double b[4] = {0, 5, -2, 9};
  superlinks::lubksb_tmq(a, 3, indx, b);
  EXPECT_NEAR(b[1], 1.0, 1e-12);
  EXPECT_NEAR(b[2], 1.0, 1e-12);
  EXPECT_NEAR(b[3], 2.0, 1e-12);
}

TEST(SuperlinkLu, APivotTieGoesToTheLaterRow) {
  double m[3][3] = {{0, 0, 0}, {0, 1, 1}, {0, 1, -1}};
  double* a[3] = {m[0], m[1], m[2]};
  long indx[3] = {};
  double parity = 0.0;
  ASSERT_EQ(superlinks::ludcmp_tmq(a, 2, indx, &parity), 0);
  EXPECT_EQ(indx[1], 2);
  EXPECT_EQ(parity, -1.0);
  double b[3] = {0, 3, 1};  // x + y = 3, x - y = 1
  superlinks::lubksb_tmq(a, 2, indx, b);
  EXPECT_NEAR(b[1], 2.0, 1e-12);
  EXPECT_NEAR(b[2], 1.0, 1e-12);
}

TEST(SuperlinkLu, AZeroRowIsSingular) {
  double m[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  double* a[4] = {m[0], m[1], m[2], m[3]};
  long indx[4] = {};
  double parity = 0.0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(superlinks::ludcmp_tmq(a, 3, indx, &parity), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "problem at superjunc 3 \n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Numerical Recipes run-time error...\nSingular matrix in routine ludcmp_tmq.\n"
            "...now exiting to system...\n");
}

TEST(SuperlinkSubsteps, CourantLimitSplitsTheStepAndTheLastSubstepAbsorbsAShortRemainder) {
  const struct {
    double dt, tau;
    std::vector<double> steps;
  } cases[] = {
      {10, 3, {3, 3, 4}},                       // a remainder of 1 s joins the last sub-step
      {10, 4, {4, 4, 2}},                       // a remainder of exactly half stays its own
      {10, 0.5, std::vector<double>(10, 1.0)},  // never below ddt_min
      {0.7, 0.5, {0.7}},                        // nor above the step
      {10, 100000, {10}},                       // no limit: one sub-step
  };
  for (const auto& c : cases) {
    std::vector<double> steps;
    double dtau = superlink_substep(c.dt, c.tau, 1.0);
    for (double elapsed = 0.0; elapsed < c.dt - 1e-16;) {
      dtau = superlink_next_substep(c.dt, elapsed, dtau);
      elapsed += dtau;
      steps.push_back(dtau);
    }
    EXPECT_EQ(steps, c.steps) << c.dt << " " << c.tau;
  }
}

// A network read from text on a one-row grid of 10 m cells, tied to the grid and set up as the
// start-up does, with the record's books.
class SuperlinkSolverTest : public ModelStateTest {
 protected:
  void load(const std::string& text, long cols, long c_opt = 0) {
    load_into(s, pipes, text, cols, c_opt);
  }

  void load_into(main_var_struct& r, superlinks& network, const std::string& text, long cols,
                 long c_opt = 0) {
    r.job.rows = 1;
    r.job.cols = cols;
    r.cell_count = cols;
    r.grid_size = 10.0;
    r.super_quiet = 1;
    r.storm_sewer = 1;
    r.superlink_c_opt = c_opt;
    l2_alloc(2, cols + 1, &r.mask, "mask");
    for (long c = 1; c <= cols; ++c) r.mask[1][c] = c;
    d_alloc(&r.h, cols + 1, "h");
    std::ofstream(folder.file("net.txt")) << text;
    gFILE network_file;
    gFILE grid_pipe;
    network_file.open(folder.file("net.txt").c_str(), "r");
    testing::internal::CaptureStdout();  // the reader's warnings
    const long status =
        network.read_superlink(network_file, grid_pipe, superlink_fields(r), c_opt, &err, &rio_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    setup_superlink_grid(r, err, channel_node_table{});
    Setup_Superlink_Info(r, err);
  }

  // One call of dt seconds; returns the volume taken from the grid.
  double step(double dt) {
    double intake = 0.0;
    pipes.superlink(superlink_call_of(s, dt, &intake), &err);
    ++s.sewer_step_count;
    return intake;
  }

  working_folder folder;  // the solver writes superlink_flows.out into the working directory
  main_var_struct& s = *s_;
  err_struct err;
  superlinks pipes;
};

// Superjunction 1 takes all the water of cell 1 into a 0.3 m pipe of the given length and
// slope; superjunction 2 pours it onto cell 2.
std::string one_pipe(double length, double slope, double drop = 1.0) {
  const double z2 = 99.0 - drop;
  return "CONNECT 1 1 2\nSJUNC 1 100 99 1.0 10 1 1 0 0\nSJUNC 2 99 " + std::to_string(z2 - 0.1) +
         " 1.0 888 1 2 0 0\nSLINK 1 1\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 99 " + std::to_string(z2) +
         " 0 0 1 2 0 0\nPIPE 1 1 0.3 0.0 " + std::to_string(slope) + " 0.013 " +
         std::to_string(length) + " 0 0 0\n";
}

TEST_F(SuperlinkSolverTest, FirstCallStartsEmptyAndWritesTheHeaderAndItsLine) {
  load(one_pipe(10.0, 0.01, 0.1), 2);
  // Whatever the record held, the first call starts from an empty network.
  s.sjunc_head[1] = 99.5;
  s.slink_node_depth[1][1] = 0.5;
  step(10.0);
  EXPECT_NEAR(s.sjunc_head[1], 99.0, 1e-4);
  EXPECT_NEAR(s.slink_node_depth[1][1], 1e-4, 1e-3);
  EXPECT_DOUBLE_EQ(s.sjunc_head[2], 98.8);  // a boundary holds its bottom
  EXPECT_DOUBLE_EQ(s.us_Zinv[1], 99.0);
  EXPECT_DOUBLE_EQ(s.ds_Zinv[1], 98.9);
  std::ifstream in("superlink_flows.out");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("Call# VtoSL VtoVESKA   QtoSL    QtoVESKA \n0 ", 0), 0u) << text;
}

TEST_F(SuperlinkSolverTest, SteadyInflowThroughALongPipeSettlesAtNormalDepth) {
  // Long pipes, so that the local-loss term of each computational pipe is small beside its
  // friction.
  load(one_pipe(500.0, 0.01, 5.0), 2, 1);
  const double q = 0.004;
  double in = 0.0, delivered = 0.0;
  for (int call = 0; call < 720; ++call) {
    s.h[1] += q * 10.0 / 100.0;
    const double before = s.h[2];
    in += step(10.0);
    delivered += (s.h[2] - before) * 100.0;
  }
  EXPECT_NEAR(s.sl_vol_to_network / 10.0, q, 1e-6);
  EXPECT_NEAR(s.sl_vol_from_network / 10.0, q, 0.005 * q);
  double yn = 0.0;
  ASSERT_EQ(superlink_norm_calc(1, 0.3, 0.0, 0.013, q, 0.01, &yn), 0);
  // Node 4 lies half-way down the pipe, cut into 10, 4 x 120 and 10 m.
  EXPECT_NEAR(s.slink_node_depth[4][1], yn, 0.02 * yn);
}

// The strip's sewer: a 10 m pipe under two manholes of 1 m2.
const std::string kStripSewer =
    "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 10 1 1 0.0 0.0\nSJUNC 2 99.6 98.5 1.0 888 1 2 0 0\n"
    "SLINK 1 1\nNODE 1 99.7 98.7 0.0 0 1 1 0.0 0.0\nNODE 2 99.6 98.6 0.0 0 1 2 0.0 0.0\n"
    "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.0 0.0 0.0\n";

TEST_F(SuperlinkSolverTest, ExchangeWithTheGridIsBookedExactly) {
  load(kStripSewer, 2);
  double to_pipes = 0.0, from_pipes = 0.0, taken = 0.0, given = 0.0;
  for (int call = 0; call < 180; ++call) {
    s.h[1] += 0.0004;  // 0.004 m3/s onto cell 1
    const double before1 = s.h[1], before2 = s.h[2];
    taken += step(10.0);
    to_pipes += s.sl_vol_to_network;
    from_pipes += s.sl_vol_from_network;
    given += (s.h[2] - before2) * 100.0;
    EXPECT_NEAR((before1 - s.h[1]) * 100.0, s.sl_vol_to_network, 1e-12);
  }
  EXPECT_NEAR(taken, to_pipes, 1e-9);
  EXPECT_NEAR(given, from_pipes, 1e-9);
  EXPECT_NEAR(s.sl_vol_from_network / 10.0, 0.004, 0.005 * 0.004);
}

// A superlink of one pipe has no interior node to hold water: all it takes from the upper
// manhole reaches the outlet, while the pipe fills, runs and drains, so the network holds
// nothing but the manhole's water.
TEST_F(SuperlinkSolverTest, APipeBetweenTwoManholesPassesOnWhatItTakes) {
  load(kStripSewer, 2);
  double in = 0.0, out = 0.0;
  for (int call = 0; call < 360; ++call) {
    if (call < 180) s.h[1] += 0.0004;
    step(10.0);
    in += s.sl_vol_to_network;
    out += s.sl_vol_from_network;
    const double manhole = s.As_sjunc[1] * (s.sjunc_head[1] - s.junc_bottom[1]);
    ASSERT_NEAR(s.sl_remaining_vol, manhole, 1e-12) << call;
  }
  EXPECT_GT(out, 7.0);
  EXPECT_NEAR(in - out, s.sl_remaining_vol, 1e-9);
  EXPECT_LT(s.sl_remaining_vol, 0.001);  // drained
}

// From the event start on, what the network took less what it gave equals the change of its
// storage, while it fills, runs steady and drains again: with one pipe between two manholes
// (whose end nodes have no continuity of their own), with the pipe cut into computational
// pipes, with two superlinks meeting in a manhole whose head the system solves, fed also
// through a node inlet, and with pairs of parallel superlinks into and out of that manhole.
TEST_F(SuperlinkSolverTest, NetworkStorageChangesByWhatItTookLessWhatItGave) {
  const std::string series =
      "CONNECT 1 1 2\nCONNECT 2 2 3\nSJUNC 1 100 99 1.0 10 1 1 0 0\n"
      "SJUNC 2 99.5 98.7 4.0 0 1 2 0 0\nSJUNC 3 99 98 1.0 888 1 3 0 0\n"
      "SLINK 1 3\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 99.9 98.95 0.5 1 1 2 0.6 0.6\n"
      "NODE 3 99.8 98.9 0.5 0 1 2 0 0\nNODE 4 99.5 98.85 0 0 1 2 0 0\n"
      "PIPE 1 1 0.3 0.0 0.005 0.013 10 0 0 0\nPIPE 2 1 0.3 0.0 0.005 0.013 10 0 0 0\n"
      "PIPE 3 1 0.3 0.0 0.005 0.013 10 0 0 0\nSLINK 2 1\nNODE 1 99.5 98.7 0 0 1 2 0 0\n"
      "NODE 2 99 98.3 0 0 1 3 0 0\nPIPE 1 1 0.3 0.0 0.02 0.013 20 0 0 0\n";
  // Two superlinks of different pipes from manhole 1 to manhole 2 and two from there to the
  // outlet: each pair enters one off-diagonal entry of the rows of the manholes it joins.
  const std::string parallel =
      "CONNECT 1 1 2\nCONNECT 2 1 2\nCONNECT 3 2 3\nCONNECT 4 2 3\n"
      "SJUNC 1 100 99 4.0 10 1 1 0 0\nSJUNC 2 99.5 98.7 4.0 0 1 2 0 0\n"
      "SJUNC 3 99 98 1.0 888 1 3 0 0\n"
      "SLINK 1 1\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 99.5 98.7 0 0 1 2 0 0\n"
      "PIPE 1 1 0.3 0.0 0.03 0.013 10 0 0 0\n"
      "SLINK 2 1\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 99.5 98.7 0 0 1 2 0 0\n"
      "PIPE 1 1 0.2 0.0 0.03 0.013 10 0 0 0\n"
      "SLINK 3 1\nNODE 1 99.5 98.7 0 0 1 2 0 0\nNODE 2 99 98.3 0 0 1 3 0 0\n"
      "PIPE 1 1 0.3 0.0 0.02 0.013 20 0 0 0\n"
      "SLINK 4 1\nNODE 1 99.5 98.7 0 0 1 2 0 0\nNODE 2 99 98.3 0 0 1 3 0 0\n"
      "PIPE 1 1 0.2 0.0 0.02 0.013 20 0 0 0\n";
  // The same series with its grate at the last interior node of superlink 1.
  std::string series_last = series;
  series_last.replace(series_last.find("0.5 1 1 2 0.6 0.6"), 17, "0.5 0 1 2 0.6 0.6");
  series_last.replace(series_last.find("NODE 3 99.8 98.9 0.5 0 1 2 0 0"), 30,
                      "NODE 3 99.8 98.9 0.5 1 1 2 0.6 0.6");
  const struct {
    std::string network;
    long cols;
    long c_opt;
  } cases[] = {{kStripSewer, 2, 0}, {kStripSewer, 2, 1}, {series, 3, 0},
               {series_last, 3, 0}, {series_last, 3, 1}, {parallel, 3, 0}};
  for (const auto& c : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);  // a fresh record for every network
    main_var_struct& r = *s_;
    superlinks own;
    load_into(r, own, c.network, c.cols, c.c_opt);
    double in = 0.0, out = 0.0, start = 0.0;
    for (int call = 0; call < 360; ++call) {
      if (call < 180) {
        r.h[1] += 0.0004;
        r.h[2] += 0.0002;
      }
      double intake = 0.0;
      own.superlink(superlink_call_of(r, 10.0, &intake), &err);
      if (call == 1) start = r.sewer_report_volume;
      if (call >= 1) {
        in += r.sl_vol_to_network;
        out += r.sl_vol_from_network;
      }
      ++r.sewer_step_count;
    }
    EXPECT_GT(in, 7.0) << c.network;
    EXPECT_NEAR(r.sl_remaining_vol - start, in - out, 1e-9) << c.network;
  }
}

TEST_F(SuperlinkSolverTest, BoundarySuperjunctionsHoldTheirBottomsWhateverTheFlow) {
  // Both ends are boundaries (inlet types above 10): the head system is the identity.
  load(
      "CONNECT 1 1 2\nSJUNC 1 100 99 1.0 11 1 1 0 0\nSJUNC 2 99 98 1.0 888 1 2 0 0\n"
      "SLINK 1 1\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 99 98.1 0 0 1 2 0 0\n"
      "PIPE 1 1 0.3 0.0 0.01 0.013 90 0 0 0\n",
      2);
  s.h[1] = 0.5;
  for (int call = 0; call < 5; ++call) step(10.0);
  EXPECT_DOUBLE_EQ(s.sjunc_head[1], 99.0);
  EXPECT_DOUBLE_EQ(s.sjunc_head[2], 98.0);
  EXPECT_DOUBLE_EQ(s.h[1], 0.5);  // no inflow from the cell above a boundary
}

TEST_F(SuperlinkSolverTest, AnIsolatedSuperjunctionWithoutAreaEndsTheRunWith134) {
  load(
      "CONNECT 1 1 2\nSJUNC 1 100 99 1.0 0 1 1 0 0\nSJUNC 2 99 98 1.0 888 1 2 0 0\n"
      "SJUNC 3 99 98 0.0 0 1 2 0 0\nSLINK 1 1\nNODE 1 100 99 0 0 1 1 0 0\n"
      "NODE 2 99 98.1 0 0 1 2 0 0\nPIPE 1 1 0.3 0.0 0.01 0.013 90 0 0 0\n",
      2);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = 0;
  try {
    step(10.0);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "problem at superjunc 3 \n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Singular matrix in routine ludcmp_tmq."),
            std::string::npos);
  EXPECT_EQ(code, 134);
}

TEST_F(SuperlinkSolverTest, HeadsFarBelowTheBottomAreResetAndSlightlyBelowKept) {
  // A lone surcharging superjunction whose ground lies under its bottom drains to its ground
  // in one step of 10 s.
  for (const double below : {0.002, 0.0005}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& fresh = *s_;
    superlinks own;
    fresh.high_head_release = 1;
    load_into(fresh, own, "SJUNC 1 " + std::to_string(99.0 - below) + " 99 1.0 1 1 1 0 0\n", 1);
    double intake = 0.0;
    own.superlink(superlink_call_of(fresh, 10.0, &intake), &err);
    const double expected = below > 0.001 ? 99.0 : 99.0 - below;
    EXPECT_NEAR(fresh.sjunc_head[1], expected, 1e-9) << below;
  }
}

// Superjunction 2 of the strip's sewer delivers to channel node 3 of link 2 (slot 2 x 4 + 3)
// instead of its cell.
void make_channel_outlet(main_var_struct& r) {
  r.inlet_type[0][2] = 999;
  r.maxnodes = 3;
  l_alloc(&r.superlink_chan_con_link, 3, "superlink_chan_con_link");
  l_alloc(&r.superlink_chan_con_node, 3, "superlink_chan_con_node");
  d_alloc(&r.superlink_q_to_channel, 3, "superlink_q_to_channel");
  d_alloc(&r.chan_superlink_vol, 20, "chan_superlink_vol");
  r.superlink_chan_con_link[2] = 2;
  r.superlink_chan_con_node[2] = 3;
}

std::string last_line(const char* name) {
  std::ifstream in(name);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  return last;
}

TEST_F(SuperlinkSolverTest, AChannelOutletDeliversToItsChannelNodeAndTheEndRunsAtOutfallDepth) {
  load(kStripSewer, 2);
  make_channel_outlet(s);
  double delivered = 0.0;
  for (int call = 0; call < 180; ++call) {
    s.h[1] += 0.0004;  // 0.004 m3/s onto cell 1
    step(10.0);
    delivered += s.sl_vol_from_network;
    ASSERT_NEAR(s.chan_superlink_vol[11], delivered, 1e-12) << call;
    ASSERT_NEAR(s.superlink_q_to_channel[2], delivered, 1e-12) << call;
    // After the call an outlet holds minus its mean delivered flow.
    ASSERT_NEAR(s.Q_junc[2], -s.sl_vol_from_network / 10.0, 1e-15) << call;
  }
  EXPECT_EQ(s.chan_superlink_vol[10] + s.chan_superlink_vol[12], 0.0);
  EXPECT_EQ(s.h[2], 0.0);
  EXPECT_EQ(s.superlink_q_to_cell[2], 0.0);
  EXPECT_EQ(s.sewer_to_channel, 1);
  EXPECT_EQ(s.sewer_to_surface, 0);
  const double q = s.sl_vol_from_network / 10.0;
  EXPECT_NEAR(q, 0.004, 0.005 * 0.004);
  // The outlet's head (its bottom, 98.5) lies under the pipe's end (98.6): a free outfall at the
  // smaller of the critical and the normal depth of the flow.
  double yc = 0.0, yn = 0.0;
  superlink_crit_calc(1, 0.3, 0.0, q, &yc);
  superlink_norm_calc(1, 0.3, 0.0, 0.013, q, 0.01, &yn);
  EXPECT_NEAR(s.slink_node_depth[2][1], std::min(yc, yn), 1e-4 * yc);

  // The call's line: its number, both volumes and both divided by the whole step.
  long number = -1;
  double in = 0, out = 0, qin = 0, qout = 0;
  ASSERT_EQ(std::sscanf(last_line("superlink_flows.out").c_str(), "%ld %lf %lf %lf %lf", &number,
                        &in, &out, &qin, &qout),
            5);
  EXPECT_EQ(number, 179);
  EXPECT_NEAR(in, s.sl_vol_to_network, 1e-8);
  EXPECT_NEAR(out, s.sl_vol_from_network, 1e-8);
  EXPECT_NEAR(qin, s.sl_vol_to_network / 10.0, 1e-8);
  EXPECT_NEAR(qout, s.sl_vol_from_network / 10.0, 1e-8);
}

// Superjunction 2, an outlet whose fixed head stands 0.5 m above the pipe's end, pushes water
// back up the pipe into a wide empty superjunction 1 whose depth stays below critical.
const std::string kReverseSewer =
    "CONNECT 1 1 2\nSJUNC 1 100 99 1e6 0 1 1 0 0\nSJUNC 2 100 99.5 1.0 888 1 2 0 0\n"
    "SLINK 1 1\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 100 99 0 0 1 2 0 0\n"
    "PIPE 1 1 0.3 0.0 0.01 0.013 10 0 0 0\n";

TEST_F(SuperlinkSolverTest, ReverseFlowStaysInTheNetworkAndLeavesTheUpperEndAtCriticalDepth) {
  for (const long outlet : {888L, 999L}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    superlinks own;
    load_into(r, own, kReverseSewer, 2);
    if (outlet == 999) make_channel_outlet(r);
    double intake = 0.0, before = 0.0;
    std::string out;
    for (int call = 0; call < 60; ++call) {
      before = r.sl_remaining_vol;
      testing::internal::CaptureStdout();
      own.superlink(superlink_call_of(r, 10.0, &intake), &err);
      out = testing::internal::GetCapturedStdout();
      ++r.sewer_step_count;
    }
    const std::string message = outlet == 888
                                    ? "Flow from supernode 2 to overland cell 2 is negative \n"
                                    : "Flow from supernode 2 to channel node 11 is negative \n";
    EXPECT_EQ(out.rfind(message + "Check your superlink network \n \n", 0), 0u) << out;
    EXPECT_EQ(r.sl_vol_from_network, 0.0) << outlet;
    EXPECT_EQ(r.h[2], 0.0) << outlet;
    EXPECT_EQ(r.superlink_q_to_cell[2], 0.0) << outlet;
    EXPECT_EQ(r.Q_junc[2], 0.0) << outlet;
    // An overland outlet raises its flag for any flow; a channel outlet only when it delivers.
    EXPECT_EQ(r.sewer_to_surface, outlet == 888 ? 1 : 0) << outlet;
    EXPECT_EQ(r.sewer_to_channel, 0) << outlet;
    if (outlet == 999) {
      EXPECT_EQ(r.chan_superlink_vol[11], 0.0);
    }
    // What came in through the pipe is what the network now holds more.
    const double q = (r.sl_remaining_vol - before) / 10.0;
    EXPECT_GT(q, 0.01) << outlet;
    double yc = 0.0, yn = 0.0;
    superlink_crit_calc(1, 0.3, 0.0, q, &yc);
    superlink_norm_calc(1, 0.3, 0.0, 0.013, q, 0.01, &yn);
    EXPECT_NEAR(r.slink_node_depth[1][1], std::min(yc, yn), 1e-4 * yc) << outlet;
  }
}

TEST_F(SuperlinkSolverTest, NonNumberDeliveryEndsTheRunNamingTheOutletAndWhereItDelivers) {
  for (const long outlet : {888L, 999L}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    superlinks own;
    err_struct run_err;
    load_into(r, own, kStripSewer, 2);
    if (outlet == 999) make_channel_outlet(r);
    double intake = 0.0;
    own.superlink(superlink_call_of(r, 10.0, &intake), &run_err);
    ++r.sewer_step_count;
    r.sjunc_head[1] = std::nan("");
    int code = 0;
    testing::internal::CaptureStdout();
    try {
      own.superlink(superlink_call_of(r, 10.0, &intake), &run_err);
    } catch (int thrown) {
      code = thrown;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 400) << outlet;
    const std::string where = outlet == 888 ? " to overland cell 2" : " to channel node 11";
    EXPECT_EQ(run_err.message.str(),
              "Flow from supernode 2" + where + " is NaN \nCheck your superlink network \n \n");
  }
}

// A superlink of two pipes from superjunction 1 (inlet type given) to the outlet 2.
std::string two_pipes(long inlet) {
  return "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 " + std::to_string(inlet) +
         " 1 1 0 0\nSJUNC 2 99.6 98.5 1.0 888 1 2 0 0\nSLINK 1 2\n"
         "NODE 1 99.7 98.7 0 0 1 1 0 0\nNODE 2 99.65 98.65 0 0 1 1 0 0\n"
         "NODE 3 99.6 98.6 0 0 1 2 0 0\nPIPE 1 1 0.3 0.0 0.005 0.013 10 0 0 0\n"
         "PIPE 2 1 0.3 0.0 0.005 0.013 10 0 0 0\n";
}

TEST_F(SuperlinkSolverTest, TileAndDrainInflowsEnterAtTheUpperSuperjunction) {
  const struct {
    long inlet;
    long tile_flag;
    long high_head_release;
    double ground;  // of superjunction 1, whose head starts at its bottom 98.7
    double drain;   // m3 from the plain drains to superjunction 1 in the step
    double inflow;  // Q_junc of superjunction 1 after the call, m3/s
  } cases[] = {
      {0, 1, 0, 99.7, 0.0, 0.003},   // the tiles of both pipes
      {0, 0, 0, 99.7, 0.0, 0.0},     // the exchange reported none
      {0, 1, 1, 99.7, 0.0, 0.003},   // head under the ground
      {0, 1, 1, 98.0, 0.0, 0.0},     // head above the ground: held back
      {0, 1, 0, 98.0, 0.0, 0.003},   // without high-head release the ground does not matter
      {10, 0, 0, 99.7, 0.5, 0.05},   // drain water through an inlet
      {0, 0, 0, 99.7, 0.5, 0.0},     // no inlet, no drain water
      {10, 1, 0, 99.7, 0.5, 0.053},  // both
  };
  for (const auto& c : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    superlinks own;
    r.high_head_release = c.high_head_release;
    load_into(r, own, two_pipes(c.inlet), 2);
    r.ground_elev[1] = c.ground;
    r.superlink_leaky = 1;
    r.sewer_tile_status = c.tile_flag;
    d2_alloc(4, 2, &r.superlink_tile_flow, "superlink_tile_flow");
    r.superlink_tile_flow[1][1] = 0.001;
    r.superlink_tile_flow[2][1] = 0.002;
    r.storm_drain = 1;
    r.drain = std::make_unique<drain_var_struct>();
    d_alloc(&r.drain->q_to_superlink, 3, "drain->q_to_superlink");
    r.drain->q_to_superlink[1] = c.drain;
    r.drain->q_to_superlink[2] = 0.7;  // an outlet takes no drain water into the head system
    double intake = 0.0;
    own.superlink(superlink_call_of(r, 10.0, &intake), &err);
    EXPECT_NEAR(r.Q_junc[1], c.inflow, 1e-15) << c.inlet << " " << c.tile_flag << " " << c.ground;
    EXPECT_NEAR(r.sl_vol_to_network, c.inflow * 10.0, 1e-14) << c.inlet << " " << c.ground;
    // Taken up or held back, the step's tile flows are spent.
    EXPECT_EQ(r.superlink_tile_flow[1][1], 0.0);
    EXPECT_EQ(r.superlink_tile_flow[2][1], 0.0);
  }
}

TEST_F(SuperlinkSolverTest, ASurchargingNodeSpillsOntoItsCellAndIsBookedAtItsLowerSuperjunction) {
  // Node 2 of superlink 1 lies in cell 4 with its ground 0.05 m under its invert, so under
  // high-head release its inlet spills n (h + z - ground) As = 1 x 0.0501 x 0.5 m3 in the first
  // step; superjunction 1, its ground 0.1 m under its bottom, spills 1 x 0.1 x 1.0 m3 onto cell 1
  // and books it nowhere else.
  const std::string network =
      "CONNECT 1 1 2\nCONNECT 2 2 3\nSJUNC 1 98.9 99 1.0 1 1 1 0.6 0.6\n"
      "SJUNC 2 99.5 98.7 4.0 0 1 2 0 0\nSJUNC 3 99 98 1.0 888 1 3 0 0\n"
      "SLINK 1 3\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 98.9 98.95 0.5 1 1 4 0.6 0.6\n"
      "NODE 3 99.8 98.9 0 0 1 2 0 0\nNODE 4 99.5 98.85 0 0 1 2 0 0\n"
      "PIPE 1 1 0.3 0.0 0.005 0.013 10 0 0 0\nPIPE 2 1 0.3 0.0 0.005 0.013 10 0 0 0\n"
      "PIPE 3 1 0.3 0.0 0.005 0.013 10 0 0 0\nSLINK 2 1\nNODE 1 99.5 98.7 0 0 1 2 0 0\n"
      "NODE 2 99 98.3 0 0 1 3 0 0\nPIPE 1 1 0.3 0.0 0.02 0.013 20 0 0 0\n";
  s.high_head_release = 1;
  load(network, 4);
  step(10.0);
  const double spilled = 0.0501 * 0.5;
  EXPECT_NEAR(s.Q_node[2][1], -spilled / 10.0, 1e-14);
  EXPECT_NEAR(s.h[4], spilled / 100.0, 1e-14);
  EXPECT_NEAR(s.sewer_cell_exchange[4], -spilled, 1e-12);
  EXPECT_NEAR(s.superlink_q_to_cell[2], spilled, 1e-12);
  EXPECT_EQ(s.superlink_q_to_cell[1], 0.0);
  EXPECT_NEAR(s.h[1], 0.1 / 100.0, 1e-14);
  EXPECT_NEAR(s.sewer_cell_exchange[1], -0.1, 1e-12);
  EXPECT_NEAR(s.sl_vol_from_network, 0.1 + spilled + s.superlink_q_to_cell[3], 1e-12);
  EXPECT_EQ(s.sl_vol_to_network, 0.0);
  EXPECT_EQ(s.sewer_to_surface, 1);
}

// Two horizontal 100 m pipes under boundary superjunctions that both hold their head 0.5 m above
// the inverts: the pipes run full and the water comes to rest.
const std::string kLevelFullPipes =
    "CONNECT 1 1 2\nSJUNC 1 100 99.5 1.0 11 1 1 0 0\nSJUNC 2 100 99.5 1.0 11 1 2 0 0\n"
    "SLINK 1 2\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 100 99 0 0 1 1 0 0\n"
    "NODE 3 100 99 0 0 1 2 0 0\nPIPE 1 1 0.3 0.0 0.0 0.013 100 0 0 0\n"
    "PIPE 2 1 0.3 0.0 0.0 0.013 100 0 0 0\n";

// Raised by x0 out of that rest, the middle node sinks in one implicit sub-step of 1 s, its slot
// storage 2 x (L/2) tw against the pull g A (x / L) dtau of both pipes:
// x = x0 / (1 + 2 g A dtau^2 / (L^2 tw)), tw = 0.01 d.
TEST_F(SuperlinkSolverTest, AFullPipeStoresInASlotOfOnePercentOfItsRise) {
  load(kLevelFullPipes, 2);
  testing::internal::CaptureStdout();  // no normal depth on a level pipe
  for (int call = 0; call < 400; ++call) step(10.0);
  ASSERT_NEAR(s.slink_node_depth[2][1], 0.5, 1e-6);
  const double x0 = 0.1;
  s.slink_node_depth[2][1] = 0.5 + x0;
  step(1.0);
  testing::internal::GetCapturedStdout();
  const double area = 3.14159 * 0.3 * 0.3 / 4.0;
  const double tw = 0.01 * 0.3;
  const double x = x0 / (1.0 + 2.0 * 9.81 * area / (100.0 * 100.0 * tw));
  EXPECT_NEAR(s.slink_node_depth[2][1] - 0.5, x, 1e-4 * x0);  // the flows at rest are not quite 0
}

// The same swing from 2.6 m above the ends keeps the computed 2.99 m, under ten rises of the pipe;
// from 99.5 m above it computes 95.6 m, which is taken for nothing and set to 0.
TEST_F(SuperlinkSolverTest, AnInteriorDepthBeyondTenRisesIsSetToZero) {
  for (const double x0 : {2.6, 99.5}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    superlinks own;
    load_into(r, own, kLevelFullPipes, 2);
    double intake = 0.0;
    testing::internal::CaptureStdout();  // no normal depth on a level pipe
    for (int call = 0; call < 400; ++call) {
      own.superlink(superlink_call_of(r, call == 399 ? 1.0 : 10.0, &intake), &err);
      ++r.sewer_step_count;
      if (call == 398) r.slink_node_depth[2][1] = 0.5 + x0;
    }
    testing::internal::GetCapturedStdout();
    const double x = x0 / (1.0 + 2.0 * 9.81 * (3.14159 * 0.09 / 4.0) / (100.0 * 100.0 * 0.003));
    EXPECT_NEAR(r.slink_node_depth[2][1], x0 < 3.0 ? 0.5 + x : 0.0, 1e-4 * x0) << x0;
  }
}

// At rest in the same full pipes, a call of 100 s runs in Courant sub-steps of
// tau = L / sqrt(g h) = 45.15 s and a last one of 54.85 s. Raised by a millimetre, the middle
// node follows the implicit linear swing of both pipes, sub-step by sub-step:
// x' = (x - 2 dtau q / (L tw)) / (1 + 2 g A dtau^2 / (L^2 tw)), q' = q + g A dtau x' / L.
TEST_F(SuperlinkSolverTest, ACallAtRestRunsInSubstepsOfTheCourantLimit) {
  load(kLevelFullPipes, 2);
  testing::internal::CaptureStdout();  // no normal depth on a level pipe
  for (int call = 0; call < 400; ++call) step(10.0);
  s.slink_node_depth[2][1] = 0.501;
  step(100.0);
  testing::internal::GetCapturedStdout();
  const double g = 9.81, area = 3.14159 * 0.3 * 0.3 / 4.0, L = 100.0, tw = 0.003;
  const double tau = L / std::sqrt(g * 0.5);
  double x = 0.001, q = 0.0;
  for (const double dtau : {tau, 100.0 - tau}) {
    x = (x - 2.0 * dtau * q / (L * tw)) / (1.0 + 2.0 * g * area * dtau * dtau / (L * L * tw));
    q += g * area * dtau * x / L;
  }
  // Friction, left out here, takes a few per cent; one sub-step of 100 s would leave +2.2e-6 m
  // and four of 25 s +0.9e-6 m, against -8.5e-6 m.
  EXPECT_NEAR(s.slink_node_depth[2][1] - 0.5, x, 0.15 * std::fabs(x));
}

// A grate that takes all the water of its cell at one interior node of a superlink of three
// pipes takes the cell's 10 m3 whichever interior node it is, with or without refinement.
TEST_F(SuperlinkSolverTest, EveryInteriorNodeInletTakesItsCellsWater) {
  for (const long c_opt : {0L, 1L}) {
    for (const long grate : {2L, 3L}) {
      s_ = std::make_unique<main_var_struct>(&rio_);
      main_var_struct& r = *s_;
      superlinks own;
      std::string network =
          "CONNECT 1 1 2\nSJUNC 1 100 99 1.0 0 1 1 0 0\nSJUNC 2 99 98 1.0 888 1 3 0 0\n"
          "SLINK 1 3\n";
      for (long k = 1; k <= 4; ++k) {
        network += "NODE " + std::to_string(k) + " 100 " + std::to_string(99.0 - 0.1 * k) +
                   " 0.5 " + (k == grate ? "10" : "0") + " 1 2 0 0\n";
      }
      for (long k = 1; k <= 3; ++k) {
        network += "PIPE " + std::to_string(k) + " 1 0.3 0.0 0.01 0.013 10 0 0 0\n";
      }
      load_into(r, own, network, 3, c_opt);
      r.h[2] = 0.1;
      double intake = 0.0;
      own.superlink(superlink_call_of(r, 10.0, &intake), &err);
      EXPECT_NEAR(intake, 10.0, 1e-12) << c_opt << " " << grate;
      EXPECT_NEAR(r.sl_vol_to_network, 10.0, 1e-12) << c_opt << " " << grate;
      EXPECT_EQ(r.h[2], 0.0) << c_opt << " " << grate;
    }
  }
}

// Two full pipes of different rises carry a steady flow Q between superjunctions 0.05 m apart in
// head; node 2 between them has 10 m2 of plan area. Raised by 0.01 m, node 2 comes back in one
// sub-step of 1 s by the implicit equations written out here: momentum of links 1 and 2 with
// their upwind advection (a = -v at a link's upstream node for v > 0, c = v at its downstream
// node for v < 0; the flow beyond an end taken as the end pipe's own), continuity of node 2, the
// velocity head at the downstream end and, for a flow up the superlink into a wide superjunction
// 1, that superjunction's continuity.
TEST_F(SuperlinkSolverTest, APerturbedSteadyFlowFollowsTheImplicitLinkAndNodeEquations) {
  const std::string pipes =
      "SLINK 1 2\nNODE 1 100 99 0 0 1 1 0 0\nNODE 2 100 99 10.0 0 1 1 0 0\n"
      "NODE 3 100 99 0 0 1 2 0 0\nPIPE 1 1 0.3 0.0 0.0 0.013 100 0 0 0\n"
      "PIPE 2 1 0.4 0.0 0.0 0.013 50 0 0 0\n";
  for (const bool down : {true, false}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    superlinks own;
    // Down: from a boundary at 0.6 m to an overland outlet at 0.55 m above the inverts. Up: from
    // a boundary at 0.65 m into superjunction 1 of 1e6 m2, which starts at 0.6 m.
    const double As1 = down ? 0.0 : 1e6, hd = down ? 0.55 : 0.65;
    load_into(r, own,
              down ? "CONNECT 1 1 2\nSJUNC 1 100 99.6 1.0 11 1 1 0 0\n"
                     "SJUNC 2 100 99.55 1.0 888 1 2 0 0\n" +
                         pipes
                   : "CONNECT 1 1 2\nSJUNC 1 100 99 1e6 0 1 1 0 0\n"
                     "SJUNC 2 100 99.65 1.0 11 1 2 0 0\n" +
                         pipes,
              2);
    double intake = 0.0;
    const auto call = [&](double dt) {
      own.superlink(superlink_call_of(r, dt, &intake), &err);
      ++r.sewer_step_count;
    };
    testing::internal::CaptureStdout();  // no normal depth on a level pipe
    call(10.0);
    if (!down) r.sjunc_head[1] = 99.6;
    double before = 0.0;
    for (int n = 0; n < 2000; ++n) {
      before = r.sl_remaining_vol;
      call(10.0);
    }
    const double Q = down ? r.sl_vol_from_network / 10.0 : -(r.sl_remaining_vol - before) / 10.0;
    const double hu = r.sjunc_head[1] - 99.0, h3 = r.slink_node_depth[3][1];
    const double h2 = r.slink_node_depth[2][1] + 0.01;
    r.slink_node_depth[2][1] = h2;
    call(1.0);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(std::fabs(Q), 0.01) << down;

    const double g = 9.81, n = 0.013, dt = 1.0;
    const double d[3] = {0, 0.3, 0.4}, L[3] = {0, 100.0, 50.0};
    double A[3], lv[3];
    for (int k = 1; k <= 2; ++k) {
      A[k] = 3.14159 * d[k] * d[k] / 4.0;
      lv[k] = Q / A[k];
    }
    const double v[4] = {0, lv[1], (L[1] * lv[1] + L[2] * lv[2]) / (L[1] + L[2]), lv[2]};
    double a[3], b[3], c[3], P[3];
    for (int k = 1; k <= 2; ++k) {
      a[k] = v[k] > 0.0 ? -v[k] : 0.0;
      c[k] = v[k + 1] < 0.0 ? v[k + 1] : 0.0;
      const double R = d[k] / 4.0, q = std::fabs(Q);
      b[k] = L[k] / dt + g * n * n * q * L[k] / (std::pow(R, 4.0 / 3.0) * A[k]) + q / A[k] - a[k] -
             c[k];
      P[k] = L[k] * Q / dt;
    }
    const double E = (L[1] * 0.01 * d[1] / 2.0 + L[2] * 0.01 * d[2] / 2.0 + 10.0) / dt;
    const double D = E * h2;
    double dsA = 0.0, wp = 0.0, tw = 0.0;
    superlink_culvsec(0.4, h3, 0.0, 1, &dsA, &wp, &tw);
    const double kd = std::fabs(Q) / (2.0 * g * dsA * dsA);
    const double gA1 = g * A[1], gA2 = g * A[2];
    // Unknowns Q1, Q2 with h1' = hu - Q1 dt / As1, h2' = (D + Q1 - Q2) / E, h3' = hd + kd Q2.
    const double m11 = a[1] + b[1] + gA1 / E + (down ? 0.0 : gA1 * dt / As1);
    const double m12 = c[1] - gA1 / E, r1 = P[1] - gA1 * D / E + gA1 * hu;
    const double m21 = a[2] - gA2 / E, m22 = b[2] + c[2] + gA2 * kd + gA2 / E;
    const double r2 = P[2] - gA2 * hd + gA2 * D / E;
    const double det = m11 * m22 - m12 * m21;
    const double Q1 = (r1 * m22 - m12 * r2) / det, Q2 = (m11 * r2 - m21 * r1) / det;
    EXPECT_NEAR(r.slink_node_depth[2][1], (D + Q1 - Q2) / E, 1e-8) << down;
    EXPECT_NEAR(r.slink_node_depth[3][1], hd + kd * Q2, 1e-9) << down;
    EXPECT_NEAR(r.sjunc_head[1] - 99.0, hu - (down ? 0.0 : Q1 * dt / As1), 1e-12) << down;
    if (down) {
      EXPECT_NEAR(r.sl_vol_from_network, Q2 * dt, 1e-9);
    }
  }
}

}  // namespace

#include "node_rows.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "channel_fixture.h"
#include "channel_fluxes.h"
#include "ex_flow_route.h"
#include "parallel_work.h"

namespace {

// Links of kNodes nodes, enough of them for the team sweeps.
constexpr long kLinks = 80;
constexpr long kNodes = kParallelWork / kLinks + 1;

// Runs body on a team of `threads`, then gives the pool its old size back.
template <class Body>
void on_threads(int threads, Body body) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  body();
  omp_set_num_threads(before);
}

// Links of unequal length, every third one left out: each admitted node is visited once, by
// one thread for the whole link, in node order; nothing past a link's last node is visited.
TEST(NodeRows, VisitEveryAdmittedNodeOnceInNodeOrderOnOneThreadPerLink) {
  trapezoid_chain ch(kLinks, kNodes, 10.0, 0.001, 2.0, 1.0, 0.035);
  for (long k = 1; k <= kLinks; ++k) ch.nx[k] = kNodes - (k % 5) * 7;
  const auto admitted = [](long link) { return link % 3 != 0; };
  for (const int threads : {1, 4}) {
    std::vector<long> next(kLinks + 1, 1);  // the node each link expects next
    std::vector<int> owner(kLinks + 1, -1);
    std::vector<long> misses(kLinks + 1, 0);
    on_threads(threads, [&] {
      for_node_rows(ch.net, true, admitted, [&](long i, long link) {
        const int me = omp_get_thread_num();
        if (owner[link] == -1) owner[link] = me;
        if (owner[link] != me || i != next[link]) ++misses[link];
        next[link] = i + 1;
      });
    });
    for (long k = 1; k <= kLinks; ++k) {
      EXPECT_EQ(misses[k], 0) << threads << " threads, link " << k;
      EXPECT_EQ(next[k], admitted(k) ? ch.nx[k] + 1 : 1) << threads << " threads, link " << k;
    }
  }
}

// The lateral sums take each link's nodes in node order and the links in link order, so they
// equal, bit for bit, the same sums formed by a plain loop, whatever the team. The laterals
// change sign and span six decades, so that another order of the additions shows in the bits.
TEST(NodeRows, LateralSumsOfTheAreaUpdateAreTheLinkOrderSumsOnAnyTeam) {
  trapezoid_chain ch(kLinks, kNodes, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.set_depth(0.5);
  node_table<double> flux(kNodes + 2, kLinks + 2);
  node_table<double> area(kNodes + 2, kLinks + 2);
  for (long k = 1; k <= kLinks; ++k) {
    for (long i = 1; i <= kNodes; ++i) {
      const long r = (7 * i + 13 * k) % 17 - 8;
      ch.state.qlat[i][k] = static_cast<double>(r) * (1.0 + 1e-3 * static_cast<double>(i)) *
                            (i % 6 == 0 ? 1e3 : 1e-3);
    }
  }
  const double dt = 2.5;
  double positive = 0.0, negative = 0.0;
  std::vector<double> per_link(2 * kLinks + 4, 0.0);
  for (long k = 1; k <= kLinks; ++k) {
    for (long i = 1; i <= kNodes; ++i) {
      const double lateral = ch.dx[k] * ch.state.qlat[i][k] * dt;
      per_link[2 * k + (lateral > 0.0 ? 0 : 1)] += lateral;
    }
    positive += per_link[2 * k];
    negative += per_link[2 * k + 1];
  }
  chan_step_inputs in;
  in.dt_chan = 10.0;
  for (const int threads : {1, 4}) {
    std::vector<double> link_lateral(2 * kLinks + 4, -1.0);
    chan_area_totals t;
    on_threads(threads, [&] {
      t = update_areas(ch.net, ch.state, in, flux.get(), area.get(), dt, link_lateral.data(),
                       ch.state.area, false);
    });
    EXPECT_EQ(t.positive_lateral, positive) << threads << " threads";
    EXPECT_EQ(t.negative_lateral, negative) << threads << " threads";
    for (long j = 2; j < 2 * kLinks + 2; ++j) {
      EXPECT_EQ(link_lateral[j], per_link[j]) << threads << " threads, entry " << j;
    }
  }
}

// Links of 4, 6 and 5 nodes: the largest Courant number sits on the last node of the longest
// link, the last row of the tables, and a larger flow past the end of the short link counts
// for nothing. (0.9 / A) * (10 s / 10 m) with A the area at 0.5 m.
TEST(NodeRows, CourantMaximumReachesTheLastRowAndNoFurther) {
  trapezoid_chain ch(3, 6, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.set_depth(0.5);
  ch.nx[1] = 4;
  ch.nx[3] = 5;
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 6; ++i) ch.state.qp[i][k] = 0.1;
  }
  ch.state.qp[6][2] = 0.9;
  ch.state.qp[5][1] = 5.0;  // beyond link 1's last node
  EXPECT_DOUBLE_EQ(chan_courant_max(ch.net, ch.state, 10.0),
                   (0.9 / ch.state.area[6][2]) * (10.0 / 10.0));
}

}  // namespace

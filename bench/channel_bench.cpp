// Cost of the explicit channel routing step against a bare kernel of the same arithmetic, on
// one thread and on all threads. The chain: `links` trapezoid links of `nodes` end nodes, link
// k flowing into k + 1; DX 10 m, bed slope 0.001, bottom 2 m, side slope 1, n 0.035; every
// node at the normal depth of the 1 m3/s headwater inflow.
//
//   bench_channel [links nodes steps]   (default 1000 100 100)
//
// Each thread count runs three rounds of the step and the bare kernel in turn and prints the
// least time of each.
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "c_format.h"
#include "channel_fixture.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "link_type.h"

namespace {

constexpr double kDx = 10.0;
constexpr double kSlope = 0.001;
constexpr double kBottom = 2.0;
constexpr double kSide = 1.0;
constexpr double kManning = 0.035;
constexpr double kInflow = 1.0;
constexpr double kStep = 10.0;

// The chain at the normal depth of the headwater inflow.
struct chain : trapezoid_chain {
  double yn = manning_normal_depth(kInflow, kBottom, kSide, kManning, kSlope);

  chain(long l, long n) : trapezoid_chain(l, n, kDx, kSlope, kBottom, kSide, kManning) {}

  void reset() {
    for (long k = 1; k <= links; ++k) {
      for (long i = 1; i <= nodes; ++i) state.qp[i][k] = kInflow;
    }
    set_depth(yn);
    // The router starts from the depths that mode 1 keeps.
    ex_section(net, state, kSectionFromArea, &exceeded, &err);
  }

  std::vector<double> areas() const {
    std::vector<double> v;
    for (long k = 1; k <= links; ++k) {
      for (long i = 1; i <= nodes; ++i) v.push_back(state.area[i][k]);
    }
    return v;
  }
};

struct run_result {
  double seconds = 0.0;
  double outlet = 0.0;
  long substeps = 0;
  std::vector<double> area;
};

run_result time_steps(chain& c, long steps) {
  chan_step_inputs in;
  in.headwater_inflow = kInflow;
  in.dt_chan = kStep;
  chan_route_options opt;
  opt.dt_chan = kStep;
  chan_grid_stream gst;
  chan_overland_cells cells;
  chan_route_work work;
  run_result r;
  const double start = omp_get_wtime();
  for (long s = 0; s < steps; ++s) {
    chan_route_totals totals;
    if (ex_flow_route(c.net, c.state, in, opt, gst, cells, &c.exceeded, work, totals, &c.err) !=
        0) {
      std::exit(1);
    }
    r.outlet += totals.outlet_vol;
    r.substeps += totals.substeps;
  }
  r.seconds = omp_get_wtime() - start;
  r.area = c.areas();
  return r;
}

// The routing sub-step's arithmetic without its bookkeeping, as plain sweeps in memory order
// (node rows of all links): predictor fluxes from the sub-step's start, predicted areas with
// their trapezoid inversion, corrector fluxes from the prediction averaged with the
// predictor's, and the corrected areas with their inversion.
struct bare_kernel {
  chain& c;
  node_table<double> q_last, q_iter, a_iter, y_iter, k_iter;
  const double root = std::sqrt(1.0 + kSide * kSide);

  explicit bare_kernel(chain& ch)
      : c(ch),
        q_last(ch.nodes + 2, ch.links + 2),
        q_iter(ch.nodes + 2, ch.links + 2),
        a_iter(ch.nodes + 2, ch.links + 2),
        y_iter(ch.nodes + 2, ch.links + 2),
        k_iter(ch.nodes + 2, ch.links + 2) {}

  // Face fluxes out of every node from the depths y and conveyances k; the last link's last
  // node leaves at the bed slope.
  void fluxes(double** y, double** k, double** q) {
    double** bel = c.net.bel;
    const long links = c.links;
    const long nodes = c.nodes;
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= nodes; ++i) {
      const long next = i < nodes ? i + 1 : 1;
      const long shift = i < nodes ? 0 : 1;  // the end node looks into the next link
      const double* yi = y[i];
      const double* ki = k[i];
      const double* bi = bel[i];
      const double* yn = y[next];
      const double* kn = k[next];
      const double* bn = bel[next];
      double* qi = q[i];
      for (long link = 1; link <= links; ++link) {
        const long to = link + shift;
        if (to > links) {
          qi[link] = ki[link] * std::sqrt(kSlope);
          continue;
        }
        const double s = (yi[link] + bi[link] - yn[to] - bn[to]) / kDx;
        qi[link] = s >= 0.0 ? ki[link] * std::sqrt(s) : -kn[to] * std::sqrt(-s);
      }
    }
  }

  // Areas a_to = a_from + (inflow - outflow)·dt/dx and their depth and conveyance.
  void areas(double** a_from, double** q, double** a_to, double** y, double** k, double dt) {
    const long links = c.links;
    const long nodes = c.nodes;
    const double* strick = c.strick.data();
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= nodes; ++i) {
      const double* qi = q[i];
      const double* qu = q[i > 1 ? i - 1 : nodes];
      const long shift = i > 1 ? 0 : 1;  // node 1 takes the upstream link's end flux
      for (long link = 1; link <= links; ++link) {
        const double in = link - shift >= 1 ? qu[link - shift] : kInflow;
        double area = a_from[i][link] + (in - qi[link]) * dt / kDx;
        if (area < 0.0) area = 0.0;
        const double depth =
            (std::sqrt(4.0 * kSide * area + kBottom * kBottom) - kBottom) / (2.0 * kSide);
        a_to[i][link] = area;
        y[i][link] = depth;
        k[i][link] = depth > 0.0 ? strick[link] * area *
                                       std::pow(area / (kBottom + 2.0 * depth * root), 2.0 / 3.0)
                                 : 0.0;
      }
    }
  }

  void average(double** q) {
    const long links = c.links;
    const long nodes = c.nodes;
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= nodes; ++i) {
      const double* a = q_last.get()[i];
      const double* b = q_iter.get()[i];
      double* out = q[i];
      for (long link = 1; link <= links; ++link) out[link] = (b[link] + a[link]) / 2.0;
    }
  }

  double time(long substeps, double dt) {
    chan_node_state& st = c.state;
    const double start = omp_get_wtime();
    for (long s = 0; s < substeps; ++s) {
      fluxes(st.chan_depth, st.conv, q_last.get());
      areas(st.area, q_last.get(), a_iter.get(), y_iter.get(), k_iter.get(), dt);
      fluxes(y_iter.get(), k_iter.get(), q_iter.get());
      average(st.qp);
      areas(st.area, st.qp, st.area, st.chan_depth, st.conv, dt);
    }
    return omp_get_wtime() - start;
  }
};

long count_argument(const char* text) { return std::strtol(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  long links = 1000;
  long nodes = 100;
  long steps = 100;
  if (argc == 4) {
    links = count_argument(argv[1]);
    nodes = count_argument(argv[2]);
    steps = count_argument(argv[3]);
  } else if (argc != 1) {
    c_printf("usage: bench_channel [links nodes steps]\n");
    return 2;
  }
  if (links < 1 || nodes < 3 || steps < 1) {
    c_printf("bench_channel: links and steps must be positive and nodes at least 3\n");
    return 2;
  }
  c_printf("channel routing: %ld links x %ld nodes, %ld steps of 10 s\n", links, nodes, steps);
  const long computational = nodes - 1;
  const double updates =
      static_cast<double>(links) * static_cast<double>(computational) * static_cast<double>(steps);
  const int all_threads = omp_get_max_threads();
  chain c(links, computational);
  bare_kernel bare(c);
  run_result runs[2];
  double step_rate[2] = {};
  int index = 0;
  // The step and the bare kernel take turns for a few rounds and each keeps its least time,
  // so that a noisy machine slows neither one alone.
  constexpr int kRounds = 3;
  for (const int threads : {1, all_threads}) {
    omp_set_num_threads(threads);
    double step_seconds = 0.0;
    double bare_seconds = 0.0;
    for (int round = 0; round < kRounds; ++round) {
      c.reset();
      run_result r = time_steps(c, steps);
      c.reset();
      const double dt = kStep * static_cast<double>(steps) / static_cast<double>(r.substeps);
      const double bare_round = bare.time(r.substeps, dt);
      if (round == 0 || r.seconds < step_seconds) step_seconds = r.seconds;
      if (round == 0 || bare_round < bare_seconds) bare_seconds = bare_round;
      if (round == 0) runs[index] = std::move(r);
    }
    step_rate[index] = updates / step_seconds;
    const double bare_rate = updates / bare_seconds;
    c_printf("threads %2d: step %.3e node-updates/s, bare kernel %.3e node-updates/s, ratio %.2f\n",
             threads, step_rate[index], bare_rate, bare_rate / step_rate[index]);
    ++index;
  }
  c_printf("speed-up with %d threads: %.2f\n", all_threads, step_rate[1] / step_rate[0]);
  if (runs[0].outlet != runs[1].outlet || std::memcmp(runs[0].area.data(), runs[1].area.data(),
                                                      runs[0].area.size() * sizeof(double)) != 0) {
    c_printf("bench_channel: the outlet volume or a node area differs between 1 and %d threads\n",
             all_threads);
    return 1;
  }
  // A digest of the results, which any change that keeps them leaves alone.
  double area_sum = 0.0;
  for (const double a : runs[0].area) area_sum += a;
  c_printf("outlet volume %.17g m3, sum of the node areas %.17g m2\n", runs[0].outlet, area_sum);
  return 0;
}

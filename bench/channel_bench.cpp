// Cost of the explicit channel routing step against a bare kernel of the same arithmetic, on
// one thread and on all threads. The chain: `links` trapezoid links of `nodes` end nodes, link
// k flowing into k + 1; DX 10 m, bed slope 0.001, bottom 2 m, side slope 1, n 0.035; every
// node at the normal depth of the 1 m3/s headwater inflow.
//
//   bench_channel [links nodes steps]   (default 1000 100 100)
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

// The same arithmetic without the routing's bookkeeping: one face flux, one area update and
// one trapezoid inversion per node and sub-step.
double time_bare_kernel(chain& c, long substeps, double dt) {
  double** a = c.state.area;
  double** q = c.state.qp;
  double** k = c.state.conv;
  double** y = c.state.chan_depth;
  double** bel = c.net.bel;
  const double root = std::sqrt(1.0 + kSide * kSide);
  const double start = omp_get_wtime();
  for (long s = 0; s < substeps; ++s) {
#pragma omp parallel for schedule(static)
    for (long link = 1; link <= c.links; ++link) {
      for (long i = 1; i <= c.nodes; ++i) {
        const long next_link = i < c.nodes ? link : link + 1;
        const long next = i < c.nodes ? i + 1 : 1;
        const double slope =
            next_link <= c.links
                ? (y[i][link] + bel[i][link] - y[next][next_link] - bel[next][next_link]) / kDx
                : kSlope;
        q[i][link] = slope >= 0.0 ? k[i][link] * std::sqrt(slope) : 0.0;
      }
    }
#pragma omp parallel for schedule(static)
    for (long link = 1; link <= c.links; ++link) {
      for (long i = 1; i <= c.nodes; ++i) {
        const double in = i > 1 ? q[i - 1][link] : (link > 1 ? q[c.nodes][link - 1] : kInflow);
        const double area = a[i][link] + (in - q[i][link]) * dt / kDx;
        const double depth =
            (std::sqrt(4.0 * kSide * area + kBottom * kBottom) - kBottom) / (2.0 * kSide);
        a[i][link] = area;
        y[i][link] = depth;
        k[i][link] =
            c.strick[link] * area * std::pow(area / (kBottom + 2.0 * depth * root), 2.0 / 3.0);
      }
    }
  }
  return omp_get_wtime() - start;
}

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
  run_result runs[2];
  double step_rate[2] = {};
  int index = 0;
  for (const int threads : {1, all_threads}) {
    omp_set_num_threads(threads);
    c.reset();
    runs[index] = time_steps(c, steps);
    c.reset();
    const double dt =
        kStep * static_cast<double>(steps) / static_cast<double>(runs[index].substeps);
    const double bare_seconds = time_bare_kernel(c, runs[index].substeps, dt);
    step_rate[index] = updates / runs[index].seconds;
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
  return 0;
}

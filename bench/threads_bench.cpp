// Whole runs on one thread and on the default team, on an idle machine and beside as many busy
// competitor processes as this process has CPUs: a small grid (50 x 81 cells of 20 m, three
// hours) and a 1000 x 1000 plane of 10 m cells starting under 1 cm of water, ADE routing,
// 25 mm/h of rain, no infiltration. A wait policy set in the environment (OMP_WAIT_POLICY,
// GOMP_SPINCOUNT) is passed on to the runs, so that policies can be compared. Idle figures are
// the best of three runs.
//
//   bench_threads [small_minutes [large_minutes [folder]]]   (default 180 10 bench_threads.d)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "team_size.h"
#include "thread_speeds.h"
#include "veska_runs.h"

namespace {

using veska_runs::env_changes;
using veska_runs::run_result;

struct grid_case {
  const char* name;
  veska_runs::plane_spec spec;
};

}  // namespace

int main(int argc, char** argv) {
  const int64_t small_minutes = bench_argument(argc, argv, 1, 180);
  const int64_t large_minutes = bench_argument(argc, argv, 2, 10);
  const std::filesystem::path root = argc > 3 ? argv[3] : "bench_threads.d";
  if (small_minutes < 1 || large_minutes < 1 || argc > 4) {
    c_printf("usage: bench_threads [small_minutes [large_minutes [folder]]]\n");
    return 2;
  }
  const int cpus = usable_cpus();
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  const char* spin = std::getenv("GOMP_SPINCOUNT");
  const bool chosen = policy == nullptr && spin == nullptr;
  c_printf("CPUs usable: %d; OMP_WAIT_POLICY %s, GOMP_SPINCOUNT %s\n", cpus,
           policy != nullptr ? policy
           : chosen          ? "(the program's choice)"
                             : "-",
           spin != nullptr ? spin : "-");

  grid_case grids[2] = {{"50 x 81", {}}, {"1000 x 1000", {}}};
  grids[0].spec = {.rows = 50, .cols = 81, .cell = 20.0, .minutes = small_minutes};
  grids[1].spec = {.rows = 1000, .cols = 1000, .minutes = large_minutes, .initial_depth = 0.01};
  for (const grid_case& g : grids) {
    veska_runs::write_plane_project(
        root / (std::to_string(g.spec.rows) + "x" + std::to_string(g.spec.cols)), g.spec);
  }

  const env_changes one_thread = {{"OMP_NUM_THREADS", "1"}};
  const env_changes default_team = {{"OMP_NUM_THREADS", std::nullopt}};
  // [grid][idle, busy][one, team]
  run_result results[2][2][2];
  for (int busy = 0; busy < 2; ++busy) {
    std::optional<veska_runs::competitors> load;
    if (busy == 1) load.emplace(cpus);
    for (int g = 0; g < 2; ++g) {
      const std::filesystem::path dir =
          root / (std::to_string(grids[g].spec.rows) + "x" + std::to_string(grids[g].spec.cols));
      for (int team = 0; team < 2; ++team) {
        // Idle runs keep the best of three: this shared machine's other tenants come and go,
        // and the idle figure is the one that measures the program.
        run_result& r = results[g][busy][team];
        for (int run = 0; run < (busy == 1 ? 1 : 3); ++run) {
          const run_result once =
              veska_runs::run_program(VESKA_BIN, dir, team == 0 ? one_thread : default_team);
          if (!once.ok) return 1;
          if (run == 0 || once.seconds < r.seconds) r = once;
        }
        c_printf("%-12s %-5s %2d threads: %8.2f s wall, %8.2f s CPU\n", grids[g].name,
                 busy == 1 ? "busy" : "idle", r.team, r.seconds, r.cpu_seconds);
        std::fflush(stdout);
      }
    }
  }

  bool met = true;
  c_printf("\n%-12s %8s %8s %8s %8s %10s %10s\n", "grid", "idle 1", "idle T", "busy 1", "busy T",
           "idle gain", "busy T/1");
  for (int g = 0; g < 2; ++g) {
    const run_result(&r)[2][2] = results[g];
    const double gain = r[0][0].seconds / r[0][1].seconds;
    const double busy_ratio = r[1][1].seconds / r[1][0].seconds;
    c_printf("%-12s %8.2f %8.2f %8.2f %8.2f %10.2f %10.2f\n", grids[g].name, r[0][0].seconds,
             r[0][1].seconds, r[1][0].seconds, r[1][1].seconds, gain, busy_ratio);
    const bool busy_met = busy_ratio <= 1.2;
    c_printf("  goal: busy default team at most 1.2 x one thread: %s\n",
             busy_met ? "met" : "MISSED");
    met = met && busy_met;
    if (g == 1) {
      const int team = r[0][1].team;
      const double wanted = 0.6 * std::min(team, 8);
      const bool gain_met = gain >= wanted;
      c_printf("  goal: idle gain at least 0.6 x min(%d, 8) = %.2f: %s\n", team, wanted,
               gain_met ? "met" : "MISSED");
      met = met && gain_met;
    }
  }
  return met ? 0 : 3;
}

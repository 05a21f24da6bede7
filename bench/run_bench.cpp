// Whole runs of the program on planes of 10 m cells, every cell active: ADE routing, Green-Ampt
// infiltration, rain over the whole run, the depth map written once at the end. For each size
// and thread count: wall time, peak memory per cell, cell-updates per second beside two rates of
// the ADE step from bench_overland on the same grid: its plain figure (a few steps under 1 cm of
// water) and the step under the run's own water (the same rain and Green-Ampt soil, the whole
// run, only the routing timed), which takes as many sub-steps as the run's routing does; then the
// growth of the time from the smallest to the largest plane and the gain of the default team
// over one thread.
//
//   bench_run [--cells N,N...] [--minutes M] [--threads T,T...] [--kernel-steps S] [--repeat R]
//             [--folder D]
//
// Defaults: --cells 1000000,10000000 --minutes 120 --threads 1,default --kernel-steps 20
// --repeat 1 --folder bench_run.d. With R > 1 each run and each kernel figure is the best of R
// rounds, each round taking every plane and team in turn, which steadies the figures on a
// machine that other work shares. A thread count is a number or "default" (OMP_NUM_THREADS
// unset, so the program chooses). A quick look: bench_run --cells 250000 --minutes 10.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "veska_runs.h"
#include "wait_policy.h"

namespace {

using veska_runs::env_changes;
using veska_runs::run_result;

constexpr int64_t kStepsPerMinute = 6;  // 10 s steps

struct options {
  std::vector<int64_t> cells = {1000000, 10000000};
  int64_t minutes = 120;
  std::vector<int> threads = {1, 0};  // 0: the program's default team
  int64_t kernel_steps = 20;
  int64_t repeat = 1;
  std::filesystem::path folder = "bench_run.d";
};

std::optional<std::vector<std::string>> split(const char* text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (item.empty()) return std::nullopt;
    items.push_back(item);
  }
  if (items.empty()) return std::nullopt;
  return items;
}

std::optional<int64_t> positive(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);  // 1e6 reads as well as 1000000
  if (end == text.c_str() || *end != '\0' || !(value >= 1.0) || value > 1e12) return std::nullopt;
  return static_cast<int64_t>(value);
}

bool parse(int argc, char** argv, options& o) {
  for (int k = 1; k < argc; ++k) {
    const std::string flag = argv[k];
    if (k + 1 >= argc) return false;
    const char* value = argv[++k];
    if (flag == "--folder") {
      o.folder = value;
      continue;
    }
    const auto items = split(value);
    if (!items) return false;
    if (flag == "--cells") {
      o.cells.clear();
      for (const std::string& item : *items) {
        const auto n = positive(item);
        if (!n) return false;
        o.cells.push_back(*n);
      }
    } else if (flag == "--threads") {
      o.threads.clear();
      for (const std::string& item : *items) {
        if (item == "default") {
          o.threads.push_back(0);
          continue;
        }
        const auto n = positive(item);
        if (!n || *n > 4096) return false;
        o.threads.push_back(static_cast<int>(*n));
      }
    } else if (flag == "--minutes" || flag == "--kernel-steps" || flag == "--repeat") {
      const auto n = positive(value);
      if (!n || items->size() != 1) return false;
      (flag == "--minutes" ? o.minutes : flag == "--repeat" ? o.repeat : o.kernel_steps) = *n;
    } else {
      return false;
    }
  }
  return true;
}

env_changes thread_env(int threads) {
  if (threads == 0) return {{"OMP_NUM_THREADS", std::nullopt}};
  return {{"OMP_NUM_THREADS", std::to_string(threads)}};
}

// The ADE step's rate on `threads` threads from bench_overland on the same plane (`more`: its
// further arguments), 0 when it cannot be had.
double kernel_rate(const std::filesystem::path& dir, int64_t rows, int64_t cols, int64_t steps,
                   const std::string& more, int threads) {
  // The kernel waits as the program does: the same policy, its own or the one set by the user.
  const std::string policy =
      wait_policy_is_set() ? "" : std::string(kWaitVariable) + "=" + kWaitValue + " ";
  const std::string command = policy + "OMP_NUM_THREADS=" + std::to_string(threads) + " '" +
                              BENCH_OVERLAND_BIN + "' " + std::to_string(rows) + " " +
                              std::to_string(cols) + " " + std::to_string(steps) + more + " > '" +
                              (dir / "kernel.out").string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return 0.0;
  std::FILE* in = std::fopen((dir / "kernel.out").c_str(), "r");
  if (in == nullptr) return 0.0;
  double rate = 0.0;
  char line[512];
  // The last line of the asked thread count (with one thread both lines are for one).
  while (std::fgets(line, sizeof line, in) != nullptr) {
    int t = 0;
    double r = 0.0;
    if (std::sscanf(line, "threads %d: step %le", &t, &r) == 2 && t == threads) rate = r;
  }
  std::fclose(in);
  return rate;
}

struct measured {
  int64_t cells = 0;
  int threads_asked = 0;
  run_result run;
  double rate = 0.0;
  double kernel = 0.0;      // the plain figure
  double same_water = 0.0;  // under the run's water
};

// bench_overland's arguments for the run's rain and soil.
std::string water_arguments(const veska_runs::plane_spec& spec) {
  std::ostringstream text;
  text << " " << spec.rain << " " << spec.soil.ks << " " << spec.soil.psi << " "
       << spec.soil.porosity << " " << spec.soil.theta_i;
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) {
    c_printf(
        "usage: bench_run [--cells N,N...] [--minutes M] [--threads T|default,...] "
        "[--kernel-steps S] [--repeat R] [--folder D]\n");
    return 2;
  }
  std::sort(o.cells.begin(), o.cells.end());
  const double steps = static_cast<double>(o.minutes * kStepsPerMinute);
  c_printf("whole runs: ADE, Green-Ampt, %ld min of 25 mm/h rain in 10 s steps, one depth map\n",
           o.minutes);
  // The planes, written once; then every round runs each plane on each team in turn, the run
  // and its two kernel figures one after the other, so that a slow spell of the machine falls
  // on one round rather than on one size or one figure. Each figure is the best of its rounds.
  struct plane {
    int64_t rows = 0;
    int64_t cols = 0;
    std::filesystem::path dir;
    veska_runs::plane_spec spec;
  };
  std::vector<plane> planes;
  std::vector<measured> all;
  for (const int64_t wanted : o.cells) {
    plane p;
    const int64_t side = std::max<int64_t>(1, std::llround(std::sqrt(static_cast<double>(wanted))));
    p.rows = side;
    p.cols = std::max<int64_t>(1, std::llround(static_cast<double>(wanted) / side));
    p.dir = o.folder / (std::to_string(p.rows) + "x" + std::to_string(p.cols));
    p.spec = veska_runs::plane_spec{
        .rows = p.rows, .cols = p.cols, .minutes = o.minutes, .green_ampt = true, .map_once = true};
    veska_runs::write_plane_project(p.dir, p.spec);
    planes.push_back(p);
    for (const int threads : o.threads) {
      measured m;
      m.cells = p.rows * p.cols;
      m.threads_asked = threads;
      all.push_back(m);
    }
  }
  for (int64_t r = 0; r < o.repeat; ++r) {
    size_t k = 0;
    for (const plane& p : planes) {
      for (const int threads : o.threads) {
        measured& m = all[k++];
        const run_result run = veska_runs::run_program(VESKA_BIN, p.dir, thread_env(threads));
        if (!run.ok) return 1;
        if (r == 0 || run.seconds < m.run.seconds) m.run = run;
        m.kernel =
            std::max(m.kernel, kernel_rate(p.dir, p.rows, p.cols, o.kernel_steps, "", run.team));
        const double same_water = kernel_rate(p.dir, p.rows, p.cols, static_cast<int64_t>(steps),
                                              water_arguments(p.spec), run.team);
        m.same_water = std::max(m.same_water, same_water);
        if (o.repeat > 1) {
          // The round's own pair, taken minutes apart, beside the best figures of all rounds.
          const double rate = static_cast<double>(m.cells) * steps / run.seconds;
          c_printf(
              "round %ld: %ld cells, %d threads: %.2f s, %.3e against %.3e under the same "
              "water: %.2f\n",
              r + 1, m.cells, run.team, run.seconds, rate, same_water,
              same_water > 0.0 ? rate / same_water : 0.0);
          std::fflush(stdout);
        }
      }
    }
  }
  c_printf("%10s %7s %9s %9s %8s %12s %12s %7s %12s %7s\n", "cells", "threads", "wall s", "CPU s",
           "B/cell", "updates/s", "kernel/s", "ratio", "same water/s", "ratio");
  bool met = true;
  for (measured& m : all) {
    m.rate = static_cast<double>(m.cells) * steps / m.run.seconds;
    const double per_cell = static_cast<double>(m.run.peak_kib) * 1024.0 / m.cells;
    c_printf("%10ld %7d %9.2f %9.2f %8.0f %12.3e %12.3e %7.2f %12.3e %7.2f\n", m.cells, m.run.team,
             m.run.seconds, m.run.cpu_seconds, per_cell, m.rate, m.kernel,
             m.kernel > 0.0 ? m.rate / m.kernel : 0.0, m.same_water,
             m.same_water > 0.0 ? m.rate / m.same_water : 0.0);
    met = met && per_cell <= 1024.0 && m.same_water > 0.0 && m.rate >= 0.7 * m.same_water;
  }
  c_printf(
      "goals: at most 1024 B per cell, whole run at least 0.7 x the step's rate under the same "
      "water\n");

  // Time per cell-update of the largest plane against the smallest, per thread count.
  if (o.cells.size() > 1) {
    for (const int threads : o.threads) {
      const measured* small = nullptr;
      const measured* large = nullptr;
      for (const measured& m : all) {
        if (m.threads_asked != threads) continue;
        if (small == nullptr) small = &m;
        large = &m;
      }
      const double growth = (large->run.seconds / static_cast<double>(large->cells)) /
                            (small->run.seconds / static_cast<double>(small->cells));
      const bool linear = std::fabs(growth - 1.0) <= 0.15;
      c_printf(
          "linearity on %d threads, %ld -> %ld cells: time per cell x %.3f (goal 0.85-1.15): %s\n",
          small->run.team, small->cells, large->cells, growth, linear ? "met" : "MISSED");
      met = met && linear;
    }
  }

  // One thread beside the default team, size by size.
  const auto find = [&](int64_t cells, int threads) -> const measured* {
    for (const measured& m : all) {
      if (m.cells == cells && m.threads_asked == threads) return &m;
    }
    return nullptr;
  };
  for (const measured& m : all) {
    if (m.threads_asked != 1) continue;
    const measured* team = find(m.cells, 0);
    if (team == nullptr) continue;
    const double gain = m.run.seconds / team->run.seconds;
    c_printf(
        "%ld cells: 1 thread %.2f s (%.3e cell-updates/s), %d threads %.2f s: gain %.2f (goal 6): "
        "%s\n",
        m.cells, m.run.seconds, m.rate, team->run.team, team->run.seconds, gain,
        gain >= 6.0 ? "met" : "MISSED");
    met = met && gain >= 6.0;
  }
  return met ? 0 : 3;
}

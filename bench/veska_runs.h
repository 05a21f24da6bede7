#pragma once

// Whole runs of the built program for the benchmarks: a generated plane project, one run of it
// in a child process with its wall time and peak memory, and busy competitor processes.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace veska_runs {

// The plane's one soil for Green-Ampt.
struct green_ampt_soil {
  double ks = 0.5;         // cm/h
  double psi = 10.0;       // cm of suction
  double porosity = 0.45;
  double theta_i = 0.2;    // initial moisture
};

// A tilted plane of rows x cols cells draining to its last cell, every cell active.
struct plane_spec {
  int64_t rows = 0;
  int64_t cols = 0;
  double cell = 10.0;          // m
  double tilt = 0.001;         // fall per metre along rows and along columns
  int64_t minutes = 120;       // run length
  double rain = 25.0;          // mm/h over the whole run, 0 for none
  double initial_depth = 0.0;  // m of water on every cell at the start
  bool green_ampt = false;
  green_ampt_soil soil{};
  bool map_once = false;  // the depth map at the end of the run
};

inline void write_grid(const std::filesystem::path& file, const plane_spec& p,
                       const auto& value_text) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(2);
  }
  std::fprintf(out, "north: %.1f\nsouth: 0.0\neast: %.1f\nwest: 0.0\nrows: %ld\ncols: %ld\n",
               static_cast<double>(p.rows) * p.cell, static_cast<double>(p.cols) * p.cell,
               static_cast<long>(p.rows), static_cast<long>(p.cols));
  std::string line;
  for (int64_t r = 1; r <= p.rows; ++r) {
    line.clear();
    for (int64_t c = 1; c <= p.cols; ++c) {
      line += value_text(r, c);
      line += c == p.cols ? '\n' : ' ';
    }
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(out);
}

// Writes plane.prj and its maps into `dir` (created when missing).
inline void write_plane_project(const std::filesystem::path& dir, const plane_spec& p) {
  std::filesystem::create_directories(dir);
  const double top = 100.0 + p.tilt * p.cell * static_cast<double>(p.rows + p.cols);
  char number[32];
  write_grid(dir / "mask.asc", p, [](int64_t, int64_t) { return std::string("1"); });
  write_grid(dir / "elev.asc", p, [&](int64_t r, int64_t c) {
    std::snprintf(number, sizeof number, "%.4f",
                  top - p.tilt * p.cell * static_cast<double>((r - 1) + (c - 1)));
    return std::string(number);
  });
  std::ostringstream prj;
  prj << "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\n"
      << "SUMMARY \"plane.sum\"\nOUTLET_HYDRO \"plane.hyd\"\n"
      << "GRIDSIZE " << p.cell << "\nROWS " << p.rows << "\nCOLS " << p.cols << "\n"
      << "OUTROW " << p.rows << "\nOUTCOL " << p.cols << "\nOUTSLOPE " << p.tilt << "\n"
      << "TIMESTEP 10\nTOT_TIME " << p.minutes << "\nHYD_FREQ " << p.minutes << "\n"
      << "MAP_FREQ " << p.minutes << "\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n"
      << "OVERTYPE ADE\nMANNING_N 0.05\n";
  if (p.rain > 0.0) {
    prj << "PRECIP_UNIF\nRAIN_INTENSITY " << p.rain << "\nRAIN_DURATION " << p.minutes << "\n";
  } else {
    std::ofstream(dir / "dry.gag") << "";
    prj << "PRECIP_FILE \"dry.gag\"\n";
  }
  if (p.initial_depth > 0.0) {
    std::snprintf(number, sizeof number, "%.4f", p.initial_depth);
    const std::string depth = number;
    write_grid(dir / "depth0.asc", p, [&](int64_t, int64_t) { return depth; });
    prj << "READ_OV_HOTSTART \"depth0.asc\"\n";
  }
  if (p.green_ampt) {
    // One soil over the plane; the pore index, residual, field capacity and wilting point are
    // not read by Green-Ampt.
    write_grid(dir / "soils.asc", p, [](int64_t, int64_t) { return std::string("1"); });
    const std::string pad(85, ' ');
    std::ofstream(dir / "mt.cmt")
        << "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        << "GREEN_AMPT_INFILTRATION \"SOILS\"\nNUM_IDS 1\nID DESCRIPTION\n"
        << "1" << pad << p.soil.ks << " " << p.soil.psi << " " << p.soil.porosity
        << " 0.3 0.05 0.3 0.1\n"
        << "GREEN_AMPT_INITIAL_SOIL_MOISTURE \"SOILS\"\nNUM_IDS 1\n"
        << "ID DESCRIPTION\n1" << pad << p.soil.theta_i << "\n";
    prj << "GREEN_AMPT\nMAPPING_TABLE \"mt.cmt\"\n";
  }
  if (p.map_once) {
    std::filesystem::create_directories(dir / "maps");
    prj << "DEPTH \"maps/\"\n";
  }
  std::ofstream(dir / "plane.prj") << prj.str();
}

struct run_result {
  bool ok = false;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
  long peak_kib = 0;  // the child's peak resident set
  int team = 0;       // the team size the program reported
};

// Environment changes for a run: a value sets the variable, none removes it.
using env_changes = std::map<std::string, std::optional<std::string>>;

// Runs `program plane.prj` in `dir`, its screen output into dir/veska.out.
inline run_result run_program(const std::string& program, const std::filesystem::path& dir,
                              const env_changes& env) {
  run_result result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int out = open("veska.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>("plane.prj"), nullptr};
    execv(program.c_str(), args);
    _exit(127);
  }
  if (child < 0) return result;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  result.peak_kib = usage.ru_maxrss;
  std::ifstream screen(dir / "veska.out");
  std::string text((std::istreambuf_iterator<char>(screen)), std::istreambuf_iterator<char>());
  const std::string banner = "(OpenMP), ";
  const std::size_t at = text.find(banner);
  if (at != std::string::npos) result.team = std::atoi(text.c_str() + at + banner.size());
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.ok) std::fprintf(stderr, "the run in %s failed; see veska.out\n", dir.c_str());
  return result;
}

// Processes that keep `count` CPUs busy until stopped (or until the benchmark ends).
class competitors {
 public:
  explicit competitors(int count) {
    for (int k = 0; k < count; ++k) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        while (true) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
    usleep(200000);  // let them take their CPUs
  }
  ~competitors() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  competitors(const competitors&) = delete;
  competitors& operator=(const competitors&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace veska_runs

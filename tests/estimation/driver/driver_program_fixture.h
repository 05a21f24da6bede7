// qorkald as master and slave on loopback, on the straight-line case y = a x + b of
// run_record/case.kld written into m/ (the master's folder) and s/ (the slave's), with a shell
// model that logs its calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "estimation_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {

// True when `wanted` appear in `lines` in this order, other lines between them allowed.
inline bool in_order(const Lines& lines, const Lines& wanted) {
  auto at = lines.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

// The value of parameter `name` in the parameter value file `lines` (NaN when absent).
inline double parameter_in(const Lines& lines, const std::string& name) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, name.size() + 1, name + " ") != 0) continue;
    return std::stod(line.substr(at + name.size()));
  }
  return std::nan("");
}

inline Lines split(const std::string& text) {
  Lines out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The straight-line outputs a x + b for x = 1..5, and the model that logs its call first.
inline const std::string straight_line_outputs =
    "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 }' in.dat > out.dat";
inline const std::string straight_line_model = "echo run >> calls.log\n" + straight_line_outputs;

// A model body that first logs its call and, once the log reaches the count in ../trigger
// ("n stop" or "n kill"), writes 1 to the master's stop file or kills the master (its PID in
// ../master.pid), deleting ../trigger; then `outputs` writes the outputs. "n stop s" then waits s
// seconds, so that the run manager, which reads the stop file every 101st pass, sees it while
// the run is going whatever the machine's load; "n stop s v" writes v instead of 1.
inline std::string triggered_model(const std::string& outputs) {
  return "echo run >> calls.log\n"
         "if [ -f ../trigger ]; then\n"
         "  read k what pause value < ../trigger\n"
         "  if [ $(wc -l < calls.log) -ge $k ]; then\n"
         "    rm -f ../trigger\n"
         "    if [ $what = stop ]; then echo ${value:-1} > ../m/kald.stp; sleep ${pause:-0};"
         " else kill -9 $(cat ../master.pid); fi\n"
         "  fi\n"
         "fi\n" +
         outputs;
}

// Makes the factorisation of the listed lambda counters fail for the runs started while it lives.
class FailedFactorisations {
 public:
  explicit FailedFactorisations(const char* counters) {
    ::setenv("QORKALD_FAILED_FACTORISATIONS", counters, 1);
  }
  ~FailedFactorisations() { ::unsetenv("QORKALD_FAILED_FACTORISATIONS"); }
  FailedFactorisations(const FailedFactorisations&) = delete;
  FailedFactorisations& operator=(const FailedFactorisations&) = delete;
};

// The "    Total model calls:" line of the run record `rec` (empty when absent).
inline std::string total_calls(const Lines& rec) {
  for (const std::string& line : rec)
    if (line.starts_with("    Total model calls:")) return line;
  return "";
}

class QorkaldDriver : public ScratchFolderTest<> {
 protected:
  std::filesystem::path m() const { return folder_ / "m"; }
  std::filesystem::path s() const { return folder_ / "s"; }

  // The two-parameter straight-line case in m/ and the slave folders; `edit` changes the
  // control file, `model` is the body of model.sh.
  void write_cases(const Edit& edit = {}, const std::string& model = straight_line_model,
                   const std::vector<std::string>& slaves = {"s"}) const {
    const Lines control = read_lines(std::string(SUITE_TEST_DIR) + "/run_record/case.kld");
    std::vector<std::filesystem::path> dirs = {m()};
    for (const std::string& slave : slaves) dirs.push_back(folder_ / slave);
    for (const std::filesystem::path& dir : dirs) {
      std::filesystem::create_directories(dir);
      Lines lines = control;
      if (edit) edit(lines);
      write_lines((dir / "case.kld").string(), lines);
      write_lines((dir / "in.tpl").string(),
                  {"ktf $", "$a                    $ $b                    $"});
      write_lines((dir / "out.ins").string(),
                  {"kif @", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!"});
      write_model(dir, "model.sh", model);
    }
  }

  // The super case of SVD-assisted estimation: the straight line run with NOPTMAX -2 writes
  // base.jco; then m/ and s/ hold the super case with NOPTMAX `noptmax` (parameters sp1 and
  // sp2), the base files, the base-parameter stand-in and `model` as model.sh. `edit` changes
  // the super case's control file last.
  void write_super_cases(const std::string& noptmax, const Edit& edit = {},
                         const std::string& model = straight_line_model) {
    namespace fs = std::filesystem;
    write_cases([](Lines& l) { l[8] = "-2 0.01 3 3 0.01 3"; });
    const Outcome base = run_pair({"case"});
    ASSERT_EQ(base.master, 0) << base.out;
    const Lines base_control = read_lines((m() / "case.kld").string());
    const fs::path jco = folder_ / "base.jco";
    fs::copy_file(m() / "case.jco", jco, fs::copy_options::overwrite_existing);
    fs::remove_all(m());
    fs::remove_all(s());
    write_cases(
        [&](Lines& l) {
          l[8] = noptmax + " 0.01 3 3 0.01 3";
          l[11] = "sp relative 0.01 0.0 always_2 2.0 parabolic";
          l[13] = "sp1 none relative 1.0 -1e10 1e10 sp 1.0 0.0";
          l[14] = "sp2 none relative 1.0 -1e10 1e10 sp 1.0 0.0";
          std::replace(l.begin(), l.end(), std::string("sh model.sh"),
                       std::string("sh svdmodel.sh"));
          std::replace(l.begin(), l.end(), std::string("in.tpl in.dat"),
                       std::string("veltra.tpl veltra.in"));
          l.insert(l.begin() + 10, {"* svd assist", "base.kld", "base.jco", "0 0 0 1"});
          if (edit) edit(l);
        },
        model);
    for (const fs::path& dir : {m(), s()}) {
      write_lines((dir / "base.kld").string(), base_control);
      fs::copy_file(jco, dir / "base.jco");
      fs::copy_file(fs::path(SUITE_TEST_DIR) / "veltra_stand_in.sh", dir / "veltra.sh");
      write_model(dir, "svdmodel.sh", "sh veltra.sh veltra.in || exit 1\nsh model.sh");
    }
  }

  // Without its template the master's start-up check of the model files fails after the
  // record files are open, so that no slave is needed.
  void end_before_model_runs() const { std::filesystem::remove(m() / "in.tpl"); }

  struct Outcome {
    int master = -1;
    int slave = -1;  // the last slave's status
    std::string out;
  };

  // The master in m/ with `args` and the answers `input`, and a slave in each of `slaves`.
  Outcome run_pair(std::vector<std::string> args, const std::string& input = "",
                   const std::vector<std::string>& slaves = {"s"}) const {
    const int port = free_loopback_port();
    args.insert(args.end(), {"/h", ":" + std::to_string(port)});
    background_program master(m(), args);
    // For a model that kills the master (triggered_model).
    write_lines((folder_ / "master.pid").string(), {std::to_string(master.pid())});
    master.send_input(input);
    master.close_input();
    std::vector<std::unique_ptr<background_program>> running;
    for (const std::string& slave : slaves) {
      running.push_back(std::make_unique<background_program>(
          folder_ / slave,
          std::vector<std::string>{"case", "/h", "127.0.0.1:" + std::to_string(port)}));
    }
    Outcome o;
    o.master = master.wait();
    for (auto& slave : running) o.slave = slave->wait();
    o.out = master.out();
    return o;
  }
  // The master alone, for runs that end before any model run.
  program_runner::program_result run_alone(const std::string& args) const {
    return program_runner::run(m(), QORKALD_BIN, args + " /h " + master_hostport());
  }

  Lines record() const { return read_lines((m() / "case.rec").string()); }
  Lines rmr() const { return read_lines((m() / "case.rmr").string()); }
  // Model calls logged in the folder `dir`.
  int calls(const std::string& dir = "s") const {
    const std::filesystem::path log = folder_ / dir / "calls.log";
    return std::filesystem::exists(log) ? static_cast<int>(read_lines(log.string()).size()) : 0;
  }
  bool no_register_files() const {
    return !std::filesystem::exists(m() / "kald####.dap") &&
           !std::filesystem::exists(m() / "kald####.dao");
  }
};

}  // namespace kald::testing

#endif

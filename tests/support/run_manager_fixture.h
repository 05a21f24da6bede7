// What the run manager's tests share: a slave case folder (control file, template, instruction
// file and a shell model), qorkald started in the background, and a test master that plays the
// driver with the run-manager primitives in this process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "program_runner.h"
#include "raw_peer.h"
#include "run_manager.h"
#include "run_manager_state.h"
#include "run_register.h"
#include "tcp_transport.h"

extern char** environ;

namespace kald::testing {

// A master's output without the run manager's closing statistics.
inline std::string before_statistics(const std::string& out) {
  return out.substr(0, out.find("\n Total CPU time"));
}

inline void write_model(const std::filesystem::path& dir, const std::string& name,
                        const std::string& body) {
  const std::string file = (dir / name).string();
  write_lines(file, {"#!/bin/sh", body});
  ::chmod(file.c_str(), 0755);
}

inline void write_instructions(const std::filesystem::path& dir, int nobs) {
  Lines ins = {"kif @"};
  for (int i = 1; i <= nobs; ++i) ins.push_back("l1 [o" + std::to_string(i) + "]1:14");
  write_lines((dir / "m.ins").string(), ins);
}

// The reference case with `nobs` observations (3 to 5) and the model command "model" (found
// on PATH): m.in holds p1, p2, p1, p2, p1; the model copies it to m.out, whose lines are the
// observations. `model_body` replaces the model's shell commands.
inline void write_slave_case(const std::filesystem::path& dir, int nobs = 3, const Edit& edit = {},
                             const std::string& model_body = "cp m.in m.out") {
  std::filesystem::create_directories(dir);
  Lines lines = reference_lines();
  lines[3] = "2 " + std::to_string(nobs) + " 1 0 1";
  lines[22] = "model";
  for (int i = 4; i <= nobs; ++i) {
    lines.insert(lines.begin() + 17 + i, "o" + std::to_string(i) + " 1.0 1.0 obsgp");
  }
  if (edit) edit(lines);
  write_lines((dir / "case.kld").string(), lines);
  write_lines((dir / "m.tpl").string(), {"ktf #", "#p1          #", "#p2          #",
                                         "#p1          #", "#p2          #", "#p1          #"});
  write_instructions(dir, nobs);
  write_model(dir, "model", model_body);
}

#ifdef QORKALD_BIN
// qorkald run in `dir` as `control` + " /h 127.0.0.1:PORT", the slave of a fake master that
// sends the header (npar, nobs) and, once the slave answered, the stop command.
inline program_runner::program_result run_slave_of_fake_master(const std::filesystem::path& dir,
                                                               const std::string& control,
                                                               std::int32_t npar = 2,
                                                               std::int32_t nobs = 3) {
  raw_listener listener;
  std::thread master([&] {
    raw_socket s = listener.accept();
    if (!s.open()) return;
    fake_master_options o;
    o.npar = npar;
    o.nobs = nobs;
    slave_greeting g;
    if (!fake_master_handshake(s, o, g)) return;
    (void)s.send_text(byte_order{}.bytes<std::int32_t>(0));
    (void)s.closed_within(20000);
  });
  program_runner::program_result result =
      program_runner::run(dir, QORKALD_BIN, control + " /h " + listener.address());
  master.join();
  return result;
}

#endif

inline void write_key(const std::filesystem::path& dir, const std::string& key,
                      mode_t mode = 0600) {
  const std::string name = (dir / "kald.key").string();
  write_lines(name, {key});
  ::chmod(name.c_str(), mode);
}

#ifdef QORKALD_BIN
// qorkald (or `program`) running in the background in `dir` with the folder first on PATH,
// standard input a pipe, its streams in stdout.txt and stderr.txt there.
class background_program {
 public:
  background_program(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const std::string& program = QORKALD_BIN)
      : dir_(dir) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("PATH=")) continue;
      env.emplace_back(*e);
    }
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + dir.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) return;
    input_ = fds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
  }
  ~background_program() {
    close_input();
    kill();
  }
  background_program(const background_program&) = delete;
  background_program& operator=(const background_program&) = delete;

  void send_input(const std::string& text) {
    if (input_ >= 0) (void)!::write(input_, text.data(), text.size());
  }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The exit status, or -1 when the program did not end within `timeout_ms` (it is then
  // killed).
  int wait(int timeout_ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }
  void kill() {
    if (pid_ > 0 && status_ == -2) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      status_ = -1;
    }
  }
  bool running() {
    if (pid_ <= 0 || status_ != -2) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return false;
    }
    return true;
  }
  std::string out() const { return read_file((dir_ / "stdout.txt").string()); }
  std::string err() const { return read_file((dir_ / "stderr.txt").string()); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int status_ = -2;
  int input_ = -1;
};

#endif

// The driver's part played with the primitives: a master listening on a free loopback port
// that hands runs to its slaves and stores their results in the run register.
class test_master {
 public:
  test_master(std::int32_t npar, std::int32_t nobs, std::int32_t svda = 0) : npar_(npar) {
    qorinit_(master_hostport(), 8192);
    std::int32_t reserved = 0;
    qorcast_(npar, nobs, reserved, svda);
    int ifail = 0;
    parameters_.open(ifail, register_kind::parameters, kalddata.parregfile.view());
    observations_.open(ifail, register_kind::observations, kalddata.obsregfile.view());
  }

  ~test_master() {
    tcpclose_();
    qorpriv = QorPriv{};
    qorkald = QorKaldState{};
  }
  test_master(const test_master&) = delete;
  test_master& operator=(const test_master&) = delete;

  int port() const { return tcp_listen_port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

  // Accepts slaves until `count` nodes are live or the time is up; the live node count.
  int wait_for_slaves(int count, int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::int32_t first = 0, newest = 0;
      qornode_(first, highest_, newest);
      if (live_count() >= count || std::chrono::steady_clock::now() > deadline) {
        return live_count();
      }
      msleep_(10);
    }
  }
  int live_count() const {
    int n = 0;
    for (std::int32_t i = 1; i <= highest_; ++i) n += qorpriv.live(i) != 0 ? 1 : 0;
    return n;
  }
  std::int32_t highest() const { return highest_; }

  // Pushes run `run` to node k.
  void push(std::int32_t k, const std::vector<double>& par, const RunIntegers& ints = {}) {
    KaldArray<double> p;
    p.allocate(1, std::max(npar_, 1));
    for (std::size_t i = 0; i < par.size(); ++i) p(static_cast<int>(i) + 1) = par[i];
    qorpush_(k, p, ints);
  }

  // Polls node k until its result is in (1) or it is lost (-1), or the time is up (0).
  std::int32_t wait_for(std::int32_t k, int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::int32_t s = qorstat_(k);
      if (s != 0) return s;
      if (std::chrono::steady_clock::now() > deadline) return 0;
      msleep_(1);
    }
  }

  void store(std::int32_t k, std::int32_t run) {
    qorstore_(k, run, parameters_, observations_, 0, 0);
  }

  // Runs run numbers 1..n on whichever node is idle; a lost node's run is pushed again.
  bool run_batch(const std::vector<std::vector<double>>& runs, int timeout_ms = 30000) {
    std::vector<int> node_of(runs.size(), 0);  // 0 waiting, -1 done, k on node k
    std::map<std::int32_t, std::size_t> busy;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::int32_t first = 0, newest = 0;
      qornode_(first, highest_, newest);
      for (std::int32_t k = 1; k <= highest_; ++k) {
        if (busy.count(k) != 0) {
          const std::int32_t s = qorstat_(k);
          if (s == 0) continue;
          const std::size_t r = busy[k];
          busy.erase(k);
          if (s < 0) {
            node_of[r] = 0;
            continue;
          }
          store(k, static_cast<std::int32_t>(r) + 1);
          node_of[r] = -1;
        }
        if (qorpriv.live(k) != -1) continue;
        for (std::size_t r = 0; r < runs.size(); ++r) {
          if (node_of[r] == 0) {
            push(k, runs[r]);
            node_of[r] = k;
            busy[k] = r;
            break;
          }
        }
      }
      // A node lost while it ran gives its run back.
      for (auto it = busy.begin(); it != busy.end();) {
        if (qorpriv.live(it->first) == 0) {
          node_of[it->second] = 0;
          it = busy.erase(it);
        } else {
          ++it;
        }
      }
      if (std::all_of(node_of.begin(), node_of.end(), [](int v) { return v == -1; })) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      msleep_(1);
    }
  }

  std::vector<double> stored_observations(std::int32_t run, std::int32_t nobs) {
    KaldArray<double> v;
    v.allocate(1, nobs);
    int ifail = 0;
    retrieve_parallel_register_(ifail, nobs, observations_, run, v, kalddata.obsregfile.view());
    return std::vector<double>(v.data(), v.data() + nobs);
  }

  run_register& parameters() { return parameters_; }
  run_register& observations() { return observations_; }

 private:
  std::int32_t npar_;
  std::int32_t highest_ = 0;
  run_register parameters_;
  run_register observations_;
};

}  // namespace kald::testing

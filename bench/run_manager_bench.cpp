// The master's cost per dispatched run and the speed-up of parallel slaves: this process plays
// the master with the master run scheduler and starts 1, 2, 4 and 8 local qorkald slaves, each
// in its own folder, first on a model that only writes its output file, then on one that sleeps
// 0.2 s.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kalddata.h"
#include "raw_peer.h"
#include "run_manager.h"
#include "run_manager_state.h"
#include "run_register.h"
#include "run_scheduler.h"
#include "tcp_transport.h"

// Times batches of model runs that this process, as master, hands to slave processes on the same
// machine. main calls measure for each slave count, first with a copying model and then with a
// sleeping one, and turns the returned times into overhead and speed-up. Each measure call writes
// the case folders, starts the slaves, waits until all are live, runs one batch through
// runmaster_, and then shuts the slaves down and reaps them. The calls share the global state in
// qorpriv, qorkald and kalddata, so they must run one after another.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kald;

// The counts here, 2 parameters and 3 observations, must agree with npar and nobs in measure and
// with the template and instruction files of write_case.
const char* const control_file[] = {
    "kcf",
    "* control data",
    "restart estimation",
    "2 3 1 0 1",
    "1 1 single point",
    "10.0 2.0 0.3 0.03 10",
    "5.0 5.0 0.001",
    "0.1",
    "30 0.01 3 3 0.01 3",
    "1 1 1",
    "* parameter groups",
    "g1 relative 0.01 0.0 switch 2.0 parabolic",
    "* parameter data",
    "p1 none relative 1.0 0.1 10.0 g1 1.0 0.0",
    "p2 log factor 2.0 0.1 10.0 g1 1.0 0.0",
    "* observation groups",
    "obsgp",
    "* observation data",
    "o1 1.0 1.0 obsgp",
    "o2 2.0 1.0 obsgp",
    "o3 3.0 1.0 obsgp",
    "* model command line",
    "sh model.sh",
    "* model input/output",
    "m.tpl m.in",
    "m.ins m.out",
};

// The temporary stream closes at the end of the statement, so the file is complete before a slave
// can be started on it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

void write_case(const fs::path& dir, const std::string& model) {
  fs::create_directories(dir);
  std::string text;
  for (const char* line : control_file) text += std::string(line) + "\n";
  write(dir / "case.kld", text);
  // Each marked field is 14 characters wide, matching columns 1:14 in m.ins. As the model copies
  // m.in to m.out, o1 and o3 both read back p1, and o2 reads p2.
  write(dir / "m.tpl", "ktf #\n#p1          #\n#p2          #\n#p1          #\n");
  write(dir / "m.ins", "kif @\nl1 [o1]1:14\nl1 [o2]1:14\nl1 [o3]1:14\n");
  write(dir / "model.sh", model + "\n");
}

pid_t start_slave(const fs::path& dir, int port) {
  std::string program = QORKALD_BIN;
  std::string control = "case";
  std::string h = "/h";
  std::string address = "127.0.0.1:" + std::to_string(port);
  // argv points into the local strings, which must stay alive and unchanged until posix_spawn
  // returns.
  char* argv[] = {program.data(), control.data(), h.data(), address.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (dir / "stdout.txt").string();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This open has no O_CREAT: it relies on the action before it having created the file, as
  // actions run in the order they were added.
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting pid, so a failure is mapped to -1
  // here.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Measurement {
  double elapsed = 0.0;
  double run_time = 0.0;  // summed durations of the runs, as the master measured them
  int runs = 0;
};

// One batch of `runs` runs on `slaves` fresh slaves whose model is `model`.
Measurement measure(const fs::path& root, int slaves, int runs, const std::string& model) {
  qorinit_(kald::testing::master_hostport(), 8192);
  std::int32_t npar = 2, nobs = 3, reserved = 0, svda = 0;
  qorcast_(npar, nobs, reserved, svda);
  // The port is read after qorinit_ and before any slave starts, since it is part of each slave's
  // command line.
  const int port = tcp_listen_port();
  std::vector<pid_t> pids;
  for (int i = 1; i <= slaves; ++i) {
    const fs::path dir = root / ("s" + std::to_string(slaves) + "_" + std::to_string(i));
    write_case(dir, model);
    pids.push_back(start_slave(dir, port));
  }
  std::int32_t first = 0, highest = 0, newest = 0;
  // Standard output goes to /dev/null while the master works, with the screen kept in a duplicate.
  // Flushing before the switch sends table lines still in the buffer to the screen.
  const int quiet = ::open("/dev/null", O_WRONLY);
  const int screen = ::dup(1);
  std::fflush(stdout);
  ::dup2(quiet, 1);
  // The count restarts at zero on each pass, so the loop ends only when one scan finds all the
  // slaves live together. Their start-up therefore stays out of the timing.
  for (int live = 0; live < slaves;) {
    qornode_(first, highest, newest);
    live = 0;
    for (std::int32_t k = 1; k <= highest; ++k) live += qorpriv.live(k) != 0 ? 1 : 0;
    msleep_(5);
  }
  run_register parameters;
  run_register observations;
  int ifail = 0;
  parameters.open(ifail, register_kind::parameters, (root / "bench.dap").string());
  observations.open(ifail, register_kind::observations, (root / "bench.dao").string());
  // The batch goes through the master run scheduler, as the driver's batches do.
  kalddata.npar = npar;
  kalddata.nobs = nobs;
  KaldArray<double> par;
  par.allocate(1, 2);
  for (int r = 1; r <= runs; ++r) {
    par(1) = 1.0 + r;
    par(2) = 2.0 + r;
    store_parallel_register_(ifail, 2, parameters, r, par, kalddata.parregfile.view());
  }
  for (KaldArray<std::int32_t>* a :
       {&qorkald.runcom, &qorkald.run_reason, &qorkald.irefobs_runcom}) {
    // These global arrays outlive the call, and the next batch may have another length, so they
    // are released before being sized to runs.
    a->deallocate();
    a->allocate(1, runs, 0);
  }
  for (int r = 1; r <= runs; ++r) qorkald.runcom(r) = 1;
  KaldArray<std::int32_t> fail_count;
  fail_count.allocate(1, runs, 0);
  KaldArray<double> obs_work;
  obs_work.allocate(1, 3, 0.0);
  std::int32_t restart_mode = 0;
  // Only the growth of tsum across runmaster_ is used, which leaves out anything summed earlier.
  const double tsum0 = qorpriv.tsum;
  const double start = walltime_();
  runmaster_(parameters, observations, runs, ifail, restart_mode, 0, 0, "", 0, obs_work, 0, 1,
             fail_count, 0, 2.5);
  Measurement m;
  m.elapsed = walltime_() - start;
  m.run_time = qorpriv.tsum - tsum0;
  m.runs = runs;
  qorfin_();
  // Text the master left in the buffer must be flushed while output still goes to /dev/null, or it
  // would appear in the table.
  std::fflush(stdout);
  ::dup2(screen, 1);
  ::close(screen);
  ::close(quiet);
  for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  parameters.close(true);
  observations.close(true);
  return m;
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("run_manager_bench_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const int counts[] = {1, 2, 4, 8};
  std::printf("slaves  overhead per run (ms), trivial model\n");
  for (int n : counts) {
    // The batch grows with the slave count, keeping about 100 runs per slave.
    const Measurement m = measure(root, n, 100 * n, "cp m.in m.out");
    // Slave time available less time spent in runs, shared over the runs. With 4 slaves, 1.0 s
    // elapsed, 3.6 s of run time and 400 runs, it is (4.0 - 3.6) / 400 * 1000 = 1 ms.
    const double overhead = (n * m.elapsed - m.run_time) / m.runs * 1000.0;
    std::printf("%6d  %8.3f   (%d runs, %.3f s elapsed)\n", n, overhead, m.runs, m.elapsed);
  }
  std::printf("slaves  speed-up over one slave, model sleeping 0.2 s\n");
  const int sleepy_runs = 32;
  double one = 0.0;
  for (int n : counts) {
    const Measurement m = measure(root, n, sleepy_runs, "sleep 0.2; cp m.in m.out");
    // The count of 1 comes first in counts, so the baseline is set before any division uses it.
    // Sleep alone takes 6.4 s on one slave and 0.8 s on eight, a speed-up of 8.
    if (n == 1) one = m.elapsed;
    std::printf("%6d  %8.2f   (%d runs, %.3f s elapsed)\n", n, one / m.elapsed, m.runs, m.elapsed);
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so cleanup cannot change
  // the exit status.
  fs::remove_all(root, ignored);
  return 0;
}

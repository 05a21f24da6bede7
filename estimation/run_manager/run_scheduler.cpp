/*
 * Runs a batch of numbered model runs on the slave nodes until each has a stored result or the
 * batch ends early. `runmaster_` resets the tables, takes back restart results, then loops: accept
 * nodes, poll them, choose one node and start at most one run. Two global tables drive this:
 * `mode` by run (-1 unstarted, 0 complete, otherwise the node working on it) and `stat` by node
 * (-1 unavailable, 0 idle, otherwise the run it holds or a marker). They may disagree when a slow
 * run is given to a second node. Node states carry over to the next batch.
 */
#include "run_scheduler.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <span>
#include <string>
#include <thread>

#include "dates_and_waiting.h"
#include "edit_format.h"
#include "event_stamp.h"
#include "file_opening.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "parameter_value_files.h"
#include "run_manager.h"
#include "run_manager_state.h"
#include "run_results_restart.h"
#include "stop_file.h"
#include "tcp_transport.h"
#include "unit_table.h"
#include "wire_protocol.h"

namespace kald {

namespace {

constexpr std::int32_t unavailable = -1;
constexpr std::int32_t idle = 0;
// Marks a node still working on a run of a finished batch; being negative, it cannot be mistaken
// for a run number.
constexpr std::int32_t earlier_batch = -999;
// Marks idle nodes while `cull_request` works, which clears it before returning. It passes plain
// `>= 1` tests for a run number, hence the separate checks for it.
constexpr std::int32_t cull_candidate = 1000000;
constexpr int stop_check_interval = 100;
constexpr int delete_attempts = 10;

void screen(std::string_view line) { std::cout << line << '\n' << std::flush; }

void record(std::string_view line) {
  UnitTable& units = kald_units();
  if (!units.is_open(kalddata.irmr)) return;
  (void)units.write_line(kalddata.irmr, line);
  (void)units.flush(kalddata.irmr);
}

std::string number(std::int64_t n) { return std::to_string(n); }

// A per-run input of the driver; the default when the driver sized its array too small.
std::int32_t run_value(const KaldArray<std::int32_t>& values, std::int32_t r,
                       std::int32_t fallback) {
  return values.contains(r) ? values(r) : fallback;
}

bool is_busy(std::int32_t state) { return state >= 1 || state == earlier_batch; }

// Grows a table to n entries, keeping its values; false when it cannot be allocated.
template <typename T>
bool grow(KaldArray<T>& table, std::int32_t n, const T& fill) {
  if (table.allocated() && table.size() >= n) return true;
  KaldArray<T> larger;
  if (!larger.allocate(1, n, fill)) return false;
  if (table.allocated()) {
    for (int i = 1; i <= table.upper(); ++i) larger(i) = table(i);
  }
  std::swap(table, larger);
  return true;
}

// Sets up the tables for a batch. The first call allocates them; later calls grow them and keep
// their contents, because a node may still be busy with a run of the batch before. An allocation
// failure ends the process.
void prepare_tables(std::int32_t nrun) {
  QorRunData& d = qorrun_data;
  const std::int32_t npar = kalddata.npar;
  const std::int32_t maxnode = qorkald.maxnode;
  if (d.ialloc_qorrun_data == 0) {
    d.par.deallocate();
    d.mode.deallocate();
    d.stat.deallocate();
    d.culled.deallocate();
    if (!d.par.allocate(1, npar) || !d.mode.allocate(1, nrun) ||
        !d.stat.allocate(1, maxnode, unavailable) || !d.culled.allocate(1, maxnode, 0)) {
      qorfatal_("Cannot allocate memory in RUNMASTER");
    }
    qorpriv.node0_keep = 0;
    qorpriv.node1_keep = 1;
    d.ialloc_qorrun_data = 1;
  } else {
    if (!grow(d.par, npar, 0.0) || !grow(d.mode, nrun, 0) || !grow(d.stat, maxnode, unavailable) ||
        !grow(d.culled, maxnode, 0)) {
      qorfatal_("Memory allocation error in RUNMASTER");
    }
    for (int k = 1; k <= d.culled.upper(); ++k) d.culled(k) = 0;
    if (qorpriv.node0_keep >= 1) {
      for (int k = qorpriv.node0_keep; k <= qorpriv.node1_keep && k <= d.stat.upper(); ++k) {
        // An idle state need not be kept, since the next poll of a free node sets it again. The
        // earlier-batch mark must survive: without it the node would not count as busy, and its
        // late result would go unlogged and untimed.
        if (d.stat(k) != earlier_batch) d.stat(k) = unavailable;
      }
    }
  }
  d.pardim = d.par.size();
  d.modedim = d.mode.size();
  d.statdim = d.stat.size();
  for (int r = 1; r <= d.mode.upper(); ++r) d.mode(r) = -1;
  qorkald.node_new = -1;
}

// One batch of `runmaster_`.
class master_batch {
 public:
  master_batch(run_register& parameters, run_register& observations, std::int32_t nrun,
               std::int32_t& ifail, std::int32_t& restart_mode, std::int32_t restart_unit,
               std::int32_t accept_failed, std::int32_t package_index,
               KaldArray<std::int32_t>& fail_count, std::int32_t nrefwait, double run_slow_fac)
      : parameters_(parameters),
        observations_(observations),
        nrun_(nrun),
        ifail_(ifail),
        restart_mode_(restart_mode),
        restart_unit_(restart_unit),
        accept_failed_(accept_failed),
        package_index_(package_index),
        fail_count_(fail_count),
        nrefwait_(nrefwait),
        run_slow_fac_(run_slow_fac) {}

  // The main loop; false when the batch ended early (stop request or error).
  bool run();
  std::int32_t& ncomplete() { return ncomplete_; }
  std::int32_t& nrefwait() { return nrefwait_; }
  void end_of_batch();

 private:
  QorRunData& d_ = qorrun_data;
  QorPriv& p_ = qorpriv;

  bool stop_file_check(bool& stop);
  void cull_request(std::int32_t m);
  void cull(std::int32_t k);
  void poll(std::int32_t k, bool& failed);
  bool judge(std::int32_t k, std::int32_t r);
  void complete_run(std::int32_t k, std::int32_t r);
  void node_free(std::int32_t k);
  bool dispatch(std::int32_t r, std::int32_t k);
  bool fail(const std::string& text) {
    kalddata.errmsg = text;
    ifail_ = 1;
    return false;
  }
  std::string description(std::int32_t k) const {
    return "\"" + std::string(trim_right(qortext_(k).view())) + "\"";
  }

  run_register& parameters_;
  run_register& observations_;
  std::int32_t nrun_;
  std::int32_t& ifail_;
  std::int32_t& restart_mode_;
  std::int32_t restart_unit_;
  std::int32_t accept_failed_;
  std::int32_t package_index_;
  KaldArray<std::int32_t>& fail_count_;
  std::int32_t nrefwait_;
  double run_slow_fac_;
  std::int32_t ncomplete_ = 0;
  std::int32_t ncull_ = 0;
  int passes_ = 0;
  std::int32_t highest_ = 0;
};

// Marks a node idle after its answer and culls it at once if a cull is still owed. Nodes that were
// working when the cull was requested leave here, after their result has been dealt with.
void master_batch::node_free(std::int32_t k) {
  d_.stat(k) = idle;
  p_.suspect(k) = 0;
  if (ncull_ >= 1 && d_.culled(k) == 0) {
    screen("");
    cull(k);
  }
}

void master_batch::cull(std::int32_t k) {
  screen("    - culling slave on node " + number(k) + "...");
  record_event("slave on node " + number(k) + " culled.");
  qorcull_(k);
  d_.stat(k) = unavailable;
  d_.culled(k) = 1;
  --ncull_;
}

// Also ends the wait for reference runs. With `nrefwait_` 3, runs 1 to 3 must have mode 0 before
// the pause is made and the limit on dispatch is lifted; with 1, the finished run must be run 1,
// since no other could be started.
void master_batch::complete_run(std::int32_t k, std::int32_t r) {
  ++ncomplete_;
  d_.mode(r) = 0;
  record_event("model run " + number(r) + " completed on node " + number(k) + ".");
  bool references_done = nrefwait_ == 1;
  if (nrefwait_ > 1) {
    references_done = true;
    for (std::int32_t i = 1; i <= nrefwait_ && i <= nrun_; ++i) {
      if (d_.mode(i) != 0) references_done = false;
    }
  }
  if (nrefwait_ >= 1 && references_done) {
    const std::int32_t pause = kalddata.irefobs_pause;
    screen("");
    screen((nrefwait_ == 1 ? "    Observation re-referencing run completed. Waiting "
                           : "    Observation re-referencing runs completed. Waiting ") +
           number(pause) + " seconds...");
    std::cout << "     " << std::flush;
    kaldwait_(std::max(100, 100 * pause));
    nrefwait_ = 0;
  }
  node_free(k);
}

// Judges the result just stored for run r of node k; false when it ends the batch.
bool master_batch::judge(std::int32_t k, std::int32_t r) {
  // Failures arrive as huge negative values in the first observation, tested from the lowest band
  // upwards: -1.1e300 is a failed run, while -1.1e299 passes the first test and is a NUMCOM
  // mismatch. The order matters because a value below one threshold is below the later ones as
  // well.
  const double v = qorkald.last_first_obs;
  if (v < -1e300) {
    const bool derivative = run_value(qorkald.run_reason, r, 0) >= 1;
    // An accepted failure counts as complete, with its failure values left in the register, and
    // does not enter the average run time.
    if (accept_failed_ == 1 || (derivative && kalddata.derforgive != 0)) {
      complete_run(k, r);
      return true;
    }
    // The first failure raises the count from 0 to 1 and queues the run again; a second one ends
    // the batch.
    if (fail_count_.contains(r) && fail_count_(r) == 1) {
      return fail("Model run failure has occurred on node " + number(k) + " identified as " +
                  description(k) +
                  ". See screen printout of pertinent slave for error message details.");
    }
    if (fail_count_.contains(r)) fail_count_(r) += 1;
    d_.mode(r) = -1;
    record_event("model run failure on node " + number(k) + "; will attempt model run " +
                 number(r) + " one more time.");
    // Must come before `node_free`, which may cull the node and so drop it from the count of
    // usable nodes.
    hold_back_node(k, highest_);
    node_free(k);
    return true;
  }
  if (v < -1e299) {
    return fail(
        "The KALD control file employed by the master has a different NUMCOM setting from that "
        "employed by the slave on node " +
        number(k) +
        ". This slave was asked to use a model command with an out-of-range index according to "
        "the KALD control file which it is using.");
  }
  if (v < -1e298) {
    return fail(
        "The KALD control file employed by the master activates observation re-referencing. "
        "However the slave employed by node " +
        number(k) + " does not activate observation re-referencing.");
  }
  if (v < -1e297) {
    return fail("Instruction set failure has occurred on node " + number(k) + " identified as " +
                description(k) +
                ". See screen printout of pertinent slave for error message details. Check KALD "
                "input dataset with TIRSOK.");
  }
  qorkald.average_walltime = average_time_(qorwall_(k));
  complete_run(k, r);
  return true;
}

void master_batch::poll(std::int32_t k, bool& failed) {
  const std::int32_t answer = qorstat_(k);
  std::int32_t& state = d_.stat(k);
  if (answer < 0) {
    if (state >= 1) {
      const std::int32_t r = state;
      // A run that another node completed after it was declared overdue stays complete.
      if (d_.mode.contains(r) && d_.mode(r) != 0) {
        record_event("communications failure on node " + number(k) + "; model run " + number(r) +
                     " will be re-assigned to another node.");
        d_.mode(r) = -1;
      } else {
        record_event("communications failure on node " + number(k) + ".");
      }
    }
    state = unavailable;
    p_.text(k) = NodeText{};
    p_.oldtext(k) = NodeText{};
    return;
  }
  if (answer == 0) {
    if (state < 1 || !d_.mode.contains(state)) return;
    const std::int32_t r = state;
    // A run is overdue once it exceeds the slow factor times the average: with factor 1.5 and
    // average 60 s, after 90 s. It is flagged once, and not when the highest node number is 1,
    // since a lone node leaves nobody to take the run over.
    if (d_.mode(r) >= 1 && p_.suspect(k) == 0 && p_.av_operating == 1 &&
        walltime_() - p_.strt(k) > run_slow_fac_ * qorkald.average_walltime &&
        kalddata.irefobs == 0 && highest_ != 1) {
      p_.suspect(k) = 1;
      // The run becomes unstarted while the node keeps working and keeps its `stat`, so two nodes
      // may hold it for a time.
      d_.mode(r) = -1;
      record_event("overdue run on node " + number(k) + "; model run " + number(r) +
                   " may be re-assigned to another node.");
    }
    return;
  }
  const auto discard = [&] {
    record_event("model run completed on node " + number(k) + "; old run so results not needed.");
    qorkald.average_walltime = average_time_(qorwall_(k));
    node_free(k);
  };
  if (state == earlier_batch) return discard();
  // An answer from a node that holds no run is how new and reset nodes become idle.
  if (state < 1 || state == cull_candidate || !d_.mode.contains(state)) return node_free(k);
  const std::int32_t r = state;
  // A result is stored only while `mode` names a node for the run. Say run 7 is overdue on node 2
  // and is given to node 5, so mode(7) is 5: if node 2 answers first with a good result, it is
  // stored, mode(7) becomes 0, and node 5's result is discarded later.
  if (d_.mode(r) <= 0) return discard();
  qorstore_(k, r, parameters_, observations_, restart_mode_, restart_unit_);
  if (!judge(k, r)) failed = true;
}

bool master_batch::dispatch(std::int32_t r, std::int32_t k) {
  d_.mode(r) = k;
  d_.stat(k) = r;
  int ifail = 0;
  retrieve_parallel_register_(ifail, kalddata.npar, parameters_, r, d_.par,
                              kalddata.parregfile.view());
  if (ifail != 0) qorfatal_("Cannot retrieve PAR");
  // Run starts are the clock that releases held-back nodes: one held until 50 is available again
  // when start 50 is made.
  const std::int32_t count = ++qorkald.qor_run_start_count;
  for (std::int32_t j = 1; j <= highest_; ++j) {
    if (p_.slave_retired(j) <= count) p_.slave_retired(j) = 0;
  }
  const KaldData& kd = kalddata;
  if (kd.parsaverun != 0) {
    const auto n = static_cast<std::size_t>(kd.npar);
    prmsav_(ifail, kd.npar, std::span<const Text12>(kd.apar.data(), n),
            std::span<const double>(d_.par.data(), n), kalddata.cline.span(),
            kd.precis == 1 ? "double" : "single", kd.nopnt == 1 ? "nopoint" : "point",
            std::span<const double>(kd.scale.data(), n),
            std::span<const double>(kd.offset.data(), n), -1, package_index_, r);
    // A run whose parameter file is missing could not be reproduced: the batch ends.
    if (ifail != 0) {
      ifail_ = 1;
      return false;
    }
  }
  const std::int32_t command = run_value(qorkald.runcom, r, 1);
  const std::int32_t reref = run_value(qorkald.irefobs_runcom, r, 0);
  RunIntegers run;
  run.command_number = command;
  run.rereferencing = reref;
  run.derforgive = run_value(qorkald.run_reason, r, 0) >= 1 && kd.derforgive != 0 ? 1 : 0;
  run.noptmax_m3 = kd.noptmax == -3 ? 1 : 0;
  qorpush_(k, d_.par, run);

  std::string line = "model run " + number(r) + " commencing on node " + number(k);
  if (kd.numcom > 1) line += ". Model command index = " + number(command);
  if (kd.irefobs != 0) {
    const char* prefix = reref == 1 ? "\"d_\"" : reref == -1 ? "\"r_\"" : "none";
    line += std::string(". Model command prefix = ") + prefix;
  }
  record_event(line + ".");
  return true;
}

// Lowers the number of live nodes to m. With 8 nodes answering and m = 5, three must go: idle ones
// are culled here, and if only two are idle, `node_free` takes the third when a working node
// finishes.
void master_batch::cull_request(std::int32_t m) {
  if (p_.tcp == 0) {
    screen("");
    screen(" File \"kald.stp\" has instructed QORKALD to cull slaves.");
    screen(" This can only be done if QORKALD uses TCP/IP to communicate with slaves.");
    screen(" This will instruction will be ignored.");
    screen("");
    return;
  }
  const std::string heading =
      " QORKALD has been instructed to reduce number of active slaves to " + number(m) + ".";
  screen("");
  screen("");
  record("");
  screen(heading);
  record(heading);
  record(" Current slave stats:-");
  record(" ---------------------");
  record("   Node            Status");
  std::int32_t count = 0;
  for (std::int32_t k = 1; k <= highest_; ++k) {
    const std::int32_t answer = qorstat_(k);
    std::string status = "cannot communicate";
    if (answer >= 1) {
      status = "idle";
      ++count;
      // Only idle nodes become candidates. A node that answers with a run still in `stat` has a
      // result not yet collected, and culling it now would lose that result.
      if (d_.stat(k) == idle) d_.stat(k) = cull_candidate;
    } else if (answer == 0) {
      status = "working";
      ++count;
    }
    record(edit_text("(2X,I4,T20,A)", {k, status}));
  }
  ncull_ = count - m;
  if (ncull_ < 1) {
    for (const char* line : {" No slaves need to be culled.", ""}) {
      screen(line);
      record(line);
    }
  } else {
    const std::string line = " " + number(ncull_) + " slaves need to be culled.";
    screen(line);
    record(line);
    screen("");
    record("");
    bool first = true;
    for (std::int32_t k = 1; k <= highest_ && ncull_ > 0; ++k) {
      if (d_.stat(k) != cull_candidate || d_.culled(k) != 0) continue;
      if (first) screen("");
      first = false;
      cull(k);
    }
  }
  for (std::int32_t k = 1; k <= highest_; ++k) {
    if (d_.stat(k) == cull_candidate) d_.stat(k) = idle;
  }
}

// False when the batch ends with an error; `stop` when the stop file asks for it.
bool master_batch::stop_file_check(bool& stop) {
  stopress_(0);
  // A stop is no error: true is returned with `stop` set, and `ifail_` stays as it was.
  if (sstop == 1 || sstop == 2) {
    stop = true;
    return true;
  }
  if (sstop >= 0) return true;
  // Negative values carry the wanted number of nodes, -5 for five; a target of zero has its own
  // code, because -0 would look like no request.
  const std::int32_t m = sstop == -1000000 ? 0 : -sstop;
  cull_request(m);
  sstop = 0;
  for (int attempt = 1; attempt <= delete_attempts; ++attempt) {
    int ifail = 0;
    delfile1_(ifail, "kald.stp", kalddata.cline.span());
    if (ifail == 0) return true;
  }
  return fail(
      "File \"kald.stp\" has instructed QORKALD to cull slaves. This file must now be deleted "
      "but, for reasons unknown to QORKALD, the operating system will not allow deletion of "
      "this file.");
}

bool master_batch::run() {
  std::int32_t first = 0;
  std::int32_t newest = -1;
  qornode_(first, highest_, newest);
  qorkald.node_new = newest;
  if (highest_ < 1) {
    screen("");
    screen("    Waiting for at least one slave to appear....");
  }
  if (kalddata.parsaverun != 0) {
    record("");
    record("   Run package index = " + number(package_index_));
  }
  while (ncomplete_ < nrun_) {
    // The counter takes 100 steps before a check resets it, so the stop file is looked at on
    // passes 101, 202 and so on.
    if (passes_ == stop_check_interval) {
      passes_ = 0;
      bool stop = false;
      if (!stop_file_check(stop) || stop) return false;
    } else {
      ++passes_;
    }
    qornode_(first, highest_, newest);
    qorkald.node_new = newest;
    // A node reported as new while `stat` still gives it a run has reappeared without that run.
    // The run is queued again only if `mode` names this node, since another node may have taken it
    // over or completed it.
    if (newest >= 1 && newest <= d_.stat.upper() && d_.stat(newest) >= 1 &&
        d_.stat(newest) != cull_candidate) {
      const std::int32_t r = d_.stat(newest);
      if (d_.mode.contains(r) && d_.mode(r) == newest) {
        record_event("model run " + number(r) + " previously running on reappeared node " +
                     number(newest) + " assigned unstarted status.");
        d_.mode(r) = -1;
      }
      d_.stat(newest) = unavailable;
    }
    qorkald.node_new = -1;
    for (std::int32_t k = 1; k <= highest_; ++k) {
      bool failed = false;
      poll(k, failed);
      if (failed) return false;
    }
    const std::int32_t k = choose_node(highest_);
    std::int32_t r = 0;
    if (k >= 1) {
      // Until the reference runs are done, only the first `nrefwait_` runs may start, even if more
      // nodes are free.
      const std::int32_t last = nrefwait_ == 0 ? nrun_ : std::min(nrefwait_, nrun_);
      for (std::int32_t i = 1; i <= last && r == 0; ++i) {
        if (d_.mode(i) < 0) r = i;
      }
    }
    // With no free node or no unstarted run, results are still outstanding, so wait briefly and
    // poll again.
    if (r == 0) {
      tcpwait_(5, highest_);
      continue;
    }
    if (!dispatch(r, k)) return false;
  }
  return true;
}

void master_batch::end_of_batch() {
  p_.node0_keep = 1;
  p_.node1_keep = highest_;
  // A node still working on a run of this batch brings an unwanted result in the next one.
  for (std::int32_t k = 1; k <= highest_; ++k) {
    if (d_.stat(k) >= 1 && d_.stat(k) != cull_candidate) d_.stat(k) = earlier_batch;
  }
}

}  // namespace

// Picks the node expected to finish a run soonest, or 0 when none can take one. Until a usable run
// time exists it goes by `slave_speed`, where a smaller figure is quicker; afterwards it goes by
// each node's run time.
std::int32_t choose_node(std::int32_t highest) {
  QorPriv& p = qorpriv;
  QorRunData& d = qorrun_data;
  const auto available = [&](std::int32_t j) {
    return p.suspect(j) == 0 && d.stat(j) == idle && p.slave_retired(j) == 0;
  };
  double reference = 0.0;
  std::int32_t f = 0;
  for (std::int32_t j = 1; j <= highest; ++j) {
    const double w = qorwall_(j);
    if (w > 0.0 && (f == 0 || w <= reference)) {
      reference = w;
      f = j;
    }
  }
  std::int32_t chosen = 0;
  if (f == 0 || reference >= 1e299) {
    for (std::int32_t j = 1; j <= highest; ++j) {
      if (!available(j) || !(p.slave_speed(j) > 0.0f)) continue;
      if (chosen == 0 || p.slave_speed(j) < p.slave_speed(chosen)) chosen = j;
    }
    // Speed tests of no measurable time leave no node with a speed: take the first free one.
    for (std::int32_t j = 1; j <= highest && chosen == 0; ++j) {
      if (available(j)) chosen = j;
    }
  } else {
    // The sign only records that a figure has been used, so the magnitude serves here.
    const float reference_speed = std::abs(p.slave_speed(f));
    for (std::int32_t j = 1; j <= highest; ++j) {
      if (!(p.slave_speed(j) > 0.0f)) continue;
      // Turns a speed figure into an expected run time: 0.2 for the reference node and 0.4 for
      // this one, with a reference time of 30 s, give 60 s.
      if (qorwall_(j) <= 0.0) {
        // A reference node of speed 0 gives no ratio: its duration stands for the others.
        const double estimate =
            reference_speed > 0.0f
                ? static_cast<double>(p.slave_speed(j) / reference_speed) * reference
                : reference;
        putqorwall_(j, estimate);
      }
      // Negative figures are skipped by the tests above, so each figure is converted only once.
      p.slave_speed(j) = -p.slave_speed(j);
    }
    double best = 0.0;
    for (std::int32_t j = 1; j <= highest; ++j) {
      const double w = qorwall_(j);
      if (!available(j) || !(w <= 1e300)) continue;
      // On a tie the higher-numbered node wins, and a node whose time is still 0 comes before one
      // with a positive time.
      if (chosen == 0 || w <= best) {
        best = w;
        chosen = j;
      }
    }
  }
  if (chosen != 0) return chosen;

  // Held-back nodes that nothing else could release: free them when no node is free or busy.
  bool held = false;
  for (std::int32_t j = 1; j <= highest; ++j) {
    if (is_busy(d.stat(j))) return 0;
    if (d.stat(j) == idle && p.suspect(j) == 0 && p.slave_retired(j) != 0) held = true;
  }
  if (!held) return 0;
  for (std::int32_t j = 1; j <= highest; ++j) {
    if (d.stat(j) == idle) p.slave_retired(j) = 0;
  }
  // The repeat goes one level deep: no idle node is held back any more, so a second pass without a
  // choice returns 0.
  return choose_node(highest);
}

// Keeps a node whose run failed out of the choice for the next few run starts, so that the retry
// tends to go elsewhere.
void hold_back_node(std::int32_t k, std::int32_t highest) {
  QorPriv& p = qorpriv;
  std::int32_t available = 0;
  for (std::int32_t j = 1; j <= highest; ++j) {
    if (qorrun_data.stat(j) >= 0) ++available;
    if (p.slave_retired(j) != 0) --available;
  }
  // Holding back the last usable node would leave nobody to retry the run.
  if (available <= 1) return;
  // Half the other nodes, but 5 for small sets: 21 nodes give 10 starts, 13 give 6, and 12 or
  // fewer give 5. Held back at start 40 with 21 nodes, a node returns at start 50.
  const std::int32_t h = highest - 1 > 11 ? (highest - 1) / 2 : 5;
  p.slave_retired(k) = qorkald.qor_run_start_count + h;
}

// Waits up to the given time but returns as soon as a busy node has news, be it a result or a lost
// connection. It changes neither table itself; the caller's next poll acts on the news.
void tcpwait_(std::int32_t milliseconds, std::int32_t highest) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  const QorRunData& d = qorrun_data;
  bool any_busy = false;
  do {
    for (std::int32_t k = 1; k <= highest && k <= d.stat.upper(); ++k) {
      if (!is_busy(d.stat(k))) continue;
      any_busy = true;
      if (qorstat_(k) != 0) return;
    }
    if (!any_busy) {
      msleep_(milliseconds);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
}

// Expects the parameter vectors of runs 1 to nrun in `parameters` already, since `dispatch` reads
// them from there, and leaves the results in `observations`.
void runmaster_(run_register& parameters, run_register& observations, std::int32_t nrun,
                std::int32_t& ifail, std::int32_t& restart_mode, std::int32_t restart_unit,
                std::int32_t iteration, std::string_view restart_file, std::int32_t,
                KaldArray<double>& obs_work, std::int32_t accept_failed, std::int32_t package_index,
                KaldArray<std::int32_t>& fail_count, std::int32_t nrefwait, double run_slow_fac) {
  for (std::int32_t r = 1; r <= nrun; ++r) {
    if (fail_count.contains(r)) fail_count(r) = 0;
  }
  // Must come before the restart step, because it sets all runs unstarted and would wipe out the
  // restored ones.
  prepare_tables(nrun);
  master_batch batch(parameters, observations, nrun, ifail, restart_mode, restart_unit,
                     accept_failed, package_index, fail_count, nrefwait, run_slow_fac);
  // Serves each way out from here on. The run total grows by the whole batch even after an early
  // end, and the restart unit is closed only if the restart step has not switched the mode to 0.
  const auto leave = [&] {
    modcal[1] += nrun;
    if (restart_mode != 0) (void)kald_units().close(restart_unit);
  };
  if (restart_mode == 1 || restart_mode == 2) {
    // Works on the batch's own counters, so restored runs count towards the end of the loop and
    // finished reference runs lift the dispatch limit.
    run_results_restart_step(ifail, restart_mode, restart_unit, iteration, restart_file, obs_work,
                             nrun, kalddata.nobs, batch.nrefwait(), qorrun_data.mode,
                             batch.ncomplete(), observations);
    if (ifail != 0 || batch.ncomplete() >= nrun) return leave();
  }
  // Only a batch that ran to its end marks its busy nodes as working for an earlier batch.
  if (nrun >= 1 && batch.run()) batch.end_of_batch();
  leave();
}

}  // namespace kald

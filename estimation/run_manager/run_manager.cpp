/*
 * Carries model runs between one master and its slaves over either MPI or TCP; qorinit_ fixes the
 * transport and the role. qorcast_ must follow before any run, because it sets the vector lengths
 * that both ends use for their messages. The master then uses qornode_ to find slaves, qorpush_ to
 * send a run, qorstat_ to poll it and qorstore_ to file its result, while a slave answers with
 * qorget_ and qorput_. Per-node state sits in `qorpriv` arrays indexed by node number from 1, and
 * qorfin_ stops the slaves and releases the arrays.
 */
#include "run_manager.h"

#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "dates_and_waiting.h"
#include "edit_format.h"
#include "event_stamp.h"
#include "kalddata.h"
#include "mpi_channel.h"
#include "program_stop.h"
#include "run_results_restart.h"
#include "svd_assist_data.h"
#include "svd_assist_files.h"
#include "tcp_transport.h"
#include "unit_table.h"

namespace kald {

namespace {

// Replaces whatever the array held by elements 1 to n, each set to `fill`.
template <typename T>
void fresh(KaldArray<T>& a, int n, const T& fill) {
  a.deallocate();
  if (!a.allocate(1, n, fill)) qorfatal_("Cannot allocate buffer memory");
}

void say(std::string_view line) { std::cout << line << '\n'; }

bool record_open() { return kald_units().is_open(kalddata.irmr); }

void record_line(std::string_view line) {
  // The record is a log beside the run; a failed write must not end the estimation.
  if (record_open()) (void)kald_units().write_line(kalddata.irmr, line);
}

// Dereferences the channel without a test, so callers first check that `qorpriv.mpi` is 1;
// start_mpi stops the program when no channel is installed.
mpi_channel& mpi() { return *installed_mpi_channel(); }

int item_size(mpi_item item) {
  if (item == mpi_item::real8) return 8;
  return item == mpi_item::int4 ? 4 : 1;
}

// One array of items to or from a node over the transport in use; the tag matters to MPI only.
void put_items(std::int32_t node, int tag, const void* data, mpi_item item, std::int32_t count) {
  if (qorpriv.mpi == 1) {
    mpi().send(node, tag, data, item, count);
  } else if (qorpriv.tcp == 1 && count > 0) {
    // An empty array puts nothing on a TCP connection, and get_items skips it by the same test, so
    // the two ends stay in step.
    tcpsend_(node, data, item_size(item), count);
  }
}

void get_items(std::int32_t node, int tag, void* data, mpi_item item, std::int32_t count) {
  if (qorpriv.mpi == 1) {
    mpi().receive(node, tag, data, item, count);
  } else if (qorpriv.tcp == 1 && count > 0) {
    tcprecv_(node, data, item_size(item), count);
  }
}

// The posted receive of node k's result vector with `tag` (1 parameters, 2 observations).
int result_slot(std::int32_t k, int tag) { return 2 * k + tag - 1; }

// Node k's column of a result buffer that holds one column per node.
double* node_column(KaldArray<double>& buffer, std::int32_t k, std::int32_t n) {
  // Columns follow each other without gaps: with n = 5, node 3 starts at offset 10. The cast comes
  // before the multiplication so that the product is formed in the wider type.
  return buffer.data() + static_cast<std::ptrdiff_t>(k - 1) * n;
}

void allocate_node_arrays(std::int32_t n) {
  QorPriv& p = qorpriv;
  // The 1.0 stands in until a run has been timed, so wait_for_pending_results passes over nodes
  // whose `num` is still 0.
  fresh(p.wall, n, 1.0);
  fresh(p.strt, n, 0.0);
  fresh(p.num, n, 0);
  fresh(p.text, n, NodeText{});
  fresh(p.oldtext, n, NodeText{});
  fresh(p.super_needed, n, 0);
  fresh(p.suspect, n, 0);
  fresh(p.slave_speed, n, 0.0f);
  fresh(p.slave_retired, n, 0);
  p.avbuf.deallocate();
  // A length of zero makes average_time_ allocate its buffer at the next call.
  p.nument_avbuf = 0;
  p.ient_avbuf = 0;
  p.av_operating = 0;
  p.tsum = 0.0;
  // Holds the start time until qorfin_ replaces it by the elapsed time.
  p.totim = walltime_();
}

// Rank 0 is the master; each slave rank works in the stem followed by its rank.
void start_mpi(std::string_view word) {
  QorPriv& p = qorpriv;
  mpi_channel* channel = installed_mpi_channel();
  if (channel == nullptr) stop_program("Compiled without MPI");
  p.tcp = 0;
  int rank = 0;
  int size = 0;
  channel->start(rank, size);
  if (size == 1) {
    channel->release();
    stop_program("Cannot run QorKALD/MPI with one node");
  }
  const std::string stem(trim_right(word));
  // The size counts the master's rank 0 too, so with 4 ranks the slaves are nodes 1 to 3. This is
  // why loops over MPI slaves run while k < maxnode.
  qorkald.maxnode = size;
  qorkald.qormaster = rank == 0 ? 1 : 0;
  qorkald.qorslave = rank > 0 ? 1 : 0;
  if (rank > 0) {
    qorkald.maxnode = 1;
    // The master builds the same name for this node in its `text` array, so the stem and the
    // numbering must stay alike in both places.
    setdir_(stem + std::to_string(rank));
    return;
  }
  allocate_node_arrays(size);
  for (std::int32_t k = 1; k <= size; ++k) p.text(k) = stem + std::to_string(k);
}

// A result still on its way is received before its slave is stopped, so that neither the
// slave's send nor MPI_Finalize meets a pending request. The wait is bounded by ten times the
// longest run completed so far, and at least a minute.
void wait_for_pending_results() {
  const QorPriv& p = qorpriv;
  double longest = 0.0;
  for (std::int32_t k = 1; k < qorkald.maxnode; ++k) {
    if (p.num(k) > 0 && p.wall(k) > longest) longest = p.wall(k);
  }
  // A longest run of 3 seconds gives the minimum of 60, one of 20 seconds gives 200. The clock
  // starts once, so the limit covers the wait for all slaves together.
  const double limit = std::max(60.0, 10.0 * longest);
  const double start = walltime_();
  for (std::int32_t k = 1; k < qorkald.maxnode; ++k) {
    for (;;) {
      const bool parameters = mpi().test(result_slot(k, 1)) == mpi_receive_state::pending;
      const bool observations = mpi().test(result_slot(k, 2)) == mpi_receive_state::pending;
      if (!parameters && !observations) break;
      if (walltime_() - start > limit) {
        const std::string line = " Slave on node " + std::to_string(k) +
                                 " did not return its last run; ending the MPI job.";
        say(line);
        record_line(line);
        end_process(1);
      }
      msleep_(10);
    }
  }
}

// The index is 10 divided by the speed, so 2.0 gives 5.0. A speed of zero, the starting value,
// shows as 1.0e30 instead of being divided by.
std::string speed_index_line(float speed) {
  const double index = speed == 0.0f ? 1.0e30 : static_cast<double>(10.0f / speed);
  return edit_text("('    Slave speed index: ',1PG12.5)", {index});
}

}  // namespace

// A node limit below 1 selects MPI, where the number of ranks sets maxnode; from 1 upwards it
// selects TCP and is itself the limit.
void qorinit_(std::string_view word, std::int32_t node_limit) {
  QorPriv& p = qorpriv;
  if (node_limit < 1) {
    p.mpi = 1;
    start_mpi(word);
    return;
  }
  p.tcp = 1;
  p.mpi = 0;
  qorkald.maxnode = node_limit;
  std::int32_t node = 0;
  tcpopen_(node_limit, trim_right(word), node);
  // Node 0 is the master and a positive number a slave. A negative number leaves both flags clear,
  // and qorcast_ then returns without setting any sizes.
  qorkald.qormaster = node == 0 ? 1 : 0;
  qorkald.qorslave = node > 0 ? 1 : 0;
  if (qorkald.qorslave == 1) {
    qorkald.maxnode = 1;
    return;
  }
  allocate_node_arrays(qorkald.maxnode);
  // `live` is kept for TCP only: 0 means no usable slave, 1 a run sent and not yet returned, and
  // -1 a slave whose result has arrived.
  fresh(p.live, qorkald.maxnode, 0);
}

// Gives every process the same four integers and checks that the versions agree. On a slave the
// arguments are overwritten with the master's values.
void qorcast_(std::int32_t& npar, std::int32_t& nobs, std::int32_t& reserved, std::int32_t& svda) {
  QorPriv& p = qorpriv;
  const FixedText<8> own(own_wire_version());
  FixedText<8> received = own;
  if (p.mpi == 1) {
    mpi().broadcast(received.data(), mpi_item::character, 8);
    std::int32_t values[4] = {npar, nobs, reserved, svda};
    for (std::int32_t& value : values) mpi().broadcast(&value, mpi_item::int4, 1);
    npar = values[0];
    nobs = values[1];
    reserved = values[2];
    svda = values[3];
    p.mpi_cast_done = 1;
  } else if (qorkald.qormaster == 1) {
    tcpcast_(own.view(), npar, nobs, reserved, svda);
  } else if (qorkald.qorslave == 1) {
    std::int32_t values[4] = {0, 0, 0, 0};
    tcp_received_header(received, values);
    npar = values[0];
    nobs = values[1];
    reserved = values[2];
    svda = values[3];
  } else {
    return;
  }
  // qorpush_, qorget_ and qorput_ take their message lengths from these two values, so they must
  // be equal on both ends.
  p.npar = npar;
  p.nobs = nobs;
  // On a TCP master `received` still equals `own`, so there a difference shows up on the slave's
  // side.
  if (received != own) {
    qorfatal_("QorKALD versions differ.  Expected " + own.str() + " but got " + received.str());
  }
  if (qorkald.qormaster == 1) {
    // One column per node in MPI mode, where every node's results arrive on their own.
    const std::int64_t columns = p.mpi == 1 ? qorkald.maxnode : 1;
    // Widening before the multiplication lets the range test below see the true product: 100000
    // parameters for 30000 nodes make 3000000000 cells, beyond what the int passed to allocate can
    // hold.
    const std::int64_t par_cells = static_cast<std::int64_t>(npar) * columns;
    const std::int64_t obs_cells = static_cast<std::int64_t>(nobs) * columns;
    // The tests run from left to right, so allocate is reached only with sizes that fit. Buffers
    // that are still allocated count as a failure, so a second call needs qorfin_ in between.
    if (npar < 0 || nobs < 0 || par_cells > 2147483647 || obs_cells > 2147483647 ||
        p.parbuf.allocated() || p.obsbuf.allocated() ||
        !p.parbuf.allocate(1, static_cast<int>(par_cells)) ||
        !p.obsbuf.allocate(1, static_cast<int>(obs_cells))) {
      qorfatal_("Cannot allocate buffer memory");
    }
  }
}

// Refreshes the master's view of its slaves and announces new ones. `highest` is the largest node
// number to look at, and `newest` the last node whose text changed in this call, or -1 when none
// did; if nodes 2 and 4 appear together it is 4.
void qornode_(std::int32_t& first, std::int32_t& highest, std::int32_t& newest) {
  QorPriv& p = qorpriv;
  newest = -1;
  first = 1;
  // Every slave registered now needs the current SVD-assist definition, also one that takes
  // over the number of a lost node that had received it.
  highest = 0;
  if (p.mpi == 1) {
    // Every rank is a registered slave from the start; each is logged at the first call.
    highest = qorkald.maxnode - 1;
  } else {
    tcpnode_(p.live, p.wall, p.slave_speed, p.text, highest, &p.super_needed);
  }
  if (highest <= 0) {
    if (record_open()) (void)kald_units().flush(kalddata.irmr);
    return;
  }
  std::string stamp;
  for (std::int32_t i = 1; i <= highest; ++i) {
    // A node counts as new when its text differs from the one last announced, which also catches a
    // number taken over by a slave with another text.
    if (p.text(i) == p.oldtext(i)) continue;
    // The stamp is made at the first change only, so all slaves found in one call carry the same
    // time.
    if (stamp.empty()) stamp = record_event_stamp();
    record_line(stamp + ":- index of " + std::to_string(i) + " assigned to node at " +
                "working directory \"" + p.text(i).str() + "\".");
    p.oldtext(i) = p.text(i);
    const std::string_view description = p.text(i).view();
    // The marker is two backslashes between host and directory. Without it, or with a blank host
    // before it, the whole text is shown as a local directory.
    const std::size_t marker = description.find("\\\\");
    say("");
    say("    New slave has appeared:-");
    if (marker != std::string_view::npos && marker >= 1 &&
        len_trim(description.substr(0, marker)) > 0) {
      say("    Slave host: \"" + std::string(description.substr(0, marker)) + "\"");
      say("    Slave working directory: \"" +
          std::string(trim_right(description.substr(marker + 2))) + "\"");
      say("    Node number assigned to slave: " + std::to_string(i));
    } else {
      say("    Local working directory \"" + p.text(i).str() + "\"");
    }
    say(speed_index_line(p.slave_speed(i)));
    say("");
    newest = i;
  }
  std::cout.flush();
  if (record_open()) (void)kald_units().flush(kalddata.irmr);
}

// Sends one run to node k as command, parameters, run integers and, if needed, the SVD block.
// qorget_ reads in exactly this order, so a change here needs the same change there.
void qorpush_(std::int32_t k, const KaldArray<double>& par, const RunIntegers& run) {
  QorPriv& p = qorpriv;
  std::int32_t command = command_run;
  if (kalddata.svda == 1) {
    // A changed definition is marked as needed for every node and the flag cleared. Each node's
    // mark is then cleared when its next run carries the definition, so it is sent once per node
    // and change.
    if (svd_parm_data.svda_qorparset == 1) {
      for (std::int32_t i = 1; i <= p.super_needed.size(); ++i) p.super_needed(i) = 1;
      svd_parm_data.svda_qorparset = 0;
    }
    if (p.super_needed(k) == 1) {
      p.super_needed(k) = 0;
      command = command_new_definition;
    }
  }
  if (p.mpi == 1) {
    // Both receives are posted before the run goes out, each into node k's own column, so results
    // of different slaves cannot overwrite one another.
    mpi().post(result_slot(k, 1), k, mpi_tag_parameters, node_column(p.parbuf, k, p.npar), p.npar);
    mpi().post(result_slot(k, 2), k, mpi_tag_observations, node_column(p.obsbuf, k, p.nobs),
               p.nobs);
  } else {
    tcppost_(k, 0, 8, p.npar);
    tcppost_(k, 1, 8, p.nobs);
    p.live(k) = 1;
  }
  // Taken before the sends, so the measured duration of a run includes the transfer to the slave.
  p.strt(k) = walltime_();
  put_items(k, mpi_tag_command, &command, mpi_item::int4, 1);
  if (p.npar > 0) put_items(k, mpi_tag_command, par.data(), mpi_item::real8, p.npar);
  // The structure travels as four consecutive 4-byte integers, so RunIntegers must keep that size
  // and member order on both ends.
  put_items(k, mpi_tag_command, &run, mpi_item::int4, 4);
  if (command == command_new_definition) send_svd_block(k, p.npar);
}

// Returns 1 when node k is idle or its result is in, 0 while a run is under way and, over TCP
// only, -1 when the node has no usable slave.
std::int32_t qorstat_(std::int32_t k) {
  QorPriv& p = qorpriv;
  if (p.mpi == 1) {
    if (k < 1 || k >= qorkald.maxnode) return 0;
    bool completed = false;
    bool pending = false;
    for (const int tag : {1, 2}) {
      const mpi_receive_state state = mpi().test(result_slot(k, tag));
      completed = completed || state == mpi_receive_state::completed;
      pending = pending || state == mpi_receive_state::pending;
    }
    // The two vectors may arrive at different times; with the parameters in and the observations
    // still on their way, the run counts as unfinished.
    if (pending) return 0;
    // A node with nothing posted also gets 1 below, but without adding to the run count or the
    // times.
    if (completed) {
      p.num(k) += 1;
      p.wall(k) = walltime_() - p.strt(k);
      p.tsum += p.wall(k);
    }
    return 1;
  }
  if (p.tcp == 0) return 0;
  if (!p.live.contains(k) || p.live(k) == 0) return -1;
  // The finished run was counted when `live` became -1, so polling again must not count it twice.
  if (p.live(k) == -1) return 1;
  std::int32_t status = 0;
  tcptest_(k, status);
  if (status == 0) return 0;
  if (status < 0) {
    p.live(k) = 0;
    return -1;
  }
  p.live(k) = -1;
  p.num(k) += 1;
  p.wall(k) = walltime_() - p.strt(k);
  p.tsum += p.wall(k);
  return 1;
}

// Files the result of run i, returned by node k, under index i in both registers and, on request,
// in the restart file.
void qorstore_(std::int32_t k, std::int32_t i, run_register& parameters, run_register& observations,
               std::int32_t restart, std::int32_t restart_unit) {
  QorPriv& p = qorpriv;
  KaldArray<double> par_column;
  KaldArray<double> obs_column;
  if (p.mpi == 1) {
    if (k < 1 || k >= qorkald.maxnode || !par_column.allocate(1, p.npar) ||
        !obs_column.allocate(1, p.nobs)) {
      qorfatal_("Cannot store returned PAR");
    }
    std::copy_n(node_column(p.parbuf, k, p.npar), p.npar, par_column.data());
    std::copy_n(node_column(p.obsbuf, k, p.nobs), p.nobs, obs_column.data());
  } else {
    // Over TCP all nodes share one buffer per vector, so a result must be stored before the next
    // one is loaded.
    tcpload_(k, 0, p.parbuf.data(), 8, p.npar);
    tcpload_(k, 1, p.obsbuf.data(), 8, p.nobs);
  }
  const KaldArray<double>& par = p.mpi == 1 ? par_column : p.parbuf;
  const KaldArray<double>& obs = p.mpi == 1 ? obs_column : p.obsbuf;
  int ifail = 0;
  store_parallel_register_(ifail, p.npar, parameters, i, par, kalddata.parregfile.view());
  if (ifail != 0) qorfatal_("Cannot store returned PAR");
  store_parallel_register_(ifail, p.nobs, observations, i, obs, kalddata.obsregfile.view());
  if (ifail != 0) qorfatal_("Cannot store returned OBJ");
  qorkald.last_first_obs = p.nobs > 0 ? obs(1) : 0.0;
  // Comes after both registers have accepted the result, so a run whose storing failed is not
  // added to the restart data.
  if (restart != 0 && append_run_result(restart_unit, i, obs, p.nobs) != 0) {
    qorfatal_("Cannot save restart OBJ data.");
  }
}

// Stops a TCP slave for good. With `live` at 0 there is nobody to send to, and afterwards qorstat_
// returns -1 for the node.
void qorcull_(std::int32_t k) {
  QorPriv& p = qorpriv;
  if (p.tcp == 0) stop_program("Internal error:  QORCULL called in MPI mode");
  if (p.live(k) != 0) {
    const std::int32_t stop = command_stop;
    tcpsend_(k, &stop, 4, 1);
  }
  p.live(k) = 0;
}

const NodeText& qortext_(std::int32_t k) { return qorpriv.text(k); }

double qorwall_(std::int32_t k) { return qorpriv.wall(k); }

// Replaces the measured time of node k; the next run that qorstat_ sees completed overwrites it
// again.
void putqorwall_(std::int32_t k, double duration) { qorpriv.wall(k) = duration; }

// Averages the latest durations in a ring of `nespar` entries, but at least 10. After durations of
// 4 and 6 the result is 5, since unused entries are left out.
double average_time_(double duration) {
  QorPriv& p = qorpriv;
  if (p.nument_avbuf == 0) {
    p.nument_avbuf = kalddata.nespar >= 10 ? kalddata.nespar : 10;
    fresh(p.avbuf, p.nument_avbuf, 0.0);
    p.ient_avbuf = 0;
  }
  ++p.ient_avbuf;
  // Once the ring is full the oldest entry is overwritten: with 10 entries, the 11th duration goes
  // into entry 1.
  if (p.ient_avbuf > p.nument_avbuf) {
    p.ient_avbuf = 1;
  } else if (p.ient_avbuf == 2) {
    p.av_operating = 1;
  }
  p.avbuf(p.ient_avbuf) = duration;
  double sum = 0.0;
  int count = 0;
  for (std::int32_t i = 1; i <= p.nument_avbuf; ++i) {
    // Zero marks an unused entry, so a duration of exactly 0 is not counted either.
    if (p.avbuf(i) != 0.0) {
      sum += p.avbuf(i);
      ++count;
    }
  }
  return sum == 0.0 ? 0.0 : sum / count;
}

// Counts days from 1 January 1970, which gives 0. Years are taken to start in March, so January
// and February belong to the year before and a leap day comes last, where it shifts no month
// offset: 29 February 2000 gives 11016 and 1 March 11017. The month must be 1 to 12.
std::int64_t walltime_days(std::int64_t year, std::int64_t month, std::int64_t day) {
  static constexpr std::int64_t o[13] = {0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
  const std::int64_t y = month <= 2 ? year - 1 : year;
  return o[month] + day + 365 * y + y / 4 - y / 100 + y / 400 - 719469;
}

// Returns the seconds since the start of 1970 in UTC, cut to whole milliseconds.
double walltime_() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const std::time_t seconds = now.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::int64_t days = walltime_days(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::int64_t offset_minutes = local.tm_gmtoff / 60;
  // Subtracting the zone offset turns local time into UTC: 10:30 at 120 minutes ahead becomes
  // 8:30. A change to or from summer time therefore does not distort a duration.
  const std::int64_t total =
      days * 86400 + local.tm_hour * 3600 + (local.tm_min - offset_minutes) * 60 + local.tm_sec;
  return static_cast<double>(total) + static_cast<double>(now.tv_usec / 1000) * 0.001;
}

// Takes the next command from the master: false means stop, true means that `par` and `run` are
// filled. `par` must already have room for npar values.
bool qorget_(KaldArray<double>& par, std::int32_t& ifail, RunIntegers& run) {
  QorPriv& p = qorpriv;
  ifail = 0;
  std::int32_t command = 0;
  get_items(0, mpi_tag_command, &command, mpi_item::int4, 1);
  if (command <= command_stop) {
    // qorfin_ finishes MPI on a slave only when this is set.
    p.mpi_stop_received = 1;
    return false;
  }
  if (command > command_new_definition) qorfatal_("Invalid command from master.");
  if (p.npar > 0) get_items(0, mpi_tag_command, par.data(), mpi_item::real8, p.npar);
  get_items(0, mpi_tag_command, &run, mpi_item::int4, 4);
  // The integers arrive as raw memory, so values outside their ranges end the slave before a run
  // uses them.
  if (run.rereferencing < -1 || run.rereferencing > 1 ||
      (run.derforgive != 0 && run.derforgive != 1) ||
      (run.noptmax_m3 != 0 && run.noptmax_m3 != 1)) {
    qorfatal_("Invalid run data from master.");
  }
  if (command == command_new_definition) {
    if (kalddata.svda != 1) qorfatal_("Slave not started with SVDA");
    std::int32_t last_nregadjpar = 0;
    receive_svd_block(p.npar, last_nregadjpar);
    say("");
    say(" QORSLAVE writing new veltra.tpl....");
    std::cout.flush();
    write_veltra_tpl_(ifail, last_nregadjpar, svd_parm_data.last_nlscaladj);
    if (ifail != 0) {
      // A failed write still returns true, so the caller has to look at `ifail` as well as at the
      // result.
      ifail = 1;
    } else {
      say(" - file veltra.tpl written ok.");
      say("");
    }
  }
  return true;
}

// Parameters go first because TCP carries no tag to tell the vectors apart; the order matches
// slots 0 and 1 that qorpush_ posts.
void qorput_(const KaldArray<double>& par, const KaldArray<double>& obs) {
  const QorPriv& p = qorpriv;
  // In MPI mode both vectors are sent even when empty: the master posted a receive for each.
  put_items(0, mpi_tag_parameters, par.data(), mpi_item::real8, p.npar);
  put_items(0, mpi_tag_observations, obs.data(), mpi_item::real8, p.nobs);
}

// In MPI mode the process end that follows aborts the job rather than finalising MPI, so that
// no other rank waits for this one.
void qorfatal_(std::string_view message) {
  if (qorpriv.mpi == 1) fatal(std::string(trim_right(message)) + "\n");
  fatal_(trim_right(message));
}

void qorfatal_ret_() {}

void qorfin_() {
  QorPriv& p = qorpriv;
  if (qorkald.qorslave == 1) {
    if (p.tcp == 1) tcpclose_();
    if (p.mpi == 1 && p.mpi_stop_received == 1) mpi().finish();
    return;
  }
  if (qorkald.qormaster != 1) return;
  // Before its broadcast a master's slaves wait in theirs: the process end aborts the job.
  if (p.mpi == 1 && p.mpi_cast_done == 0) return;
  say("");
  record_line("");
  record_line(" QORSTATS:-");
  std::int32_t first = 0;
  std::int32_t highest = 0;
  std::int32_t newest = 0;
  // Looks for slaves once more, so that the table and the stop commands below also reach those
  // that registered since the last call.
  qornode_(first, highest, newest);
  for (std::int32_t i = 1; i <= highest; ++i) {
    const std::string line =
        edit_text("('Node',I4,2X,F9.3,I5,1X,A)", {i, p.wall(i), p.num(i), p.text(i).trimmed()});
    say(" " + line);
    record_line("   " + line);
  }
  p.totim = walltime_() - p.totim;
  // Run time summed over all nodes divided by elapsed time: 300 seconds of runs within 100 seconds
  // give 3.
  const double speedup = p.totim == 0.0 ? 0.0 : p.tsum / p.totim;
  const std::string totals[3] = {
      edit_text("('Total CPU time     ',F12.1)", {p.tsum}),
      edit_text("('Total elapsed time ',F12.1)", {p.totim}),
      edit_text("('Speedup            ',F12.3)", {speedup}),
  };
  for (const std::string& line : totals) {
    say(" " + line);
    record_line("   " + line);
  }
  std::cout.flush();
  if (record_open()) (void)kald_units().flush(kalddata.irmr);
  const std::int32_t stop = command_stop;
  if (p.mpi == 1) {
    // Must come before the stop commands, while the slaves can still deliver the results already
    // posted for.
    wait_for_pending_results();
    for (std::int32_t i = 1; i <= highest; ++i) {
      put_items(i, mpi_tag_command, &stop, mpi_item::int4, 1);
    }
    mpi().finish();
  } else {
    for (std::int32_t i = 1; i <= highest; ++i) {
      // Nodes that were lost or culled have `live` 0 and get no stop command.
      if (p.live(i) != 0) tcpsend_(i, &stop, 4, 1);
    }
    tcpclose_();
  }
  p.live.deallocate();
  p.wall.deallocate();
  p.strt.deallocate();
  p.num.deallocate();
  p.text.deallocate();
  // qorcast_ refuses to work while this buffer or the next is still allocated.
  p.parbuf.deallocate();
  p.obsbuf.deallocate();
  p.oldtext.deallocate();
  p.super_needed.deallocate();
  p.suspect.deallocate();
  p.avbuf.deallocate();
  p.nument_avbuf = 0;
  qorrun_data.par.deallocate();
  qorrun_data.mode.deallocate();
  qorrun_data.stat.deallocate();
  qorrun_data.culled.deallocate();
  qorrun_data.ialloc_qorrun_data = 0;
  p.slave_speed.deallocate();
  qorkald.runcom.deallocate();
  qorkald.irefobs_runcom.deallocate();
  qorkald.run_reason.deallocate();
  p.slave_retired.deallocate();
}

// A count of zero or less transfers nothing over either transport, so both ends must call with the
// same n.
void qorgetdoubles_(std::int32_t node, double* buffer, std::int32_t n) {
  if (n > 0) get_items(node, mpi_tag_command, buffer, mpi_item::real8, n);
}

void qorgetints_(std::int32_t node, std::int32_t* buffer, std::int32_t n) {
  if (n > 0) get_items(node, mpi_tag_command, buffer, mpi_item::int4, n);
}

void qorgetint_(std::int32_t node, std::int32_t& value) { qorgetints_(node, &value, 1); }

void qorputdoubles_(std::int32_t node, const double* buffer, std::int32_t n) {
  if (n > 0) put_items(node, mpi_tag_command, buffer, mpi_item::real8, n);
}

void qorputints_(std::int32_t node, const std::int32_t* buffer, std::int32_t n) {
  if (n > 0) put_items(node, mpi_tag_command, buffer, mpi_item::int4, n);
}

void qorputint_(std::int32_t node, std::int32_t value) { qorputints_(node, &value, 1); }

}  // namespace kald

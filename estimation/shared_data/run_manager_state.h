#pragma once

#include <cstdint>

#include "fixed_text.h"
#include "kald_array.h"

// The state of the master/slave run manager: the public part that the entry, the driver, the
// master scheduler and the slave loop read and write, the primitives' own part, and the master
// scheduler's tables kept between batches.

namespace kald {

using NodeText = FixedText<256>;

struct QorKaldState {
  std::int32_t qormaster = 0;   // 1 in the master process
  std::int32_t qorslave = 0;    // 1 in a slave process
  std::int32_t maxnode = 0;     // size of the per-node arrays: 8192 on the master, 1 on a slave
  std::int32_t qorlastloc = 0;  // 1 when the master makes the final model run itself (/l)
  std::int32_t node_new = -1;   // newest node, kept by the master scheduler
  std::int32_t qor_run_start_count = 0;
  std::int32_t parlam_flag = 0;
  double average_walltime = 0.0;
  double last_first_obs = 0.0;  // first observation value of the result stored last
  // Per run of a batch: model command number, why the run is made (1 or more: a derivative
  // run) and the observation re-referencing mode (0, -1 or 1).
  KaldArray<std::int32_t> runcom;
  KaldArray<std::int32_t> run_reason;
  KaldArray<std::int32_t> irefobs_runcom;
};

// The primitives' own state. Per-node arrays run from 1 to `maxnode` and exist on the master.
struct QorPriv {
  std::int32_t tcp = 0;
  std::int32_t mpi = 0;
  std::int32_t npar = 0;
  std::int32_t nobs = 0;
  KaldArray<std::int32_t> live;  // 0 not live, -1 live and idle, 1 running a run
  KaldArray<double> wall;        // duration of the last completed run
  KaldArray<double> strt;        // dispatch time of the current run
  KaldArray<std::int32_t> num;   // completed runs
  KaldArray<NodeText> text;
  KaldArray<NodeText> oldtext;
  KaldArray<std::int32_t> super_needed;
  KaldArray<std::int32_t> suspect;
  KaldArray<float> slave_speed;
  KaldArray<std::int32_t> slave_retired;
  KaldArray<double> parbuf;
  KaldArray<double> obsbuf;
  KaldArray<double> avbuf;
  std::int32_t nument_avbuf = 0;
  std::int32_t ient_avbuf = 0;
  std::int32_t av_operating = 0;
  double tsum = 0.0;
  double totim = 0.0;
  std::int32_t node0_keep = 0;
  std::int32_t node1_keep = 0;
  // MPI mode: the ends after which this process may finalise MPI, the master's broadcast of
  // the start-up header and the stop command a slave received.
  std::int32_t mpi_cast_done = 0;
  std::int32_t mpi_stop_received = 0;
};

// The master scheduler's tables, kept between batches; the arrays only grow.
struct QorRunData {
  KaldArray<double> par;  // parameter vector of the run being dispatched
  std::int32_t pardim = 0;
  KaldArray<std::int32_t> mode;  // per run: -1 unstarted, 0 complete, k dispatched to node k
  std::int32_t modedim = 0;
  KaldArray<std::int32_t> stat;    // per node: -1, 0 idle, r busy with run r, -999, 1000000
  KaldArray<std::int32_t> culled;  // per node: 1 when culled during the current batch
  std::int32_t statdim = 0;
  std::int32_t ialloc_qorrun_data = 0;  // 1 once the four arrays exist
};

extern QorKaldState qorkald;
extern QorPriv qorpriv;
extern QorRunData qorrun_data;

}  // namespace kald

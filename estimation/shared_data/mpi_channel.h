// The seam between the run-manager primitives and MPI. The primitives hold the protocol; an
// implementation of this interface holds the MPI calls, so that only `qorkald_mpi`, which
// installs one, includes or links MPI. Without one, "/m" ends with "Compiled without MPI".
#pragma once

#include <cstdint>

namespace kald {

// Element types on the wire: 8-byte reals, 4-byte integers, single characters.
enum class mpi_item { real8, int4, character };

// Message tags: tag 0 carries everything from the master; a slave returns a run's parameter
// vector with tag 1 and its observation vector with tag 2.
inline constexpr int mpi_tag_command = 0;
inline constexpr int mpi_tag_parameters = 1;
inline constexpr int mpi_tag_observations = 2;

// What a test of a posted receive found.
enum class mpi_receive_state { none, completed, pending };

class mpi_channel {
 public:
  virtual ~mpi_channel() = default;
  // MPI_Init; this process's rank and the communicator size.
  virtual void start(int& rank, int& size) = 0;
  virtual void broadcast(void* data, mpi_item item, int count) = 0;
  virtual void send(int node, int tag, const void* data, mpi_item item, int count) = 0;
  virtual void receive(int node, int tag, void* data, mpi_item item, int count) = 0;
  // Posts the receive of `count` reals into `data` under `slot`, replacing the slot's handle.
  virtual void post(int slot, int node, int tag, double* data, int count) = 0;
  // Tests the slot's receive; a completed one leaves the slot empty.
  virtual mpi_receive_state test(int slot) = 0;
  // The orderly end: MPI_Finalize, after which no end aborts the job.
  virtual void finish() = 0;
  // Every other end of a process that started MPI: MPI_Abort with the process's status, so
  // that no rank is left waiting for one that has gone.
  [[noreturn]] virtual void abort(int status) = 0;
  // Leaves MPI to end with the process (the one-node stop).
  virtual void release() = 0;
  // True from `start` until `finish` or `release`.
  virtual bool active() const = 0;
};

// Installed once by the MPI build's main before anything else runs.
void install_mpi_channel(mpi_channel* channel);
mpi_channel* installed_mpi_channel();

}  // namespace kald

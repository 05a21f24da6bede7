/*
 * Carries messages between the processes of an MPI job through one object, built on first use and
 * shared by later callers. `start` has to come first, since it initialises MPI and learns the rank
 * and size; blocking and posted transfers follow, and `finish` or `abort` ends the session. Posted
 * receives are kept by slot number, so a caller posts into a slot and then polls that slot until
 * it completes.
 */
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mpi_world_channel.h"

namespace kald {

namespace {

MPI_Datatype datatype(mpi_item item) {
  switch (item) {
    case mpi_item::real8:
      return MPI_DOUBLE;
    case mpi_item::int4:
      return MPI_INT;
    case mpi_item::character:
      break;
  }
  return MPI_CHAR;
}

class world_channel final : public mpi_channel {
 public:
  void start(int& rank, int& size) override {
    MPI_Init(nullptr, nullptr);
    active_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
  }

  void broadcast(void* data, mpi_item item, int count) override {
    MPI_Bcast(data, count, datatype(item), 0, MPI_COMM_WORLD);
  }

  void send(int node, int tag, const void* data, mpi_item item, int count) override {
    MPI_Send(data, count, datatype(item), node, tag, MPI_COMM_WORLD);
  }

  void receive(int node, int tag, void* data, mpi_item item, int count) override {
    MPI_Recv(data, count, datatype(item), node, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }

  void post(int slot, int node, int tag, double* data, int count) override {
    if (slot < 0) return;
    if (static_cast<std::size_t>(slot) >= requests_.size()) {
      // Slots are created on demand: posting to slot 4 of an empty table makes five handles, with
      // 0 to 3 left null, which `test` reports as none.
      requests_.resize(static_cast<std::size_t>(slot) + 1, MPI_REQUEST_NULL);
    }
    // The receive may still be running when this returns, so `data` must stay allocated and
    // untouched until `test` reports the slot completed.
    MPI_Irecv(data, count, MPI_DOUBLE, node, tag, MPI_COMM_WORLD,
              &requests_[static_cast<std::size_t>(slot)]);
  }

  mpi_receive_state test(int slot) override {
    if (slot < 0 || static_cast<std::size_t>(slot) >= requests_.size()) {
      return mpi_receive_state::none;
    }
    MPI_Request& request = requests_[static_cast<std::size_t>(slot)];
    // MPI_Test reports a null request as done, so without this check an idle slot would look like
    // a receive that had just completed.
    if (request == MPI_REQUEST_NULL) return mpi_receive_state::none;
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done == 0) return mpi_receive_state::pending;
    request = MPI_REQUEST_NULL;
    return mpi_receive_state::completed;
  }

  void finish() override {
    if (!active_) return;
    active_ = false;
    std::vector<MPI_Request>().swap(requests_);
    MPI_Finalize();
  }

  [[noreturn]] void abort(int status) override {
    active_ = false;
    // The launcher forwards output asynchronously and tears the job down at once on an abort:
    // a short pause lets this process's last message reach it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MPI_Abort(MPI_COMM_WORLD, status);
    // MPI_Abort does not return; should the library not end the process, this does.
    std::_Exit(status);
  }

  // Clearing the flag makes a later `finish` return without calling MPI_Finalize.
  void release() override { active_ = false; }

  bool active() const override { return active_; }

 private:
  bool active_ = false;
  // Indexed by slot; a handle is MPI_REQUEST_NULL when no receive is pending.
  std::vector<MPI_Request> requests_;
};

}  // namespace

mpi_channel& mpi_world_channel() {
  static world_channel channel;
  return channel;
}

}  // namespace kald

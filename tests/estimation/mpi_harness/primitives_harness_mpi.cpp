// Plays master (rank 0) and slaves (ranks 1 and up) over the run-manager primitives in MPI mode
// and prints what each side sent, received and counted, for the whole-program tests to compare.
//
//   primitives_harness sequence <npar>   one run for node 1, polled twice, then the stop
//   primitives_harness pending           qorfin_ while node 1 is still in a 3-second run

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "build_variant.h"
#include "kald_array.h"
#include "mpi_channel.h"
#include "mpi_world_channel.h"
#include "program_stop.h"
#include "run_manager.h"
#include "run_manager_state.h"

namespace {

using namespace kald;

constexpr std::int32_t nobs = 2;

void master(std::int32_t npar, bool pending) {
  std::int32_t n = npar;
  std::int32_t o = nobs;
  std::int32_t reserved = 0;
  std::int32_t svda = 0;
  qorcast_(n, o, reserved, svda);
  KaldArray<double> par;
  (void)par.allocate(1, std::max(npar, 1), 0.0);
  for (std::int32_t j = 1; j <= npar; ++j) par(j) = 1.5 * j;
  const RunIntegers run{2, -1, 1, 0};
  qorpush_(1, par, run);
  if (!pending) {
    std::int32_t status = 0;
    while ((status = qorstat_(1)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("MASTER first poll %d count %d\n", status, qorpriv.num(1));
    std::printf("MASTER second poll %d count %d\n", qorstat_(1), qorpriv.num(1));
    for (std::int32_t j = 1; j <= npar; ++j) std::printf("MASTER par %g\n", qorpriv.parbuf(j));
    for (std::int32_t i = 1; i <= nobs; ++i) std::printf("MASTER obs %g\n", qorpriv.obsbuf(i));
  }
  std::fflush(stdout);
  qorfin_();
  std::printf("MASTER finished\n");
}

void slave(int rank, bool pending) {
  std::int32_t npar = 0;
  std::int32_t o = 0;
  std::int32_t reserved = 0;
  std::int32_t svda = 0;
  qorcast_(npar, o, reserved, svda);
  std::printf("SLAVE %d header %d %d %d %d\n", rank, npar, o, reserved, svda);
  KaldArray<double> par;
  KaldArray<double> obs;
  (void)par.allocate(1, std::max(npar, 1), 0.0);
  (void)obs.allocate(1, nobs, 0.0);
  RunIntegers run;
  std::int32_t ifail = 0;
  while (qorget_(par, ifail, run)) {
    std::printf("SLAVE %d run %d %d %d %d\n", rank, run.command_number, run.rereferencing,
                run.derforgive, run.noptmax_m3);
    for (std::int32_t j = 1; j <= npar; ++j) std::printf("SLAVE %d par %g\n", rank, par(j));
    if (pending) std::this_thread::sleep_for(std::chrono::seconds(3));
    for (std::int32_t j = 1; j <= npar; ++j) par(j) *= 2.0;
    obs(1) = 7.0;
    obs(2) = 8.0;
    qorput_(par, obs);
  }
  std::printf("SLAVE %d stopped\n", rank);
  std::fflush(stdout);
  qorfin_();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const bool pending = mode == "pending";
  const std::int32_t npar = argc > 2 ? std::stoi(argv[2]) : 3;
  set_build_variant(BuildVariant::mpi);
  install_mpi_channel(&mpi_world_channel());
  qorinit_("run", 0);
  if (qorkald.qormaster == 1) {
    master(npar, pending);
  } else {
    // A slave works in "run" followed by its rank.
    slave(std::stoi(std::filesystem::current_path().filename().string().substr(3)), pending);
  }
  std::fflush(stdout);
  if (mpi_world_channel().active()) end_process(1);
  return 0;
}

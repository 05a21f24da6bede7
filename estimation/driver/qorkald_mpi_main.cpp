// The estimation program qorkald_mpi: the older revision that can also hand its model runs to
// slave ranks over MPI ("/m").

#include <iostream>
#include <span>

#include "build_variant.h"
#include "estimation_entry.h"
#include "mpi_channel.h"
#include "mpi_world_channel.h"
#include "program_stop.h"

int main(int argc, char** argv) {
  kald::set_build_variant(kald::BuildVariant::mpi);
  kald::install_mpi_channel(&kald::mpi_world_channel());
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  const int status = kald::qorkald_entry(arguments, std::cin);
  // Only the orderly ends have finalised MPI; any other end aborts the job with its status.
  if (kald::mpi_world_channel().active()) kald::end_process(status);
  return status;
}

// The MPI channel over MPI_COMM_WORLD, compiled into the MPI program only.
#pragma once

#include "mpi_channel.h"

namespace kald {

mpi_channel& mpi_world_channel();

}  // namespace kald

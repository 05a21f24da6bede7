/*
 * Keeps one process-wide channel pointer, null until installed and never deleted here.
 */
#include "mpi_channel.h"

namespace kald {

namespace {
mpi_channel* installed = nullptr;
}

void install_mpi_channel(mpi_channel* channel) { installed = channel; }

mpi_channel* installed_mpi_channel() { return installed; }

}  // namespace kald

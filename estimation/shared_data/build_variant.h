#pragma once

// The one switch between the two builds of the estimation program: `qorkald` (serial, TCP only)
// and `qorkald_mpi` (the older revision with its MPI transport). The program's main sets it once
// before anything else runs; tests may set it to exercise either variant.

namespace kald {

enum class BuildVariant { serial, mpi };

BuildVariant build_variant();
void set_build_variant(BuildVariant variant);

inline bool is_mpi_build() { return build_variant() == BuildVariant::mpi; }

}  // namespace kald

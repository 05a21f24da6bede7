// When the grid passes of the overland kernels run on the thread pool.
#pragma once

#include <cstdint>

// Smaller grids run their passes on the calling thread: starting a team costs more than such a
// pass. Every pass gives the same result on any number of threads, so this changes no number.
inline constexpr int64_t kParallelCells = 2048;

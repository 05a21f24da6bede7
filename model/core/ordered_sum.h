#pragma once

// Sums over the cells of a grid that come out the same, bit for bit, on any number of threads.
// The cells are cut into blocks of a fixed size; each block is summed in cell order into its own
// partial, on whichever thread, and the partials are added in block order. The first block's
// partial starts from the running totals, so a grid of one block sums exactly as a plain loop
// over its cells does.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "parallel_work.h"

// Cells per block. Fixed: the block size, not the team, decides the order of the additions.
inline constexpr int64_t kSumBlock = 4096;

// Calls body(i, part) for the cells 1..n, where part is the partial (an Acc) of i's block, and
// returns start plus every partial, combined in block order by Acc's +=. Blocks run on the team
// when `team` is true and the grid pays for it (`body` then touches only cell i's own elements
// and part); otherwise on the calling thread, in order, with the same result.
template <class Acc, class Body>
Acc ordered_cell_sum(int64_t n, Acc start, bool team, Body body) {
  const int64_t blocks = (n + kSumBlock - 1) / kSumBlock;
  if (blocks <= 1) {
    for (int64_t i = 1; i <= n; ++i) body(i, start);
    return start;
  }
  std::vector<Acc> parts(static_cast<size_t>(blocks));
  parts[0] = start;
#pragma omp parallel for schedule(static) if (team && team_pays(n))
  for (int64_t b = 0; b < blocks; ++b) {
    // Summed in a local, which the cells' stores cannot reach, so it can stay in registers.
    Acc part = parts[static_cast<size_t>(b)];
    const int64_t first = 1 + b * kSumBlock;
    const int64_t last = std::min(n, first + kSumBlock - 1);
    for (int64_t i = first; i <= last; ++i) body(i, part);
    parts[static_cast<size_t>(b)] = part;
  }
  Acc total = parts[0];
  for (int64_t b = 1; b < blocks; ++b) total += parts[static_cast<size_t>(b)];
  return total;
}

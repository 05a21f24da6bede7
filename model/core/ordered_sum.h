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

// Calls block(first, last, part) for the blocks of cells 1..n in turn, first..last being the
// block's cells and part its partial (an Acc), and returns start plus every partial, combined in
// block order by Acc's +=. `block` must visit its cells in order. Blocks run on the team when
// `team` is true and the grid pays for it (`block` then touches only its own cells' elements and
// part); otherwise on the calling thread, in order, with the same result. `balanced` hands the
// blocks to the threads a few at a time, for work heavy enough per cell that a fixed share
// would wait for the slowest thread; passes that only stream memory keep fixed shares.
template <class Acc, class Block>
Acc ordered_block_sum(int64_t n, Acc start, bool team, bool balanced, Block block) {
  const int64_t blocks = (n + kSumBlock - 1) / kSumBlock;
  if (blocks <= 1) {
    if (n >= 1) block(int64_t{1}, n, start);
    return start;
  }
  std::vector<Acc> parts(static_cast<size_t>(blocks));
  parts[0] = start;
  auto run = [&](int64_t b) {
    // Summed in a local, which the cells' stores cannot reach, so it can stay in registers.
    Acc part = parts[static_cast<size_t>(b)];
    const int64_t first = 1 + b * kSumBlock;
    block(first, std::min(n, first + kSumBlock - 1), part);
    parts[static_cast<size_t>(b)] = part;
  };
  const bool on_team = team && team_pays(n);
  if (balanced) {
#pragma omp parallel for schedule(dynamic, 1) if (on_team)
    for (int64_t b = 0; b < blocks; ++b) run(b);
  } else {
#pragma omp parallel for schedule(static) if (on_team)
    for (int64_t b = 0; b < blocks; ++b) run(b);
  }
  Acc total = parts[0];
  for (int64_t b = 1; b < blocks; ++b) total += parts[static_cast<size_t>(b)];
  return total;
}

// Calls body(i, part) for the cells 1..n, where part is the partial (an Acc) of i's block, and
// returns start plus every partial, combined in block order by Acc's +=. Blocks run on the team
// when `team` is true and the grid pays for it (`body` then touches only cell i's own elements
// and part); otherwise on the calling thread, in order, with the same result.
template <class Acc, class Body>
Acc ordered_cell_sum(int64_t n, Acc start, bool team, Body body) {
  return ordered_block_sum(n, start, team, false, [&](int64_t first, int64_t last, Acc& part) {
    for (int64_t i = first; i <= last; ++i) body(i, part);
  });
}

// A pass over grid cells 1..n whose per-cell work runs on the thread pool while the work that
// adds into shared totals runs afterwards on one thread, in cell order, so that every sum is
// formed exactly as a one-thread loop forms it whatever the number of threads.
#pragma once

#include <algorithm>
#include <array>

#include "parallel_work.h"

// The fixed split of cells 1..n into contiguous blocks that every ordered pass shares, so
// that a kernel may mark the blocks a later pass has to visit.
constexpr long kCellBlocks = 1024;

inline long cell_blocks(long n) { return std::min(n, kCellBlocks); }
inline long block_first(long b, long n, long blocks) { return b * n / blocks + 1; }
inline long block_last(long b, long n, long blocks) { return (b + 1) * n / blocks; }

// Runs in_order(c) in cell order for every cell of the blocks that pending (one flag per block
// of the split of 1..n) marks.
template <class InOrder>
void run_pending_blocks(long n, const unsigned char* pending, InOrder&& in_order) {
  const long blocks = cell_blocks(n);
  for (long b = 0; b < blocks; ++b) {
    if (pending[b] == 0) continue;
    const long last = block_last(b, n, blocks);
    for (long c = block_first(b, n, blocks); c <= last; ++c) in_order(c);
  }
}

// per_block(first, last) does the work of cells first..last that touches only their own
// entries and returns true when some of them may still need in_order(c); in_order then runs,
// in cell order, for every cell of that block, so in_order must itself leave a cell alone that
// needs nothing, and must add exactly nothing to a total for it. Neither function may throw.
template <class PerBlock, class InOrder>
void ordered_block_pass(long n, PerBlock&& per_block, InOrder&& in_order) {
  if (n <= 0) return;
  const long blocks = cell_blocks(n);
  std::array<unsigned char, kCellBlocks> pending;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long b = 0; b < blocks; ++b) {
    pending[b] = per_block(block_first(b, n, blocks), block_last(b, n, blocks)) ? 1 : 0;
  }
  run_pending_blocks(n, pending.data(), in_order);
}

// The same pass cell by cell: per_cell(c) does the work of cell c alone and returns true when
// the cell may still need in_order(c).
template <class PerCell, class InOrder>
void ordered_cell_pass(long n, PerCell&& per_cell, InOrder&& in_order) {
  ordered_block_pass(
      n,
      [&](long first, long last) {
        bool any = false;
        for (long c = first; c <= last; ++c) any = per_cell(c) || any;
        return any;
      },
      in_order);
}

// The per-cell work alone, on the pool.
template <class PerCell>
void parallel_cell_pass(long n, PerCell&& per_cell) {
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long c = 1; c <= n; ++c) per_cell(c);
}

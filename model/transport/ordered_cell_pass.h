// A pass over grid cells 1..n whose per-cell work runs on the thread pool while the work that
// adds into shared totals runs afterwards on one thread, in cell order, so that every sum is
// formed exactly as a one-thread loop forms it whatever the number of threads.
#pragma once

#include <algorithm>
#include <array>

#include "parallel_work.h"

// per_cell(c) does the work of cell c that touches only that cell's entries and returns true
// when the cell may still need in_order(c). The cells are split into a fixed number of
// contiguous blocks; in_order runs, in cell order, for every cell of each block in which some
// cell returned true, so in_order must itself leave a cell alone that needs nothing, and must
// add exactly nothing to a total for it. Neither function may throw.
template <class PerCell, class InOrder>
void ordered_cell_pass(long n, PerCell&& per_cell, InOrder&& in_order) {
  constexpr long kBlocks = 1024;
  if (n <= 0) return;
  const long blocks = std::min(n, kBlocks);
  std::array<unsigned char, kBlocks> pending;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long b = 0; b < blocks; ++b) {
    bool any = false;
    const long last = (b + 1) * n / blocks;
    for (long c = b * n / blocks + 1; c <= last; ++c) any = per_cell(c) || any;
    pending[b] = any ? 1 : 0;
  }
  for (long b = 0; b < blocks; ++b) {
    if (pending[b] == 0) continue;
    const long last = (b + 1) * n / blocks;
    for (long c = b * n / blocks + 1; c <= last; ++c) in_order(c);
  }
}

// The per-cell work alone, on the pool.
template <class PerCell>
void parallel_cell_pass(long n, PerCell&& per_cell) {
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long c = 1; c <= n; ++c) per_cell(c);
}

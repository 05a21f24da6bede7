/*
 * Sizes every array in the constructor and numbers the cells through a zero-bordered map, then
 * view() lends the solver raw pointers. Those pointers hold only while the grid lives and its
 * vectors keep their storage.
 */
#pragma once

// A rectangular all-active aquifer that owns every array the groundwater solver reads, with its
// cells numbered row by row from 1; the users fill the values.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "groundwater_solver.h"

struct aquifer_grid {
  aquifer_grid(int64_t rows_, int64_t cols_) : rows(rows_), cols(cols_), n(rows_ * cols_) {
    // One slot more than the cells, because cell numbers start at 1 and slot 0 stays unused.
    const auto cells = static_cast<std::size_t>(n) + 1;
    for (std::vector<double>* v :
         {&head, &bottom, &surface, &dx, &dy, &kx, &ky, &tx, &ty, &stor, &well, &static_well,
          &leak, &recharge, &sink, &bound}) {
      v->assign(cells, 0.0);
    }
    code.assign(cells, 1);
    // The extra row and column on each side stay 0, so a neighbour lookup from an edge cell reads
    // 0, not memory outside the map. A 2 by 3 grid takes 4 * 5 = 20 entries, with index[2][1] = 4.
    table.assign(static_cast<std::size_t>((rows + 2) * (cols + 2)), 0);
    for (int64_t r = 0; r < rows + 2; ++r) {
      index.push_back(&table[static_cast<std::size_t>(r * (cols + 2))]);
    }
    long c = 0;
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t q = 1; q <= cols; ++q) index[r][q] = ++c;
    }
  }
  long cell(int64_t r, int64_t c) const { return index[r][c]; }

  gw_cells view() {
    gw_cells g;
    g.n = n;
    g.head = head.data();
    g.bottom = bottom.data();
    g.surface = surface.data();
    g.dx = dx.data();
    g.dy = dy.data();
    g.kx = kx.data();
    g.ky = ky.data();
    g.tx = tx.data();
    g.ty = ty.data();
    g.stor = stor.data();
    g.code = code.data();
    g.well_flux = well.data();
    g.static_well = static_well.data();
    g.leakage = leak.data();
    g.recharge_cm = recharge.data();
    g.sink = sink.data();
    g.bound_out = bound.data();
    g.index = index.data();
    g.rows = rows;
    g.cols = cols;
    return g;
  }

  long rows, cols, n;
  std::vector<double> head, bottom, surface, dx, dy, kx, ky, tx, ty, stor, well, static_well,
      leak, recharge, sink, bound;
  std::vector<long> code, table;
  // Row pointers into table, which must not be resized once they are set.
  std::vector<long*> index;
};

// Compressed storage of the Jacobian matrix: only its non-zero elements, each kept under the
// combined index row + (column - 1) x nxrow in ascending order, in `kalddata.xc` (values) and
// `kalddata.ixc` (indices). Used instead of the full array `x` when MAXCOMPDIM is 2 or more.
//
// In the easy-access layout (`compress_easy` 1) `xc` holds, column after column, every
// observation row followed by that column's prior-information elements; element (r, c),
// r <= nobs, is at (c - 1) nobs + pi_par(c) + r, and prior-information elements are reached
// through the list `ixpr`, `ixpc`, `xpval`. Every routine chooses the layout by `compress_easy`.
//
// The products take rows row1..row2 (none when row2 < row1) and give flag 1 when the store has
// no free slot for their end marker. They leave `ifound_c` at the last element they passed.
#pragma once

#include <cstdint>

#include "kald_array.h"

namespace kald {

// Position of `key` among the first n indices of `ixc`, starting at the hint `istart_c`: the
// position when found, otherwise minus the number of stored indices below `key` (0 when n is 0).
void search_vector_(std::int32_t& ifound, std::int32_t n, const KaldArray<std::int32_t>& ixc,
                    std::int32_t key);

// Sets element (row, col) to `value`. In the easy-access layout only observation rows may be
// stored (anything else ends the program). An absent element whose magnitude is not above
// DERZEROLIM is not stored; an absent element that would fill the last slot (the storage holds at
// most MAXCOMPDIM - 1 elements) gives flag 1 and changes nothing. `ifound_c` is left at the
// element's position.
void store_value_(std::int32_t& ifail, std::int32_t& ncompdim, KaldArray<double>& xc,
                  KaldArray<std::int32_t>& ixc, double value, std::int32_t row, std::int32_t col);

// Element (row, col), 0 when absent. `ifound_c` is left at its position, or at minus the number
// of smaller indices when absent.
void get_value_(std::int32_t ncompdim, const KaldArray<double>& xc,
                const KaldArray<std::int32_t>& ixc, double& value, std::int32_t row,
                std::int32_t col);

// colvec(r) = element (r, col) for r = 1..nrow.
void get_vector_(std::int32_t ncompdim, std::int32_t nrow, const KaldArray<double>& xc,
                 const KaldArray<std::int32_t>& ixc, KaldArray<double>& colvec, std::int32_t col);

// Every stored element of a row up to `maxrow` becomes 0; the index list stays, so the next
// Jacobian overwrites the same elements.
void zero_matrix_(std::int32_t& ifail, std::int32_t ncompdim, KaldArray<double>& xc,
                  const KaldArray<std::int32_t>& ixc, std::int32_t maxrow);

// Sum of J(r, col1) J(r, col2) w(r): an element of J^T Q J.
void dual_vector_mul_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                      std::int32_t row2, const KaldArray<double>& xc, KaldArray<std::int32_t>& ixc,
                      const KaldArray<double>& w, std::int32_t col1, std::int32_t col2,
                      double& result);

// Sum of J(r, col) w(r) (obsval(r) - modval(r)): an element of J^T Q r.
void single_vector_mul1_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         const KaldArray<double>& obsval, const KaldArray<double>& modval,
                         double& result);

// Sum of J(r, col)^2 w(r): a diagonal element of J^T Q J.
void single_vector_mul2_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         double& result);

// Sum of J(r, col) y(r) sqrt(w(r)): an element of (Q^1/2 J)^T y.
void single_vector_mul3_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         const KaldArray<double>& y, double& result);

// Element (row, col) of the Jacobian, dense or compressed.
double jacobian_element(std::int32_t row, std::int32_t col);

}  // namespace kald

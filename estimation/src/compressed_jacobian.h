// Compressed storage of the Jacobian matrix: only its non-zero elements, each kept under the
// combined index row + (column - 1) x nxrow in ascending order, in `kalddata.xc` (values) and
// `kalddata.ixc` (indices). Used instead of the full array `x` when MAXCOMPDIM is 2 or more.
//
// Only the general layout is built here; the easy-access layout (`compress_easy` 1), the column
// copies, the clearing and the weighted products come with the solvers.
#pragma once

#include <cstdint>

#include "kald_array.h"

namespace kald {

// Position of `key` among the first n indices of `ixc`, starting at the hint `istart_c`: the
// position when found, otherwise minus the number of stored indices below `key` (0 when n is 0).
void search_vector_(std::int32_t& ifound, std::int32_t n, const KaldArray<std::int32_t>& ixc,
                    std::int32_t key);

// Sets element (row, col) to `value`. An absent element whose magnitude is not above DERZEROLIM
// is not stored; an absent element that would fill the last slot (the storage holds at most
// MAXCOMPDIM - 1 elements) gives flag 1 and changes nothing. `ifound_c` is left at the
// element's position.
void store_value_(std::int32_t& ifail, std::int32_t& ncompdim, KaldArray<double>& xc,
                  KaldArray<std::int32_t>& ixc, double value, std::int32_t row, std::int32_t col);

// Element (row, col), 0 when absent. `ifound_c` is left at its position, or at minus the number
// of smaller indices when absent.
void get_value_(std::int32_t ncompdim, const KaldArray<double>& xc,
                const KaldArray<std::int32_t>& ixc, double& value, std::int32_t row,
                std::int32_t col);

}  // namespace kald

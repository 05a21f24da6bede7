// The lists of grid cells that location files give: a count, then that many row and column
// pairs. The overland output lists, the well-level list and the other location readers share
// this one reader so that every list is checked the same way.
#pragma once

#include <cstdint>
#include <functional>

class gFILE;
struct err_struct;

// Reads the count and the pairs straight from the open stream (white-space separated, not
// through the replacement layer) into `rows` and `cols`, created for count + 1 cells with the
// given labels; entry i holds pair i. A count that does not read counts as 0; pairs missing at
// the end stay 0. A negative count, and a pair outside rows 1 to grid_rows or columns 1 to
// grid_cols, append their text to err.message and throw 400.
void read_location_pairs(gFILE& file, const char* name, int64_t grid_rows, int64_t grid_cols,
                         const char* row_label, const char* col_label, err_struct& err,
                         int64_t& count, long*& rows, long*& cols);

// The reader under read_location_pairs, for lists whose pairs are checked another way: each
// pair goes to `check(i, first, second)` before it is stored, and check throws to refuse it.
// Returns the number of pairs read; fewer than the count means the file ended first.
int64_t read_pair_list(gFILE& file, const char* name, const char* first_label,
                       const char* second_label, err_struct& err, int64_t& count, long*& first,
                       long*& second, const std::function<void(long, long, long)>& check);

/*
 * Reads counted lists of number pairs from an open file into two parallel arrays that start at
 * entry 1. The general reader leaves the judgement of each pair to a check passed in by the
 * caller, and the grid-cell reader is that same reader with a bounds check supplied.
 */
#include "location_pairs.h"

#include <cstdio>
#include <limits>
#include <new>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"

int64_t read_pair_list(gFILE& file, const char* name, const char* first_label,
                       const char* second_label, err_struct& err, int64_t& count, long*& first,
                       long*& second, const std::function<void(long, long, long)>& check) {
  FILE* stream = file;
  long read_count = 0;
  // An unopened stream ends up with a count of 0, so the loop below never reads from it; both
  // arrays are still allocated.
  if (stream == nullptr || std::fscanf(stream, "%ld", &read_count) != 1) read_count = 0;
  if (read_count < 0) {
    err.message << c_format("Error: negative location count %ld in file %s.\n", read_count, name);
    throw 400;
  }
  // Lists of this length could never be held; the run ends as after any exhausted memory.
  if (read_count > std::numeric_limits<long>::max() / static_cast<long>(sizeof(long)) - 2) {
    throw std::bad_alloc();
  }
  // Set only after both refusals, so a rejected count never reaches the caller's variable.
  count = read_count;
  l_alloc(&first, read_count + 1, first_label);
  l_alloc(&second, read_count + 1, second_label);
  for (long i = 1; i <= read_count; ++i) {
    long a = 0;
    long b = 0;
    // Input that is not a number stops the list just as the end of the file does. If the third of
    // five pairs fails, the result is 2 while count stays 5.
    if (std::fscanf(stream, "%ld %ld", &a, &b) != 2) return i - 1;
    check(i, a, b);
    first[i] = a;
    second[i] = b;
  }
  return read_count;
}

void read_location_pairs(gFILE& file, const char* name, int64_t grid_rows, int64_t grid_cols,
                         const char* row_label, const char* col_label, err_struct& err,
                         int64_t& count, long*& rows, long*& cols) {
  // The number of pairs read is dropped, so callers of this form are not told about a short list.
  read_pair_list(file, name, row_label, col_label, err, count, rows, cols,
                 [&](long i, long row, long col) {
                   if (row >= 1 && row <= grid_rows && col >= 1 && col <= grid_cols) return;
                   err.message << c_format(
                       "Error: location %ld (row %ld, column %ld) in file %s lies outside the "
                       "grid of %ld rows and %ld columns.\n",
                       i, row, col, name, grid_rows, grid_cols);
                   throw 400;
                 });
}

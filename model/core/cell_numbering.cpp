#include "cell_numbering.h"

#include "c_format.h"

void gnum_locater(long** mask, int64_t rows, int64_t cols, int64_t, const long* rows_list,
                  const long* cols_list, long* numbers, int64_t k) {
  const long row = rows_list[k];
  const long col = cols_list[k];
  long number = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] == 0) continue;
      ++number;
      if (r != row || c != col) continue;
      numbers[k] = number;
      c_printf("%ld  %ld   %ld \n", row, col, number);
      return;
    }
  }
}

void o_connect(int64_t rows, int64_t cols, long* east, long* south, long* north, long* west,
               long** mask) {
  long number = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] == 0) continue;
      ++number;
      east[number] = c < cols ? mask[r][c + 1] : 0;
      west[number] = c > 1 ? mask[r][c - 1] : 0;
      south[number] = r < rows ? mask[r + 1][c] : 0;
      north[number] = r > 1 ? mask[r - 1][c] : 0;
    }
  }
}

/*
 * Works on a row-pointer grid whose rows and columns count from 1 and in which 0 marks an inactive
 * cell. One routine derives a cell's number by counting active cells in row order, one turns the
 * grid into neighbour lists, and one reports a negative depth. The last two read the mask values
 * as cell numbers, so the numbering must already be stored in the mask; the first needs only zero
 * and non-zero.
 */
#include "cell_numbering.h"

#include <cstdio>

#include "c_format.h"
#include "g_file.h"

namespace {

constexpr const char* kNegativeDepthAdvice[] = {
    "The depth in the above overland flow grid cell has become negative due to \n",
    "numerical oscillations.  This is most likely caused by a problem in the \n",
    "elevation model of the watershed, such as flat cells or digital dams that \n",
    "trap water between cells.  Check the elevations of the cell above and of \n",
    "its neighbours.\n",
    "\n",
    "The overland flow scheme needs a slight downslope between neighbouring \n",
    "cells along every flow path.  Raising or lowering the offending cells a \n",
    "little, or filling the pits of the elevation model, usually cures the \n",
    "problem.\n",
    "\n",
    "A time step that is too long can also cause the oscillations.  A time step \n",
    "of 10 to 30 seconds is recommended for most watersheds.\n",
    "\n",
    "Smoothing the elevation model in this way changes the flow paths only a \n",
    "little and does not alter the hydrograph significantly.\n",
};

}  // namespace

void gnum_locater(long** mask, int64_t rows, int64_t cols, int64_t, const long* rows_list,
                  const long* cols_list, long* numbers, int64_t k) {
  const long row = rows_list[k];
  const long col = cols_list[k];
  long number = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] == 0) continue;
      // Counted before the position is compared, so the first active cell gets 1. With a first row
      // of 1 0 1, the cell at row 1, column 3 gets 2.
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
      // This counter indexes the lists while the mask supplies the neighbours' numbers, so both
      // must follow the same row order. The lists need room for index 1 up to the number of active
      // cells; index 0 is not written.
      ++number;
      // The edge test comes first, so the mask is not read outside 1..cols; the other three
      // directions are guarded alike.
      east[number] = c < cols ? mask[r][c + 1] : 0;
      west[number] = c > 1 ? mask[r][c - 1] : 0;
      south[number] = r < rows ? mask[r + 1][c] : 0;
      north[number] = r > 1 ? mask[r - 1][c] : 0;
    }
  }
}

void crash_rept(gFILE& file, int64_t rows, int64_t cols, long** mask, const double* elev,
                int64_t cell, double time) {
  FILE* const out = file;
  if (out != nullptr) c_fprintf(out, "\nPROGRAM STOPPED FOR NEGATIVE DEPTH at j=%ld\n", cell);
  // Inactive cells hold 0, so only a real cell number is looked up.
  for (int64_t r = 1; cell >= 1 && r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (mask[r][c] != cell) continue;
      c_printf("\nNegative overland depth at grid %ld  row %ld  column %ld\n", cell, r, c);
      if (out != nullptr) {
        c_fprintf(out, "Negative overland depth at grid %ld  row %ld  column %ld\n", cell, r, c);
      }
    }
  }
  if (out != nullptr) {
    c_fprintf(out, "elev[%ld]=%lf time=%9.2lf\n", cell, elev[cell], time);
    for (const char* line : kNegativeDepthAdvice) std::fputs(line, out);
  }
  // The elevation is read even if no mask entry matched, so cell must be a valid index of elev.
  // The function then returns, and ending the run is left to the caller.
  c_printf("elev[%ld]=%lf time=%9.2lf\n", cell, elev[cell], time);
  for (const char* line : kNegativeDepthAdvice) std::fputs(line, stdout);
  c_printf("program stopped for negative depth at grid=%ld\n", cell);
}

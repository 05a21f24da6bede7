// Writers of the matrix and vector blocks of the run record and the results files, and the
// checked run-record line that every record writer goes through.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "edit_format.h"
#include "fixed_text.h"

namespace kald {

// Matrices are held by columns: element (i, j) at array[i - 1 + (j - 1) * ndim]; a negative
// `ndim` counts as 0. `nperline` is always 8.

// Header lines naming the n columns: groups of eight names (14 blanks, then A12 and 1 blank per
// name), and one empty line when n > 8.
void writhed_(int& ifail, int iunit, int nperline, int n, std::span<const FixedText<12>> names);

// Rows 1..n of the square matrix, each headed by its name (1 blank, A12, 1 blank), the values as
// 1 blank, 1PG11.4, 1 blank; one empty line after each row when n > 8.
void writarr_(int& ifail, int ndim, int iunit, int nperline, int n, std::span<const double> array,
              std::span<const FixedText<12>> names);

// The n values in the value columns of the matrix layout, eight to a line.
void writvec_(int& ifail, int iunit, int nperline, int n, std::span<const double> vec);

// Columns 1..ncol of rows 1..nrow in reverse order, in place.
void matrix_reverse_(int ndim, int nrow, int ncol, std::span<double> a);

// Elements 1..n in reverse order, in place.
void vector_reverse_(int n, std::span<double> v);

// A run-record writer that stops at the first failed write: later lines are not written, and
// finish() turns the failure into message 26 (or the file's own message) through `stperr_`.
class RecordLines {
 public:
  explicit RecordLines(int unit, int message = 26) : unit_(unit), message_(message) {}

  void put(std::string_view layout, std::initializer_list<EditValue> values = {});
  void put(std::string_view layout, EditValues values);
  // A line written as it stands.
  void text(std::string_view line);
  void blank(int count = 1);

  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  int unit() const { return unit_; }
  // 0, or 1 with the message (26: "Cannot write data to run record file.") formed.
  int finish() const;

 private:
  int unit_;
  int message_;
  bool failed_ = false;
};

}  // namespace kald

/*
 * Turns matrices, vectors and name headers into fixed-column text lines and writes them to a
 * numbered unit. The block writers split n items into groups of nperline, build a layout string
 * with one field per item, and stop at the first failed write with ifail set to 1. The reversal
 * routines work in place and write nothing. The record-line methods keep a failure flag instead,
 * which the caller turns into a message at the end.
 */
#include "matrix_writers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kalddata.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

// Indices are 1-based and ndim is the declared column length, which may exceed the rows in use:
// with ndim 5, element (2, 3) is at 1 + 2 * 5 = 11.
std::size_t column_major(int i, int j, int ndim) {
  const std::size_t lead = static_cast<std::size_t>(std::max(ndim, 0));
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * lead;
}

// One line: `lead` (a layout piece, with `lead_values`), then `count` value fields of 1 blank,
// 1PG11.4 and 1 blank. Blanks that end the line are not written, as X at a line's end writes
// nothing.
std::string matrix_line(std::string_view lead, std::span<const EditValue> lead_values,
                        std::span<const double> values) {
  // One field group is added per value, so a short last group gets no surplus fields; two values
  // after 14X give (14X,1X,1PG11.4,1X,1X,1PG11.4,1X).
  std::string layout = "(";
  layout += lead;
  for (std::size_t k = 0; k < values.size(); ++k) layout += ",1X,1PG11.4,1X";
  layout += ")";
  std::vector<EditValue> items(lead_values.begin(), lead_values.end());
  for (const double v : values) items.emplace_back(v);
  return edit_text(layout, items);
}

// Only ever raises ifail, so callers zero it first; the result lets them test and leave in one
// step.
int write_line(int& ifail, int unit, std::string_view line) {
  if (kald_units().write_line(unit, line) != 0) ifail = 1;
  return ifail;
}

}  // namespace

void writhed_(int& ifail, int iunit, int nperline, int n, std::span<const FixedText<12>> names) {
  ifail = 0;
  if (n < 1) return;
  // With n = 10 and nperline = 8 the groups are 1..8 and 9..10. nperline must be positive, or
  // first would not advance.
  for (int first = 1; first <= n; first += nperline) {
    const int last = std::min(n, first + nperline - 1);
    std::string layout = "(14X";
    std::vector<EditValue> items;
    for (int j = first; j <= last; ++j) {
      layout += ",A12,1X";
      items.emplace_back(names[static_cast<std::size_t>(j - 1)]);
    }
    layout += ")";
    if (write_line(ifail, iunit, edit_text(layout, items)) != 0) return;
  }
  if (n > nperline) write_line(ifail, iunit, "");
}

void writarr_(int& ifail, int ndim, int iunit, int nperline, int n, std::span<const double> array,
              std::span<const FixedText<12>> names) {
  ifail = 0;
  if (n < 1) return;
  // A row's elements lie ndim apart in the array, so each row is gathered here before being cut
  // into contiguous groups.
  std::vector<double> row(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      row[static_cast<std::size_t>(j - 1)] = array[column_major(i, j, ndim)];
    }
    const EditValue name[] = {names[static_cast<std::size_t>(i - 1)]};
    for (int first = 1; first <= n; first += nperline) {
      const int last = std::min(n, first + nperline - 1);
      const std::span<const double> part(row.data() + (first - 1),
                                         static_cast<std::size_t>(last - first + 1));
      // The name takes 1 + 12 + 1 = 14 columns, the width of 14X, so continuation lines stay under
      // the first.
      const std::string line =
          first == 1 ? matrix_line("1X,A12,1X", name, part) : matrix_line("14X", {}, part);
      if (write_line(ifail, iunit, line) != 0) return;
    }
    if (n > nperline && write_line(ifail, iunit, "") != 0) return;
  }
}

void writvec_(int& ifail, int iunit, int nperline, int n, std::span<const double> vec) {
  ifail = 0;
  if (n < 1) return;
  for (int first = 1; first <= n; first += nperline) {
    const int last = std::min(n, first + nperline - 1);
    const std::span<const double> part(vec.data() + (first - 1),
                                       static_cast<std::size_t>(last - first + 1));
    if (write_line(ifail, iunit, matrix_line("14X", {}, part)) != 0) return;
  }
}

void matrix_reverse_(int ndim, int nrow, int ncol, std::span<double> a) {
  if (ncol <= 1 || nrow <= 0) return;
  // Stopping at half the columns keeps pairs from being swapped back; with 5 columns, 1 and 5 then
  // 2 and 4 change places and 3 stays.
  for (int j = 1; j <= ncol / 2; ++j) {
    for (int i = 1; i <= nrow; ++i) {
      std::swap(a[column_major(i, j, ndim)], a[column_major(i, ncol + 1 - j, ndim)]);
    }
  }
}

void vector_reverse_(int n, std::span<double> v) {
  for (int j = 1; j <= n / 2; ++j) {
    std::swap(v[static_cast<std::size_t>(j - 1)], v[static_cast<std::size_t>(n - j)]);
  }
}

void RecordLines::put(std::string_view layout, std::initializer_list<EditValue> values) {
  put(layout, EditValues(values.begin(), values.size()));
}

void RecordLines::put(std::string_view layout, EditValues values) {
  // Once a write has failed, later calls return at once, so callers can issue a run of lines and
  // check only at the end.
  if (failed_) return;
  if (kald_units().write_layout(unit_, layout, values) != 0) failed_ = true;
}

void RecordLines::text(std::string_view line) {
  if (failed_) return;
  if (kald_units().write_line(unit_, line) != 0) failed_ = true;
}

void RecordLines::blank(int count) {
  for (int k = 0; k < count; ++k) text("");
}

// The flag is not cleared, so each call after a failure forms the message again.
int RecordLines::finish() const {
  if (!failed_) return 0;
  stperr_(message_, 0, "", 0, "", kalddata.cline.span());
  return 1;
}

}  // namespace kald

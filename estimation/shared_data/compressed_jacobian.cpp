/*
 * Stores, finds and multiplies Jacobian elements, either in a list sorted by combined index or at
 * computed positions. In the general layout a lookup goes through `search_vector_`, whose negative
 * result is also the insertion point, and a product then walks forward from the first element of
 * its column. The routines share state through `kalddata`: `istart_c` is the search hint, which is
 * only ever lowered here, and `ifound_c` receives the last position. The products write an index 0
 * behind the last element before they walk, which is why the store always keeps one slot free.
 */
#include "compressed_jacobian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "kalddata.h"
#include "program_stop.h"

namespace kald {

namespace {

// Rows and columns count from 1, so with nxrow 10 element (3, 2) has index 13. A row above nxrow
// would take the index of an element in the next column, and the product must fit in 32 bits.
std::int32_t combined_index(std::int32_t row, std::int32_t col) {
  return row + (col - 1) * kalddata.nxrow;
}

bool easy_access() { return kalddata.compress_easy == 1; }

// Position in `xc` of observation element (row, col) of the easy-access layout.
std::int32_t easy_position(std::int32_t row, std::int32_t col) {
  // `pi_par(col)` counts the prior-information elements of the columns before `col`, which lie in
  // between. With nobs 5 and pi_par(2) = 1, element (3, 2) is at 5 + 1 + 3 = 9.
  return (col - 1) * kalddata.nobs + kalddata.pi_par(col) + row;
}

// A call that the easy-access layout cannot serve is a programming error.
[[noreturn]] void illegal_call(std::string_view routine) {
  std::printf(" ILLEGAL CALL TO %.*s\n", static_cast<int>(routine.size()), routine.data());
  end_program();
}

// Position of the first stored element at or after (row, col) in the general layout.
std::int32_t first_at_or_after(std::int32_t ncompdim, const KaldArray<std::int32_t>& ixc,
                               std::int32_t row, std::int32_t col) {
  // A miss of -4 means four smaller indices, so the walk starts at 5. The result can be ncompdim +
  // 1, a slot the caller must either not read or have filled with the end marker.
  std::int32_t ifound = 0;
  search_vector_(ifound, ncompdim, ixc, combined_index(row, col));
  return ifound > 0 ? ifound : -ifound + 1;
}

// The products' walks stop on an index 0 in the slot after the last element.
bool place_end_marker(std::int32_t& ifail, std::int32_t ncompdim, KaldArray<std::int32_t>& ixc) {
  // Combined indices start at 1, so the 0 matches no element and a walk that reaches it stays
  // there. The slot is not counted in `ncompdim`, and a later insertion may overwrite it, so each
  // product places the marker anew.
  ifail = 0;
  if (ncompdim >= kalddata.maxcompdim || !ixc.contains(ncompdim + 1)) {
    ifail = 1;
    return false;
  }
  ixc(ncompdim + 1) = 0;
  return true;
}

// Calls term(row, value) for each stored element of column `col` in rows row1..row2, in row
// order, in either layout.
template <typename Term>
void for_each_element(std::int32_t ncompdim, std::int32_t row1, std::int32_t row2,
                      const KaldArray<double>& xc, const KaldArray<std::int32_t>& ixc,
                      std::int32_t col, Term term) {
  if (row2 < row1) return;
  if (easy_access()) {
    const std::int32_t nobs = kalddata.nobs;
    // Observation rows are all present and need no search; only rows above nobs go through the
    // prior-information list.
    for (std::int32_t r = std::max(row1, 1); r <= std::min(row2, nobs); ++r)
      term(r, xc(easy_position(r, col)));
    if (row2 <= nobs) return;
    // The list must be grouped by column with rows ascending, because the loop ends at the first
    // entry of another column or beyond row2.
    for (std::int32_t k = kalddata.pi_par(col) + 1;
         k <= kalddata.npr_nonzero && kalddata.ixpc(k) == col && kalddata.ixpr(k) <= row2; ++k) {
      if (kalddata.ixpr(k) >= row1) term(kalddata.ixpr(k), kalddata.xpval(k));
    }
    return;
  }
  // The key grows by one per row while `p` moves only on a match. With nxrow 10, column 2 and
  // stored indices 11 and 13, rows 1 to 3 try 11, 12 and 13, and `term` sees rows 1 and 3.
  std::int32_t p = first_at_or_after(ncompdim, ixc, row1, col);
  std::int32_t key = combined_index(row1, col);
  for (std::int32_t r = row1; r <= row2; ++r, ++key) {
    if (ixc(p) != key) continue;
    term(r, xc(p));
    ++p;
  }
  kalddata.ifound_c = p - 1;
}

}  // namespace

// Tries the hint, then the two ends, and bisects only when the key lies strictly inside. The
// indices must be ascending without duplicates, or the count of smaller indices is meaningless.
void search_vector_(std::int32_t& ifound, std::int32_t n, const KaldArray<std::int32_t>& ixc,
                    std::int32_t key) {
  if (n <= 0) {
    ifound = 0;
    return;
  }
  // This is a reference to the shared hint, so the cut to n persists after the call and keeps the
  // reads below within the stored elements.
  std::int32_t& hint = kalddata.istart_c;
  if (hint > n) hint = n;
  const std::int32_t h = hint;
  // Testing the hinted element and the one after it answers a step along the list without
  // bisection. A key strictly between them is absent, with exactly h smaller indices.
  if (h > 0) {
    if (ixc(h) == key) {
      ifound = h;
      return;
    }
    if (h < n) {
      if (ixc(h + 1) == key) {
        ifound = h + 1;
        return;
      }
      if (ixc(h) < key && key < ixc(h + 1)) {
        ifound = -h;
        return;
      }
    }
  }
  if (ixc(n) == key) {
    ifound = n;
    return;
  }
  if (ixc(n) < key) {
    ifound = -n;
    return;
  }
  if (ixc(1) == key) {
    ifound = 1;
    return;
  }
  if (ixc(1) > key) {
    ifound = 0;
    return;
  }
  // ixc(1) < key < ixc(n): bisection keeps ixc(lo) < key < ixc(hi).
  std::int32_t lo = 1;
  std::int32_t hi = n;
  // The hint, moved into 2..n, serves as the first probe. For indices 3, 7, 9, 20, key 8 and hint
  // 0, the probe at 2 gives lo = 2, the probe at 3 gives hi = 3, and the result is -2.
  std::int32_t mid = std::min(std::max(h, 2), n);
  for (;;) {
    if (ixc(mid) == key) {
      ifound = mid;
      return;
    }
    if (ixc(mid) < key) {
      lo = mid;
    } else {
      hi = mid;
    }
    // Neighbouring bounds leave no room for the key, so `lo` elements are smaller.
    if (lo + 1 >= hi) {
      ifound = -lo;
      return;
    }
    mid = (lo + hi) / 2;
  }
}

// Overwrites an element that exists and otherwise inserts it in index order, which moves every
// later element up by one place.
void store_value_(std::int32_t& ifail, std::int32_t& ncompdim, KaldArray<double>& xc,
                  KaldArray<std::int32_t>& ixc, double value, std::int32_t row, std::int32_t col) {
  ifail = 0;
  if (easy_access()) {
    if (row > kalddata.nobs) illegal_call("STORE_VALUE");
    const std::int32_t p = easy_position(row, col);
    xc(p) = value;
    kalddata.ifound_c = p;
    return;
  }
  const std::int32_t key = combined_index(row, col);
  if (ncompdim == 0) {
    if (kalddata.maxcompdim <= 1 || !xc.contains(1) || !ixc.contains(1)) {
      ifail = 1;
      return;
    }
    ncompdim = 1;
    ixc(1) = key;
    xc(1) = value;
    kalddata.ifound_c = 1;
    return;
  }
  std::int32_t ifound = 0;
  search_vector_(ifound, ncompdim, ixc, key);
  // A stored element takes any value, even 0, so the index list keeps its shape from one Jacobian
  // to the next.
  if (ifound > 0) {
    xc(ifound) = value;
    kalddata.ifound_c = ifound;
    return;
  }
  // Dropping a negligible value counts as success: the flag stays 0 and `ifound_c` keeps its
  // former value.
  if (std::fabs(value) <= kalddata.derzerolim) return;
  // The slot after the last element is the scratch slot of the products.
  if (ncompdim + 1 >= kalddata.maxcompdim || !xc.contains(ncompdim + 1) ||
      !ixc.contains(ncompdim + 1)) {
    ifail = 1;
    return;
  }
  // The new element goes behind the -ifound smaller ones. The shift runs from the top down so that
  // each element is copied before its slot is overwritten.
  const std::int32_t p = -ifound + 1;
  ++ncompdim;
  for (std::int32_t i = ncompdim; i > p; --i) {
    xc(i) = xc(i - 1);
    ixc(i) = ixc(i - 1);
  }
  xc(p) = value;
  ixc(p) = key;
  kalddata.ifound_c = p;
}

void get_value_(std::int32_t ncompdim, const KaldArray<double>& xc,
                const KaldArray<std::int32_t>& ixc, double& value, std::int32_t row,
                std::int32_t col) {
  if (easy_access()) {
    if (row > kalddata.nobs) {
      value = 0.0;
      return;
    }
    const std::int32_t p = easy_position(row, col);
    value = xc(p);
    kalddata.ifound_c = p;
    return;
  }
  // Reading also moves shared state: `ifound_c` changes, and the search may lower the hint.
  std::int32_t ifound = 0;
  search_vector_(ifound, ncompdim, ixc, combined_index(row, col));
  if (ifound > 0) {
    value = xc(ifound);
    kalddata.ifound_c = ifound;
    return;
  }
  value = 0.0;
  kalddata.ifound_c = -ifound;
}

void get_vector_(std::int32_t ncompdim, std::int32_t nrow, const KaldArray<double>& xc,
                 const KaldArray<std::int32_t>& ixc, KaldArray<double>& colvec, std::int32_t col) {
  // Absent elements are not visited below, so the zeros must be in place first.
  for (std::int32_t r = 1; r <= nrow; ++r) colvec(r) = 0.0;
  if (easy_access()) {
    for_each_element(ncompdim, 1, nrow, xc, ixc, col,
                     [&](std::int32_t r, double value) { colvec(r) = value; });
    return;
  }
  std::int32_t p = first_at_or_after(ncompdim, ixc, 1, col);
  // Row 0 gives the offset of the column, and subtracting it turns an index back into a row. With
  // nxrow 10 and column 2, index 13 gives row 3, while 21 from the next column gives 11 and ends
  // the loop, provided nrow is at most nxrow.
  const std::int32_t column_start = combined_index(0, col);
  for (; p <= ncompdim; ++p) {
    const std::int32_t r = ixc(p) - column_start;
    if (r > nrow) break;
    colvec(r) = xc(p);
  }
  kalddata.ifound_c = p - 1;
}

void zero_matrix_(std::int32_t& ifail, std::int32_t ncompdim, KaldArray<double>& xc,
                  const KaldArray<std::int32_t>& ixc, std::int32_t maxrow) {
  ifail = 0;
  if (easy_access()) {
    if (maxrow > kalddata.nobs) illegal_call("ZERO_MATRIX");
    for (std::int32_t c = 1; c <= kalddata.nespar; ++c) {
      for (std::int32_t r = 1; r <= maxrow; ++r) xc(easy_position(r, c)) = 0.0;
    }
    return;
  }
  const std::int32_t nxrow = kalddata.nxrow;
  for (std::int32_t p = 1; p <= ncompdim; ++p) {
    // Taking 1 off before the remainder keeps the last row right: with nxrow 10, index 20 gives
    // row 10, where a plain remainder would give 0.
    if ((ixc(p) - 1) % nxrow + 1 <= maxrow) xc(p) = 0.0;
  }
}

void dual_vector_mul_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                      std::int32_t row2, const KaldArray<double>& xc, KaldArray<std::int32_t>& ixc,
                      const KaldArray<double>& w, std::int32_t col1, std::int32_t col2,
                      double& result) {
  result = 0.0;
  ifail = 0;
  if (easy_access()) {
    const std::int32_t nobs = kalddata.nobs;
    for (std::int32_t r = std::max(row1, 1); r <= std::min(row2, nobs); ++r)
      result += xc(easy_position(r, col1)) * xc(easy_position(r, col2)) * w(r);
    if (row2 <= nobs) return;
    // Merge the two columns' prior-information entries by row.
    const auto in_column = [&](std::int32_t k, std::int32_t col) {
      return k <= kalddata.npr_nonzero && kalddata.ixpc(k) == col && kalddata.ixpr(k) <= row2;
    };
    std::int32_t k1 = kalddata.pi_par(col1) + 1;
    std::int32_t k2 = kalddata.pi_par(col2) + 1;
    // Only rows present in both columns contribute, so the merge can end as soon as either column
    // runs out. The pointer with the smaller row advances.
    while (in_column(k1, col1) && in_column(k2, col2)) {
      const std::int32_t r1 = kalddata.ixpr(k1);
      const std::int32_t r2 = kalddata.ixpr(k2);
      if (r1 < r2) {
        ++k1;
      } else if (r2 < r1) {
        ++k2;
      } else {
        if (r1 >= row1) result += kalddata.xpval(k1) * kalddata.xpval(k2) * w(r1);
        ++k1;
        ++k2;
      }
    }
    return;
  }
  // An empty row range leaves the result 0 with flag 0, while a missing slot leaves it 0 with flag
  // 1.
  if (!place_end_marker(ifail, ncompdim, ixc) || row2 < row1) return;
  std::int32_t p1 = first_at_or_after(ncompdim, ixc, row1, col1);
  std::int32_t p2 = first_at_or_after(ncompdim, ixc, row1, col2);
  std::int32_t key1 = combined_index(row1, col1);
  std::int32_t key2 = combined_index(row1, col2);
  // Both pointers follow the same row, each advancing only when its own column has an element
  // there. Equal columns simply move in step and give the weighted sum of squares.
  for (std::int32_t r = row1; r <= row2; ++r, ++key1, ++key2) {
    const bool present1 = ixc(p1) == key1;
    const bool present2 = ixc(p2) == key2;
    if (present1 && present2) result += xc(p1) * xc(p2) * w(r);
    if (present1) ++p1;
    if (present2) ++p2;
  }
  kalddata.ifound_c = std::max(p1, p2) - 1;
}

void single_vector_mul1_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         const KaldArray<double>& obsval, const KaldArray<double>& modval,
                         double& result) {
  result = 0.0;
  // The marker is needed only by the general walk; the easy-access layout reads computed positions
  // and leaves `ixc` alone.
  if (!easy_access() && !place_end_marker(ifail, ncompdim, ixc)) return;
  ifail = 0;
  for_each_element(ncompdim, row1, row2, xc, ixc, col, [&](std::int32_t r, double value) {
    result += value * w(r) * (obsval(r) - modval(r));
  });
}

void single_vector_mul2_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         double& result) {
  result = 0.0;
  if (!easy_access() && !place_end_marker(ifail, ncompdim, ixc)) return;
  ifail = 0;
  for_each_element(ncompdim, row1, row2, xc, ixc, col,
                   [&](std::int32_t r, double value) { result += value * value * w(r); });
}

void single_vector_mul3_(std::int32_t& ifail, std::int32_t ncompdim, std::int32_t row1,
                         std::int32_t row2, const KaldArray<double>& xc,
                         KaldArray<std::int32_t>& ixc, std::int32_t col, const KaldArray<double>& w,
                         const KaldArray<double>& y, double& result) {
  result = 0.0;
  // Here a range that reaches prior-information rows ends the program in the easy-access layout,
  // unlike in the other products.
  if (easy_access() && row2 > kalddata.nobs) illegal_call("SINGLE_VECTOR_MUL3");
  if (!easy_access() && !place_end_marker(ifail, ncompdim, ixc)) return;
  ifail = 0;
  for_each_element(ncompdim, row1, row2, xc, ixc, col,
                   [&](std::int32_t r, double value) { result += value * y(r) * std::sqrt(w(r)); });
}

double jacobian_element(std::int32_t row, std::int32_t col) {
  const KaldData& d = kalddata;
  // A MAXCOMPDIM of 1 or less means the full array is in use and the compressed store must not be
  // consulted.
  if (d.maxcompdim <= 1) return d.x(row, col);
  double v = 0.0;
  get_value_(d.ncompdim, d.xc, d.ixc, v, row, col);
  return v;
}

}  // namespace kald

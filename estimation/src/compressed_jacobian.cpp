#include "compressed_jacobian.h"

#include <algorithm>
#include <cmath>

#include "kalddata.h"

namespace kald {

namespace {

std::int32_t combined_index(std::int32_t row, std::int32_t col) {
  return row + (col - 1) * kalddata.nxrow;
}

}  // namespace

void search_vector_(std::int32_t& ifound, std::int32_t n, const KaldArray<std::int32_t>& ixc,
                    std::int32_t key) {
  if (n <= 0) {
    ifound = 0;
    return;
  }
  std::int32_t& hint = kalddata.istart_c;
  if (hint > n) hint = n;
  const std::int32_t h = hint;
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
    if (lo + 1 >= hi) {
      ifound = -lo;
      return;
    }
    mid = (lo + hi) / 2;
  }
}

void store_value_(std::int32_t& ifail, std::int32_t& ncompdim, KaldArray<double>& xc,
                  KaldArray<std::int32_t>& ixc, double value, std::int32_t row, std::int32_t col) {
  ifail = 0;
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
  if (ifound > 0) {
    xc(ifound) = value;
    kalddata.ifound_c = ifound;
    return;
  }
  if (std::fabs(value) <= kalddata.derzerolim) return;
  // The slot after the last element is the scratch slot of the products.
  if (ncompdim + 1 >= kalddata.maxcompdim || !xc.contains(ncompdim + 1) ||
      !ixc.contains(ncompdim + 1)) {
    ifail = 1;
    return;
  }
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

}  // namespace kald

/*
 * Translates a constituent index between overland species and soil pools through two offset
 * tables, each undoing the other wherever a counterpart exists, and reads values through that
 * translation.
 */
#include "nutrient_index_mapping.h"

namespace {

constexpr long kDlvSoilsIndexForOv[13] = {-1, 3, 2, 4, 10, 8, -1, -1, -1, -1, -1, -1, -1};
constexpr long kDlvOvIndexForSoils[13] = {-1, -1, 2, 1, 3, -1, -1, -1, 5, -1, 4, -1, -1};

}  // namespace

long ntr_GetIndexForOtherArray(long first, long idx, bool to_soil, bool enabled) {
  // Without nutrient constituents the first index is 0 or -1; contaminants then keep theirs.
  if (first < 1 || idx < first) return idx;
  if (!enabled || idx - first > 12) return idx;
  const long r = to_soil ? kDlvSoilsIndexForOv[idx - first] : kDlvOvIndexForSoils[idx - first];
  // With first 10, overland index 11 has offset 1 and entry 3, giving 13; soil index 13 maps back
  // to 11.
  return r == -1 ? -1 : first + r;
}

double ntr_GetValFromOtherArray(const double* values, long first, long idx, bool to_soil,
                                bool enabled) {
  const long j = ntr_GetIndexForOtherArray(first, idx, to_soil, enabled);
  return j == -1 ? 0.0 : values[j];
}

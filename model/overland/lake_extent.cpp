/*
 * Turns the volume change lake_dv of each overland lake into a new water level and a new set of
 * lake cells. olake_extent passes the lakes in index order to one lake_extent object, whose update
 * works out the level for an unchanged area and then calls grow or shrink. Both collect candidate
 * cells in the work lists keys_ and cells_, order them with sort2, merge near-equal levels with
 * groups_of and walk the groups until the volume is used up. Cell, lake and list indices start at
 * 1. Failures put a text into the error message and throw 400, leaving earlier updates in place.
 */
#include "lake_extent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// A group of candidate cells whose levels (or elevations) lie within 1e-4 of its first.
struct group {
  double level;
  int64_t cumulative;  // entries in this and the earlier groups
};

// Expects levels[1..n] already sorted, rising or falling. Each entry is compared with the first of
// its group, not with its predecessor, so a group cannot creep: 1.00000 and 1.00006 share one,
// while 1.00012 opens the next.
std::vector<group> groups_of(const std::vector<double>& levels, int64_t n) {
  std::vector<group> groups;
  for (int64_t k = 1; k <= n; ++k) {
    const double e = levels[static_cast<size_t>(k)];
    if (groups.empty() || std::fabs(e - groups.back().level) >= 1e-4) {
      groups.push_back({e, groups.empty() ? 0 : groups.back().cumulative});
    }
    ++groups.back().cumulative;
  }
  return groups;
}

class lake_extent {
 public:
  lake_extent(const overland_grid& grid, double* h, const overland_lakes& lakes,
              const overland_dikes& dikes, err_struct& err)
      : w2_(grid.W * grid.W),
        elev_(grid.elev),
        h_(h),
        neighbours_{grid.abovecon, grid.rightcon, grid.belowcon, grid.leftcon},
        map_(lakes.oland_lake_mask),
        extent_(lakes.oland_lake_new),
        dike_flag_(dikes.dike_flag),
        dike_mask_(dikes.dike_mask),
        ncells_(grid.n),
        err_(err) {}

  void update(long id, lk& lake, double& total_in, double& total_out) {
    const int64_t N = lake.num_cells;
    if (N <= 0) return;
    const double L0 = lake.lake_wse;
    const double dV = lake.lake_dv;
    const double L1 = L0 + dV / (static_cast<double>(N) * w2_);
    // The floor is tested with L1, the level for an unchanged area. With init_wse 9.8, a fall from
    // 10 to 9.5 stops at 9.8, and the cell set is left alone.
    if (lake.init_wse > L1) {
      lake.lake_wse = lake.init_wse;
      return;
    }
    // A zero dV also ends here, so grow sees only positive and shrink only negative volumes.
    if (std::fabs(dV / (static_cast<double>(N) * w2_)) < 1e-10) return;
    // Work lists: a lake cell has four sides, so 4 N + 4 entries always hold its candidates.
    cap_ = std::max<int64_t>(ncells_ / 8, 4 * N + 4);
    keys_.assign(static_cast<size_t>(cap_ + 1), 0.0);
    cells_.assign(static_cast<size_t>(cap_ + 1), 0);
    if (dV > 0.0) {
      grow(id, lake, L1, total_in);
    } else {
      shrink(id, lake, L1, total_out);
    }
  }

 private:
  // Spreads by at most one ring of cells per call, because candidates are gathered before any cell
  // changes hands.
  void grow(long id, lk& lake, double L1, double& total_in) {
    const int64_t N = lake.num_cells;
    const double L0 = lake.lake_wse;
    const double dV = lake.lake_dv;
    // The bits follow the order of neighbours_, so a mask of 5 closes the top and bottom sides.
    // Only the lake cell's own mask is consulted.
    static constexpr std::array<long, 4> kSideBits{1, 2, 4, 8};
    int64_t count = 0;
    for (int64_t c = 1; c <= ncells_; ++c) {
      if (extent_[c] != id) continue;
      bool open_side = false;
      for (size_t s = 0; s < 4; ++s) {
        const long nb = neighbours_[s][c];
        if (nb == 0 || extent_[nb] != 0) continue;
        if (dike_flag_ != 0 && (dike_mask_[c] & kSideBits[s]) != 0) continue;
        open_side = true;
        // The key is the water surface, not the ground, so water already standing on the cell
        // needs no filling.
        const double level = elev_[nb] + h_[nb];
        if (level >= L1) continue;
        ++count;
        keys_[static_cast<size_t>(count)] = level;
        cells_[static_cast<size_t>(count)] = nb;
      }
      // One cell adds at most four entries, so keeping four free here means the next cell cannot
      // overrun the lists.
      if (open_side && count > cap_ - 4) huge_stop();
    }
    if (count > 1) {
      // A land cell beside several lake cells was entered once per shared side; sorting brings
      // equal levels together so that the pass below can drop neighbouring repeats.
      sort2(count, keys_.data(), cells_.data(), &err_);
      int64_t kept = 1;
      for (int64_t k = 2; k <= count; ++k) {
        if (cells_[static_cast<size_t>(k)] == cells_[static_cast<size_t>(kept)]) continue;
        ++kept;
        keys_[static_cast<size_t>(kept)] = keys_[static_cast<size_t>(k)];
        cells_[static_cast<size_t>(kept)] = cells_[static_cast<size_t>(k)];
      }
      count = kept;
    }
    if (count == 0) {
      lake.lake_wse = L1;
      lake.volume += dV;
      total_in += dV;
      return;
    }
    double level = 0.0;
    if (count == 1) {
      // The raised lake and the candidate's water are spread over N + 1 cells. With N = 4, L0 =
      // 10, dV / w2_ = 2 and a key of 10.2 the level is 52.2 / 5 = 10.44.
      level = (static_cast<double>(N) * L0 + dV / w2_ + keys_[1]) / static_cast<double>(N + 1);
    } else {
      const std::vector<group> groups = groups_of(keys_, count);
      const size_t G = groups.size();
      // Volume to fill the lake up to the first level of each group.
      double V = static_cast<double>(N) * (groups[0].level - L0) * w2_;
      // The last group holds when no further step exceeds dV. For unit cells, N = 4, L0 = 10, dV =
      // 4 and keys 10.2 and 10.5, V goes from 0.8 to 0.8 + 5 * 0.3 = 2.3, and the level becomes
      // 10.5 + 1.7 / 6, about 10.78.
      size_t J = G - 1;
      for (size_t g = 0; g + 1 < G; ++g) {
        const double next = V + static_cast<double>(N + groups[g].cumulative) *
                                    (groups[g + 1].level - groups[g].level) * w2_;
        if (next > dV) {
          J = g;
          break;
        }
        V = next;
      }
      level = groups[J].level + (dV - V) / (static_cast<double>(N + groups[J].cumulative) * w2_);
    }
    double absorbed = 0.0;
    for (int64_t k = 1; k <= count; ++k) {
      const long c = cells_[static_cast<size_t>(k)];
      // The extent test skips a repeat that survived the pass above, so its water is not taken
      // twice. Several candidates join only if their ground lies below the new level; a lone one
      // always joins.
      if (extent_[c] == id || (count > 1 && !(elev_[c] < level))) continue;
      extent_[c] = id;
      ++lake.num_cells;
      absorbed += h_[c] * w2_;
      // The water now belongs to the lake's volume, so leaving it in h_ would count it twice.
      h_[c] = 0.0;
    }
    lake.lake_wse = level;
    lake.volume += dV + absorbed;
    total_in += dV + absorbed;
  }

  // Only cells outside the initial map can be given up. The level is found by lowering the lake
  // past their ground, highest first, with fewer cells releasing water after each group.
  void shrink(long id, lk& lake, double L1, double& total_out) {
    const int64_t N = lake.num_cells;
    const double L0 = lake.lake_wse;
    const double dV = lake.lake_dv;
    total_out += -dV;
    bool above = false;
    int64_t added = 0;
    for (int64_t c = 1; c <= ncells_; ++c) {
      if (extent_[c] != id) continue;
      if (elev_[c] > L1) above = true;
      if (map_[c] <= 0) ++added;
    }
    // With every cell below the new level the lake simply falls to it.
    if (!above) {
      lake.lake_wse = L1;
      lake.volume += dV;
      return;
    }
    if (added == 0) {
      err_.message << "Lake " << id << " is being drained below its' original elevation.  This is "
                   << "not\nallowed.  Re-size your initial lake.\n";
      throw 400;
    }
    int64_t count = 0;
    for (int64_t c = 1; c <= ncells_ && count < cap_; ++c) {
      if (extent_[c] != id || map_[c] > 0) continue;
      ++count;
      // Ascending keys put the highest ground first: with L1 = 10, ground at 10.4 gives -0.4 and
      // comes before 9.8, which gives 0.2.
      keys_[static_cast<size_t>(count)] = L1 - elev_[c];
      cells_[static_cast<size_t>(count)] = static_cast<long>(c);
    }
    if (count > 1) sort2(count, keys_.data(), cells_.data(), &err_);
    count = std::min(count, cap_ - 1);
    std::vector<double> ground(static_cast<size_t>(count + 1), 0.0);
    for (int64_t k = 1; k <= count; ++k) {
      ground[static_cast<size_t>(k)] = elev_[cells_[static_cast<size_t>(k)]];
    }
    const std::vector<group> groups = groups_of(ground, count);
    const size_t G = groups.size();
    // Volume released by lowering the lake to the elevation of each group.
    double V = static_cast<double>(N) * (L0 - groups[0].level) * w2_;
    // For unit cells, N = 6, L0 = 11, dV = -4 and ground at 10.8 and 10.5, V goes from 1.2 to 1.2
    // + 5 * 0.3 = 2.7; the four remaining cells give 10.5 - 1.3 / 4 = 10.175.
    size_t J = G - 1;
    for (size_t g = 0; g + 1 < G; ++g) {
      const double next = V + static_cast<double>(N - groups[g].cumulative) *
                                  (groups[g].level - groups[g + 1].level) * w2_;
      if (next > -dV) {
        J = g;
        break;
      }
      V = next;
    }
    const int64_t remaining = N - groups[J].cumulative;
    // V is negative when the highest added ground stands above the old level; the second test also
    // prevents a division by zero below.
    if (V < 0.0 || remaining <= 0) {
      err_.message << "Not enough volume in lake " << id << " to satisfy drainage demand.\n";
      throw 400;
    }
    const double level = groups[J].level - (-dV - V) / (static_cast<double>(remaining) * w2_);
    for (int64_t k = 1; k <= count; ++k) {
      const long c = cells_[static_cast<size_t>(k)];
      // Ground exactly at the new level stays in the lake.
      if (!(elev_[c] > level)) continue;
      extent_[c] = 0;
      --lake.num_cells;
    }
    lake.lake_wse = level;
    lake.volume += dV;
  }

  [[noreturn]] void huge_stop() {
    err_.message << "The candidate set is HUGE in olake_extent.  Sorry, but your DEM has\n"
                 << "too many grids with exactly the same elevation!  You should impose\n"
                 << "a little slope on your DEM in the lake region.  Program stopped.\n";
    throw 400;
  }

  double w2_;
  const double* elev_;
  double* h_;
  std::array<const long*, 4> neighbours_;  // top, right, bottom, left
  const long* map_;
  long* extent_;
  int64_t dike_flag_;
  const long* dike_mask_;
  int64_t ncells_;
  err_struct& err_;
  int64_t cap_ = 0;
  std::vector<double> keys_;
  std::vector<long> cells_;
};

}  // namespace

void olake_extent(const overland_grid& grid, double* h, const overland_lakes& lakes,
                  const overland_dikes& dikes, const olake_totals& totals, err_struct* err) {
  lake_extent extent(grid, h, lakes, dikes, *err);
  // Lakes share the extent map, so a cell taken by an earlier lake is no longer land for a later
  // one.
  for (int64_t i = 1; i <= lakes.olake_count; ++i) {
    extent.update(static_cast<long>(i), lakes.olakes[i], *totals.total_in, *totals.total_out);
  }
}

// Sorts keys[1..n] ascending in place and carries values along, by quicksort with an explicit
// stack and insertion sort for ranges of up to seven entries. Equal keys may end in any order; n
// below 2 changes nothing.
void sort2(int64_t n, double* keys, long* values, err_struct* err) {
  constexpr int64_t kInsertion = 7;
  constexpr int64_t kStack = 50;
  std::array<int64_t, kStack + 1> stack{};
  int64_t top = 0;
  int64_t low = 1;
  int64_t high = n;
  for (;;) {
    if (high - low < kInsertion) {
      for (int64_t j = low + 1; j <= high; ++j) {
        const double a = keys[j];
        const long b = values[j];
        int64_t i = j - 1;
        for (; i >= low && keys[i] > a; --i) {
          keys[i + 1] = keys[i];
          values[i + 1] = values[i];
        }
        keys[i + 1] = a;
        values[i + 1] = b;
      }
      if (top == 0) return;
      // Ranges are pushed low then high, so they must come off in reverse.
      high = stack[static_cast<size_t>(top--)];
      low = stack[static_cast<size_t>(top--)];
      continue;
    }
    auto swap_at = [&](int64_t x, int64_t y) {
      std::swap(keys[x], keys[y]);
      std::swap(values[x], values[y]);
    };
    const int64_t mid = (low + high) >> 1;
    swap_at(mid, low + 1);
    // These three swaps leave keys[low] <= keys[low + 1] <= keys[high]. The middle one is the
    // pivot, and the outer two stop the scans below, which have no bounds test.
    if (keys[low] > keys[high]) swap_at(low, high);
    if (keys[low + 1] > keys[high]) swap_at(low + 1, high);
    if (keys[low] > keys[low + 1]) swap_at(low, low + 1);
    int64_t i = low + 1;
    int64_t j = high;
    const double a = keys[low + 1];
    const long b = values[low + 1];
    for (;;) {
      do ++i;
      while (keys[i] < a);
      do --j;
      while (keys[j] > a);
      if (j < i) break;
      swap_at(i, j);
    }
    // Once the scans have crossed, j is the pivot's final place, and neither side needs to include
    // it again.
    keys[low + 1] = keys[j];
    values[low + 1] = values[j];
    keys[j] = a;
    values[j] = b;
    if (top + 2 > kStack) {
      err->message
          << "NSTACK too small in sort2, called by olake_extent.  This is likely caused\n"
          << "by the lake growth/shrinkage algorithm being stifled by too many grid cells\n"
          << "with exactly the same elevation.  A likely fix is to make sure that your "
             "lake\n"
          << "does not have flat topography.\n";
      throw 400;
    }
    // The larger side waits on the stack; the smaller one goes on at once.
    if (high - i + 1 >= j - low) {
      stack[static_cast<size_t>(++top)] = i;
      stack[static_cast<size_t>(++top)] = high;
      high = j - 1;
    } else {
      stack[static_cast<size_t>(++top)] = low;
      stack[static_cast<size_t>(++top)] = j - 1;
      low = i;
    }
  }
}

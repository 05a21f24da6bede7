/*
 * Works out solver settings from the control data in `kalddata` and stores them in `opt` or back
 * in `kalddata`. `derive_solver_settings` first finds whether prior information falls in a
 * covariance group, because the LSQR lists are built only when it does not. Prior-information rows
 * are those from nobs + 1 to nxrow, after the observations. A non-negative senpredweight is
 * squared in place, so calling the function twice would square it twice. `check_covariance_groups`
 * stands apart and changes no setting.
 */
#include "iteration_settings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compressed_jacobian.h"
#include "kalddata.h"
#include "lsqr.h"
#include "numbered_messages.h"

namespace kald {

namespace {

// True when some covariance entry names group g with a positive nobscov. The `contains` tests keep
// the lookup inside both tables even if numcov exceeds their length.
bool covariance_group(std::int32_t g) {
  const KaldData& d = kalddata;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    if (d.covgp.contains(c) && d.covgp(c) == g && d.nobscov.contains(c) && d.nobscov(c) > 0) {
      return true;
    }
  }
  return false;
}

// A prior-information row in a group with a covariance matrix.
bool prior_in_covariance_group() {
  const KaldData& d = kalddata;
  if (d.numcov <= 0 || d.nprior <= 0) return false;
  std::int32_t previous = -1;
  for (std::int32_t r = d.nobs + 1; r <= d.nxrow; ++r) {
    const std::int32_t g = d.nobgnm(r);
    // Skips the covariance scan while the group is that of the row before, so rows in groups 3, 3,
    // 5 cost two scans.
    if (g == previous) continue;
    previous = g;
    if (covariance_group(g)) return true;
  }
  return false;
}

// A covariance group holding observations and prior information both.
bool mixed_covariance_group() {
  const KaldData& d = kalddata;
  if (d.numcov <= 0 || d.nprior <= 0) return false;
  for (std::int32_t r = d.nobs + 1; r <= d.nxrow; ++r) {
    const std::int32_t g = d.nobgnm(r);
    if (!covariance_group(g)) continue;
    for (std::int32_t k = 1; k <= d.nobs; ++k) {
      if (d.nobgnm(k) == g) return true;
    }
  }
  return false;
}

// Drops the old contents and leaves n zeros indexed from 1. At least one element is allocated, so
// an empty list still has storage.
bool reallocate(KaldArray<std::int32_t>& a, std::int32_t n) {
  a.deallocate();
  return a.allocate(1, std::max(1, n), 0);
}

// The LSQR prior-information lists, ordered by column and by row within a column.
std::int32_t build_prior_lists() {
  KaldData& d = kalddata;
  struct Entry {
    std::int32_t row;
    std::int32_t col;
    double value;
  };
  std::vector<Entry> entries;
  if (d.maxcompdim <= 1) {
    for (std::int32_t j = 1; j <= d.nespar; ++j) {
      for (std::int32_t r = d.nobs + 1; r <= d.nxrow; ++r) {
        if (d.x(r, j) != 0.0) entries.push_back({r, j, d.x(r, j)});
      }
    }
  } else {
    for (std::int32_t k = 1; k <= d.ncompdim; ++k) {
      const std::int32_t p = d.ixc(k);
      // Unpacks a column-major position: with nxrow 5, p = 12 gives row 11 % 5 + 1 = 2 and column
      // 11 / 5 + 1 = 3. Nothing is sorted here, so the order of the lists rests on ixc ascending.
      const std::int32_t row = ((p - 1) % d.nxrow) + 1;
      const std::int32_t col = ((p - 1) / d.nxrow) + 1;
      if (row > d.nobs && col <= d.nespar && d.xc(k) != 0.0) entries.push_back({row, col, d.xc(k)});
    }
  }
  const auto n = static_cast<std::int32_t>(entries.size());
  bool ok = reallocate(d.ixpr, n) && reallocate(d.ixpc, n) && reallocate(d.ixp_right, n) &&
            reallocate(d.ixp_first, d.nprior) && reallocate(d.iestrans, d.nespar) &&
            reallocate(d.ies2ipar, d.nespar);
  d.xpval.deallocate();
  ok = d.xpval.allocate(1, std::max(1, n), 0.0) && ok;
  if (!ok) {
    d.errmsg = allocation_failure_message;
    return 1;
  }
  d.pr_index = 1;
  d.npr_nonzero = n;
  for (std::int32_t j = 1; j <= n; ++j) {
    const Entry& e = entries[static_cast<std::size_t>(j - 1)];
    d.ixpr(j) = e.row;
    d.ixpc(j) = e.col;
    d.xpval(j) = e.value;
  }
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t r = d.ixpr(j) - d.nobs;
    // Links the entries of each row from left to right, relying on the zero fill: 0 marks a row
    // without entries or the end of a chain. With nobs 10 and entry rows 11, 12, 11, ixp_first
    // becomes 1, 2 and ixp_right becomes 3, 0, 0.
    if (d.ixp_first(r) == 0) d.ixp_first(r) = j;
    for (std::int32_t k = j + 1; k <= n; ++k) {
      if (d.ixpr(k) == d.ixpr(j)) {
        d.ixp_right(j) = k;
        break;
      }
    }
  }
  rebuild_column_variable_map();
  std::int32_t m = 0;
  for (std::int32_t p = 1; p <= d.npar && m < d.nespar; ++p) {
    // Maps each adjustable parameter's running number to its parameter number: itrans values 0,
    // -1, 1 give 1, 3.
    if (d.itrans(p) >= 0) d.ies2ipar(++m) = p;
  }
  return 0;
}

// The observation of group "predict" when exactly one belongs to it.
std::int32_t find_prediction_row() {
  const KaldData& d = kalddata;
  std::int32_t group = 0;
  for (std::int32_t g = 1; g <= d.nobsgp && group == 0; ++g) {
    if (d.obgnme(g).view() == Text12("predict").view()) group = g;
  }
  if (group == 0) return 0;
  std::int32_t row = 0;
  std::int32_t count = 0;
  for (std::int32_t k = 1; k <= d.nobs; ++k) {
    if (d.nobgnm(k) != group) continue;
    ++count;
    row = k;
  }
  // Several observations in the group give 0, the same answer as none.
  return count == 1 ? row : 0;
}

}  // namespace

std::int32_t derive_solver_settings(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  opt.prior_in_covariance_group = prior_in_covariance_group();
  opt.parameter_range.clear();
  if (d.iboundscale != 0) {
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      const std::int32_t code = d.itrans(p);
      if (code == 1) {
        // Bounds of 0.01 and 100 give a range of 4 here. Parameters with other codes add no
        // element, so positions in the vector count the kept parameters and are not parameter
        // numbers.
        opt.parameter_range.push_back(std::log10(d.parubnd(p)) - std::log10(d.parlbnd(p)));
      } else if (code == 0) {
        opt.parameter_range.push_back(d.parubnd(p) - d.parlbnd(p));
      }
    }
  }
  if (d.lsqrmode == 1 && d.nprior > 0 && !opt.prior_in_covariance_group) {
    if (build_prior_lists() != 0) return 1;
  }
  if (state.prediction_active == 0) opt.prediction_row = find_prediction_row();

  if (d.dosenreuse.trimmed() == "senreuse") {
    // A negative limit is replaced by half the adjustable parameters, rounded down: 9 gives 4.
    if (d.senmaxreuse < 0) d.senmaxreuse = d.nespar / 2;
    if (d.nespar <= d.senmaxreuse) {
      d.errmsg =
          "SENMAXREUSE must not be set higher than the number of adjustable parameters minus 1 "
          "in \"sensitivity reuse\" section of KALD control file.";
      return 1;
    }
    if (state.prediction_active != 0) {
      if (d.senpredweight >= 0.0) {
        d.senpredweight *= d.senpredweight;
      } else {
        double largest = 0.0;
        for (std::int32_t k = 1; k < d.nobs; ++k) largest = std::max(largest, d.owght(k));
        // Prior-information weights compete for the largest weight only when the setting is
        // exactly "no".
        if (d.senpiexclude.trimmed() == "no") {
          for (std::int32_t k = d.nobs + 1; k <= d.nxrow; ++k)
            largest = std::max(largest, d.owght(k));
        }
        d.senpredweight = largest;
      }
    }
  }
  return 0;
}

std::int32_t check_covariance_groups() {
  if (!mixed_covariance_group()) return 0;
  stperr_(170, 0, "", 0, "", kalddata.cline.span());
  return 1;
}

}  // namespace kald

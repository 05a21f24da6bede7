#include "resolution_data.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "kalddata.h"
#include "regularisation_weight_adjustment.h"
#include "svd_assist_files.h"

namespace kald {

namespace {

// Elements 1..n of a 1-based array, shortened to what it holds.
template <typename T>
std::span<const T> first_elements(const KaldArray<T>& a, std::int32_t n) {
  if (!a.allocated() || n <= 0 || a.lower() > 1) return {};
  const std::int32_t last = std::min(n, a.upper());
  if (last < 1) return {};
  return {a.data() + (1 - a.lower()), static_cast<std::size_t>(last)};
}

bool regularisation_group(const DriverState& state, std::int32_t g) {
  const std::size_t k = static_cast<std::size_t>(g - 1);
  return g >= 1 && k < state.regularisation_group_flag.size() &&
         state.regularisation_group_flag[k] != 0;
}

// The driver's values for the file; the spans point into `kalddata` and `state`.
ResolutionData resolution_data_items(const DriverState& state, const OptimisationState& opt) {
  const KaldData& d = kalddata;
  ResolutionData r;
  r.nespar = d.nespar;
  r.nxrow = d.nxrow;
  r.nobsgp = d.nobsgp;

  const bool regularisation = state.regularisation_active != 0;
  // The observation counts: rows in regularisation groups and those with a nonzero observed
  // value (both 0 outside regularisation mode).
  if (regularisation) {
    for (std::int32_t i = 1; i <= d.nxrow; ++i) {
      if (!is_regularisation_row(state, i)) continue;
      ++r.observation_count_1;
      if (d.oval.contains(i) && d.oval(i) != 0.0) ++r.observation_count_2;
    }
  }
  r.regularisation = regularisation ? 1 : 0;
  r.svdmode = d.svdmode;
  r.svda = d.svda;
  r.lsqrmode = d.lsqrmode;
  r.numlam = d.numlam;
  r.rlambda1 = d.rlambda1;
  r.lambda = opt.best_trial.lambda;
  r.lambda_state_real = opt.best_trial.solution.scaled_lambda;
  r.lambda_state_int = opt.best_trial.solution.singular_values;
  // The covariance matrices whose group is not a regularisation group.
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    if (!d.covgp.contains(c) || !regularisation_group(state, d.covgp(c))) ++r.iteration_state;
  }
  r.regularisation_state_1 = regularisation ? state.current_phi_meas : state.current_phi;
  r.regularisation_state_2 = regularisation ? state.current_phi_reg : 0.0;
  r.owght = first_elements(d.owght, d.nxrow);
  r.nobgnm = first_elements(d.nobgnm, d.nxrow);
  const std::size_t groups = std::min(state.regularisation_group_flag.size(),
                                      static_cast<std::size_t>(std::max(0, d.nobsgp)));
  r.group_flags = {state.regularisation_group_flag.data(), groups};
  return r;
}

}  // namespace

std::int32_t write_resolution_data(const DriverState& state, const OptimisationState& opt) {
  KaldData& d = kalddata;
  if (d.kaldmode == 4 || d.ires == 0) return 0;
  const ResolutionData items = resolution_data_items(state, opt);
  std::int32_t ifail = 0;
  resdat_(ifail, d.irsf, items, d.cline.span(), d.errmsg.span());
  return ifail == 0 ? 0 : 1;
}

}  // namespace kald

/*
 * Steps the weights of one observation group through a schedule of factors and tells when the run
 * should end. Set-up checks the group and sizes `base_weight`, the starting step copies the
 * unscaled weights there, and later factors are applied to that copy, so they do not build on one
 * another. The schedule step at the top of an iteration sets the factor and `end_flag`, the
 * threshold test at its end may set the flag to 2, and `pareto_end_code` turns it into a
 * termination code.
 */
#include "pareto_mode.h"

#include <algorithm>
#include <string_view>

#include "driver_state.h"
#include "edit_format.h"
#include "fixed_text.h"
#include "kalddata.h"
#include "objective_function.h"

namespace kald {

namespace {

std::size_t count(std::int32_t n) { return static_cast<std::size_t>(std::max(0, n)); }

std::int32_t fail_with(std::string_view message) {
  kalddata.errmsg = message;
  return 1;
}

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

bool in_pareto_group(std::int32_t row) { return kalddata.nobgnm(row) == kalddata.par_nobgnm; }

// Swaps the Pareto group's weights with the base weights kept for it.
void exchange_weights(ParetoState& p) {
  // Between a pair of calls `base_weight` holds the weights in force, so a second call must follow
  // to put both back.
  KaldData& d = kalddata;
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    if (in_pareto_group(i)) std::swap(d.owght(i), p.base_weight[k++]);
  }
}

void apply_factor(const ParetoState& p, double factor) {
  KaldData& d = kalddata;
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    // `owght` multiplies squared residuals, so the factor enters squared: factor 0.5 turns a base
    // value of 4 into 1.
    if (in_pareto_group(i)) d.owght(i) = factor * factor * p.base_weight[k++];
  }
}

}  // namespace

void pareto_group_phis(DriverState& state) {
  ParetoState& p = state.pareto;
  const KaldData& d = kalddata;
  p.group_phi.resize(count(d.nobsgp + 1), 0.0);
  // Group phis are taken at the base weights, which keeps them comparable while the factor
  // changes.
  exchange_weights(p);
  for (std::int32_t g = 1; g <= d.nobsgp; ++g)
    p.group_phi[count(g - 1)] = outputs_objective(state.modval, -g);
  exchange_weights(p);
}

ParetoStep pareto_schedule(const ParetoSchedule& schedule, std::int32_t iteration) {
  ParetoStep step;
  // Worked case with `num_iter_start` 2, `num_iter_gen` 3, `num_iter_fin` 2 and `num_wtfac_inc` 2:
  // index 1 begins at iteration 3, index 2 at iteration 6, and `ends` is set at iteration 7.
  // Replaying from 1 means that no schedule memory has to be carried between iterations.
  for (std::int32_t n = 1; n <= iteration; ++n) {
    step.ends = false;
    if (n <= schedule.num_iter_start) continue;
    if (step.segment_start == 0) {
      step.index = 1;
      step.segment_start = n;
    } else if (step.index < schedule.num_wtfac_inc &&
               n - step.segment_start >= schedule.num_iter_gen) {
      ++step.index;
      step.segment_start = n;
    }
    const std::int32_t used = n - step.segment_start + 1;
    if (step.index == schedule.num_wtfac_inc && used == schedule.num_iter_fin) step.ends = true;
    // Without final iterations the run stops at the end of the last increment but one: with
    // `num_iter_fin` 0 in the case above, at iteration 5.
    if (schedule.num_iter_fin == 0 && step.index == schedule.num_wtfac_inc - 1 &&
        used == schedule.num_iter_gen) {
      step.ends = true;
    }
  }
  return step;
}

double pareto_weight_factor(double start, double fin, std::int32_t index, std::int32_t increments) {
  const auto i = static_cast<double>(static_cast<float>(index));
  const auto k = static_cast<double>(static_cast<float>(increments));
  // Index 0 gives `start`; from 1 to 5 in 4 increments, index 1 gives 2. `increments` must not be
  // 0.
  return (fin - start) * i / k + start;
}

std::int32_t set_up_pareto_mode(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  std::int32_t rows = 0;
  bool weighted = false;
  for (std::int32_t i = 1; i <= d.nxrow; ++i) {
    if (!in_pareto_group(i)) continue;
    ++rows;
    weighted = weighted || d.owght(i) != 0.0;
  }
  if (rows == 0)
    return fail_with("Observation group for Pareto weights adjustment has no members.");
  // A group whose weights are all zero is still accepted when a covariance matrix is assigned to
  // it.
  bool covariance = false;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    covariance = covariance || (d.covgp.contains(c) && d.covgp(c) == d.par_nobgnm);
  }
  if (!weighted && !covariance) {
    return fail_with(
        "Observation group for Pareto weights adjustment has no members which are have a "
        "non-zero weight.");
  }
  p.base_weight.assign(count(rows), 0.0);
  p.group_phi.assign(count(d.nobsgp + 1), 0.0);
  return 0;
}

void apply_pareto_starting_weights(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  // Must run before a factor is applied: a later call would store scaled weights as the base.
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    if (in_pareto_group(i)) p.base_weight[k++] = d.owght(i);
  }
  p.factor = d.par_wtfac_start;
  DriverLines lines;
  lines.screen_text("");
  lines.screen("(3X,'Pareto weight factor for observation group ',A,T62,'= ',1PG12.5)",
               {quoted(d.obgnme(d.par_nobgnm).view()), p.factor});
  lines.screen_text("");
  apply_factor(p, p.factor);
}

std::int32_t write_pareto_initial_factor(const DriverState& state) {
  const KaldData& d = kalddata;
  DriverLines lines;
  lines.record_text("");
  lines.record("(3X,'Pareto weight factor for observation group ',A,T62,'= ',1PG12.5)",
               {quoted(d.obgnme(d.par_nobgnm).view()), state.pareto.factor});
  lines.record_text("");
  return lines.finish();
}

std::int32_t pareto_schedule_step(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  const ParetoStep step = pareto_schedule(
      {d.num_iter_start, d.num_iter_gen, d.num_iter_fin, d.num_wtfac_inc}, state.iteration_number);
  p.wtfac_index = step.index;
  p.segment_start = step.segment_start;
  p.end_flag = step.ends ? 1 : 0;
  p.factor = pareto_weight_factor(d.par_wtfac_start, d.par_wtfac_fin, step.index, d.num_wtfac_inc);
  constexpr std::string_view layout =
      "(4X,'Pareto weight factor for observation group ',A,T62,': ',1PG12.5)";
  const std::string group = quoted(d.obgnme(d.par_nobgnm).view());
  DriverLines lines;
  lines.screen_text("");
  lines.screen(layout, {group, p.factor});
  lines.screen_text("");
  lines.record_text("");
  lines.record(layout, {group, p.factor});
  lines.record_text("");
  if (lines.finish() != 0) return 2;
  apply_factor(p, p.factor);
  // Reweighting changes phi for the same outputs, so the old value could not be compared with this
  // iteration's trials.
  state.current_phi = outputs_objective(state.modval, 1);
  return 0;
}

void pareto_threshold_test(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  if (d.nobs_term == 0 || !state.modval.contains(d.nobs_term)) return;
  const double v = state.modval(d.nobs_term);
  // Equality counts as holding on either side.
  const bool holds = d.n_above_below == 1 ? v >= d.obs_thresh : v <= d.obs_thresh;
  p.threshold_count = next_threshold_count(p.threshold_count, holds);
  // With `num_iter_thresh` 3, a miss after two hits sets the count back to 0. The 2 replaces a 1
  // set by the schedule step, so code 22 wins over 21 when both conditions are met.
  if (holds && p.threshold_count >= d.num_iter_thresh) p.end_flag = 2;
}

std::int32_t pareto_end_code(const DriverState& state) {
  if (state.pareto.end_flag == 1) return 21;
  if (state.pareto.end_flag == 2) return 22;
  return 0;
}

std::string pareto_threshold_text() {
  const KaldData& d = kalddata;
  const std::string name =
      d.aobs.contains(d.nobs_term) ? std::string(trim_right(d.aobs(d.nobs_term).view())) : "";
  return "observation \"" + name + "\" " + (d.n_above_below == 1 ? "above" : "below") +
         " threshold of " + std::string(trim_blanks(edit_text("(1PG13.6)", {d.obs_thresh})));
}

std::string pareto_threshold_count_text() {
  return std::string(26, ' ') + "on " + std::to_string(kalddata.num_iter_thresh) +
         " successive occasions.";
}

}  // namespace kald

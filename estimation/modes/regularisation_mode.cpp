/*
 * Keeps the row weights in `kalddata.owght` in step with a regularisation weight factor and splits
 * phi into a measurement and a regularisation part. Regularisation rows carry the square of
 * `reg_weight_factor` in their weights, and `split_phi` divides it out again, so the two must
 * change together. In an iteration `regularisation_block` first adjusts the weights and targets
 * and leaves a factor in `new_reg_weight_factor`; `apply_new_weight_factor` then puts it into the
 * weights and recomputes phi. The best point is judged on both parts, and its weights or its
 * factor are kept so that they can be put back later.
 */
#include "regularisation_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "compressed_jacobian.h"
#include "edit_format.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "phi_contributions.h"
#include "regularisation_weight.h"
#include "regularisation_weight_adjustment.h"
#include "stop_file.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// The mark lies below the threshold of the next line, so a first element holding it reads as "not
// saved". These constants are single-precision literals widened to double: 1.05f, for example, is
// about 1.04999995, and writing 1.05 would shift results in the last digits.
constexpr double not_saved_mark = static_cast<double>(-1.1e35f);
constexpr double not_saved_below = static_cast<double>(-1.0e35f);
constexpr double target_accept_ratio = static_cast<double>(1.05f);
constexpr double ln10 = static_cast<double>(2.302585093f);
constexpr double lower_relative = static_cast<double>(0.667f);
constexpr double reg_share = static_cast<double>(0.95f);
constexpr double raise_relative = static_cast<double>(1.3f);

// Turns a 1-based number into a vector index. `at(n + 1)` equals n and serves as a size for n
// entries, while `at(0)` wraps to the largest index and so fails the size checks.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

// The upper bound is applied last, so it wins if the two bounds cross.
double factor_within_bounds(double factor) {
  return std::min(kalddata.wfmax, std::max(kalddata.wfmin, factor));
}

// A scale below -1.0e35 is a marker, not a scale; the offset of such a parameter then holds an
// observation group number, which `inverse_weight_group` reads.
bool inverse_weight(std::int32_t p) { return kalddata.scale(p) < -1.0e35; }

// An inverse-weight parameter at zero leaves the weights of its group undefined: true, with the
// message.
bool zero_inverse_weight(std::int32_t p) {
  KaldData& d = kalddata;
  // Only an exact zero is refused, because the weights are divided by the value twice.
  if (d.pval(p) != 0.0) return false;
  d.errmsg = "Inverse weight (\"iw_\") parameter " + std::string(trim_right(d.apar(p).view())) +
             " has reached zero; the weights of its group cannot be computed.";
  return true;
}

std::int32_t inverse_weight_group(std::int32_t p) {
  return static_cast<std::int32_t>(std::lround(kalddata.offset(p)));
}

// A view that owns nothing, valid as long as the array keeps its storage; a negative n gives an
// empty view. The array must hold at least n elements.
std::span<const double> first(const KaldArray<double>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(0, n))};
}
std::span<const int> first(const KaldArray<std::int32_t>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(0, n))};
}

// A group number outside the flag vector counts as a measurement group.
bool is_regularisation_group(const DriverState& state, std::int32_t g) {
  return g >= 1 && at(g) < state.regularisation_group_flag.size() &&
         state.regularisation_group_flag[at(g)] != 0;
}

// One target above -1.0e35 is enough to switch group targets on. `apply_group_targets` then
// divides by the target of every measurement group, so each of them needs a non-zero one.
bool group_targets_given() {
  const KaldData& d = kalddata;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (d.gtarg.contains(g) && d.gtarg(g) > -1.0e35) return true;
  }
  return false;
}

bool weights_saved(const DriverState& state) {
  // The first element doubles as the mark, so saving real weights over it is what makes the set
  // valid.
  return !state.lowest_phi_weights.empty() && !(state.lowest_phi_weights[0] < not_saved_below);
}

void save_weights(DriverState& state) {
  const KaldData& d = kalddata;
  state.lowest_phi_weights.assign(at(d.nxrow + 1), 0.0);
  for (std::int32_t r = 1; r <= d.nxrow; ++r) state.lowest_phi_weights[at(r)] = d.owght(r);
}

void scale_regularisation_rows(const DriverState& state, double factor) {
  KaldData& d = kalddata;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    // `factor` multiplies the weight itself, so callers pass the square of a weight-factor ratio:
    // doubling the weight factor means 4 here.
    if (is_regularisation_row(state, r)) d.owght(r) *= factor;
  }
}

// The objective function of group g as the iteration header computed it, before this
// iteration's weights were set.
double header_group_phi(const DriverState& state, std::int32_t g) {
  return state.group_phi.contains(g) ? state.group_phi(g) : 0.0;
}

// Adaptive regularisation: the prior items that hold inverse-weight parameters move their
// targets towards the model values.
std::int32_t adapt_inverse_weight_targets(DriverState& state, double regularisation_phi) {
  KaldData& d = kalddata;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    // Parameters with a negative `itrans` are passed over, so their prior rows keep their targets.
    if (d.itrans(p) < 0 || !inverse_weight(p)) continue;
    const std::int32_t r =
        at(p) < state.inverse_weight_prior_row.size() ? state.inverse_weight_prior_row[at(p)] : 0;
    // Row 0 stands for "no prior row known" and ends the run's step with an error rather than
    // writing outside `oval`.
    if (r <= 0 || r > d.nxrow) {
      d.errmsg =
          "Incorrect adaptive regularisation information supplied in KALD control file; check "
          "this file with TIRSOK.";
      return 1;
    }
    const double t = d.oval(r);
    const double c = state.modval(r);
    if (t >= c) {
      // A target at or above the model value drops to the largest whole number strictly below it:
      // 2.4 and 2.6 both give 2, and exactly 2 gives 1. The strict test keeps a positive gap for
      // the later steps to scale.
      double nearest = std::nearbyint(c);
      if (!(nearest < c)) nearest -= 1.0;
      d.oval(r) = nearest;
      continue;
    }
    // The sensitivities used below come from the preceding iteration's
    // `note_relative_sensitivities`, so the first iteration has none to compare.
    if (state.iteration_number <= 1) continue;
    const double q =
        at(p) < state.iw_relative_sensitivity.size() ? state.iw_relative_sensitivity[at(p)] : 0.0;
    const double g = state.mean_relative_sensitivity;
    // A parameter more than twice as sensitive as the mean has its gap cut to 0.667 of itself, but
    // to no less than 0.3: c = 5 and t = 2 give a step of about 2.001 and a target near 2.999. The
    // negated test also turns a NaN step into 0.3.
    if (q > 2.0 * g) {
      double step = (c - t) * lower_relative;
      if (!(step >= 0.3)) step = 0.3;
      d.oval(r) = c - step;
    } else if (q < 0.5 * g &&
               reg_share * regularisation_phi > header_group_phi(state, d.nobgnm(r))) {
      // For an insensitive parameter the gap grows by 1.3, so c = 5 and t = 2 give a target near
      // 1.1. This is held back when the item's own group already makes up 95 percent or more of
      // the regularisation phi.
      d.oval(r) = c - (c - t) * raise_relative;
    }
  }
  return 0;
}

// The relative sensitivities of this iteration's Jacobian for the next adaptive step.
void note_relative_sensitivities(DriverState& state) {
  const KaldData& d = kalddata;
  std::int32_t weighted = 0;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) weighted += d.owght(r) > 0.0 ? 1 : 0;
  // At least 1, since it is a divisor below.
  weighted = std::max(1, weighted);
  state.iw_relative_sensitivity.assign(at(d.npar + 1), 0.0);
  double log_sum = 0.0;
  std::int32_t count = 0;
  std::int32_t col = 0;
  std::vector<double> row;
  std::vector<double> squared(at(d.nespar + 1), 0.0);
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    jacobian_row(r, row);
    // Sums weight times derivative squared down each column, that is, the diagonal of the weighted
    // normal matrix, one row at a time so that the Jacobian need not be expanded as a whole.
    for (std::size_t j = 0; j < squared.size() && j < row.size(); ++j)
      squared[j] += d.owght(r) * row[j] * row[j];
  }
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    // Codes from -1000001 to -1 own no column. Lower codes do own one, so they must pass `++col`
    // before the next test skips them, or later parameters would read a neighbour's column.
    if (d.itrans(p) < 0 && d.itrans(p) >= -1000001) continue;
    ++col;
    if (d.itrans(p) < 0 || at(col) >= squared.size()) continue;
    const double relative = std::sqrt(squared[at(col)]) / weighted;
    if (inverse_weight(p)) {
      // Rounded to single precision before it is stored, unlike the mean it is compared with.
      state.iw_relative_sensitivity[at(p)] = static_cast<double>(static_cast<float>(relative));
    } else if (relative > 0.0) {
      log_sum += std::log(relative);
      ++count;
    }
  }
  // The geometric mean over ordinary parameters with a positive sensitivity: 1 and 4 give 2.
  // Inverse-weight parameters are left out, so they are measured against the others. With none
  // counted the mean is 0, and any positive sensitivity then passes the "more than twice" test.
  state.mean_relative_sensitivity = count > 0 ? std::exp(log_sum / count) : 0.0;
}

// Weights of the inverse-weight groups from their parameters, then the adaptive targets.
std::int32_t inverse_weight_groups(DriverState& state) {
  KaldData& d = kalddata;
  if (state.inverse_weight_count == 0) return 0;
  // `next` walks `iw_base_weight` in the order in which `prepare_regularisation_weights` filled
  // it, parameters outside and rows inside. Changing one loop without the other would pair weights
  // with the wrong rows.
  std::size_t next = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!inverse_weight(p)) continue;
    if (zero_inverse_weight(p)) return 1;
    const double value = d.pval(p);
    const std::int32_t g = inverse_weight_group(p);
    for (std::int32_t r = 1; r <= d.nxrow; ++r) {
      if (d.nobgnm(r) != g) continue;
      const double base = next < state.iw_base_weight.size() ? state.iw_base_weight[next] : 0.0;
      ++next;
      // Computed afresh from the base weight and not from the present one, so repeated iterations
      // do not compound: base 4 with value 2 gives 1 every time.
      d.owght(r) = base / value / value;
    }
  }
  state.reg_weight_factor = factor_within_bounds(1.0);
  double regularisation_phi = 0.0;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (is_regularisation_group(state, g)) regularisation_phi += header_group_phi(state, g);
  }
  // Must run before `note_relative_sensitivities`, which overwrites the sensitivities this step
  // reads.
  if (std::int32_t f = adapt_inverse_weight_targets(state, regularisation_phi); f != 0) return f;
  note_relative_sensitivities(state);
  return 0;
}

// Measurement groups scaled towards their own targets.
std::int32_t apply_group_targets(DriverState& state) {
  KaldData& d = kalddata;
  if (!group_targets_given()) return 0;
  double p_sum = 0.0;
  double q_sum = 0.0;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (is_regularisation_group(state, g)) continue;
    double& m = state.group_target_multiplier(g);
    // Dividing by the multiplier gives the group's phi at its original weights. Its ratio to the
    // target, held to 0.5..2, moves the multiplier: phi 30 against target 10 gives 3, cut to 2, so
    // the group's weights at most double before the rescaling below.
    double u = outputs_objective(state.modval, -g) / m / d.gtarg(g);
    u = u > 2.0 ? 2.0 : std::max(0.5, u);
    m = std::clamp(m * u, 0.0078125, 128.0);
    p_sum += d.gtarg(g);
    q_sum += d.gtarg(g) * m;
  }
  // Rescales the multipliers so that the sum of target times multiplier equals the sum of targets.
  // Targets 10 and 30 with multipliers 2 and 1 give 40 / 50 = 0.8, hence 1.6 and 0.8, and 16 + 24
  // = 40 again.
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (!is_regularisation_group(state, g) && q_sum != 0.0)
      state.group_target_multiplier(g) *= p_sum / q_sum;
  }
  // Thanks to that rescaling, groups that each meet their own target give a weighted measurement
  // phi of exactly this sum, so it can serve as the overall target.
  state.base_phimlim = d.phimlim = p_sum;
  d.phimaccept = target_accept_ratio * p_sum;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (is_regularisation_group(state, g)) continue;
    const double m = state.group_target_multiplier(g);
    // The weights already contain the previous multiplier, so only the change is applied: going
    // from 2 to 1.6 scales them by 0.8.
    const double f = m / state.previous_group_target_multiplier(g);
    state.previous_group_target_multiplier(g) = m;
    for (std::int32_t r = 1; r <= d.nxrow; ++r) {
      if (d.nobgnm(r) == g) d.owght(r) *= f;
    }
  }
  DriverLines lines;
  lines.screen_text("");
  lines.screen_text("    Measurement weights adjusted for fitting individual group phi targets.");
  lines.record_text("");
  lines.record_text("    Measurement weights adjusted for fitting individual group phi targets.");
  // Kept for `set_target`, so that a later change of the target uses the same acceptance ratio.
  state.phimaccept_ratio = target_accept_ratio;
  return lines.finish();
}

void write_fracphim_line(DriverLines& lines) {
  const char* layout =
      "('    FRACPHIM-adjusted target measurement objective function',T62,': ',1PG12.5)";
  lines.screen(layout, {kalddata.phimlim});
  lines.record(layout, {kalddata.phimlim});
}

// Target and acceptance limit change together, because the trial comparison reads only the limit.
void set_target(DriverState& state, double phimlim) {
  kalddata.phimlim = phimlim;
  kalddata.phimaccept = state.phimaccept_ratio * phimlim;
}

std::int32_t write_new_factor(const DriverState& state) {
  DriverLines lines;
  const char* layout = "('    Re-calculated regularisation weight factor',T62,': ',1PG12.5)";
  lines.record_text("");
  lines.record(layout, {state.new_reg_weight_factor});
  lines.screen(layout, {state.new_reg_weight_factor});
  if (lines.finish() != 0) return 2;
  (void)kald_units().flush(kalddata.irec);
  return 0;
}

// The weight-factor solver of the run: 0, 1 with message 181, or the stop outcome.
std::int32_t call_weight_solver(DriverState& state, const OptimisationState& opt,
                                std::int32_t& nsing, std::int32_t& instability) {
  KaldData& d = kalddata;
  WeightSearchSettings s;
  s.mu0 = state.reg_weight_factor;
  s.wffac = d.wffac;
  s.phimlim = d.phimlim;
  s.wfmax = d.wfmax;
  s.wfmin = d.wfmin;
  s.wftol = d.wftol;
  // A limit of zero or less means 1000 trials.
  s.maxtrial = state.weight_factor_iteration_limit > 0 ? state.weight_factor_iteration_limit : 1000;
  s.lambda0 = state.marquardt_lambda;
  s.rlamfac = d.rlamfac;

  const std::int32_t n = std::max(1, d.nespar);
  KaldArray<std::int32_t> status;
  KaldArray<std::int32_t> flags;
  KaldArray<double> boundscale;
  if (!status.allocate(1, n, 0) || !flags.allocate(1, std::max(1, d.nobsgp), 0) ||
      !boundscale.allocate(1, n, 1.0)) {
    d.errmsg = "Cannot allocate sufficient memory to continue KALD execution.";
    return 1;
  }
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) flags(g) = is_regularisation_group(state, g) ? 1 : 0;
  // The scales stay at 1.0 unless bound scaling is on.
  if (d.iboundscale != 0) {
    const std::vector<double> ranges = free_parameter_ranges(opt.parameter_range);
    for (std::int32_t k = 1; k <= n && at(k) < ranges.size(); ++k) boundscale(k) = ranges[at(k)];
  }
  // Gives the solver the extent of each kind of row: two measurement rows followed by two
  // regularisation rows yield 2 and 3. Without regularisation rows the second value is one past
  // the last row. The kinds may be interleaved, in which case the ranges overlap.
  std::int32_t last_measurement = 0;
  std::int32_t first_regularisation = d.nxrow + 1;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (is_regularisation_row(state, r)) {
      first_regularisation = std::min(first_regularisation, r);
    } else {
      last_measurement = r;
    }
  }
  const WeightFactorInputs inputs{state.modval,         1,         status, flags, last_measurement,
                                  first_regularisation, boundscale};
  WeightFactorWork work;
  if (!allocate_weight_factor_work(work, d.nxrow, n, d.svdmode)) {
    d.errmsg = "Cannot allocate sufficient memory to continue KALD execution.";
    return 1;
  }
  std::int32_t ifail = 0;
  // Only this branch allocates a full n by n normal matrix; with `memsave` or `lsqrmode` set the
  // other solver is called without one.
  if (d.memsave == 0 && d.lsqrmode == 0) {
    RegularisationPart part;
    if (!part.normal.allocate(n, n)) {
      d.errmsg = "Cannot allocate sufficient memory to continue KALD execution.";
      return 1;
    }
    std::int32_t combined = 0;
    optwt_(ifail, s, inputs, 0, part, work, state.new_reg_weight_factor, nsing, instability,
           combined);
  } else {
    optwt_sl_(ifail, s, inputs, work, state.new_reg_weight_factor, nsing, instability);
  }
  if (ifail == 1) {
    stperr_(181, 0, "", 0, "", d.cline.span());
    return 1;
  }
  stopress_(0);
  if (sstop == 1) return driver_stopped;
  // This stop returns 0 and shows only in `termination_code`, so callers must test that as well as
  // the return value.
  if (sstop == 2) state.termination_code = 10;
  return 0;
}

// Target adjustment and weight-factor search, with its warnings and instability retries.
std::int32_t search_factor(DriverState& state, const OptimisationState& opt) {
  KaldData& d = kalddata;
  DriverLines lines;
  if (d.fracphim > 0.0) {
    // The target follows the best measurement phi down but not below the base. With base 100 and
    // FRACPHIM 0.1, a lowest phi of 5000 gives 500, and 800 gives 100.
    set_target(state, std::max(state.base_phimlim, d.fracphim * state.lowest_phi_meas));
    write_fracphim_line(lines);
    if (lines.finish() != 0) return 2;
    (void)kald_units().flush(d.irec);
  }
  for (;;) {
    lines.screen_text("    Calculating optimal regularisation weight factor .....");
    std::fflush(stdout);
    std::int32_t nsing = 0;
    std::int32_t instability = 0;
    if (std::int32_t f = call_weight_solver(state, opt, nsing, instability); f != 0) return f;
    // On a stop the factor is neither reported nor checked against its bounds.
    if (state.termination_code != 0) return 0;
    if (std::int32_t f = write_new_factor(state); f != 0) return f;
    const double wf = state.new_reg_weight_factor;
    const auto warn = [&](std::string_view text) {
      lines.screen_text("    " + std::string(text));
      lines.record_text("    " + std::string(text));
    };
    // "At the bound" is judged relative to the bound's size, as the search need not land on it
    // exactly.
    if (std::fabs(wf - d.wfmax) < 1.0e-5 * d.wfmax) {
      warn("***Warning: weight factor at its upper bound***");
      if (nsing != 0) {
        warn("***Warning: near singular normal matrix***");
        warn("***Regularisation strategy may need improvement***");
      } else if (d.fracphim > 0.0) {
        warn("***Consider lowering FRACPHIM***");
      }
    } else if (std::fabs(wf - d.wfmin) < 1.0e-5 * d.wfmin) {
      warn("***Warning: weight factor at its lower bound***");
    }
    // Each retry halves a FRACPHIM target, with the base as floor: from 500 with base 100 it goes
    // to 250, 125 and 100. At the base this test fails, so the last factor is accepted even if
    // still unstable.
    if (instability == 1 && d.fracphim > 0.0 && d.phimlim > state.base_phimlim) {
      lines.screen_text("    Instability in weight factor calc. - reducing target meas. obj. fn.");
      lines.record_text("    Instability in weight factor calc. - reducing target meas. obj. fn.");
      set_target(state, std::max(state.base_phimlim, 0.5 * d.phimlim));
      write_fracphim_line(lines);
      if (lines.finish() != 0) return 2;
      continue;
    }
    if (lines.finish() != 0) return 2;
    (void)kald_units().flush(d.irec);
    return 0;
  }
}

}  // namespace

PhiParts split_phi(const DriverState& state, const KaldArray<double>& outputs) {
  const KaldData& d = kalddata;
  PhiParts parts;
  double regularisation = 0.0;
  double measurement = 0.0;
  // Uses the weights as they stand in `owght`, with the group flags deciding which part a row
  // belongs to.
  objclc_(888888, regularisation, d.nxrow, d.nprior, d.nobs, first(outputs, d.nxrow),
          first(d.oval, d.nxrow), first(d.owght, d.nxrow), first(d.nobgnm, d.nxrow), d.nobsgp,
          std::span<const int>(state.regularisation_group_flag.data(),
                               state.regularisation_group_flag.size()),
          measurement);
  const double wf = state.reg_weight_factor;
  parts.measurement = measurement;
  // Dividing twice by the factor makes values from different factors comparable: with factor 2 the
  // weights are 4 times larger, so a sum of 12 becomes 3. A zero factor leaves the sum undivided.
  parts.regularisation = wf != 0.0 ? regularisation / wf / wf : regularisation;
  return parts;
}

std::int32_t check_regularisation_groups(const DriverState& state) {
  const KaldData& d = kalddata;
  if (d.kaldmode != 3) return 0;
  const std::string control(d.ctlfile.trimmed());
  bool any_group = false;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g)
    any_group = any_group || is_regularisation_group(state, g);
  // Three distinct errors are told apart: no flagged group (145), flagged groups without rows
  // (146), and rows whose weights are all zero (147).
  if (!any_group) {
    stperr_(145, 1, control, 0, "", kalddata.cline.span());
    return 1;
  }
  std::int32_t rows = 0;
  double sum = 0.0;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    ++rows;
    sum += std::fabs(d.owght(r));
  }
  if (rows == 0 || sum == 0.0) {
    stperr_(rows == 0 ? 146 : 147, 1, control, 0, "", kalddata.cline.span());
    return 1;
  }
  return 0;
}

std::int32_t prepare_regularisation_weights(DriverState& state) {
  KaldData& d = kalddata;
  if (d.kaldmode != 3) return 0;
  store_reference_weights(state);
  // The base weights must be taken before the scaling by `wfinit` below, so that they hold no
  // weight factor. They are rounded to single precision on the way.
  state.iw_base_weight.clear();
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!inverse_weight(p)) continue;
    const std::int32_t g = inverse_weight_group(p);
    for (std::int32_t r = 1; r <= d.nxrow; ++r) {
      if (d.nobgnm(r) == g) state.iw_base_weight.push_back(static_cast<float>(d.owght(r)));
    }
  }
  scale_regularisation_rows(state, d.wfinit * d.wfinit);
  // The full set is needed only when IREGADJ changes weights between iterations; otherwise one
  // element carries the mark. The next line keeps that element even when there are no rows.
  state.lowest_phi_weights.assign(d.iregadj != 0 ? at(d.nxrow + 1) : 1, 0.0);
  if (state.lowest_phi_weights.empty()) state.lowest_phi_weights.assign(1, 0.0);
  state.lowest_phi_weights[0] = not_saved_mark;
  // Zero means no factor has been found yet, and `apply_new_weight_factor` then leaves the weights
  // alone.
  state.new_reg_weight_factor = 0.0;
  return 0;
}

void regularisation_after_initial_run(DriverState& state) {
  if (state.regularisation_active == 0) return;
  const PhiParts parts = split_phi(state, state.modval);
  state.current_phi_meas = state.lowest_phi_meas = parts.measurement;
  state.current_phi_reg = state.lowest_phi_reg = parts.regularisation;
  state.lowest_phi_weight_factor = state.reg_weight_factor;
  // 1.0e300 differs from any ordinary phi by a relative change of about 1, so with a tolerance
  // below 1 the closeness test cannot pass until real values have filled the history.
  state.lowest_meas_history.assign(state.lowest_phi_history.size(), 1.0e300);
  state.lowest_reg_history.assign(state.lowest_phi_history.size(), 1.0e300);
}

std::int32_t inverse_weight_columns(const DriverState& state) {
  KaldData& d = kalddata;
  if (state.inverse_weight_count == 0) return 0;
  std::int32_t col = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    const std::int32_t code = d.itrans(p);
    // The column number must advance for each parameter that owns a column, including those
    // skipped two lines below.
    if (code < 0 && code >= -1000001) continue;
    ++col;
    if ((code != 0 && code != 1) || !inverse_weight(p)) continue;
    if (zero_inverse_weight(p)) return 1;
    const double value = d.pval(p);
    const std::int32_t g = inverse_weight_group(p);
    for (std::int32_t k = 1; k <= d.nobs; ++k) {
      double v = 0.0;
      if (d.nobgnm(k) == g) {
        const double residual = state.modval(k) - d.oval(k);
        // The derivative of residual / value at a fixed residual, with respect to the value or,
        // for code 1, to its log10. Residual 6 and value 2 give -1.5, or about -6.91 for the
        // logarithm. Rows of other groups get zero.
        v = code == 1 ? -ln10 * residual / value : -residual / (value * value);
      }
      // The dense matrix takes zeros too, which overwrite what the column held; the compressed one
      // is given only non-zero values.
      if (d.maxcompdim <= 1) {
        d.x(k, col) = v;
      } else if (v != 0.0) {
        std::int32_t flag = 0;
        store_value_(flag, d.ncompdim, d.xc, d.ixc, v, k, col);
        if (flag != 0) {
          stperr_(181, 0, "", 0, "", d.cline.span());
          return 1;
        }
      }
    }
  }
  return 0;
}

// The factor search comes last because it works on the weights and the target that the steps
// before it set. A return of 0 can go with a non-zero `termination_code`, so both matter to the
// caller.
std::int32_t regularisation_block(DriverState& state, const OptimisationState& opt,
                                  bool jacobian_from_file) {
  KaldData& d = kalddata;
  if (state.regularisation_active == 0) return 0;
  const bool search = d.noptmax != -1 && d.noptmax != -2;
  const bool saved_factor = jacobian_from_file && state.saved_reg_weight_factor_read;
  if (!saved_factor) {
    if (std::int32_t f = enhance_regularisation_subspace(state); f != 0) return f;
  }
  // The restart data hold the weights of the top of the iteration, so a resumed iteration
  // adjusts them again as the uninterrupted one did; only the factor search is saved.
  if (std::int32_t f = inverse_weight_groups(state); f != 0) return f;
  if (d.iregadj >= 1 && d.iregadj <= 3) {
    if (std::int32_t f = adjust_regularisation_groups(state); f != 0) return f;
  }
  if (std::int32_t f = apply_group_targets(state); f != 0) return f;
  if (saved_factor) {
    state.new_reg_weight_factor = state.saved_reg_weight_factor;
    if (search && d.fracphim > 0.0) {
      DriverLines lines;
      // The search that would have set the FRACPHIM target is skipped with a saved factor, so the
      // target is set here.
      set_target(state, std::max(state.base_phimlim, d.fracphim * state.lowest_phi_meas));
      write_fracphim_line(lines);
      if (lines.finish() != 0) return 2;
    }
    return write_new_factor(state);
  }
  if (search) {
    if (std::int32_t f = search_factor(state, opt); f != 0 || state.termination_code != 0) return f;
  }
  (void)kald_units().flush(d.irec);
  return 0;
}

std::int32_t apply_new_weight_factor(DriverState& state) {
  KaldData& d = kalddata;
  if (state.regularisation_active == 0) return 0;
  if (d.noptmax != -1 && d.noptmax != -2 && state.new_reg_weight_factor > 0.0) {
    // The weights hold the old factor squared, so going from 2 to 6 multiplies them by 9. The
    // stored factor must follow at once, as `split_phi` divides by it, and phi is recomputed
    // because its regularisation share has changed.
    const double ratio = state.new_reg_weight_factor / state.reg_weight_factor;
    scale_regularisation_rows(state, ratio * ratio);
    state.reg_weight_factor = state.new_reg_weight_factor;
    state.current_phi = outputs_objective(state.modval, 1);
    DriverLines lines;
    lines.both("('    New starting objective function for this itn. (ie. phi)',T62,': ',1PG12.5)",
               {state.current_phi});
    write_group_contributions(state, lines);
    if (lines.finish() != 0) return 2;
  }
  const PhiParts parts = split_phi(state, state.modval);
  state.current_phi_meas = parts.measurement;
  state.current_phi_reg = parts.regularisation;
  // Makes sure a weight set exists before any better point is recorded, so that
  // `restore_regularisation_best` has something to put back. It comes after the scaling, so the
  // set includes the present factor.
  if (d.iregadj != 0 && !weights_saved(state)) save_weights(state);
  return 0;
}

bool better_regularisation_trial(const TrialRecord& trial, const TrialRecord& best) {
  const double accept = kalddata.phimaccept;
  // Until the best trial reaches the acceptance limit only measurement phi counts; after that a
  // trial must stay within the limit and lower the regularisation phi. With limit 105, a best of
  // 100 and 9 loses to 104 and 4 but not to 90 and 10.
  if (best.phi_meas > accept) return trial.phi_meas < best.phi_meas;
  return trial.phi_meas <= accept && trial.phi_reg < best.phi_reg;
}

bool keep_regularisation_best(DriverState& state) {
  const KaldData& d = kalddata;
  const PhiParts parts = split_phi(state, state.modval);
  state.current_phi_meas = parts.measurement;
  state.current_phi_reg = parts.regularisation;
  // The limit is built from the base target, not from `phimaccept`, so a target raised by FRACPHIM
  // does not loosen the test. Unlike the trial rule, a lower measurement phi wins here even when
  // the limit is already met.
  const bool best = parts.measurement < state.lowest_phi_meas ||
                    (parts.measurement <= state.base_phimlim * state.phimaccept_ratio &&
                     parts.regularisation < state.lowest_phi_reg);
  if (!best) return false;
  // Puts the old value in front and drops the oldest: 3, 4, 5 with 2 becomes 2, 3, 4. It has to
  // run before the lowest values are overwritten below.
  const auto shift = [](std::vector<double>& history, double old) {
    if (history.empty()) return;
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history.front() = old;
  };
  shift(state.lowest_phi_history, state.lowest_phi);
  shift(state.lowest_meas_history, state.lowest_phi_meas);
  shift(state.lowest_reg_history, state.lowest_phi_reg);
  state.lowest_phi = state.current_phi;
  state.lowest_phi_iteration = state.iteration_number;
  state.lowest_phi_meas = parts.measurement;
  state.lowest_phi_reg = parts.regularisation;
  state.lowest_phi_weight_factor = state.reg_weight_factor;
  if (d.iregadj != 0) save_weights(state);
  return true;
}

void restore_regularisation_best(DriverState& state) {
  KaldData& d = kalddata;
  if (state.regularisation_active == 0) return;
  state.current_phi_meas = state.lowest_phi_meas;
  state.current_phi_reg = state.lowest_phi_reg;
  // Without IREGADJ the weights keep the current factor; the two phi parts restored above remain
  // valid because the factor is divided out of them.
  if (d.iregadj == 0 || !weights_saved(state)) return;
  for (std::int32_t r = 1; r <= d.nxrow && at(r) < state.lowest_phi_weights.size(); ++r)
    d.owght(r) = state.lowest_phi_weights[at(r)];
}

bool regularisation_functions_close(const DriverState& state) {
  const double tolerance = kalddata.phiredstp;
  const auto close = [tolerance](const std::vector<double>& history, double current) {
    if (history.empty()) return false;
    for (const double h : history) {
      // A zero in the history cannot be divided by, so it matches only a present value of zero.
      if (h == 0.0) {
        if (current != 0.0) return false;
        continue;
      }
      // With tolerance 0.01 and a present value of 100, an earlier 100.5 passes and 102 fails. The
      // negated form makes NaN fail as well. One failing entry in either history is enough to keep
      // the run going.
      if (!(std::fabs(h - current) / h <= tolerance)) return false;
    }
    return true;
  };
  return close(state.lowest_meas_history, state.lowest_phi_meas) &&
         close(state.lowest_reg_history, state.lowest_phi_reg);
}

void apply_final_weights(DriverState& state) {
  KaldData& d = kalddata;
  if (state.regularisation_active == 0) return;
  if (d.iregadj == 0) {
    if (state.reg_weight_factor == 0.0) return;
    // Takes the regularisation rows from the present factor to that of the best point.
    // `reg_weight_factor` itself is not changed here, so a second call would apply the ratio
    // again.
    const double ratio = state.lowest_phi_weight_factor / state.reg_weight_factor;
    scale_regularisation_rows(state, ratio * ratio);
    return;
  }
  if (!weights_saved(state)) return;
  for (std::int32_t r = 1; r <= d.nxrow && at(r) < state.lowest_phi_weights.size(); ++r)
    d.owght(r) = state.lowest_phi_weights[at(r)];
}

void write_regularisation_end_notes(const DriverState& state) {
  const KaldData& d = kalddata;
  if (state.regularisation_active == 0 || d.noptmax == -1 || d.noptmax == -2 || d.noptmax == -3)
    return;
  // Judged by the current acceptance limit, which includes a FRACPHIM adjustment; the notes go to
  // the screen only.
  if (!(state.lowest_phi_meas > d.phimaccept)) return;
  DriverLines lines;
  lines.screen_text("    Target measurement objective function not achieved.");
  if (std::fabs(state.lowest_phi_weight_factor - d.wfmin) < 1.0e-5 * d.wfmin)
    lines.screen_text("    Consider reducing regularisation weight factor lower limit.");
}

std::int32_t write_regularisation_header(const DriverState& state) {
  const KaldData& d = kalddata;
  if (state.regularisation_active == 0) return 0;
  DriverLines lines;
  const PhiParts parts = split_phi(state, state.modval);
  lines.both("('    Current regularisation weight factor',T62,': ',1PG12.5)",
             {state.reg_weight_factor});
  lines.both("('    Current value of measurement objective function',T62,': ',1PG12.5)",
             {parts.measurement});
  lines.both("('    Current value of regularisation objective function',T62,': ',1PG12.5)",
             {parts.regularisation});
  if (d.iregadj != 0) {
    lines.both_text("    Note: regularisation objective function is not comparable between");
    lines.both_text("    iterations because of IREGADJ regularisation weights adjustment.");
  }
  lines.both_text("");
  lines.both_text("");
  return lines.finish();
}

std::int32_t write_original_weight_phis(const DriverState& state) {
  const KaldData& d = kalddata;
  if (state.regularisation_active == 0 || state.iteration_number < 2 || !group_targets_given())
    return 0;
  DriverLines lines;
  lines.record_text("");
  lines.record_text("    Measurement objective functions with original weights:-");
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (is_regularisation_group(state, g)) continue;
    // Dividing by the multiplier undoes the group scaling: a phi of 32 with multiplier 1.6 is
    // reported as 20.
    const double m =
        state.group_target_multiplier.contains(g) ? state.group_target_multiplier(g) : 1.0;
    lines.record("('    Measurement phi for observation group ',A,T62,': ',1PG12.5)",
                 {quoted(d.obgnme(g).view()), outputs_objective(state.modval, -g) / m});
  }
  return lines.finish();
}

std::vector<double> free_parameter_ranges(const std::vector<double>& column_ranges) {
  const KaldData& d = kalddata;
  std::vector<double> ranges;
  std::size_t column = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    const std::int32_t code = d.itrans(p);
    if (!owns_column(code)) continue;
    // Counts each owned column, free or not, so that ranges stay aligned: with the middle one of
    // three columns not free, ranges 1, 2, 3 give 1, 3. If the input is too short the result is
    // shorter too, and the solver call keeps 1.0 for the rest.
    ++column;
    if (is_free_code(code) && column <= column_ranges.size()) {
      ranges.push_back(column_ranges[column - 1]);
    }
  }
  return ranges;
}

}  // namespace kald

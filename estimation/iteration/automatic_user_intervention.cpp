/*
 * Decides after a lambda search whether one more parameter should be held and the search repeated,
 * and keeps a copy of the accepted pass so that a worse repeat can be undone. The driver and
 * optimisation state are condensed into facts, a test turns the facts into a decision, and the
 * loop at the end writes the decision's lines, saves, restores or searches again. Hold marks and
 * the pass counter live in the hold state, which outlasts the call, while the reference phi and
 * the rejection counts last for one call. The pass counter must be 0 on entry, because only pass 1
 * sets the reference phi.
 */
#include "automatic_user_intervention.h"

#include <array>
#include <cmath>

#include "kalddata.h"
#include "unit_table.h"

namespace kald {

namespace {

// Turns a one-based number into a vector index. A 0 wraps to a huge index, so callers exclude it
// or compare with the size first.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

// The position is the reason number, so end(8) prints the eighth text. Adding a text also means
// widening the range check in aui_reason_text.
constexpr std::array<std::string_view, 11> reason_texts = {
    "Difficulties encountered in calculating new parameters.",
    "Objective function less than AUIPHIRATSUF of starting phi.",
    "MAXAUI automatic user intervention iterations carried out.",
    "Unheld/unfrozen params with non-zero sensit. would not exceed AUINUMFREE.",
    "Maximum sensitivity of unheld and unfrozen parameters is zero.",
    "Max/min sens. ratio of unheld and unfrozen params less than AUISENSRAT.",
    "NAUINOACCEPT AUI iterations since phi improvement of AUIPHIRATACCEPT.",
    "Rest iteration for automatic user intervention.",
    "New/old objective function ratio less than NOAUIPHIRAT and/or PHIRATSUF.",
    "There are no free parameters left to hold.",
    "Measurement objective function less than target.",
};

// The tolerance is relative to the second argument: a limit of 10 accepts changes from 9.9999 to
// 10.0001.
bool same_within(double a, double b) { return std::abs(a - b) <= 1.0e-5 * std::abs(b); }

// The parameter whose change of the best trial reached its limit (`kinds` of the change-limit
// record), 0 when none did.
std::int32_t limited_parameter(const ChangeLimits& limits, std::initializer_list<std::size_t> kinds,
                               const std::array<double, 4>& limit) {
  std::int32_t chosen = 0;
  // Starting below zero lets the first change that reaches its limit win; the strict comparison
  // further down then keeps the earlier kind on a tie.
  double largest = -1.0;
  for (const std::size_t k : kinds) {
    // This also keeps a zero limit out of the division below.
    if (limits.parameter[k] == 0 || limit[k] <= 0.0) continue;
    // The recorded ratio is scaled by the factor first: a ratio of 20 with a factor of 0.5 is a
    // change of 10, which reaches a limit of 10.
    const double change = std::abs(limits.ratio[k] * limits.factor);
    if (!same_within(change, limit[k]) || change / limit[k] <= largest) continue;
    largest = change / limit[k];
    chosen = limits.parameter[k];
  }
  return chosen;
}

// Everything the driver keeps of an accepted pass.
struct AcceptedPass {
  KaldArray<double> pval;
  KaldArray<double> modval;
  LambdaSearchResult result;
  TrialRecord best;
  double lambda = 0.0;
  ChangeLimits limits;
  double previous_best_lambda = 0.0;
  bool have_previous_best = false;
  std::int32_t previous_raises = 0;
};

// An unallocated source leaves the target as it was, so older values stay there. Otherwise the
// target is resized when needed, with indices from 1.
void copy_values(KaldArray<double>& to, const KaldArray<double>& from) {
  if (!from.allocated()) return;
  if (!to.allocated() || to.size() != from.size()) {
    to.deallocate();
    to.allocate(1, from.size(), 0.0);
  }
  for (std::int32_t i = 1; i <= from.size(); ++i) to(i) = from(i);
}

// Must cover the same fields as restore; a field handled by only one of them would keep the value
// of a rejected pass after a restore.
void save(AcceptedPass& a, const DriverState& state, const OptimisationState& opt,
          const LambdaSearchResult& result) {
  copy_values(a.pval, kalddata.pval);
  copy_values(a.modval, state.modval);
  a.result = result;
  a.best.phi = opt.best_trial.phi;
  a.best.phi_meas = opt.best_trial.phi_meas;
  a.best.phi_reg = opt.best_trial.phi_reg;
  a.best.lambda = opt.best_trial.lambda;
  a.best.failed = opt.best_trial.failed;
  a.best.limits = opt.best_trial.limits;
  a.best.solution = opt.best_trial.solution;
  copy_values(a.best.pval, opt.best_trial.pval);
  copy_values(a.best.modval, opt.best_trial.modval);
  a.lambda = state.marquardt_lambda;
  a.limits = opt.previous_limits;
  a.previous_best_lambda = opt.previous_best_lambda;
  a.have_previous_best = opt.have_previous_best;
  a.previous_raises = opt.previous_raises;
}

// Puts back the parameters, model outputs, search result, best trial, lambda and lambda history
// together, so that the next iteration sees them as if the rejected passes had not run.
void restore(const AcceptedPass& a, DriverState& state, OptimisationState& opt,
             LambdaSearchResult& result) {
  copy_values(kalddata.pval, a.pval);
  copy_values(state.modval, a.modval);
  result = a.result;
  TrialRecord& best = opt.best_trial;
  best.phi = a.best.phi;
  best.phi_meas = a.best.phi_meas;
  best.phi_reg = a.best.phi_reg;
  best.lambda = a.best.lambda;
  best.failed = a.best.failed;
  best.limits = a.best.limits;
  best.solution = a.best.solution;
  copy_values(best.pval, a.best.pval);
  copy_values(best.modval, a.best.modval);
  state.marquardt_lambda = a.lambda;
  opt.previous_limits = a.limits;
  opt.previous_best_lambda = a.previous_best_lambda;
  opt.have_previous_best = a.have_previous_best;
  opt.previous_raises = a.previous_raises;
}

AuiFacts facts_of(const DriverState& state, const OptimisationState& opt,
                  const LambdaSearchResult& result) {
  const KaldData& d = kalddata;
  AuiFacts f;
  f.iteration = state.iteration_number;
  f.start_phi = result.starting_phi;
  f.best_phi = result.best_phi;
  f.best_meas_phi = opt.best_trial.phi_meas;
  f.ended_without_upgrade = result.ended_without_upgrade;
  f.measurement_ratio = d.kaldmode == 3 && d.regcontinue == 0;
  f.free.assign(static_cast<std::size_t>(std::max(0, d.npar)), false);
  for (std::int32_t p = 1; p <= d.npar; ++p) f.free[at(p)] = is_free_code(d.itrans(p));
  if (d.auiholdmaxchg == 1) {
    // The positions match the kinds of the change-limit record. Kinds 0 and 2 compete for the
    // factor-limited parameter, kind 2 against a limit of 1.0, and kind 1 alone gives the
    // relative-limited one.
    const std::array<double, 4> limit = {d.facparmax, d.relparmax, 1.0, 1.0};
    f.factor_limited = limited_parameter(opt.best_trial.limits, {0, 2}, limit);
    f.relative_limited = limited_parameter(opt.best_trial.limits, {1}, limit);
  }
  return f;
}

}  // namespace

std::string_view aui_reason_text(std::int32_t reason) {
  if (reason < 1 || reason > 11) return {};
  return reason_texts[at(reason)];
}

AuiDecision aui_test(HoldState& holds, AuiLoop& loop, const AuiFacts& f) {
  const KaldData& d = kalddata;
  AuiDecision out;
  const bool auid = text_equal(d.doaui.view(), "auid");
  // These cases return before the pass counter is raised, with action none, so nothing is written,
  // saved or restored.
  if (d.kaldmode == 2 || (d.kaldmode == 3 && !auid) || d.maxaui == 0 ||
      f.iteration < d.auistartopt || f.start_phi <= 0.0) {
    return out;
  }
  const std::int32_t k = ++holds.pass;
  bool rejection_written = false;
  // Builds the closing decision. From pass 2 on the accepted pass is restored; in pass 1 the
  // current state is still the only one. The leading blank line is left out after a rejection
  // message, which already brought its own.
  const auto end = [&](std::int32_t reason) {
    out.action = AuiAction::end;
    out.reason = reason;
    out.restore = k >= 2;
    if (!rejection_written) out.lines.emplace_back();
    out.lines.emplace_back(k == 1 ? "    No automatic user intervention attempted:-"
                                  : "    No more automatic user intervention iterations:-");
    out.lines.push_back("    " + std::string(aui_reason_text(reason)));
    out.lines.emplace_back();
    return out;
  };
  // Rest iterations are counted from the first hold: with a first hold in iteration 3 and
  // AUIRESTITN 3, iterations 5 and 8 rest. Only pass 1 is tested, so a started intervention is not
  // cut short here.
  if (k == 1 && holds.first_hold_iteration > 0 && d.auirestitn >= 2 &&
      (f.iteration - holds.first_hold_iteration + 1) % d.auirestitn == 0) {
    return end(8);
  }
  if (f.ended_without_upgrade) return end(1);
  // A phi this large ends the test with no reason and no lines, though the accepted pass is still
  // restored.
  if (f.best_phi > 1.0e299) {
    out.action = AuiAction::end;
    out.restore = k >= 2;
    return out;
  }
  const double start_ratio = f.best_phi / f.start_phi;
  const double compared = f.measurement_ratio ? f.best_meas_phi : f.best_phi;
  double ratio = 1.0;
  if (k == 1) {
    if (start_ratio <= d.noauiphirat || start_ratio <= d.phiratsuf) return end(9);
    // Pass 1 is the yardstick: later ratios are taken against its phi, and its own ratio is 1.
    loop.reference_phi = compared;
    loop.accepted_ratio = 1.0;
    out.save = true;
  } else {
    // A zero reference gives a ratio that no ordinary threshold reaches, so the pass is rejected
    // instead of dividing by zero.
    ratio = loop.reference_phi != 0.0 ? compared / loop.reference_phi : 1.0e300;
    if (start_ratio <= d.auiphiratsuf) return end(2);
    // Each acceptance tightens the next: with AUIPHIRATACCEPT 0.9 and an accepted ratio of 0.8,
    // the new ratio must be at most 0.72.
    double threshold = d.auiphirataccept * loop.accepted_ratio;
    if (auid) {
      // Under "auid" progress is measured from pass to pass, accepted or not: with 0.9 and a
      // previous ratio of 0.5, only a ratio below 0.45 resets the count. Acceptance itself then
      // needs merely a ratio no worse than the accepted one.
      if (d.auiphirataccept * holds.previous_ratio > start_ratio) {
        loop.no_improvement = 0;
      } else {
        ++loop.no_improvement;
      }
      holds.previous_ratio = start_ratio;
      threshold = loop.accepted_ratio;
    }
    out.lines.emplace_back();
    if (ratio <= threshold) {
      out.lines.emplace_back(
          "    Phi less than AUPHIRATACCEPT of accepted phi - new parameters "
          "accepted.");
      loop.rejections = 0;
      out.save = true;
    } else {
      out.lines.emplace_back(
          "    Phi greater than AUIPHIRATACCEPT of accepted phi - new params "
          "not accepted.");
      rejection_written = true;
      if (++loop.rejections >= d.nauinoaccept) return end(7);
      // The rejected ratio is dropped, so the assignment near the end leaves the accepted ratio
      // unchanged.
      ratio = loop.accepted_ratio;
    }
  }
  if (auid) {
    if (loop.no_improvement >= d.nauinoaccept) return end(7);
    if (f.measurement_ratio && d.phimlim >= f.best_meas_phi) return end(11);
  }
  // With MAXAUI 2, the tests of passes 1 and 2 may each start a repeat and the third test ends,
  // giving two repeats.
  if (k > d.maxaui) return end(3);

  // Candidates: free, unheld, with a sensitivity.
  const auto candidate = [&](std::int32_t p) {
    // The sensitivity vector has no size check of its own, so it must be at least as long as the
    // marks.
    return at(p) < f.free.size() && f.free[at(p)] && at(p) < holds.mark.size() &&
           holds.mark[at(p)] == 0 && holds.sensitivity[at(p)] > 0.0;
  };
  std::int32_t count = 0, most = 0, least = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!candidate(p)) continue;
    const double s = holds.sensitivity[at(p)];
    ++count;
    // Strict comparisons give ties to the lowest parameter number.
    if (most == 0 || s > holds.sensitivity[at(most)]) most = p;
    if (least == 0 || s < holds.sensitivity[at(least)]) least = p;
  }
  if (count < 2) return end(10);
  if (d.auinumfree >= count) return end(4);
  const double dmax = holds.sensitivity[at(most)];
  if (dmax == 0.0) return end(5);
  if (dmax / holds.sensitivity[at(least)] < d.auisensrat) return end(6);

  std::int32_t chosen = 0;
  // A parameter at its change limit is preferred, the factor-limited one first, but only if it is
  // insensitive enough: with a largest sensitivity of 100 and AUISENSRAT 10, a sensitivity of 4
  // qualifies (25) and 20 does not (5).
  for (const std::int32_t p : {f.factor_limited, f.relative_limited}) {
    if (chosen != 0 || p < 1 || p > d.npar || !candidate(p)) continue;
    const double s = holds.sensitivity[at(p)];
    if (s <= 0.0 || dmax / s >= d.auisensrat) chosen = p;
  }
  if (chosen == 0) chosen = auid ? most : least;
  // The mark is the pass number, which is at least 1, so a marked parameter is no longer a
  // candidate in later passes.
  holds.mark[at(chosen)] = k;
  if (holds.first_hold_iteration == 0) holds.first_hold_iteration = f.iteration;
  if (!rejection_written) out.lines.emplace_back();
  out.lines.emplace_back("    Automatic user intervention: repeating parameter upgrade process...");
  loop.accepted_ratio = ratio;
  out.action = AuiAction::repeat;
  out.hold = chosen;
  return out;
}

std::int32_t automatic_user_intervention(DriverState& state, OptimisationState& opt,
                                         LambdaSearchResult& result) {
  KaldData& d = kalddata;
  HoldState& holds = opt.holds;
  if (!holds.active) return 0;
  AuiLoop loop;
  AcceptedPass accepted;
  KaldArray<double> start_pval, start_modval;
  // Copied once before any repeat, so that each repeat starts from the same values whatever the
  // search does to the originals.
  copy_values(start_pval, opt.start_pval);
  copy_values(start_modval, opt.start_modval);
  for (;;) {
    const AuiDecision decision = aui_test(holds, loop, facts_of(state, opt, result));
    DriverLines lines;
    for (const std::string& line : decision.lines) lines.both_text(line);
    if (lines.finish() != 0) return 2;
    // Saving comes before restoring: a pass that is accepted and also ends the test is then
    // restored to itself, not replaced by the older one.
    if (decision.save) save(accepted, state, opt, result);
    if (decision.action != AuiAction::repeat) {
      if (decision.restore) restore(accepted, state, opt, result);
      return 0;
    }
    (void)kald_units().flush(d.irec);
    // The repeated pass starts again from the parameters and lambda of the iteration.
    copy_values(d.pval, start_pval);
    copy_values(state.modval, start_modval);
    state.marquardt_lambda = holds.start_lambda;
    holds.repeating = true;
    // A fresh result keeps flags of the previous pass, such as ended_without_upgrade, from
    // reaching the next test.
    result = LambdaSearchResult{};
    const std::int32_t f = lambda_search(state, opt, false, result);
    // Cleared before the failure check, so the flag does not stay set on an early return.
    holds.repeating = false;
    if (f != 0) return f;
    // The accepted pass is put back, but the termination code stays set for the caller.
    if (state.termination_code == 10) {
      restore(accepted, state, opt, result);
      return 0;
    }
    // A pass that found no upgrade ends the intervention; the run goes on from the accepted one.
    if (state.termination_code != 0 || result.repeat_iteration) {
      state.termination_code = 0;
      result.repeat_iteration = false;
      // The next test then ends with reason 1, and as its pass is at least 2 it restores the
      // accepted pass.
      result.ended_without_upgrade = true;
    }
  }
}

}  // namespace kald

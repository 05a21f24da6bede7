/*
 * Decides whether an estimation run should stop, and reports why. The tests after the initial run
 * and at the end of an iteration give a numeric code, with 0 meaning carry on; the report reads
 * its code from `state.termination_code`, which must be set before it is called. The texts come
 * from tables of edit layouts, where regularisation mode can override the general wording. The end
 * tests compare counters and the best-phi history in `DriverState`, so the small-change count and
 * the lowest phi have to be brought up to date for an iteration before its end tests run.
 */
#include "termination.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "case_name.h"
#include "edit_format.h"
#include "fixed_text.h"
#include "iteration_record.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "pareto_mode.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "unit_table.h"

namespace kald {

namespace {

// The setting that fills a termination text.
enum class Fill {
  none,
  phi_count,
  phiredstp,
  iteration_limit,
  nphinored,
  relparstp,
  nrelpar,
  phiabandon
};

// One termination code with up to two layout lines, each taking at most one setting. An empty
// `second` means the message has a single line. The layouts are Fortran-style formats, so a
// doubled apostrophe prints as one.
struct TerminationRow {
  std::int32_t code;
  std::int32_t noptmax;  // the NOPTMAX the row belongs to; 0 for any
  std::string_view first;
  Fill first_fill;
  std::string_view second;
  Fill second_fill;
};

// The texts of the estimation mode; the second line starts at position 27.
constexpr TerminationRow termination_rows[] = {
    {1, 0, "('the ',I2,' lowest phi''s are within a relative distance')", Fill::phi_count,
     "(T27,'of eachother of ',1PG9.3)", Fill::phiredstp},
    {2, 0, "('phi is zero')", Fill::none, "", Fill::none},
    {3, 0, "('optimisation iteration limit of',I4,' realized.')", Fill::iteration_limit, "",
     Fill::none},
    {4, 0, "('all parameters at their limits.')", Fill::none, "", Fill::none},
    {5, 0, "('phi gradient zero')", Fill::none, "", Fill::none},
    {6, 0, "('parameter update vector zero.')", Fill::none, "", Fill::none},
    {8, 0, "(I3,' optimisation iterations have elapsed since lowest')", Fill::nphinored,
     "(T27,'phi was achieved.')", Fill::none},
    {9, 0, "('relative parameter change less than ',1PG10.4)", Fill::relparstp,
     "(T27,'over',I3,' successive iterations.')", Fill::nrelpar},
    {10, 0, "('user-initiated termination.')", Fill::none, "", Fill::none},
    {11, -1, "('NOPTMAX supplied as -1 indicating that statistics')", Fill::none,
     "(T27,'for initial parameter set only are required.')", Fill::none},
    {11, -2, "('NOPTMAX supplied as -2 indicating that only the')", Fill::none,
     "(T27,'Jacobian for the initial parameter set is required.')", Fill::none},
    {14, 0, "('objective function less than PHISTOPTHRESH.')", Fill::none, "", Fill::none},
    {15, 0, "('objective function greater than PHIABANDON (',A,').')", Fill::phiabandon, "",
     Fill::none},
    {13, 0, "('measurement obj. fn. lower than PHIMLIM.')", Fill::none, "", Fill::none},
    {17, 0, "('too many model run failures.')", Fill::none, "", Fill::none},
    {21, 0, "('end of user-specified Pareto weights adjustment.')", Fill::none, "", Fill::none},
};

// The texts that regularisation mode words in its own way.
constexpr TerminationRow regularisation_rows[] = {
    {1, 0, "('the ',I2,' best measurement and regularisation functions ')", Fill::phi_count,
     "(T27,'are within a rel. distance of ',1PG9.3)", Fill::phiredstp},
    {8, 0, "(I3,' optimisation iterations have elapsed since best')", Fill::nphinored,
     "(T27,'result was achieved.')", Fill::none},
    {14, 0, "('measurement obj fn less than PHISTOPTHRESH.')", Fill::none, "", Fill::none},
    {15, 0, "('measurement obj fn greater than PHIABANDON (',A,').')", Fill::phiabandon, "",
     Fill::none},
};

// The PHIABANDON value of an iteration; 0 (no test) outside the stored range.
double phiabandon_of(std::int32_t iteration) {
  const KaldData& d = kalddata;
  return d.phiabandon.contains(iteration) ? d.phiabandon(iteration) : 0.0;
}

// Edits one layout with the setting that its `fill` names. An empty layout gives empty text before
// any setting is looked up, which is how rows without a second line work.
std::string filled(std::string_view layout, Fill fill, std::int32_t iteration) {
  const KaldData& d = kalddata;
  if (layout.empty()) return "";
  switch (fill) {
    case Fill::none:
      return edit_text(layout);
    case Fill::phi_count:
      // The lowest phi counts along with the `nphistp` earlier ones, so a setting of 3 prints as
      // 4.
      return edit_text(layout, {d.nphistp + 1});
    case Fill::phiredstp:
      return edit_text(layout, {d.phiredstp});
    case Fill::iteration_limit:
      // Negative NOPTMAX values select special runs, so they are shown as a limit of 0.
      return edit_text(layout, {std::max(d.noptmax, 0)});
    case Fill::nphinored:
      return edit_text(layout, {d.nphinored});
    case Fill::relparstp:
      return edit_text(layout, {d.relparstp});
    case Fill::nrelpar:
      return edit_text(layout, {d.nrelpar});
    case Fill::phiabandon: {
      // The number is edited to a fixed width of 13 first, then trimmed, so that no padding
      // appears inside the brackets of the message.
      const std::string value = edit_text("(1PG13.5)", {phiabandon_of(iteration)});
      return edit_text(layout, {std::string(trim_blanks(value))});
    }
  }
  return "";
}

// True when phi has reached the iteration's limit; a limit of zero or less switches the test off,
// and a NaN phi does not trigger it. A positive result also clears `lastrun` in the shared data,
// so this is not a pure query.
bool abandon(double phi, std::int32_t iteration) {
  const double limit = phiabandon_of(iteration);
  if (!(limit > 0.0) || !(phi >= limit)) return false;
  kalddata.lastrun = 0;
  return true;
}

// True when each remembered phi lies within the relative distance PHIREDSTP of the lowest one.
// With a tolerance of 0.005 and a lowest phi of 99.6, an entry of 100 passes (0.004) but 102 fails
// (about 0.024). An empty history never counts as close.
bool lowest_phis_close(const DriverState& state) {
  const double tolerance = kalddata.phiredstp;
  if (state.lowest_phi_history.empty()) return false;
  for (const double h : state.lowest_phi_history) {
    // A zero entry cannot be divided by; it matches only a lowest phi that is also zero.
    if (h == 0.0) {
      if (state.lowest_phi != 0.0) return false;
      continue;
    }
    // Written as a negated comparison so that a NaN counts as not close.
    if (!(std::abs((h - state.lowest_phi) / h) <= tolerance)) return false;
  }
  return true;
}

// The first test that holds decides the code, so the order sets which reason is reported when
// several apply. `switched` skips only the no-improvement and failed-runs tests; the iteration
// limit still applies.
std::int32_t end_code(DriverState& state, bool switched) {
  const KaldData& d = kalddata;
  const bool regularisation = state.regularisation_active != 0;
  const double phi = regularisation ? state.current_phi_meas : state.current_phi;
  // Pareto mode ends through its own weight schedule and threshold test.
  if (d.kaldmode == 4) return pareto_end_code(state);
  // Comes before the threshold test because a zero phi would also satisfy a PHISTOPTHRESH of 0 and
  // be reported as 14.
  if (d.kaldmode == 1 && phi == 0.0) return 2;
  if (phi <= d.phistopthresh) return 14;
  if (abandon(phi, state.iteration_number)) return 15;
  if (state.small_change_count >= d.nrelpar) return 9;
  if (regularisation) {
    if (d.phimlim > state.lowest_phi_meas && d.regcontinue == 0) return 13;
    if (regularisation_functions_close(state)) return 1;
  } else if (state.prediction_active != 0 && state.lowest_phi <= d.pd1) {
    // Once the lowest phi is within `pd1`, closeness is judged on predictions alone; above it,
    // predictive mode falls through to the phi comparison below.
    if (predictions_close(state)) return 12;
  } else if (lowest_phis_close(state)) {
    return 1;
  }
  if (!switched) {
    const std::int32_t nored = state.prediction_active != 0 ? d.nprednored : d.nphinored;
    // With the best result at iteration 4 and a setting of 3, the test first holds at iteration 7.
    if (state.iteration_number - state.lowest_phi_iteration >= nored) return 8;
    // Holds only if trials were run and none succeeded; an iteration without trials does not count
    // as run failure.
    if (state.successful_trials == 0 && state.failed_trials > 0) return 17;
  }
  // Tested last, so a more specific reason wins when it coincides with the final permitted
  // iteration.
  if (state.iteration_number >= d.noptmax) return 3;
  return 0;
}

}  // namespace

// Looks a code up in the regularisation rows first when that mode is set, then in the general
// ones, so codes without special wording still get a text. Code 11 has two rows, told apart by
// NOPTMAX. An unmatched code gives two empty lines.
TerminationText termination_text(std::int32_t code, std::int32_t iteration) {
  const std::int32_t noptmax = kalddata.noptmax;
  if (code == 22) return {pareto_threshold_text(), pareto_threshold_count_text()};
  if (kalddata.kaldmode == 3) {
    for (const TerminationRow& row : regularisation_rows) {
      if (row.code != code) continue;
      return {filled(row.first, row.first_fill, iteration),
              filled(row.second, row.second_fill, iteration)};
    }
  }
  for (const TerminationRow& row : termination_rows) {
    if (row.code != code || (row.noptmax != 0 && row.noptmax != noptmax)) continue;
    return {filled(row.first, row.first_fill, iteration),
            filled(row.second, row.second_fill, iteration)};
  }
  return {};
}

// Checks the initial parameter set, with 0 meaning that iterations may go on. Pareto mode is
// exempt. The zero test uses the total phi even under regularisation, whereas the threshold and
// abandon tests use the measurement phi there.
std::int32_t initial_run_tests(DriverState& state) {
  const KaldData& d = kalddata;
  state.rei_before_final = 0;
  if (d.kaldmode == 4) return 0;
  const double phi = state.regularisation_active != 0 ? state.current_phi_meas : state.current_phi;
  if (d.kaldmode != 2 && state.current_phi == 0.0 && d.noptmax > 0) return 2;
  if (phi <= d.phistopthresh && d.noptmax != -1 && d.noptmax != -2) return 14;
  if (abandon(phi, 0)) return 15;
  return 0;
}

// Counts successive iterations with a relative change below RELPARSTP. The comparison is strict,
// so a change equal to the setting resets the count, as does a NaN.
void count_small_change(DriverState& state, double change) {
  if (kalddata.relparstp > change) {
    ++state.small_change_count;
  } else {
    state.small_change_count = 0;
  }
}

// Records a new best result and returns whether there was one; regularisation and predictive modes
// use their own measures. An equal phi is no improvement, so `lowest_phi_iteration` stays put and
// the no-improvement count goes on.
bool keep_lowest_phi(DriverState& state) {
  if (state.regularisation_active != 0) return keep_regularisation_best(state);
  if (state.prediction_active != 0) return keep_extreme_prediction(state);
  if (!(state.current_phi < state.lowest_phi)) return false;
  auto& history = state.lowest_phi_history;
  if (!history.empty()) {
    // Shifts the history back one place, dropping the last entry, before the old lowest goes in
    // front. With history 5, 7, 9, lowest 4 and a new phi of 3, it becomes 4, 5, 7. Copying
    // backwards keeps the overlapping ranges from overwriting unread entries.
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history.front() = state.lowest_phi;
  }
  state.lowest_phi = state.current_phi;
  state.lowest_phi_iteration = state.iteration_number;
  return true;
}

// Asks for interim residuals before running the tests; `termination_report` withdraws that request
// for certain codes.
std::int32_t end_of_iteration_tests(DriverState& state, bool switched) {
  state.rei_before_final = 1;
  return end_code(state, switched);
}

// Writes the closing message and returns 0 if the caller has final work left, `driver_done` if the
// run is finished, or a failure flag.
std::int32_t termination_report(DriverState& state) {
  KaldData& d = kalddata;
  // Must precede the NOPTMAX checks below: a final-stop flag turns off the early return for -2,
  // while -3 is kept so that its results-file message is still reached.
  if (d.noptmax != -3 && d.ifinstopflag != 0) d.noptmax = 0;
  const std::int32_t code = state.termination_code;
  // Only the end-of-iteration tests ask for the residuals once more; a user stop keeps what the
  // iterations left.
  if (code == 4 || code == 5 || code == 6 || code == 11 || code == 31) state.rei_before_final = 0;
  TerminationText text =
      state.prediction_active != 0 ? predictive_termination_text(state, code) : TerminationText{};
  // Predictive wording takes precedence; codes it leaves blank fall back to the shared tables.
  if (text.first.empty() && text.second.empty())
    text = termination_text(code, state.iteration_number);
  state.termination_text = text.first;
  DriverLines lines;
  if (code == 31) {
    lines.both_text("");
    lines.both_text("");
    lines.both_text(" KALD run complete: all parameter sets processed.");
    lines.both("(' Total model calls: ',I6)", {modcal[1]});
  } else {
    lines.both_text("");
    lines.both_text("    Optimisation complete: " + std::string(trim_right(text.first)));
    if (!is_blank(text.second)) lines.both_text(" " + std::string(trim_right(text.second)));
    write_regularisation_end_notes(state);
    lines.both("('    Total model calls: ',I6)", {modcal[1]});
  }
  if (lines.finish() != 0) return 2;
  std::fflush(stdout);
  if (modcal[1] == 0) return driver_done;
  (void)kald_units().flush(d.irec);
  if (d.noptmax == -2) return driver_done;
  if (d.noptmax == -3) {
    lines.screen_text("");
    lines.screen_text(" Run results file " + std::string(d.run_results_file.trimmed()) +
                      " written ok.");
    return driver_done;
  }
  if (state.rei_before_final != 0 && d.kaldmode != 4) {
    if (std::int32_t f =
            write_interim_residuals(case_file(".rei"), state.iteration_number + 1, 0, state.modval);
        f != 0) {
      return f;
    }
  }
  return 0;
}

}  // namespace kald

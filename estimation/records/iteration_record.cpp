/*
 * Reports an optimisation iteration from its heading to the files saved at its end, with the
 * parameter changes and sensitivities in between. The functions draw on the shared `kalddata`, the
 * unit table and the `DriverState` passed in, and those that can fail return 0 or 2, a nonzero
 * value being handed straight up. Files that are not open are skipped without error. At the end of
 * an improved iteration the current values are copied to `pval_o` and `modval_o`, and after the
 * first iteration the normal matrix is kept as well.
 */
#include "iteration_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "file_opening.h"
#include "interim_residuals.h"
#include "jacobian_file.h"
#include "kalddata.h"
#include "matrix_writers.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "parameter_value_files.h"
#include "pareto_files.h"
#include "pareto_mode.h"
#include "phi_contributions.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "run_messages.h"
#include "run_record.h"
#include "unit_table.h"

namespace kald {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

// Codes 0 and 1 are the adjustable ones. A frozen parameter carries a code below -1000001 and so
// fails this test, although other loops here still count it.
bool adjustable_unfrozen(std::int32_t j) {
  return kalddata.itrans(j) == 0 || kalddata.itrans(j) == 1;
}

// Lines of a file other than the run record: a failed write reports message 10 with the file's
// name.
class FileLines {
 public:
  // Setting flenme() here lets message 10 name the right file; it is shared, so the latest
  // FileLines or file opening decides the name.
  explicit FileLines(int unit) : lines_(unit, 10) {
    flenme() = std::string(kald_units().name(unit));
  }
  RecordLines& operator*() { return lines_; }
  RecordLines* operator->() { return &lines_; }
  std::int32_t finish() const { return lines_.finish() == 0 ? 0 : 2; }

 private:
  RecordLines lines_;
};

// The solver in use picks the file: svdmode comes first, then icnd when LSQR is off, then ilsq
// when LSQR output is wanted. With LSQR on and lsqrwrite 0 the unit stays -1 and nothing is
// written.
std::int32_t solver_record_header(const DriverState& state) {
  const KaldData& d = kalddata;
  int unit = -1;
  if (d.svdmode != 0) {
    unit = d.isdf;
  } else if (d.lsqrmode == 0) {
    unit = d.icnd;
  } else if (d.lsqrwrite != 0) {
    unit = d.ilsq;
  }
  if (unit < 0 || !kald_units().is_open(unit)) return 0;
  FileLines out(unit);
  out->blank(2);
  out->text(" " + std::string(78, '-'));
  out->put("(' OPTIMISATION ITERATION NO.',T36,': ',I4)", {state.iteration_number});
  (void)kald_units().flush(unit);
  return out.finish();
}

// Write results are dropped on purpose of the casts to void, so a failure in these two lists does
// not stop the iteration.
void run_list_headers(const DriverState& state) {
  const KaldData& d = kalddata;
  UnitTable& units = kald_units();
  for (const auto& [unit, layout] :
       {std::pair{d.irmr, "(' OPTIMISATION ITERATION NO.',I3,' ----->')"},
        std::pair{d.ijrf, "(' OPTIMISATION ITERATION NO. ',I3,' ----->')"}}) {
    if (!units.is_open(unit)) continue;
    (void)units.write_line(unit, "");
    (void)units.write_line(unit, "");
    (void)units.write_layout(unit, layout, {state.iteration_number});
    (void)units.flush(unit);
  }
}

std::string_view precision_word() { return kalddata.precis == 1 ? "double" : "single"; }
std::string_view point_word() { return kalddata.nopnt == 1 ? "nopoint" : "point"; }

// Saves the current parameter values under `index`: the caller passes -1 for an improved set and
// the iteration number for a per-iteration copy.
std::int32_t save_parameters(std::int32_t index) {
  KaldData& d = kalddata;
  const auto n = d.npar;
  int flag = 0;
  prmsav_(flag, n, first(d.apar, n), first(d.pval, n), d.cline.span(), precision_word(),
          point_word(), first(d.scale, n), first(d.offset, n), index, 0, 0);
  return flag == 0 ? 0 : 2;
}

std::int32_t save_parameters_with_outputs(const KaldArray<double>& outputs) {
  KaldData& d = kalddata;
  const auto n = d.npar;
  int flag = 0;
  // Outputs are turned back from their rotated form first, so the file shows them as the model
  // gives them. The count passed is nobs, not nxrow, which leaves out rows beyond the
  // observations.
  const KaldArray<double> model_outputs = unrotated_rows(outputs);
  prmobssav_(flag, n, first(d.apar, n), first(d.pval, n), d.cline.span(), precision_word(),
             point_word(), first(d.scale, n), first(d.offset, n), d.nobs, first(d.aobs, d.nobs),
             first(model_outputs, d.nobs), -1);
  return flag == 0 ? 0 : 2;
}

// The Jacobian of the iteration to `name`; frozen parameters are named as the adjustable
// parameters they are, and covariance groups are written as the model gives them, as in the
// file of the first iteration.
std::int32_t save_jacobian(const std::string& name, const KaldArray<double>& outputs) {
  KaldData& d = kalddata;
  flenme() = name;
  int flag = 0;
  ffopen_(flag, -d.irsf, "w", name, 6, d.cline.span());
  if (flag != 0) return 2;
  std::vector<int> codes(static_cast<std::size_t>(std::max(0, d.npar)));
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    // Adding 2000000 undoes the freezing offset: -2000000 becomes 0 and -1999999 becomes 1. Codes
    // from -1000001 upwards pass unchanged. The change is made in a copy, so itrans keeps its
    // frozen state.
    const std::int32_t code = d.itrans(j);
    codes[static_cast<std::size_t>(j - 1)] = code < -1000001 ? code + 2000000 : code;
  }
  const bool rotated = d.numcov > 0;
  // Without covariance groups d.x needs no turning back and is passed to the writer directly; the
  // empty matrix is then just a placeholder.
  const KaldMatrix<double> unrotated = rotated ? unrotated_jacobian(d.x) : KaldMatrix<double>{};
  const KaldArray<double> model_outputs = unrotated_rows(outputs);
  const KaldArray<double> observed = unrotated_rows(d.oval);
  jcowrite_(d.npar, d.nespar, d.nxrow, d.irsf, rotated ? unrotated : d.x, codes,
            first(d.apar, d.npar), first(d.aobs, d.nxrow), first(model_outputs, d.nxrow),
            first(observed, d.nxrow), first(d.pval, d.npar), first(d.scale, d.npar),
            first(d.offset, d.npar));
  return 0;
}

}  // namespace

// Writes the opening of an iteration to screen and run record, and adds an entry to the objective
// history. `lines.finish()` is checked before the helpers that can fail, so an earlier failed
// write ends the function before they add more output.
std::int32_t write_iteration_header(DriverState& state) {
  const KaldData& d = kalddata;
  DriverLines lines;
  lines.both_text("");
  lines.both_text("");
  lines.both("(' OPTIMISATION ITERATION NO.',T36,': ',A)",
             {record_text::left_int(state.iteration_number, 12)});
  if (lines.finish() != 0) return 2;
  if (std::int32_t f = solver_record_header(state); f != 0) return f;
  run_list_headers(state);
  if (!d.reference_text.blank()) {
    lines.screen("('    User run reference text',T36,': ',A)", {quoted(d.reference_text.view())});
  }
  // On iteration 1 with p1start set, the count shown is 1, whatever modcal[1] holds.
  const std::int32_t calls = d.p1start != 0 && state.iteration_number == 1 ? 1 : modcal[1];
  lines.both("('    Model calls so far',T36,': ',A)", {record_text::left_int(calls, 12)});
  // In this mode the schedule step is handed the state before the starting phi is printed from it.
  if (d.kaldmode == 4) {
    if (lines.finish() != 0) return 2;
    if (std::int32_t f = pareto_schedule_step(state); f != 0) return f;
  }
  // One phi line is enough when there is nothing to break down: at most one group, no prior
  // information and no predictive analysis. With three groups, for example, the long form adds the
  // contributions per group.
  const bool short_form = d.nobsgp <= 1 && d.nprior == 0 && d.kaldmode != 2;
  if (short_form) {
    lines.both("('    Starting phi for this iteration: ',1PG12.5)", {state.current_phi});
  } else {
    if (lines.finish() != 0) return 2;
    if (std::int32_t f = write_regularisation_header(state); f != 0) return f;
    lines.both("('    Starting phi for this iteration',T62,': ',1PG12.5)", {state.current_phi});
    write_starting_noise_line(state, lines);
    write_group_contributions(state, lines);
  }
  note_group_phis(state);
  write_extreme_prediction_lines(state, lines);
  if (lines.finish() != 0) return 2;
  if (std::int32_t f = write_original_weight_phis(state); f != 0) return f;
  (void)kald_units().flush(d.irec);
  std::fflush(stdout);
  // The prior-information share of phi, 0 when there is no prior information; the history lists it
  // apart from the rest.
  const double prior = d.nprior > 0 ? outputs_objective(state.modval, 4) : 0.0;
  // The starting phi of iteration n is the result of iteration n - 1, so the heading of iteration
  // 1 writes history entry 0.
  return write_objective_history(state.iteration_number - 1, state.current_phi, prior);
}

// Writes the heading above the rows of write_sensitivity_line; the column stops T20, T35 and T52
// must match the ones used there.
std::int32_t write_sensitivity_header(const DriverState& state, bool glued) {
  const KaldData& d = kalddata;
  if (!kald_units().is_open(d.isns)) return 0;
  FileLines out(d.isns);
  out->blank(2);
  out->put("(' OPTIMISATION ITERATION NO.',I3,' ----->')", {state.iteration_number});
  if (glued) {
    out->text(" Note that sensitivities for parameters glued to their bounds may be in error.");
  }
  out->put("(' Parameter name',T20,'Group',T35,'Current value',T52,'Sensitivity')");
  return out.finish();
}

// An index outside the parameter names is skipped and reported as success. A parameter whose group
// number has no name gets a default Text12 in the group column.
std::int32_t write_sensitivity_line(std::int32_t j, double sensitivity) {
  const KaldData& d = kalddata;
  if (!kald_units().is_open(d.isns) || !d.apar.contains(j)) return 0;
  const std::int32_t g = d.ipargp(j);
  const Text12 group = d.pargnme.contains(g) ? d.pargnme(g) : Text12();
  FileLines out(d.isns);
  out->put("(T4,A12,T20,A12,T35,1PG13.6,T52,1PG13.6)", {d.apar(j), group, d.pval(j), sensitivity});
  return out.finish();
}

// The flush hands the line over at once instead of leaving it buffered while the upgrades are
// tested.
void announce_upgrade_testing() {
  rmr_text("");
  rmr_text(" Testing parameter upgrades .....");
  (void)kald_units().flush(kalddata.irmr);
}

// Opens the file, and leaves closing it to reiwrite_. With as_given 0 the heading names label - 1.
// The weight-adjustment flag is passed as 0, so that note does not appear in the heading.
std::int32_t write_interim_residuals(const std::string& name, std::int32_t label, int as_given,
                                     const KaldArray<double>& outputs) {
  KaldData& d = kalddata;
  flenme() = name;
  int flag = 0;
  ffopen_(flag, d.ignf, "w", name, 6, d.cline.span());
  if (flag != 0) return 2;
  // Keeps the covariance spans at least one element long; reiwrite_ still gets the true numcov and
  // reads none of them when it is 0.
  const std::int32_t covariance_count = std::max(1, d.numcov);
  // Predictive analysis leaves its prediction (the last observation) out.
  const int prediction = d.kaldmode == 2 ? 1 : 0;
  reiwrite_(flag, d.ignf, label, 0, d.nxrow, prediction, d.nobs, d.nobsgp, d.numcov,
            first(d.owght, d.nxrow), first(d.nobgnm, d.nxrow), first(d.nobscov, covariance_count),
            first(d.aobs, d.nxrow), first(d.oval, d.nxrow), first(outputs, d.nxrow),
            first(d.obgnme, d.nobsgp), first(d.covgp, covariance_count), as_given);
  if (flag == 0) return 0;
  stperr_(10, 1, "", 0, "", d.cline.span());
  return 2;
}

// Finds the largest changes from p to q, with p as the base of the ratios, and the parameter
// behind each. Frozen and non-adjustable parameters are passed over, as are those missing from
// either array.
ParameterChanges largest_parameter_changes(const KaldArray<double>& p, const KaldArray<double>& q) {
  const KaldData& d = kalddata;
  ParameterChanges c;
  // Starting at -1 lets a change of exactly 0 still be recorded with its parameter. If no
  // parameter qualifies, -1 remains and write_largest_changes shows it as 0.
  c.relative = c.relative_limited = c.factor = -1.0;
  std::fill(std::begin(c.absolute), std::end(c.absolute), -1.0);
  const auto keep = [](double value, std::int32_t j, double& largest, std::int32_t& which) {
    // The strict comparison means that the first of several equal changes is the one named.
    if (value > largest) {
      largest = value;
      which = j;
    }
  };
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    if (!adjustable_unfrozen(j) || !p.contains(j) || !q.contains(j)) continue;
    const double pj = p(j);
    const double qj = q(j);
    // Going from 2 to 3 gives 0.5. A zero base allows no ratio, so it gives 0 when the value stays
    // zero and 1.0e30 otherwise.
    const double relative = pj == 0.0 ? (qj == 0.0 ? 0.0 : 1.0e30) : std::abs((pj - qj) / pj);
    keep(relative, j, c.relative, c.relative_parameter);
    // The limit code sorts the parameters: 0 is relative-limited, 1 factor-limited, and -1 to -10
    // pick an absolute limit.
    const std::int32_t limit = d.parchglim(j);
    if (limit == 0) keep(relative, j, c.relative_limited, c.relative_limited_parameter);
    if (limit == 0) continue;
    double factor = 0.0;
    if (pj == 0.0) {
      factor = qj == 0.0 ? 1.0 : 1.0e30;
    } else {
      factor = qj / pj;
      // Ratios below 1 are inverted so that a decrease counts like an increase: 4 to 1 gives 0.25
      // and is kept as 4. A new value of zero has no inverse and gives 1.0e30.
      if (std::abs(factor) < 1.0) factor = factor == 0.0 ? 1.0e30 : 1.0 / std::abs(factor);
    }
    keep(factor, j, c.factor, c.factor_parameter);
    if (limit < 0 && limit >= -10) {
      // Limit -3 goes to slot 2, which is later printed as "absolute(3)".
      const std::size_t n = static_cast<std::size_t>(-limit - 1);
      keep(std::abs(pj - qj), j, c.absolute[n], c.absolute_parameter[n]);
    }
  }
  return c;
}

// Chooses the lines by the kinds of limit in use: the relative change alone without factor-limited
// parameters, factor and overall relative change without relative-limited ones, and all three when
// both kinds occur.
std::int32_t write_largest_changes(const ParameterChanges& c) {
  const KaldData& d = kalddata;
  bool factor_limited = false;
  bool relative_limited = false;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    // Skips codes -1000001 to -1 but lets frozen parameters through, so the choice of lines does
    // not change when a parameter is frozen.
    if (d.itrans(j) < 0 && d.itrans(j) >= -1000001) continue;
    if (d.parchglim(j) == 1) factor_limited = true;
    if (d.parchglim(j) == 0) relative_limited = true;
  }
  // Index 0, meaning that no parameter was found, gives a pair of empty quotes.
  const auto name = [&](std::int32_t j) {
    return d.apar.contains(j) ? quoted(d.apar(j).view()) : std::string("\"\"");
  };
  const auto value = [](double v) { return std::max(v, 0.0); };
  DriverLines lines;
  const std::string_view tail = ",1PG10.4,' [',A,']')";
  const auto put = [&](std::string_view text, double v, std::int32_t j) {
    // The text becomes a quoted literal inside the layout, so it must not contain an apostrophe,
    // which would end the literal early.
    lines.both("('    " + std::string(text) + "'" + std::string(tail), {value(v), name(j)});
  };
  if (!factor_limited) {
    put("Maximum relative change: ", c.relative, c.relative_parameter);
  } else if (!relative_limited) {
    put("Maximum   factor change: ", c.factor, c.factor_parameter);
    put("Maximum relative change: ", c.relative, c.relative_parameter);
  } else {
    put("Maximum   factor change (  factor-limited params): ", c.factor, c.factor_parameter);
    put("Maximum relative change (relative-limited params): ", c.relative_limited,
        c.relative_limited_parameter);
    put("Maximum relative change (      all        params): ", c.relative, c.relative_parameter);
  }
  for (int n = 0; n < 10; ++n) {
    // Parameter 0 marks an absolute limit that no parameter used, and its line is left out.
    if (c.absolute_parameter[n] == 0) continue;
    put("Maximum absolute(" + std::to_string(n + 1) + ") change: ", c.absolute[n],
        c.absolute_parameter[n]);
  }
  if (lines.finish() != 0) return 2;
  (void)kald_units().flush(d.irec);
  return 0;
}

// Saves what the iteration produced. Improved values become the optimised ones before any file is
// written; the numbered copies follow whether or not phi improved. The first failure returns at
// once, so later files are then not written.
std::int32_t write_end_of_iteration_files(DriverState& state, bool improved) {
  KaldData& d = kalddata;
  const std::int32_t n = state.iteration_number;
  if (improved) {
    for (std::int32_t j = 1; j <= d.npar; ++j) d.pval_o(j) = d.pval(j);
    for (std::int32_t i = 1; i <= d.nxrow; ++i) d.modval_o(i) = state.modval(i);
    if (d.kaldmode != 4) {
      if (std::int32_t f = save_parameters(-1); f != 0) return f;
      if (d.parsaveobs != 0) {
        if (std::int32_t f = save_parameters_with_outputs(state.modval); f != 0) return f;
      }
    }
  }
  if (d.parsaveitn == 1) {
    if (std::int32_t f = save_parameters(n); f != 0) return f;
  }
  if (d.irei != 0) {
    const std::string name = case_file(".rei." + std::to_string(n));
    if (std::int32_t f = write_interim_residuals(name, n, 1, state.modval); f != 0) return f;
  }
  // Iteration 1 is excluded, so neither the normal matrix nor the plain ".jco" file is renewed
  // here on its account. `jco_written` is set after the save has succeeded.
  if (improved && n != 1) {
    keep_normal_matrix(state);
    if (d.jcosave == 1) {
      if (std::int32_t f = save_jacobian(case_file(".jco"), state.modval); f != 0) return f;
      state.jco_written = 1;
    }
  }
  if (d.jcosave == 1 && d.ijco != 0) {
    const std::string name = case_file(".jco." + std::to_string(n));
    if (std::int32_t f = save_jacobian(name, state.modval); f != 0) return f;
  }
  // The iteration set is written before the threshold test, so it is on record whatever the test
  // decides.
  if (d.kaldmode == 4) {
    if (std::int32_t f = write_pareto_iteration_set(state); f != 0) return f;
    pareto_threshold_test(state);
  }
  return 0;
}

// Both the switch and a non-blank output name are required; the two history writers below
// otherwise return 0 without writing.
bool history_files_requested() { return kalddata.jup_par_files != 0 && !kalddata.j_outnam.blank(); }

std::int32_t write_parameter_history(std::int32_t count) {
  const KaldData& d = kalddata;
  if (!history_files_requested() || !kald_units().is_open(d.j_pe)) return 0;
  std::string line = "    " + edit_text("(I5)", {count}) + "   ";
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    // Frozen parameters keep their column, so a column stands for the same parameter on every line
    // even when some are frozen in between.
    if (d.itrans(j) < 0 && d.itrans(j) >= -1000001) continue;
    line += edit_text("(1PG14.7)", {d.pval(j)}) + " ";
  }
  line += ' ';
  FileLines out(d.j_pe);
  out->text(line);
  return out.finish();
}

// Splits phi into its parts: with phi 10 and prior 3 the line shows 7, 3 and 10.
std::int32_t write_objective_history(std::int32_t count, double phi, double prior) {
  const KaldData& d = kalddata;
  if (!history_files_requested() || !kald_units().is_open(d.j_ss)) return 0;
  FileLines out(d.j_ss);
  out->put("(1X,I10,10X,1PG14.7,15X,1PG14.7,15X,1PG14.7)", {count, phi - prior, prior, phi});
  return out.finish();
}

// Forms J^T Q J from the current Jacobian and the squared weights in owght, and keeps it in the
// state. The early returns leave the previously saved matrix untouched, because it is replaced
// only after the columns have been gathered.
void keep_normal_matrix(DriverState& state) {
  const KaldData& d = kalddata;
  const std::int32_t n = d.nespar;
  const std::int32_t rows = d.nxrow;
  if (n < 1 || rows < 1) return;
  std::vector<double> columns(static_cast<std::size_t>(n) * static_cast<std::size_t>(rows), 0.0);
  // Column-major index into the dense copy: with 5 rows, row 2 of column 3 lies at 1 + 2 * 5 = 11.
  const auto at = [rows](std::int32_t r, std::int32_t c) {
    return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(c - 1) * rows;
  };
  // A compressed Jacobian is unpacked column by column through get_vector_; otherwise d.x is
  // copied, provided it is large enough. Both ways fill the same dense layout, so the sums below
  // need no second version.
  if (d.maxcompdim > 1) {
    KaldArray<double> column;
    if (!column.allocate(1, rows, 0.0)) return;
    for (std::int32_t c = 1; c <= n; ++c) {
      get_vector_(d.ncompdim, rows, d.xc, d.ixc, column, c);
      for (std::int32_t r = 1; r <= rows; ++r) columns[at(r, c)] = column(r);
    }
  } else {
    if (d.x.rows() < rows || d.x.cols() < n) return;
    for (std::int32_t c = 1; c <= n; ++c) {
      for (std::int32_t r = 1; r <= rows; ++r) columns[at(r, c)] = d.x(r, c);
    }
  }
  state.saved_normal.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) {
    // The product is symmetric, so j starts at i and each sum is stored in both places: for n = 2,
    // three sums fill the four elements.
    for (std::int32_t j = i; j <= n; ++j) {
      double sum = 0.0;
      for (std::int32_t r = 1; r <= rows; ++r) {
        sum += d.owght(r) * columns[at(r, i)] * columns[at(r, j)];
      }
      state.saved_normal[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n] =
          sum;
      state.saved_normal[static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(i - 1) * n] =
          sum;
    }
  }
}

}  // namespace kald

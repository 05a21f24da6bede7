/*
 * Brings an estimation to its starting point: the outputs, objective function and record of the
 * initial parameter values. `make_initial_runs` takes the outputs from a base run's Jacobian file,
 * a run results file or a model run, and all three leave them in `state.modval`. That array is
 * then rotated for the covariance groups, completed with its prior rows by
 * `compute_objective_function`, and kept as the best set so far. With NOPTMAX at -3 a suite of
 * parameter value files is run instead, and the program ends after it. The order of steps matters,
 * since run results files take the outputs before rotation and the objective function takes them
 * after.
 */
#include "initial_runs.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "build_variant.h"
#include "case_name.h"
#include "covariance_rotation.h"
#include "derivative_runs.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "objective_function.h"
#include "observation_rereferencing.h"
#include "parameter_value_files.h"
#include "pareto_files.h"
#include "pareto_mode.h"
#include "predictive_mode.h"
#include "run_messages.h"
#include "run_results_file.h"
#include "run_results_reader.h"
#include "svd_assist_mode.h"
#include "unit_table.h"
#include "upgrade_solution.h"

namespace kald {

namespace {

// A failed run as the run results file records it and as the report shows it.
constexpr double failed_output = static_cast<double>(-1.11e35f);
// A float literal widened to double is not equal to the double literal of the same digits, so a
// test for equality has to use these constants.
constexpr double failed_phi = static_cast<double>(-1.1e35f);

// The length is cut to the size of the array, and a negative `n` gives an empty span, so the view
// cannot reach past the data.
template <typename T>
std::span<T> first_mutable(KaldArray<T>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(0, std::min(n, a.size())))};
}

// `mode` selects the sum: 1 for the whole objective function, -g for observation group g, and -999
// for prior information outside the groups. The values come from `state.modval`, so rotation and
// prior rows must be complete before the call.
double objective(const DriverState& state, int mode, double* second = nullptr) {
  const KaldData& d = kalddata;
  double phi = 0.0;
  double phi2 = 0.0;
  objclc_(mode, phi, d.nxrow, d.nprior, d.nobs, first(state.modval, d.nxrow),
          first(d.oval, d.nxrow), first(d.owght, d.nxrow), first(d.nobgnm, d.nxrow), d.nobsgp, {},
          phi2);
  if (second != nullptr) *second = phi2;
  return phi;
}

// True when a list of contributions would add nothing to the total: no prior information and at
// most one group. In mode 2 a second group is allowed as well.
bool short_form() {
  const KaldData& d = kalddata;
  return d.nprior == 0 && (d.nobsgp <= 1 || (d.kaldmode == 2 && d.nobsgp == 2));
}

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

std::string counted_runs(std::int32_t n) {
  return "Running model " + std::to_string(n) + (n == 1 ? " time...." : " times....");
}

// With `/p1`: the runs of the first Jacobian, stored after its observation re-referencing runs
// (if any) as runs 1.. of the batch by the derivative-run former; the number stored.
std::int32_t store_first_jacobian_runs(DriverState& state, std::int32_t& stored) {
  KaldData& d = kalddata;
  stored = 0;
  if (d.irefobs != 0) {
    const ReferenceRuns references = reference_run_table();
    if (store_reference_runs(state, references) != 0) return 1;
    // `stored` is a running count, and the derivative runs go on from it: after 4 reference runs,
    // the first derivative run is number 5 of the batch.
    stored = references.count();
  }
  KaldArray<double> parset;
  KaldArray<double> base_outputs;
  KaldArray<double> column;
  KaldArray<double> work;
  KaldArray<double> previous_column;
  KaldArray<std::int32_t> run_codes;
  KaldArray<std::int32_t> lower_limit_flags;
  const std::int32_t nobs = std::max(1, d.nobs);
  parset.allocate(1, std::max(1, d.npar), 0.0);
  // No model outputs exist yet, because the initial run goes into this same batch. The arrays
  // therefore start at zero; only the parameter sets of the runs are being prepared.
  for (KaldArray<double>* a : {&base_outputs, &column, &work, &previous_column}) {
    a->allocate(1, nobs, 0.0);
  }
  run_codes.allocate(1, std::max(1, state.batch_capacity), 0);
  lower_limit_flags.allocate(1, std::max(1, d.npargp), 0);
  // The derivative code receives a copy of the limit flags, so preparing these runs leaves
  // `increment_bound` as it was. Group g stands at index g - 1 there.
  for (std::int32_t g = 1; g <= d.npargp; ++g) {
    lower_limit_flags(g) = state.increment_bound[static_cast<std::size_t>(g - 1)];
  }
  const int method = state.derivative_state == 3 ? 3 : 2;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    // These parameters get no derivative runs and use up no run numbers.
    if (d.itrans(j) < 0 || d.scale(j) < -1.0e35) continue;
    int flag = 0;
    int done = 0;
    std::int32_t split_switch = 0;
    derclc_(flag, 0, method, j, d.npar, d.nobs, d.precis, d.nopnt, d.pval, d.parlbnd, d.parubnd,
            d.itrans, d.scale, d.offset, d.ipargp, parset, state.templates.tplwidth,
            state.templates.tplword, d.apar, lower_limit_flags, base_outputs, column, work,
            d.cline.span(), stored, 1, run_codes, done, previous_column, split_switch,
            state.parameters, state.observations);
    if (flag != 0) return 1;
  }
  return 0;
}

// The initial run as the last run of one batch (after the first Jacobian's runs with `/p1`),
// read back into the current values.
std::int32_t run_initial_parameters(DriverState& state) {
  std::int32_t derivative_runs = 0;
  if (kalddata.p1start != 0 && store_first_jacobian_runs(state, derivative_runs) != 0) return 1;
  // The initial run takes the last place: after 12 stored runs it is number 13, without `/p1` it
  // is number 1. The same number is used to store it, to size the batch and to read it back.
  state.batch_run_count = derivative_runs + 1;
  if (store_run(state, state.batch_run_count, kalddata.pval) != 0) return 1;
  DriverLines lines;
  lines.screen_text("");
  lines.screen_text("    " + counted_runs(state.batch_run_count));
  rmr_text("");
  rmr_text(" " + counted_runs(state.batch_run_count));
  std::fflush(stdout);
  bool stop_two = false;
  const std::int32_t flag =
      run_batch(state, state.batch_run_count, 0, stop_two, state.batch_run_count);
  // A stop also arrives here as a nonzero flag, so nothing is read back from an unfinished batch.
  if (flag != 0) return flag;
  // An orderly stop before any result ends the run without error.
  if (stop_two) return driver_done;
  return retrieve_run(state, state.batch_run_count);
}

// The outputs of the first matching record of the `/ii` run results file.
std::int32_t read_initial_outputs(DriverState& state) {
  const KaldData& d = kalddata;
  std::fputs("\n    Reading outcomes of initial model run from RRF file...\n", stdout);
  std::int32_t flag = 0;
  read_rrf_obs_(flag, d.npar, d.nobs, d.apar, d.pval, d.aobs, state.modval,
                d.rrffirstfile.trimmed());
  // The caller needs only success or failure, so the reader's different flags are all turned into
  // 1.
  return flag == 0 ? 0 : 1;
}

// Must build names exactly as the entry did when it checked that the files exist: base "run" and
// index 7 give run7.par.
std::string parameter_value_file(std::int32_t index) {
  return std::string(kalddata.parfilebase.trimmed()) + std::to_string(index) + ".par";
}

// One run of a parameter value file, read back from the register: recorded, reported and
// followed by the stop test.
std::int32_t finish_file_run(DriverState& state, std::int32_t k, std::int32_t index) {
  KaldData& d = kalddata;
  if (retrieve_run(state, k) != 0) return 1;
  // An output far below any model value, under -1.0e200, marks a run that failed; looking at the
  // first one is enough. All outputs are then replaced by `failed_output`, so the results file
  // shows one uniform mark.
  const bool failed = d.nobs >= 1 && state.modval(1) < -1.0e200;
  if (failed) {
    for (std::int32_t i = 1; i <= d.nobs; ++i) state.modval(i) = failed_output;
  }
  // Counts on across packets and does not restart with each one as the run number `k` does.
  ++state.rrf_record_index;
  const std::string name = parameter_value_file(index);
  // Written before the rotation below, so the file holds the outputs as the model gave them.
  if (write_rrf_record(state.rrf_record_index, "file " + quoted(name), d.pval, state.modval) != 0) {
    return 2;
  }
  // Covariance groups are compared in the rotated space of their matrices, as in every run.
  if (!failed) rotate_covariance_outputs(state.modval);
  if (compute_objective_function(state, failed) != 0) return 2;
  if (is_mpi_build() &&
      write_rrf_objectives(state.modval, failed ? failed_phi : state.current_phi,
                           {state.group_phi.data(), static_cast<std::size_t>(d.nobsgp)}) != 0) {
    return 2;
  }
  DriverLines lines;
  lines.both_text("");
  lines.both_text("");
  lines.both_text(" Objective function details for parameters read from parameter value file --->");
  lines.both_text(" File = " + quoted(name));
  lines.both_text("");
  if (lines.finish() != 0) return 2;
  if (report_objective_function(state, failed) != 0) return 2;
  // Tested only after the run has been recorded and reported, so a stop loses no finished report.
  // The later runs of the packet are left out, and `driver_done` makes this an ordinary end and
  // not a failure.
  if (sstop == 1 || sstop == 2) {
    lines.both_text("");
    lines.both_text(" KALD execution has been stopped: user initiated termination.");
    return lines.finish() != 0 ? 2 : driver_done;
  }
  (void)kald_units().flush(d.irrf);
  return 0;
}

// The runs of the parameter value files, packet by packet, and the end of the run.
std::int32_t run_parameter_value_files(DriverState& state) {
  KaldData& d = kalddata;
  // At least 1, since a step of zero would never move the loop on. Files 1 to 10 with a packet
  // size of 4 give the packets 1 to 4, 5 to 8 and 9 to 10.
  const std::int32_t size = std::max(1, d.packetsize);
  std::int32_t packet = 0;
  for (std::int32_t start = d.parfile_start; start <= d.parfile_end; start += size) {
    const std::int32_t last = std::min(d.parfile_end, start + size - 1);
    ++packet;
    std::fputs(("\n Parallel run packet number " + std::to_string(packet) + "----->\n").c_str(),
               stdout);
    rmr_text("");
    rmr_text(" Parallel run packet number " + std::to_string(packet) + "----->");
    std::int32_t k = 0;
    for (std::int32_t index = start; index <= last; ++index) {
      int flag = 0;
      read_parval_file_(flag, parameter_value_file(index));
      if (flag != 0) return 1;
      // Each set is stored before the next file is read, because all of them pass through the one
      // array `pval`.
      if (store_run(state, ++k, d.pval) != 0) return 1;
    }
    std::fflush(stdout);
    bool stop_two = false;
    std::int32_t flag = run_batch(state, k, 0, stop_two);
    (void)stop_two;  // the stop value is tested after each run's report
    if (flag != 0) return flag;
    // Run numbers start again at 1 in each packet, and `start + r - 1` leads back to the file: in
    // a packet that starts at 5, run 3 belongs to file 7.
    for (std::int32_t r = 1; r <= k; ++r) {
      flag = finish_file_run(state, r, start + r - 1);
      if (flag != 0) return flag;
    }
  }
  DriverLines lines;
  lines.both_text("");
  lines.both_text("");
  lines.both_text(" KALD run complete: all parameter sets processed.");
  lines.both("(' Total model calls: ',I6)", {modcal[1]});
  if (lines.finish() != 0) return 2;
  (void)kald_units().flush(d.irec);
  lines.screen_text("");
  lines.screen_text(" Run results file " + std::string(d.run_results_file.trimmed()) +
                    " written ok.");
  // Ends the program's work here; no estimation follows a suite of parameter value files.
  return driver_done;
}

std::int32_t save_initial_parameters(const DriverState& state) {
  KaldData& d = kalddata;
  const auto n = d.npar;
  const std::string_view precision = d.precis == 1 ? "double" : "single";
  const std::string_view point = d.nopnt == 1 ? "nopoint" : "point";
  int flag = 0;
  // In mode 4 neither file is written here; that mode records its initial set through its own
  // writer.
  if (d.kaldmode != 4) {
    prmsav_(flag, n, first(d.apar, n), first(d.pval, n), d.cline.span(), precision, point,
            first(d.scale, n), first(d.offset, n), -1, 0, 0);
    if (flag == 0 && d.parsaveobs != 0) {
      // `state.modval` has already been rotated at this point. The user's file is to show the
      // outputs themselves, so they are turned back into a separate array.
      const KaldArray<double> outputs = unrotated_rows(state.modval);
      prmobssav_(flag, n, first(d.apar, n), first(d.pval, n), d.cline.span(), precision, point,
                 first(d.scale, n), first(d.offset, n), d.nobs, first(d.aobs, d.nobs),
                 first(outputs, d.nobs), -1);
    }
  }
  return flag == 0 ? 0 : 2;
}

// Relies on `compute_objective_function` having run, since the report takes its figures from
// `state`. Each group of lines is finished before another function adds to the record, which keeps
// the text in order.
std::int32_t write_initial_conditions(DriverState& state) {
  KaldData& d = kalddata;
  if (save_initial_parameters(state) != 0) return 2;
  DriverLines lines;
  lines.record("(T30,'OPTIMISATION RECORD')");
  lines.record_text("");
  lines.record_text("");
  lines.record_text(" INITIAL CONDITIONS: ");
  if (lines.finish() != 0) return 2;
  if (d.kaldmode == 4 && write_pareto_initial_factor(state) != 0) return 2;
  if (report_objective_function(state, false) != 0) return 2;
  if (d.verboserec == 1) {
    DriverLines blank;
    blank.record_text("");
    if (blank.finish() != 0) return 2;
    KaldArray<double> previous;
    // There is no earlier parameter set to compare with, so 1.0e300 stands in each place of the
    // previous values.
    previous.allocate(1, std::max(1, d.npar), 1.0e300);
    int flag = 0;
    prmwrt_(flag, d.irec, d.npar, d.apar, d.pval, previous);
    if (flag != 0) return 2;
    (void)kald_units().flush(d.irec);
  }
  if (d.kaldmode == 4) return write_pareto_initial_set(state);
  return 0;
}

void announce_first_run() {
  const KaldData& d = kalddata;
  DriverLines lines;
  lines.screen_text("");
  lines.screen_text(" KALD run record: case " + std::string(case_block().trimmed()));
  lines.screen_text(" (See file " + std::string(case_block().trimmed()) +
                    ".rec for full details.)");
  // The command line is shown only when there is a single one.
  if (d.numcom <= 1) {
    lines.screen_text("");
    lines.screen_text(" Model command line: ");
    lines.screen_text(" " + std::string(d.comlin(1).trimmed()));
  }
  // The suite of parameter value files announces its own packets instead.
  if (d.noptmax == -3) return;
  if (d.p1start == 0) {
    rmr_text("");
    rmr_text(" RUNNING MODEL FOR FIRST TIME  -----> ");
    lines.screen_text("");
    lines.screen_text(" RUNNING MODEL FOR FIRST TIME .....");
  } else {
    const std::string line = " RUNNING MODEL WITH INITIAL PARAMETER VALUES AND FOR FIRST JACOBIAN";
    rmr_text("");
    lines.screen_text("");
    // With re-referencing the batch also holds the initial reference runs, named on a second line.
    if (d.irefobs != 0) {
      for (const std::string& text :
           {line, std::string(" AND FOR INITIAL OBSERVATION RE-REFERENCING.....")}) {
        rmr_text(text);
        lines.screen_text(text);
      }
    } else {
      rmr_text(line + ".....");
      lines.screen_text(line + ".....");
    }
  }
}

}  // namespace

// The first nonzero flag ends the function, and it need not be a failure: `driver_done` says that
// the run is complete or was stopped in good order.
std::int32_t make_initial_runs(DriverState& state) {
  KaldData& d = kalddata;
  announce_first_run();
  // The starting weights have to be set before the first objective function is computed with them.
  if (d.kaldmode == 4) apply_pareto_starting_weights(state);
  // The header must stand before any record. The suite of parameter value files always writes a
  // results file, whatever `write_rrf` says.
  if (d.noptmax == -3 || d.write_rrf != 0) {
    if (write_rrf_header() != 0) return 2;
  }
  if (d.noptmax == -3) return run_parameter_value_files(state);

  std::int32_t flag = 0;
  // This call both tests for the base run's outputs and fetches them, so it must come first. A
  // named run results file is the second choice, and the model is run only when neither is
  // available.
  if (initial_outputs_from_base_run(state)) {
    // The base run's Jacobian file holds the outputs at these base values.
  } else if (!d.rrffirstfile.blank()) {
    flag = read_initial_outputs(state);
  } else {
    flag = run_initial_parameters(state);
  }
  // Leaves before `state.modval` is used, as a failed or stopped start may not have filled it.
  if (flag != 0) return flag;
  if (d.write_rrf != 0) {
    ++state.rrf_record_index;
    if (write_rrf_record(state.rrf_record_index, "initial model run", d.pval, state.modval) != 0) {
      return 2;
    }
  }
  // Covariance groups are compared in the rotated space of their matrices.
  rotate_covariance_outputs(state.modval);
  if (compute_objective_function(state, false) != 0) return 2;
  if (is_mpi_build() && d.write_rrf != 0 &&
      write_rrf_objectives(state.modval, state.current_phi,
                           {state.group_phi.data(), static_cast<std::size_t>(d.nobsgp)}) != 0) {
    return 2;
  }
  // The initial set becomes the best so far, so a run that finds no improvement still has a valid
  // optimum for its final phase.
  for (std::int32_t j = 1; j <= d.npar; ++j) d.pval_o(j) = d.pval(j);
  // Copied after the objective function was computed, because the `nxrow` rows include the prior
  // information that was filled in there.
  for (std::int32_t i = 1; i <= d.nxrow; ++i) d.modval_o(i) = state.modval(i);
  // So large that the first real objective function value is lower than any entry.
  std::fill(state.lowest_phi_history.begin(), state.lowest_phi_history.end(), 1.0e300);
  return write_initial_conditions(state);
}

std::int32_t compute_objective_function(DriverState& state, bool run_failed) {
  KaldData& d = kalddata;
  // The prior rows are worked out from `pval` and must be filled first, as the sums below run over
  // all `nxrow` rows.
  if (d.nprior > 0) {
    int flag = 0;
    prrclc_(flag, d.npar, d.nobs, d.nxrow, d.nespar, first(d.pval, d.npar), first(d.itrans, d.npar),
            first_mutable(state.modval, d.nxrow), d.x, d.cline.span(), first(d.scale, d.npar), 0,
            {});
    if (flag != 0) return 2;
  }
  // A failed run has no residuals to sum, so the total and the groups are given the failure marks.
  // The two marks differ: -1.1e35 for the total, -1.11e35 for a group.
  state.current_phi = run_failed ? failed_phi : objective(state, 1);
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    state.group_phi(g) = run_failed ? failed_output : objective(state, -g);
  }
  // One place beyond the groups holds the prior information that belongs to none of them, so with
  // 3 groups it is number 4. The array needs `nobsgp + 1` places, and -1.0e300 there means that
  // there is no such part.
  state.group_phi(d.nobsgp + 1) = d.nprior > 0 ? objective(state, -999) : -1.0e300;
  return 0;
}

// Only formats what `compute_objective_function` left in `state`, so it has to be called after it
// for the same run.
std::int32_t report_objective_function(const DriverState& state, bool run_failed) {
  const KaldData& d = kalddata;
  DriverLines lines;
  const double phi = run_failed ? failed_phi : state.current_phi;
  const bool predictive = state.prediction_active != 0;
  const double noise = state.predictive.current_noise_phi;
  if (short_form()) {
    lines.both("('    Sum of squared weighted residuals (ie phi) = ',1PG12.5)", {phi});
    if (predictive && d.prednoise >= 1) {
      lines.both("('    Predictive noise contribution              = ',1PG12.5)", {noise});
    }
    write_initial_prediction_lines(state, lines, false);
    return lines.finish();
  }
  lines.both("('    Sum of squared weighted residuals (ie phi)',T62,'= ',1PG12.5)", {phi});
  if (predictive && d.prednoise > 0) {
    lines.both("('    Contribution to phi from predictive error',T62,'= ',1PG12.5)", {noise});
  }
  // Groups count from 1, so 0 matches none and every group is listed. In predictive analysis the
  // prediction group is left out of the contributions.
  const std::int32_t prediction_group = predictive ? prediction_group_index() : 0;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (g == prediction_group) continue;
    // A failed run shows the same figure for its groups as for the total, not the slightly
    // different mark stored in `group_phi`.
    const double part = run_failed ? failed_phi : state.group_phi(g);
    lines.both("('    Contribution to phi from observation group ',A,T62,'= ',1PG12.5)",
               {quoted(d.obgnme(g).view()), part});
  }
  // The limit lies just above the -1.0e300 that stands for "no such part", so that mark is never
  // printed as a contribution.
  if (d.nprior > 0 && state.group_phi(d.nobsgp + 1) > -1.0e299) {
    lines.both("('    Contribution to phi from ungrouped prior information',T62,'= ',1PG12.5)",
               {state.group_phi(d.nobsgp + 1)});
  }
  write_initial_prediction_lines(state, lines, true);
  return lines.finish();
}

}  // namespace kald

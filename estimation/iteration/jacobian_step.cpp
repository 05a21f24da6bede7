/*
 * Fills the Jacobian of one iteration, by finite-difference runs or from stored sources, and
 * decides when derivatives become higher-order or Broyden's formula updates the matrix without
 * runs. jacobian_step drives the work: it picks columns to re-use, counts the runs, fills the
 * plain or compressed matrix, tests for a stop, writes the files and lastly rotates covariance
 * rows. Finite differences take two sweeps over the parameters around one batch, sharing a run
 * counter that must repeat its numbers. A normal end of the loop is signalled by termination_code
 * with a return of 0, so callers must look at both.
 */
#include "jacobian_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "broyden_update.h"
#include "case_name.h"
#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "derivative_runs.h"
#include "edit_format.h"
#include "file_opening.h"
#include "iteration_record.h"
#include "jacobian_file.h"
#include "jacobian_restart_file.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "observation_rereferencing.h"
#include "predictive_mode.h"
#include "regularisation_mode.h"
#include "stop_file.h"
#include "svd_assist_mode.h"
#include "unit_table.h"
#include "upgrade_solution.h"

namespace kald {

namespace {

constexpr double compute_mark = -1.0e300;

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

// A scale below -1.0e35 is a flag, not a factor: such a parameter gets no derivative runs, and
// jacobian_step calls inverse_weight_columns once the finite differences are done.
bool inverse_weight(std::int32_t p) { return kalddata.scale(p) < -1.0e35; }

// A negative count excludes the parameter from derivative runs; a parameter beyond the end of the
// array counts as not glued.
bool glued(const OptimisationState& opt, std::int32_t p) {
  return at(p) < opt.bound_stick_count.size() && opt.bound_stick_count[at(p)] < 0;
}

bool reused(const OptimisationState& opt, std::int32_t p) {
  return opt.reuse_operational && at(p) < opt.reuse_sensitivity.size() &&
         opt.reuse_sensitivity[at(p)] > -1.0e299;
}

// Parameters that get derivative runs this iteration.
bool computed(const OptimisationState& opt, std::int32_t p) {
  return is_free_code(kalddata.itrans(p)) && !glued(opt, p) && !inverse_weight(p) &&
         !reused(opt, p);
}

// Groups are matched by the prefix of their name, so several groups can qualify, but only while
// regularisation is active.
bool regularisation_row(const DriverState& state, std::int32_t k) {
  const KaldData& d = kalddata;
  if (state.regularisation_active == 0) return false;
  const std::int32_t g = d.nobgnm(k);
  return g >= 1 && g <= d.nobsgp && d.obgnme(g).view().starts_with("regul");
}

std::string counted(std::int32_t n) { return std::to_string(n); }

// At least one parameter group has split-slope settings.
bool split_slope_configured() {
  const KaldData& d = kalddata;
  for (std::int32_t g = 1; g <= d.npargp; ++g) {
    if (d.splitthresh.contains(g) && d.splitthresh(g) > 0.0) return true;
  }
  return false;
}

// The lines that announce the Jacobian's runs; `from_previous_runs` when the first iteration of
// a /p1 start takes them from the initial batch.
void announce(const OptimisationState& opt, bool from_previous_runs) {
  const KaldData& d = kalddata;
  DriverLines lines;
  lines.screen_text("");
  if (d.irefobs != 0) {
    // Reference and Jacobian runs go out as one batch, so one total is announced: 10 and 3 give
    // 13. This branch returns before the lines about re-use.
    const std::string runs = counted(opt.jacobian_runs + reference_run_table().count());
    lines.screen_text("    Runs for observation re-referencing and Jacobian calculation.");
    lines.screen_text("    Running model " + runs + " times.....");
    (void)lines.finish();
    if (!from_previous_runs) {
      rmr_text("");
      rmr_text(" Running model " + runs +
               " times for Jacobian calculation and observation re-referencing.....");
    }
    std::fflush(stdout);
    return;
  }
  if (from_previous_runs) {
    lines.screen_text("    Calculating Jacobian matrix from previous model run outcomes.....");
  } else {
    lines.screen_text("    Calculating Jacobian matrix: running model " +
                      counted(opt.jacobian_runs) + " times .....");
  }
  bool any_reused = false;
  for (std::int32_t p = 1; p <= d.npar; ++p) any_reused = any_reused || reused(opt, p);
  if (any_reused) {
    lines.screen_text("    (Sensitivity re-use operational this iteration.)");
    lines.record_text("");
    lines.record_text("    Sensitivity re-use is operational during this iteration.");
    lines.record_text("    Model is run " + counted(opt.jacobian_runs) +
                      " times for derivatives calculation.");
  }
  (void)lines.finish();
  if (!from_previous_runs) {
    rmr_text("");
    rmr_text(" Calculating Jacobian matrix: running model " + counted(opt.jacobian_runs) +
             " times .....");
  }
  std::fflush(stdout);
}

// Scratch arrays of one finite_differences call, 1-based and at least one element long even for an
// empty problem. base_outputs has the full nxrow rows handed to the rotation, while the column
// buffers hold nobs rows.
struct DerivativeWork {
  KaldArray<double> parset;
  KaldArray<double> base_outputs;  // current outputs as the model gives them (not rotated)
  KaldArray<double> column;
  KaldArray<double> work;
  KaldArray<double> previous_column;
  KaldArray<std::int32_t> run_codes;
  KaldArray<std::int32_t> lower_limit_flags;

  explicit DerivativeWork(const DriverState& state) {
    const KaldData& d = kalddata;
    const std::int32_t nobs = std::max(1, d.nobs);
    parset.allocate(1, std::max(1, d.npar), 0.0);
    base_outputs.allocate(1, std::max(1, d.nxrow), 0.0);
    for (std::int32_t k = 1; k <= d.nxrow && k <= state.modval.upper(); ++k) {
      base_outputs(k) = state.modval(k);
    }
    // The current outputs carry rotated values for covariance groups, while the runs return plain
    // ones. The rotation is undone here so that both sides of a difference are of the same kind.
    rotate_covariance_outputs(base_outputs, true);
    for (KaldArray<double>* a : {&column, &work, &previous_column}) a->allocate(1, nobs, 0.0);
    run_codes.allocate(1, std::max(1, state.batch_capacity), 0);
    lower_limit_flags.allocate(1, std::max(1, d.npargp), 0);
    for (std::int32_t g = 1; g <= d.npargp; ++g) {
      if (at(g) < state.increment_bound.size()) lower_limit_flags(g) = state.increment_bound[at(g)];
    }
  }
};

// The compressed store has no room left.
std::int32_t storage_full() {
  stperr_(181, 0, "", 0, "", kalddata.cline.span());
  return 1;
}

// Split-slope action 3 on parameter p: its disagreeing derivatives keep the previous Jacobian's.
bool keeps_previous_column(const DriverState& state, std::int32_t p) {
  const KaldData& d = kalddata;
  const std::int32_t g = d.ipargp(p);
  return state.split_slope_active > 0 && g >= 1 && g <= d.npargp && d.splitthresh(g) > 0.0 &&
         d.splitaction(g) == 3;
}

// The previous Jacobian's column col, as the former forms columns: before the rotation of the
// covariance groups' rows.
void load_previous_column(DerivativeWork& w, std::int32_t col) {
  // The rotation takes all nxrow rows, so a full-length copy is turned back and only its first
  // nobs rows go to w.column. This has to happen before store_column overwrites the same column.
  const KaldData& d = kalddata;
  KaldArray<double> rows;
  rows.allocate(1, std::max(1, d.nxrow), 0.0);
  if (col > d.x.cols()) return;
  for (std::int32_t k = 1; k <= d.nxrow && k <= d.x.rows(); ++k) rows(k) = d.x(k, col);
  rotate_covariance_outputs(rows, true);
  for (std::int32_t k = 1; k <= d.nobs; ++k) w.column(k) = rows(k);
}

// One derivative-run former call for parameter p in `phase` (1 store, 2 compute).
std::int32_t derivative_call(DriverState& state, DerivativeWork& w, std::int32_t p,
                             std::int32_t phase, std::int32_t& counter) {
  KaldData& d = kalddata;
  int flag = 0;
  int done = 0;
  // Each parameter gets its own copy of the switch: a five-point parameter clears it for its own
  // call only, so that no derivative depends on the order of the parameters.
  std::int32_t split = state.split_slope_active;
  // State 3 asks for central differences in the switching groups; in any other state they use
  // forward ones.
  const int method = state.derivative_state == 3 ? 3 : 2;
  // The former numbers its runs from counter + 1 and moves counter on, so the compute phase must
  // meet the parameters in the same order as the store phase.
  derclc_(flag, 0, method, p, d.npar, d.nobs, d.precis, d.nopnt, d.pval, d.parlbnd, d.parubnd,
          d.itrans, d.scale, d.offset, d.ipargp, w.parset, state.templates.tplwidth,
          state.templates.tplword, d.apar, w.lower_limit_flags, w.base_outputs, w.column, w.work,
          d.cline.span(), counter, phase, w.run_codes, done, w.previous_column, split,
          state.parameters, state.observations);
  return flag == 0 ? 0 : 1;
}

// The column of parameter p (Jacobian column col) from the former's output vector.
std::int32_t store_column(const DerivativeWork& w, std::int32_t col) {
  KaldData& d = kalddata;
  for (std::int32_t k = 1; k <= d.nobs; ++k) {
    // A maxcompdim above 1 selects the compressed store, which can run out of room in the middle
    // of a column; the plain matrix is written directly.
    if (d.maxcompdim <= 1) {
      d.x(k, col) = w.column(k);
      continue;
    }
    std::int32_t flag = 0;
    store_value_(flag, d.ncompdim, d.xc, d.ixc, w.column(k), k, col);
    if (flag != 0) return storage_full();
  }
  return 0;
}

// Stop file after the Jacobian runs: 1 ends at once, 2 ends the loop.
std::int32_t stop_value_test(DriverState& state) {
  if (sstop == 1) return driver_stopped;
  if (sstop == 2) state.termination_code = 10;
  return 0;
}

// The first sweep stores the incremented sets, run_batch executes them, and the second sweep forms
// the columns. With two reference runs leading and a central-difference parameter first, its sets
// get runs 3 and 4; setting counter back to 2 makes the second sweep read exactly those. With
// from_initial the first sweep and the batch are skipped, as the initial batch already holds these
// runs under the same numbers.
std::int32_t finite_differences(DriverState& state, OptimisationState& opt, bool from_initial) {
  KaldData& d = kalddata;
  DerivativeWork w(state);
  // Compressed storage: the previous columns that split-slope action 3 falls back on, by column.
  std::vector<std::vector<double>> previous(at(d.npar + 2));
  if (d.maxcompdim > 1) {
    // Clearing the store must not lose the columns that are re-used this iteration.
    std::vector<std::pair<std::int32_t, std::vector<double>>> kept;
    std::int32_t col = 0;
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      if (!owns_column(d.itrans(p))) continue;
      ++col;
      const bool reuse = reused(opt, p);
      // Two sorts of column are read out before the clearing: re-used ones are written back right
      // after it, while those for action 3 wait in `previous`, since new values will take their
      // place.
      if (!reuse && !(computed(opt, p) && keeps_previous_column(state, p))) continue;
      KaldArray<double> values;
      values.allocate(1, std::max(1, d.nobs), 0.0);
      get_vector_(d.ncompdim, d.nobs, d.xc, d.ixc, values, col);
      std::vector<double> column(values.data(), values.data() + d.nobs);
      if (reuse) {
        kept.emplace_back(col, std::move(column));
      } else {
        previous[at(col)] = std::move(column);
      }
    }
    std::int32_t flag = 0;
    zero_matrix_(flag, d.ncompdim, d.xc, d.ixc, d.nobs);
    for (const auto& [c, values] : kept) {
      for (std::int32_t k = 1; k <= d.nobs; ++k) {
        store_value_(flag, d.ncompdim, d.xc, d.ixc, values[at(k)], k, c);
        if (flag != 0) return storage_full();
      }
    }
  }
  // Reference runs lead the batch (with `/p1` the initial one) at the current parameters.
  const ReferenceRuns references = d.irefobs != 0 ? reference_run_table() : ReferenceRuns{};
  const std::int32_t leading = references.count();
  // reference_base is handed w.base_outputs to fill for one parameter after another, so the
  // outputs at the current parameters are copied aside to serve as its unchanged input.
  const KaldArray<double> own_outputs = w.base_outputs;
  std::int32_t counter = 0;
  if (!from_initial) {
    if (leading > 0) {
      if (store_reference_runs(state, references) != 0) return 1;
      counter = leading;
    }
    for (std::int32_t p = 1; p <= d.npar; ++p) {
      if (!computed(opt, p)) continue;
      if (derivative_call(state, w, p, 1, counter) != 0) return 1;
      // The stop file is polled after each parameter, so a long store phase can be abandoned
      // before the batch starts.
      stopress_(0);
      if (sstop == 1) return driver_stopped;
    }
    if (counter > 0) {
      bool stop_two = false;
      const std::int32_t f =
          run_batch(state, counter, 1, stop_two, counter + 1, 0, d.irefobs_pause > 0 ? leading : 0);
      // A failure code of run_batch is passed up as it is. A stop of the second kind instead
      // returns 0 with termination code 10, before any new column is formed.
      if (f != 0) return f;
      if (stop_two) {
        state.termination_code = 10;
        return 0;
      }
    }
  }
  // Back to the value before the first derivative store call; otherwise the compute phase would
  // look for runs numbered beyond the batch.
  counter = leading;
  if (leading > 0 && keep_reference_outputs(state, references, own_outputs) != 0) return 1;
  std::int32_t col = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!owns_column(d.itrans(p))) continue;
    // col counts each parameter that owns a column, also one that gets no runs, so later
    // parameters keep their right position in the matrix.
    ++col;
    if (!computed(opt, p)) continue;
    if (leading > 0 && reference_base(state, references, p, own_outputs, w.base_outputs) != 0) {
      return 1;
    }
    if (keeps_previous_column(state, p)) {
      if (d.maxcompdim <= 1) {
        load_previous_column(w, col);
      } else {
        const std::vector<double>& kept = previous[at(col)];
        for (std::int32_t k = 1; k <= d.nobs; ++k)
          w.column(k) = at(k) < kept.size() ? kept[at(k)] : 0.0;
      }
    }
    if (derivative_call(state, w, p, 2, counter) != 0) return 1;
    if (store_column(w, col) != 0) return 1;
  }
  return 0;
}

// The rows of covariance groups in every column made this iteration (re-used columns were
// rotated when they were made).
void rotate_jacobian_rows(const OptimisationState& opt) {
  KaldData& d = kalddata;
  // Only the plain matrix is rotated here; with a compressed store, no covariance groups or no
  // allocated matrix the function returns at once.
  if (d.numcov <= 0 || d.maxcompdim > 1 || !d.x.allocated()) return;
  const auto rows = static_cast<std::size_t>(d.x.rows());
  std::int32_t col = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!owns_column(d.itrans(p))) continue;
    ++col;
    if (reused(opt, p) || col > d.x.cols()) continue;
    for (std::int32_t c = 1; c <= d.numcov; ++c) {
      if (!d.nobscov.contains(c) || d.nobscov(c) <= 0 || !d.covar.contains(c)) continue;
      const Square_dmatrix& m = d.covar(c);
      const std::int32_t n = m.order;
      std::vector<double> work(at(n + 1));
      // One call per column and covariance group. The span starts at column col, whose rows lie
      // next to each other in memory, and the group number covgp(c) with the row groups in nobgnm
      // tells which rows belong together.
      rotate_(2, n, n, d.x.rows(), 1, 1, {m.values.data(), static_cast<std::size_t>(n) * n}, {},
              {d.x.data() + at(col) * rows, rows}, work, d.covgp(c),
              {d.nobgnm.data(), static_cast<std::size_t>(d.nxrow)});
    }
  }
}

// Must run before rotate_jacobian_rows, so that matrix, outputs and observed values all reach the
// file unrotated. A file that cannot be opened gives 2.
std::int32_t write_jco() {
  KaldData& d = kalddata;
  const std::string name = case_block().str() + ".jco";
  flenme() = name;
  int flag = 0;
  ffopen_(flag, -d.irsf, "w", name, 6, d.cline.span());
  if (flag != 0) return 2;
  const auto n = static_cast<std::size_t>(d.npar);
  const auto r = static_cast<std::size_t>(d.nxrow);
  // The Jacobian is not rotated yet; the outputs and observed values of covariance groups are.
  const KaldArray<double> outputs = unrotated_rows(d.modval_o);
  const KaldArray<double> observed = unrotated_rows(d.oval);
  jcowrite_(d.npar, d.nespar, d.nxrow, -d.irsf, d.x, {d.itrans.data(), n}, {d.apar.data(), n},
            {d.aobs.data(), r}, {outputs.data(), r}, {observed.data(), r}, {d.pval.data(), n},
            {d.scale.data(), n}, {d.offset.data(), n});
  return 0;
}

}  // namespace

// Works on the Jacobian still in memory from before, so it must run before new columns are made.
// The composite sensitivities are weighted sums of squares without a root. A parameter keeps its
// old column when its sum is small against the largest, and at most senmaxreuse parameters may do
// so.
void decide_sensitivity_reuse(const DriverState& state, OptimisationState& opt) {
  const KaldData& d = kalddata;
  opt.reuse_operational = false;
  opt.reuse_sensitivity.assign(at(d.npar + 1), compute_mark);
  const std::int32_t n = state.iteration_number;
  const std::int32_t every = std::max(1, d.senallcalcint);
  if (d.dosenreuse.trimmed() != "senreuse" || d.senmaxreuse <= 0) return;
  // At regular intervals all columns are computed afresh: with senallcalcint 3, iterations 1, 4
  // and 7 allow no re-use. Iteration 1 is always among them, whatever the interval.
  if ((n - 1) % every == 0) return;
  const bool predictive = state.prediction_active != 0;
  // In predictive mode the last observation is the prediction. It is left out of the sum here and
  // added further down with senpredweight in place of its own weight.
  const std::int32_t last_obs = predictive ? d.nobs - 1 : d.nobs;
  const bool with_prior = d.nprior >= 1 && d.senpiexclude.trimmed() == "no";
  double largest = 0.0;
  std::int32_t col = 0;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!owns_column(d.itrans(p))) continue;
    ++col;
    if (!is_free_code(d.itrans(p))) continue;
    double cs = 0.0;
    for (std::int32_t k = 1; k <= last_obs; ++k) {
      if (regularisation_row(state, k)) continue;
      const double x = jacobian_element(k, col);
      cs += x * x * d.owght(k);
    }
    if (with_prior) {
      for (std::int32_t k = d.nobs + 1; k <= d.nxrow; ++k) {
        if (regularisation_row(state, k)) continue;
        const double x = jacobian_element(k, col);
        cs += x * x * d.owght(k);
      }
    }
    if (predictive && d.nobs >= 1) {
      const double x = jacobian_element(d.nobs, col);
      cs += x * x * d.senpredweight;
    }
    opt.reuse_sensitivity[at(p)] = cs;
    largest = std::max(largest, cs);
  }
  // Without any sensitivity there is nothing to rank, so no parameter is re-used.
  if (largest <= 0.0) {
    opt.reuse_sensitivity.assign(at(d.npar + 1), compute_mark);
    return;
  }
  // senrelthresh applies to the roots of the sums, hence its square here: a largest sum of 400
  // with 0.1 gives a threshold of 4, the same as comparing 2 with 20.
  const double threshold = largest * d.senrelthresh * d.senrelthresh;
  std::int32_t unmarked = 0;
  for (double& cs : opt.reuse_sensitivity) {
    if (cs > threshold) cs = compute_mark;
    if (cs > -1.0e299) ++unmarked;
  }
  // When too many candidates remain, the most sensitive lose their re-use first. With sums 1, 3
  // and 2 and senmaxreuse 2, the 3 is marked for computing. Among equal sums the later parameter
  // goes first, because the comparison is >=.
  while (unmarked > d.senmaxreuse) {
    std::size_t pick = 0;
    double top = -1.0;
    for (std::size_t k = 0; k < opt.reuse_sensitivity.size(); ++k) {
      const double cs = opt.reuse_sensitivity[k];
      if (cs > -1.0e299 && cs >= top) {
        top = cs;
        pick = k;
      }
    }
    opt.reuse_sensitivity[pick] = compute_mark;
    --unmarked;
  }
  opt.reuse_operational = unmarked > 0;
}

// Predicts how many runs the store phase will add, from the derivative code of each group. One
// parameter each in groups with codes 1, 3 and 4 gives 1 + 2 + 1 = 4 before the switch and 2 + 2 +
// 4 = 8 after it. The cases must agree with what the former stores; finite_differences itself
// sizes its batch from the counter.
std::int32_t derivative_run_count(const DriverState& state, const OptimisationState& opt) {
  const KaldData& d = kalddata;
  std::int32_t n = 0;
  const bool switched = state.derivative_state == 3;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!computed(opt, p)) continue;
    const std::int32_t g = d.ipargp(p);
    const std::int32_t f = g >= 1 && g <= d.npargp ? d.forcen(g) : 1;
    switch (f) {
      case 2:
        n += 1;
        break;
      case 3:
        n += 2;
        break;
      case 4:
        n += switched ? 4 : 1;
        break;
      case 5:
        n += 4;
        break;
      // Covers the groups that go from forward to central differences, and parameters without a
      // valid group.
      default:
        n += switched ? 2 : 1;
        break;
    }
  }
  return n;
}

std::int32_t jacobian_step(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  if (redefine_super_parameters(state) != 0) return 1;
  // Re-use is decided while the old Jacobian still stands, and the run count depends on that
  // decision, as computed() leaves re-used parameters out.
  decide_sensitivity_reuse(state, opt);
  opt.jacobian_runs = derivative_run_count(state, opt);
  opt.broyden_count = 0;
  const bool first = state.iteration_number == 1;
  const bool from_initial = d.p1start != 0 && first;
  std::int32_t flag = 0;
  if (state.jacobian_available == 2) {
    std::fputs("    Jacobian already calculated.\n", stdout);
    rmr_text("    Jacobian already calculated.");
    double factor = 0.0;
    flag = read_jacobian_restart_file(state, factor, true);
    // Cleared before the flag is tested, so the restart file is read once and later iterations
    // obtain their Jacobian in another way.
    state.jacobian_available = 0;
    if (flag != 0) return flag;
    if (state.regularisation_active != 0) state.reg_weight_factor = factor;
  } else if (jacobian_from_base_sensitivities(state)) {
    if (base_sensitivity_jacobian(state) != 0) return 1;
  } else if ((d.restart == 5 && first) || d.restart == 6) {
    // The first iteration of a start from a Jacobian file announces only its reference runs.
    if (d.irefobs == 0 || !first) announce(opt, false);
    int f = 0;
    read_jco_first_file_(f);
    if (f != 0) return 1;
    if (d.irefobs != 0) {
      if (std::int32_t g = run_reference_runs_alone(state); g != 0) return g;
      if (state.termination_code != 0) return 0;
    }
    // Restart 6 can enter this branch in later iterations too. With retained updates the file name
    // now points at the case's own .jco, so those iterations read that one.
    if (d.restart == 6 && first && d.jacupdate > 0 && d.jacupdate_retain != 0) {
      d.jcofirstfile = case_block().str() + ".jco";
    }
  } else {
    announce(opt, from_initial);
    flag = finite_differences(state, opt, from_initial);
    if (flag != 0) return flag;
    if (state.termination_code != 0) return 0;
    if (std::int32_t f = inverse_weight_columns(state); f != 0) return f;
  }

  stopress_(0);
  if (std::int32_t f = stop_value_test(state); f != 0 || state.termination_code != 0) return f;
  d.senflag = 1;
  if (d.rstfle == 1) {
    // The regularisation weight factor goes into the file with the Jacobian, because the restart
    // branch above takes it back from there.
    if (std::int32_t f = write_jacobian_restart_file(state, state.reg_weight_factor); f != 0)
      return f;
  }
  if (d.jcosave == 1 && (first || d.noptmax == -1 || d.noptmax == -2)) {
    if (std::int32_t f = write_jco(); f != 0) return f;
    state.jco_written = 1;
    // With noptmax -2 the step ends once the file exists, so the matrix is left unrotated.
    if (d.noptmax == -2) {
      state.termination_code = 11;
      return 0;
    }
  }
  rotate_jacobian_rows(opt);
  return 0;
}

// A one-way change from 2 to 3. The recorded iteration also makes the split-slope test in
// derivative_switch_test wait for a later iteration.
bool switch_derivatives_now(DriverState& state, OptimisationState& /*opt*/) {
  if (state.derivative_state != 2 || state.derivative_switch_allowed == 0) return false;
  state.derivative_state = 3;
  state.switch_iteration = state.iteration_number;
  return true;
}

// Tests first whether to move to higher-order derivatives, then whether split-slope analysis
// should begin. With phi0 = 200, phi1 = 199 and phiredswh = 0.01, the relative drop of 0.005 is
// too small and triggers the change once iteration noptswitch is reached.
std::int32_t derivative_switch_test(DriverState& state, OptimisationState& opt, double phi0,
                                    double phi1, bool upgrade_accepted, bool& restore_lowest) {
  const KaldData& d = kalddata;
  restore_lowest = false;
  DriverLines lines;
  const std::int32_t n = state.iteration_number;
  if (state.derivative_state == 2 && state.derivative_switch_allowed != 0) {
    bool change = false;
    std::int32_t reason = 1;
    if (state.prediction_active != 0) {
      reason = predictive_switch_reason(state, phi0, phi1, n);
      change = reason != 0;
    } else if (state.regularisation_active != 0) {
      // phi0 and phi1 are the measurement objective functions here.
      const double rho = phi0 != 0.0 ? phi1 / phi0 : 1.0;
      // A rise switches at once, without waiting for noptswitch, unless svda is set. In that case
      // the rise counts as a negative reduction in the next branch, which does wait.
      if (d.svda == 0 && rho > 1.0) {
        change = true;
      } else if (n >= d.noptswitch) {
        change = 1.0 - rho < d.phiredswh;
      }
    } else if (phi1 > phi0 && n >= d.noptswitch) {
      change = true;
    } else if (n >= d.noptswitch && phi0 != 0.0) {
      change = (phi0 - phi1) / phi0 < d.phiredswh;
    }
    if (change) {
      (void)switch_derivatives_now(state, opt);
      // The reason is written only after an accepted upgrade; the change itself is reported either
      // way.
      if (upgrade_accepted) {
        switch (reason) {
          case 2:
            lines.record("(T5,'No improvement in prediction between ','optimisation iterations.')");
            break;
          case 3:
            lines.record(
                "(T5,'Absolute predictive improvement between ','iterations less than ',"
                "F6.4)",
                {d.abspredswh});
            break;
          case 4:
            lines.record(
                "(T5,'Relative predictive improvement between ','iterations less that ',"
                "F6.4)",
                {d.relpredswh});
            break;
          default:
            lines.record(
                "(T5,'Relative phi reduction between optimisation ','iterations less "
                "than ',F6.4)",
                {d.phiredswh});
        }
      }
      lines.both_text("    Switch to higher order derivatives calculation");
      // Going back to the best parameters is requested only if another iteration produced them and
      // svda is off.
      restore_lowest = state.lowest_phi_iteration != n && d.svda == 0;
      if (state.split_slope_active == 1 && split_slope_configured()) {
        lines.both_text("    Split slope derivatives analysis begins during next iteration.");
      }
    }
  }
  if (split_slope_configured() && state.split_slope_active == 0 && state.always_2_group_seen == 0 &&
      (state.derivative_state == 3 || state.derivative_state == 0)) {
    // Without a recorded switch, iteration 1 is the base. A switch made just above sets
    // switch_iteration to n, so n > since fails and the test waits. Outside predictive mode a
    // ratio phi1 / phi0 of 0.95 against a splitswh of 0.9 starts the analysis.
    const std::int32_t since = state.switch_iteration > 0 ? state.switch_iteration : 1;
    const bool split = state.prediction_active != 0 ? predictive_split_slope(state, phi0, phi1)
                                                    : phi0 != 0.0 && phi1 / phi0 > d.splitswh;
    if (n > since && split) {
      state.split_slope_active = 1;
      lines.both_text("    Split slope derivatives analysis begins during next iteration.");
    }
  }
  return lines.finish();
}

// Corrects the Jacobian from the change between the start and trial parameters and outputs, then
// refreshes what was derived from it: scale factors, gradient, right-hand side and normal matrix.
// x_update_ has to come first, as the later calls read the updated matrix.
std::int32_t broyden_jacobian_update(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  const std::size_t npar = at(d.npar + 1);
  const std::size_t nx = at(d.nxrow + 1);
  auto failure = [&]() {
    d.errmsg =
        "Error encountered in implementing Broyden's Jacobian update. Set JACUPDATE to zero and "
        "re-commence KALD execution.";
    return 1;
  };
  // The update works in place on the plain matrix with nxrow rows, so a compressed Jacobian is
  // refused.
  if (d.maxcompdim > 1 || !d.x.allocated() || d.x.rows() != d.nxrow) return failure();
  DriverLines lines;
  lines.record_text("");
  lines.record_text("        Broyden's update of Jacobian matrix undertaken.");
  if (lines.finish() != 0) return 2;
  std::vector<double> dp(npar), e(nx);
  int flag = 0;
  x_update_(flag, d.nxrow, d.nobs, d.npar, {d.itrans.data(), npar}, {opt.trial.pval.data(), npar},
            {opt.start_pval.data(), npar}, {opt.trial.modval.data(), nx},
            {opt.start_modval.data(), nx},
            {d.x.data(), static_cast<std::size_t>(d.x.rows()) * d.x.cols()}, dp, e);
  if (flag != 0) return failure();
  // The scale factors of the pass go in, so that a held or ineffective parameter keeps its 0 and
  // a column that the update empties is refused.
  UpgradeSystem& sys = opt.system;
  const std::size_t n = static_cast<std::size_t>(std::max(0, sys.n));
  std::vector<double> s(std::max(npar, n), 0.0), g(std::max(npar, n), 0.0);
  std::copy(sys.scale.begin(), sys.scale.begin() + static_cast<std::ptrdiff_t>(n), s.begin());
  const std::span<const double> jacobian{d.x.data(),
                                         static_cast<std::size_t>(d.x.rows()) * d.x.cols()};
  sc_update_(flag, d.nxrow, d.npar, {d.itrans.data(), npar}, {d.owght.data(), nx}, s, jacobian);
  if (flag != 0) return failure();
  grad_update_(flag, d.nxrow, d.npar, {d.itrans.data(), npar}, jacobian, {d.owght.data(), nx},
               {d.oval.data(), nx}, {state.modval.data(), nx}, g, d.iboundscale,
               opt.parameter_range);
  if (flag != 0) return failure();
  for (std::size_t i = 0; i < n; ++i) {
    sys.scale[i] = s[i];
    sys.gradient[i] = g[i];
    // A bounds scale of 0 gives a half gradient of 0 instead of a division by zero; otherwise a
    // gradient of 4 with a scale of 2 gives -1.
    const double b = d.iboundscale != 0 ? sys.bounds_scale[i] : 1.0;
    sys.half_gradient[i] = b != 0.0 ? -0.5 * g[i] / b : 0.0;
  }
  objclc1_(sys.gradient_norm, sys.n, sys.gradient);
  sys.gradient_norm = std::sqrt(sys.gradient_norm);
  // lsqrmode 1 leaves both the right-hand side and the normal matrix alone, and svdmode 2
  // refreshes only the former. When no diagonal is kept, a scratch vector takes its place in the
  // call.
  if (d.lsqrmode != 1) {
    rhs_update_(d.nxrow, d.npar, d.svdmode, {d.itrans.data(), npar}, sys.rhs, jacobian,
                {d.oval.data(), nx}, {state.modval.data(), nx}, {d.owght.data(), nx}, s);
    if (d.svdmode != 2) {
      std::vector<double> unused(std::max<std::size_t>(n, 1));
      const bool keep = !sys.kept_diagonal.empty();
      lhs_update_(d.nxrow, d.npar, d.nespar, d.svdmode, keep ? 0 : 1, {d.itrans.data(), npar},
                  jacobian, {d.owght.data(), nx}, s, sys.normal,
                  keep ? std::span<double>(sys.kept_diagonal) : std::span<double>(unused));
    }
  }
  ++opt.broyden_count;
  return 0;
}

}  // namespace kald

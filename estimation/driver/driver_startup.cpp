/*
 * Checks the control-file settings against each other and against the command-line switches, then
 * turns them into the values and work arrays that the run uses. The driver's start-up calls the
 * public functions one after another, check_settings_and_switches first and check_group_targets
 * last, and stops at the first non-zero return. They share the global `kalddata`, parts of which
 * they rewrite, and the DriverState handed along. Some settings are replaced by a derived form, so
 * a second pass would start from values already converted.
 */
#include "driver_startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "build_variant.h"
#include "compressed_jacobian.h"
#include "edit_format.h"
#include "interface_check.h"
#include "iteration_settings.h"
#include "kalddata.h"
#include "linked_model.h"
#include "numbered_messages.h"
#include "pareto_files.h"
#include "pareto_mode.h"
#include "restart_data.h"
#include "svd_assist_data.h"
#include "svd_assist_mode.h"

namespace kald {

namespace {

std::string edition_only(std::string_view variable) {
  return "The " + std::string(variable) +
         " variable cannot appear in a KALD control file unless the SORVAN version of KALD is "
         "being used, or unless serial KALD is being run using the \"/svstart\" switch.";
}

// Leaves the message where the driver's caller looks for it and returns 1, so a check can refuse
// and return in one statement.
std::int32_t refuse(std::string_view message) {
  kalddata.errmsg = message;
  return 1;
}

// Zero counts as adjustable; only a negative `itrans` takes a parameter out of the estimation.
bool is_adjustable(std::int32_t j) { return kalddata.itrans(j) >= 0; }

// Runs before the other checks because they test the normalised values. It must run once only,
// since `regsingthresh` is overwritten by a function of itself.
void normalise_settings(DriverState& state) {
  // RLAMBDA1 and NUMLAM were normalised at the driver's entry, with the recorded settings.
  KaldData& d = kalddata;
  d.nsearch = std::min(d.nsearch, 100);
  if (d.memsave == -1) d.memsave = 0;
  // Comes after the -1 default is resolved, so LSQR or an `svdmode` of 2 forces the value to 1
  // whatever the control file gave.
  if (d.lsqrmode != 0 || d.svdmode == 2) d.memsave = 1;
  // Re-use with a maximum of zero is switched off here, so the later refusal of re-use together
  // with re-referencing does not apply to it.
  if (text_equal(d.dosenreuse.view(), "senreuse") && d.senmaxreuse == 0)
    d.dosenreuse = "nosenreuse";
  if (d.splitswh <= 0.0) state.split_slope_active = 1;
  // A threshold of 1.0e-6 becomes 1000. Applying this again would turn 1000 into about 0.03.
  d.regsingthresh = 1.0 / std::sqrt(d.regsingthresh);
}

// Splits the single restart code into the separate flags that later phases test. Codes 5 and 6 (/i
// and /ii) leave `restart_kind` at 0, so the driver still makes the initial runs and writes the
// opening of the run record for them. Code 4 is decoded here as well, although check_switches
// refuses it afterwards.
void decode_restart(DriverState& state) {
  const std::int32_t r = kalddata.restart;
  state.restart_kind = (r == 1 || r == 3 || r == 4) ? 1 : (r == 2 ? 2 : 0);
  state.jacobian_restart = r == 2 ? 2 : 0;
  state.slave_restart = r == 3 ? 1 : 0;
  if (r >= 1 && r <= 6 && kalddata.p1start == 0) svd_parm_data.svda_save = 0;
}

// With several commands, counts those from number 2 on that at least one adjustable parameter
// uses. Three commands and adjustable parameters using 1, 3 and 3 give 1; the result is 0 if they
// all use command 1. With a single command the answer is 1.
std::int32_t count_reference_runs() {
  const KaldData& d = kalddata;
  if (d.numcom <= 1) return 1;
  std::int32_t count = 0;
  for (std::int32_t c = 2; c <= d.numcom; ++c) {
    for (std::int32_t j = 1; j <= d.npar; ++j) {
      if (is_adjustable(j) && d.dercom(j) == c) {
        ++count;
        // Leaves the parameter loop so that a command shared by several parameters is counted
        // once.
        break;
      }
    }
  }
  return count;
}

// The bounds-scaling rows; 0 or 1.
std::int32_t check_bounds_scaling(DriverState& state) {
  KaldData& d = kalddata;
  // Under SVD-assist the request moves to `svda_boundscale` and the ordinary flag is cleared. The
  // restrictions below are then not applied.
  if (d.svda == 1 && d.iboundscale != 0) {
    d.iboundscale = 0;
    state.svda_boundscale = 1;
    return 0;
  }
  if (d.iboundscale == 0) return 0;
  if (d.kaldmode == 2) {
    return refuse(
        "Parameter bounds scaling cannot be undertaken when KALD is run in predictive analysis "
        "mode.");
  }
  if (d.svdmode != 1 && d.svdmode != 2 && d.lsqrmode == 0) {
    return refuse(
        "As presently programmed bounds-based parameter scaling can only be employed if KALD is "
        "using singular value decomposition or LSQR to solve the inverse problem.");
  }
  if (d.maxcompdim > 1) {
    return refuse(
        "As presently programmed bounds-based parameter scaling cannot be employed if "
        "MAXCOMPDIM is set greater than 1.");
  }
  // Reached only when bounds scaling stays active, which therefore also turns `jacupdate` off.
  d.jacupdate = 0;
  return 0;
}

// The switch rows; 0 or 1.
std::int32_t check_switches() {
  // The order decides which message is given when several rules are broken at once, since the
  // first refusal returns.
  KaldData& d = kalddata;
  const std::int32_t r = d.restart;
  if (r == 4) return refuse("\"/d\" switch cannot be used for restart with Parallel KALD.");
  if (d.p1start != 0 && (r == 5 || r == 6)) {
    return refuse("\"/p1\" switch cannot be used in conjunction with \"/i\" switch.");
  }
  if (d.p1start != 0 && r >= 1 && r <= 3) {
    return refuse(
        "\"/p1\" switch cannot be used in conjunction with any restart switch (i.e. \"/r\" "
        "\"/s\" or\"/j\" switches). A restarted run adopts the same \"/p1\" setting as previous "
        "run.");
  }
  // Drops /p1 quietly when `ifinstopflag` is set and there is no restart. It stands before the
  // SVD-assist test, so that combination then passes instead of being refused.
  if (d.p1start != 0 && r == 0 && d.ifinstopflag != 0) d.p1start = 0;
  if (r == 2 && (d.iregadj == 4 || d.iregadj == 5)) {
    return refuse(
        "\"/j\" switch cannot be used for restart when IREGADJ control variable is set to 4 or "
        "5.");
  }
  if (r == 2 && d.svda == 1) {
    return refuse("KALD cannot restart with /j switch when SVD-assist functionality is operative.");
  }
  if (d.svda == 1 && d.p1start != 0) {
    return refuse(
        "KALD should not be run using /p1 switch when implementing SVD-assist. This should not "
        "be necessary anyway, as KALD obtains outcomes of first model run from previous "
        "base-parameter KALD run used for base JCO calculation.");
  }
  return 0;
}

// Writes to the screen as well as to `errmsg`, and returns 1 so that callers can return it
// directly.
std::int32_t memory_failure() {
  std::fputs("\n *** Cannot allocate sufficient memory to continue execution ***\n\n", stdout);
  if (kalddata.kaldmode == 3 && (kalddata.icov != 0 || kalddata.icor != 0 || kalddata.ieig != 0)) {
    std::fputs(" *** Try setting all of ICOV, ICOR and IEIG to zero ***\n\n", stdout);
  }
  kalddata.errmsg = allocation_failure_message;
  return 1;
}

// Releases any earlier array and allocates indices 1 to n, with at least one element: n = 0 still
// gives an array whose element 1 holds `fill`.
template <typename T>
bool allocate_work(KaldArray<T>& a, std::int32_t n, const T& fill) {
  a.deallocate();
  return a.allocate(1, std::max(1, n), fill);
}

// The one-element LSQR lists when they are not built.
bool allocate_prior_lists() {
  KaldData& d = kalddata;
  d.pr_index = 0;
  d.npr_nonzero = 0;
  bool ok = true;
  for (KaldArray<std::int32_t>* a :
       {&d.ixpr, &d.ixpc, &d.ixp_first, &d.ixp_right, &d.iestrans, &d.ies2ipar}) {
    // The allocation stands to the left of &&, so every list is attempted even after one has
    // failed.
    ok = allocate_work(*a, 1, 0) && ok;
  }
  return allocate_work(d.xpval, 1, 0.0) && ok;
}

// Decides whether the derivative method may change during the run, and records which groups have a
// lower bound on their increment.
void derivative_settings(DriverState& state) {
  KaldData& d = kalddata;
  for (std::int32_t g = 1; g <= d.npargp; ++g) {
    const std::int32_t f = d.forcen(g);
    if (f == 2) state.always_2_group_seen = 1;
    // Only groups with `forcen` 1 or 4 can allow the switch. One adjustable member that is not an
    // inverse-weight parameter is enough, and the search ends at the first such group.
    if (f != 1 && f != 4) continue;
    bool found = false;
    for (std::int32_t j = 1; j <= d.npar && !found; ++j) {
      found = d.ipargp(j) == g && is_adjustable(j) && !d.apar(j).view().starts_with("iw_");
    }
    if (found) {
      state.derivative_switch_allowed = 1;
      state.derivative_state = 2;
      break;
    }
  }
  // Pareto mode withdraws the permission but leaves `derivative_state` as set above.
  if (d.kaldmode == 4) state.derivative_switch_allowed = 0;
  state.increment_bound.assign(static_cast<std::size_t>(std::max(0, d.npargp)), 0);
  for (std::int32_t g = 1; g <= d.npargp; ++g) {
    // A group of increment type 2 has its bound zeroed and its flag left at 0. For other types a
    // bound of 0.001 sets the flag to 1 and a bound of 0 leaves it at 0.
    if (d.inctyp(g) == 2) {
      d.derinclb(g) = 0.0;
      continue;
    }
    state.increment_bound[static_cast<std::size_t>(g - 1)] = d.derinclb(g) > 0.0 ? 1 : 0;
  }
}

// The observation group named by characters 4 to 12 of an inverse-weight parameter; 0 if none.
std::int32_t inverse_weight_group(std::int32_t j) {
  const std::string_view name = kalddata.apar(j).view();
  // "iw_heads" looks for the group "heads". A name of three characters or fewer gives an empty
  // group name.
  const std::string_view group = name.size() > 3 ? name.substr(3) : std::string_view();
  for (std::int32_t g = 1; g <= kalddata.nobsgp; ++g) {
    if (text_equal(kalddata.obgnme(g).view(), group)) return g;
  }
  return 0;
}

// Refuses inverse-weight parameters outside regularisation mode or with /p1, and ties each
// accepted one to its observation group.
std::int32_t set_up_inverse_weights(DriverState& state) {
  KaldData& d = kalddata;
  state.inverse_weight_count = 0;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    if (!d.apar(j).view().starts_with("iw_")) continue;
    if (d.kaldmode != 3) {
      return refuse(
          "At least one parameter defined in KALD control file is an inverse weight (\"iw_\") "
          "parameter. This is not allowed unless KALD runs in regularisation mode.");
    }
    if (d.p1start != 0) {
      return refuse(
          "At least one parameter defined in KALD control file is an inverse weight (\"iw_\") "
          "parameter. This is not allowed if KALD is started using the \"/p1\" switch.");
    }
    const std::int32_t g = inverse_weight_group(j);
    if (g == 0) {
      return refuse(
          "At least one parameter defined in KALD control file is an inverse weight parameter. "
          "However its corresponding observation group has not been defined.");
    }
    // For these parameters `offset` no longer holds an offset but the group number, and the huge
    // negative `scale` is the mark that identifies them. find_inverse_weight_prior_rows relies on
    // that mark, so it has to run after this.
    d.offset(j) = static_cast<double>(g);
    d.scale(j) = -1.0e37;
    ++state.inverse_weight_count;
  }
  return 0;
}

// Where the SVD-assist start and the Pareto set-up go.
std::int32_t set_up_pareto_and_svd_assist(DriverState& state) {
  KaldData& d = kalddata;
  if (d.kaldmode == 4 && d.svda == 1) d.svda_mulbpa = 1;
  if (d.svda == 1) {
    if (start_svd_assist(state) != 0) return 1;
  } else {
    SvdParmData& s = svd_parm_data;
    s.bpargpnme.deallocate();
    s.senfactor.deallocate();
    // Without SVD-assist the two arrays still get one element each, matching `bnpargp` of 1.
    if (!s.bpargpnme.allocate(1, 1) || !s.senfactor.allocate(1, 1, 0.0)) return memory_failure();
    s.bnpargp = 1;
  }
  // Pareto mode with NOPTMAX of 0 or below was turned into estimation mode by the announcement.
  if (d.kaldmode != 4) return 0;
  if (set_up_pareto_mode(state) != 0) return 1;
  return open_pareto_files(state);
}

// The per-group regularisation values, and in predictive analysis the prediction moved to the
// last observation with its weight taken out of the objective function.
std::int32_t set_up_prediction_group(DriverState& state) {
  KaldData& d = kalddata;
  const auto groups = static_cast<std::size_t>(std::max(0, d.nobsgp));
  // Sized and reset in every mode, so the per-group vectors exist even when no group is a
  // regularisation group. The flags are read later by check_group_targets.
  state.regularisation_group_flag.assign(groups, 0);
  state.reg_group_adjust_ratio.assign(groups, -1.0);
  if (d.kaldmode == 3) {
    for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
      if (d.obgnme(g).view().starts_with("regul"))
        state.regularisation_group_flag[static_cast<std::size_t>(g - 1)] = 1;
    }
  }
  if (d.kaldmode != 2) return 0;

  std::int32_t group = 0;
  for (std::int32_t g = 1; g <= d.nobsgp && group == 0; ++g) {
    if (text_equal(d.obgnme(g).view(), "predict")) group = g;
  }
  if (group == 0) {
    stperr_(135, 1, "", 0, "", d.cline.span());
    return 1;
  }
  // The prediction group may not have a covariance matrix. The contains test keeps an index that
  // the array does not hold from being read.
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    if (d.covgp.contains(c) && d.covgp(c) == group) {
      stperr_(171, 0, "", 0, "", d.cline.span());
      return 1;
    }
  }
  std::int32_t count = 0;
  std::int32_t row = 0;
  for (std::int32_t i = 1; i <= d.nobs; ++i) {
    if (d.nobgnm(i) != group) continue;
    ++count;
    row = i;
    // `owght` holds the square of the weight, so 4.0 gives a prediction weight of 2.0. The value
    // has to be saved before the next line clears it, and the clearing is what takes the
    // prediction out of the objective function.
    state.prediction_weight = std::sqrt(d.owght(i));
    d.owght(i) = 0.0;
  }
  // Exactly one observation must belong to the group. None and several are told apart by the
  // message number.
  if (count != 1) {
    stperr_(count == 0 ? 136 : 137, 1, "", 0, "", d.cline.span());
    return 1;
  }
  if (d.prednoise != 0 && state.prediction_weight <= 0.0) {
    return refuse(
        "If PREDNOISE is not set to zero, the weight assigned to the prediction in the "
        "\"observation data\" section of the KALD control file must be positive.");
  }
  // Moves the prediction to row `nobs` and closes the gap, keeping the order of the others. With
  // five observations and the prediction in row 3, rows 4 and 5 move to 3 and 4 and the prediction
  // becomes row 5. All four arrays must shift together, or values, weights, names and groups would
  // no longer belong to the same observation.
  if (row != d.nobs) {
    const double value = d.oval(row);
    const double weight = d.owght(row);
    const Text20 name = d.aobs(row);
    const std::int32_t number = d.nobgnm(row);
    for (std::int32_t i = row; i < d.nobs; ++i) {
      d.oval(i) = d.oval(i + 1);
      d.owght(i) = d.owght(i + 1);
      d.aobs(i) = d.aobs(i + 1);
      d.nobgnm(i) = d.nobgnm(i + 1);
    }
    d.oval(d.nobs) = value;
    d.owght(d.nobs) = weight;
    d.aobs(d.nobs) = name;
    d.nobgnm(d.nobs) = number;
  }
  return 0;
}

// Depends on the mode and the array sizes only, and does nothing outside predictive analysis. The
// direction must be exactly -1 or 1.
std::int32_t set_up_predictive_analysis(DriverState& state) {
  KaldData& d = kalddata;
  if (d.kaldmode != 2) return 0;
  if (d.npredmaxmin != -1 && d.npredmaxmin != 1) {
    stperr_(134, 0, "", 0, "", d.cline.span());
    return 1;
  }
  state.prediction_direction = d.npredmaxmin;
  // Changes the setting itself, so later code sees one less than the control file gave.
  d.npredstp -= 1;
  // Computed in 64 bits because 100 times `nobs` passes the 32-bit range above about 21 million
  // observations. With `npredstp` now 3, 10 parameters and 50 observations the size is 3 + 10 +
  // 5000 + 303 = 5316.
  const std::int64_t size = std::int64_t{std::max(0, d.npredstp)} + std::max(0, d.npar) +
                            std::int64_t{100} * std::max(0, d.nobs) + 3 * 101;
  state.prediction_work.assign(static_cast<std::size_t>(size), 0.0);
  return 0;
}

void set_up_regularisation(DriverState& state) {
  const KaldData& d = kalddata;
  if (d.kaldmode != 3) return;
  // Brings the initial weight factor into the allowed range: limits of 0.01 and 100 turn an
  // initial value of 500 into 100.
  state.reg_weight_factor = std::min(d.wfmax, std::max(d.wfmin, d.wfinit));
  // Keeps the target as given, along with the ratio of the acceptance level to it; 105 against 100
  // gives 1.05.
  state.base_phimlim = d.phimlim;
  state.phimaccept_ratio = d.phimaccept / d.phimlim;
  state.weight_factor_iteration_limit = 1000;
}

// A prior-information coefficient of adjustable parameter column `column` in row `row`.
double prior_coefficient(std::int32_t row, std::int32_t column) {
  const KaldData& d = kalddata;
  if (d.maxcompdim > 1) {
    double value = 0.0;
    get_value_(d.ncompdim, d.xc, d.ixc, value, row, column);
    return value;
  }
  // An element outside the stored range reads as zero, so callers need not check that the row
  // exists.
  return d.x.contains(row, column) ? d.x(row, column) : 0.0;
}

// For each inverse-weight parameter, finds the first prior-information row with a non-zero
// coefficient for it. The result is indexed by parameter number and stays 0 where there is no such
// row.
void find_inverse_weight_prior_rows(DriverState& state) {
  const KaldData& d = kalddata;
  state.inverse_weight_prior_row.assign(static_cast<std::size_t>(std::max(0, d.npar)), 0);
  std::int32_t column = 0;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    if (!is_adjustable(j)) continue;
    // Matrix columns count adjustable parameters only, so this must advance before the
    // inverse-weight test skips anything. With parameter 2 of three not adjustable, parameter 3 is
    // column 2.
    ++column;
    // The mark is -1.0e37; comparing with -1.0e35 avoids an exact floating-point test.
    if (d.scale(j) >= -1.0e35) continue;
    // Rows 1 to `nobs` are observations, and prior information follows up to `nxrow`.
    for (std::int32_t row = d.nobs + 1; row <= d.nxrow; ++row) {
      if (prior_coefficient(row, column) == 0.0) continue;
      state.inverse_weight_prior_row[static_cast<std::size_t>(j - 1)] = row;
      break;
    }
  }
}

// The settings of the run-management and secondary-parameter keywords; 0 or 1.
std::int32_t refuse_mrun_settings() {
  // A value of zero or below counts as not supplied. The first setting found in use is the one
  // named in the message.
  const KaldData& d = kalddata;
  if (d.win_mrun_hours > 0.0) return refuse(edition_only("WIN_MRUN_HOURS"));
  if (d.uptestlim > 0) return refuse(edition_only("UPTESTLIM"));
  if (d.uptestmin > 0) return refuse(edition_only("UPTESTMIN"));
  if (d.jcowarnthresh > 0.0) return refuse(edition_only("JCOWARNTHRESH"));
  if (d.jcozerothresh > 0.0) return refuse(edition_only("JCOZEROTHRESH"));
  if (d.nparsec > 0 || d.nequation > 0) {
    return refuse("Only SORVAN can use secondary parameters and equations.");
  }
  if (d.nparfile > 0) {
    return refuse(
        "KALD cannot use file parameters. NPARFILE must be set to zero or be absent from the "
        "KALD conrol file.");
  }
  return 0;
}

// REG2MEASRAT and the sections of the high-performance edition; 0 or 1.
std::int32_t refuse_edition_sections() {
  const KaldData& d = kalddata;
  if (d.kaldmode == 3 && d.reg2measrat > 0.0) {
    return refuse(
        "A positive value must not be supplied for REG2MEASRAT unless the SORVAN version of KALD "
        "is being used, or unless serial KALD is being run using the \"/svstart\" switch.");
  }
  if (d.has_simul_section != 0 || d.has_random_section != 0) {
    return refuse(
        "A KALD control file must not contain a \"randomized Jacobian\" or \"simultaneous "
        "parameter increments\" section unless the SORVAN version of KALD is being used, or "
        "unless serial KALD is being run using the \"/svstart\" switch.");
  }
  if (d.has_rsi_section != 0) {
    return refuse(
        "A KALD control file must not contain a \"rsi\" section unless it is being used by "
        "SORVAN or TAPREL.");
  }
  return 0;
}

}  // namespace

// Normalises first and checks afterwards, stopping at the first refusal. Some fields of `kalddata`
// and the state may already have changed by then, so a refused run must not be continued.
std::int32_t check_settings_and_switches(DriverState& state, std::string_view title) {
  KaldData& d = kalddata;
  d.reference_text = title.substr(0, std::min<std::size_t>(title.size(), 200));
  normalise_settings(state);

  if (d.run_abandon_fac > 0.0) return refuse(edition_only("RUN_ABANDON_FAC"));
  // The MPI build holds none of these settings and sections, and has no /ii switch.
  const bool mpi = is_mpi_build();
  if (!mpi && refuse_mrun_settings() != 0) return 1;
  // Outside the build condition, so it applies to the MPI build too, as do the other tests here
  // that do not mention `mpi`.
  if (d.izerosenval != 0) {
    return refuse(
        "A value must not be supplied for ZEROSENVAL unless the SORVAN version of KALD is being "
        "used, or unless serial KALD is being run using the \"/svstart\" switch.");
  }
  if (!mpi && refuse_edition_sections() != 0) return 1;
  if (d.orr_not_first != 0) return refuse(edition_only("ORR_NOT_FIRST"));
  if (!mpi && d.restart == 6) {
    for (std::int32_t g = 1; g <= d.npargp; ++g) {
      if (d.forcen(g) == 2) continue;
      return refuse(
          "If KALD is started with the \"/ii\" switch then FORCEN must be set to \"always_2\" "
          "for all parameter groups.");
    }
  }
  if (d.hardstophours > 0.0 || d.softstophours > 0.0) {
    return refuse(
        "Neither the HARDSTOPHOURS nor SOFTSTOPHOURS variable can appear in a KALD control file "
        "unless the SORVAN version of KALD is being used.");
  }
  if (d.svda == 1 && d.write_rrf == 1) {
    return refuse(
        "KALD cannot write a run results file recording base parameters if it is estimating "
        "super parameters using SVD assist. Remove the \"rrfsave\" setting in the \"control "
        "data\" section of the KALD control file.");
  }
  // Follows the SVD-assist test, so an `noptmax` of -3 does not lift that refusal.
  if (d.noptmax == -3) d.write_rrf = 0;
  state.absolute_limit_count = 0;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    // A negative `parchglim` marks an absolute change limit; those of parameters that are not
    // adjustable are left out of the count.
    if (is_adjustable(j) && d.parchglim(j) < 0) ++state.absolute_limit_count;
  }
  decode_restart(state);
  if (d.irefobs != 0 && text_equal(d.dosenreuse.view(), "senreuse")) {
    return refuse(
        "As presently programmed observation re-referencing cannot be activated if sensitivity "
        "re-use is also activated.");
  }
  // Uses `is_adjustable` and the command numbers only, so it does not depend on the switch checks
  // that follow.
  state.reference_run_count = count_reference_runs();
  if (check_bounds_scaling(state) != 0) return 1;
  return check_switches();
}

// Status 0 is the one value that lets the run go on. Each other value ends in a refusal, and the
// tests below only choose the message.
std::int32_t check_model_substitution() {
  KaldData& d = kalddata;
  std::int32_t flag = 0;
  std::int32_t status = 0;
  modsub_flag_(flag, status);
  if (flag != 0) return 2;
  // Stored before the checks, because the driver calls modsub_fin_ at its end for any non-zero
  // status, also when the run was refused here. When modsub_flag_ itself fails, the field is left
  // untouched.
  d.ms_status = status;
  if (status < 0 || status > 4) {
    return refuse("MS_STATUS returned from subroutine MODSUB_FLAG has an illegal value.");
  }
  if (status == 0) return 0;
  if (status == 4 && d.irefobs == 0) {
    return refuse(
        "MS_STATUS returned from subroutine MODSUB_FLAG has a value of 4. This is only allowed "
        "if observation re-referencing functionality is invoked.");
  }
  if (status != 4 && d.irefobs != 0) {
    return refuse(
        "MS_STATUS returned from subroutine MODSUB_FLAG has a value other than 4. Observation "
        "re-referencing functionality must not be invoked.");
  }
  if (status == 1 || status == 2) {
    return refuse(
        "Subroutine MS_FLAG must not return an MS_STATUS value of 1 OR 2 if Parallel KALD or "
        "QORKALD is run.");
  }
  if (status == 3 && d.jacfile != 0) {
    return refuse(
        "If subroutine MS_FLAG returns an MS_STATUS value of 2 or 3, then the JACFILE variable "
        "must be set to 0.");
  }
  return refuse(
      "As presently programmed KALD can only accomodate MS_STATUS values of 1 or 2 being "
      "returned by subroutine MODSUB_FLAG.");
}

// The steps build on each other: limits and saved settings first, then the arrays, then the
// inverse weights, the prediction group and the solver settings. Moving one needs a check of what
// it reads from the steps before it.
std::int32_t derive_run_settings(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  if (d.jacfile != 0) {
    stperr_(159, 0, "", 0, "", d.cline.span());
    return 2;
  }
  state.marquardt_lambda = d.rlambda1;
  // The given value is kept for the run record before `facparmax` is replaced by its base-10
  // logarithm: 10 becomes 1. A value of zero or below is not converted.
  state.facparmax_given = d.facparmax;
  if (d.facparmax > 0.0) d.facparmax = std::log10(d.facparmax);

  if (text_equal(d.doaui.view(), "aui") && (d.kaldmode == 2 || d.kaldmode == 3)) {
    stperr_(175, 0, "", 0, "", d.cline.span());
    return 2;
  }
  // Saved before all three are forced to 1 below, as the user's choice would otherwise be lost.
  state.icov_saved = d.icov;
  state.icor_saved = d.icor;
  state.ieig_saved = d.ieig;
  d.icov = d.icor = d.ieig = 1;
  if (text_equal(d.doaui.view(), "noaui")) {
    d.maxaui = 0;
  } else if (d.auisect == 0) {
    // Defaults for when the control file has no section of its own for this. Fractions are cut
    // off: 10 parameters in `nespar` give 7, and then 5 for `nauinoaccept`. With 4 they give 3,
    // and the lower limit of 3 replaces 2.
    d.maxaui = static_cast<std::int32_t>(0.75f * static_cast<float>(d.nespar));
    d.nauinoaccept = std::max(3, static_cast<std::int32_t>(0.75f * static_cast<float>(d.maxaui)));
    if (text_equal(d.doaui.view(), "auid")) {
      d.auinumfree = 1;
      d.auisensrat = 1.0;
      // Widened from single precision, so the stored value is about 0.99000001 and not exactly the
      // double 0.99.
      d.auiphirataccept = static_cast<double>(0.99f);
    }
  }

  // The chain stops at the first failure. `modval` covers prior-information rows as well as
  // observations, and `group_phi` has one element more than there are groups.
  const bool stored = allocate_work(state.modval, d.nxrow, 0.0) &&
                      allocate_work(state.group_phi, d.nobsgp + 1, 0.0) &&
                      allocate_work(state.obs_work, d.nobs, 0.0) &&
                      allocate_work(state.group_target_multiplier, d.nobsgp, 1.0) &&
                      allocate_work(state.previous_group_target_multiplier, d.nobsgp, 1.0);
  if (!stored) return memory_failure();
  // Filled with a huge value so that any ordinary objective function value is lower. At least one
  // entry exists even when `nphistp` is zero.
  state.lowest_phi_history.assign(static_cast<std::size_t>(std::max(1, d.nphistp)), 1.0e300);
  if (!allocate_prior_lists()) return memory_failure();
  derivative_settings(state);
  if (set_up_inverse_weights(state) != 0) return 1;
  if (set_up_pareto_and_svd_assist(state) != 0) return 1;
  if (set_up_prediction_group(state) != 0) return 1;

  // Local to this function, so what ioctl_ puts into it is gone on return, while the templates
  // stay in the state for the later precision step.
  instruction_set set;
  int flag = 0;
  ioctl_(flag, 0, state.templates, set);
  if (flag != 0) return 1;
  if (set_up_predictive_analysis(state) != 0) return 1;
  set_up_regularisation(state);
  if (derive_solver_settings(state, opt) != 0) return 1;
  if (std::int32_t f = check_restart_jacobian_file(state); f != 0) return f;
  // Needs the marks that set_up_inverse_weights left in `scale`.
  find_inverse_weight_prior_rows(state);
  return check_covariance_groups();
}

// One supplied target is enough to demand members of every group that is not a regularisation
// group, including groups without a target of their own.
std::int32_t check_group_targets(const DriverState& state) {
  const KaldData& d = kalddata;
  bool targets = false;
  // Values at or below -1.0e35 mean that no target was given; zero and ordinary negative numbers
  // count as targets.
  for (std::int32_t g = 1; g <= d.nobsgp && !targets; ++g) targets = d.gtarg(g) > -1.0e35;
  if (!targets) return 0;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    const auto k = static_cast<std::size_t>(g - 1);
    // The size test covers a flag vector shorter than the number of groups; a group beyond its end
    // is treated as an ordinary one.
    if (k < state.regularisation_group_flag.size() && state.regularisation_group_flag[k] != 0)
      continue;
    bool member = false;
    // Runs to `nxrow`, so a group whose only members are prior-information rows also passes.
    for (std::int32_t i = 1; i <= d.nxrow && !member; ++i) member = d.nobgnm(i) == g;
    if (member) continue;
    return refuse(
        "If group-specific target measurement objective function values are supplied, then "
        "every non-regularisation observation group must possess at least one member.");
  }
  return 0;
}

}  // namespace kald

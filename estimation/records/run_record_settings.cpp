/*
 * Lays out the run record's control settings and the settings of the special modes, one labelled
 * line at a time. Two public functions each call a row of block writers, and their call order is
 * the order of the blocks in the record. The blocks read the global `kalddata`, while figures that
 * the driver had to work out come in through `RunRecordValues`. Small helpers fix the columns, so
 * a block only picks a label, a value and a format. The writers return nothing and change no
 * setting, so the settings must hold their stored forms before the first call.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "run_record.h"

namespace kald {

namespace {

using record_text::internal;
using record_text::left_int;
using record_text::trimmed;
using record_text::yes_no;

// A settings line: 4 blanks, the label, ": " in columns 66 and 67 and the value from column 68.
void setting(RecordLines& out, std::string_view label, std::string_view value) {
  // The label starts in column 5, so 61 characters fit; T66 then moves back over longer ones, and
  // a 62nd character is replaced by the colon.
  out.put("(4X,A,T66,': ',A)", {label, value});
}

// The same line with the value formatted by `code` (such as "1PG11.5" or "I3").
void setting_as(RecordLines& out, std::string_view label, std::string_view code,
                const EditValue& value) {
  std::string layout = "(4X,A,T66,': ',";
  layout += code;
  layout += ")";
  const EditValue items[] = {label, value};
  out.put(layout, items);
}

// The label with a fixed text from column 66 in place of ": " and a value.
void setting_text(RecordLines& out, std::string_view label, std::string_view from66) {
  // The caller's text brings its own colon, as in ": na".
  out.put("(4X,A,T66,A)", {label, from66});
}

// The number takes an 11-column field and blanks fill the rest of the 20 characters, so callers
// that want no trailing blanks trim the result.
std::string g115(double v) { return internal(20, "(1PG11.5)", v); }

// Tells whether some parameter group has code 1, or code 4 too when `with_four` is set. Groups
// that the array does not contain are skipped, so a case without groups gives false.
bool any_forcen(const KaldData& d, bool with_four) {
  for (int g = 1; g <= d.npargp; ++g) {
    if (!d.forcen.contains(g)) continue;
    const std::int32_t f = d.forcen(g);
    if (f == 1 || (with_four && f == 4)) return true;
  }
  return false;
}

// Looks for a positive threshold between the array's own bounds, so it does not depend on where
// the indices start. Zero and negative entries do not count, and an unallocated array gives false.
bool any_abandonment(const KaldData& d) {
  if (!d.phiabandon.allocated()) return false;
  for (int i = d.phiabandon.lower(); i <= d.phiabandon.upper(); ++i) {
    if (d.phiabandon(i) > 0.0) return true;
  }
  return false;
}

// An index outside the array gives an empty text, so the settings line is still written, only
// without a name.
template <typename T>
std::string name_at(const KaldArray<T>& names, int i) {
  return names.contains(i) ? trimmed(names(i).view()) : std::string();
}

void write_lambda_settings(RecordLines& out, const KaldData& d) {
  setting_as(out, "Initial lambda", "1PG11.5", d.rlambda1);
  // A positive factor is shown as it is. Zero or a negative value is a code for a varying factor,
  // so the raw number gets a line of its own: -3 gives "iteration-dependent" and then -3.0000.
  if (d.rlamfac > 0.0) {
    setting_as(out, "Lambda adjustment factor", "1PG11.5", d.rlamfac);
  } else {
    setting_text(out, "Lambda adjustment factor", ": iteration-dependent");
    setting_as(out, "Value of variable governing adjustment", "1PG11.5", d.rlamfac);
  }
  setting_as(out, "Sufficient new/old phi ratio per optimisation iteration ", "1PG11.5",
             d.phiratsuf);
  setting_as(out, "Limiting relative phi reduction between lambdas", "1PG11.5", d.phiredlam);
  setting_as(out, "Maximum trial lambdas per iteration", "I3", d.numlam);
  setting(out, "Forgive model run failure during lamda testing", yes_no(d.lamforgive == 1));
  setting(out, "Forgive model run failure during Jacobian runs", yes_no(d.derforgive == 1));
  out.blank();
  // `jacupdate` is both switch and count: 5 gives "yes" and a line with 5, while 0 gives "no" and
  // no second line.
  setting(out, "Perform Broyden's update of Jacobian matrix", yes_no(d.jacupdate >= 1));
  if (d.jacupdate > 0) {
    setting(out, "Maximum number of updates per iteration", left_int(d.jacupdate, 20));
  }
  setting(out, "Undertake observation re-referencing", yes_no(d.irefobs != 0));
  // The pause matters only with re-referencing on, so its lines depend on `irefobs`. The seconds
  // follow only for a positive pause.
  if (d.irefobs != 0) {
    setting(out, "Pause after undertaking re-referencing runs (QORKALD only)",
            yes_no(d.irefobs_pause != 0));
    if (d.irefobs_pause > 0) {
      setting(out, "Pause time in seconds", left_int(d.irefobs_pause, 20));
    }
  }
}

void write_change_limits(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  out.blank();
  // The driver's flags decide between a limit and "na". The factor limit itself also comes from
  // the driver values, whereas the relative limit is read from `kalddata`.
  setting(out, "Maximum  factor  parameter change (factor-limited changes)",
          v.factor_limited != 0 ? trimmed(g115(v.factor_limit)) : "na");
  setting(out, "Maximum relative parameter change (relative-limited changes)",
          v.relative_limited != 0 ? trimmed(g115(d.relparmax)) : "na");
  // The full label would run past column 65, so its first half stands on a line of its own and the
  // value follows the second half.
  out.text("    Fraction of initial parameter values used in computing");
  setting_as(out, "change limit for near-zero parameters", "1PG11.5", d.facorig);
  // An unset limit holds the single-precision -1.0e35.
  const double unset = static_cast<double>(-1.0e35f);
  for (int i = 1; i <= 10; ++i) {
    // The comparison is strict, so an entry that still holds the unset value is skipped, while
    // zero would be shown. Widening the single-precision constant matters, because the double
    // -1.0e35 is a slightly different number. The label carries the index, such as "(3)" for the
    // third limit.
    if (!(d.absparmax(i) > unset)) continue;
    setting(out, "Absolute parameter change limit (" + left_int(i, 20) + ")",
            trimmed(g115(d.absparmax(i))));
  }
  setting(out, "Allow bending of parameter upgrade vector", yes_no(d.upvecbend == 1));
  setting(out, "Allow parameters to stick to their bounds", yes_no(d.iboundstick >= 1));
  // With a covariance matrix assigned, the answer above stays "yes" but the notice takes the place
  // of the iteration count. Without one the count is shown, and with `iboundstick` at 0 neither
  // appears.
  if (d.iboundstick > 0 && v.covariance_assigned != 0) {
    out.text("    However this is over-ridden because a covariance matrix has been assigned");
    out.text("    to at least some observations.");
  } else if (d.iboundstick > 0) {
    setting_as(out, "Number of iterations at bound before glue applied", "I2", d.iboundstick);
  }
}

void write_derivative_switch(RecordLines& out, const KaldData& d, bool split_written) {
  // Codes 1 and 4 both count here, so the switching thresholds show as soon as one group has
  // either code; otherwise they read "na".
  const bool switching = any_forcen(d, true);
  out.blank();
  out.text("    Relative phi reduction below which to begin use of");
  std::string value = switching ? g115(d.phiredswh) : std::string("na");
  // Padding gives "na" the same 20 characters as a number, so the line has one length in both
  // cases.
  value.resize(20, ' ');
  setting(out, "central derivatives", value);
  const std::string_view label = "Iteration at which to first consider derivatives switch ";
  if (switching) {
    // There is no blank after the colon, but I4 ends in the same column as ": " with I3. A
    // `noptswitch` of 0 or below is shown as 1, the first iteration that can count.
    out.put("(4X,A,T66,':',I4)", {label, std::max(d.noptswitch, 1)});
  } else {
    setting_text(out, label, ": na");
  }
  // The line appears only when the caller asks for it. Its layout has no blank after the colon, so
  // "na" starts in column 67 and not in column 68.
  if (split_written) {
    out.put("(4X,A,T66,':',A)", {"New-to-old phi to commence split slope deriv analysis ",
                                 d.splitswh > 0.0 ? trimmed(g115(d.splitswh)) : "na"});
  }
}

// Both branches of `write_termination` use these labels, so a setting has the same wording whether
// it shows a value or "na". A change here alters the record for every mode.
constexpr std::string_view phi_convergence = "Relative phi reduction indicating convergence";
constexpr std::string_view phi_count = "Number of phi values required within this range";
constexpr std::string_view phi_failures = "Maximum number of consecutive failures to lower phi";
constexpr std::string_view par_convergence =
    "Minimal relative parameter change indicating convergence";
constexpr std::string_view par_count = "Number of consecutive iterations with minimal param change";
constexpr std::string_view max_iterations = "Maximum number of optimisation iterations";
constexpr std::string_view termination_limit = "Objective function termination limit";
constexpr std::string_view abandonment = "Objective function abandonment active ";

// Serves a negative `noptmax`: -1 gives ":  -1 (only compute Jacobian)", so the raw setting stays
// visible beside its meaning.
void write_only_jacobian(RecordLines& out, const KaldData& d) {
  out.put("(4X,A,T66,': ',I3,1X,A)", {max_iterations, d.noptmax, "(only compute Jacobian)"});
}

void write_termination(RecordLines& out, const KaldData& d) {
  out.blank();
  // Mode 4 is Pareto mode, whose own section gives the iteration counts, so the usual stopping
  // criteria read "na". The iteration limit still tells three cases apart: 0 for a run without
  // iterations, "na" for a positive `noptmax` and the Jacobian note for a negative one.
  if (d.kaldmode == 4) {
    for (const std::string_view label :
         {phi_convergence, phi_count, phi_failures, par_convergence, par_count}) {
      setting_text(out, label, ": na");
    }
    if (d.noptmax == 0 || d.ifinstopflag == 1) {
      setting_as(out, max_iterations, "I3", 0);
    } else if (d.noptmax > 0) {
      setting_text(out, max_iterations, ": na");
    } else {
      write_only_jacobian(out, d);
    }
    setting_text(out, termination_limit, ": na");
    // The line is left out altogether when no abandonment threshold is positive, in this mode as
    // in the others.
    if (any_abandonment(d)) setting_text(out, abandonment, ": na");
    return;
  }
  setting_as(out, phi_convergence, "G11.5", d.phiredstp);
  // The stored count is one less than the count the user gave, so one is added back: a stored 3 is
  // shown as 4.
  setting_as(out, phi_count, "I3", d.nphistp + 1);
  setting_as(out, phi_failures, "I3", d.nphinored);
  setting_as(out, par_convergence, "G11.5", d.relparstp);
  setting_as(out, par_count, "I3", d.nrelpar);
  // The stop flag goes before `noptmax`: with the flag at 1 and `noptmax` at 30 the line shows 0.
  if (d.ifinstopflag == 1) {
    setting_as(out, max_iterations, "I3", 0);
  } else if (d.noptmax >= 0) {
    setting_as(out, max_iterations, "I3", d.noptmax);
  } else {
    write_only_jacobian(out, d);
  }
  // A threshold of zero or below means that no limit is in force, and the line is dropped instead
  // of showing "na".
  if (d.phistopthresh > 0.0) setting_as(out, termination_limit, "G11.5", d.phistopthresh);
  if (any_abandonment(d)) setting_text(out, abandonment, ": yes");
}

void write_aui(RecordLines& out, const KaldData& d) {
  out.blank();
  constexpr std::string_view attempt = "Attempt automatic user intervention";
  const bool plain_aui = text_equal(d.doaui.view(), "aui");
  // Only a zero `maxaui` gives "no"; "noaui" is not tested here. The stored settings must
  // therefore be normalised first, or that text with a nonzero count would be reported as bad
  // derivatives mitigation.
  if (d.maxaui == 0) {
    setting(out, attempt, "no");
    return;
  }
  setting(out, attempt, plain_aui ? "yes" : "yes (for bad derivatives mitigation)");
  setting_as(out, "Maximum number of AUI iterations", "I3", d.maxaui);
  setting_as(out, "Optimisation iteration to begin AUI", "I3", d.auistartopt);
  setting_as(out, "Threshold objective function ratio to allow AUI", "G11.5", d.noauiphirat);
  setting_as(out, "Optimisation iteration rest interval for AUI", "I3", d.auirestitn);
  setting_as(out, "High/low parameter sensitivity ratio to allow AUI", "G11.5", d.auisensrat);
  setting(out, "Preferentially hold parameters which move maximum amount",
          yes_no(d.auiholdmaxchg == 1));
  setting_as(out, "Number of parameters to keep adjustable", "I3", d.auinumfree);
  // The same stored ratio is measured against a different objective function in each variant, so
  // only the label changes.
  setting_as(out,
             plain_aui ? "AUI/non-AUI objective function ratio to terminate AUI"
                       : "AUI/starting objective function ratio to terminate AUI",
             "G11.5", d.auiphiratsuf);
  setting_as(out, "New/current objective function ratio for AUI acceptance", "G11.5",
             d.auiphirataccept);
  setting_as(out, "No. of AUI iterations with no acceptable phi improvement", "I3", d.nauinoaccept);
}

void write_sensitivity_reuse(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  out.blank();
  constexpr std::string_view attempt = "Attempt reuse of parameter sensitivities";
  // Only the exact keyword turns reuse off. Any other text, a blank one included, gives "yes" and
  // the detail lines.
  if (text_equal(d.dosenreuse.view(), "nosenreuse")) {
    setting(out, attempt, "no");
    return;
  }
  setting(out, attempt, "yes");
  setting_as(out, "Full sensitivity optimisation iteration interval", "I3", d.senallcalcint);
  setting_as(out, "Relative sensitivity threshold for re-use", "1PG11.5", d.senrelthresh);
  setting_as(out, "Maximum number of re-used sensitivities per iteration", "I3", d.senmaxreuse);
  // The choice about prior information has a meaning only when the case has some, so it reads "na"
  // with `nprior` at 0.
  setting(out, "Exclude prior information from sensitivity calculations",
          d.nprior != 0 ? trimmed(d.senpiexclude.view()) : "na");
  // The square root of the stored weight is shown, so a stored 4.0 reads 2.0000. A negative value
  // is raised to 0 first, because its root would not be a number. Without a prediction group the
  // line reads "na".
  setting(out, "Weight to apply to predictive sensitivities: ",
          v.prediction_group != 0
              ? trimmed(internal(11, "(1PG11.5)", std::sqrt(std::max(d.senpredweight, 0.0))))
              : "na");
}

void write_scaling_and_saving(RecordLines& out, const KaldData& d) {
  out.blank();
  setting(out, "Scale parameters by their bounds ", yes_no(d.iboundscale != 0));
  // The note depends on the two `svda` settings alone and not on `iboundscale`, so it can follow
  // either answer.
  if (d.svda != 0 && d.svda_scaladj == 4) {
    out.text("    However super parameter definition uses a Jacobian scaled by ");
    out.text("    native parameter bounds.");
  }
  out.blank(2);
  out.text(" File saving options: -");
  out.blank();
  setting(out, "Save best JCO file", yes_no(d.jcosave != 0));
  setting(out, "Save multiple JCO files", yes_no(d.ijco != 0));
  setting(out, "Save multiple REI files", yes_no(d.irei != 0));
  setting(out, "Save multiple PAR files", yes_no(d.parsaveitn != 0));
}

// Called only when there is a prediction group.
void write_predictive_settings(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  out.blank(2);
  out.text(" Extra settings for predictive analysis:-");
  out.blank();
  // Only the value 1 means a maximum; any other value is shown as "minimum".
  setting(out, "Search for maximum or minimum prediction",
          d.npredmaxmin == 1 ? "maximum" : "minimum");
  setting_as(out, "Phi defining calibration acceptance", "G11.5", d.pd0);
  setting_as(out, "Maximum acceptable phi", "G11.5", d.pd1);
  setting_as(out, "Phi at which relative phi reduction calculation changes", "G11.5", d.pd2);
  setting(out, "Include effect of predictive noise", yes_no(d.prednoise != 0));
  // The weight comes from the driver values and not from `kalddata`, so the driver must have
  // filled it when noise is included.
  if (d.prednoise > 0) {
    setting_as(out, "Predictive noise weight", "G11.5", v.predictive_noise_weight);
  }
  out.blank();
  setting_as(out, "Limiting absolute prediction change between lambdas", "1PG11.5", d.abspredlam);
  setting_as(out, "Limiting relative prediction change between lambdas", "1PG11.5", d.relpredlam);
  // `nsearch` is both switch and count: 1 means no line search, and from 2 upwards it is the
  // number of runs shown in the last of the three lines.
  setting(out, "Use line search for calculating parameter upgrade?", yes_no(d.nsearch >= 2));
  if (d.nsearch > 1) {
    setting_as(out, "Initial line search factor", "1PG11.5", d.initschfac);
    setting_as(out, "Line search refinement factor", "1PG11.5", d.mulschfac);
    setting_as(out, "Maximum number of line search runs per lambda", "I3", d.nsearch);
  }
  // Only groups that switch to central derivatives count here.
  const bool switching = any_forcen(d, false);
  // Both thresholds take this path, so they show "na" together and are padded to the same 20
  // characters.
  const auto switch_value = [&](double value) {
    std::string text = switching ? g115(value) : std::string("  na");
    text.resize(20, ' ');
    return text;
  };
  out.blank();
  out.text("    Absolute prediction change below which to begin use of");
  setting(out, "central derivatives", switch_value(d.abspredswh));
  out.text("    Relative prediction change below which to begin use of");
  setting(out, "central derivatives", switch_value(d.relpredswh));
  out.blank();
  setting_as(out, "Maximum number of consecutive failures to improve prediction", "I3", d.npredstp);
  setting_as(out, "Minimal absolute prediction change indicating convergence", "G11.5",
             d.abspredstp);
  setting_as(out, "Minimal relative prediction change indicating convergence", "G11.5",
             d.relpredstp);
  setting_as(out, "No. of consecutive iterations with minimal prediction change", "I3",
             d.nprednored);
}

void write_regularisation_targets(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  const bool by_group = v.targets_by_group != 0;
  // Without a positive `fracphim` the target is the fixed `phimlim`. With one, the target follows
  // the current objective function and `phimlim` is only its minimum, which is why the labels
  // differ for the same value.
  if (d.fracphim <= 0.0) {
    if (by_group) {
      setting_text(out, "Target measurement objective function value ", ": set by group");
    } else {
      setting_as(out, "Target measurement objective function value", "1PG11.5", d.phimlim);
      setting_as(out, "Acceptable measurement objective function value", "1PG11.5", d.phimaccept);
    }
  } else {
    setting_as(out, "Target/current measurement objective function ratio", "1PG11.5", d.fracphim);
    if (by_group) {
      setting_text(out, "Minimum target measurement objective function value ", ": set by group");
    } else {
      // The acceptable level is stored as a value but shown here as a ratio: 105 over 100 reads
      // 1.0500. This needs a nonzero `phimlim`.
      setting_as(out, "Acceptable/target measurement objective function ratio ", "1PG11.5",
                 d.phimaccept / d.phimlim);
      setting_as(out, "Minimum target measurement objective function value ", "1PG11.5", d.phimlim);
    }
  }
  if (!by_group) return;
  for (int i = 1; i <= d.nobsgp; ++i) {
    // A group needs both a name and a target; an index missing from either array is passed over.
    if (!d.obgnme.contains(i) || !d.gtarg.contains(i)) continue;
    const std::string_view name = d.obgnme(i).view();
    // Regularisation groups have no measurement target. They are known by the first five
    // characters in lower case, so names must be stored in lower case for this test to hold.
    if (name.substr(0, 5) == "regul") continue;
    // A 12-character name puts its closing quote in column 66, where the colon replaces it.
    setting_as(out, "Target measurement objective function for group \"" + trimmed(name) + "\"",
               "1PG11.5", d.gtarg(i));
  }
}

void write_regularisation_settings(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  out.blank(2);
  out.text(" Extra settings for regularisation mode:-");
  out.blank();
  write_regularisation_targets(out, d, v);
  // The flag means "carry on" while the label asks about terminating, so the answer is turned
  // round: nonzero gives "no".
  setting(out, "Terminate inversion when measurement obj. fn. below target",
          d.regcontinue != 0 ? "no" : "yes");
  out.blank();
  setting_as(out, "Initial regularisation weight factor", "1PG11.5", d.wfinit);
  setting_as(out, "Minimum regularisation weight factor", "1PG11.5", d.wfmin);
  setting_as(out, "Maximum regularisation weight factor", "1PG11.5", d.wfmax);
  out.blank();
  setting_as(out, "Weight factor solution adjustment ratio", "1PG11.5", d.wffac);
  setting_as(out, "Weight factor solution tolerance", "1PG11.5", d.wftol);
  // Codes 4 and 5 select the subspace variants and have their own lines. The other codes concern
  // the weights between groups and go to the branch below.
  if (d.iregadj == 4 || d.iregadj == 5) {
    out.blank();
    setting(out, "Subspace-enhancement of Tikhonov regularisation", "yes");
    setting(out, "Weights re-adjustment iteration interval", left_int(d.noptregadj, 20));
    // The sign of `regweightrat` carries the adjustment type, so only its magnitude is shown. With
    // code 4, a stored -50 reads 50.000 and the type line below says "log".
    setting(
        out, "Maximum-to-minimum adjusted weight ratio ",
        record_text::left_adjusted(trimmed(internal(15, "(1PG12.5)", std::fabs(d.regweightrat)))));
    if (d.iregadj == 4) {
      setting(out, "Maximum-to-minimum adjustment type", d.regweightrat > 0.0 ? "natural" : "log");
      setting(out, "Subpace cutoff type", "continuous");
    } else {
      setting(out, "Subpace cutoff type", "sharp");
      // The stored threshold is the inverse square root of the ratio that is shown: 100 gives 1 /
      // 10000, written as 1.00000E-04. It must not be zero.
      setting_as(out, "Singular value ratio cutoff threshold", "1PG11.5",
                 1.0 / (d.regsingthresh * d.regsingthresh));
    }
  } else {
    setting(out, "Automatic inter-regularisation group weights adjustment", yes_no(d.iregadj != 0));
    // The range test guards the index into `kinds`, where code 3 picks element 2,
    // "sensitivities+user". Another nonzero code shows "yes" above but has no line here.
    if (d.iregadj >= 1 && d.iregadj <= 3) {
      static constexpr std::string_view kinds[] = {"sensitivities", "no. of items",
                                                   "sensitivities+user"};
      setting(out, "Use sensitivities or number of items",
              kinds[static_cast<std::size_t>(d.iregadj - 1)]);
    }
  }
  out.blank();
  setting(out, "Implement memory conservation", yes_no(d.memsave == 1));
  setting(out, "Declare all regularisation information as linear", yes_no(d.linreg != 0));
}

void write_pareto_settings(RecordLines& out, const KaldData& d) {
  out.blank(2);
  out.text(" Extra settings for Pareto mode:-");
  out.blank();
  // `par_nobgnm` is the index of the group, so its name is looked up and stays empty when the
  // index is out of range.
  setting(out, "Observation group subject to weights adjustment", name_at(d.obgnme, d.par_nobgnm));
  setting_as(out, "Starting weight factor", "1PG11.5", d.par_wtfac_start);
  setting_as(out, "Final weight factor", "1PG11.5", d.par_wtfac_fin);
  setting_as(out, "Number of weight factor increments", "I3", d.num_wtfac_inc);
  out.blank();
  setting_as(out, "Number of optimization iterations for initial weight factor", "I3",
             d.num_iter_start);
  setting_as(out, "Number of optimization iterations for general weight factor", "I3",
             d.num_iter_gen);
  setting_as(out, "Number of optimization iterations for final weight factor", "I3",
             d.num_iter_fin);
  out.blank();
  setting(out, "Use observation-based termination threshold", yes_no(d.alt_term != 0));
  // The details belong to a threshold in force and are written for the value 1 only.
  if (d.alt_term == 1) {
    setting(out, "Name of observation with termination threshold", name_at(d.aobs, d.nobs_term));
    setting(out, "Observation above or below threshold for termination",
            d.n_above_below == 1 ? "above" : "below");
    setting_as(out, "Over how many iterations", "I3", d.num_iter_thresh);
  }
  out.blank();
  setting_as(out, "Number of observations whose value to report", "I3", d.nobs_report);
  // Two lookups: `iobs_report` gives an observation index, and `aobs` gives the name at that
  // index. If either index is out of range the name is empty, so a list still has `nobs_report`
  // entries.
  const auto reported = [&](int i) {
    return d.iobs_report.contains(i) ? name_at(d.aobs, d.iobs_report(i)) : std::string();
  };
  // One name fits on a settings line, several are listed below a heading, and with none only the
  // count above is written.
  if (d.nobs_report == 1) {
    setting(out, "Reported observation", reported(1));
  } else if (d.nobs_report > 1) {
    out.text("    Names of reported observations follow:-");
    for (int i = 1; i <= d.nobs_report; ++i) out.text("        " + reported(i));
  }
}

}  // namespace

// Each block after the first begins with its own blank line, so blocks can be moved without
// changing the spacing. `split_written` only matters to the derivative switch block.
void write_control_settings(RecordLines& out, const RunRecordValues& values, bool split_written) {
  const KaldData& d = kalddata;
  out.blank(2);
  out.text(" Control settings:-");
  out.blank();
  write_lambda_settings(out, d);
  write_change_limits(out, d, values);
  write_derivative_switch(out, d, split_written);
  write_termination(out, d);
  write_aui(out, d);
  write_sensitivity_reuse(out, d, values);
  write_scaling_and_saving(out, d);
}

// The three tests are independent and in fixed order. When none holds nothing is written, not even
// a heading.
void write_mode_settings(RecordLines& out, const RunRecordValues& values) {
  const KaldData& d = kalddata;
  if (values.prediction_group != 0) write_predictive_settings(out, d, values);
  if (values.regularisation == 1) write_regularisation_settings(out, d, values);
  if (d.kaldmode == 4) write_pareto_settings(out, d);
}

}  // namespace kald

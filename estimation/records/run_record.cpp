/*
 * Writes the opening part of an estimation's run record: the case definition, solver settings,
 * derivative settings, parameters, prior information, observations and control settings. The entry
 * point opens the record, adjusts some settings in the global `kalddata`, derives a small set of
 * values from them, and passes both to the section writers. Each writer appends to one RecordLines
 * object, whose finish() gives the status handed back to the caller. The order of the writers is
 * the order of the sections in the record. Nearly all array reads go through bounds-checked
 * helpers, so an absent entry prints as a blank or a default.
 */
#include "run_record.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "case_name.h"
#include "compressed_jacobian.h"
#include "file_opening.h"
#include "number_io.h"
#include "numbered_messages.h"
#include "svd_assist_data.h"

namespace kald {

namespace record_text {

// The number is written into a blank field of `length` characters and only trailing blanks are
// cut, so `length` has to be large enough for the digits and a sign.
std::string left_int(std::int32_t value, std::size_t length) {
  std::string text(length, ' ');
  writint_(std::span<char>(text.data(), text.size()), value);
  return trimmed(text);
}

// Edits one value into a blank field. The result keeps its full `length`, so callers trim it
// themselves; if the edit fails the field is blanked again, and after trimming the record shows
// nothing there instead of a partly written number.
std::string internal(std::size_t length, std::string_view layout, const EditValue& value) {
  std::string text(length, ' ');
  const EditValue items[] = {value};
  if (edit_internal(std::span<char>(text.data(), text.size()), layout, items) != 0) {
    text.assign(length, ' ');
  }
  return text;
}

std::string trimmed(std::string_view text) { return std::string(trim_right(text)); }

// Removes leading blanks only, so callers that want neither side padded combine it with trimmed().
// A text of blanks alone gives an empty string.
std::string left_adjusted(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

}  // namespace record_text

namespace {

using record_text::internal;
using record_text::left_adjusted;
using record_text::left_int;
using record_text::trimmed;
using record_text::yes_no;

constexpr std::string_view not_verbose =
    " This information not provided as non-verbose run record file requested.";

void title(RecordLines& out, std::string_view text) {
  out.blank(2);
  out.text(text);
  out.blank();
}

// An index outside the array gives an empty name, so a bad group or parameter number leaves a gap
// in the record instead of reading out of bounds.
template <typename T>
std::string name_at(const KaldArray<T>& names, int i) {
  return names.contains(i) ? trimmed(names(i).view()) : std::string();
}

// `otherwise` stands in for an index outside the array. It matters where zero is itself a
// meaningful code, as in in_covariance_group() and the target test of run_record_values().
template <typename T>
T value_at(const KaldArray<T>& values, int i, T otherwise = T{}) {
  return values.contains(i) ? values(i) : otherwise;
}

// Sections 1 to 7.
void write_case(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  title(out, " KALD run mode:-");
  // Pareto mode is taken from `kaldmode`, the next two from the derived values. Mode 2 therefore
  // shows as predictive analysis only if run_record_values() found a group named "predict";
  // otherwise the last branch is taken.
  if (d.kaldmode == 4) {
    out.text("    Pareto mode");
  } else if (v.regularisation == 1) {
    out.text("    Regularisation mode");
  } else if (v.prediction_group != 0) {
    out.text("    Predictive analyzer mode");
  } else {
    out.text("    Parameter estimation mode");
  }

  title(out, " Case dimensions:-");
  const auto count = [&](std::string_view label, std::int32_t n) {
    out.put("(4X,A,T52,':',I6)", {label, n});
  };
  count("Number of parameters", d.npar);
  count("Number of adjustable parameters", d.nespar);
  count("Number of parameter groups", d.npargp);
  count("Number of observations", d.nobs);
  count("Number of prior estimates", d.nprior);

  if (d.maxcompdim > 1) {
    title(out, " Jacobian compression:-");
    const auto line = [&](std::string_view label, std::string_view value) {
      out.put("(4X,A,T52,': ',A)", {label, value});
    };
    line("Maximum compressed Jacobian elements", left_int(d.maxcompdim, 20));
    line("Non-zero finite-diff derivatives threshold",
         trimmed(left_adjusted(internal(20, "(1PG10.4)", d.derzerolim))));
    if (std::abs(d.jacfile) == 1) {
      // The product is formed in double because it can exceed a 32-bit integer: 50000 parameters
      // by 50000 observations is 2.5e9. With nespar 10, nobs 200 and ncompdim 500, `whole` is
      // 2500, so a maxcompdim of 2500 or more prints "yes".
      const double whole = static_cast<double>(d.nespar) * d.nobs + d.ncompdim;
      line("Enough elements for easy-access compression", yes_no(d.maxcompdim >= whole));
    }
  }

  title(out, " Model command line(s):-");
  for (int i = 1; i <= d.numcom; ++i) out.text("    " + name_at(d.comlin, i));

  title(out, " Jacobian command line:-");
  if (d.jacfile == 0) {
    out.text("    na");
  } else {
    out.text("    " + trimmed(d.comjac.view()));
    // Both signs of 1 mean that the Jacobian is read from a file; 2 adds the derivatives interface
    // file. Any other non-zero value prints the command line alone.
    if (std::abs(d.jacfile) == 1) {
      out.text("    Jacobian read from file " + trimmed(d.extderfle.view()));
      out.text(d.binjacfile == 0 ? "    This is an ASCII file." : "    This is a binary file.");
    } else if (d.jacfile == 2) {
      out.text("    (JUPITER derivatives interface file is " + trimmed(d.di_derfile.view()) + ")");
      out.text("    (Derivatives read from file " + trimmed(d.extderfle.view()) + ")");
    }
  }

  out.blank(2);
  out.text(" Model interface files:-");
  out.blank();
  out.text("    Templates:");
  for (int i = 1; i <= d.ntplfle; ++i) out.text("       " + name_at(d.tempfle, i));
  out.text("    for model input files:");
  for (int i = 1; i <= d.ntplfle; ++i) out.text("       " + name_at(d.infle, i));
  out.blank();
  out.text(d.precis == 0 ? "    (Parameter values written using single precision protocol.)"
                         : "    (Parameter values written using double precision protocol.)");
  out.text(d.nopnt == 0 ? "    (Decimal point always included.)"
                        : "    (Decimal point omitted where possible to save space.)");
  out.blank();
  out.text("    Instruction files:");
  for (int i = 1; i <= d.ninsfle; ++i) out.text("       " + name_at(d.insfle, i));
  out.text("    for reading model output files:");
  for (int i = 1; i <= d.ninsfle; ++i) out.text("       " + name_at(d.outfle, i));

  title(out, " KALD-to-model message file:-");
  out.text(d.messfile == 0 ? "    na" : "    kald.mmf");
}

// Section 8 to 10.
void write_solvers(RecordLines& out, const KaldData& d) {
  if (d.svdmode != 0) {
    title(out, " Singular value decomposition:-");
    const auto line = [&](std::string_view label, std::string_view value) {
      out.put("(4X,A,A)", {label, value});
    };
    // A non-zero mode other than 1 or 2 leaves the value blank.
    line("Perform SVD on XtQX or Q^(1/2)X               : ",
         d.svdmode == 1 ? "XtQX" : (d.svdmode == 2 ? "Q^(1/2)X" : ""));
    line("Max. number of singular values to employ      : ", left_int(d.maxsing, 20));
    line("Ratio of lowest/highest singular value        : ",
         trimmed(internal(15, "(1PG13.6)", d.eigthresh)));
    line("Record eigenvectors in SVD file               : ", yes_no(d.eigwrite != 0));
  }
  if (d.lsqrmode != 0) {
    title(out, " LSQR solution control data:-");
    const auto line = [&](std::string_view label, std::string_view value) {
      out.put("(4X,A,' : ',A)", {label, value});
    };
    const auto real = [](double v) { return trimmed(left_adjusted(internal(15, "(1PG13.6)", v))); };
    line("Relative error in Jacobian data (ATOL)       ", real(d.lsqr_atol));
    line("Relative error in measurement data (BTOL)    ", real(d.lsqr_btol));
    line("Upper limit of problem condition no. (CONLIM)", real(d.lsqr_conlim));
    line("Upper iteration limit (ITNLIM)               ", left_int(d.lsqr_itnlim, 20));
  }
  // The SVD-assist section has to stay last in this function, because this return and the ones
  // further down leave the function as soon as nothing more applies.
  if (d.svda == 0) return;
  title(out, " SVD Assist data:-");
  const auto line = [&](std::string_view label, std::string_view value) {
    out.put("(4X,A,T60,': ',A)", {label, value});
  };
  line("KALD control file holding base parameters", trimmed(d.basekaldfile.view()));
  line("Use external super parameter definition", yes_no(d.svda_extsuper == 1));
  if (d.svda_extsuper == 1) {
    line("Super parameter definition file", trimmed(d.basejacfile.view()));
  } else {
    line("Jacobian matrix file", trimmed(d.basejacfile.view()));
    constexpr std::string_view method = "Base parameter definition method";
    // The code selects the method: 0 and 3 are the two SVD forms, and every other value except 1,
    // handled above, is LSQR. Among the LSQR codes only -2 prints "yes" for orthogonalisation.
    if (d.svda_extsuper == 0) {
      line(method, "SVD on Q^(1/2)X");
    } else if (d.svda_extsuper == 3) {
      line(method, "SVD on XtQX");
    } else {
      line(method, "LSQR");
      line("Orthogonalise base parameters", yes_no(d.svda_extsuper == -2));
    }
    line(d.jacfile == 0 ? "Calculate initial Jacobian from base sensitivities"
                        : "Calculate Jacobian from base sensitivities",
         yes_no(d.svda_supdercalc == 1));
  }
  line("Record multiple bpa files", yes_no(d.svda_mulbpa != 0));
  if (d.kaldmode == 4) {
    if (d.svda_par_excl == 1) {
      line("Exclude non-Pareto groups from super param defn", "yes");
    } else if (d.svda_par_excl == -1) {
      line("Exclude Pareto groups from super param defn", "yes");
    } else {
      line("Exclude any groups from super param defn", "no");
    }
  }
  line("Perform base parameter scale adjustment", yes_no(d.svda_scaladj != 0));
  if (d.svda_scaladj == 0) return;
  line("SVDA_SCALADJ adjustment control variable", left_int(d.svda_scaladj, 3));
  // Group factors are listed only for control values from -2 to 2, zero having returned already;
  // for 3, say, the record ends this section with the control variable.
  if (std::abs(d.svda_scaladj) > 2) return;
  const SvdParmData& s = svd_parm_data;
  out.blank();
  out.text("    Calculated parameter group base sensitivity adjustment factors:-");
  out.put("(10X,'Group name',T25,'Adjustment factor')");
  out.put("(10X,'----------',T25,'-----------------')");
  bool any = false;
  for (int i = 1; i <= s.bnpargp; ++i) {
    const double factor = value_at(s.senfactor, i, 0.0);
    // Written as a negated comparison so that a NaN is skipped along with zero and negative
    // factors. If no group passes, the line after the loop takes the place of an empty table.
    if (!(factor > 0.0)) continue;
    any = true;
    out.put("(11X,A,T26,1PG12.5)", {name_at(s.bpargpnme, i), factor});
  }
  if (!any) out.text("          No non-log-transformed parameter groups.");
}

// Codes count from 1, so code 2 picks the second word; a code outside the list gives an empty
// text. The returned view outlives the list only because callers pass string literals.
std::string_view word(std::int32_t code, std::initializer_list<std::string_view> words) {
  if (code < 1 || code > static_cast<std::int32_t>(words.size())) return "";
  return *(words.begin() + (code - 1));
}

// Sections 11 and 12; true when the split-slope section was written.
bool write_derivatives(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  title(out, " Derivatives calculation:-");
  out.put(
      "(' Param',T15,'Increment',T27,'Increment',T39,'Increment',T51,'Forward or',T64,"
      "'Multiplier',T76,'Method')");
  out.put("(' group',T15,'type',T39,'low bound',T51,'central',T64,'(central)',T76,'(central)')");
  for (int g = 1; g <= d.npargp; ++g) {
    const std::int32_t type = value_at(d.inctyp, g);
    const std::int32_t forcen = value_at(d.forcen, g);
    // Groups count from 1 but `increment_bound` from 0, hence g - 1. The size test lets a shorter
    // vector count as "no bound" for the remaining groups.
    const bool bound = g <= static_cast<int>(v.increment_bound.size()) &&
                       v.increment_bound[static_cast<std::size_t>(g - 1)] != 0;
    std::string low = "  na";
    // Type 2 is the absolute increment, for which a lower bound has no meaning and "na" is shown;
    // the other types show their bound or "none".
    if (type != 2) {
      low = bound ? trimmed(internal(20, "(1PG10.4)", value_at(d.derinclb, g))) : " none";
    }
    std::string multiplier = "  na";
    std::string method = "  na";
    // With forcen 2 ("always_2") central derivatives are never used, so the multiplier and method
    // columns stay "na".
    if (forcen != 2) {
      multiplier = trimmed(internal(20, "(1PG10.4)", value_at(d.derincmul, g)));
      method = word(value_at(d.dermthd, g), {"parabolic", "best_fit", "outside_pts",
                                             "minimum_variance", "maximum_precision"});
    }
    out.put("(1X,A,T15,A,T27,1PG10.4,T39,A,T51,A,T65,A,T76,A)",
            {name_at(d.pargnme, g), word(type, {"relative", "absolute", "rel_to_max"}),
             value_at(d.derinc, g), low,
             word(forcen, {"  switch", "always_2", "always_3", "switch_5", "always_5"}), multiplier,
             method});
  }

  // One group with a positive threshold is enough for the whole table to appear, and the table
  // then lists every group. With thresholds 0 and 1E-5, the first group's row shows "na" for
  // difference and action. The result also goes back to wrtall_(), which passes it on to the
  // control settings.
  bool split = false;
  for (int g = 1; g <= d.npargp; ++g) split = split || value_at(d.splitthresh, g) > 0.0;
  if (!split) return false;
  out.blank();
  out.text(" Derivatives problem rectification through split slope analysis:-");
  out.blank();
  out.put("(' Param',T15,'Slope inaction',T35,'Rel. slope diff',T56,'Action')");
  out.put("(' group',T15,'threshold',T35,'threshold')");
  for (int g = 1; g <= d.npargp; ++g) {
    const double threshold = value_at(d.splitthresh, g);
    std::string diff = "   na";
    std::string action = "   na";
    if (threshold != 0.0) {
      diff = trimmed(internal(20, "(1PG10.4)", value_at(d.splitreldiff, g)));
      action = word(value_at(d.splitaction, g), {"use_smaller", "use_zero", "use_previous"});
    }
    out.put("(1X,A,T15,1PG10.4,T37,A,T55,A)", {name_at(d.pargnme, g), threshold, diff, action});
  }
  return true;
}

// The code holds both the transformation and the link of a tied parameter: -7 gives "tied " and
// the name of parameter 7. The value for "fixed" is negative too, so it must be tested before the
// tied case.
std::string transformation_text(const KaldData& d, std::int32_t code) {
  if (code == 0) return "none";
  if (code == 1) return "log";
  if (code == -1000000) return "fixed";
  return "tied " + name_at(d.apar, -code);
}

// Zero and one are the shared relative and factor limits; a negative code carries the number of an
// absolute limit, so -3 gives "abs(3)".
std::string change_limit_text(std::int32_t code) {
  if (code == 0) return "relative";
  if (code == 1) return "factor";
  return "abs(" + left_int(-code, 20) + ")";
}

// Section 13.
void write_parameters(RecordLines& out, const KaldData& d) {
  title(out, " Parameter definitions:-");
  if (d.verboserec != 1) {
    out.text(not_verbose);
    return;
  }
  out.put("(T2,'Name',T15,'Trans-',T33,'Change',T46,'Initial',T61,'Lower',T76,'Upper')");
  out.put("(T15,'formation',T33,'limit',T46,'value',T61,'bound',T76,'bound')");
  for (int j = 1; j <= d.npar; ++j) {
    const std::int32_t code = value_at(d.itrans, j);
    const std::string name = name_at(d.apar, j);
    const std::string trans = transformation_text(d, code);
    // Fixed and tied parameters have negative codes. They are not adjusted, so change limit and
    // bounds show "na" and only the value is given.
    if (code >= 0) {
      out.put("(T2,A,T15,A,T33,A,T43,1PG13.6,T58,1PG13.6,T73,1PG13.6)",
              {name, trans, change_limit_text(value_at(d.parchglim, j)), value_at(d.pval, j),
               value_at(d.parlbnd, j), value_at(d.parubnd, j)});
    } else {
      out.put("(T2,A,T15,A,T35,'na',T43,1PG13.6,T62,'na',T77,'na')",
              {name, trans, value_at(d.pval, j)});
    }
  }
  out.blank();
  out.put("(T2,'Name',T15,'Group',T30,'Scale',T44,'Offset',T58,'Model command number')");
  // The second table lists every parameter, fixed and tied ones included; group number 0 means
  // that the parameter belongs to no group.
  for (int j = 1; j <= d.npar; ++j) {
    const std::int32_t group = value_at(d.ipargp, j);
    out.put("(T2,A,T15,A,T27,1PG13.6,T42,1PG13.6,T60,I4)",
            {name_at(d.apar, j), group == 0 ? std::string("none") : name_at(d.pargnme, group),
             value_at(d.scale, j), value_at(d.offset, j), value_at(d.dercom, j)});
  }
}

// A missing `covgp` entry reads as -2, not as the usual 0, so that it cannot match group 0 or the
// -1 that marks prior information without a named group.
bool in_covariance_group(const KaldData& d, std::int32_t group) {
  for (int k = 1; k <= d.numcov; ++k) {
    if (value_at(d.covgp, k, -2) == group) return true;
  }
  return false;
}

// Reads one element from either form of the Jacobian. In the compressed form each lookup leaves
// its position in `istart_c` for the next one, so this function changes shared state, and a new
// series of lookups needs `istart_c` set first, as write_prior_information() does.
double jacobian_element(KaldData& d, int row, int column) {
  if (d.maxcompdim > 1) {
    double value = 0.0;
    get_value_(d.ncompdim, d.xc, d.ixc, value, row, column);
    d.istart_c = d.ifound_c;
    return value;
  }
  return d.x.contains(row, column) ? d.x(row, column) : 0.0;
}

// The equation of prior information row r: its lines, each ended as the record shows it.
void write_equation(RecordLines& out, KaldData& d, int r) {
  // The heading fills 21 columns. T25 in the piece appended for the first term counts from the
  // start of that piece, so its prefix lands in column 21 + 25 = 46, the same column as T46 in the
  // continuation lines.
  std::string line = edit_text("(1X,A20)", {name_at(d.aobs, r)});
  bool first = true;
  int column = 0;
  for (int j = 1; j <= d.npar; ++j) {
    const std::int32_t code = value_at(d.itrans, j);
    if (code < 0) continue;
    // Jacobian columns exist only for adjustable parameters, so this count runs apart from j. With
    // codes 0, -1000000 and 1, parameters 1 and 3 have columns 1 and 2. It must advance before the
    // zero test below, or later coefficients would come from the wrong column.
    ++column;
    const double coefficient = jacobian_element(d, r, column);
    if (coefficient == 0.0) continue;
    const bool log = code == 1;
    const std::string name = name_at(d.apar, j);
    const std::string_view prefix = log ? "log[" : "    ";
    const std::string_view suffix = log ? "]" : " ";
    if (first) {
      line = trimmed(line) +
             edit_text("(4X,1PG13.6,3X,'*',T25,A,A,A)", {coefficient, prefix, name, suffix});
      first = false;
      continue;
    }
    // A line is put out only once a further term is known to follow, with "+" in column 64. The
    // last term thus stays in `line` for the right-hand side. The max() keeps a longer line from
    // being cut.
    line.resize(std::max<std::size_t>(line.size(), 64), ' ');
    line[63] = '+';
    out.text(trim_right(line));
    line = edit_text("(25X,1PG13.6,3X,'*',T46,A,A,A)", {coefficient, prefix, name, suffix});
  }
  const double value = value_at(d.oval, r);
  // Weights are held squared, so a stored 4.0 prints as 2. A group with a covariance matrix has no
  // single weight to show, and the record says so.
  const std::string rhs =
      in_covariance_group(d, value_at(d.nobgnm, r))
          ? edit_text("(' =   ',1PG13.6,'  Cov. Mat.')", {value})
          : edit_text("(' =   ',1PG13.6,1X,1PG11.4)", {value, std::sqrt(value_at(d.owght, r))});
  // Padding to 62 columns puts the "=" of the right-hand side in column 64, under the "+" signs. A
  // 12-character parameter name just fits: prefix in 46 to 49, name in 50 to 61, closing bracket
  // in 62. Anything beyond would be cut.
  line.resize(62, ' ');
  out.text(trim_right(line + rhs));
}

// Section 14.
void write_prior_information(RecordLines& out, KaldData& d) {
  title(out, " Prior information:-");
  if (d.nprior == 0) {
    out.text("    No prior information supplied");
    return;
  }
  if (d.verboserec == 0) {
    out.text(not_verbose);
    return;
  }
  out.put("(' Prior info',T27,'Factor',T46,'Parameter',T69,'Prior',T83,'Weight')");
  out.put("(' name',T69,'information')");
  // Starts the compressed lookups from the beginning; from here on the equations ask for their
  // elements by ascending row, and by ascending column within each row.
  d.istart_c = 1;
  // Prior information follows the observations in the shared arrays, so item i is row nobs + i.
  // The loop ends early once a write has failed.
  for (int i = 1; i <= d.nprior && !out.failed(); ++i) write_equation(out, d, d.nobs + i);
  out.blank();
  out.put("(' Prior Info Name',T28,'Observation Group')");
  for (int i = 1; i <= d.nprior; ++i) {
    const int r = d.nobs + i;
    // Group -1 has no entry in `obgnme`; its fixed name "pr_info" is supplied here.
    const std::int32_t group = value_at(d.nobgnm, r);
    out.put("(1X,A,T31,A)",
            {name_at(d.aobs, r), group == -1 ? std::string("pr_info") : name_at(d.obgnme, group)});
  }
}

// Sections 15 and 16.
void write_observations(RecordLines& out, const KaldData& d, const RunRecordValues& v) {
  title(out, " Observations:-");
  if (d.verboserec != 1) {
    out.text(not_verbose);
  } else {
    out.put("(' Observation name',T26,'Observation',T44,'Weight',T57,'Group')");
    // In predictive analysis the last observation is the prediction. With nobs 20, this table
    // lists 19 rows and row 20 goes to the prediction table below, where its value and weight show
    // "na".
    const int listed = v.prediction_group != 0 ? d.nobs - 1 : d.nobs;
    for (int i = 1; i <= listed; ++i) {
      const std::int32_t group = value_at(d.nobgnm, i);
      const Text12 group_name = d.obgnme.contains(group) ? d.obgnme(group) : Text12{};
      if (in_covariance_group(d, group)) {
        out.put("(T3,A,T25,1PG13.6,T42,' Cov. Mat.',T56,A12)",
                {name_at(d.aobs, i), value_at(d.oval, i), group_name});
      } else {
        out.put(
            "(T3,A,T25,1PG13.6,T42,1PG11.4,T56,A12)",
            {name_at(d.aobs, i), value_at(d.oval, i), std::sqrt(value_at(d.owght, i)), group_name});
      }
    }
    if (v.prediction_group != 0) {
      title(out, " Prediction:-");
      out.put("(' Prediction name',T26,'Prediction',T44,'Weight',T57,'Group')");
      const Text12 group_name =
          d.obgnme.contains(v.prediction_group) ? d.obgnme(v.prediction_group) : Text12{};
      out.put("(T3,A,T32,'na',T47,'na',T56,A12)", {name_at(d.aobs, d.nobs), group_name});
    }
  }
  // The matrices have their own heading, which appears even in a non-verbose record, followed
  // there by the notice in place of the numbers.
  if (d.numcov <= 0) return;
  out.blank(2);
  out.text(" Covariance matrices:-");
  if (d.verboserec != 1) {
    out.blank();
    out.text(not_verbose);
    return;
  }
  for (int j = 1; j <= d.numcov; ++j) {
    const std::int32_t n = value_at(d.nobscov, j);
    // A matrix without a positive size or without storage is passed over, heading included.
    if (n <= 0 || !d.covar.contains(j)) continue;
    out.blank();
    out.text(" Covariance matrix for observation group \"" +
             name_at(d.obgnme, value_at(d.covgp, j)) + "\" ---->");
    const KaldMatrix<double>& m = d.covar(j).values;
    // A row longer than the layout continues on further lines, since the layout is used again for
    // the values left over. For n = 10 a row takes 8 and 2 values, for n = 8 one line; n = 16
    // switches to nine per line and gives 9 and 7, where eight per line would end on a full line.
    const std::string layout = (n % 8 == 0 && n > 8) ? "(9(1X,1PG11.4,1X))" : "(8(1X,1PG11.4,1X))";
    std::vector<EditValue> row;
    for (int k = 1; k <= n; ++k) {
      row.clear();
      for (int l = 1; l <= n; ++l) row.emplace_back(m.contains(k, l) ? m(k, l) : 0.0);
      out.put(layout, row);
    }
  }
}

// Section 21.
void write_closing(RecordLines& out, const KaldData& d) {
  out.blank(2);
  // Only NOPTMAX -3, the "/f" run over a suite of parameter value files, has a closing text; other
  // runs end with the two blank lines.
  if (d.noptmax != -3) return;
  out.text(" KALD HAS BEEN RUN WITH THE \"/f\" SWITCH.");
  out.text(" A SUITE OF MODEL RUNS WILL BE UNDERTAKEN BASED ON PARAMETER VALUES RESIDING");
  out.text(" IN A SUITE OF PARAMETER VALUE FILES.");
  out.blank();
  out.text("    Parameter value files suite : " + trimmed(d.parfilebase.view()) + "*.par");
  out.text("    Starting index              : " + left_int(d.parfile_start, 12));
  out.text("    Finishing index             : " + left_int(d.parfile_end, 12));
  out.text("    Run results file            : " + trimmed(d.run_results_file.view()));
  out.blank(2);
  out.text(" RUN RESULTS FOLLOW:-");
}

}  // namespace

// Derives what the sections need but `kalddata` does not hold directly, without changing the
// settings. Fields not set here keep the defaults of RunRecordValues, so `prediction_group`
// remains 0 outside mode 2 or when no group is named "predict".
RunRecordValues run_record_values(const KaldData& d) {
  RunRecordValues v;
  v.regularisation = d.kaldmode == 3 ? 1 : 0;
  if (d.kaldmode == 2) {
    for (int g = 1; g <= d.nobsgp; ++g) {
      if (d.obgnme.contains(g) && text_equal(d.obgnme(g).view(), "predict")) {
        v.prediction_group = g;
        break;
      }
    }
  }
  for (int g = 1; g <= d.npargp; ++g) {
    // One entry is added for each group in order, so group g is found at position g - 1. Absolute
    // increments (type 2) count as unbounded whatever their stored bound.
    v.increment_bound.push_back(value_at(d.derinclb, g) > 0.0 && value_at(d.inctyp, g) != 2);
  }
  for (int j = 1; j <= d.npar; ++j) {
    // Fixed and tied parameters are left out, so a limit type that only they carry does not set a
    // flag. Both flags can be set in one run.
    if (value_at(d.itrans, j) < 0) continue;
    const std::int32_t limit = value_at(d.parchglim, j);
    if (limit == 1) v.factor_limited = 1;
    if (limit == 0) v.relative_limited = 1;
  }
  v.factor_limit = d.facparmax;
  // covariance_assigned stays 0: parameters are glued to their bounds with covariance matrices
  // too, so the record must not say that gluing is over-ridden.
  if (v.prediction_group != 0) v.predictive_noise_weight = std::sqrt(value_at(d.owght, d.nobs));
  for (int g = 1; g <= d.nobsgp; ++g) {
    // Values at or below -1.0e35 stand for "no target given", and a missing entry reads as
    // `unset_limit`. One group with a real target is enough to set the flag.
    if (value_at(d.gtarg, g, unset_limit) > -1.0e35) v.targets_by_group = 1;
  }
  return v;
}

// Changes `kalddata` itself, so code that runs later sees the adjusted settings too. It must run
// once only: `nphistp` drops by one at each call until it reaches 1, so 4 would become 3 and then
// 2. A starting lambda of zero or less becomes exactly 0 with a single lambda per iteration.
void normalise_recorded_settings(KaldData& d) {
  d.nphistp = std::max(d.nphistp - 1, 1);
  if (d.rlambda1 <= 0.0) {
    d.rlambda1 = 0.0;
    d.numlam = 1;
  }
  if (text_equal(d.doaui.view(), "noaui")) d.maxaui = 0;
}

// Writes all sections to the unit already open in `kalddata.irec`. The individual writers return
// no status; a failure among them is collected by `out` and reaches `ifail` through finish() at
// the end.
void wrtall_(int& ifail, const RunRecordValues& values) {
  KaldData& d = kalddata;
  RecordLines out(d.irec);
  write_case(out, d, values);
  write_solvers(out, d);
  const bool split = write_derivatives(out, d, values);
  write_parameters(out, d);
  write_prior_information(out, d);
  write_observations(out, d, values);
  write_control_settings(out, values, split);
  write_mode_settings(out, values);
  write_closing(out, d);
  ifail = out.finish();
}

// Opens <case>.rec and writes the opening part. If the file cannot be opened, `ifail` is 1 and the
// settings remain as they were.
void open_record_with_opening_part(int& ifail) {
  KaldData& d = kalddata;
  flenme() = std::string(case_block().trimmed()) + ".rec";
  ffopen_(ifail, d.irec, "w", flenme().view(), 6, d.cline.span());
  if (ifail != 0) {
    ifail = 1;
    return;
  }
  // Has to come before the values are derived and written, so that the record shows the settings
  // as adjusted.
  normalise_recorded_settings(d);
  wrtall_(ifail, run_record_values(d));
}

}  // namespace kald

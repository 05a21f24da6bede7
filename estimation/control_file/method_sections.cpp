/*
 * Reads the control file sections for automatic user intervention, singular value decomposition,
 * LSQR, sensitivity re-use and SVD-assist into the shared `kalddata`, and refuses settings that
 * exclude one another. A section reader first moves on one line, past the header, and on success
 * leaves the lower-case line that follows its section in `cline`, ready for the next header test;
 * after SVD-assist that is the parameter groups header. The bool helpers do the work and the
 * public functions turn their result into 0 or 1. `kaldmode`, `doaui` and `jacfile` must be set
 * before these calls, since the checks depend on them.
 */
#include "method_sections.h"

#include <algorithm>
#include <string>

#include "kalddata.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// "aui" and "auid" both switch automatic user intervention on.
bool aui_on() { return kalddata.doaui.view().starts_with("aui"); }

constexpr std::int32_t prediction_mode = 2;
constexpr std::int32_t pareto_mode = 4;

bool read_aui_lines(ControlFile& file) {
  KaldData& d = kalddata;
  d.auisect = 1;
  if (!next_line(file)) return false;
  {
    // Splits the line now in `cline`, so every next_line needs a new LineItems. Ten values are
    // taken from three lines and stored without a range check here.
    const LineItems items(d.cline);
    if (!has_items(items, 4, file) || !int_item(items, 1, d.maxaui, file) ||
        !int_item(items, 2, d.auistartopt, file) || !real_item(items, 3, d.noauiphirat, file) ||
        !int_item(items, 4, d.auirestitn, file))
      return false;
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 3, file) || !real_item(items, 1, d.auisensrat, file) ||
        !int_item(items, 2, d.auiholdmaxchg, file) || !int_item(items, 3, d.auinumfree, file))
      return false;
  }
  if (!next_line(file)) return false;
  const LineItems items(d.cline);
  return has_items(items, 3, file) && real_item(items, 1, d.auiphiratsuf, file) &&
         real_item(items, 2, d.auiphirataccept, file) && int_item(items, 3, d.nauinoaccept, file) &&
         next_lower_line(file);
}

// A write switch (EIGWRITE, LSQRWRITE): above 0 is 1, anything else 0.
bool read_write_switch(ControlFile& file, std::int32_t& value) {
  if (!next_line(file)) return false;
  const LineItems items(kalddata.cline);
  if (!int_item(items, 1, value, file)) return false;
  value = value > 0 ? 1 : 0;
  return true;
}

bool read_svd_lines(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!int_item(items, 1, d.svdmode, file)) return false;
    if (d.svdmode < 0 || d.svdmode > 2)
      return refuse_at_line(file, "SVDMODE must be \"0\", \"1\" or \"2\" at line ", ".");
  }
  // The exclusions apply only when the mode is on. With mode 0 the lines below must still be
  // present and pass their own checks.
  if (d.svdmode != 0) {
    if (aui_on())
      return refuse_with(
          "If singular value decomposition is activated automatic user intervention must be "
          "de-activated.");
    if (d.kaldmode == prediction_mode)
      return refuse_with(
          "Singular value decomposition must not be activated if KALD is run in \"predictive "
          "analysis\" mode.");
    // `lsqrmode` is known here only if its section has been read already. read_lsqr_lines makes
    // the matching test on `svdmode`, so the clash is found whichever section comes first.
    if (d.lsqrmode == 1)
      return refuse_with(
          "LSQR must not be activated if singular value decomposition is also activated.");
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 2, file) || !int_item(items, 1, d.maxsing, file)) return false;
    if (d.maxsing < 1) return refuse(file);
    if (!real_item(items, 2, d.eigthresh, file)) return false;
    if (d.eigthresh > 1.0)
      return refuse_at_line(file, "EIGTHRESH must be (significantly) less than 1 at line ", ".");
  }
  return read_write_switch(file, d.eigwrite) && next_lower_line(file);
}

bool read_lsqr_lines(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!int_item(items, 1, d.lsqrmode, file)) return false;
    if (d.lsqrmode != 0 && d.lsqrmode != 1)
      return refuse_at_line(file, "LSQRMODE must be \"0\" or \"1\" at line ", ".");
  }
  if (d.lsqrmode == 1) {
    if (aui_on())
      return refuse_with("If LSQR is activated automatic user intervention must be de-activated.");
    if (d.kaldmode == prediction_mode)
      return refuse_with(
          "LSQR must not be activated if KALD is run in \"predictive analysis\" mode.");
    if (d.svdmode != 0)
      return refuse_with(
          "LSQR must not be activated if singular value decomposition is also activated.");
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 4, file)) return false;
    // Items 1 to 3 go to these fields in this order, so reordering the table would swap values
    // without any error. A negative tolerance such as -0.5 is not refused but stored as 0.
    double* const tolerances[] = {&d.lsqr_atol, &d.lsqr_btol, &d.lsqr_conlim};
    for (int k = 1; k <= 3; ++k) {
      double& value = *tolerances[k - 1];
      if (!real_item(items, k, value, file)) return false;
      if (value < 0.0) value = 0.0;
    }
    if (!int_item(items, 4, d.lsqr_itnlim, file)) return false;
    if (d.lsqr_itnlim < 1)
      return refuse_at_line(file, "LSQR_ITNLIM must be positive at line ", ".");
  }
  return read_write_switch(file, d.lsqrwrite) && next_lower_line(file);
}

bool read_sensitivity_reuse_lines(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 2, file) || !real_item(items, 1, d.senrelthresh, file)) return false;
    if (d.senrelthresh < 0.0) return refuse(file);
    if (!int_item(items, 2, d.senmaxreuse, file)) return false;
    // Only 0 is refused; a negative SENMAXREUSE passes and is stored as given.
    if (d.senmaxreuse == 0) return refuse(file);
  }
  if (!next_line(file)) return false;
  const LineItems items(d.cline);
  if (!has_items(items, 3, file) || !int_item(items, 1, d.senallcalcint, file)) return false;
  if (d.senallcalcint < 2) return refuse(file);
  if (!real_item(items, 2, d.senpredweight, file)) return false;
  // Only the first three characters are compared, in lower case: "Yes" and "yessir" pass as yes,
  // "NO" passes as no, but "none" is cut to "non" and refused.
  d.senpiexclude = items[3].substr(0, 3);
  d.senpiexclude.to_lower();
  if (d.senpiexclude != "yes" && d.senpiexclude != "no") return refuse(file);
  return next_lower_line(file);
}

// Compares with lower-case text, so the line has to come from next_lower_line. Only the opening
// letters are tested, so the rest of the heading may vary.
bool is_parameter_groups_header(const Text2000& line) {
  return line.view().starts_with("* parameter gro") || line.view().starts_with("* group definit");
}

// Item 1 of the current line, quotes allowed, with its case: a file name of the section.
bool take_file_name(Text200& name, const ControlFile& file) {
  spacesub_(kalddata.cline.span());
  const LineItems items(kalddata.cline);
  if (!has_items(items, 1, file)) return false;
  name = items[1];
  remchar_(name.span(), substitute_char);
  return true;
}

// Item k of the SVD-assist control line, when the line has it.
bool svda_item(const LineItems& items, int k, std::string_view name, std::int32_t& value,
               const ControlFile& file, bool& present) {
  // A missing item is no failure: the result is true, `present` is false and `value` keeps what it
  // had. Callers therefore have to test both results.
  present = items.count() >= k;
  if (!present || read_int_item(items[k], value)) return true;
  return refuse_at_line(file, "Cannot read value for " + std::string(name) + " variable from line ",
                        ".");
}

// Item 1 is required; the others may be left off from the right, and the first missing one ends
// the work with success. Values not given keep what `kalddata` held. The checks run in item order,
// so that those on a later item can use the earlier ones.
bool read_svda_control_variables(ControlFile& file) {
  KaldData& d = kalddata;
  const LineItems items(d.cline);
  if (items.count() < 1 || !read_int_item(items[1], d.svda_mulbpa))
    return refuse_at_line(
        file, "\"Parameter groups\" header or SVDA control variables expected at line ", ".");
  if (d.svda_mulbpa != 0 && d.svda_mulbpa != 1)
    return refuse_at_line(file, "Value of SVDA_MULBPA variable must be \"0\" or \"1\" at line ",
                          ".");
  bool present = false;
  if (!svda_item(items, 2, "SVDA_SCALADJ", d.svda_scaladj, file, present)) return false;
  if (!present) return true;
  if (d.svda_scaladj < -4 || d.svda_scaladj > 4)
    return refuse_at_line(
        file, "Absolute Value of SVDA_SCALADJ variable must be less four or less at line ", ".");
  if (!svda_item(items, 3, "SVDA_EXTSUPER", d.svda_extsuper, file, present)) return false;
  if (!present) return true;
  const std::int32_t extsuper = d.svda_extsuper;
  if (extsuper != 0 && extsuper != 1 && extsuper != 2 && extsuper != -2 && extsuper != 3)
    return refuse_at_line(
        file, "SVDA_EXTSUPER variable must be supplied as 0, 1, 2, -2 or 3 at line ", ".");
  // Applied after the range test, so a bad SVDA_SCALADJ is still refused. The line "1 3 1" stores
  // 3 and then puts 0 in its place.
  if (extsuper == 1) d.svda_scaladj = 0;
  if (!svda_item(items, 4, "SVDA_SUPDERCALC", d.svda_supdercalc, file, present)) return false;
  if (!present) return true;
  if (d.svda_supdercalc != 0 && d.svda_supdercalc != 1)
    return refuse_at_line(file, "SVDA_SUPDERCALC variable must be supplied as 0 or 1 at line ",
                          ".");
  if (d.svda_supdercalc == 1 && extsuper == 1)
    return refuse_at_line(file, "If SVDA_EXTSUPER is supplied as 1 on line ",
                          " then SVDA_SUPDERCALC must be supplied as 0.");
  if (!svda_item(items, 5, "SVDA_PAR_EXCL", d.svda_par_excl, file, present)) return false;
  if (!present) return true;
  const std::int32_t excl = d.svda_par_excl;
  if (excl != 0 && excl != 1 && excl != -1)
    return refuse_at_line(file, "SVDA_PAR_EXCL variable must be supplied as 0, 1 or -1 at line ",
                          ".");
  if (excl != 0 && d.kaldmode != pareto_mode)
    return refuse_at_line(file, "SVDA_PAR_EXCL must not be set to 1 or -1 at line ",
                          " unless KALD is run in \"pareto\" mode.");
  if (excl != 0 && extsuper == 1)
    return refuse_at_line(file, "SVDA_PAR_EXCL must not be set to 1 or -1 at line ",
                          " if SVDA_EXTSUPER is set to 1.");
  return true;
}

bool read_svd_assist_lines(ControlFile& file) {
  KaldData& d = kalddata;
  d.svda = 1;
  // These two lines are read with next_line because file names keep their case; from the third
  // line on, lower case is needed for the header test.
  if (!next_line(file) || !take_file_name(d.basekaldfile, file)) return false;
  if (!next_line(file) || !take_file_name(d.basejacfile, file)) return false;
  if (!next_lower_line(file)) return false;
  // The control variables are optional: if the third line is already the header, they keep their
  // values. Otherwise that line must hold them and the next line read must be the header.
  if (!is_parameter_groups_header(d.cline)) {
    if (!read_svda_control_variables(file) || !next_lower_line(file)) return false;
    if (!is_parameter_groups_header(d.cline))
      return refuse_at_line(file, "\"Parameter groups\" header expected at line ", ".");
  }
  // Runs whether or not the control line was there, so it overrides a 0 read from that line as
  // well as one left from before.
  if (d.jacfile != 0 && d.svda_supdercalc == 0) d.svda_supdercalc = 1;
  return true;
}

constexpr std::string_view senreuse_covariance_message =
    "Sensitivity re-use functionality must not be activated if observation covariance matrices "
    "are assigned in KALD control file to observation groups which are not exclusively prior "
    "information.";

}  // namespace

void read_aui_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_aui_lines(file) ? 0 : 1;
}

void read_svd_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_svd_lines(file) ? 0 : 1;
}

void read_lsqr_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_lsqr_lines(file) ? 0 : 1;
}

void read_sensitivity_reuse_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_sensitivity_reuse_lines(file) ? 0 : 1;
}

void read_svd_assist_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_svd_assist_lines(file) ? 0 : 1;
}

// Looks for a group that has a covariance matrix and at least one observation as a member. It
// needs `covind`, `nobgnm` and `nprior` in their final state, so it has to follow the reading of
// the observations and the prior information.
void check_senreuse_covariance(std::int32_t& ifail) {
  ifail = 0;
  const KaldData& d = kalddata;
  if (d.maxcompdim > 1 || d.dosenreuse != "senreuse" || !d.covind.allocated()) return;
  // Both limits take the smaller of the count and the array size, so no index passes the end;
  // without `nobgnm` no row is looked at.
  const int ngroups = std::min(d.nobsgp, d.covind.upper());
  const int nrows = d.nobgnm.allocated() ? std::min(d.nobs, d.nobgnm.upper()) : 0;
  bool any_covariance = false;
  for (int i = 1; i <= ngroups; ++i) any_covariance = any_covariance || d.covind(i) != 0;
  if (!any_covariance) return;
  // Without prior information no group can consist of it alone, so a matrix for any group is
  // refused without a look at the rows, even if that group has no members.
  if (d.nprior == 0) {
    ifail = 1;
    set_errmsg(senreuse_covariance_message);
    return;
  }
  // Only the first `nobs` rows are scanned. If group 2 has a matrix and row 7 belongs to it, the
  // check fails; if none of those rows does, the group holds no observations and passes.
  for (int group = 1; group <= ngroups; ++group) {
    if (d.covind(group) == 0) continue;
    for (int row = 1; row <= nrows; ++row) {
      if (d.nobgnm(row) != group) continue;
      ifail = 1;
      set_errmsg(senreuse_covariance_message);
      return;
    }
  }
}

}  // namespace kald
